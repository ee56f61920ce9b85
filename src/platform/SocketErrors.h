#pragma once

#include <QString>

#include <stdexcept>

// A failed exchange of the service's HTTP client. The message is what the user's
// error report shows: a status line, a socket error or a closed connection.
class HttpError : public std::runtime_error
{
public:
    explicit HttpError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The socket error numbers the client reports. They keep the Windows Sockets numbering,
// so the reports read the same on every system the service's users run.
enum class SocketError : int
{
    HostNotFound = 11001,
    ConnectionRefused = 10061,
    ConnectionTimedOut = 10060,
    NetworkUnreachable = 10051,
    HostUnreachable = 10065,
    ConnectionReset = 10054,
};

// "Socket Error # <number>", a line break, then the error's text.
QString SocketErrorMessage(int number, const QString &text);

// The report for a connection error given as a POSIX errno of a failed connect, send
// or receive. Unknown numbers keep the errno and the system's text.
QString SocketErrorMessageForErrno(int errnoValue);

QString HostNotFoundMessage();

// The server closed the connection before the reply was complete.
QString ConnectionClosedGracefullyMessage();
