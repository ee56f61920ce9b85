// Pages that cannot be had: the service gone and back, a secure connection the engine refuses,
// and a renderer process killed under each kind of window.

#include "PopupHostFixture.h"

#include <signal.h>

namespace {

bool showsOwnPage(TChromium *component)
{
    return component->Browser().MainFrame().Url().startsWith(QLatin1String("data:"));
}

} // namespace

class Recovery : public PopupHosts
{
protected:
    QString ownPageKind(TChromium *component)
    {
        return evaluate(component, QStringLiteral("document.body.dataset.page || ''")).toString();
    }

    bool waitForOwnPage(TChromium *component, const QString &kind, int timeoutMs = 20000)
    {
        return waitFor([&] { return showsOwnPage(component) && ownPageKind(component) == kind; },
                       timeoutMs);
    }

    QString textOf(TChromium *component, const QString &id)
    {
        return evaluate(component,
                        QStringLiteral("document.getElementById('%1').textContent").arg(id))
            .toString();
    }
};

TEST_F(Recovery, ServicePagesComeBackByThemselvesWhenTheServiceAnswersAgain)
{
    startSignedIn();
    Form1->show();
    const QString start = SignedInStartPageAddress(Mobile, Password);
    const QString document = withSuffix(https(QStringLiteral("/demo/document.php?from=offline")));

    service.stopListening();
    MainForm->Chromium1->LoadURL(start);
    Form1->Chromium1->LoadURL(document);

    for (TChromium *component : {MainForm->Chromium1, Form1->Chromium1}) {
        ASSERT_TRUE(waitForOwnPage(component, QStringLiteral("offline")));
        EXPECT_EQ(textOf(component, QStringLiteral("error-name")),
                  QStringLiteral("ERR_CONNECTION_REFUSED"));
        EXPECT_EQ(
            textOf(component, QStringLiteral("what")),
            QStringLiteral(
                "سرویس اکنون پاسخ نمی‌دهد، برای همین صفحه باز نشد."));
        EXPECT_EQ(evaluate(component, QStringLiteral("document.documentElement.dir")).toString(),
                  QStringLiteral("rtl"));
        // The failed address carried the credentials: neither the page nor its address has
        // them.
        const QString html =
            evaluate(component, QStringLiteral("document.documentElement.outerHTML")).toString();
        EXPECT_FALSE(html.contains(Mobile));
        EXPECT_FALSE(html.contains(Password));
        EXPECT_FALSE(html.contains(QStringLiteral("dpass")));
        EXPECT_FALSE(currentUrl(component).contains(Mobile));
    }

    // Nothing asked, nothing clicked: the pages come back once the service is there again.
    service.clearLog();
    service.startListening();
    EXPECT_TRUE(waitForPage(MainForm->Chromium1, start, 30000));
    EXPECT_TRUE(waitForPage(Form1->Chromium1, document, 30000));
}

TEST_F(Recovery, SecureConnectionRefusedByTheEngineIsNeverRetriedIntoAcceptance)
{
    startSignedIn();
    // A name of this machine that the service's certificate does not carry.
    const QString untrusted =
        QStringLiteral("https://other.localhost:%1/demo/document.php").arg(service.port());
    MainForm->Chromium1->LoadURL(untrusted);
    ASSERT_TRUE(waitForOwnPage(MainForm->Chromium1, QStringLiteral("offline")));
    EXPECT_TRUE(textOf(MainForm->Chromium1, QStringLiteral("error-name"))
                    .startsWith(QLatin1String("ERR_CERT_")));

    // The retry button goes through the engine's checks again and ends on the same page.
    evaluate(
        MainForm->Chromium1,
        QStringLiteral("window.before = true; document.getElementById('retry').click(); true"));
    ASSERT_TRUE(waitFor([&] {
        return showsOwnPage(MainForm->Chromium1) &&
               evaluate(MainForm->Chromium1, QStringLiteral("window.before === undefined"))
                   .toBool();
    }));
    // Longer than the first pause of the automatic retry: nothing tries by itself.
    QTest::qWait(3000);
    EXPECT_TRUE(showsOwnPage(MainForm->Chromium1));
    EXPECT_TRUE(service.requestsFor(QStringLiteral("/demo/document.php")).isEmpty());
}

class RendererExit : public Recovery, public testing::WithParamInterface<WindowKind>
{};

