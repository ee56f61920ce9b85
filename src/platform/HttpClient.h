#pragma once

#include <QString>

#include <memory>

// The synchronous HTTP client that a window owns for its exchanges with the service.
//
// Get sends "GET <path> HTTP/1.1" with exactly the headers Host, Accept, User-Agent and,
// when it holds cookies for the address, Cookie, in that order. It keeps the cookies of its
// own replies in memory, follows no redirect, sets no time limit of its own and reuses its
// connection when the server keeps it open. It returns the reply body as text, or throws
// HttpError with the message that the user's error report shows.
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    QString Get(const QString &url);

    static const char *const AcceptHeader;
    static const char *const UserAgentHeader;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
