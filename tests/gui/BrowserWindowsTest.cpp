// The main browser window and the document window on real Chromium.

#include "ProgramFixture.h"

#include "browser/Unit1.h"
#include "browser/uMainForm.h"
#include "platform/Application.h"
#include "runtime/CEFWindowParent.h"
#include "runtime/CefApplication.h"
#include "runtime/CertificateTrust.h"
#include "runtime/Chromium.h"
#include "service/ServiceEndpoints.h"
#include "service/Unit2.h"
#include "startup/Forms.h"
#include "startup/Unit3.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

class BrowserWindows : public ProgramFixture
{
protected:
    // The windows exist, the splash window is out of the way and its timer stopped.
    void createQuietly()
    {
        createWindows();
        splash->Timer1->stop();
    }

    QString userAgentHeaderOf(const LocalService::Request &request)
    {
        for (const QByteArray &line : request.raw.split('\n')) {
            if (line.toLower().startsWith("user-agent:"))
                return QString::fromLatin1(line.mid(11).trimmed());
        }
        return {};
    }

    // A right click in the middle of a browser's page; true when a context menu came up.
    bool rightClickShowsMenu(QWidget *browserWindow)
    {
        QWidget *page = browserWindow->focusProxy() ? browserWindow->focusProxy() : browserWindow;
        const QPoint middle = page->rect().center();
        QTest::mouseMove(page, middle);
        QTest::mousePress(page, Qt::RightButton, {}, middle);
        QTest::mouseRelease(page, Qt::RightButton, {}, middle);
        const bool shown =
            waitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000);
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        return shown;
    }
};

TEST_F(BrowserWindows, MainBrowserStartsOnThePreloaderPageWithTheAgentMarker)
{
    createQuietly();
    MainForm->show();
    ASSERT_TRUE(waitForPage(MainForm->Chromium1, PreloaderPageAddress()));

    const auto preloads = service.requestsFor(QStringLiteral("/appdelphi/preloader.php"));
    ASSERT_FALSE(preloads.isEmpty());
    EXPECT_EQ(userAgentHeaderOf(preloads.first()), QStringLiteral("quillmere_app"));
    EXPECT_EQ(evaluate(MainForm->Chromium1, QStringLiteral("navigator.userAgent")).toString(),
              QStringLiteral("quillmere_app"));

    // Later navigations carry it too, in the header and in the page's script alike.
    MainForm->Chromium1->LoadURL(https(QStringLiteral("/demo/useragent.php")));
    ASSERT_TRUE(waitForPage(MainForm->Chromium1, https(QStringLiteral("/demo/useragent.php"))));
    EXPECT_EQ(evaluate(MainForm->Chromium1,
                       QStringLiteral("document.getElementById('header').textContent"))
                  .toString(),
              QStringLiteral("quillmere_app"));
    EXPECT_EQ(evaluate(MainForm->Chromium1,
                       QStringLiteral("document.getElementById('script').textContent"))
                  .toString(),
              QStringLiteral("quillmere_app"));
}

TEST_F(BrowserWindows, BrowserIsRequestedAgainUntilTheRuntimeIsReady)
{
    createQuietly();
    ASSERT_FALSE(GlobalCEFApp->GlobalContextInitialized()); // ready only once the loop runs
    MainForm->show();
    EXPECT_FALSE(MainForm->Chromium1->Initialized());
    EXPECT_TRUE(MainForm->Timer1->isActive());
    ASSERT_TRUE(waitFor([] { return MainForm->Chromium1->Initialized(); }, 5000));
    EXPECT_FALSE(MainForm->Timer1->isActive());
    EXPECT_EQ(MainForm->windowTitle(), QStringLiteral("Quillmere"));
}

TEST_F(BrowserWindows, ShowingAgainCreatesNoSecondBrowser)
{
    createQuietly();
    MainForm->show();
    ASSERT_TRUE(waitForPage(MainForm->Chromium1, PreloaderPageAddress()));
    const int browser = MainForm->Chromium1->Browser().Identifier();
    MainForm->hide();
    MainForm->show();
    EXPECT_TRUE(MainForm->Timer1->isActive()); // the request was refused: one retry follows
    ASSERT_TRUE(waitFor([] { return !MainForm->Timer1->isActive(); }, 2000));
    QTest::qWait(700);
    EXPECT_FALSE(MainForm->Timer1->isActive());
    EXPECT_EQ(MainForm->Chromium1->Browsers().size(), 1);
    EXPECT_EQ(MainForm->Chromium1->Browser().Identifier(), browser);
}

TEST_F(BrowserWindows, MainWindowShowsNoContextMenu)
{
    createQuietly();
    MainForm->show();
    ASSERT_TRUE(waitForPage(MainForm->Chromium1, PreloaderPageAddress()));
    EXPECT_FALSE(rightClickShowsMenu(MainForm->CEFWindowParent1->browserWindow()));
}

