// The key of the remembered password in the desktop's keyring: GNOME Keyring's Secret Service
// on a session bus of the test's own (tests/run-with-keyring), the login window in this
// process and the real executable.

#include "../gui/ProgramFixture.h"

#include "browser/uMainForm.h"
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
#include "support/ProgramProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <functional>
#include <optional>

namespace {

const QString DemoMobile = QStringLiteral("09120000000");
const QString DemoPassword = QStringLiteral("quillmere");
const QString StoreNamed =
    QStringLiteral("quillmere: the key of the remembered password is kept in the desktop's "
                   "keyring (Secret Service)");

// Runs a tool on the test's session bus, whatever this process's environment says meanwhile.
QString runOnTheBus(const QString &program, const QStringList &arguments, int *exitCode = nullptr,
                    const QByteArray &input = QByteArray())
{
    static const QString bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(20000);
    if (exitCode)
        *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

const QStringList ItemAttributes = {QStringLiteral("server"), QStringLiteral("Quillmere"),
                                    QStringLiteral("user"), QStringLiteral("protection-key")};

// The secret of the client's item, as `secret-tool lookup` gives it; empty when there is none.
QString keyringSecret()
{
    return runOnTheBus(QStringLiteral("secret-tool"),
                       QStringList{QStringLiteral("lookup")} + ItemAttributes);
}

// The key the client's item holds: its secret decoded, or empty.
QByteArray keyringKey()
{
    return QByteArray::fromBase64(keyringSecret().toLatin1());
}

// How many items of the client's the keyring holds.
int keyringItems()
{
    const QString listed = runOnTheBus(QStringLiteral("secret-tool"),
                                       {QStringLiteral("search"), QStringLiteral("--all"),
                                        QStringLiteral("server"), QStringLiteral("Quillmere")});
    return int(
        listed.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^\\[/"))).size());
}

// Stores an item with the client's attributes and the given further ones.
void storeItem(const QStringList &furtherAttributes, const QByteArray &secret)
{
    int exitCode = -1;
    runOnTheBus(QStringLiteral("secret-tool"),
                QStringList{QStringLiteral("store"), QStringLiteral("--label=Quillmere")} +
                    ItemAttributes + furtherAttributes,
                &exitCode, secret);
    ASSERT_EQ(exitCode, 0);
}

// Replaces the secret of the client's item, as the README says to store a key by hand.
void storeSecret(const QByteArray &secret)
{
    storeItem({QStringLiteral("type"), QStringLiteral("plaintext")}, secret);
}

// Replaces the client's item by one with other attributes, which the client does not read.
void replaceItem(const QStringList &furtherAttributes, const QByteArray &secret)
{
    int exitCode = -1;
    runOnTheBus(QStringLiteral("secret-tool"),
                QStringList{QStringLiteral("clear")} + ItemAttributes, &exitCode);
    ASSERT_EQ(exitCode, 0);
    storeItem(furtherAttributes, secret);
}

void lockKeyring()
{
    int exitCode = -1;
    runOnTheBus(QStringLiteral("dbus-send"),
                {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                 QStringLiteral("--dest=org.freedesktop.secrets"),
                 QStringLiteral("/org/freedesktop/secrets"),
                 QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                 QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")},
                &exitCode);
    ASSERT_EQ(exitCode, 0);
}

// From now on the keyring's prompts show on the test's display, where nobody answers them.
void letPromptsShow()
{
    int exitCode = -1;
    runOnTheBus(QStringLiteral("dbus-update-activation-environment"), {QStringLiteral("DISPLAY")},
                &exitCode);
    ASSERT_EQ(exitCode, 0);
}

class Keyring : public ProgramFixture
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a session bus with a keyring: run under tests/run-with-keyring";
    }

    void rememberCredentials(const QString &mobile, const QString &password)
    {
        SaveTextLine(QLatin1String(MobileNumberFileName), mobile);
        SaveTextLine(QLatin1String(PasswordFileName), ProtectPassword(password));
    }

    void enter(const QString &mobile, const QString &password)
    {
        login->ui.mobile->setText(mobile);
        login->ui.pass->setText(password);
        QTest::mouseClick(login->ui.loginBTN, Qt::LeftButton);
    }

    // Signs in and waits until both files are written, right after the start page was asked
    // for.
    void signIn(const QString &mobile, const QString &password)
    {
        const QByteArray passwordBefore = readFile(QStringLiteral("ceflibp.dll"));
        enter(mobile, password);
        ASSERT_TRUE(waitFor([] { return !login->isVisible(); }))
            << messageTexts().join('|').toStdString();
        ASSERT_TRUE(waitFor([&] {
            const QByteArray line = readFile(QStringLiteral("ceflibp.dll"));
            return line != passwordBefore && line.endsWith("\r\n");
        })) << messageTexts().join('|').toStdString();
    }

    int loginChecks()
    {
        return int(service.requestsFor(QStringLiteral("/appdelphi/checklogin.php")).size());
    }

    QByteArray keyFile() const
    {
        QFile file(UserProtectionKeyPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

TEST_F(Keyring, SignInKeepsTheKeyInTheKeyringAndTheNextStartFillsThePasswordFromIt)
{
    testing::internal::CaptureStderr();
    showLoginWindow();
    messageBoxes.clear();
    signIn(DemoMobile, DemoPassword);

    const QByteArray key = keyringKey();
    EXPECT_EQ(key.size(), 32) << keyringSecret().toStdString();
    EXPECT_EQ(keyringItems(), 1);
    EXPECT_FALSE(QFileInfo::exists(UserProtectionKeyPath()));
    EXPECT_TRUE(messageBoxes.isEmpty()) << messageTexts().join('|').toStdString();

    // A new start: the password comes from the line and the keyring's key.
    windows.reset();
    showLoginWindow();
    EXPECT_TRUE(messageBoxes.isEmpty()) << messageTexts().join('|').toStdString();
    EXPECT_EQ(login->ui.mobile->text(), DemoMobile);
    EXPECT_EQ(login->ui.pass->text(), DemoPassword);

    // Signing in again keeps the one item and its key.
    signIn(DemoMobile, DemoPassword);
    EXPECT_EQ(keyringKey(), key);
    EXPECT_EQ(keyringItems(), 1);
    EXPECT_FALSE(QFileInfo::exists(UserProtectionKeyPath()));

    // Without the keyring's key the line opens no more: the key is in the keyring alone.
    int exitCode = -1;
    runOnTheBus(QStringLiteral("secret-tool"),
                QStringList{QStringLiteral("clear")} + ItemAttributes, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(UnprotectPassword(LoadLastTextLine(QLatin1String(PasswordFileName))), QString());

    const QString errors = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(errors.count(StoreNamed), 1) << errors.toStdString();
}

TEST_F(Keyring, KeyFileFromBeforeMovesIntoTheKeyringAtTheNextSignInAndIsRemoved)
{
    {
        // Remembered before the keyring was used.
        const ScopedUnsetEnvironment noBus("DBUS_SESSION_BUS_ADDRESS");
        rememberCredentials(DemoMobile, DemoPassword);
    }
    const QByteArray keyBefore = keyFile();
    ASSERT_EQ(keyBefore.size(), 32);
    ASSERT_EQ(keyringItems(), 0);

    // Reading moves nothing.
    showLoginWindow();
    EXPECT_EQ(login->ui.pass->text(), DemoPassword);
    EXPECT_EQ(keyFile(), keyBefore);
    EXPECT_EQ(keyringItems(), 0);

    testing::internal::CaptureStderr();
    signIn(DemoMobile, DemoPassword);
    const QString errors = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(keyringKey(), keyBefore);
    EXPECT_EQ(keyringItems(), 1);
    EXPECT_FALSE(QFileInfo::exists(UserProtectionKeyPath()));
    EXPECT_TRUE(errors.contains(QStringLiteral("the key of the remembered password moved from ") +
                                UserProtectionKeyPath() +
                                QStringLiteral(" into the desktop's keyring")))
        << errors.toStdString();
    EXPECT_TRUE(messageBoxes.isEmpty()) << messageTexts().join('|').toStdString();

    windows.reset();
    showLoginWindow();
    EXPECT_EQ(login->ui.pass->text(), DemoPassword);
}

TEST_F(Keyring, WithoutASessionBusTheKeyFileHoldsTheKey)
{
    const ScopedUnsetEnvironment noBus("DBUS_SESSION_BUS_ADDRESS");
    testing::internal::CaptureStderr();
    showLoginWindow();
    signIn(DemoMobile, DemoPassword);
    windows.reset();
    showLoginWindow();
    const QString errors = QString::fromStdString(testing::internal::GetCapturedStderr());

    EXPECT_EQ(login->ui.pass->text(), DemoPassword);
    EXPECT_EQ(keyFile().size(), 32);
    EXPECT_EQ(keyringItems(), 0);
    const QString named = QStringLiteral(
        "quillmere: no desktop keyring answers (no session bus: DBUS_SESSION_BUS_ADDRESS is not "
        "set); the key of the remembered password is kept in the key file ");
    EXPECT_EQ(errors.count(named + UserProtectionKeyPath() + QLatin1Char('.')), 1)
        << errors.toStdString();
}

// A keyring that does not give the key: the password field stays empty, nothing is sent, no
// file changes.

struct KeyringProblemCase
{
    const char *name;
    std::function<void()> cause;
    // The keyring's unlock prompt shows and nobody answers it: the wait ends by its time.
    bool unanswered;
    // The keyring answers: signing in with the password typed again remembers it again.
    bool answers;
    friend void PrintTo(const KeyringProblemCase &c, std::ostream *os) { *os << c.name; }
};

class KeyringProblems : public Keyring, public testing::WithParamInterface<KeyringProblemCase>
{};

TEST_P(KeyringProblems, LeaveAnEmptyPasswordFieldSendNothingAndChangeNoFile)
{
    rememberCredentials(DemoMobile, DemoPassword);
    ASSERT_EQ(keyringItems(), 1);
    const QByteArray mobileBefore = readFile(QStringLiteral("ceflibu.dll"));
    const QByteArray passwordBefore = readFile(QStringLiteral("ceflibp.dll"));
    GetParam().cause();
    std::optional<ScopedEnvironment> shortWait;
    if (GetParam().unanswered)
        shortWait.emplace("QUILLMERE_KEYRING_WAIT_MS", QStringLiteral("3000"));

    createWindows();
    // The windows go on with their events while the keyring is waited for.
    bool eventsDuringShow = false;
    QObject timerContext;
    QTimer::singleShot(500, &timerContext, [&] { eventsDuringShow = true; });
    testing::internal::CaptureStderr();
    splash->Timer1->stop();
    login->show();
    const bool eventsBeforeShowEnded = eventsDuringShow;
    const QString errors = QString::fromStdString(testing::internal::GetCapturedStderr());

    EXPECT_TRUE(messageBoxes.isEmpty()) << messageTexts().join('|').toStdString();
    EXPECT_EQ(login->ui.mobile->text(), DemoMobile);
    EXPECT_TRUE(login->ui.pass->text().isEmpty());
    EXPECT_TRUE(errors.contains(QStringLiteral("the desktop's keyring (Secret Service)")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("The password field stays empty")))
        << errors.toStdString();
    if (GetParam().unanswered) {
        EXPECT_TRUE(errors.contains(QStringLiteral("did not answer within 3 s")))
            << errors.toStdString();
        EXPECT_TRUE(eventsBeforeShowEnded);
    }

    QTest::mouseClick(login->ui.loginBTN, Qt::LeftButton);
    EXPECT_EQ(messageTexts(), QStringList{InvalidInputMessage()});
    EXPECT_EQ(loginChecks(), 0);
    EXPECT_EQ(readFile(QStringLiteral("ceflibu.dll")), mobileBefore);
    EXPECT_EQ(readFile(QStringLiteral("ceflibp.dll")), passwordBefore);
    EXPECT_FALSE(QFileInfo::exists(UserProtectionKeyPath()));
    if (!GetParam().answers)
        return;

    messageBoxes.clear();
    signIn(DemoMobile, DemoPassword);
    EXPECT_TRUE(messageBoxes.isEmpty()) << messageTexts().join('|').toStdString();
    EXPECT_EQ(keyringKey().size(), 32);
    EXPECT_EQ(keyringItems(), 1);
    windows.reset();
    showLoginWindow();
    EXPECT_EQ(login->ui.pass->text(), DemoPassword);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, KeyringProblems,
    testing::Values(
        KeyringProblemCase{"ItemDeleted",
                           [] {
                               int exitCode = -1;
                               runOnTheBus(QStringLiteral("secret-tool"),
                                           QStringList{QStringLiteral("clear")} + ItemAttributes,
                                           &exitCode);
                               ASSERT_EQ(exitCode, 0);
                           },
                           false, true},
        KeyringProblemCase{"ItemHoldsAnotherKey",
                           [] { storeSecret(QByteArray(32, 'k').toBase64()); }, false, true},
        KeyringProblemCase{"ItemHoldsNoKey", [] { storeSecret("not a key"); }, false, true},
        // Items the client does not take for its key, which must not stay beside the one it
        // stores next: the key stored by hand without the "type" attribute, and an item of
        // another type that holds no key.
        KeyringProblemCase{"KeyStoredWithoutItsType",
                           [] { replaceItem({}, keyringSecret().toLatin1()); }, false, true},
        KeyringProblemCase{
            "ItemOfAnotherTypeHoldsNoKey",
            [] {
                replaceItem({QStringLiteral("type"), QStringLiteral("base64")}, "not a key");
            },
            false, true},
        // Locked, and its unlock prompt cannot show: the keyring refuses at once.
        KeyringProblemCase{"LockedAndRefused", [] { lockKeyring(); }, false, false},
        KeyringProblemCase{"LockedAndThePromptUnanswered",
                           [] {
                               lockKeyring();
                               letPromptsShow();
                           },
                           true, false}),
    [](const testing::TestParamInfo<KeyringProblemCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST_F(Keyring, LockedKeyringThatRefusesAtSignInLeavesThePasswordFileAsItWas)
{
    rememberCredentials(DemoMobile, DemoPassword);
    const QByteArray passwordBefore = readFile(QStringLiteral("ceflibp.dll"));
    lockKeyring();
    showLoginWindow();
    ASSERT_TRUE(login->ui.pass->text().isEmpty());
    messageBoxes.clear();

    // The password typed again, and the keyring still refuses.
    enter(DemoMobile, DemoPassword);
    EXPECT_TRUE(waitFor([&] { return !messageBoxes.isEmpty(); }));
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_TRUE(messageTexts().first().startsWith(
        QStringLiteral("The password is not remembered: the desktop's keyring (Secret Service) ")))
        << messageTexts().first().toStdString();
    // The sign-in itself stands.
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_EQ(readFile(QStringLiteral("ceflibu.dll")), DemoMobile.toLatin1() + "\r\n");
    EXPECT_EQ(readFile(QStringLiteral("ceflibp.dll")), passwordBefore);
    EXPECT_FALSE(QFileInfo::exists(UserProtectionKeyPath()));
    EXPECT_EQ(keyringItems(), 1);
}

// The keyring's daemon stopped for a while, as a keyring that hangs: calls to it wait.
class StoppedKeyring
{
public:
    StoppedKeyring()
    {
        const QString owner = runOnTheBus(
            QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
             QStringLiteral("string:org.freedesktop.secrets")});
        const QRegularExpressionMatch pid =
            QRegularExpression(QStringLiteral("uint32 (\\d+)")).match(owner);
        m_pid = pid.hasMatch() ? pid.captured(1).toInt() : 0;
        if (m_pid > 0)
            ::kill(m_pid, SIGSTOP);
    }
    ~StoppedKeyring()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
    }
    StoppedKeyring(const StoppedKeyring &) = delete;
    StoppedKeyring &operator=(const StoppedKeyring &) = delete;
    bool stopped() const { return m_pid > 0; }

private:
    int m_pid = 0;
};

TEST_F(Keyring, ClicksMadeWhileTheKeyringIsWaitedForAreDroppedNotReplayed)
{
    rememberCredentials(DemoMobile, DemoPassword);
    const ScopedEnvironment wait("QUILLMERE_KEYRING_WAIT_MS", QStringLiteral("6000"));
    startProgram();
    ASSERT_TRUE(waitFor([] { return login->isVisible(); }, 20000));
    ASSERT_TRUE(waitForPage(MainForm->Chromium1, PreloaderPageAddress()));
    ASSERT_EQ(login->ui.pass->text(), DemoPassword);
    messageBoxes.clear();
    // Storing the password after sign-in now waits for the keyring till its time is over.
    const StoppedKeyring hanging;
    ASSERT_TRUE(hanging.stopped());

    // Three seconds into the wait that stores the password, a real click on the start page's
    // link to the page of links (at 512, 282 of the main window).
    const QString mainWindow = QString::number(MainForm->winId());
    const QStringList clickOnTheLink = {QStringLiteral("windowraise"),
                                        mainWindow,
                                        QStringLiteral("mousemove"),
                                        QStringLiteral("--window"),
                                        mainWindow,
                                        QStringLiteral("512"),
                                        QStringLiteral("282"),
                                        QStringLiteral("click"),
                                        QStringLiteral("1")};
    QProcess during;
    during.start(QStringLiteral("xdotool"),
                 QStringList{QStringLiteral("sleep"), QStringLiteral("3")} + clickOnTheLink);
    ASSERT_TRUE(during.waitForStarted(5000));
    QTest::mouseClick(login->ui.loginBTN, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !messageBoxes.isEmpty(); }, 30000));
    EXPECT_TRUE(waitFor([&] { return during.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(during.exitCode(), 0) << during.readAllStandardError().toStdString();
    QTest::qWait(1500); // time for anything still queued to act
    EXPECT_TRUE(service.requestsFor(QStringLiteral("/demo/links.php")).isEmpty());
    ASSERT_TRUE(
        waitForPage(MainForm->Chromium1, SignedInStartPageAddress(DemoMobile, DemoPassword)));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_TRUE(messageTexts().first().endsWith(QStringLiteral("did not answer within 6 s.")))
        << messageTexts().first().toStdString();

    // The same click after the wait acts as usual.
    QProcess after;
    after.start(QStringLiteral("xdotool"), clickOnTheLink);
    EXPECT_TRUE(
        waitFor([&] { return !service.requestsFor(QStringLiteral("/demo/links.php")).isEmpty(); }));
    after.waitForFinished(5000);
}

// The real executable.

class KeyringProgram : public Keyring
{};

TEST_F(KeyringProgram, SignedInUserHasOneItemInTheKeyringAndNoKeyFile)
{
    {
        const ScopedUnsetEnvironment noBus("DBUS_SESSION_BUS_ADDRESS");
        rememberCredentials(DemoMobile, DemoPassword);
    }
    const QByteArray keyBefore = keyFile();
    ASSERT_EQ(keyBefore.size(), 32);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMERE_DIALOG_LOG"),
                       folderFile(QStringLiteral("dialogs.jsonl")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder.path());
    program.start(QStringLiteral(QUILLMERE_EXECUTABLE), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString loginWindow = WaitForLoginWindow();
    ASSERT_FALSE(loginWindow.isEmpty()) << "the login window did not show; standard error:\n"
                                        << StandardErrorOfStopped(program);
    QThread::msleep(500);
    // The remembered password is filled in: the enter button signs in at once.
    ClickIn(loginWindow, QPoint(212, 312));
    for (int i = 0; i < 300 && QFileInfo::exists(UserProtectionKeyPath()); ++i)
        QThread::msleep(100);

    EXPECT_FALSE(QFileInfo::exists(UserProtectionKeyPath()));
    EXPECT_EQ(keyringItems(), 1);
    EXPECT_EQ(keyringKey(), keyBefore);
    EXPECT_FALSE(service.requestsFor(QStringLiteral("/appdelphi/index.php")).isEmpty());
    EXPECT_EQ(UnprotectPassword(LoadLastTextLine(QLatin1String(PasswordFileName))), DemoPassword);

    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(errors.count(StoreNamed), 1) << errors.toStdString();
    const QByteArray dialogs = readFile(QStringLiteral("dialogs.jsonl"));
    EXPECT_TRUE(dialogs == "<missing>" || dialogs.isEmpty()) << dialogs.toStdString();
}

} // namespace
