#include "platform/HttpClient.h"
#include "platform/Proxy.h"
#include "platform/SocketErrors.h"
#include "support/LocalService.h"
#include "support/StandInProxy.h"
#include "support/TemporaryFolder.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

QJsonArray header(const char *name, const char *value)
{
    return QJsonArray{QLatin1String(name), QLatin1String(value)};
}

QString failureOf(HttpClient &client, const QString &url)
{
    try {
        client.Get(url);
    } catch (const HttpError &error) {
        return error.message();
    }
    return QStringLiteral("<no failure>");
}

class HttpClientTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { service = new LocalService; }
    static void TearDownTestSuite()
    {
        delete service;
        service = nullptr;
    }
    void SetUp() override
    {
        service->reset();
        service->clearLog();
    }

    QString url(const QString &pathAndQuery) const
    {
        return QStringLiteral("http://") + service->host() + pathAndQuery;
    }

    static LocalService *service;
    HttpClient client;
};

LocalService *HttpClientTest::service = nullptr;

TEST_F(HttpClientTest, SendsExactlyTheRequestLineAndFourHeadersInOrder)
{
    service->setTextReply(QStringLiteral("/appdelphi/ver.php"), QStringLiteral("ok"));
    EXPECT_EQ(client.Get(url(QStringLiteral("/appdelphi/ver.php?appver=140305"))),
              QStringLiteral("ok"));

    const auto requests = service->requestsFor(QStringLiteral("/appdelphi/ver.php"));
    ASSERT_EQ(requests.size(), 1);
    const QByteArray expected =
        "GET /appdelphi/ver.php?appver=140305 HTTP/1.1\r\n"
        "Host: " +
        service->host().toLatin1() +
        "\r\n"
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
        "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
        "\r\n";
    EXPECT_EQ(requests.first().raw, expected);
}

