// Close requests at random moments of the real program's flow, as a user's click on a title
// bar's close button sends them (WM_DELETE_WINDOW): during start-up, while an exchange with the
// service is under way, while the main window waits for its start page, while a popup opens,
// while a page loads, to a message box's owner, and twice in a row. Each trial starts the
// executable against the local service on this process's X display (one without a window
// manager, as tests/run-on-own-display makes) and checks what the user would see:
//
//   - a close that ends the program (splash, login or main window) ends it with exit status 0
//     within a few seconds of the last exchange the service held back, and every process of
//     the engine is gone when the program's own exit is reported;
//   - a close that the design refuses or turns into hiding (the document window hides, a
//     popup host closes itself, a window under an open message box stays) leaves the program
//     running, and a close of the main window afterwards ends it as above.
//
// Trials are drawn from a seed; each trial's choices depend only on the seed and its number, so
// one trial can be run again alone:
//
//   quillmere_close_campaign [--seed S] [--seconds T | --trials N] [--trial K] [--verbose]
//
// Without --seed a seed is taken from the clock; it is printed first and with every failure.
// A trial whose program does not end has every thread's stack of it and of its engine saved
// under the test artifacts folder. The exit status is 0 when every trial held.

#include "support/LocalService.h"
#include "support/ProgramStacks.h"
#include "support/TemporaryFolder.h"
#include "support/WindowClose.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A campaign that stops making steps (a call that never returns, in the campaign or in what it
// drives) would otherwise end silently at CTest's time limit. Every wait of a trial marks a
// step; when none comes for StuckAfterSeconds, the stacks of the campaign and of the program
// it runs go to standard error and the campaign ends as failed.
constexpr int StuckAfterSeconds = 120;
std::atomic<qint64> lastStepAt{0};
std::atomic<qint64> programPid{0};
std::atomic<int> currentTrial{0};

qint64 secondsNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void markStep()
{
    lastStepAt = secondsNow();
}

void printStacksOf(qint64 pid)
{
    std::fflush(stdout);
    const std::string command = "timeout 30 gdb -batch -nx -p " + std::to_string(pid) +
                                " -ex 'thread apply all bt' 1>&2 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "close campaign: no stacks of process %lld\n",
                     static_cast<long long>(pid));
}

void watchForAStuckCampaign()
{
    markStep();
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            if (secondsNow() - lastStepAt < StuckAfterSeconds)
                continue;
            std::fprintf(stderr,
                         "close campaign: trial %d made no step for %d s; the stacks of the "
                         "campaign, then of the program (process %lld):\n",
                         currentTrial.load(), StuckAfterSeconds,
                         static_cast<long long>(programPid.load()));
            printStacksOf(::getpid());
            if (programPid > 0)
                printStacksOf(programPid);
            std::fflush(stderr);
            std::_Exit(3);
        }
    }).detach();
}

const QString LoginTitle = QStringLiteral("ورود به نرم افزار Quillmere");
const QString ProgramTitle = QStringLiteral("Quillmere");
const QString PopupTitle = QStringLiteral("پنجره بازشو");
const QSize SplashSize(750, 500);
constexpr int MainWidth = 1024;
// The login window's enter button, in the window.
const QPoint EnterButton(212, 312);
// The start page the trials sign in to: a link that opens the document window and one that
// opens a popup, each a large block at a known place in the main window.
const QString StartPage = QStringLiteral(
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>start</title></head>"
    "<body style='margin:0;background:#33691e'>"
    "<a id='document' target='_blank' href='/demo/document.php?from=campaign'"
    " style='position:absolute;left:40px;top:40px;width:400px;height:300px;"
    "background:#e65100'>document</a>"
    "<a id='popup' href='#' style='position:absolute;left:520px;top:40px;width:400px;"
    "height:300px;background:#1565c0' onclick=\"window.open('/demo/popup.php', 'campaign',"
    " 'width=420,height=300'); return false;\">popup</a></body></html>");
const QPoint DocumentLink(240, 190);
const QString PopupPage = QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'>"
                                         "<title>پنجره بازشو</title></head>"
                                         "<body style='background:#1565c0'>popup</body></html>");
const QPoint PopupLink(720, 190);

