#include "service/Credentials.h"
#include "platform/DataProtection.h"
#include "platform/InOutError.h"
#include "support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class CredentialFiles : public testing::Test
{
protected:
    TemporaryFolder folder;
    ScopedWorkingDirectory inFolder{folder.path()};
    ScopedEnvironment config{"XDG_CONFIG_HOME", folder.file(QStringLiteral("config"))};
};

struct LineCase
{
    const char *name;
    QByteArray content;
    QString lastLine;
    friend void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }
};

class LastLine : public CredentialFiles, public testing::WithParamInterface<LineCase>
{};

TEST_P(LastLine, ReadsTheFileToItsEndAndReturnsTheLastLine)
{
    writeBytes(folder.file(QStringLiteral("lines.txt")), GetParam().content);
    EXPECT_EQ(LoadLastTextLine(QStringLiteral("lines.txt")), GetParam().lastLine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastLine,
    testing::Values(LineCase{"EmptyFile", "", QString()},
                    LineCase{"OnlyLineEnd", "\r\n", QString()},
                    LineCase{"OneLine", "09120000000\r\n", QStringLiteral("09120000000")},
                    LineCase{"ThreeLines", "one\r\ntwo\r\nthree\r\n", QStringLiteral("three")},
                    LineCase{"LineFeedOnly", "one\ntwo\n", QStringLiteral("two")},
                    LineCase{"LastLineWithoutEnd", "one\r\ntwo", QStringLiteral("two")},
                    LineCase{"EndsWithEmptyLine", "one\r\n\r\n", QString()},
                    LineCase{"LoneCarriageReturnDropped", "ab\rcd\r\n", QStringLiteral("abcd")},
                    LineCase{"CarriageReturnAtEnd", "one\r\ntwo\r", QStringLiteral("two")},
                    LineCase{"Utf8Text", "\xD8\xB1\xD9\x85\xD8\xB2\r\n", QStringLiteral("رمز")},
                    LineCase{"LongLine", QByteArray(100000, 'x') + "\r\n",
                             QString(100000, QLatin1Char('x'))}),
    [](const testing::TestParamInfo<LineCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST_F(CredentialFiles, SavedLineIsTheTextFollowedByCarriageReturnAndLineFeed)
{
    SaveTextLine(QLatin1String(MobileNumberFileName), QStringLiteral("09123456789"));
    EXPECT_EQ(readBytes(folder.file(QStringLiteral("ceflibu.dll"))), QByteArray("09123456789\r\n"));
    EXPECT_EQ(LoadLastTextLine(QLatin1String(MobileNumberFileName)), QStringLiteral("09123456789"));
}

TEST_F(CredentialFiles, SavingReplacesTheWholeFile)
{
    writeBytes(folder.file(QStringLiteral("ceflibu.dll")), "old one\r\nold two\r\nold three\r\n");
    SaveTextLine(QStringLiteral("ceflibu.dll"), QString());
    EXPECT_EQ(readBytes(folder.file(QStringLiteral("ceflibu.dll"))), QByteArray("\r\n"));
    EXPECT_EQ(LoadLastTextLine(QStringLiteral("ceflibu.dll")), QString());
}

TEST_F(CredentialFiles, MissingFileIsAnErrorWithTheFileNotFoundMessage)
{
    try {
        LoadLastTextLine(QStringLiteral("ceflibu.dll"));
        FAIL() << "no error";
    } catch (const InOutError &error) {
        EXPECT_EQ(error.errorCode(), ENOENT);
        EXPECT_EQ(error.message(), QStringLiteral("The specified file was not found"));
    }
}

TEST_F(CredentialFiles, PathThroughAPlainFileIsAnInvalidFileName)
{
    writeBytes(folder.file(QStringLiteral("plain")), "x");
    try {
        SaveTextLine(QStringLiteral("plain/ceflibu.dll"), QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const InOutError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid file name - %s"));
    }
}

TEST_F(CredentialFiles, FolderInPlaceOfTheFileIsAccessDenied)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("ceflibp.dll")));
    try {
        SaveTextLine(QStringLiteral("ceflibp.dll"), QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const InOutError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("File access denied"));
    }
}

TEST_F(CredentialFiles, FailedReadChangesNothingOnDisk)
{
    EXPECT_THROW(LoadLastTextLine(QStringLiteral("ceflibp.dll")), InOutError);
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("ceflibp.dll"))));
}

