#include "platform/InOutError.h"
#include "platform/SocketErrors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(InOutErrorMessages, EachSystemErrorHasItsText)
{
    const struct
    {
        int errorCode;
        const char *message;
    } cases[] = {
        {ENOENT, "The specified file was not found"},
        {ENOTDIR, "Invalid file name - %s"},
        {EMFILE, "Too many open files"},
        {ENFILE, "Too many open files"},
        {EACCES, "File access denied"},
        {EPERM, "File access denied"},
        {EISDIR, "File access denied"},
        {EIO, "I/O error 5"},
        {ENOSPC, "I/O error 28"},
    };
    for (const auto &c : cases) {
        const InOutError error(c.errorCode);
        EXPECT_EQ(error.message(), QString::fromLatin1(c.message)) << c.errorCode;
        EXPECT_EQ(error.errorCode(), c.errorCode);
        EXPECT_STREQ(error.what(), c.message);
    }
}

TEST(SocketErrorMessages, KeepTheWindowsSocketNumbersAndTexts)
{
    EXPECT_EQ(HostNotFoundMessage(), QStringLiteral("Socket Error # 11001\nHost not found."));
    EXPECT_EQ(SocketErrorMessageForErrno(ECONNREFUSED),
              QStringLiteral("Socket Error # 10061\nConnection refused."));
    EXPECT_EQ(SocketErrorMessageForErrno(ETIMEDOUT),
              QStringLiteral("Socket Error # 10060\nConnection timed out."));
    EXPECT_EQ(SocketErrorMessageForErrno(ENETUNREACH),
              QStringLiteral("Socket Error # 10051\nNetwork is unreachable."));
    EXPECT_EQ(SocketErrorMessageForErrno(EHOSTUNREACH),
              QStringLiteral("Socket Error # 10065\nNo route to host."));
    EXPECT_EQ(ConnectionClosedGracefullyMessage(), QStringLiteral("Connection Closed Gracefully."));
}

} // namespace
