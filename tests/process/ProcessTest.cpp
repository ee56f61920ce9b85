// The real executable in its two roles: the engine's sub-process, and the main process
// whose engine file check fails or whose windows end the program.

#include "platform/Settings.h"
#include "runtime/RuntimeFiles.h"
#include "service/Credentials.h"
#include "support/CoveringWindow.h"
#include "support/JsonLines.h"
#include "support/LocalService.h"
#include "support/ProgramProcess.h"
#include "support/ProgramStacks.h"
#include "support/ScreenWatch.h"
#include "support/SmallDisk.h"
#include "support/StandInProxy.h"
#include "support/TemporaryFolder.h"
#include "support/WindowClose.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiHash>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

namespace {

struct ProgramRun
{
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString output;
    QString errors;
};

QProcessEnvironment baseEnvironment(const TemporaryFolder &folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.file(QStringLiteral("config")));
    environment.insert(QStringLiteral("QUILLMERE_DIALOG_LOG"),
                       folder.file(QStringLiteral("dialogs.jsonl")));
    environment.insert(QStringLiteral("QUILLMERE_DIALOG_CLOSE_MS"), QStringLiteral("100"));
    return environment;
}

// No display at all: a window, or even the GUI application object, would fail loudly.
void removeDisplay(QProcessEnvironment &environment)
{
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
}

ProgramRun runProgram(const QStringList &arguments, const QProcessEnvironment &environment,
                      const QString &workingFolder, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingFolder);
    process.start(QStringLiteral(QUILLMERE_EXECUTABLE), arguments);
    ProgramRun run;
    run.finished = process.waitForStarted(10000) && process.waitForFinished(timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QList<QJsonObject> dialogsShown(const TemporaryFolder &folder)
{
    return ReadJsonLines(folder.file(QStringLiteral("dialogs.jsonl")));
}

// Asks `condition` every 100 ms until it holds or `timeoutMs` have passed; whether it holds.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// A locales folder with every locale file of the engine but one.
QString localesWithout(const TemporaryFolder &folder, const QString &missingLocale)
{
    const QString locales = folder.file(QStringLiteral("locales"));
    QDir().mkpath(locales);
    const QString original = CurrentEngineFileLocations().localesFolder;
    for (const QString &locale : EngineLocales()) {
        if (locale == missingLocale)
            continue;
        const QString name = locale + QStringLiteral(".pak");
        QFile::link(original + QLatin1Char('/') + name, locales + QLatin1Char('/') + name);
    }
    return locales;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

const QString LoginWindowName = QStringLiteral("the login window");

// The environment of a program that talks to `service`.
QProcessEnvironment serviceEnvironment(const TemporaryFolder &folder, const LocalService &service)
{
    QProcessEnvironment environment = baseEnvironment(folder);
    environment.insert(QStringLiteral("QUILLMERE_SERVICE_HOST"), service.host());
    environment.insert(QStringLiteral("QUILLMERE_EXTRA_CA_FILE"), service.caFile());
    return environment;
}

// Remembered credentials in `folder`, as a returning user has them.
void rememberCredentials(const TemporaryFolder &folder)
{
    const ScopedEnvironment configHome("XDG_CONFIG_HOME", folder.file(QStringLiteral("config")));
    const ScopedWorkingDirectory workingDirectory(folder.path());
    SaveTextLine(QLatin1String(MobileNumberFileName), QStringLiteral("09120000000"));
    SaveTextLine(QLatin1String(PasswordFileName), ProtectPassword(QStringLiteral("quillmere")));
}

// Starts the executable in `folder`.
void startProgram(QProcess &program, const QProcessEnvironment &environment,
                  const TemporaryFolder &folder)
{
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder.path());
    program.start(QStringLiteral(QUILLMERE_EXECUTABLE), QStringList());
}

TEST(ProcessRoles, StartedWithATypeSwitchItRunsTheEngineAndCreatesNoWindow)
{
    TemporaryFolder folder;
    QProcessEnvironment environment = baseEnvironment(folder);
    removeDisplay(environment);
    // The main process would refuse these engine files; a sub-process does not check them.
    environment.insert(QStringLiteral("QTWEBENGINE_LOCALES_PATH"),
                       folder.file(QStringLiteral("nowhere")));

    const ProgramRun run =
        runProgram({QStringLiteral("--type=renderer")}, environment, folder.path(), 30000);
    EXPECT_TRUE(run.finished);
    EXPECT_FALSE(run.errors.contains(QStringLiteral("could not connect to display")))
        << run.errors.toStdString();
    EXPECT_TRUE(dialogsShown(folder).isEmpty());
}

TEST(ProcessRoles, WithoutATypeSwitchItIsTheMainProcessAndNeedsADisplay)
{
    // The counterpart of the test above: the same start without the switch goes for the GUI.
    TemporaryFolder folder;
    QProcessEnvironment environment = baseEnvironment(folder);
    removeDisplay(environment);

    const ProgramRun run = runProgram({}, environment, folder.path(), 30000);
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("could not connect to display")))
        << run.errors.toStdString();
}

