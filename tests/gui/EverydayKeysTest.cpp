// The keys every browser has, in the main and the document window and a popup host, pressed on
// the real keyboard
// and wheel (xdotool): zoom (the page's own width in CSS pixels tells it), the find bar with
// Persian and Latin text, reload, stop, and a page whose own handler keeps the keys. Back and
// forward with Alt+Left and Alt+Right are tried with the program's own pages in the history
// (RecoveryTest, OwnPageInHistory).

#include "PopupHostFixture.h"

#include "platform/ZoomSettings.h"
#include "runtime/EverydayKeys.h"
#include "runtime/FindBar.h"
#include "startup/Program.h"

#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <cmath>

class EverydayPage : public PopupHosts
{
protected:
    void useWindow(WindowKind kind)
    {
        if (kind == WindowKind::PopupHost) {
            // A popup of the main window's page, with window features, shows the page.
            evaluate(MainForm->Chromium1, QStringLiteral("window.open('%1', 'quillmere_everyday',"
                                                         " 'width=640,height=480'); true")
                                              .arg(page));
            host = waitForShownHost();
            ASSERT_NE(host, nullptr);
            // The popup's address goes to the document window too once the popup's page has
            // loaded: that load is over before the test looks at the service's requests.
            ASSERT_TRUE(waitFor([&] {
                const ICefBrowser document = Form1->Chromium1->Browser();
                return document.IsValid() && !document.IsLoading() &&
                       document.MainFrame().Url().contains(QLatin1String("/demo/everyday.php"));
            }));
            window = host;
            component = host->Chromium1;
            keys = host->PageKeys;
            area = host->Panel1;
        } else if (kind == WindowKind::Document) {
            Form1->show();
            window = Form1;
            component = Form1->Chromium1;
            keys = Form1->PageKeys;
            area = Form1->CEFWindowParent1;
        } else {
            window = MainForm;
            component = MainForm->Chromium1;
            keys = MainForm->PageKeys;
            area = MainForm->CEFWindowParent1;
        }
    }

    bool focusPage()
    {
        if (host)
            return focusHost(host);
        window->raise();
        window->activateWindow();
        component->SetFocus(true);
        return waitFor([&] { return QApplication::activeWindow() == window && pageHasFocus(); });
    }

    bool pageHasFocus() const
    {
        QWidget *focused = QApplication::focusWidget();
        return focused && (focused == area || area->isAncestorOf(focused));
    }

    static bool press(const QString &keys)
    {
        return xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    }

    static bool type(const QString &text)
    {
        // Slowly: each Persian letter has a key mapped for it first.
        return xdotool(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("120"), text});
    }

    // Each letter a key press and release with its text, as Qt's keyboard gives them.
    static void typeInto(QWidget *field, const QString &text)
    {
        for (const QChar letter : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
            QApplication::sendEvent(field, &release);
        }
    }

    // One notch of the wheel over the page with Ctrl held; `button` 4 turns it away from the
    // person, 5 towards.
    bool ctrlWheel(const QString &button)
    {
        const QPoint centre = area->mapToGlobal(area->rect().center());
        return xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                        QString::number(centre.y()), QStringLiteral("keydown"),
                        QStringLiteral("ctrl"), QStringLiteral("click"), button,
                        QStringLiteral("keyup"), QStringLiteral("ctrl")});
    }

    // The page's zoom in per cent, from its width in CSS pixels against the view's.
    double pageZoom()
    {
        const double cssWidth = evaluate(component, QStringLiteral("window.innerWidth")).toDouble();
        return cssWidth > 0 ? 100.0 * area->width() / cssWidth : 0;
    }

    bool pageZoomIs(int percent)
    {
        return waitFor([&] { return std::abs(pageZoom() - percent) < 1.5; });
    }

    // The whole screen, for people to look at.
    void screenAt(const QString &name)
    {
        QTest::qWait(300); // for what changed to be drawn
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            artifactPath(name + QStringLiteral(".png")));
    }

    QString page;
    QWidget *window = nullptr;
    TChromium *component = nullptr;
    EverydayKeys *keys = nullptr;
    QWidget *area = nullptr;
    TChildForm *host = nullptr;
};

