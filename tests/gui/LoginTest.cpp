// The login window: remembered credentials, the input check, every reply of the login check.

#include "ProgramFixture.h"

#include "browser/uMainForm.h"
#include "platform/Application.h"
#include "platform/DataProtection.h"
#include "platform/KeyStore.h"
#include "runtime/Chromium.h"
#include "service/Credentials.h"
#include "service/ServiceEndpoints.h"
#include "service/ServiceReplies.h"
#include "service/Unit2.h"
#include "startup/Forms.h"
#include "startup/Program.h"
#include "startup/Unit3.h"
#include "support/NonRegularFiles.h"

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Calls back when a widget is shown.
class ShowWatch : public QObject
{
public:
    // Installs this object as a filter on the widget but does not own the widget. Qt drops the
    // filter when this object is destroyed, so a watch declared in a test body lasts until its
    // scope ends.
    ShowWatch(QWidget *widget, std::function<void()> shown) : m_shown(std::move(shown))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The filter runs inside the call that shows the widget, ahead of the widget's own
        // handler. The callback therefore falls in its true place among other events noted on the
        // same thread.
        if (event->type() == QEvent::Show)
            m_shown();
        // Returning true here would swallow the event, and the watched widget would miss its own
        // show handling.
        return false;
    }

private:
    std::function<void()> m_shown;
};

// Exactly eleven characters, so it passes the input check and fits the field's limit.
const QString DemoMobile = QStringLiteral("09120000000");
const QString DemoPassword = QStringLiteral("quillmere");

// Adds the credential and sign-in steps these tests share to the program fixture. The order
// matters: service replies and credential files must be in place before the window is shown,
// because showing it looks up the address and then reads the files.
class Login : public ProgramFixture
{
protected:
    // Stores both values as the program does, the password in its sealed form. Sealing also leaves
    // a key file behind, which the key tests below damage or replace.
    void rememberCredentials(const QString &mobile, const QString &password)
    {
        SaveTextLine(QLatin1String(MobileNumberFileName), mobile);
        SaveTextLine(QLatin1String(PasswordFileName), ProtectPassword(password));
    }

    // Replaces whatever the window filled in, then clicks. The click handler runs within
    // mouseClick, so messages and requests of the login check can be examined as soon as this
    // returns. Files written after a successful sign-in need a wait.
    void enter(const QString &mobile, const QString &password)
    {
        login->ui.mobile->setText(mobile);
        login->ui.pass->setText(password);
        QTest::mouseClick(login->ui.loginBTN, Qt::LeftButton);
    }

    // Counts the checks the service has received since the test began. The count is cumulative, so
    // a second sign-in in the same test brings it to 2.
    int loginChecks()
    {
        return int(service.requestsFor(QStringLiteral("/appdelphi/checklogin.php")).size());
    }
};

TEST_F(Login, FirstStartWithoutFilesReportsTheMissingFileAndSignInCreatesBoth)
{
    showLoginWindow();
    // Two files are missing but one message appears: the first failure ends the reading, so the
    // second file is not tried.
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("The specified file was not found.")});
    EXPECT_TRUE(login->isVisible());
    EXPECT_TRUE(login->ui.mobile->text().isEmpty());
    EXPECT_TRUE(login->ui.pass->text().isEmpty());
    // The address lookup succeeded, so the message above comes from the missing file and not from
    // the network.
    EXPECT_EQ(login->ui.ip->text(), QStringLiteral("127.0.0.1"));

    // No reply is set for the login check here, so the sign-in rests on the test service's default
    // reply, which accepts it.
    enter(DemoMobile, DemoPassword);
    // Written right after the start page has been asked for.
    EXPECT_TRUE(
        waitFor([&] { return readFile(QStringLiteral("ceflibu.dll")) == "09120000000\r\n"; }));
    // The wait above ends on the mobile number file alone, so this read relies on both files being
    // written in one step.
    const QByteArray passwordLine = readFile(QStringLiteral("ceflibp.dll"));
    ASSERT_TRUE(passwordLine.endsWith("\r\n"));
    EXPECT_FALSE(passwordLine.contains(DemoPassword.toUtf8()));
    // The last two characters are the carriage return and line feed. They are not part of the
    // sealed text and must go before it is opened.
    EXPECT_EQ(UnprotectPassword(QString::fromLatin1(passwordLine.chopped(2))), DemoPassword);
}