TEST(EngineFiles, MissingLocaleFileIsReportedAndTheProgramEndsWithoutAWindow)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    TemporaryFolder folder;
    LocalService service;
    QProcessEnvironment environment = baseEnvironment(folder);
    const QString locales = localesWithout(folder, QStringLiteral("fa"));
    environment.insert(QStringLiteral("QTWEBENGINE_LOCALES_PATH"), locales);
    environment.insert(QStringLiteral("QUILLMERE_SERVICE_HOST"), service.host());

    const ProgramRun run = runProgram({}, environment, folder.path(), 30000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 1);
    const QList<QJsonObject> dialogs = dialogsShown(folder);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first().value(QStringLiteral("title")).toString(), QStringLiteral("Error"));
    EXPECT_EQ(dialogs.first().value(QStringLiteral("icon")).toString(), QStringLiteral("error"));
    EXPECT_EQ(dialogs.first().value(QStringLiteral("text")).toString(),
              QStringLiteral("CEF binaries missing !\n\nThe missing files are :\n") + locales +
                  QStringLiteral("/fa.pak"));
    // No window was made: the splash window's version check never reached the service.
    EXPECT_TRUE(service.log().isEmpty());
}

TEST(EngineFiles, ProgramStartsAndEndsCleanlyWhenItsLoginWindowIsClosed)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    TemporaryFolder folder;
    LocalService service;
    QProcessEnvironment environment = serviceEnvironment(folder, service);

    QProcess program;
    startProgram(program, environment, folder);
    ASSERT_TRUE(program.waitForStarted(10000));

    // The login window shows after the hand-over; its "x" button is at 712, 8 (30 x 25).
    const QString windowId = WaitForLoginWindow();
    ASSERT_FALSE(windowId.isEmpty()) << ReportProgramWithoutWindow(program, LoginWindowName);
    QThread::msleep(500);
    ClickIn(windowId, QPoint(727, 20));

    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_FALSE(errors.contains(QStringLiteral("Expect troubles"))) << errors.toStdString();
    // First start: the one report is the missing credentials file.
    const QList<QJsonObject> dialogs = dialogsShown(folder);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first().value(QStringLiteral("text")).toString(),
              QStringLiteral("The specified file was not found."));
}

// The processes of the engine below the program (command lines with a --type= switch, its
// children and theirs), as ps lists them.
QList<qint64> engineProcessesBelow(qint64 pid)
{
    QProcess ps;
    ps.start(QStringLiteral("ps"),
             {QStringLiteral("-e"), QStringLiteral("-o"), QStringLiteral("pid=,ppid=,args=")});
    ps.waitForFinished(10000);
    QMultiHash<qint64, qint64> children;
    QHash<qint64, QString> commands;
    for (const QByteArray &line : ps.readAllStandardOutput().split('\n')) {
        const QStringList fields =
            QString::fromLocal8Bit(line).simplified().split(QLatin1Char(' '));
        if (fields.size() < 3)
            continue;
        children.insert(fields[1].toLongLong(), fields[0].toLongLong());
        commands.insert(fields[0].toLongLong(), fields.mid(2).join(QLatin1Char(' ')));
    }
    QList<qint64> engine;
    QList<qint64> next{pid};
    while (!next.isEmpty()) {
        for (const qint64 child : children.values(next.takeFirst())) {
            if (commands.value(child).contains(QStringLiteral("--type=")))
                engine.append(child);
            next.append(child);
        }
    }
    return engine;
}

// The part of a stacks report about one process.
QString processSection(const QString &report, qint64 pid)
{
    const qsizetype start = report.indexOf(QStringLiteral("\n== process %1 ").arg(pid));
    if (start < 0)
        return {};
    const qsizetype end = report.indexOf(QStringLiteral("\n== process "), start + 1);
    return report.mid(start, end < 0 ? -1 : end - start);
}