// ---------------------------------------------------------------- the X display

struct Window
{
    xcb_window_t id = 0;
    QString title;
    QRect rect;
};

class Display
{
public:
    Display() : m_x(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_x))
            throw std::runtime_error("no X display");
        m_nameAtom = atom("_NET_WM_NAME");
        m_utf8Atom = atom("UTF8_STRING");
    }
    ~Display() { xcb_disconnect(m_x); }
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // The windows on the screen, bottom to top (on a display without a window manager every
    // top-level window is a child of the root).
    std::vector<Window> windows() const
    {
        std::vector<Window> found;
        for (const MappedTopLevel &window : MappedTopLevels(m_x))
            found.push_back({window.id, title(window.id), window.rect});
        return found;
    }

    void click(const Window &window, QPoint at) const
    {
        const QPoint point = window.rect.topLeft() + at;
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(point.x()),
                           QString::number(point.y()), QStringLiteral("click"),
                           QStringLiteral("1")});
    }

private:
    xcb_atom_t atom(const char *name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, uint16_t(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QString title(xcb_window_t window) const
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                m_x, xcb_get_property(m_x, 0, window, m_nameAtom, m_utf8Atom, 0, 1024), nullptr),
            &std::free);
        if (!reply)
            return {};
        return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    }

    xcb_connection_t *m_x;
    xcb_atom_t m_nameAtom = XCB_ATOM_NONE;
    xcb_atom_t m_utf8Atom = XCB_ATOM_NONE;
};

// What a window on the screen is, as a user tells the program's windows apart.
enum class Kind
{
    Splash,
    Login,
    Main,
    Document,
    Popup,
    MessageBox,
    Other
};

const char *nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Splash:
        return "splash";
    case Kind::Login:
        return "login";
    case Kind::Main:
        return "main";
    case Kind::Document:
        return "document";
    case Kind::Popup:
        return "popup host";
    case Kind::MessageBox:
        return "message box";
    case Kind::Other:
        break;
    }
    return "other";
}

Kind kindOf(const Window &window)
{
    if (window.title == LoginTitle)
        return Kind::Login;
    if (window.title == PopupTitle)
        return Kind::Popup;
    if (window.rect.size() == SplashSize)
        return Kind::Splash;
    if (window.title == ProgramTitle) {
        if (window.rect.width() == MainWidth)
            return Kind::Main;
        if (window.rect.width() > MainWidth)
            return Kind::Document;
        return Kind::MessageBox;
    }
    return Kind::Other;
}

// ---------------------------------------------------------------- trials

// Where in the flow the close comes, and to which window.
enum class Moment
{
    Splash,           // the splash window, while it shows
    Login,            // the login window, while it waits for input
    DuringLoginCheck, // the login window, while the service holds the login check back
    HeldShow,         // the login or main window, while the main window waits for its page
    Main,             // the main window, while it works
    MainTwice,        // the main window, two requests in a row
    Document,         // the document window, then the main window
    PopupHost,        // a popup host, then the main window
    PopupOpening,     // the main window, while a popup opens
    MessageBoxOwner,  // the login window under an open message box, then the box, then login
};

const char *nameOf(Moment moment)
{
    switch (moment) {
    case Moment::Splash:
        return "splash";
    case Moment::Login:
        return "login";
    case Moment::DuringLoginCheck:
        return "login during the login check";
    case Moment::HeldShow:
        return "while the main window waits for its page";
    case Moment::Main:
        return "main";
    case Moment::MainTwice:
        return "main twice";
    case Moment::Document:
        return "document, then main";
    case Moment::PopupHost:
        return "popup host, then main";
    case Moment::PopupOpening:
        return "main while a popup opens";
    case Moment::MessageBoxOwner:
        return "owner of a message box";
    }
    return "?";
}

constexpr Moment AllMoments[] = {
    Moment::Splash,       Moment::Login,           Moment::DuringLoginCheck, Moment::HeldShow,
    Moment::Main,         Moment::MainTwice,       Moment::Document,         Moment::PopupHost,
    Moment::PopupOpening, Moment::MessageBoxOwner,
};