TEST_F(BrowserWindows, BrowserWithoutTheHandlerDoesShowAContextMenu)
{
    // The same right click on a component that keeps its menu: the click itself works.
    createQuietly();
    MainForm->Chromium1->OnBeforeContextMenu = nullptr;
    MainForm->show();
    ASSERT_TRUE(waitForPage(MainForm->Chromium1, PreloaderPageAddress()));
    EXPECT_TRUE(rightClickShowsMenu(MainForm->CEFWindowParent1->browserWindow()));
}

TEST_F(BrowserWindows, BrowserWindowsLayoutAndTaskbarEntries)
{
    createQuietly();
    MainForm->show();
    Form1->show();
    // The state asked of the window system: without a window manager nobody carries it out.
    EXPECT_TRUE(MainForm->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(Form1->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(MainForm->windowTitle(), QStringLiteral("Quillmere"));
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Quillmere"));
    EXPECT_EQ(MainForm->minimumSize(), QSize(1024, 800));
    EXPECT_EQ(Form1->minimumSize(), QSize(1024, 800));
    EXPECT_EQ(MainForm->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(Form1->layoutDirection(), Qt::RightToLeft);
    // A window of its own, not owned by the splash window: it gets its own taskbar entry.
    EXPECT_EQ(MainForm->parentWidget(), nullptr);
    EXPECT_EQ(Form1->parentWidget(), splash);
    EXPECT_EQ(login->parentWidget(), splash);
}

TEST_F(BrowserWindows, ClosingTheMainWindowEndsTheProgram)
{
    createQuietly();
    MainForm->show();
    ASSERT_TRUE(waitForPage(MainForm->Chromium1, PreloaderPageAddress()));
    MainForm->close();
    EXPECT_FALSE(MainForm->isVisible());
    EXPECT_TRUE(waitFor([] { return ApplicationTerminated(); }));
}

// A page's download is saved in the download folder (without user-dirs.dirs, "Downloads" in
// the home folder), and the window it came from says so: the main and the document window.
TEST_F(BrowserWindows, DownloadsAreSavedAndAnnouncedInTheirWindow)
{
    ScopedEnvironment home("HOME", folder.path());
    ScopedEnvironment config("XDG_CONFIG_HOME", folder.file(QStringLiteral("no-user-dirs")));
    createQuietly();
    const QString downloads = folder.file(QStringLiteral("Downloads"));
    struct Case
    {
        QWidget *window;
        TChromium *browser;
        const char *savedAs;
    };
    const QList<Case> cases{{MainForm, MainForm->Chromium1, "file.bin"},
                            {Form1, Form1->Chromium1, "file (1).bin"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.savedAs);
        messageBoxes.clear();
        c.window->show();
        ASSERT_TRUE(waitFor([&] { return c.browser->Initialized(); }));
        c.browser->LoadURL(https(QStringLiteral("/demo/links.php")));
        ASSERT_TRUE(waitForPage(c.browser, https(QStringLiteral("/demo/links.php"))));
        evaluate(c.browser, QStringLiteral("document.getElementById('download').click(); true"));

        ASSERT_TRUE(waitFor([&] { return !messageBoxes.isEmpty(); }));
        const ShownMessageBox notice = messageBoxes.first();
        EXPECT_EQ(notice.owner, c.window);
        EXPECT_TRUE(notice.text.contains(QLatin1String(c.savedAs))) << notice.text.toStdString();
        EXPECT_TRUE(notice.text.contains(downloads)) << notice.text.toStdString();
        QFile saved(QDir(downloads).filePath(QLatin1String(c.savedAs)));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), QByteArray("\x00\x01quillmere download\x02\x03", 22));
        // The page stays where it was.
        EXPECT_EQ(currentUrl(c.browser), https(QStringLiteral("/demo/links.php")));
        c.window->hide();
    }
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(BrowserWindows, ClosingTheDocumentWindowHidesItAndReturnsToThePreloaderPage)
{
    createQuietly();
    Form1->show();
    ASSERT_TRUE(waitFor([] { return Form1->Chromium1->Initialized(); }));
    Form1->Chromium1->LoadURL(https(QStringLiteral("/demo/document.php?x=1")));
    ASSERT_TRUE(waitForPage(Form1->Chromium1, https(QStringLiteral("/demo/document.php?x=1"))));

    Form1->close();
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_FALSE(ApplicationTerminated());
    EXPECT_TRUE(waitForPage(Form1->Chromium1, PreloaderPageAddress()));

    // Shown again, it keeps its one browser.
    Form1->show();
    EXPECT_EQ(Form1->Chromium1->Browsers().size(), 1);
}

TEST_F(BrowserWindows, DocumentWindowShowsNoContextMenu)
{
    createQuietly();
    Form1->show();
    ASSERT_TRUE(waitForPage(Form1->Chromium1, PreloaderPageAddress()));
    EXPECT_FALSE(rightClickShowsMenu(Form1->CEFWindowParent1->browserWindow()));
}

TEST_F(BrowserWindows, NewWindowsOfTheDocumentWindowOpenUnchangedWithTheEnginesUserAgent)
{
    createQuietly();
    Form1->show();
    ASSERT_TRUE(waitFor([] { return Form1->Chromium1->Initialized(); }));
    Form1->Chromium1->LoadURL(https(QStringLiteral("/demo/links.php")));
    ASSERT_TRUE(waitForPage(Form1->Chromium1, https(QStringLiteral("/demo/links.php"))));
    service.clearLog();
    evaluate(Form1->Chromium1, QStringLiteral("document.getElementById('blank').click(); true"));

    ASSERT_TRUE(waitFor([] { return Form1->Chromium1->Browsers().size() == 2; }));
    const ICefBrowser opened = Form1->Chromium1->Browsers().at(1);
    EXPECT_TRUE(opened.IsPopup());
    ASSERT_TRUE(waitFor([&] {
        return !opened.IsLoading() &&
               opened.MainFrame().Url().contains(QStringLiteral("/demo/document.php"));
    }));
    const auto documents = service.requestsFor(QStringLiteral("/demo/document.php"));
    ASSERT_EQ(documents.size(), 1);
    EXPECT_NE(userAgentHeaderOf(documents.first()), QStringLiteral("quillmere_app"));
    EXPECT_TRUE(userAgentHeaderOf(documents.first()).startsWith(QStringLiteral("Mozilla/5.0")));
    // The document window's own browser still shows its page.
    EXPECT_EQ(currentUrl(Form1->Chromium1), https(QStringLiteral("/demo/links.php")));

    // The new window is one of the runtime's own, and it shows no context menu either.
    QWidget *runtimeWindow = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window != splash && window != MainForm && window != Form1 &&
            window != login)
            runtimeWindow = window;
    }
    ASSERT_NE(runtimeWindow, nullptr);
    QWidget *browserWindow = nullptr;
    for (QWidget *child : runtimeWindow->findChildren<QWidget *>()) {
        if (child->focusProxy())
            browserWindow = child;
    }
    ASSERT_NE(browserWindow, nullptr);
    EXPECT_FALSE(rightClickShowsMenu(browserWindow));
}

} // namespace