// A program that never shows its first window is reported with every thread's stack of it and
// of its engine's processes, and with its standard error. This one is stopped (SIGSTOP) while
// its login window, about to show, waits for the service's answer to its address lookup, with
// the engine running: the window cannot come.
TEST(StartupReport, ProgramThatNeverShowsItsWindowIsReportedWithEveryThreadsStack)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    TemporaryFolder folder;
    LocalService service;
    const QString lookup = QStringLiteral("/appdelphi/getuserip.php");
    service.setReply(lookup, QJsonObject{{QStringLiteral("delay"), 10},
                                         {QStringLiteral("body"), QStringLiteral("127.0.0.1")}});

    QProcess program;
    startProgram(program, serviceEnvironment(folder, service), folder);
    ASSERT_TRUE(program.waitForStarted(10000));
    const qint64 pid = program.processId();
    ASSERT_TRUE(waitUntil([&] { return !service.requestsFor(lookup).isEmpty(); }));
    const QList<qint64> engine = engineProcessesBelow(pid);
    ASSERT_FALSE(engine.isEmpty());
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    // Stopped, its threads stay as they are while the report is made.
    ASSERT_TRUE(waitUntil(
        [&] { return readAll(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") T "); }));
    const int threadCount = int(QDir(QStringLiteral("/proc/%1/task").arg(pid))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                    .size());

    const QString message =
        QString::fromStdString(ReportProgramWithoutWindow(program, LoginWindowName));
    EXPECT_EQ(program.state(), QProcess::NotRunning);
    // The message names the file that holds the report and carries the standard error.
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral(" is in (/\\S+\\.txt) ")).match(message);
    ASSERT_TRUE(named.hasMatch()) << message.toStdString();
    const QString report = QString::fromUtf8(readAll(named.captured(1)));
    for (const QString &text : {message, report})
        EXPECT_TRUE(text.contains(QStringLiteral("quillmere: rendering path ")))
            << text.toStdString();

    // Every thread of the program, the main one inside the login window's show step.
    const QString main = processSection(report, pid);
    EXPECT_EQ(main.count(QRegularExpression(QStringLiteral("\\nThread \\d+ "))), threadCount)
        << main.toStdString();
    EXPECT_TRUE(main.contains(QStringLiteral("Tlogin::FormShow"))) << main.toStdString();
    // And each process of its engine, named by its command line, with its stack.
    for (const qint64 process : engine) {
        const QString section = processSection(report, process);
        EXPECT_TRUE(section.contains(QStringLiteral("--type="))) << process;
        EXPECT_TRUE(section.contains(QRegularExpression(QStringLiteral("\\n#0 "))))
            << section.toStdString();
    }
}

TEST(Settings, HelpPrintsEverySettingWithoutADisplayTheEngineOrAnyCheck)
{
    TemporaryFolder folder;
    QProcessEnvironment environment = baseEnvironment(folder);
    removeDisplay(environment);
    // Values the start would name or stop at: --help looks at none of them.
    environment.insert(QStringLiteral("QUILLMERE_SERVICE_HOST"), QStringLiteral("not a host"));
    environment.insert(QStringLiteral("QUILLMERE_RENDERING"), QStringLiteral("vulkan"));

    const ProgramRun run =
        runProgram({QStringLiteral("--help")}, environment, folder.path(), 10000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.toStdString(), SettingsHelpText().toStdString());
    EXPECT_TRUE(run.output.contains(QStringLiteral("\n  QUILLMERE_EXTRA_CA_FILE\n")));
    EXPECT_EQ(run.errors.toStdString(), "");
    EXPECT_TRUE(dialogsShown(folder).isEmpty());
}

TEST(Settings, ServiceHostThatIsNotAHostStopsTheProgramWithItsMessage)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    TemporaryFolder folder;
    QProcessEnvironment environment = baseEnvironment(folder);
    environment.insert(QStringLiteral("QUILLMERE_SERVICE_HOST"),
                       QStringLiteral("user:secret@127.0.0.1:1/appdelphi"));

    const ProgramRun run = runProgram({}, environment, folder.path(), 30000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 1);
    const QString message =
        QStringLiteral("QUILLMERE_SERVICE_HOST is not a host name or address with an optional "
                       "port (such as \"localhost:8443\") and nothing else; the program stops.");
    EXPECT_TRUE(run.errors.contains(message)) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("secret")));
    const QList<QJsonObject> dialogs = dialogsShown(folder);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first().value(QStringLiteral("title")).toString(), QStringLiteral("Error"));
    EXPECT_EQ(dialogs.first().value(QStringLiteral("text")).toString(), message);
}

TEST(Settings, ExtraAuthorityFileThatGivesNoCertificateIsReportedAtStart)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    TemporaryFolder folder;
    QFile notPem(folder.file(QStringLiteral("not-a-certificate.pem")));
    ASSERT_TRUE(notPem.open(QIODevice::WriteOnly));
    notPem.write("just text\n");
    notPem.close();
    const struct
    {
        QString file;
        QString complaint;
    } cases[] = {
        {folder.file(QStringLiteral("missing.pem")), QStringLiteral("cannot be read")},
        {notPem.fileName(), QStringLiteral("holds no PEM certificate")},
    };
    for (const auto &c : cases) {
        QProcessEnvironment environment = baseEnvironment(folder);
        // The setting is read before any window; a bad host then ends the run at once.
        environment.insert(QStringLiteral("QUILLMERE_SERVICE_HOST"), QStringLiteral("bad host"));
        environment.insert(QStringLiteral("QUILLMERE_EXTRA_CA_FILE"), c.file);
        const ProgramRun run = runProgram({}, environment, folder.path(), 30000);
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(run.errors.contains(QStringLiteral("quillmere: QUILLMERE_EXTRA_CA_FILE=\"") +
                                        c.file + QStringLiteral("\" ") + c.complaint))
            << run.errors.toStdString();
    }
}

} // namespace