TEST_F(Login, ShowingFillsTheRememberedCredentialsAndCentresTheWindow)
{
    // An ampersand, a space and non-Latin letters test the whole way through sealing, file and
    // field. The text has eight characters, hence eight asterisks below.
    rememberCredentials(DemoMobile, QStringLiteral("p&ss رمز"));
    showLoginWindow();
    EXPECT_TRUE(messageBoxes.isEmpty());
    EXPECT_EQ(login->ui.mobile->text(), DemoMobile);
    EXPECT_EQ(login->ui.pass->text(), QStringLiteral("p&ss رمز"));
    // Every character of the password shows as "*".
    EXPECT_EQ(login->ui.pass->displayText(), QStringLiteral("********"));
    // The available geometry leaves out panels and docks, so this centre can differ from that of
    // the full screen.
    EXPECT_EQ(login->frameGeometry().center(), login->screen()->availableGeometry().center());
    const auto lookups = service.requestsFor(QStringLiteral("/appdelphi/getuserip.php"));
    // Showing the window once must look the address up once, not again for each file or field.
    ASSERT_EQ(lookups.size(), 1);
    EXPECT_TRUE(lookups.first().raw.startsWith(
        "GET /appdelphi/getuserip.php?agent=quillmere_app HTTP/1.1\r\n"));
}

TEST_F(Login, PublicAddressReplyBecomesTheLabelUnchanged)
{
    // Markup in the reply shows whether the text is altered on its way to the label: stripping
    // tags or trimming would fail the comparison.
    service.setTextReply(QStringLiteral("/appdelphi/getuserip.php"),
                         QStringLiteral("<b>5.6.7.8</b>"));
    rememberCredentials(DemoMobile, DemoPassword);
    showLoginWindow();
    EXPECT_EQ(login->ui.ip->text(), QStringLiteral("<b>5.6.7.8</b>"));
}

TEST_F(Login, PlainPasswordStoredEarlierIsFilledInAsItIs)
{
    // Written directly and not through rememberCredentials, so the password line is not sealed.
    // Such a line is used as it stands, whereas a sealed line that cannot be opened gives an empty
    // field.
    writeFile(QStringLiteral("ceflibu.dll"), "09121112233\r\n");
    writeFile(QStringLiteral("ceflibp.dll"), "old plain secret\r\n");
    showLoginWindow();
    EXPECT_EQ(login->ui.mobile->text(), QStringLiteral("09121112233"));
    EXPECT_EQ(login->ui.pass->text(), QStringLiteral("old plain secret"));
}

TEST_F(Login, MissingPasswordFileLeavesTheMobileNumberFilledIn)
{
    writeFile(QStringLiteral("ceflibu.dll"), "09121112233\r\n");
    showLoginWindow();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("The specified file was not found.")});
    // The number goes into its field before the password file is tried, so the later failure does
    // not take it away.
    EXPECT_EQ(login->ui.mobile->text(), QStringLiteral("09121112233"));
    EXPECT_TRUE(login->ui.pass->text().isEmpty());
}

TEST_F(Login, FailedAddressLookupReadsNeitherFile)
{
    service.setReply(QStringLiteral("/appdelphi/getuserip.php"),
                     QJsonObject{{QStringLiteral("status_line"),
                                  QStringLiteral("HTTP/1.1 500 Internal Server Error")}});
    // Both files exist and are readable, so empty fields can only mean that the failed lookup
    // stopped the window before it read them.
    rememberCredentials(DemoMobile, DemoPassword);
    showLoginWindow();
    // The message is the status line of the reply with a full stop added.
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("HTTP/1.1 500 Internal Server Error.")});
    EXPECT_TRUE(login->isVisible());
    EXPECT_TRUE(login->ui.mobile->text().isEmpty());
    EXPECT_TRUE(login->ui.pass->text().isEmpty());
}

TEST_F(Login, UnknownHostReportsTheSocketError)
{
    // Names under the reserved "invalid" domain do not resolve, so the failure does not depend on
    // the network the test runs in. The variable must be set before the window is shown, since the
    // lookup happens then.
    ScopedEnvironment unreachable("QUILLMERE_SERVICE_HOST",
                                  QStringLiteral("quillmere-service.invalid"));
    rememberCredentials(DemoMobile, DemoPassword);
    showLoginWindow();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Socket Error # 11001\nHost not found.")});
    // As with a failed HTTP status, a failed connection ends the steps before the files are read.
    EXPECT_TRUE(login->ui.mobile->text().isEmpty());
}

struct InputCase
{
    const char *name;
    QString mobile;
    QString password;
    bool accepted;
    // GoogleTest finds this function through the type's namespace and prints the case name in
    // failure output in place of the raw bytes of the struct.
    friend void PrintTo(const InputCase &c, std::ostream *os) { *os << c.name; }
};

// Login already brings the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class LoginInput : public Login, public testing::WithParamInterface<InputCase>
{};

