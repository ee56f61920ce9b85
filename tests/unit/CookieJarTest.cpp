#include "platform/CookieJar.h"

#include <gtest/gtest.h>

namespace {

const QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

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

} // namespace
