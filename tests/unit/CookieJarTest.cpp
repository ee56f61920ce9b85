#include "platform/CookieJar.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
const QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::UTC);
#else
const QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
#endif

QByteArray afterReply(const char *replyUrl, std::initializer_list<QByteArray> setCookies,
                      const char *requestUrl, const QDateTime &at = now)
{
    CookieJar jar;
    jar.storeFromReply(QUrl(QLatin1String(replyUrl)), QList<QByteArray>(setCookies), now);
    return jar.cookieHeaderFor(QUrl(QLatin1String(requestUrl)), at);
}

TEST(CookieJar, SendsCookiesBackToTheirHost)
{
    EXPECT_EQ(
        afterReply("http://svc.test/a/b.php", {"sid=abc", "lang=fa"}, "http://svc.test/a/c.php"),
        QByteArray("sid=abc; lang=fa"));
    EXPECT_EQ(afterReply("http://svc.test/a/b.php", {"sid=abc"}, "http://other.test/a/c.php"),
              QByteArray());
}

TEST(CookieJar, HostOnlyCookiesSkipSubdomainsButDomainCookiesReachThem)
{
    EXPECT_EQ(afterReply("http://svc.test/", {"a=1"}, "http://www.svc.test/"), QByteArray());
    EXPECT_EQ(afterReply("http://svc.test/", {"a=1; Domain=.svc.test"}, "http://www.svc.test/"),
              QByteArray("a=1"));
    EXPECT_EQ(
        afterReply("http://svc.test/", {"a=1; Domain=elsewhere.test"}, "http://elsewhere.test/"),
        QByteArray());
}

TEST(CookieJar, DefaultPathIsTheFolderOfTheReply)
{
    EXPECT_EQ(afterReply("http://svc.test/app/x.php", {"a=1"}, "http://svc.test/other/"),
              QByteArray());
    EXPECT_EQ(afterReply("http://svc.test/app/x.php", {"a=1"}, "http://svc.test/app/y"),
              QByteArray("a=1"));
    EXPECT_EQ(afterReply("http://svc.test/app/x.php", {"a=1"}, "http://svc.test/application"),
              QByteArray());
    EXPECT_EQ(afterReply("http://svc.test/app/x.php", {"a=1; Path=/"}, "http://svc.test/other/"),
              QByteArray("a=1"));
}

TEST(CookieJar, LongerPathsComeFirst)
{
    EXPECT_EQ(afterReply("http://svc.test/app/x.php", {"a=1; Path=/", "b=2; Path=/app"},
                         "http://svc.test/app/y"),
              QByteArray("b=2; a=1"));
}

TEST(CookieJar, ExpiredAndDeletedCookiesAreNotSent)
{
    EXPECT_EQ(
        afterReply("http://svc.test/", {"a=1; Max-Age=60"}, "http://svc.test/", now.addSecs(30)),
        QByteArray("a=1"));
    EXPECT_EQ(
        afterReply("http://svc.test/", {"a=1; Max-Age=60"}, "http://svc.test/", now.addSecs(61)),
        QByteArray());
    EXPECT_EQ(afterReply("http://svc.test/", {"a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT"},
                         "http://svc.test/"),
              QByteArray());
    EXPECT_EQ(afterReply("http://svc.test/", {"a=1", "a=2; Max-Age=0"}, "http://svc.test/"),
              QByteArray());
}

TEST(CookieJar, LaterCookieOfTheSameNameReplacesTheEarlier)
{
    EXPECT_EQ(afterReply("http://svc.test/", {"a=1", "a=2"}, "http://svc.test/"),
              QByteArray("a=2"));
}

TEST(CookieJar, SecureCookiesGoOnlyOverHttps)
{
    EXPECT_EQ(afterReply("https://svc.test/", {"a=1; Secure"}, "http://svc.test/"), QByteArray());
    EXPECT_EQ(afterReply("https://svc.test/", {"a=1; Secure"}, "https://svc.test/"),
              QByteArray("a=1"));
}

TEST(CookieJar, MalformedCookiesAreIgnored)
{
    EXPECT_EQ(afterReply("http://svc.test/", {"novalue", "=nameless", ""}, "http://svc.test/"),
              QByteArray());
}

// Found by fuzzing: a carriage return inside a value went into the Cookie header as it was.
TEST(CookieJar, CookiesWithControlCharactersAreIgnored)
{
    EXPECT_EQ(afterReply("http://svc.test/",
                         {"a=1\rX-Injected: 1", "b\nb=2", "c=3\x7f", "d\x01=4",
                          QByteArray("e=5\0six", 7), "ok=tab\tinside"},
                         "http://svc.test/"),
              QByteArray("ok=tab\tinside"));
}

struct CookieLimitCase
{
    const char *name;
    QList<QByteArray> setCookies;
    QString message; // empty: within the limits
    friend void PrintTo(const CookieLimitCase &c, std::ostream *os) { *os << c.name; }
};

QList<QByteArray> cookies(int count, int valueSize, const char *attributes = "")
{
    QList<QByteArray> list;
    for (int i = 0; i < count; ++i)
        list.append("c" + QByteArray::number(i) + '=' + QByteArray(valueSize, 'v') + attributes);
    return list;
}

class CookieLimits : public testing::TestWithParam<CookieLimitCase>
{};

TEST_P(CookieLimits, ReplyBeyondALimitIsRefusedWholeAndTheJarKeepsWhatItHad)
{
    CookieJar jar;
    const QUrl url(QStringLiteral("http://www.svc.test/a/b.php"));
    jar.storeFromReply(url, {"kept=1"}, now);
    try {
        jar.storeFromReply(url, GetParam().setCookies, now);
        EXPECT_TRUE(GetParam().message.isEmpty()) << "accepted";
    } catch (const CookieLimitError &error) {
        EXPECT_EQ(error.message(), GetParam().message);
        EXPECT_EQ(jar.cookieHeaderFor(url, now), QByteArray("kept=1"));
    }
    EXPECT_LE(jar.cookieHeaderFor(url, now).size(), 8192);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CookieLimits,
    testing::Values(
        CookieLimitCase{"NameAndValueOf4096", {"n=" + QByteArray(4095, 'v')}, QString()},
        CookieLimitCase{"NameAndValueOf4097",
                        {"n=" + QByteArray(4096, 'v')},
                        QStringLiteral("Cookie too large: a cookie exceeds 4096 bytes.")},
        CookieLimitCase{"FortyNineMoreMakeFifty", cookies(49, 4), QString()},
        CookieLimitCase{"FiftyMoreMakeFiftyOne", cookies(50, 4),
                        QStringLiteral("Too many cookies: more than 50 for www.svc.test.")},
        CookieLimitCase{"DomainCookiesCountForTheirDomain", cookies(51, 4, "; Domain=svc.test"),
                        QStringLiteral("Too many cookies: more than 50 for svc.test.")},
        CookieLimitCase{"ExpiredOnesDoNotCount", cookies(80, 4, "; Max-Age=0"), QString()},
        CookieLimitCase{
            "HeaderOver8192EvenOnOtherPaths", cookies(3, 3000, "; Path=/elsewhere"),
            QStringLiteral("Cookies too large: the Cookie header would exceed 8192 bytes.")}),
    [](const testing::TestParamInfo<CookieLimitCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

} // namespace