TEST_P(LoginInput, OnlyElevenCharactersAndAPasswordAreSent)
{
    // Gives accepted input a visible result that leaves the window open. Both branches below then
    // have a message to examine, and its text tells them apart.
    service.setTextReply(QStringLiteral("/appdelphi/checklogin.php"), QStringLiteral("5"));
    rememberCredentials(DemoMobile, DemoPassword);
    showLoginWindow();
    // Drops anything reported while the window was being shown, so that first() below is the
    // message caused by the click.
    messageBoxes.clear();
    enter(GetParam().mobile, GetParam().password);
    // The message belongs to the login window, where a compositor that places windows itself
    // shows it, not to the hidden splash window.
    ASSERT_FALSE(messageBoxes.isEmpty());
    // first() needs a non-empty list, which is why the check before it is an ASSERT that leaves
    // the test.
    EXPECT_EQ(messageBoxes.first().owner, login);
    if (GetParam().accepted) {
        EXPECT_EQ(loginChecks(), 1);
        EXPECT_EQ(messageTexts(), QStringList{LoginOutcomeMessage(LoginOutcome::WrongCredentials)});
    } else {
        // Refused input must be stopped in the window: the service sees no request at all.
        EXPECT_EQ(loginChecks(), 0);
        EXPECT_EQ(messageTexts(), QStringList{InvalidInputMessage()});
        EXPECT_EQ(messageBoxes.first().icon, QMessageBox::NoIcon);
        EXPECT_EQ(messageBoxes.first().title, QStringLiteral("Quillmere"));
    }
}

// The check counts characters and does not look at what they are. Ten digits are refused while
// eleven letters pass, and an empty password is refused while three spaces pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginInput,
    testing::Values(
        InputCase{"TenDigits", QStringLiteral("0912000000"), QStringLiteral("x"), false},
        InputCase{"EmptyPassword", QStringLiteral("09120000000"), QString(), false},
        InputCase{"EmptyBoth", QString(), QString(), false},
        InputCase{"ElevenLetters", QStringLiteral("abcdefghijk"), QStringLiteral("x"), true},
        InputCase{"SpacesOnlyPassword", QStringLiteral("09120000000"), QStringLiteral("   "),
                  true}),
    [](const testing::TestParamInfo<InputCase> &caseInfo) {
        // Becomes the last part of the test name, so each name must be unique in its suite and
        // hold only letters, digits and underscores.
        return std::string(caseInfo.param.name);
    });

TEST_F(Login, MobileFieldTakesAtMostElevenCharacters)
{
    rememberCredentials(DemoMobile, DemoPassword);
    showLoginWindow();
    // The field already holds eleven characters from the file, so without clearing it none of the
    // typed digits would fit.
    login->ui.mobile->clear();
    // Sends key events, as a user's typing would. Of the thirteen digits the first eleven stay and
    // the final "01" is dropped.
    QTest::keyClicks(login->ui.mobile, QStringLiteral("0912345678901"));
    EXPECT_EQ(login->ui.mobile->text(), QStringLiteral("09123456789"));
}

struct OutcomeCase
{
    const char *name;
    // The body of the reply exactly as the service sends it; outcome is what the program must read
    // from it.
    const char *reply;
    LoginOutcome outcome;
    friend void PrintTo(const OutcomeCase &c, std::ostream *os) { *os << c.name; }
};

class LoginOutcomes : public Login, public testing::WithParamInterface<OutcomeCase>
{};