TEST_F(HttpClientTest, PercentEncodedQueryTravelsAsBuilt)
{
    client.Get(url(QStringLiteral(
        "/appdelphi/checklogin.php?duser=09120000000&dpass=a%26b%3Dc&agent=quillmere_app")));
    const auto requests = service->requestsFor(QStringLiteral("/appdelphi/checklogin.php"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.first().raw.startsWith(
        "GET /appdelphi/checklogin.php?duser=09120000000&dpass=a%26b%3Dc&agent=quillmere_app "
        "HTTP/1.1\r\n"));
}

TEST_F(HttpClientTest, KeepsCookiesOfItsRepliesAndSendsThemLast)
{
    service->setReply(QStringLiteral("/appdelphi/getuserip.php"),
                      QJsonObject{{QLatin1String("body"), QLatin1String("127.0.0.1")},
                                  {QLatin1String("headers"),
                                   QJsonArray{header("Content-Type", "text/plain"),
                                              header("Set-Cookie", "PHPSESSID=abc123; path=/"),
                                              header("Set-Cookie", "office=7; Path=/appdelphi")}}});
    client.Get(url(QStringLiteral("/appdelphi/getuserip.php?agent=quillmere_app")));
    client.Get(
        url(QStringLiteral("/appdelphi/checklogin.php?duser=1&dpass=2&agent=quillmere_app")));

    const auto requests = service->requestsFor(QStringLiteral("/appdelphi/checklogin.php"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(
        requests.first().raw.endsWith("User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                      "Cookie: office=7; PHPSESSID=abc123\r\n\r\n"))
        << requests.first().raw.toStdString();

    HttpClient otherWindowsClient;
    otherWindowsClient.Get(url(QStringLiteral("/appdelphi/ver.php?appver=140305")));
    EXPECT_FALSE(
        service->requestsFor(QStringLiteral("/appdelphi/ver.php")).first().raw.contains("Cookie:"));
}

TEST_F(HttpClientTest, RedirectIsAFailureWithItsStatusLineAndIsNotFollowed)
{
    service->setReply(
        QStringLiteral("/appdelphi/checklogin.php"),
        QJsonObject{
            {QLatin1String("status_line"), QLatin1String("HTTP/1.1 302 Found")},
            {QLatin1String("headers"), QJsonArray{header("Location", "/appdelphi/ver.php")}}});
    EXPECT_EQ(failureOf(client, url(QStringLiteral("/appdelphi/checklogin.php?duser=1"))),
              QStringLiteral("HTTP/1.1 302 Found"));
    EXPECT_TRUE(service->requestsFor(QStringLiteral("/appdelphi/ver.php")).isEmpty());
}

TEST_F(HttpClientTest, ErrorStatusesReportTheWholeStatusLineAsReceived)
{
    const char *statusLines[] = {"HTTP/1.1 404 Not Found", "HTTP/1.1 500 Internal Server Error",
                                 "HTTP/1.0 503 Service Unavailable", "HTTP/1.1 404 Nicht gefunden"};
    for (const char *statusLine : statusLines) {
        service->setReply(QStringLiteral("/appdelphi/ver.php"),
                          QJsonObject{{QLatin1String("status_line"), QLatin1String(statusLine)}});
        EXPECT_EQ(failureOf(client, url(QStringLiteral("/appdelphi/ver.php"))),
                  QLatin1String(statusLine));
    }
}

TEST_F(HttpClientTest, AnySuccessStatusGivesTheBody)
{
    service->setReply(
        QStringLiteral("/appdelphi/ver.php"),
        QJsonObject{{QLatin1String("status_line"), QLatin1String("HTTP/1.1 203 Whatever")},
                    {QLatin1String("body"), QLatin1String("ok")}});
    EXPECT_EQ(client.Get(url(QStringLiteral("/appdelphi/ver.php"))), QStringLiteral("ok"));
}

TEST_F(HttpClientTest, InterimContinueReplyIsSkipped)
{
    service->setReply(
        QStringLiteral("/appdelphi/ver.php"),
        QJsonObject{{QLatin1String("interim"), QLatin1String("HTTP/1.1 100 Continue")},
                    {QLatin1String("status_line"), QLatin1String("HTTP/1.1 404 Not Found")}});
    EXPECT_EQ(failureOf(client, url(QStringLiteral("/appdelphi/ver.php"))),
              QStringLiteral("HTTP/1.1 404 Not Found"));

    service->setReply(
        QStringLiteral("/appdelphi/ver.php"),
        QJsonObject{{QLatin1String("interim"), QLatin1String("HTTP/1.1 100 Continue")},
                    {QLatin1String("body"), QLatin1String("ok")}});
    EXPECT_EQ(client.Get(url(QStringLiteral("/appdelphi/ver.php"))), QStringLiteral("ok"));
}

TEST_F(HttpClientTest, ChunkedBodyIsReadWhole)
{
    service->setReply(
        QStringLiteral("/appdelphi/getuserip.php"),
        QJsonObject{{QLatin1String("chunked"), true},
                    {QLatin1String("headers"),
                     QJsonArray{header("Content-Type", "text/plain; charset=utf-8")}},
                    {QLatin1String("body"), QStringLiteral("<b>۱۲۷.۰.۰.۱</b> and more text")}});
    EXPECT_EQ(client.Get(url(QStringLiteral("/appdelphi/getuserip.php"))),
              QStringLiteral("<b>۱۲۷.۰.۰.۱</b> and more text"));
}

TEST_F(HttpClientTest, BodyUntilTheServerClosesIsReadWhole)
{
    service->setReply(QStringLiteral("/appdelphi/ver.php"),
                      QJsonObject{{QLatin1String("status_line"), QLatin1String("HTTP/1.0 200 OK")},
                                  {QLatin1String("body"), QLatin1String("until close ok")},
                                  {QLatin1String("omit_length"), true},
                                  {QLatin1String("close_after"), true}});
    EXPECT_EQ(client.Get(url(QStringLiteral("/appdelphi/ver.php"))),
              QStringLiteral("until close ok"));
}

TEST_F(HttpClientTest, ConnectionClosedBeforeTheStatusLine)
{
    service->setReply(QStringLiteral("/appdelphi/ver.php"),
                      QJsonObject{{QLatin1String("close_before_status"), true}});
    EXPECT_EQ(failureOf(client, url(QStringLiteral("/appdelphi/ver.php"))),
              QStringLiteral("Connection Closed Gracefully."));
}

TEST_F(HttpClientTest, ReusesItsConnectionAfterAFailure)
{
    service->setReply(
        QStringLiteral("/appdelphi/ver.php"),
        QJsonObject{{QLatin1String("status_line"), QLatin1String("HTTP/1.1 404 Not Found")}});
    failureOf(client, url(QStringLiteral("/appdelphi/ver.php")));
    service->reset();
    EXPECT_EQ(client.Get(url(QStringLiteral("/appdelphi/ver.php"))), QStringLiteral("ok"));
}

TEST_F(HttpClientTest, WaitsForASlowReply)
{
    service->setReply(
        QStringLiteral("/appdelphi/ver.php"),
        QJsonObject{{QLatin1String("delay"), 1.5}, {QLatin1String("body"), QLatin1String("ok")}});
    EXPECT_EQ(client.Get(url(QStringLiteral("/appdelphi/ver.php"))), QStringLiteral("ok"));
}

struct CharsetCase
{
    const char *name;
    const char *contentType;
    QByteArray body;
    QString text;
    friend void PrintTo(const CharsetCase &c, std::ostream *os) { *os << c.name; }
};

class HttpClientCharsets : public HttpClientTest, public testing::WithParamInterface<CharsetCase>
{};

TEST_P(HttpClientCharsets, BodyIsDecodedByTheFirstRuleThatApplies)
{
    QJsonArray headers;
    if (*GetParam().contentType)
        headers.append(header("Content-Type", GetParam().contentType));
    service->setReply(
        QStringLiteral("/appdelphi/getuserip.php"),
        QJsonObject{{QLatin1String("headers"), headers},
                    {QLatin1String("body_b64"), QString::fromLatin1(GetParam().body.toBase64())}});
    EXPECT_EQ(client.Get(url(QStringLiteral("/appdelphi/getuserip.php"))), GetParam().text);
}

// "سلام" is D3 E1 C7 E3 in windows-1256 and D8 B3 D9 84 D8 A7 D9 85 in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Rules, HttpClientCharsets,
    testing::Values(
        CharsetCase{"HtmlMeta", "text/html; charset=utf-8",
                    "<meta charset=\"windows-1256\">\xD3\xE1\xC7\xE3",
                    QStringLiteral("<meta charset=\"windows-1256\">سلام")},
        CharsetCase{"XmlDeclaration", "application/xml",
                    "<?xml version=\"1.0\" encoding=\"windows-1256\"?>\xD3\xE1\xC7\xE3",
                    QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1256\"?>سلام")},
        CharsetCase{"XmlDefaultUtf8", "application/rss+xml",
                    "<a>\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85</a>", QStringLiteral("<a>سلام</a>")},
        CharsetCase{"HeaderCharset", "text/plain; charset=windows-1256", "\xD3\xE1\xC7\xE3",
                    QStringLiteral("سلام")},
        CharsetCase{"TextDefaultLatin1", "text/plain", "caf\xE9", QStringLiteral("café")},
        CharsetCase{"TextXmlDefaultAscii", "text/xml", "<ok/>", QStringLiteral("<ok/>")},
        CharsetCase{"NoTextTypeBytePerCharacter", "application/octet-stream", "\xD8\xB3",
                    QString::fromLatin1("\xD8\xB3")},
        CharsetCase{"UnknownCharsetBytePerCharacter", "text/plain; charset=x-unknown", "\xD8\xB3",
                    QString::fromLatin1("\xD8\xB3")},
        CharsetCase{"NoContentType", "", "\xE9ok", QString::fromLatin1("\xE9ok")}),
    [](const testing::TestParamInfo<CharsetCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(HttpClientFailures, UnknownHostIsSocketError11001)
{
    HttpClient client;
    EXPECT_EQ(failureOf(client, QStringLiteral(
                                    "http://no-such-host.invalid/appdelphi/ver.php?appver=140305")),
              QStringLiteral("Socket Error # 11001\nHost not found."));
}

TEST(HttpClientFailures, RefusedPortIsSocketError10061)
{
    // A port that was free a moment ago and has no listener now.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(probe);

    HttpClient client;
    EXPECT_EQ(failureOf(client, QStringLiteral("http://127.0.0.1:%1/appdelphi/ver.php")
                                    .arg(ntohs(address.sin_port))),
              QStringLiteral("Socket Error # 10061\nConnection refused."));
}

// Limits: no reply holds the client for long or makes it keep much.

QJsonArray headerOf(const QString &name, const QString &value)
{
    return QJsonArray{name, value};
}

QJsonArray cookieHeaders(int count, int valueSize)
{
    QJsonArray headers{headerOf(QStringLiteral("Content-Type"), QStringLiteral("text/plain"))};
    for (int i = 0; i < count; ++i)
        headers.append(headerOf(
            QStringLiteral("Set-Cookie"),
            QStringLiteral("c%1=%2; Path=/").arg(i).arg(QString(valueSize, QLatin1Char('v')))));
    return headers;
}

QJsonArray manyHeaders(int count, int valueSize)
{
    QJsonArray headers;
    for (int i = 0; i < count; ++i)
        headers.append(
            headerOf(QStringLiteral("X-Filler-%1").arg(i), QString(valueSize, QLatin1Char('f'))));
    return headers;
}

const QString TimedOut = QStringLiteral("Socket Error # 10060\nConnection timed out.");

// Short connect and stall limits, so that running out of them takes a moment in a test; the
// whole exchange keeps its usual limit unless a test shortens it too.
HttpLimits shortTimeLimits(std::chrono::milliseconds exchange = HttpLimits().exchange)
{
    HttpLimits limits;
    limits.connect = std::chrono::milliseconds(1000);
    limits.stall = std::chrono::milliseconds(1000);
    limits.exchange = exchange;
    return limits;
}

struct LimitCase
{
    const char *name;
    QJsonObject reply;
    QString message;
    std::chrono::milliseconds exchange = HttpLimits().exchange;
    friend void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }
};

class HttpClientLimits : public HttpClientTest, public testing::WithParamInterface<LimitCase>
{};

TEST_P(HttpClientLimits, ReplyBeyondALimitEndsTheExchangeWithItsMessage)
{
    // The time limits are shortened only where they are what the case is about, so that a
    // busy machine does not turn a slow start of a large reply into a stall.
    if (GetParam().message == TimedOut)
        client.setLimits(shortTimeLimits(GetParam().exchange));
    service->setReply(QStringLiteral("/appdelphi/getuserip.php"), GetParam().reply);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(failureOf(client, url(QStringLiteral("/appdelphi/getuserip.php"))),
              GetParam().message);
    // Ended by the limit that the case is about (1 to 2.5 s here), well before the usual
    // 30 s of a whole exchange, with a margin for a busy machine.
    EXPECT_LT(took.elapsed(), 10000);

    // The next exchange starts afresh.
    service->reset();
    EXPECT_EQ(client.Get(url(QStringLiteral("/appdelphi/ver.php"))), QStringLiteral("ok"));
}

std::vector<LimitCase> limitCases()
{
    return {

        LimitCase{"EndlessChunkedBody", QJsonObject{{QLatin1String("endless"), true}},
                  QStringLiteral("Reply too large: the body exceeds 1048576 bytes.")},
        LimitCase{"DeclaredBodyOfFiftyMegabytes",
                  QJsonObject{{QLatin1String("body_size"), 50 * 1024 * 1024}},
                  QStringLiteral("Reply too large: the body exceeds 1048576 bytes.")},
        LimitCase{"ChunkedBodyOneByteOverTheLimit",
                  QJsonObject{{QLatin1String("body_size"), 1024 * 1024 + 1},
                              {QLatin1String("chunked"), true}},
                  QStringLiteral("Reply too large: the body exceeds 1048576 bytes.")},
        LimitCase{"BodyUntilCloseOverTheLimit",
                  QJsonObject{{QLatin1String("body_size"), 3 * 1024 * 1024},
                              {QLatin1String("omit_length"), true}},
                  QStringLiteral("Reply too large: the body exceeds 1048576 bytes.")},
        LimitCase{"TrickleOfOneByteEveryFifthOfASecond",
                  QJsonObject{{QLatin1String("trickle"), 0.2}, {QLatin1String("body_size"), 100}},
                  TimedOut, std::chrono::milliseconds(2500)},
        LimitCase{"NothingAfterTheRequest", QJsonObject{{QLatin1String("delay"), 30}}, TimedOut},
        LimitCase{"NothingAfterTheFirstChunk",
                  QJsonObject{{QLatin1String("endless"), true},
                              {QLatin1String("chunk_size"), 10},
                              {QLatin1String("interval"), 30}},
                  TimedOut},
        LimitCase{"HeaderLineOverEightKilobytes",
                  QJsonObject{{QLatin1String("headers"), manyHeaders(1, 8200)}},
                  QStringLiteral("Reply header too large: a header line exceeds 8192 bytes.")},
        LimitCase{"HeaderLineOfTwoHundredKilobytes",
                  QJsonObject{{QLatin1String("headers"), manyHeaders(1, 200 * 1024)}},
                  QStringLiteral("Reply header too large: a header line exceeds 8192 bytes.")},
        LimitCase{"HeaderOverSixtyFourKilobytes",
                  QJsonObject{{QLatin1String("headers"), manyHeaders(80, 1000)}},
                  QStringLiteral("Reply header too large: the header exceeds 65536 bytes.")},
        LimitCase{"CookieOverFourKilobytes",
                  QJsonObject{{QLatin1String("headers"), cookieHeaders(1, 4200)}},
                  QStringLiteral("Cookie too large: a cookie exceeds 4096 bytes.")},
        LimitCase{"FiftyOneCookies", QJsonObject{{QLatin1String("headers"), cookieHeaders(51, 4)}},
                  QStringLiteral("Too many cookies: more than 50 for 127.0.0.1.")},
        LimitCase{"CookieHeaderOverEightKilobytes",
                  QJsonObject{{QLatin1String("headers"), cookieHeaders(3, 3000)}},
                  QStringLiteral("Cookies too large: the Cookie header would exceed 8192 bytes.")}};
}

INSTANTIATE_TEST_SUITE_P(Replies, HttpClientLimits, testing::ValuesIn(limitCases()),
                         [](const testing::TestParamInfo<LimitCase> &caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST_F(HttpClientTest, RepliesJustWithinTheLimitsAreTakenWhole)
{
    service->setReply(QStringLiteral("/appdelphi/getuserip.php"),
                      QJsonObject{{QLatin1String("body_size"), 1024 * 1024},
                                  {QLatin1String("chunked"), true},
                                  {QLatin1String("headers"), cookieHeaders(2, 4000)}});
    EXPECT_EQ(client.Get(url(QStringLiteral("/appdelphi/getuserip.php"))).size(), 1024 * 1024);
    client.Get(url(QStringLiteral("/appdelphi/ver.php")));
    const auto requests = service->requestsFor(QStringLiteral("/appdelphi/ver.php"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.first().raw.contains("Cookie: c0="))
        << requests.first().raw.left(200).toStdString();
}

TEST_F(HttpClientTest, ReplyBeyondACookieLimitKeepsNoneOfItsCookies)
{
    QJsonArray headers = cookieHeaders(1, 10);
    headers.append(headerOf(QStringLiteral("Set-Cookie"),
                            QStringLiteral("big=") + QString(5000, QLatin1Char('b'))));
    service->setReply(QStringLiteral("/appdelphi/getuserip.php"),
                      QJsonObject{{QLatin1String("headers"), headers}});
    failureOf(client, url(QStringLiteral("/appdelphi/getuserip.php")));
    client.Get(url(QStringLiteral("/appdelphi/ver.php")));
    const auto requests = service->requestsFor(QStringLiteral("/appdelphi/ver.php"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests.first().raw.contains("Cookie:"));
}

TEST_F(HttpClientTest, SlowButSteadyReplyWithinTheTimeLimitsArrives)
{
    client.setLimits(shortTimeLimits());
    service->setReply(
        QStringLiteral("/appdelphi/ver.php"),
        QJsonObject{{QLatin1String("delay"), 0.6}, {QLatin1String("body"), QLatin1String("ok")}});
    EXPECT_EQ(client.Get(url(QStringLiteral("/appdelphi/ver.php"))), QStringLiteral("ok"));
}

// A listening socket whose queue of connections is full: the system answers no further
// attempt to connect, which then waits.
class FullListener
{
public:
    FullListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 0);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address);
            m_fillers.push_back(client);
        }
        ::usleep(200 * 1000);
    }
    ~FullListener()
    {
        for (const int fd : m_fillers)
            ::close(fd);
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

TEST(HttpClientFailures, ConnectionThatIsNeverAnsweredTimesOut)
{
    FullListener listener;
    HttpClient client;
    client.setLimits(shortTimeLimits());
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(
        failureOf(client,
                  QStringLiteral("http://127.0.0.1:%1/appdelphi/ver.php").arg(listener.port())),
        TimedOut);
    EXPECT_LT(took.elapsed(), 15000);
}

} // namespace

// ---------------------------------------------------------------- through an office's proxy

namespace {

const QString ProxiedName = QStringLiteral("quillmere-service.invalid");

// The program's proxy, as the start would choose it from the environment, for one test.
class ProgramProxyScope
{
public:
    explicit ProgramProxyScope(const QString &proxyAddress)
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("http_proxy"), proxyAddress);
        ResetProxyCredentials();
        SetProgramProxy(ChooseProxy(environment, ProxiedName, {}));
    }
    ~ProgramProxyScope()
    {
        ResetProxyCredentials();
        SetProgramProxy(ProxyChoice());
    }
    ProgramProxyScope(const ProgramProxyScope &) = delete;
    ProgramProxyScope &operator=(const ProgramProxyScope &) = delete;
};

// The version check's address on `host` (name:port), as the start asks it.
QString versionCheckAt(const QString &host)
{
    return QStringLiteral("http://") + host + QStringLiteral("/appdelphi/ver.php?appver=140305");
}

QByteArray exactRequest(const QString &host)
{
    return "GET /appdelphi/ver.php?appver=140305 HTTP/1.1\r\nHost: " + host.toLatin1() +
           "\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
           "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
}

TEST(HttpClientThroughAProxy, TheServiceGetsTheSameRequestAsWithoutOne)
{
    TemporaryFolder folder;
    LocalService service;
    StandInProxy proxy(ProxiedName, folder.file(QStringLiteral("proxy.jsonl")));
    const ProgramProxyScope chosen(proxy.address());
    service.setTextReply(QStringLiteral("/appdelphi/ver.php"), QStringLiteral("ok"));
    const QString host = ProxiedName + QStringLiteral(":%1").arg(service.port());

    HttpClient client;
    EXPECT_EQ(client.Get(versionCheckAt(host)), QStringLiteral("ok"));
    const auto requests = service.requestsFor(QStringLiteral("/appdelphi/ver.php"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().raw, exactRequest(host));
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(proxy.requests().first().value(QStringLiteral("target")).toString(),
              versionCheckAt(host));
}

TEST(HttpClientThroughAProxy, APasswordInTheProxysAddressIsGivenAndNeverSentOn)
{
    TemporaryFolder folder;
    LocalService service;
    StandInProxy proxy(ProxiedName, folder.file(QStringLiteral("proxy.jsonl")),
                       QStringLiteral("office"), QStringLiteral("p:ss@"));
    const ProgramProxyScope chosen(
        proxy.address().replace(QStringLiteral("//"), QStringLiteral("//office:p%3Ass%40@")));
    service.setTextReply(QStringLiteral("/appdelphi/ver.php"), QStringLiteral("ok"));
    const QString host = ProxiedName + QStringLiteral(":%1").arg(service.port());

    HttpClient client;
    EXPECT_EQ(client.Get(versionCheckAt(host)), QStringLiteral("ok"));
    const auto requests = service.requestsFor(QStringLiteral("/appdelphi/ver.php"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().raw, exactRequest(host));
    EXPECT_TRUE(proxy.requests().last().value(QStringLiteral("signed_in")).toBool());
}

TEST(HttpClientThroughAProxy, AProxyThatWantsAPasswordNobodyGivesEndsInItsMessage)
{
    TemporaryFolder folder;
    LocalService service;
    StandInProxy proxy(ProxiedName, folder.file(QStringLiteral("proxy.jsonl")),
                       QStringLiteral("office"), QStringLiteral("secret"));
    const ProgramProxyScope chosen(proxy.address());
    HttpClient client;
    EXPECT_EQ(failureOf(client, QStringLiteral("http://") + ProxiedName +
                                    QStringLiteral(":%1/appdelphi/ver.php").arg(service.port())),
              ProxyRefusedMessage(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(service.log().isEmpty());
}

} // namespace
