#include "platform/SocketErrors.h"

#include <cerrno>
#include <cstring>

HttpError::HttpError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{}

QString SocketErrorMessage(int number, const QString &text)
{
    return QStringLiteral("Socket Error # %1\n%2").arg(number).arg(text);
}

QString HostNotFoundMessage()
{
    return SocketErrorMessage(int(SocketError::HostNotFound), QStringLiteral("Host not found."));
}

QString SocketErrorMessageForErrno(int errnoValue)
{
    struct Known
    {
        int errnoValue;
        SocketError number;
        const char *text;
    };
    static constexpr Known known[] = {
        {ECONNREFUSED, SocketError::ConnectionRefused, "Connection refused."},
        {ETIMEDOUT, SocketError::ConnectionTimedOut, "Connection timed out."},
        {ENETUNREACH, SocketError::NetworkUnreachable, "Network is unreachable."},
        {EHOSTUNREACH, SocketError::HostUnreachable, "No route to host."},
        {ECONNRESET, SocketError::ConnectionReset, "Connection reset by peer."},
    };
    for (const Known &k : known) {
        if (k.errnoValue == errnoValue)
            return SocketErrorMessage(int(k.number), QString::fromLatin1(k.text));
    }
    return SocketErrorMessage(errnoValue,
                              QString::fromLocal8Bit(std::strerror(errnoValue)) + QLatin1Char('.'));
}

QString ConnectionClosedGracefullyMessage()
{
    return QStringLiteral("Connection Closed Gracefully.");
}