namespace {

class CertificateTrust : public BrowserWindows
{
protected:
    // Shows the main window with `caFile` as the extra trusted authority ("" for none).
    void showMainWindowTrusting(const QString &caFile)
    {
        extraCa.reset(); // restores the variable before it is set anew
        extraCa = std::make_unique<ScopedEnvironment>("QUILLMERE_EXTRA_CA_FILE", caFile);
        LoadExtraTrustedCertificates();
        createQuietly();
        MainForm->show();
        ASSERT_TRUE(waitFor([] { return MainForm->Chromium1->Initialized(); }));
    }

    bool preloaderReached()
    {
        return !service.requestsFor(QStringLiteral("/appdelphi/preloader.php")).isEmpty();
    }

    // The main browser asked for its first page and the engine refused the service's
    // certificate for its authority: the window shows its own page with the engine's name of
    // that error.
    bool refusedForTheAuthority()
    {
        return waitFor(
            [&] {
                const ICefBrowser browser = MainForm->Chromium1->Browser();
                return browser.IsValid() && !browser.IsLoading() &&
                       browser.MainFrame().Url().startsWith(QLatin1String("data:")) &&
                       evaluate(MainForm->Chromium1,
                                QStringLiteral("(document.getElementById('error-name') || "
                                               "{}).textContent || ''"))
                               .toString() == QStringLiteral("ERR_CERT_AUTHORITY_INVALID");
            },
            20000);
    }
};

TEST_F(CertificateTrust, ServiceCertificateIsAcceptedThroughTheExtraAuthority)
{
    showMainWindowTrusting(service.caFile());
    EXPECT_TRUE(waitForPage(MainForm->Chromium1, PreloaderPageAddress()));
    EXPECT_TRUE(preloaderReached());
}

TEST_F(CertificateTrust, WithoutTheExtraAuthorityTheCertificateIsRefused)
{
    showMainWindowTrusting(QString());
    EXPECT_TRUE(refusedForTheAuthority());
    EXPECT_FALSE(preloaderReached());
}

TEST_F(CertificateTrust, AnotherAuthorityDoesNotMakeTheCertificateAcceptable)
{
    LocalService other; // makes a private authority of its own
    showMainWindowTrusting(other.caFile());
    EXPECT_TRUE(refusedForTheAuthority());
    EXPECT_FALSE(preloaderReached());
}

} // namespace