namespace {

struct RenderingSettingCase
{
    const char *name;
    const char *setting;
    // A line the program prints on standard error for this setting.
    const char *reported;
    friend void PrintTo(const RenderingSettingCase &c, std::ostream *os) { *os << c.name; }
};

class RenderingSetting : public testing::TestWithParam<RenderingSettingCase>
{};

TEST_P(RenderingSetting, ProgramReportsItsPathAndSignsInToTheStartPage)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    TemporaryFolder folder;
    LocalService service;
    // The start page in a colour of its own, so that its reaching the screen can be seen.
    service.setTextReply(QStringLiteral("/appdelphi/index.php"),
                         QStringLiteral("<body style='margin:0;background:#123456'></body>"));
    QProcessEnvironment environment = serviceEnvironment(folder, service);
    environment.insert(QStringLiteral("QUILLMERE_RENDERING"),
                       QString::fromLatin1(GetParam().setting));
    // Remembered credentials fill the login window, as for a returning user.
    rememberCredentials(folder);

    QProcess program;
    startProgram(program, environment, folder);
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString loginWindow = WaitForLoginWindow();
    ASSERT_FALSE(loginWindow.isEmpty()) << ReportProgramWithoutWindow(program, LoginWindowName);
    QThread::msleep(500);

    // The enter button is at 160, 288 (105 x 49); the main window covers the screen's centre.
    ScreenWatch startPage(ScreenWatch::ScreenCentre(), 0x123456);
    ClickIn(loginWindow, QPoint(212, 312));
    for (int i = 0; i < 150 && !startPage.seen(); ++i)
        QThread::msleep(100);
    EXPECT_TRUE(startPage.seen()) << "the start page did not reach the screen";
    EXPECT_FALSE(service.requestsFor(QStringLiteral("/appdelphi/index.php")).isEmpty());

    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(errors.count(QString::fromUtf8(GetParam().reported)), 1) << errors.toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("quillmere: rendering path ")), 1);
}