struct Plan
{
    Moment moment = Moment::Main;
    // How long the service holds its replies back, in seconds.
    double versionDelay = 0;
    double addressDelay = 0;
    double loginDelay = 0;
    double startPageDelay = 0;
    double popupDelay = 0;
    // How long after the step before it the close comes, in milliseconds.
    int closeAfterMs = 0;
    // Between the two requests of a double close.
    int secondCloseAfterMs = 0;
};

Plan drawPlan(std::mt19937_64 &random)
{
    const auto pick = [&](std::initializer_list<double> values) {
        std::uniform_int_distribution<size_t> index(0, values.size() - 1);
        return *(values.begin() + index(random));
    };
    const auto between = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    Plan plan;
    plan.moment = AllMoments[between(0, int(std::size(AllMoments)) - 1)];
    plan.versionDelay = pick({0, 0, 0, 1});
    plan.addressDelay = pick({0, 0, 0.5, 2});
    plan.loginDelay = pick({0, 0, 0.5, 2});
    plan.startPageDelay = pick({0, 0, 0.2, 0.6, 2});
    plan.popupDelay = pick({0, 0, 0.5});
    switch (plan.moment) {
    case Moment::Splash:
        plan.closeAfterMs = between(0, 2800);
        break;
    case Moment::Login:
        plan.closeAfterMs = between(0, 1500);
        break;
    case Moment::DuringLoginCheck:
        plan.loginDelay = pick({1, 3, 5});
        plan.closeAfterMs = between(0, int(plan.loginDelay * 1000) + 300);
        break;
    case Moment::HeldShow:
        plan.startPageDelay = pick({0.2, 0.6, 1.5});
        plan.closeAfterMs = between(0, int(plan.loginDelay * 1000) + 800);
        break;
    case Moment::Main:
        plan.closeAfterMs = between(0, 4000);
        break;
    case Moment::MainTwice:
        plan.closeAfterMs = between(0, 2000);
        plan.secondCloseAfterMs = between(0, 300);
        break;
    case Moment::Document:
    case Moment::PopupHost:
        plan.closeAfterMs = between(0, 1500);
        break;
    case Moment::PopupOpening:
        plan.closeAfterMs = between(0, 900);
        break;
    case Moment::MessageBoxOwner:
        plan.closeAfterMs = between(0, 1500);
        break;
    }
    return plan;
}

struct Outcome
{
    bool held = false;
    QString failure;
    // From the close that was to end the program to its exit reported.
    double exitSeconds = -1;
    int processesLeft = 0;
};

// Whether a process runs (an exited one that waits to be reaped does not).
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype afterName = line.lastIndexOf(')');
    return afterName > 0 && line.mid(afterName + 2, 1) != "Z";
}

// The role of an engine process, from its command line's --type= switch.
QString typeOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("gone");
    for (const QByteArray &argument : file.readAll().split('\0')) {
        if (argument.startsWith("--type="))
            return QString::fromLatin1(argument.mid(7));
    }
    return QStringLiteral("process %1").arg(pid);
}

class Trial
{
public:
    Trial(LocalService &service, Display &display, const Plan &plan, bool verbose)
        : m_service(service), m_display(display), m_plan(plan), m_verbose(verbose)
    {}

    Outcome run(const QString &reportName);

private:
    void prepareService();
    void start();
    // Polls the screen until `find` finds a window (or `timeoutMs` passes), following the
    // engine's processes meanwhile.
    std::optional<Window> waitFor(const std::function<bool(const Window &)> &find, int timeoutMs);
    std::optional<Window> waitForKind(Kind kind, int timeoutMs)
    {
        return waitFor([kind](const Window &w) { return kindOf(w) == kind; }, timeoutMs);
    }
    bool waitWhileShown(Kind kind, int timeoutMs);
    void pause(int ms);
    bool close(Kind kind);
    void followEngine();
    // Whether the program has ended, waiting up to `ms` for it.
    // Waits at most `ms` for the program to end; a wait whose time has run out by the time it
    // is asked for does not wait (QProcess takes -1 as "for ever").
    bool ended(int ms)
    {
        return m_program.state() == QProcess::NotRunning ||
               m_program.waitForFinished(std::max(ms, 0)) ||
               m_program.state() == QProcess::NotRunning;
    }
    // The close of `closedAt` was to end the program: it must, within `boundMs`.
    void expectExit(const QElapsedTimer &closedAt, int boundMs);
    void expectRunning(const char *why);
    void fail(const QString &why);
    bool signIn();