TEST_P(LoginOutcomes, EachReplyShowsItsMessageAndTreatsTheFilesAsDesigned)
{
    service.setTextReply(QStringLiteral("/appdelphi/checklogin.php"),
                         QLatin1String(GetParam().reply));
    // Differs from what is typed below, so a wrong write of the typed values to the files would
    // show up in the comparison.
    rememberCredentials(QStringLiteral("09125556677"), QStringLiteral("remembered"));
    // Taken before the window is shown, so a change made by showing it would be caught as well as
    // one made by the reply.
    const QByteArray mobileBefore = readFile(QStringLiteral("ceflibu.dll"));
    const QByteArray passwordBefore = readFile(QStringLiteral("ceflibp.dll"));
    showLoginWindow();
    messageBoxes.clear();
    enter(QStringLiteral("09121234567"), QStringLiteral("typed"));

    const LoginOutcome outcome = GetParam().outcome;
    const QString message = LoginOutcomeMessage(outcome);
    // An outcome without a message text must show no box at all, not an empty one.
    EXPECT_EQ(messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    // The window stays as it was, its fields unchanged.
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(login->ui.mobile->text(), QStringLiteral("09121234567"));
    EXPECT_EQ(login->ui.pass->text(), QStringLiteral("typed"));
    EXPECT_FALSE(MainForm->isVisible());

    // The expected effect comes from the program's own mapping, so this checks that the window
    // carries the mapping out, not that the mapping itself is right. Emptied means one blank line:
    // the files hold a line end and are not zero bytes long.
    if (CredentialFileEffectOf(outcome) == CredentialFileEffect::Empty) {
        EXPECT_EQ(readFile(QStringLiteral("ceflibu.dll")), QByteArray("\r\n"));
        EXPECT_EQ(readFile(QStringLiteral("ceflibp.dll")), QByteArray("\r\n"));
    } else {
        EXPECT_EQ(readFile(QStringLiteral("ceflibu.dll")), mobileBefore);
        EXPECT_EQ(readFile(QStringLiteral("ceflibp.dll")), passwordBefore);
    }
}

// "05" holds the characters of two outcomes and pins their order: the ended contract wins over
// wrong credentials. "2" and the empty reply match no outcome, so they show no message and leave
// the files alone.
INSTANTIATE_TEST_SUITE_P(
    Replies, LoginOutcomes,
    testing::Values(OutcomeCase{"SignedInElsewhere", "3", LoginOutcome::SignedInElsewhere},
                    OutcomeCase{"ContractEnded", "0", LoginOutcome::ContractEnded},
                    OutcomeCase{"ContractEndedBeforeWrong", "05", LoginOutcome::ContractEnded},
                    OutcomeCase{"WrongCredentials", "5", LoginOutcome::WrongCredentials},
                    OutcomeCase{"VersionExpired", "6", LoginOutcome::VersionExpired},
                    OutcomeCase{"NoOutcome", "2", LoginOutcome::None},
                    OutcomeCase{"EmptyReply", "", LoginOutcome::None}),
    [](const testing::TestParamInfo<OutcomeCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST_F(Login, SignedInOpensTheStartPageInTheMainWindowAndRemembersTheCredentials)
{
    service.setTextReply(QStringLiteral("/appdelphi/checklogin.php"), QStringLiteral("13"));
    startProgram();
    ASSERT_TRUE(waitFor([] { return login->isVisible(); }, 8000));
    ASSERT_TRUE(waitForPage(MainForm->Chromium1, PreloaderPageAddress()));
    messageBoxes.clear();
    enter(QStringLiteral("09121234567"), QStringLiteral("a&b c"));

    EXPECT_TRUE(messageBoxes.isEmpty());
    // The main window comes up once the start page has been asked for.
    EXPECT_TRUE(waitFor([] { return MainForm->isVisible() && !login->isVisible(); }));
    const QString startPage =
        SignedInStartPageAddress(QStringLiteral("09121234567"), QStringLiteral("a&b c"));
    EXPECT_EQ(startPage,
              https(QStringLiteral(
                  "/appdelphi/index.php?duser=09121234567&dpass=a%26b%20c&dsec=delphi")));
    EXPECT_TRUE(waitForPage(MainForm->Chromium1, startPage));
    const auto pages = service.requestsFor(QStringLiteral("/appdelphi/index.php"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages.first().raw.startsWith(
        "GET /appdelphi/index.php?duser=09121234567&dpass=a%26b%20c&dsec=delphi HTTP/1.1\r\n"));
    EXPECT_EQ(pages.first().scheme, QStringLiteral("https"));

    // The credentials are written once the main window has taken the login window's place.
    EXPECT_TRUE(waitFor([&] {
        return readFile(QStringLiteral("ceflibu.dll")) == "09121234567\r\n";
    })) << readFile(QStringLiteral("ceflibu.dll")).toStdString();
    EXPECT_TRUE(waitFor([] {
        return UnprotectPassword(LoadLastTextLine(QStringLiteral("ceflibp.dll"))) ==
               QStringLiteral("a&b c");
    }));
    // The login check carried the password encoded, as one parameter.
    const auto checks = service.requestsFor(QStringLiteral("/appdelphi/checklogin.php"));
    ASSERT_EQ(checks.size(), 1);
    EXPECT_TRUE(checks.first().raw.startsWith(
        "GET /appdelphi/checklogin.php?duser=09121234567&dpass=a%26b%20c&agent=quillmere_app "
        "HTTP/1.1\r\n"));
}

TEST_F(Login, TheMainWindowShowsOnceTheStartPageHasLoaded)
{
    rememberCredentials(DemoMobile, DemoPassword);
    startProgram();
    ASSERT_TRUE(waitFor([] { return login->isVisible(); }, 8000));
    ASSERT_TRUE(waitForPage(MainForm->Chromium1, PreloaderPageAddress()));
    QStringList seen;
    // Keeps the program's own handler so that the wrapper below can pass the call on. Replacing it
    // outright would change the behaviour under test.
    auto requested = MainForm->Chromium1->OnBeforeResourceLoad;
    MainForm->Chromium1->OnBeforeResourceLoad = [&](QObject *sender, const ICefBrowser &browser,
                                                    const ICefFrame &frame,
                                                    const ICefRequest &request) {
        // Frames inside the page would otherwise add entries of their own and spoil the exact
        // sequence compared below.
        if (frame.IsMain())
            seen.append(QStringLiteral("start page asked for"));
        if (requested)
            requested(sender, browser, frame, request);
    };
    auto loaded = MainForm->Chromium1->OnLoadEnd;
    MainForm->Chromium1->OnLoadEnd = [&](QObject *sender, const ICefBrowser &browser,
                                         const ICefFrame &frame, int status) {
        // Noted before the program's handler is called, because that handler may itself show the
        // main window. Noting it afterwards could reverse the last two entries.
        if (frame.IsMain())
            seen.append(QStringLiteral("start page loaded"));
        loaded(sender, browser, frame, status);
    };
    // The check inside the callback runs at the moment the main window appears, when the login
    // window must not yet be hidden. That way there is no moment without a window on screen.
    ShowWatch shown(MainForm, [&] {
        seen.append(QStringLiteral("main window shown"));
        // The login window makes way in the same step.
        EXPECT_TRUE(login->isVisible());
    });
    // Nothing is typed: the remembered credentials already fill both fields.
    QTest::mouseClick(login->ui.loginBTN, Qt::LeftButton);
    // A second click while the start page is being asked for, as an impatient user's.
    QTest::mouseClick(login->ui.loginBTN, Qt::LeftButton);
    ASSERT_TRUE(runUntil([] { return MainForm->isVisible(); }));
    EXPECT_FALSE(login->isVisible());
    // The exact text proves the number of events as well as their order, since a repeated request,
    // load or show would add an entry. Joining the entries also puts the whole sequence into a
    // failure message.
    EXPECT_EQ(seen.join(QStringLiteral(", ")).toStdString(),
              "start page asked for, start page loaded, main window shown");
    // The second click went nowhere: one sign-in only.
    EXPECT_TRUE(
        waitForPage(MainForm->Chromium1, SignedInStartPageAddress(DemoMobile, DemoPassword)));
    EXPECT_EQ(service.requestsFor(QStringLiteral("/appdelphi/checklogin.php")).size(), 1);
}

TEST_F(Login, SlowStartPageShowsTheMainWindowWithThePreloaderPageMeanwhile)
{
    // The service holds the start page back for three seconds, a full second more than the
    // two-second limit checked below. A window that waited for the page could not pass.
    const QJsonObject slow{
        {QStringLiteral("headers"),
         QJsonArray{QJsonArray{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}},
        {QStringLiteral("body"), QStringLiteral("<p>start</p>")},
        {QStringLiteral("delay"), 3.0}};
    service.setReply(QStringLiteral("/appdelphi/index.php"), slow);
    rememberCredentials(DemoMobile, DemoPassword);
    startProgram();
    ASSERT_TRUE(waitFor([] { return login->isVisible(); }, 8000));
    ASSERT_TRUE(waitForPage(MainForm->Chromium1, PreloaderPageAddress()));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(login->ui.loginBTN, Qt::LeftButton);
    ASSERT_TRUE(runUntil([] { return MainForm->isVisible(); }));
    // Not held for the page: about the bound, well before the reply.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(login->isVisible());
    // Confirms that the window came up while the page was still outstanding, not because the reply
    // arrived early.
    EXPECT_TRUE(MainForm->Chromium1->Browser().IsLoading());
    EXPECT_TRUE(
        waitForPage(MainForm->Chromium1, SignedInStartPageAddress(DemoMobile, DemoPassword)));
}

TEST_F(Login, SignInBeforeTheMainBrowserExistsShowsThePreloaderPage)
{
    // The version check fails, so the splash window does not start the main browser.
    service.setReply(
        QStringLiteral("/appdelphi/ver.php"),
        QJsonObject{{QStringLiteral("status_line"), QStringLiteral("HTTP/1.1 503 Busy")}});
    rememberCredentials(DemoMobile, DemoPassword);
    startProgram();
    ASSERT_TRUE(waitFor([] { return login->isVisible(); }, 8000));
    // Guards the premise of the test: with a browser already created, the click would follow the
    // ordinary path and prove nothing about this one.
    ASSERT_FALSE(MainForm->Chromium1->Initialized());
    QTest::mouseClick(login->ui.loginBTN, Qt::LeftButton);
    // Checked without waiting, since there is no start page load to hold the window back for.
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_TRUE(waitForPage(MainForm->Chromium1, PreloaderPageAddress()));
    // The start page address is not kept for later: once the browser exists, it loads the
    // preloader page only.
    EXPECT_TRUE(service.requestsFor(QStringLiteral("/appdelphi/index.php")).isEmpty());
}

TEST_F(Login, FailedLoginCheckIsReportedAndChangesNothing)
{
    service.setReply(
        QStringLiteral("/appdelphi/checklogin.php"),
        QJsonObject{{QStringLiteral("status_line"), QStringLiteral("HTTP/1.1 302 Found")},
                    {QStringLiteral("headers"),
                     QJsonArray{QJsonArray{QStringLiteral("Location"),
                                           QStringLiteral("/appdelphi/index.php")}}}});
    rememberCredentials(DemoMobile, DemoPassword);
    const QByteArray passwordBefore = readFile(QStringLiteral("ceflibp.dll"));
    showLoginWindow();
    QTest::mouseClick(login->ui.loginBTN, Qt::LeftButton);
    // A redirect counts as a failed check and is not followed, although its target is the start
    // page itself. The last line of the test confirms that no request went there.
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("HTTP/1.1 302 Found.")});
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(readFile(QStringLiteral("ceflibu.dll")), QByteArray("09120000000\r\n"));
    EXPECT_EQ(readFile(QStringLiteral("ceflibp.dll")), passwordBefore);
    EXPECT_TRUE(service.requestsFor(QStringLiteral("/appdelphi/index.php")).isEmpty());
}

TEST_F(Login, CloseButtonEndsTheProgram)
{
    rememberCredentials(DemoMobile, DemoPassword);
    showLoginWindow();
    QTest::mouseClick(login->ui.Button1, Qt::LeftButton);
    // Reports that the program has been told to end; the test process itself runs on.
    EXPECT_TRUE(ApplicationTerminated());
}

TEST_F(Login, AnyCloseOfTheWindowEndsTheProgram)
{
    rememberCredentials(DemoMobile, DemoPassword);
    showLoginWindow();
    // Goes through the window's close handling without the button, as a close from the window
    // manager would.
    login->close();
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_FALSE(login->isVisible());
}

TEST_F(Login, WindowIsLimeKeyedFramelessRightToLeftWithTheVersionLabel)
{
    rememberCredentials(DemoMobile, DemoPassword);
    showLoginWindow();
    EXPECT_EQ(login->windowTitle(), QStringLiteral("ورود به نرم افزار Quillmere"));
    EXPECT_TRUE(login->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(login->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(login->size(), QSize(750, 500));
    EXPECT_EQ(login->ui.Label1->text(), QLatin1String(ClientVersionMarker));
    EXPECT_EQ(login->ui.mobile->maxLength(), 11);
    EXPECT_FALSE(login->ui.loginBTN->isDefault());
    // The rounded corners let the lime window colour through, and it is keyed out.
    EXPECT_FALSE(login->mask().contains(QPoint(1, 1)));
    // A point well inside the 750 by 500 window, which shows that the mask cuts the corners and
    // does not remove the whole surface.
    EXPECT_TRUE(login->mask().contains(QPoint(200, 200)));
    // The tab order runs mobile, password, enter, close.
    EXPECT_EQ(login->ui.mobile->nextInFocusChain(), login->ui.pass);
    EXPECT_EQ(login->ui.pass->nextInFocusChain(), login->ui.loginBTN);
    EXPECT_EQ(login->ui.loginBTN->nextInFocusChain(), login->ui.Button1);
}

// Input made during an exchange.

TEST_F(Login, ClicksAndKeysMadeDuringASlowLoginCheckAreDroppedNotReplayed)
{
    // No outcome: without the dropping, each queued click would send the check again.
    service.setReply(QStringLiteral("/appdelphi/checklogin.php"),
                     QJsonObject{{QStringLiteral("delay"), 2.5}, {QStringLiteral("body"), "2"}});
    rememberCredentials(DemoMobile, DemoPassword);
    showLoginWindow();
    // The clicks below go to a position on the screen, so the window must really be displayed
    // there and not merely be marked visible.
    ASSERT_TRUE(waitFor([] { return login->isVisible() && login->windowHandle()->isExposed(); }));
    messageBoxes.clear();
    QTest::qWait(300);

    // Real input through the window system: one click, then, while the check is under way,
    // more clicks and a few space bar presses on the focused button.
    const QPoint button = login->ui.loginBTN->mapToGlobal(login->ui.loginBTN->rect().center());
    QProcess input;
    // Runs beside the test, so its input arrives while the program waits for the reply. The tool
    // works through its commands in order: one click, a pause of 0.6 seconds, eight clicks 120 ms
    // apart, then three key presses. All of it ends after about 1.6 seconds, inside the 2.5
    // seconds the reply is held back.
    input.start(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(button.x()),
                 QString::number(button.y()), QStringLiteral("click"), QStringLiteral("1"),
                 QStringLiteral("sleep"), QStringLiteral("0.6"), QStringLiteral("click"),
                 QStringLiteral("--repeat"), QStringLiteral("8"), QStringLiteral("--delay"),
                 QStringLiteral("120"), QStringLiteral("1"), QStringLiteral("key"),
                 QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("space")});
    // Ends the test here if the tool cannot be started, before the thread below exists.
    ASSERT_TRUE(input.waitForStarted(5000));

    // Looks at the cursor from another thread while the main thread waits for the reply.
    std::atomic<int> cursorDuringCheck{-1};
    std::thread cursorWatcher([&] {
        // Falls after the first click and before the delayed reply, so the look is taken in the
        // middle of the exchange.
        std::this_thread::sleep_for(std::chrono::milliseconds(1400));
        const QCursor *cursor = QGuiApplication::overrideCursor();
        // -2 means that no override cursor was set, while the initial -1 would mean that the look
        // was never taken.
        cursorDuringCheck = cursor ? int(cursor->shape()) : -2;
    });

    // An EXPECT and not an ASSERT, because leaving the test before join() would destroy a running
    // thread object, which ends the process.
    EXPECT_TRUE(waitFor([&] { return input.state() == QProcess::NotRunning; }, 15000));
    cursorWatcher.join();
    QTest::qWait(1500); // time for anything still queued to act
    EXPECT_EQ(input.exitCode(), 0) << input.readAllStandardError().toStdString();

    // Nine clicks and three key presses were made, but only the first click may lead to a request.
    EXPECT_EQ(loginChecks(), 1);
    EXPECT_EQ(cursorDuringCheck, int(Qt::WaitCursor));
    // The wait cursor must be taken off again when the exchange ends; overrideCursor() gives null
    // when none is set.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(messageBoxes.isEmpty());

    // Input after the exchange acts as usual.
    service.setTextReply(QStringLiteral("/appdelphi/checklogin.php"), QStringLiteral("2"));
    // Clicks without moving first: the pointer still rests on the button from the earlier run.
    QProcess later;
    later.start(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitFor([&] { return loginChecks() == 2; }, 10000));
    // Lets the tool finish, since destroying a QProcess that is still running kills it.
    later.waitForFinished(5000);
}

// Remembered credentials whose key is lost or damaged.

struct KeyProblemCase
{
    const char *name;
    // Run after the credentials have been sealed, so that the stored line is a proper one and only
    // its key is at fault.
    std::function<void(ProgramFixture &)> damage;
    friend void PrintTo(const KeyProblemCase &c, std::ostream *os) { *os << c.name; }
};

class LoginKeyProblems : public Login, public testing::WithParamInterface<KeyProblemCase>
{
public:
    // Static and public so that the parameter lambdas and a test of the plain Login fixture can
    // call it. A failed ASSERT leaves only this function, not the calling test.
    static void replaceKey(const QByteArray &bytes)
    {
        QFile key(UserProtectionKeyPath());
        ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is flushed and closed when key goes out of scope, so the new bytes are on disk
        // before the caller goes on.
        key.write(bytes);
    }
};

TEST_P(LoginKeyProblems, SealedLineThatDoesNotOpenLeavesTheFilesAndAnEmptyPasswordField)
{
    rememberCredentials(DemoMobile, DemoPassword);
    const QByteArray mobileBefore = readFile(QStringLiteral("ceflibu.dll"));
    const QByteArray passwordBefore = readFile(QStringLiteral("ceflibp.dll"));
    // Comes after the files have been read, so the comparisons at the end cover everything the
    // program does from here on.
    GetParam().damage(*this);

    showLoginWindow();
    // Unlike a missing file, a sealed line that cannot be opened is not reported; it simply counts
    // as having no password to fill in.
    EXPECT_TRUE(messageBoxes.isEmpty()) << messageTexts().join('|').toStdString();
    EXPECT_EQ(login->ui.mobile->text(), DemoMobile);
    EXPECT_TRUE(login->ui.pass->text().isEmpty());

    // With the password field empty, the input check stops the click, so nothing is sent and the
    // old files survive.
    QTest::mouseClick(login->ui.loginBTN, Qt::LeftButton);
    EXPECT_EQ(messageTexts(), QStringList{InvalidInputMessage()});
    EXPECT_EQ(loginChecks(), 0);
    EXPECT_EQ(readFile(QStringLiteral("ceflibu.dll")), mobileBefore);
    EXPECT_EQ(readFile(QStringLiteral("ceflibp.dll")), passwordBefore);
}

// Covers a key that is absent, one that fails by its length, one of the right length that did not
// seal the line, and a key whose whole folder is gone. All four must look the same to the user.
INSTANTIATE_TEST_SUITE_P(
    Keys, LoginKeyProblems,
    testing::Values(
        KeyProblemCase{"KeyDeleted",
                       [](ProgramFixture &) { QFile::remove(UserProtectionKeyPath()); }},
        KeyProblemCase{"KeyOfTheWrongLength",
                       [](ProgramFixture &) { LoginKeyProblems::replaceKey("short"); }},
        KeyProblemCase{"OtherKeyOfTheRightLength",
                       [](ProgramFixture &) { LoginKeyProblems::replaceKey(QByteArray(32, 'k')); }},
        KeyProblemCase{"ConfigurationFolderMoved",
                       [](ProgramFixture &) {
                           // The folder is worked out from the key's path and renamed as a whole,
                           // so both the key and the place it belongs in are missing.
                           const QString folder = QFileInfo(UserProtectionKeyPath()).absolutePath();
                           QDir().rename(folder, folder + QStringLiteral(".moved"));
                       }}),
    [](const testing::TestParamInfo<KeyProblemCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST_F(Login, DamagedKeyIsReplacedAndTheNextSignInStoresThePasswordAgain)
{
    rememberCredentials(DemoMobile, DemoPassword);
    LoginKeyProblems::replaceKey("damaged");
    showLoginWindow();
    ASSERT_TRUE(login->ui.pass->text().isEmpty());

    enter(DemoMobile, DemoPassword);
    // A hidden login window is the sign that the sign-in went through.
    EXPECT_TRUE(waitFor([] { return !login->isVisible(); }));
    // Stored right after the start page has been asked for.
    EXPECT_TRUE(waitFor([] {
        // Opening the line with the key now on disk shows that the new key and the new seal belong
        // together.
        return UnprotectPassword(LoadLastTextLine(QStringLiteral("ceflibp.dll"))) == DemoPassword;
    }));
    EXPECT_TRUE(messageBoxes.isEmpty()) << messageTexts().join('|').toStdString();
    const QFileInfo key(UserProtectionKeyPath());
    // The damaged key is kept under its old name with a suffix and not overwritten. Exactly one
    // such file is expected, so storing the password must not put the new key aside too.
    const QStringList aside =
        QDir(key.absolutePath()).entryList({key.fileName() + QStringLiteral(".unusable-*")});
    ASSERT_EQ(aside.size(), 1);

    // The next start fills the password in again.
    windows.reset();
    // The earlier windows are gone, but the files and the key remain, so this window can fill the
    // password in only from what the sign-in stored.
    showLoginWindow();
    EXPECT_EQ(login->ui.pass->text(), DemoPassword);
}

// Something other than a regular file in place of a credential file or the key.

struct NotAFileCase
{
    const char *name;
    NonRegularFile kind;
    bool keyFile; // else the named credential file
    // Left empty and unused when the key file is the one replaced.
    const char *credentialFile;
    friend void PrintTo(const NotAFileCase &c, std::ostream *os) { *os << c.name; }
};

class LoginNotAFile : public Login, public testing::WithParamInterface<NotAFileCase>
{};

TEST_P(LoginNotAFile, IsRefusedAsTheWindowShowsWithoutWaiting)
{
    // Starts from a complete, working set of files, so the single one replaced below is the only
    // cause of the failure.
    rememberCredentials(DemoMobile, DemoPassword);
    const QString path = GetParam().keyFile ? UserProtectionKeyPath()
                                            : folderFile(QLatin1String(GetParam().credentialFile));
    // The name as the message shows it: the bare file name for a credential file, the full path
    // for the key.
    const QString name = GetParam().keyFile ? path : QString::fromLatin1(GetParam().credentialFile);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(MakeNonRegularFile(GetParam().kind, path));
    // Opening a FIFO normally blocks until its other end is opened too, so a program that opened
    // it like a regular file would hang as the window shows.
    FifoWatchdog watchdog(path);

    QElapsedTimer took;
    took.start();
    showLoginWindow();
    // The limit tells a prompt refusal from one that came only after a wait.
    EXPECT_LT(took.elapsed(), 4000) << "waited on " << name.toStdString();
    EXPECT_EQ(messageTexts(),
              QStringList{QStringLiteral("File access denied - ") + name + QLatin1Char('.')});
    EXPECT_TRUE(login->isVisible());
    EXPECT_TRUE(login->ui.pass->text().isEmpty());
    // The number is lost only when its own file is the one replaced. With the password file or the
    // key replaced, it has already been read and stays in its field.
    const bool mobileRead = GetParam().keyFile || QLatin1String(GetParam().credentialFile) !=
                                                      QLatin1String("ceflibu.dll");
    EXPECT_EQ(login->ui.mobile->text(), mobileRead ? DemoMobile : QString());
}

// The key case leaves both credential files intact: opening the sealed password is what reaches
// the FIFO.
INSTANTIATE_TEST_SUITE_P(
    Files, LoginNotAFile,
    testing::Values(
        NotAFileCase{"FifoAsMobileNumberFile", NonRegularFile::Fifo, false, "ceflibu.dll"},
        NotAFileCase{"FifoAsPasswordFile", NonRegularFile::Fifo, false, "ceflibp.dll"},
        NotAFileCase{"FifoAsKeyFile", NonRegularFile::Fifo, true, ""},
        NotAFileCase{"FolderAsPasswordFile", NonRegularFile::Folder, false, "ceflibp.dll"}),
    [](const testing::TestParamInfo<NotAFileCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST_F(Login, FifoInPlaceOfThePasswordFileIsRefusedAfterSignInWithoutWaiting)
{
    rememberCredentials(DemoMobile, DemoPassword);
    showLoginWindow();
    const QString path = folderFile(QStringLiteral("ceflibp.dll"));
    // The file is swapped only after the window has read it, so the fields are filled and the
    // refusal can come only from writing.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(MakeNonRegularFile(NonRegularFile::Fifo, path));
    FifoWatchdog watchdog(path);
    messageBoxes.clear();

    QElapsedTimer took;
    took.start();
    QTest::mouseClick(login->ui.loginBTN, Qt::LeftButton);
    // The files are written right after the start page has started loading.
    EXPECT_TRUE(waitFor([&] { return !messageTexts().isEmpty(); }));
    EXPECT_LT(took.elapsed(), 4000);
    // One message for the refused file, and none for the mobile number file, which is still a
    // regular one.
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("File access denied - ceflibp.dll.")});
    // The sign-in itself stands.
    EXPECT_TRUE(MainForm->isVisible());
    // By the time the files are written the windows have changed over, and the refusal does not
    // bring the login window back.
    EXPECT_FALSE(login->isVisible());
}

} // namespace