class EverydayKeysInWindow : public EverydayPage, public testing::WithParamInterface<WindowKind>
{
protected:
    // Signed in, the window of the case in front showing the everyday page, the page focused.
    void showPage(const QString &query = QString())
    {
        startSignedIn();
        page = https(QStringLiteral("/demo/everyday.php") + query);
        useWindow(GetParam());
        if (!host)
            component->LoadURL(page);
        ASSERT_TRUE(waitForPage(component, page));
        ASSERT_TRUE(focusPage());
    }

    QString windowName() const { return QString::fromStdString(WindowKindName({GetParam(), 0})); }
};

struct ZoomStep
{
    // What is pressed: xdotool's key names, or "wheel-up" / "wheel-down" with Ctrl.
    const char *input;
    int percent;
};

TEST_P(EverydayKeysInWindow, ZoomKeysAndCtrlWheelStepThroughTheZoomsAndShowItInPersian)
{
    showPage();
    ASSERT_TRUE(pageZoomIs(100));
    const ZoomStep steps[] = {
        {"ctrl+plus", 110}, {"ctrl+plus", 125}, {"ctrl+minus", 110},  {"ctrl+equal", 125},
        {"ctrl+0", 100},    {"ctrl+minus", 90}, {"ctrl+KP_Add", 100}, {"ctrl+KP_Subtract", 90},
        {"wheel-up", 100},  {"wheel-down", 90}, {"ctrl+minus", 80},
    };
    for (const ZoomStep &step : steps) {
        const QString input = QString::fromLatin1(step.input);
        if (input == QLatin1String("wheel-up"))
            ASSERT_TRUE(ctrlWheel(QStringLiteral("4")));
        else if (input == QLatin1String("wheel-down"))
            ASSERT_TRUE(ctrlWheel(QStringLiteral("5")));
        else
            ASSERT_TRUE(press(input));
        EXPECT_TRUE(pageZoomIs(step.percent))
            << step.input << ": the page is at " << pageZoom() << " %";
        EXPECT_EQ(keys->ZoomIndicator()->text(),
                  QStringLiteral("بزرگ‌نمایی ") + PersianPercent(step.percent))
            << step.input;
        EXPECT_TRUE(keys->ZoomIndicator()->isVisible()) << step.input;
    }
    screenAt(QStringLiteral("zoom-indicator-") + windowName());
    // It goes again by itself.
    EXPECT_TRUE(waitFor([&] { return !keys->ZoomIndicator()->isVisible(); }, 5000));

    // A page the window goes on to is shown at the same zoom.
    const QString next = https(QStringLiteral("/demo/everyday.php?next=1"));
    component->LoadURL(next);
    ASSERT_TRUE(waitForPage(component, next));
    EXPECT_TRUE(pageZoomIs(80));
}

