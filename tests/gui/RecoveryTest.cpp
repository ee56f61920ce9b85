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
