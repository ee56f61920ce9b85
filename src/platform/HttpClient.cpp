#include "platform/HttpClient.h"

#include "platform/CookieJar.h"
#include "platform/ExchangeInput.h"
#include "platform/Proxy.h"
#include "platform/ReplyDecoding.h"
#include "platform/SocketErrors.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <mutex>
#include <optional>

const char *const HttpClient::AcceptHeader =
    "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const char *const HttpClient::UserAgentHeader = "Mozilla/3.0 (compatible; Indy Library)";

namespace {

// libcurl's global set-up is not thread-safe; do it once, before the first handle.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlSlist
{
    curl_slist *list = nullptr;
    ~CurlSlist() { curl_slist_free_all(list); }
    void append(const QByteArray &line) { list = curl_slist_append(list, line.constData()); }
};

QByteArray hostHeaderValue(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray statusCodeOf(const QByteArray &statusLine)
{
    const QList<QByteArray> parts = statusLine.split(' ');
    return parts.size() > 1 ? parts.at(1) : QByteArray();
}

bool isInterimStatus(const QByteArray &statusLine)
{
    return statusCodeOf(statusLine).startsWith('1');
}

// The proxy's own reply asking for its password: not the service's reply, nor its cookies.
bool isProxySignInStatus(const QByteArray &statusLine)
{
    return statusCodeOf(statusLine) == "407";
}

constexpr long ProxySignInStatus = 407;

QString timedOutMessage()
{
    return SocketErrorMessageForErrno(ETIMEDOUT);
}

QString bodyTooLargeMessage(qsizetype limit)
{
    return QStringLiteral("Reply too large: the body exceeds %1 bytes.").arg(limit);
}

QString headerLineTooLongMessage(qsizetype limit)
{
    return QStringLiteral("Reply header too large: a header line exceeds %1 bytes.").arg(limit);
}

QString headerTooLargeMessage(qsizetype limit)
{
    return QStringLiteral("Reply header too large: the header exceeds %1 bytes.").arg(limit);
}

using Clock = std::chrono::steady_clock;

} // namespace

struct HttpClient::Private
{
    CURL *curl = nullptr;
    CookieJar cookies;
    HttpLimits limits;

    // The exchange under way. The head's fields are reset at each status line so that only
    // the final reply's head counts (an interim 1xx reply is skipped).
    QUrl target;
    QByteArray statusLine;
    QList<QByteArray> setCookies;
    QByteArray body;
    qsizetype headBytes = 0;
    bool headComplete = false;
    bool stalled = false;
    Clock::time_point lastActivity;
    // Set when the exchange was ended for going beyond a limit; the report's message.
    std::optional<QString> limitFailure;

    void startExchange(const QUrl &url)
    {
        target = url;
        statusLine.clear();
        setCookies.clear();
        body.clear();
        headBytes = 0;
        headComplete = false;
        stalled = false;
        limitFailure.reset();
        lastActivity = Clock::now();
    }