TEST_P(EverydayKeysInWindow, FindBarCountsPersianAndLatinMatchesAndStepsThroughThem)
{
    showPage();
    ASSERT_TRUE(press(QStringLiteral("ctrl+f")));
    FindBar *bar = keys->Bar();
    ASSERT_TRUE(waitFor([&] { return bar->isVisible() && bar->field()->hasFocus(); }));
    EXPECT_EQ(bar->layoutDirection(), Qt::RightToLeft);

    const auto counts = [&](const QString &expected) {
        return waitFor([&] { return bar->countText() == expected; }, 8000);
    };
    // Persian letters typed through the X server do not reach a Qt text field under Xvfb
    // (xdotool maps a spare key for each, which Qt's keymap does not follow in time): the
    // field is given them as Qt's key events, each letter a key press with its text.
    typeInto(bar->field(), QStringLiteral("آپارتمان"));
    EXPECT_TRUE(counts(QStringLiteral("۱ از ۳")))
        << bar->countText().toStdString() << " for " << bar->field()->text().toStdString();
    struct StepKey
    {
        const char *key;
        const char *shown;
    };
    const StepKey stepping[] = {{"Return", "۲ از ۳"}, {"Return", "۳ از ۳"},
                                {"Return", "۱ از ۳"}, {"shift+Return", "۳ از ۳"},
                                {"F3", "۱ از ۳"},     {"shift+F3", "۳ از ۳"}};
    for (const StepKey &step : stepping) {
        ASSERT_TRUE(press(QString::fromLatin1(step.key)));
        EXPECT_TRUE(counts(QString::fromUtf8(step.shown)))
            << step.key << ": " << bar->countText().toStdString();
    }
    screenAt(QStringLiteral("find-bar-persian-") + windowName());

    // Latin text, found whatever its case.
    ASSERT_TRUE(press(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(type(QStringLiteral("TEHRAN")));
    EXPECT_TRUE(counts(QStringLiteral("۱ از ۲"))) << bar->countText().toStdString();

    // No match is said as such.
    ASSERT_TRUE(press(QStringLiteral("ctrl+a")));
    typeInto(bar->field(), QStringLiteral("ویلا"));
    EXPECT_TRUE(counts(QStringLiteral("یافت نشد"))) << bar->countText().toStdString();
    screenAt(QStringLiteral("find-bar-no-match-") + windowName());
    EXPECT_TRUE(messageTexts().isEmpty());

    // Esc closes it and the page has the keyboard again: the next key reaches the page.
    ASSERT_TRUE(press(QStringLiteral("Escape")));
    EXPECT_TRUE(waitFor([&] { return !bar->isVisible() && pageHasFocus(); }));
    evaluate(component, QStringLiteral("keysSeen.length = 0; true"));
    ASSERT_TRUE(press(QStringLiteral("k")));
    EXPECT_TRUE(waitFor([&] {
        return evaluate(component, QStringLiteral("keysSeen.join(' ')")).toString() ==
               QLatin1String("k");
    }));
}

TEST_P(EverydayKeysInWindow, F5AndCtrlRReloadAndEscStopsALoad)
{
    showPage();
    for (const char *key : {"F5", "ctrl+r"}) {
        const double mark = evaluate(component, QStringLiteral("window.loadMark")).toDouble();
        service.clearLog();
        ASSERT_TRUE(press(QString::fromLatin1(key)));
        EXPECT_TRUE(waitFor([&] {
            return !component->Browser().IsLoading() &&
                   evaluate(component, QStringLiteral("window.loadMark")).toDouble() != mark;
        })) << key;
        EXPECT_FALSE(service.requestsFor(QStringLiteral("/demo/everyday.php")).isEmpty()) << key;
        EXPECT_EQ(currentUrl(component), page);
        ASSERT_TRUE(focusPage());
    }

    // A page that takes long: Esc leaves the page shown before, well before the reply.
    service.setReply(QStringLiteral("/demo/slow.php"),
                     QJsonObject{{QStringLiteral("body"), QStringLiteral("<p>late</p>")},
                                 {QStringLiteral("delay"), 20.0}});
    component->LoadURL(https(QStringLiteral("/demo/slow.php")));
    ASSERT_TRUE(waitFor([&] { return component->Browser().IsLoading(); }));
    ASSERT_TRUE(
        waitFor([&] { return !service.requestsFor(QStringLiteral("/demo/slow.php")).isEmpty(); }));
    ASSERT_TRUE(press(QStringLiteral("Escape")));
    EXPECT_TRUE(waitFor([&] { return !component->Browser().IsLoading(); }, 8000));
    EXPECT_EQ(currentUrl(component), page);
}

TEST_P(EverydayKeysInWindow, KeysThePageCancelsStayThePages)
{
    showPage(QStringLiteral("?cancel=1"));
    const double mark = evaluate(component, QStringLiteral("window.loadMark")).toDouble();
    service.clearLog();
    const char *keysPressed[] = {"ctrl+f", "F5", "ctrl+r", "ctrl+plus", "ctrl+minus", "F3"};
    for (const char *key : keysPressed)
        ASSERT_TRUE(press(QString::fromLatin1(key)));
    ASSERT_TRUE(waitFor([&] {
        return evaluate(component, QStringLiteral("keysSeen.length")).toInt() ==
               int(std::size(keysPressed));
    })) << evaluate(component, QStringLiteral("keysSeen.join(' ')")).toString().toStdString();
    QTest::qWait(500);
    EXPECT_FALSE(keys->Bar()->isVisible());
    EXPECT_EQ(evaluate(component, QStringLiteral("window.loadMark")).toDouble(), mark);
    EXPECT_TRUE(service.requestsFor(QStringLiteral("/demo/everyday.php")).isEmpty());
    EXPECT_NEAR(pageZoom(), 100, 1.5);
    EXPECT_FALSE(keys->ZoomIndicator()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(InEachKindOfWindow, EverydayKeysInWindow, EachWindowKind, WindowKindName);

class RememberedZoom : public EverydayPage
{};

TEST_F(RememberedZoom, EachWindowsZoomComesBackAfterARestart)
{
    startSignedIn();
    page = https(QStringLiteral("/demo/everyday.php"));
    useWindow(WindowKind::Main);
    component->LoadURL(page);
    ASSERT_TRUE(waitForPage(component, page));
    ASSERT_TRUE(focusPage());
    ASSERT_TRUE(press(QStringLiteral("ctrl+plus")));
    ASSERT_TRUE(press(QStringLiteral("ctrl+plus")));
    ASSERT_TRUE(pageZoomIs(125));
    useWindow(WindowKind::Document);
    component->LoadURL(page);
    ASSERT_TRUE(waitForPage(component, page));
    ASSERT_TRUE(focusPage());
    ASSERT_TRUE(press(QStringLiteral("ctrl+minus")));
    ASSERT_TRUE(pageZoomIs(90));

    QFile file(ZoomSettings::FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("document=90\nmain=125\n"));
    file.close();
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());

    // The program ends and starts again.
    windows.reset();
    startSignedIn(QStringLiteral("/demo/everyday.php"));
    useWindow(WindowKind::Main);
    EXPECT_TRUE(pageZoomIs(125));
    useWindow(WindowKind::Document);
    component->LoadURL(page);
    ASSERT_TRUE(waitForPage(component, page));
    EXPECT_TRUE(pageZoomIs(90));
}

TEST_F(EverydayPage, ANotificationWithoutADesktopToShowItLeavesThePageAsItWas)
{
    // These tests run without a session bus: no notification service answers.
    AutomatedAnswers answers;
    answers.yes = true;
    SetAutomatedAnswers(answers);
    startSignedIn(QStringLiteral("/demo/everyday.php"));
    component = MainForm->Chromium1;
    evaluate(component, QStringLiteral("notify('آگهی تازه', 'در ونک'); true"));
    ASSERT_TRUE(waitFor([&] {
        return evaluate(component, QStringLiteral("Notification.permission")).toString() ==
               QLatin1String("granted");
    }));
    for (int i = 0; i < 3; ++i)
        evaluate(component, QStringLiteral("notify('آگهی تازه', 'در ونک'); true"));
    QTest::qWait(1000);
    EXPECT_EQ(evaluate(component, QStringLiteral("shownCount")).toInt(), 0);
    // Only the permission question was asked; no error box.
    EXPECT_EQ(messageTexts().size(), 1) << messageTexts().join(QLatin1Char('|')).toStdString();
    // The window and its page go on answering.
    EXPECT_EQ(evaluate(component, QStringLiteral("1 + 1")).toInt(), 2);
    ASSERT_TRUE(MainForm->isVisible());
}

TEST_F(RememberedZoom, APopupHostOpenedLaterTakesTheZoomChosenInAnotherHost)
{
    startSignedIn();
    page = https(QStringLiteral("/demo/everyday.php"));
    useWindow(WindowKind::PopupHost);
    ASSERT_TRUE(waitForPage(component, page));
    ASSERT_TRUE(focusPage());
    ASSERT_TRUE(press(QStringLiteral("ctrl+plus")));
    ASSERT_TRUE(pageZoomIs(110));

    // The next host was prepared before that zoom was chosen.
    evaluate(MainForm->Chromium1,
             QStringLiteral("window.open('%1', 'quillmere_second', 'width=600,height=400'); true")
                 .arg(page));
    host = waitForShownHost(2);
    ASSERT_NE(host, nullptr);
    component = host->Chromium1;
    area = host->Panel1;
    ASSERT_TRUE(waitForPage(component, page));
    EXPECT_TRUE(pageZoomIs(110));
    EXPECT_EQ(host->PageKeys->ZoomPct(), 110);
}