// The real program signed in, with two popup hosts open, closed the way a window manager closes
// a window.
TEST(Shutdown, ClosingTheMainWindowWithTwoPopupsOpenEndsTheProgramCleanly)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    TemporaryFolder folder;
    LocalService service;
    QProcessEnvironment environment = serviceEnvironment(folder, service);
    rememberCredentials(folder);
    const QByteArray rememberedMobile = readAll(folder.file(QStringLiteral("ceflibu.dll")));

    QProcess program;
    startProgram(program, environment, folder);
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString loginWindow = WaitForLoginWindow();
    ASSERT_FALSE(loginWindow.isEmpty()) << ReportProgramWithoutWindow(program, LoginWindowName);
    QThread::msleep(500);
    ClickIn(loginWindow, QPoint(212, 312));

    const auto waitForRequest = [&](const QString &path) {
        for (int i = 0; i < 150 && service.requestsFor(path).isEmpty(); ++i)
            QThread::msleep(100);
        return !service.requestsFor(path).isEmpty();
    };
    const auto waitForWindow = [](const QString &title, int width) {
        uint32_t window = 0;
        for (int i = 0; i < 150 && !(window = FindVisibleWindow(title, width)); ++i)
            QThread::msleep(100);
        return window;
    };
    ASSERT_TRUE(waitForRequest(QStringLiteral("/appdelphi/index.php")));
    const uint32_t mainWindow = waitForWindow(QStringLiteral("Quillmere"), 1024);
    ASSERT_NE(mainWindow, 0u);
    QThread::msleep(1500);
    // The start page's link to the page of links, then two links that open popups.
    const QString main = QString::number(mainWindow);
    ClickIn(main, QPoint(512, 282));
    ASSERT_TRUE(waitForRequest(QStringLiteral("/demo/links.php")));
    QThread::msleep(1500);
    // Left in the window: the popup hosts come up in the middle of the screen.
    ClickIn(main, QPoint(120, 222));
    ASSERT_NE(waitForWindow(QStringLiteral("پنجره بازشو"), 420), 0u);
    // The document window came up with the popup's address: the main window goes in front.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), main});
    QThread::msleep(300);
    ClickIn(main, QPoint(120, 295));
    ASSERT_NE(waitForWindow(QStringLiteral("پنجره بازشو"), 640), 0u);

    QProcess children;
    children.start(QStringLiteral("pgrep"),
                   {QStringLiteral("-P"), QString::number(program.processId())});
    children.waitForFinished(5000);
    const QStringList enginePids = QString::fromLatin1(children.readAllStandardOutput())
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_FALSE(enginePids.isEmpty());

    ASSERT_TRUE(SendDeleteWindow(mainWindow));
    ASSERT_TRUE(program.waitForFinished(20000)) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    for (const char *warning :
         {"still not deleted", "Expect troubles", "QObject::", "QWidget::", "Warning:", "WARNING:"})
        EXPECT_FALSE(errors.contains(QLatin1String(warning))) << warning << "\n"
                                                              << errors.toStdString();
    QThread::msleep(1000);
    // An ended process whose parent is gone may linger as a zombie until the system reaps it.
    const auto running = [](const QString &pid) {
        const QByteArray stat = readAll(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        const qsizetype afterName = stat.lastIndexOf(')');
        return stat != "<missing>" && afterName > 0 && stat.mid(afterName + 2, 1) != "Z";
    };
    for (const QString &pid : enginePids)
        EXPECT_FALSE(running(pid)) << "engine process " << pid.toStdString();
    EXPECT_EQ(readAll(folder.file(QStringLiteral("ceflibu.dll"))), rememberedMobile);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RenderingSetting,
    testing::Values(
        RenderingSettingCase{"gl", "gl",
                             "quillmere: rendering path gl: set by QUILLMERE_RENDERING=gl"},
        RenderingSettingCase{"software", "software",
                             "quillmere: rendering path software: set by "
                             "QUILLMERE_RENDERING=software"},
        RenderingSettingCase{"bad_value", "fast",
                             "quillmere: QUILLMERE_RENDERING=\"fast\" names no rendering path "
                             "(\"gl\" or \"software\"); the path is chosen by this machine's "
                             "graphics.\n"}),
    [](const testing::TestParamInfo<RenderingSettingCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

// ---------------------------------------------------------------- downloads

// The desktop's download folder, as user-dirs.dirs names it, for a program whose
// XDG_CONFIG_HOME is the folder's "config".
void nameDownloadFolder(const TemporaryFolder &folder, const QString &downloads)
{
    QDir().mkpath(folder.file(QStringLiteral("config")));
    QFile dirs(folder.file(QStringLiteral("config/user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(downloads) + "\"\n");
}

// A file the service sends as a download, under the name `filename*` gives it.
QJsonObject downloadReply(const QByteArray &body, const QString &encodedName)
{
    return QJsonObject{
        {QStringLiteral("body_b64"), QString::fromLatin1(body.toBase64())},
        {QStringLiteral("headers"),
         QJsonArray{QJsonArray{QStringLiteral("Content-Type"), QStringLiteral("text/csv")},
                    QJsonArray{QStringLiteral("Content-Disposition"),
                               QStringLiteral("attachment; filename=\"report.csv\"; "
                                              "filename*=UTF-8''") +
                                   encodedName}}}};
}

// A start page that asks for each path as a download, one after the other.
QString startPageDownloading(const QStringList &paths)
{
    QString frames;
    for (qsizetype i = 0; i < paths.size(); ++i)
        frames += QStringLiteral("setTimeout(function () { var f = "
                                 "document.createElement('iframe'); f.src = '%1'; "
                                 "document.body.appendChild(f); }, %2);")
                      .arg(paths.at(i))
                      .arg(300 + 700 * i);
    return QStringLiteral("<body style='margin:0;background:#123456'><script>") + frames +
           QStringLiteral("</script></body>");
}

// Signs the remembered user in, as a returning user does, and waits for the start page.
void signIn(QProcess &program, LocalService &service)
{
    const QString loginWindow = WaitForLoginWindow();
    ASSERT_FALSE(loginWindow.isEmpty()) << ReportProgramWithoutWindow(program, LoginWindowName);
    QThread::msleep(500);
    ClickIn(loginWindow, QPoint(212, 312));
    ASSERT_TRUE(waitUntil(
        [&] { return !service.requestsFor(QStringLiteral("/appdelphi/index.php")).isEmpty(); },
        15000));
}

QStringList texts(const QList<QJsonObject> &dialogs, const QString &containing)
{
    QStringList found;
    for (const QJsonObject &dialog : dialogs) {
        const QString text = dialog.value(QStringLiteral("text")).toString();
        if (text.contains(containing))
            found << text;
    }
    return found;
}

void endProgram(QProcess &program)
{
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

const QString ReportName = QStringLiteral("گزارش فروش.csv");
const QString EncodedReportName = QString::fromLatin1(ReportName.toUtf8().toPercentEncoding());

TEST(Downloads, TwoOfOneNameArriveWholeAndOneCutShortLeavesNoFile)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    TemporaryFolder folder;
    const QString downloads = folder.file(QStringLiteral("دریافت‌ها"));
    nameDownloadFolder(folder, downloads);
    LocalService service;
    const QByteArray first = QByteArray("کد,مبلغ\n1,2500000\n").repeated(200);
    const QByteArray second = QByteArray("کد,مبلغ\n2,9100000\n").repeated(300);
    service.setReply(QStringLiteral("/files/first"), downloadReply(first, EncodedReportName));
    service.setReply(QStringLiteral("/files/second"), downloadReply(second, EncodedReportName));
    // A name that tries to leave the folder, on a reply the server cuts off.
    QJsonObject cut = downloadReply(QByteArray(4096, 'x'), QStringLiteral("..%2F..%2Fcut.csv"));
    QJsonArray cutHeaders = cut.value(QStringLiteral("headers")).toArray();
    cutHeaders.append(QJsonArray{QStringLiteral("Content-Length"), QStringLiteral("500000")});
    cut.insert(QStringLiteral("headers"), cutHeaders);
    cut.insert(QStringLiteral("close_after"), true);
    service.setReply(QStringLiteral("/files/cut"), cut);
    service.setTextReply(
        QStringLiteral("/appdelphi/index.php"),
        startPageDownloading({QStringLiteral("/files/first"), QStringLiteral("/files/second"),
                              QStringLiteral("/files/cut")}));
    rememberCredentials(folder);

    QProcess program;
    startProgram(program, serviceEnvironment(folder, service), folder);
    ASSERT_TRUE(program.waitForStarted(10000));
    signIn(program, service);

    const QDir saved(downloads);
    const QString firstPath = saved.filePath(ReportName);
    const QString secondPath = saved.filePath(QStringLiteral("گزارش فروش (1).csv"));
    waitUntil([&] {
        return texts(dialogsShown(folder), QStringLiteral("ذخیره شد")).size() >= 2 &&
               !texts(dialogsShown(folder), QStringLiteral("دریافت نشد")).isEmpty();
    });
    endProgram(program);

    // Each arrived whole under the server's Persian name, the second beside the first.
    const QByteArray firstSaved = readAll(firstPath);
    const QByteArray secondSaved = readAll(secondPath);
    EXPECT_TRUE((firstSaved == first && secondSaved == second) ||
                (firstSaved == second && secondSaved == first))
        << saved.entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
    // Nothing else: no partial file, nothing of the one cut short, nothing outside.
    EXPECT_EQ(saved.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2)
        << saved.entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("cut.csv"))));

    const QList<QJsonObject> dialogs = dialogsShown(folder);
    const QStringList notices = texts(dialogs, QStringLiteral("ذخیره شد"));
    ASSERT_EQ(notices.size(), 2) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(notices.first().contains(QDir::toNativeSeparators(downloads)));
    const QStringList failures = texts(dialogs, QStringLiteral("دریافت نشد"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(QStringLiteral("cut.csv")))
        << failures.first().toStdString();
    EXPECT_TRUE(failures.first().contains(QStringLiteral("اتصال با سرور قطع شد")))
        << failures.first().toStdString();
}

TEST(Downloads, OneOntoAFullDiskLeavesNoFileAndSaysSo)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << "needs a disk of its own (mounting a tmpfs)";
    TemporaryFolder folder;
    nameDownloadFolder(folder, disk.path());
    LocalService service;
    service.setReply(QStringLiteral("/files/large"),
                     downloadReply(QByteArray(512 * 1024, 'x'), EncodedReportName));
    service.setTextReply(QStringLiteral("/appdelphi/index.php"),
                         startPageDownloading({QStringLiteral("/files/large")}));
    rememberCredentials(folder);

    QProcess program;
    startProgram(program, serviceEnvironment(folder, service), folder);
    ASSERT_TRUE(program.waitForStarted(10000));
    signIn(program, service);
    waitUntil([&] { return !texts(dialogsShown(folder), QStringLiteral("دریافت نشد")).isEmpty(); });
    endProgram(program);

    const QStringList failures = texts(dialogsShown(folder), QStringLiteral("دریافت نشد"));
    ASSERT_EQ(failures.size(), 1) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(failures.first().contains(QStringLiteral("دیسک پر است")))
        << failures.first().toStdString();
    const QStringList left =
        QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

// ---------------------------------------------------------------- one client per folder

int versionChecks(LocalService &service)
{
    return int(service.requestsFor(QStringLiteral("/appdelphi/ver.php")).size());
}

TEST(OneInstance, ASecondStartBringsTheRunningClientToTheFrontAndEnds)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    TemporaryFolder folder;
    LocalService service;
    const QProcessEnvironment environment = serviceEnvironment(folder, service);
    QProcess first;
    startProgram(first, environment, folder);
    ASSERT_TRUE(first.waitForStarted(10000));
    const QString loginWindow = WaitForLoginWindow();
    ASSERT_FALSE(loginWindow.isEmpty()) << ReportProgramWithoutWindow(first, LoginWindowName);
    const uint32_t login = loginWindow.toUInt();

    // The person works in another window, over the client's.
    CoveringWindow other(QRect(0, 0, 1920, 1080));
    ASSERT_TRUE(StackedAbove(other.id(), login));
    ASSERT_EQ(FocusedWindow(), other.id());

    QProcess second;
    startProgram(second, environment, folder);
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(second.waitForFinished(10000)) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QString secondErrors = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_TRUE(secondErrors.contains(QStringLiteral("brought to the front")))
        << secondErrors.toStdString();
    // It went no further: no engine set up, no version check of its own.
    EXPECT_FALSE(secondErrors.contains(QStringLiteral("rendering path")));

    waitUntil([&] { return StackedAbove(login, other.id()) && FocusedWindow() == login; }, 10000);
    EXPECT_TRUE(StackedAbove(login, other.id())) << "the login window did not come to the front";
    EXPECT_EQ(FocusedWindow(), login);
    EXPECT_EQ(versionChecks(service), 1);
    EXPECT_EQ(first.state(), QProcess::Running);
    endProgram(first);
}

TEST(OneInstance, TwoStartsAtOnceLeaveOneClient)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    TemporaryFolder folder;
    LocalService service;
    const QProcessEnvironment environment = serviceEnvironment(folder, service);
    QProcess one;
    QProcess two;
    startProgram(one, environment, folder);
    startProgram(two, environment, folder);
    ASSERT_TRUE(one.waitForStarted(10000));
    ASSERT_TRUE(two.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 15000 && one.state() == QProcess::Running &&
           two.state() == QProcess::Running) {
        one.waitForFinished(50);
        two.waitForFinished(50);
    }
    QProcess &ended = one.state() == QProcess::Running ? two : one;
    QProcess &running = one.state() == QProcess::Running ? one : two;
    ASSERT_EQ(ended.state(), QProcess::NotRunning) << "neither start ended";
    EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended.exitCode(), 0);
    ASSERT_EQ(running.state(), QProcess::Running) << "both starts ended";
    ASSERT_FALSE(WaitForLoginWindow().isEmpty())
        << ReportProgramWithoutWindow(running, LoginWindowName);
    EXPECT_EQ(versionChecks(service), 1);
    endProgram(running);
}

