#pragma once

#include <QString>

#include <chrono>
#include <memory>

// How far one exchange may go before it is ended as failed. The service's replies are a
// few bytes of text; these bounds keep a misbehaving server from holding the program (whose
// exchanges are synchronous) or its memory for long.
struct HttpLimits
{
    // Establishing the connection, name lookup included.
    std::chrono::milliseconds connect{10'000};
    // Nothing of the reply (no header line, no body data) for this long.
    std::chrono::milliseconds stall{15'000};
    // The whole exchange, however steadily the bytes come.
    std::chrono::milliseconds exchange{30'000};
    // The reply's body.
    qsizetype body = 1024 * 1024;
    // One header line, and the whole head of the reply.
    qsizetype headerLine = 8 * 1024;
    qsizetype header = 64 * 1024;
};

// The synchronous HTTP client that a window owns for its exchanges with the service.
//
// Get sends "GET <path> HTTP/1.1" with exactly the headers Host, Accept, User-Agent and,
// when it holds cookies for the address, Cookie, in that order. It keeps the cookies of its
// own replies in memory, follows no redirect and reuses its connection when the server keeps
// it open. It returns the reply body as text, or throws HttpError with the message that the
// user's error report shows. An exchange that runs out of time fails as a timed-out
// connection; a reply beyond the size limits (HttpLimits, CookieJar) fails with a message
// that names the limit, and the exchange ends at once.
//
// In a GUI program the application shows the busy cursor during an exchange, and input that
// the user made meanwhile is dropped once it is over (see ExchangeInputGuard).
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    QString Get(const QString &url);

    void setLimits(const HttpLimits &limits);
    const HttpLimits &limits() const;

    static const char *const AcceptHeader;
    static const char *const UserAgentHeader;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
