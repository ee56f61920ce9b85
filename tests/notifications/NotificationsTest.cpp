// Pages' notifications on the desktop: a stand-in notification service on a session bus of
// the test's own (tests/run-with-notifications) receives them; its click brings the window
// that made the notification to the front.

#include "gui/PopupHostFixture.h"
#include "support/JsonLines.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>

namespace {

// What the stand-in service was asked to show, in order.
QList<QJsonObject> shownOnDesktop()
{
    return ReadJsonLines(qEnvironmentVariable("QUILLMERE_TEST_NOTIFICATION_LOG"));
}

// The person clicks the notification on the desktop.
bool clickOnDesktop(uint id)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("example.quillmere.NotificationStandIn"), QStringLiteral("Click"));
    call << id;
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

} // namespace

class DesktopNotifications : public PopupHosts
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariable("QUILLMERE_TEST_NOTIFICATION_LOG").isEmpty())
            << "runs under tests/run-with-notifications";
        AutomatedAnswers answers;
        answers.yes = true; // the person allows notifications when asked
        SetAutomatedAnswers(answers);
    }

    // The page of `component` makes a notification; what the desktop was asked to show.
    QJsonObject notify(TChromium *component, const QString &title, const QString &body)
    {
        const qsizetype before = shownOnDesktop().size();
        evaluate(component, QStringLiteral("notify(%1, %2); true")
                                .arg(QLatin1Char('\'') + title + QLatin1Char('\''),
                                     QLatin1Char('\'') + body + QLatin1Char('\'')));
        if (!waitFor([&] { return shownOnDesktop().size() > before; }))
            return {};
        return shownOnDesktop().last();
    }

    bool inFront(QWidget *window)
    {
        window->raise();
        window->activateWindow();
        return waitFor([&] { return QApplication::activeWindow() == window; });
    }
};

TEST_F(DesktopNotifications, ShowWithTheClientsNameAndTheClickBringsTheWindowThatMadeThem)
{
    const QString page = https(QStringLiteral("/demo/everyday.php"));
    startSignedIn(QStringLiteral("/demo/everyday.php"));
    Form1->show();
    Form1->Chromium1->LoadURL(page);
    ASSERT_TRUE(waitForPage(Form1->Chromium1, page));

    struct Case
    {
        QWidget *maker;
        TChromium *component;
        QWidget *inFrontMeanwhile;
        QString title;
        QString body;
    };
    const Case cases[] = {
        {Form1, Form1->Chromium1, MainForm, QStringLiteral("آگهی تازه"),
         QStringLiteral("آپارتمان ۱۲۰ متری در ونک ثبت شد")},
        {MainForm, MainForm->Chromium1, Form1, QStringLiteral("یادآوری"),
         QStringLiteral("بازدید ساعت ۱۰ صبح")},
    };
    for (const Case &c : cases) {
        const QJsonObject shown = notify(c.component, c.title, c.body);
        ASSERT_FALSE(shown.isEmpty()) << c.title.toStdString();
        EXPECT_EQ(shown[QStringLiteral("app_name")].toString(), QStringLiteral("Quillmere"));
        EXPECT_EQ(shown[QStringLiteral("app_icon")].toString(),
                  QStringLiteral("example.quillmere.Quillmere"));
        EXPECT_EQ(shown[QStringLiteral("summary")].toString(), c.title);
        EXPECT_EQ(shown[QStringLiteral("body")].toString(), c.body);
        EXPECT_TRUE(shown[QStringLiteral("actions")].toArray().contains(QStringLiteral("default")));
        EXPECT_EQ(shown[QStringLiteral("hints")].toObject()[QStringLiteral("desktop-entry")],
                  QStringLiteral("example.quillmere.Quillmere"));
        // The page hears that it was shown.
        EXPECT_TRUE(waitFor(
            [&] { return evaluate(c.component, QStringLiteral("shownCount")).toInt() == 1; }));

        ASSERT_TRUE(inFront(c.inFrontMeanwhile));
        ASSERT_TRUE(clickOnDesktop(uint(shown[QStringLiteral("id")].toInt())));
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == c.maker; }))
            << c.title.toStdString();
        EXPECT_TRUE(
            waitFor([&] { return evaluate(c.component, QStringLiteral("clicked")).toInt() == 1; }));
    }
}