TEST(OneInstance, AClientThatCrashedLeavesNothingThatBlocksTheNextStart)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    TemporaryFolder folder;
    LocalService service;
    const QProcessEnvironment environment = serviceEnvironment(folder, service);
    QProcess crashed;
    startProgram(crashed, environment, folder);
    ASSERT_TRUE(crashed.waitForStarted(10000));
    ASSERT_FALSE(WaitForLoginWindow().isEmpty())
        << ReportProgramWithoutWindow(crashed, LoginWindowName);
    // Gone without a word, its lock and socket left behind.
    ::kill(pid_t(crashed.processId()), SIGKILL);
    crashed.waitForFinished(10000);
    waitUntil([] { return !FindVisibleWindow(QStringLiteral("ورود به نرم افزار Quillmere"), 0); },
              10000);

    QProcess next;
    startProgram(next, environment, folder);
    ASSERT_TRUE(next.waitForStarted(10000));
    ASSERT_FALSE(WaitForLoginWindow().isEmpty())
        << ReportProgramWithoutWindow(next, LoginWindowName);
    EXPECT_EQ(next.state(), QProcess::Running);
    EXPECT_EQ(versionChecks(service), 2);
    endProgram(next);
}

// ---------------------------------------------------------------- through an office's proxy

// A name that resolves nowhere: only the stand-in proxy reaches the service under it.
const QString ProxiedServiceName = QStringLiteral("quillmere-service.invalid");

