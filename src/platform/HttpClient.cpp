#include "platform/HttpClient.h"

#include "platform/CookieJar.h"
#include "platform/ReplyDecoding.h"
#include "platform/SocketErrors.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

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

// No time limit of our own: the connect waits as long as the operating system's does.
// libcurl treats 0 as its built-in five minutes, so ask for a limit nobody reaches.
constexpr long ConnectWaitWithoutLimitSeconds = 10L * 365 * 24 * 3600;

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

} // namespace

struct HttpClient::Private
{
    CURL *curl = nullptr;
    CookieJar cookies;

    // Filled while a reply arrives; reset at each status line so that only the final
    // reply's head counts (an interim 1xx reply is skipped).
    QByteArray statusLine;
    QList<QByteArray> setCookies;
    QByteArray body;

    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        auto *p = static_cast<Private *>(self);
        const size_t length = size * count;
        QByteArray line(data, qsizetype(length));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("HTTP/")) {
            p->statusLine = line;
            p->setCookies.clear();
        } else {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 &&
                line.left(colon).trimmed().compare("set-cookie", Qt::CaseInsensitive) == 0)
                p->setCookies.append(line.mid(colon + 1).trimmed());
        }
        return length;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *self)
    {
        auto *p = static_cast<Private *>(self);
        p->body.append(data, qsizetype(size * count));
        return size * count;
    }

    [[noreturn]] void throwTransferError(CURLcode code)
    {
        long osErrno = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
        switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            throw HttpError(HostNotFoundMessage());
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            throw HttpError(ConnectionClosedGracefullyMessage());
        case CURLE_OPERATION_TIMEDOUT:
            throw HttpError(SocketErrorMessageForErrno(ETIMEDOUT));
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

    d->statusLine.clear();
    d->setCookies.clear();
    d->body.clear();

    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectWaitWithoutLimitSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Private::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, d.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Private::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, d.get());

    const CURLcode result = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);

    // Cookies count even when the status is a failure, as a browser keeps them too.
    if (!d->statusLine.isEmpty())
        d->cookies.storeFromReply(target, d->setCookies);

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
