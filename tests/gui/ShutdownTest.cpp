// Closing the main window: popup hosts first, then the main browser, then the program.

#include "PopupHostFixture.h"

#include "platform/Application.h"
#include "runtime/CEFWindowParent.h"

#include <QCloseEvent>

namespace {

// Counts the close requests a window receives.
class CloseCounter : public QObject
{
public:
    explicit CloseCounter(QWidget *window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            ++count;
        return false;
    }
};

class Shutdown : public PopupHosts
{
protected:
    // Records, in order, the popup hosts freed and the main browser's end.
    void followTheEnd()
    {
        auto beforeClose = MainForm->Chromium1->OnBeforeClose;
        MainForm->Chromium1->OnBeforeClose = [this, beforeClose](QObject *sender,
                                                                 const ICefBrowser &browser) {
            if (!browser.IsPopup())
                events.append(QStringLiteral("main browser gone"));
            beforeClose(sender, browser);
        };
        auto close = MainForm->Chromium1->OnClose;
        MainForm->Chromium1->OnClose = [this, close](QObject *sender, const ICefBrowser &browser,
                                                     TCefCloseBrowserAction &action) {
            ++mainCloses;
            close(sender, browser, action);
        };
        for (TChildForm *host : hostsWithPopups())
            QObject::connect(host, &QObject::destroyed,
                             [this] { events.append(QStringLiteral("host freed")); });
    }

    TChildForm *openPopup(const QString &link)
    {
        const int before = int(hostsWithPopups().size());
        clickLink(MainForm->Chromium1, link);
        return waitForShownHost(before + 1);
    }

    QStringList events;
    int mainCloses = 0;
};

TEST_F(Shutdown, WithNoPopupHostTheWindowHidesAtOnceAndTheProgramEndsOnceTheBrowserIsGone)
{
    startSignedIn();
    followTheEnd();
    MainForm->close();
    EXPECT_FALSE(MainForm->isVisible());
    EXPECT_FALSE(ApplicationTerminated()); // the browser is still closing
    ASSERT_TRUE(waitFor([] { return ApplicationTerminated(); }));
    EXPECT_EQ(events, QStringList{QStringLiteral("main browser gone")});
    EXPECT_EQ(MainForm->CEFWindowParent1, nullptr);
    EXPECT_FALSE(MainForm->Chromium1->Initialized());
    EXPECT_EQ(mainCloses, 1);
}

TEST_F(Shutdown, TwoPopupHostsCloseFirstAndOnlyThenTheMainBrowser)
{
    startSignedIn();
    ASSERT_NE(openPopup(QStringLiteral("popup")), nullptr);
    ASSERT_NE(openPopup(QStringLiteral("popup-large")), nullptr);
    ASSERT_EQ(MainForm->PopupChildCount(), 2);
    followTheEnd();
    const QPointer<TChildForm> prepared = MainForm->PreparedPopupHost();

    MainForm->close();
    EXPECT_FALSE(MainForm->isVisible());
    ASSERT_TRUE(waitFor([] { return ApplicationTerminated(); }));
    EXPECT_EQ(events, QStringList({QStringLiteral("host freed"), QStringLiteral("host freed"),
                                   QStringLiteral("main browser gone")}));
    EXPECT_EQ(mainCloses, 1);
    // The prepared host held no popup: it was neither counted nor closed.
    EXPECT_TRUE(prepared);
    EXPECT_TRUE(runtime_detail::OffscreenBrowsers().isEmpty());
}

TEST_F(Shutdown, AHostAlreadyClosingIsNotAskedAgainAndIsWaitedFor)
{
    startSignedIn();
    QPointer<TChildForm> host = openPopup(QStringLiteral("popup"));
    ASSERT_TRUE(host);
    followTheEnd();
    CloseCounter closes(host);
    host->close(); // its own close: it hides and waits for its browser
    ASSERT_TRUE(host->Closing());
    MainForm->close();
    ASSERT_TRUE(waitFor([] { return ApplicationTerminated(); }));
    // Its own first request and the one its browser's end posts; none from the main window.
    EXPECT_EQ(closes.count, 2);
    EXPECT_EQ(events,
              QStringList({QStringLiteral("host freed"), QStringLiteral("main browser gone")}));
}

TEST_F(Shutdown, ClosingTwiceQuicklyAsksTheBrowserToCloseOnce)
{
    startSignedIn();
    ASSERT_NE(openPopup(QStringLiteral("popup")), nullptr);
    followTheEnd();
    MainForm->close();
    MainForm->close();
    ASSERT_TRUE(waitFor([] { return ApplicationTerminated(); }));
    MainForm->close();
    EXPECT_EQ(mainCloses, 1);
}

TEST_F(Shutdown, AHostClosedWhileTheMainWindowWorksChangesNothingElse)
{
    startSignedIn();
    QPointer<TChildForm> host = openPopup(QStringLiteral("popup"));
    ASSERT_TRUE(host);
    followTheEnd();
    host->close();
    ASSERT_TRUE(waitFor([&] { return host.isNull(); }));
    QTest::qWait(500);
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_FALSE(ApplicationTerminated());
    EXPECT_TRUE(MainForm->Chromium1->Initialized());
    EXPECT_EQ(mainCloses, 0);
    EXPECT_EQ(events, QStringList{QStringLiteral("host freed")});
}

TEST_F(Shutdown, ClosingBeforeTheMainBrowserExistsEndsTheProgramAtOnce)
{
    createWindows();
    splash->Timer1->stop();
    MainForm->show(); // the runtime is not ready yet: no browser
    ASSERT_FALSE(MainForm->Chromium1->Initialized());
    MainForm->close();
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_FALSE(MainForm->Timer1->isActive());
}

TEST_F(Shutdown, AWindowTheRuntimeOpenedForThePageClosesAloneAndTheProgramGoesOn)
{
    startSignedIn();
    // A request the main window lets the runtime open unchanged, in a window of its own.
    auto beforePopup = MainForm->Chromium1->OnBeforePopup;
    MainForm->Chromium1->OnBeforePopup = [&](auto &&...args) {
        beforePopup(args...);
        std::get<sizeof...(args) - 1>(std::forward_as_tuple(args...)) = false;
    };
    followTheEnd();
    clickLink(MainForm->Chromium1, QStringLiteral("blank"));
    ASSERT_TRUE(waitFor([] { return MainForm->Chromium1->Browsers().size() == 2; }));
    QWidget *runtimeWindow = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() == Qt::Window && window != splash &&
            window != MainForm && window != Form1 && window != login &&
            !qobject_cast<TChildForm *>(window) && !window->testAttribute(Qt::WA_DontShowOnScreen))
            runtimeWindow = window;
    }
    ASSERT_NE(runtimeWindow, nullptr);
    runtimeWindow->close();
    ASSERT_TRUE(waitFor([] { return MainForm->Chromium1->Browsers().size() == 1; }));
    QTest::qWait(500);
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_FALSE(ApplicationTerminated());
    EXPECT_TRUE(MainForm->Chromium1->Initialized());
    EXPECT_NE(MainForm->CEFWindowParent1, nullptr);
    EXPECT_TRUE(events.isEmpty());

    // The main window still closes as it should.
    MainForm->close();
    EXPECT_TRUE(waitFor([] { return ApplicationTerminated(); }));
}

} // namespace