struct ProxyCase
{
    const char *name;
    // The proxy asks for this user and password; none: it asks for nothing.
    const char *proxyUser;
    const char *proxyPassword;
    // Where the program is told of the proxy: the environment, or the setting (then the
    // environment names a proxy that refuses every connection).
    bool bySetting;
    // What the person answers when asked.
    const char *answeredPassword;
    int questions;
    bool signsIn;
    friend void PrintTo(const ProxyCase &c, std::ostream *os) { *os << c.name; }
};

class ThroughAProxy : public testing::TestWithParam<ProxyCase>
{};

// Every process of the program's tree: the main process and the engine's below it.
QList<qint64> processTree(qint64 root)
{
    QList<qint64> tree{root};
    for (qsizetype i = 0; i < tree.size(); ++i) {
        QProcess children;
        children.start(QStringLiteral("pgrep"), {QStringLiteral("-P"), QString::number(tree[i])});
        children.waitForFinished(5000);
        for (const QString &pid : QString::fromLatin1(children.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            tree.append(pid.toLongLong());
    }
    return tree;
}

TEST_P(ThroughAProxy, SignInAndTheStartPageGoThroughTheProxyAlone)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    const ProxyCase &c = GetParam();
    TemporaryFolder folder;
    LocalService service({ProxiedServiceName});
    service.setTextReply(QStringLiteral("/appdelphi/index.php"),
                         QStringLiteral("<body style='margin:0;background:#123456'></body>"));
    StandInProxy proxy(ProxiedServiceName, folder.file(QStringLiteral("proxy.jsonl")),
                       QString::fromUtf8(c.proxyUser), QString::fromUtf8(c.proxyPassword));
    QProcessEnvironment environment = serviceEnvironment(folder, service);
    environment.insert(QStringLiteral("QUILLMERE_SERVICE_HOST"),
                       ProxiedServiceName + QStringLiteral(":%1").arg(service.port()));
    for (const char *name :
         {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY", "HTTP_PROXY", "HTTPS_PROXY"})
        environment.remove(QLatin1String(name));
    const QString environmentProxy =
        c.bySetting ? QStringLiteral("http://127.0.0.1:1") : proxy.address();
    environment.insert(QStringLiteral("http_proxy"), environmentProxy);
    environment.insert(QStringLiteral("https_proxy"), environmentProxy);
    if (c.bySetting)
        environment.insert(QStringLiteral("QUILLMERE_PROXY"), proxy.address());
    environment.insert(QStringLiteral("QUILLMERE_DIALOG_ANSWER"), QStringLiteral("yes"));
    environment.insert(QStringLiteral("QUILLMERE_DIALOG_USER"), QString::fromUtf8(c.proxyUser));
    environment.insert(QStringLiteral("QUILLMERE_DIALOG_PASSWORD"),
                       QString::fromUtf8(c.answeredPassword));
    rememberCredentials(folder);

    QProcess program;
    startProgram(program, environment, folder);
    ASSERT_TRUE(program.waitForStarted(10000));
    if (c.signsIn) {
        const QString loginWindow = WaitForLoginWindow();
        ASSERT_FALSE(loginWindow.isEmpty()) << ReportProgramWithoutWindow(program, LoginWindowName);
        QThread::msleep(500);
        ScreenWatch startPage(ScreenWatch::ScreenCentre(), 0x123456);
        ClickIn(loginWindow, QPoint(212, 312));
        EXPECT_TRUE(waitUntil([&] { return startPage.seen(); }, 15000))
            << "the start page did not reach the screen";
    } else {
        waitUntil([&] {
            return !texts(dialogsShown(folder), QStringLiteral("اتصال از راه پراکسی")).isEmpty();
        });
    }

    // The password is on no command line of the program's processes, and in no variable of
    // their environment but the one this test answers the question from.
    const QByteArray password = QByteArray(c.answeredPassword);
    for (const qint64 pid : processTree(program.processId())) {
        const QByteArray commandLine = readAll(QStringLiteral("/proc/%1/cmdline").arg(pid));
        EXPECT_FALSE(!password.isEmpty() && commandLine.contains(password)) << "process " << pid;
        for (const QByteArray &variable :
             readAll(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0')) {
            if (!variable.startsWith("QUILLMERE_DIALOG_PASSWORD=")) {
                EXPECT_FALSE(!password.isEmpty() && variable.contains(password))
                    << variable.toStdString();
            }
        }
    }
    endProgram(program);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_FALSE(!password.isEmpty() && errors.contains(QString::fromUtf8(password)));
    EXPECT_TRUE(errors.contains(QStringLiteral("quillmere: proxy ") + proxy.address()))
        << errors.toStdString();

    const QList<QJsonObject> questions = [&] {
        QList<QJsonObject> found;
        for (const QJsonObject &dialog : dialogsShown(folder)) {
            if (dialog.value(QStringLiteral("title")).toString() ==
                QStringLiteral("ورود به پراکسی"))
                found << dialog;
        }
        return found;
    }();
    EXPECT_EQ(questions.size(), c.questions);

    const QList<QJsonObject> taken = proxy.requests();
    const auto tookSignedIn = [&](const QString &method, const QString &pathOrTarget) {
        return std::any_of(taken.begin(), taken.end(), [&](const QJsonObject &request) {
            return request.value(QStringLiteral("method")).toString() == method &&
                   request.value(QStringLiteral("target")).toString().contains(pathOrTarget) &&
                   request.value(QStringLiteral("signed_in")).toBool();
        });
    };
    if (c.signsIn) {
        // The client's own exchanges and the engine's pages alike came through the proxy.
        EXPECT_TRUE(tookSignedIn(QStringLiteral("GET"), QStringLiteral("/appdelphi/ver.php")));
        EXPECT_TRUE(
            tookSignedIn(QStringLiteral("GET"), QStringLiteral("/appdelphi/checklogin.php")));
        EXPECT_TRUE(tookSignedIn(QStringLiteral("CONNECT"), ProxiedServiceName));
        EXPECT_FALSE(service.requestsFor(QStringLiteral("/appdelphi/index.php")).isEmpty());
        // The service gets the client's request as it would without a proxy.
        const QList<LocalService::Request> checks =
            service.requestsFor(QStringLiteral("/appdelphi/ver.php"));
        ASSERT_FALSE(checks.isEmpty());
        EXPECT_FALSE(checks.first().raw.contains("Proxy-")) << checks.first().raw.toStdString();
    } else {
        EXPECT_TRUE(service.requestsFor(QStringLiteral("/appdelphi/ver.php")).isEmpty());
        EXPECT_EQ(texts(dialogsShown(folder), QStringLiteral("اتصال از راه پراکسی")).size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Proxy, ThroughAProxy,
                         testing::Values(ProxyCase{"environment", "", "", false, "", 0, true},
                                         ProxyCase{"environment_with_password", "office",
                                                   "se:cr@t %", false, "se:cr@t %", 1, true},
                                         ProxyCase{"setting_over_environment", "office",
                                                   "se:cr@t %", true, "se:cr@t %", 1, true},
                                         ProxyCase{"wrong_password", "office", "se:cr@t %", false,
                                                   "wrong", 3, false}),
                         [](const testing::TestParamInfo<ProxyCase> &caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
