// Page recovery on its own: one page of the engine in a view of its own, with no window of the
// program around it, and the local service going away and coming back. What it does with a
// failed load (our page in its place, tried again only while the view is on the screen, with
// pauses that grow, never for a connection refused as insecure, shown afresh in place when a
// try fails the same way) and with a renderer that ended (one reload, not a second one soon
// after).

#include "ProgramFixture.h"

#include "runtime/CefApplication.h"
#include "runtime/PageRecovery.h"

#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

namespace {

using runtime_detail::PageRecovery;

class PageRecoveries : public ProgramFixture
{
protected:
    PageRecoveries()
    {
        EXPECT_TRUE(waitFor([] { return GlobalCEFApp->GlobalContextInitialized(); }));
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(400, 300);
        page = new QWebEnginePage(GlobalCEFApp->Profile(), &view);
        // As for every page whose failures the program shows with a page of its own: the
        // engine's error page would come first.
        page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        view.setPage(page);
        recovery = new PageRecovery(page);
        // As the component does: a failed load of the page makes way for our page.
        QObject::connect(recovery, &PageRecovery::loadFailed, recovery,
                         [this](int errorCode, int, const QString &, const QUrl &url) {
                             ++failures;
                             recovery->showLoadError(errorCode, url);
                         });
        QObject::connect(page, &QWebEnginePage::loadStarted, page, [this] { loading = true; });
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [this] { loading = false; });
    }

    QString address(const QString &path) const
    {
        return QStringLiteral("http://%1%2").arg(service.host(), path);
    }

    bool showsOwnPage(const QString &kind)
    {
        if (page->url().scheme() != QLatin1String("data"))
            return false;
        bool done = false;
        QString shown;
        page->runJavaScript(QStringLiteral("document.body ? document.body.dataset.page : ''"),
                            [&](const QVariant &value) {
                                shown = value.toString();
                                done = true;
                            });
        waitFor([&] { return done; }, 5000);
        return shown == kind;
    }

    bool waitForOwnPage(const QString &kind, int timeoutMs = 15000)
    {
        return waitFor([&] { return showsOwnPage(kind); }, timeoutMs);
    }

    bool waitForServicePage(const QString &url, int timeoutMs = 15000)
    {
        return waitFor(
                   [&] {
                       return page->url() == QUrl(url) && recovery && !recovery->showsOwnPage();
                   },
                   timeoutMs) &&
               waitFor([&] { return !service.requestsFor(QUrl(url).path()).isEmpty(); },
                       timeoutMs) &&
               waitFor([&] { return !loading; }, timeoutMs);
    }

    QWebEngineView view;
    QWebEnginePage *page = nullptr;
    PageRecovery *recovery = nullptr;
    // Whether the engine is still loading: its report of a load's end can come after the page
    // is on the screen, and a failure made up before it would be followed by that success.
    bool loading = false;
    int failures = 0;
};

TEST_F(PageRecoveries, AFailedLoadIsTriedAgainOnlyWhileItsViewIsOnTheScreen)
{
    const QString url = address(QStringLiteral("/demo/links.php"));
    service.stopListening();
    page->load(QUrl(url));
    ASSERT_TRUE(waitForOwnPage(QStringLiteral("offline")));
    EXPECT_TRUE(recovery->showsOwnPage());
    EXPECT_EQ(recovery->nextRetryDelayMs(), PageRecovery::FirstRetryDelayMs);
    // The address the page failed on is kept, not shown.
    EXPECT_FALSE(page->url().toString().contains(QStringLiteral("links.php")));

    // The service is back, but nobody sees the page: nothing is tried.
    service.startListening();
    QTest::qWait(PageRecovery::FirstRetryDelayMs + 1500);
    EXPECT_TRUE(showsOwnPage(QStringLiteral("offline")));
    EXPECT_TRUE(service.requestsFor(QStringLiteral("/demo/links.php")).isEmpty());

    view.show();
    EXPECT_TRUE(waitForServicePage(url));
}