// Protection.

TEST_F(CredentialFiles, ProtectedPasswordIsOneBase64LineThatReadsBack)
{
    const QString passwords[] = {QStringLiteral("secret"), QStringLiteral("p&ss word=1"),
                                 QStringLiteral("رمز عبور"), QString(500, QLatin1Char('x'))};
    for (const QString &password : passwords) {
        const QString line = ProtectPassword(password);
        EXPECT_FALSE(line.contains(password));
        EXPECT_FALSE(line.contains(QLatin1Char('\n')));
        EXPECT_EQ(line.size() % 4, 0);
        EXPECT_TRUE(QByteArray::fromBase64Encoding(line.toLatin1(),
                                                   QByteArray::AbortOnBase64DecodingErrors));
        SaveTextLine(QLatin1String(PasswordFileName), line);
        EXPECT_EQ(UnprotectPassword(LoadLastTextLine(QLatin1String(PasswordFileName))), password);
    }
}

TEST_F(CredentialFiles, SamePasswordProtectsToDifferentLines)
{
    EXPECT_NE(ProtectPassword(QStringLiteral("secret")), ProtectPassword(QStringLiteral("secret")));
}

TEST_F(CredentialFiles, EmptyPasswordIsAnEmptyLineAndNeverTouchesTheProtection)
{
    EXPECT_EQ(ProtectPassword(QString()), QString());
    EXPECT_EQ(UnprotectPassword(QString()), QString());
    EXPECT_FALSE(QFileInfo::exists(UserProtectionKeyPath()));
}

TEST_F(CredentialFiles, KeyIsCreatedOnFirstUseForTheOwnerAlone)
{
    ProtectPassword(QStringLiteral("secret"));
    struct stat key;
    ASSERT_EQ(::stat(QFile::encodeName(UserProtectionKeyPath()).constData(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    EXPECT_EQ(key.st_size, 32);
    struct stat keyFolder;
    ASSERT_EQ(
        ::stat(QFile::encodeName(QFileInfo(UserProtectionKeyPath()).absolutePath()).constData(),
               &keyFolder),
        0);
    EXPECT_EQ(keyFolder.st_mode & 0777, 0700u);
}

TEST_F(CredentialFiles, LineProtectedUnderAnotherUsersKeyComesBackUnchanged)
{
    const QString line = ProtectPassword(QStringLiteral("secret"));
    ScopedEnvironment otherUser("XDG_CONFIG_HOME", folder.file(QStringLiteral("other-user")));
    ProtectPassword(QStringLiteral("the other user's own key"));
    EXPECT_EQ(UnprotectPassword(line), line);
}

TEST_F(CredentialFiles, LineWithoutAnyKeyYetComesBackUnchanged)
{
    const QString line = QStringLiteral("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9w");
    EXPECT_EQ(UnprotectPassword(line), line);
    EXPECT_FALSE(QFileInfo::exists(UserProtectionKeyPath()));
}

TEST_F(CredentialFiles, PlainLinesStoredEarlierComeBackUnchanged)
{
    ProtectPassword(QStringLiteral("make a key"));
    const QString plainLines[] = {QStringLiteral("secret"), QStringLiteral("p@ss w0rd!"),
                                  QStringLiteral("QUJDRA=="), QStringLiteral("رمز"),
                                  QStringLiteral("abcd")};
    for (const QString &line : plainLines)
        EXPECT_EQ(UnprotectPassword(line), line) << line.toStdString();
}

TEST_F(CredentialFiles, DamagedLineComesBackUnchanged)
{
    QByteArray sealed =
        QByteArray::fromBase64(ProtectPassword(QStringLiteral("secret")).toLatin1());
    sealed[sealed.size() - 1] = char(sealed.at(sealed.size() - 1) ^ 1);
    const QString damaged = QString::fromLatin1(sealed.toBase64());
    EXPECT_EQ(UnprotectPassword(damaged), damaged);
}

} // namespace