    // Returns false, with the failure noted, when the line goes beyond a limit.
    bool takeHeaderLine(QByteArray line)
    {
        headBytes += line.size();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.size() > limits.headerLine) {
            limitFailure = headerLineTooLongMessage(limits.headerLine);
            return false;
        }
        if (headBytes > limits.header) {
            limitFailure = headerTooLargeMessage(limits.header);
            return false;
        }
        if (line.isEmpty())
            return finishHead();
        if (line.startsWith("HTTP/")) {
            statusLine = line;
            setCookies.clear();
        } else {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 &&
                line.left(colon).trimmed().compare("set-cookie", Qt::CaseInsensitive) == 0)
                setCookies.append(line.mid(colon + 1).trimmed());
        }
        return true;
    }

    // Cookies count even when the status is a failure, as a browser keeps them too.
    bool finishHead()
    {
        if (statusLine.isEmpty() || isInterimStatus(statusLine) ||
            isProxySignInStatus(statusLine) || headComplete)
            return true;
        headComplete = true;
        try {
            cookies.storeFromReply(target, setCookies);
        } catch (const CookieLimitError &error) {
            limitFailure = error.message();
            return false;
        }
        return true;
    }

    bool takeBody(const char *data, size_t length)
    {
        if (body.size() + qsizetype(length) > limits.body) {
            limitFailure = bodyTooLargeMessage(limits.body);
            return false;
        }
        body.append(data, qsizetype(length));
        return true;
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        auto *p = static_cast<Private *>(self);
        const size_t length = size * count;
        p->lastActivity = Clock::now();
        return p->takeHeaderLine(QByteArray(data, qsizetype(length))) ? length : 0;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *self)
    {
        auto *p = static_cast<Private *>(self);
        const size_t length = size * count;
        p->lastActivity = Clock::now();
        return p->takeBody(data, length) ? length : 0;
    }

    // Called by libcurl at least about once a second while the exchange is under way, also
    // when nothing arrives; non-zero ends the exchange.
    static int onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto *p = static_cast<Private *>(self);
        if (Clock::now() - p->lastActivity < p->limits.stall)
            return 0;
        p->stalled = true;
        return 1;
    }

    // The program's proxy for the address, or none; the environment's variables are not read
    // here (the program's choice already took them into account).
    void configureProxy(const std::optional<ProxyServer> &proxy,
                        const std::optional<ProxyAnswer> &signIn)
    {
        const QByteArray proxyAddress = proxy ? proxy->address().toUtf8() : QByteArray();
        curl_easy_setopt(curl, CURLOPT_PROXY, proxyAddress.constData());
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
        if (proxy && signIn) {
            // In memory only: libcurl keeps its own copy for the handle's life.
            const QByteArray user = signIn->credentials.user.toUtf8();
            const QByteArray password = signIn->credentials.password.toUtf8();
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, user.constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, password.constData());
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
        } else {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, nullptr);
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, nullptr);
        }
    }

    void configure(const QByteArray &address, curl_slist *headers)
    {
        curl_easy_setopt(curl, CURLOPT_URL, address.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connect.count()));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(limits.exchange.count()));
        // A declared length over the limit ends the exchange before any of the body is read.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.body));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Private::onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Private::onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Private::onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    }

    // The proxy answered the request itself (or the tunnel's CONNECT) with 407.
    bool proxyAskedForSignIn(CURLcode result)
    {
        long status = 0;
        if (result == CURLE_OK)
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != ProxySignInStatus)
            curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &status);
        return status == ProxySignInStatus;
    }

    [[noreturn]] void throwTransferError(CURLcode code)
    {
        if (limitFailure)
            throw HttpError(*limitFailure);
        if (stalled)
            throw HttpError(timedOutMessage());
        long osErrno = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
        switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            throw HttpError(HostNotFoundMessage());
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            throw HttpError(ConnectionClosedGracefullyMessage());
        case CURLE_OPERATION_TIMEDOUT:
            throw HttpError(timedOutMessage());
        case CURLE_FILESIZE_EXCEEDED:
            throw HttpError(bodyTooLargeMessage(limits.body));
        case CURLE_OUT_OF_MEMORY:
#if LIBCURL_VERSION_NUM >= 0x080600
        // What libcurl 8.6 and later report for it.
        case CURLE_TOO_LARGE:
#endif
            // libcurl refuses a header line far beyond ours before it reaches us.
            if (!headComplete)
                throw HttpError(headerLineTooLongMessage(limits.headerLine));
            break;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
            if (!headComplete)
                throw HttpError(QStringLiteral("Invalid reply: not an HTTP reply."));
            break;
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            if (osErrno != 0)
                throw HttpError(SocketErrorMessageForErrno(int(osErrno)));
            if (code == CURLE_RECV_ERROR)
                throw HttpError(ConnectionClosedGracefullyMessage());
            break;
        default:
            break;
        }
        throw HttpError(QString::fromUtf8(curl_easy_strerror(code)));
    }
};

HttpClient::HttpClient() : d(std::make_unique<Private>())
{
    initialiseCurlOnce();
    d->curl = curl_easy_init();
}

HttpClient::~HttpClient()
{
    if (d->curl)
        curl_easy_cleanup(d->curl);
}

void HttpClient::setLimits(const HttpLimits &limits)
{
    d->limits = limits;
}

const HttpLimits &HttpClient::limits() const
{
    return d->limits;
}

QString HttpClient::Get(const QString &url)
{
    if (!d->curl)
        throw HttpError(QStringLiteral("Out of memory."));

    const QUrl target(url, QUrl::StrictMode);
    if (!target.isValid() || target.host().isEmpty())
        throw HttpError(QStringLiteral("Invalid URL."));

    CURL *curl = d->curl;
    const QByteArray address = url.toUtf8();

    CurlSlist headers;
    headers.append("Host: " + hostHeaderValue(target));
    headers.append(QByteArray("Accept: ") + AcceptHeader);
    headers.append(QByteArray("User-Agent: ") + UserAgentHeader);
    const QByteArray cookie = d->cookies.cookieHeaderFor(target);
    if (!cookie.isEmpty())
        headers.append("Cookie: " + cookie);

    // The request to the service carries no header of the proxy's: libcurl would add
    // "Proxy-Connection" to a request that goes through one.
    headers.append("Proxy-Connection:");

    const std::optional<ProxyServer> proxy = ProgramProxy().proxyFor(target);
    std::optional<ProxyAnswer> signIn = KnownProxyCredentials();
    CURLcode result = CURLE_OK;
    for (;;) {
        d->startExchange(target);
        d->configure(address, headers.list);
        d->configureProxy(proxy, signIn);
        {
            // Lives to the end of the exchange, so that the reply is taken whole (or its
            // failure made) before the events queued meanwhile are processed.
            const ExchangeInputGuard userInput;
            result = curl_easy_perform(curl);
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        if (!proxy || !d->proxyAskedForSignIn(result))
            break;
        // Asked outside the exchange: the question takes the person's input.
        signIn = ProxyCredentialsFor(nullptr, proxy->host, signIn ? signIn->attempt : 0);
        if (!signIn)
            throw HttpError(ProxyRefusedMessage(proxy->host));
    }

    if (result != CURLE_OK)
        d->throwTransferError(result);

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        throw HttpError(QString::fromLatin1(d->statusLine));

    const char *contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    return DecodeReplyBody(d->body, contentType ? QByteArray(contentType) : QByteArray());
}