    LocalService &m_service;
    Display &m_display;
    Plan m_plan;
    bool m_verbose;
    TemporaryFolder m_folder;
    QProcess m_program;
    std::set<qint64> m_engine;
    QElapsedTimer m_lastFollow;
    Outcome m_outcome;
    QString m_reportName;
};

void Trial::prepareService()
{
    m_service.reset();
    const auto reply = [&](const QString &path, double delay, const QString &body, bool html) {
        QJsonObject settings{{QStringLiteral("delay"), delay}, {QStringLiteral("body"), body}};
        if (html)
            settings.insert(QStringLiteral("headers"),
                            QJsonArray{QJsonArray{QStringLiteral("Content-Type"),
                                                  QStringLiteral("text/html; charset=UTF-8")}});
        m_service.setReply(path, settings);
    };
    reply(QStringLiteral("/appdelphi/ver.php"), m_plan.versionDelay, QStringLiteral("ok"), false);
    reply(QStringLiteral("/appdelphi/getuserip.php"), m_plan.addressDelay,
          QStringLiteral("127.0.0.1"), false);
    // For a message box the service answers the login check with "wrong credentials".
    reply(QStringLiteral("/appdelphi/checklogin.php"), m_plan.loginDelay,
          m_plan.moment == Moment::MessageBoxOwner ? QStringLiteral("5") : QStringLiteral("1"),
          false);
    reply(QStringLiteral("/appdelphi/index.php"), m_plan.startPageDelay, StartPage, true);
    reply(QStringLiteral("/demo/popup.php"), m_plan.popupDelay, PopupPage, true);
}

void Trial::start()
{
    // Remembered credentials: the mobile number, and the password as a line stored before the
    // password was sealed, which the login window fills in as it is.
    for (const auto &[name, line] :
         {std::pair{QStringLiteral("ceflibu.dll"), QByteArray("09120000000\r\n")},
          std::pair{QStringLiteral("ceflibp.dll"), QByteArray("quillmere\r\n")}}) {
        QFile file(m_folder.file(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size())
            throw std::runtime_error("cannot write the credential files");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.file(QStringLiteral("config")));
    environment.insert(QStringLiteral("QUILLMERE_SERVICE_HOST"), m_service.host());
    environment.insert(QStringLiteral("QUILLMERE_EXTRA_CA_FILE"), m_service.caFile());
    environment.insert(QStringLiteral("QUILLMERE_DIALOG_LOG"),
                       m_folder.file(QStringLiteral("dialogs.jsonl")));
    // Message boxes stay long enough for their owner to be closed under them.
    environment.insert(QStringLiteral("QUILLMERE_DIALOG_CLOSE_MS"), QStringLiteral("6000"));
    // No session bus: no keyring is reached.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unset:"));
    m_program.setProcessEnvironment(environment);
    m_program.setWorkingDirectory(m_folder.path());
    // Standard error to a file: a pipe nobody reads would fill up and stop the program.
    m_program.setStandardErrorFile(m_folder.file(QStringLiteral("stderr.txt")));
    m_program.setStandardOutputFile(QProcess::nullDevice());
    m_program.start(QStringLiteral(QUILLMERE_EXECUTABLE), {});
    if (!m_program.waitForStarted(10000))
        throw std::runtime_error("the program does not start");
    programPid = m_program.processId();
}

void Trial::followEngine()
{
    if (m_lastFollow.isValid() && m_lastFollow.elapsed() < 200)
        return;
    m_lastFollow.start();
    markStep();
    if (m_program.state() == QProcess::NotRunning)
        return;
    for (const qint64 pid : DescendantProcesses(m_program.processId()))
        m_engine.insert(pid);
}

void Trial::pause(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        followEngine();
        if (ended(int(std::min<qint64>(50, ms - waited.elapsed() + 1))))
            return;
    }
}