TEST_P(RendererExit, KilledRendererShowsOurPageAndThePageComesBack)
{
    startSignedIn();
    TChromium *component = MainForm->Chromium1;
    QString url = https(QStringLiteral("/demo/links.php"));
    QWidget *window = MainForm;
    switch (GetParam()) {
    case WindowKind::Main:
        break;
    case WindowKind::Document:
        url = withSuffix(https(QStringLiteral("/demo/document.php?from=renderer")));
        Form1->Chromium1->LoadURL(url);
        Form1->show();
        component = Form1->Chromium1;
        window = Form1;
        ASSERT_TRUE(waitForPage(component, url));
        break;
    case WindowKind::PopupHost: {
        clickLink(MainForm->Chromium1, QStringLiteral("popup"));
        TChildForm *host = waitForShownHost();
        ASSERT_NE(host, nullptr);
        component = host->Chromium1;
        window = host;
        url = https(QStringLiteral("/demo/popup.php"));
        ASSERT_TRUE(waitForPage(component, url));
        break;
    }
    }

    const qint64 pid = component->RenderProcessId();
    ASSERT_GT(pid, 0);
    service.clearLog();
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return showsOwnPage(component); }, 10000));
    // Reloaded once by itself, from the service, in a new renderer.
    ASSERT_TRUE(waitForPage(component, url, 20000));
    EXPECT_NE(component->RenderProcessId(), pid);
    EXPECT_TRUE(window->isVisible());
    if (GetParam() != WindowKind::Main)
        return;

    // Killed again at once: the page stays with its reload button instead of reloading for
    // ever; the button brings it back.
    const qint64 second = component->RenderProcessId();
    ASSERT_EQ(::kill(pid_t(second), SIGKILL), 0);
    ASSERT_TRUE(waitForOwnPage(component, QStringLiteral("renderer-gone")));
    EXPECT_EQ(textOf(component, QStringLiteral("error-name")),
              QStringLiteral("PROCESS_WAS_KILLED"));
    QTest::qWait(2000);
    EXPECT_TRUE(showsOwnPage(component));
    service.clearLog();
    evaluate(component, QStringLiteral("document.getElementById('retry').click(); true"));
    EXPECT_TRUE(waitForPage(component, url));
}

INSTANTIATE_TEST_SUITE_P(EachKindOfWindow, RendererExit, EachWindowKind, WindowKindName);

// Our pages in the history of the main and the document window: going back or forward never
// leaves the person on one of them waiting for nothing.

// How the person goes back and forward.
enum class HistoryStep
{
    // The view's back and forward actions (QWebEnginePage::Back, Forward).
    Actions,
    // The real mouse's back and forward buttons (X buttons 8 and 9) over the window.
    MouseButtons,
    // The page's own history.back() and history.forward().
    PageScript,
    // Alt+Left and Alt+Right on the real keyboard, the page focused.
    Keys,
};

struct HistoryCase
{
    WindowKind window;
    HistoryStep step;
    const char *name;
    friend void PrintTo(const HistoryCase &c, std::ostream *out) { *out << c.name; }
};

class OwnPageInHistory : public Recovery, public testing::WithParamInterface<HistoryCase>
{
protected:
    // Signed in, with the window of the case on the screen showing `first`.
    void showFirstPage()
    {
        startSignedIn();
        component = MainForm->Chromium1;
        window = MainForm;
        parent = MainForm->CEFWindowParent1;
        if (GetParam().window == WindowKind::Document) {
            Form1->show();
            component = Form1->Chromium1;
            window = Form1;
            parent = Form1->CEFWindowParent1;
            component->LoadURL(first);
        }
        ASSERT_TRUE(showsAddress(first));
        window->raise();
    }

    void goBack() { go(QStringLiteral("back"), QStringLiteral("8"), QStringLiteral("alt+Left")); }
    void goForward()
    {
        go(QStringLiteral("forward"), QStringLiteral("9"), QStringLiteral("alt+Right"));
    }

    // The window's browser shows `url` (from the service or from its cache) and is not loading.
    bool showsAddress(const QString &url, int timeoutMs = 20000)
    {
        return waitFor(
            [&] {
                const ICefBrowser browser = component->Browser();
                return browser.IsValid() && !browser.IsLoading() && currentUrl(component) == url;
            },
            timeoutMs);
    }