TEST_F(PageRecoveries, WhileTheServiceStaysAwayEachTryWaitsTwiceAsLong)
{
    view.show();
    service.stopListening();
    page->load(QUrl(address(QStringLiteral("/demo/links.php"))));
    ASSERT_TRUE(waitForOwnPage(QStringLiteral("offline")));
    EXPECT_EQ(recovery->nextRetryDelayMs(), PageRecovery::FirstRetryDelayMs);
    // The first try finds the port closed: the next one waits twice as long.
    EXPECT_TRUE(
        waitFor([&] { return recovery->nextRetryDelayMs() == 2 * PageRecovery::FirstRetryDelayMs; },
                PageRecovery::FirstRetryDelayMs + 6000));
    EXPECT_TRUE(showsOwnPage(QStringLiteral("offline")));
    EXPECT_EQ(failures, 1); // the port is asked, not the address: no load failed again
}

TEST_F(PageRecoveries, AConnectionRefusedAsInsecureIsNeverTriedAgainByItself)
{
    view.show();
    const QString url = address(QStringLiteral("/demo/links.php"));
    page->load(QUrl(url));
    ASSERT_TRUE(waitForServicePage(url));
    recovery->showLoadError(-202, QUrl(url)); // ERR_CERT_AUTHORITY_INVALID
    ASSERT_TRUE(waitForOwnPage(QStringLiteral("offline")));
    EXPECT_EQ(recovery->nextRetryDelayMs(), 0);
    service.clearLog();
    QTest::qWait(PageRecovery::FirstRetryDelayMs + 1000);
    EXPECT_TRUE(showsOwnPage(QStringLiteral("offline")));
    EXPECT_TRUE(service.requestsFor(QStringLiteral("/demo/links.php")).isEmpty());
    // Its button still tries, and the page comes back (Qt WebEngine 6.8 may bring it back from
    // its cache without asking the service again).
    recovery->retryNow();
    EXPECT_TRUE(waitFor(
        [&] { return page->url() == QUrl(url) && recovery && !recovery->showsOwnPage(); }, 15000));
}

TEST_F(PageRecoveries, ATryThatFailsTheSameWayShowsOurPageAfreshInItsPlace)
{
    view.show();
    const QString first = address(QStringLiteral("/demo/links.php"));
    page->load(QUrl(first));
    ASSERT_TRUE(waitForServicePage(first));
    service.stopListening();
    page->load(QUrl(address(QStringLiteral("/demo/document.php"))));
    ASSERT_TRUE(waitForOwnPage(QStringLiteral("offline")));
    ASSERT_TRUE(waitFor([&] { return !page->history()->canGoForward(); }));
    const int entries = page->history()->count();

    recovery->retryNow();
    ASSERT_TRUE(waitFor([&] { return failures == 2; }));
    ASSERT_TRUE(waitForOwnPage(QStringLiteral("offline")));
    QTest::qWait(500);
    EXPECT_EQ(page->history()->count(), entries);
}

TEST_F(PageRecoveries, AnEndedRendererIsReloadedOnceButNotAgainSoonAfter)
{
    view.show();
    const QString url = address(QStringLiteral("/demo/links.php"));
    page->load(QUrl(url));
    ASSERT_TRUE(waitForServicePage(url));

    service.clearLog();
    recovery->showRendererGone(TS_PROCESS_WAS_KILLED, true);
    ASSERT_TRUE(waitForOwnPage(QStringLiteral("renderer-gone")));
    EXPECT_TRUE(waitForServicePage(url, PageRecovery::ReloadDelayMs + 10000));

    // Again, well within the time after that reload: our page stays, with its button.
    service.clearLog();
    recovery->showRendererGone(TS_PROCESS_WAS_KILLED, true);
    ASSERT_TRUE(waitForOwnPage(QStringLiteral("renderer-gone")));
    QTest::qWait(PageRecovery::ReloadDelayMs + 1500);
    EXPECT_TRUE(showsOwnPage(QStringLiteral("renderer-gone")));
    EXPECT_TRUE(service.requestsFor(QStringLiteral("/demo/links.php")).isEmpty());
    recovery->retryNow();
    EXPECT_TRUE(waitForServicePage(url));
}

} // namespace