std::optional<Window> Trial::waitFor(const std::function<bool(const Window &)> &find, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    do {
        followEngine();
        for (const Window &window : m_display.windows()) {
            if (find(window))
                return window;
        }
        if (ended(50))
            return std::nullopt;
    } while (waited.elapsed() < timeoutMs);
    return std::nullopt;
}

bool Trial::waitWhileShown(Kind kind, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        followEngine();
        const std::vector<Window> windows = m_display.windows();
        if (std::none_of(windows.begin(), windows.end(),
                         [kind](const Window &w) { return kindOf(w) == kind; }))
            return true;
        if (ended(50))
            return true;
    }
    return false;
}

bool Trial::close(Kind kind)
{
    // The topmost window of that kind.
    const std::vector<Window> windows = m_display.windows();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        if (kindOf(*window) == kind) {
            if (m_verbose)
                std::fprintf(stderr, "    close %s\n", nameOf(kind));
            return SendDeleteWindow(window->id);
        }
    }
    return false;
}

void Trial::fail(const QString &why)
{
    if (m_outcome.failure.isEmpty())
        m_outcome.failure = why;
}

void Trial::expectExit(const QElapsedTimer &closedAt, int boundMs)
{
    const bool endedInTime = [&] {
        while (closedAt.elapsed() < boundMs) {
            followEngine();
            if (ended(20))
                return true;
        }
        return false;
    }();
    if (!endedInTime) {
        const QString stacks = ProcessTreeStacks(m_program.processId(), 10, 25);
        const QString file = TestArtifactPath(m_reportName + QStringLiteral("-stacks.txt"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(stacks.toUtf8());
        const std::vector<Window> windows = m_display.windows();
        QStringList shown;
        for (const Window &window : windows)
            shown.append(QLatin1String(nameOf(kindOf(window))));
        fail(QStringLiteral("the program did not end within %1 s of the close (windows on the "
                            "screen: %2; stacks in %3)")
                 .arg(boundMs / 1000.0)
                 .arg(shown.isEmpty() ? QStringLiteral("none") : shown.join(QStringLiteral(", ")),
                      file));
        m_program.kill();
        m_program.waitForFinished(5000);
        return;
    }
    m_outcome.exitSeconds = closedAt.elapsed() / 1000.0;
    QStringList left;
    for (const qint64 pid : m_engine) {
        if (running(pid)) {
            ++m_outcome.processesLeft;
            left.append(typeOf(pid));
        }
    }
    if (m_program.exitStatus() != QProcess::NormalExit)
        fail(QStringLiteral("the program crashed"));
    else if (m_program.exitCode() != 0)
        fail(QStringLiteral("the program ended with status %1").arg(m_program.exitCode()));
    if (m_outcome.processesLeft > 0)
        fail(QStringLiteral("%1 of the engine's %2 processes still ran when the program's exit "
                            "was reported (%3)")
                 .arg(m_outcome.processesLeft)
                 .arg(m_engine.size())
                 .arg(left.join(QStringLiteral(", "))));
}

void Trial::expectRunning(const char *why)
{
    if (m_program.state() == QProcess::NotRunning)
        fail(QStringLiteral("the program ended after %1").arg(QLatin1String(why)));
}

bool Trial::signIn()
{
    const std::optional<Window> login = waitForKind(Kind::Login, 60000);
    if (!login) {
        fail(QStringLiteral("the login window did not come"));
        return false;
    }
    // Its fields are filled in once its show step is over.
    pause(400);
    m_display.click(*login, EnterButton);
    return true;
}

Outcome Trial::run(const QString &reportName)
{
    m_reportName = reportName;
    prepareService();
    start();
    QElapsedTimer closedAt;
    // The exchanges the service may still hold back after the close.
    const int slack = 10000 + int(1000 * std::max({m_plan.versionDelay, m_plan.addressDelay,
                                                   m_plan.loginDelay, m_plan.startPageDelay}));

    const auto closeMainAndExpectExit = [&] {
        const std::optional<Window> main = waitForKind(Kind::Main, 30000);
        if (!main) {
            fail(QStringLiteral("the main window is not there to be closed"));
            return;
        }
        closedAt.start();
        close(Kind::Main);
        expectExit(closedAt, slack);
    };

    switch (m_plan.moment) {
    case Moment::Splash: {
        if (!waitForKind(Kind::Splash, 30000)) {
            fail(QStringLiteral("the splash window did not come"));
            break;
        }
        pause(m_plan.closeAfterMs);
        closedAt.start();
        // Past the hand-over the splash window has gone: the login window is closed instead.
        if (!close(Kind::Splash))
            close(Kind::Login);
        expectExit(closedAt, slack);
        break;
    }
    case Moment::Login: {
        if (!waitForKind(Kind::Login, 60000)) {
            fail(QStringLiteral("the login window did not come"));
            break;
        }
        pause(m_plan.closeAfterMs);
        closedAt.start();
        close(Kind::Login);
        expectExit(closedAt, slack);
        break;
    }
    case Moment::DuringLoginCheck:
    case Moment::HeldShow: {
        if (!signIn())
            break;
        pause(m_plan.closeAfterMs);
        closedAt.start();
        if (!close(Kind::Login))
            close(Kind::Main);
        expectExit(closedAt, slack);
        break;
    }
    case Moment::Main:
    case Moment::MainTwice: {
        if (!signIn())
            break;
        if (!waitForKind(Kind::Main, 30000)) {
            fail(QStringLiteral("the main window did not come"));
            break;
        }
        pause(m_plan.closeAfterMs);
        closedAt.start();
        close(Kind::Main);
        if (m_plan.moment == Moment::MainTwice) {
            pause(m_plan.secondCloseAfterMs);
            close(Kind::Main);
        }
        expectExit(closedAt, slack);
        break;
    }
    case Moment::Document:
    case Moment::PopupHost:
    case Moment::PopupOpening: {
        if (!signIn())
            break;
        const std::optional<Window> main = waitForKind(Kind::Main, 30000);
        if (!main) {
            fail(QStringLiteral("the main window did not come"));
            break;
        }
        // The start page has loaded once the main window shows, or shortly after.
        pause(std::max(300, int(m_plan.startPageDelay * 1000)));
        const bool popup = m_plan.moment != Moment::Document;
        m_display.click(*main, popup ? PopupLink : DocumentLink);
        if (m_plan.moment == Moment::PopupOpening) {
            pause(m_plan.closeAfterMs);
            closedAt.start();
            close(Kind::Main);
            expectExit(closedAt, slack);
            break;
        }
        const Kind kind = popup ? Kind::Popup : Kind::Document;
        if (!waitForKind(kind, 15000)) {
            fail(QStringLiteral("the %1 did not come").arg(QLatin1String(nameOf(kind))));
            break;
        }
        pause(m_plan.closeAfterMs);
        close(kind);
        if (!waitWhileShown(kind, 8000))
            fail(QStringLiteral("the %1 stayed after its close").arg(QLatin1String(nameOf(kind))));
        pause(300);
        expectRunning(popup ? "a popup host was closed" : "the document window was closed");
        if (m_outcome.failure.isEmpty())
            closeMainAndExpectExit();
        break;
    }
    case Moment::MessageBoxOwner: {
        if (!signIn())
            break;
        if (!waitForKind(Kind::MessageBox, 15000 + int(m_plan.loginDelay * 1000))) {
            fail(QStringLiteral("the message box did not come"));
            break;
        }
        pause(std::min(m_plan.closeAfterMs, 3000));
        close(Kind::Login);
        pause(500);
        // Refused while the box is open: the program goes on and the box is still there.
        expectRunning("the owner of an open message box was closed");
        if (!waitForKind(Kind::MessageBox, 100))
            fail(QStringLiteral("the message box went away when its owner was closed"));
        close(Kind::MessageBox);
        if (!waitWhileShown(Kind::MessageBox, 8000))
            fail(QStringLiteral("the message box stayed after its close"));
        if (!m_outcome.failure.isEmpty())
            break;
        closedAt.start();
        close(Kind::Login);
        expectExit(closedAt, slack);
        break;
    }
    }

    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(5000);
    }
    QFile errors(m_folder.file(QStringLiteral("stderr.txt")));
    if (errors.open(QIODevice::ReadOnly)) {
        const QByteArray text = errors.readAll();
        for (const char *report :
             {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"}) {
            if (text.contains(report))
                fail(QStringLiteral("the sanitizers reported: ") +
                     QString::fromLocal8Bit(text.mid(text.indexOf(report), 2000)));
        }
        if (!m_outcome.failure.isEmpty() || m_verbose) {
            QFile out(TestArtifactPath(m_reportName + QStringLiteral("-stderr.txt")));
            if (out.open(QIODevice::WriteOnly))
                out.write(text);
        }
    }
    m_outcome.held = m_outcome.failure.isEmpty();
    return m_outcome;
}

struct Tally
{
    int trials = 0;
    int held = 0;
    std::vector<double> exitSeconds;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const auto value = [&](const char *name) -> std::optional<QString> {
        const qsizetype at = arguments.indexOf(QLatin1String(name));
        if (at >= 0 && at + 1 < arguments.size())
            return arguments.at(at + 1);
        return std::nullopt;
    };
    const quint64 seed = value("--seed") ? value("--seed")->toULongLong()
                                         : quint64(QDateTime::currentMSecsSinceEpoch());
    const int seconds = value("--seconds") ? value("--seconds")->toInt() : 0;
    const int trials =
        value("--trials") ? value("--trials")->toInt() : (seconds > 0 ? 1 << 20 : 20);
    // One trial alone (0: all of them).
    const int only = value("--trial") ? value("--trial")->toInt() : 0;
    const bool verbose = arguments.contains(QStringLiteral("--verbose"));
    std::printf("close campaign: seed %llu\n", static_cast<unsigned long long>(seed));
    std::fflush(stdout);

    watchForAStuckCampaign();
    try {
        LocalService service;
        Display display;
        QElapsedTimer campaign;
        campaign.start();
        std::map<Moment, Tally> tallies;
        int failures = 0;
        int left = 0;
        for (int trial = only ? only : 1; trial <= (only ? only : trials); ++trial) {
            if (!only && seconds > 0 && campaign.elapsed() > qint64(seconds) * 1000)
                break;
            std::seed_seq trialSeed{quint32(seed), quint32(seed >> 32), quint32(trial)};
            std::mt19937_64 random(trialSeed);
            const Plan plan = drawPlan(random);
            currentTrial = trial;
            markStep();
            const QString name = QStringLiteral("close-campaign-%1-%2").arg(seed).arg(trial);
            Trial run(service, display, plan, verbose);
            const Outcome outcome = run.run(name);
            Tally &tally = tallies[plan.moment];
            ++tally.trials;
            if (outcome.exitSeconds >= 0)
                tally.exitSeconds.push_back(outcome.exitSeconds);
            left += outcome.processesLeft;
            std::printf("trial %d: %-42s close after %4d ms (service %.1f/%.1f/%.1f/%.1f s): ",
                        trial, nameOf(plan.moment), plan.closeAfterMs, plan.versionDelay,
                        plan.addressDelay, plan.loginDelay, plan.startPageDelay);
            if (outcome.held) {
                ++tally.held;
                std::printf("ended in %.2f s\n", outcome.exitSeconds);
            } else {
                ++failures;
                std::printf("FAILED: %s\n  again with: --seed %llu --trial %d\n",
                            qPrintable(outcome.failure), static_cast<unsigned long long>(seed),
                            trial);
            }
            std::fflush(stdout);
        }
        std::printf("\n%-44s %6s %6s %10s %10s\n", "close", "trials", "held", "exit med",
                    "exit max");
        int total = 0;
        for (const auto &[moment, tally] : tallies) {
            total += tally.trials;
            const double worst =
                tally.exitSeconds.empty()
                    ? 0
                    : *std::max_element(tally.exitSeconds.begin(), tally.exitSeconds.end());
            std::printf("%-44s %6d %6d %9.2fs %9.2fs\n", nameOf(moment), tally.trials, tally.held,
                        median(tally.exitSeconds), worst);
        }
        std::printf("%d trials, %d failed, %d engine processes left at exit; seed %llu\n", total,
                    failures, left, static_cast<unsigned long long>(seed));
        return failures == 0 ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "close campaign: %s (seed %llu)\n", error.what(),
                     static_cast<unsigned long long>(seed));
        return 2;
    }
}