    const QString first = https(QStringLiteral("/demo/links.php"));
    TChromium *component = nullptr;
    QWidget *window = nullptr;
    QWidget *parent = nullptr;

private:
    void go(const QString &action, const QString &button, const QString &keys)
    {
        QWidget *view = nullptr;
        for (QWidget *child : parent->findChildren<QWidget *>()) {
            if (child->inherits("QWebEngineView"))
                view = child;
        }
        ASSERT_NE(view, nullptr);
        switch (GetParam().step) {
        case HistoryStep::Actions:
            ASSERT_TRUE(QMetaObject::invokeMethod(view, action.toLatin1().constData()));
            return;
        case HistoryStep::MouseButtons: {
            const QPoint centre = view->mapToGlobal(view->rect().center());
            ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                                 QString::number(centre.y()), QStringLiteral("click"), button}));
            return;
        }
        case HistoryStep::PageScript:
            evaluate(component, QStringLiteral("history.%1(); true").arg(action));
            return;
        case HistoryStep::Keys:
            window->activateWindow();
            component->SetFocus(true);
            ASSERT_TRUE(waitFor([&] {
                return QApplication::focusWidget() &&
                       view->isAncestorOf(QApplication::focusWidget());
            }));
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}));
            return;
        }
    }
};

TEST_P(OwnPageInHistory, PageThatCameBackIsReachedBothWaysAndOurLastPageRetriesAtOnce)
{
    showFirstPage();
    const QString failed = withSuffix(https(QStringLiteral("/demo/document.php?from=offline")));

    service.stopListening();
    component->LoadURL(failed);
    ASSERT_TRUE(waitForOwnPage(component, QStringLiteral("offline")));
    service.clearLog();
    service.startListening();
    ASSERT_TRUE(waitForPage(component, failed, 30000));

    // Back: past our page (its page came back), to the page before it; forward: past it again.
    goBack();
    EXPECT_TRUE(showsAddress(first)) << currentUrl(component).left(80).toStdString();
    goForward();
    EXPECT_TRUE(showsAddress(failed)) << currentUrl(component).left(80).toStdString();

    // Our page last in the history, for a service elsewhere that is gone while this one answers.
    LocalService elsewhere;
    const QString other =
        QStringLiteral("http://%1/demo/report.php?type=elsewhere").arg(elsewhere.host());
    elsewhere.stopListening();
    component->LoadURL(other);
    ASSERT_TRUE(waitForOwnPage(component, QStringLiteral("offline")));
    goBack();
    ASSERT_TRUE(showsAddress(failed)) << currentUrl(component).left(80).toStdString();

    // Forward to it, with that service there again: nothing lies beyond our page, so what it
    // stood for is loaded at once (left behind, it no longer tried by itself).
    elsewhere.clearLog();
    elsewhere.startListening();
    goForward();
    EXPECT_TRUE(waitFor(
        [&] {
            return currentUrl(component) == other && !component->Browser().IsLoading() &&
                   !elsewhere.requestsFor(QStringLiteral("/demo/report.php")).isEmpty();
        },
        20000))
        << currentUrl(component).left(80).toStdString();
}

TEST_P(OwnPageInHistory, EndedRendererPageIsPassedOverGoingBack)
{
    showFirstPage();
    const QString page = withSuffix(https(QStringLiteral("/demo/document.php?from=renderer")));
    component->LoadURL(page);
    ASSERT_TRUE(waitForPage(component, page));

    const qint64 pid = component->RenderProcessId();
    ASSERT_GT(pid, 0);
    service.clearLog();
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return showsOwnPage(component); }, 10000));
    ASSERT_TRUE(waitForPage(component, page, 20000));

    // Back from the page that was reloaded: our page for the ended renderer is passed over, to
    // the page as it was before (the same address, another document), and on to the one before
    // that.
    evaluate(component, QStringLiteral("window.reloaded = true; true"));
    goBack();
    EXPECT_TRUE(waitFor([&] {
        return showsAddress(page, 0) &&
               evaluate(component, QStringLiteral("window.reloaded === undefined")).toBool();
    })) << currentUrl(component).left(80).toStdString();
    goBack();
    EXPECT_TRUE(showsAddress(first)) << currentUrl(component).left(80).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    BackAndForward, OwnPageInHistory,
    testing::Values(
        HistoryCase{WindowKind::Main, HistoryStep::Actions, "MainWindowActions"},
        HistoryCase{WindowKind::Main, HistoryStep::MouseButtons, "MainWindowMouseButtons"},
        HistoryCase{WindowKind::Main, HistoryStep::PageScript, "MainWindowPageScript"},
        HistoryCase{WindowKind::Document, HistoryStep::Actions, "DocumentWindowActions"},
        HistoryCase{WindowKind::Document, HistoryStep::MouseButtons, "DocumentWindowMouseButtons"},
        HistoryCase{WindowKind::Main, HistoryStep::Keys, "MainWindowKeys"},
        HistoryCase{WindowKind::Document, HistoryStep::Keys, "DocumentWindowKeys"}),
    [](const testing::TestParamInfo<HistoryCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });
