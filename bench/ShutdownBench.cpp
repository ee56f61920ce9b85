// The real program, signed in against the local service, closed the way a window manager
// closes a window: the time from the close request to the process's end, with two popup hosts
// open and with none, side by side. Runs under a display (Xvfb) with xdotool.

#include "service/Credentials.h"
#include "support/LocalService.h"
#include "support/TemporaryFolder.h"
#include "support/WindowClose.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString LoginWindowTitle = QStringLiteral("ورود به نرم افزار Quillmere");

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

void clickIn(uint32_t window, QPoint point)
{
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("--window"),
                       QString::number(window), QString::number(point.x()),
                       QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// One run: sign in, open `popups` popup hosts (0, 1 or 2), close; milliseconds to the end.
double closeWithPopups(int popups)
{
    TemporaryFolder folder;
    LocalService service;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.file(QStringLiteral("config")));
    environment.insert(QStringLiteral("QUILLMERE_SERVICE_HOST"), service.host());
    environment.insert(QStringLiteral("QUILLMERE_EXTRA_CA_FILE"), service.caFile());
    environment.insert(QStringLiteral("QUILLMERE_DIALOG_LOG"),
                       folder.file(QStringLiteral("dialogs")));
    {
        const ScopedEnvironment configHome("XDG_CONFIG_HOME",
                                           folder.file(QStringLiteral("config")));
        const ScopedWorkingDirectory workingDirectory(folder.path());
        SaveTextLine(QLatin1String(MobileNumberFileName), QStringLiteral("09120000000"));
        SaveTextLine(QLatin1String(PasswordFileName), ProtectPassword(QStringLiteral("quillmere")));
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder.path());
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program.start(QStringLiteral(QUILLMERE_EXECUTABLE), QStringList());
    uint32_t login = 0;
    uint32_t main = 0;
    const auto requested = [&](const char *path) {
        return !service.requestsFor(QString::fromLatin1(path)).isEmpty();
    };
    bool ready = program.waitForStarted(10000) &&
                 waitUntil([&] { return (login = FindVisibleWindow(LoginWindowTitle, 0)) != 0; });
    if (ready) {
        QThread::msleep(500);
        clickIn(login, QPoint(212, 312));
        ready = waitUntil([&] { return requested("/appdelphi/index.php"); }) && waitUntil([&] {
                    return (main = FindVisibleWindow(QStringLiteral("Quillmere"), 1024)) != 0;
                });
    }
    if (ready && popups > 0) {
        QThread::msleep(1500);
        clickIn(main, QPoint(120, 282));
        ready = waitUntil([&] { return requested("/demo/links.php"); });
        const int links[] = {222, 295};
        const int widths[] = {420, 640};
        for (int i = 0; ready && i < popups; ++i) {
            QThread::msleep(1500);
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("windowraise"), QString::number(main)});
            QThread::msleep(200);
            clickIn(main, QPoint(120, links[i]));
            ready = waitUntil(
                [&] { return FindVisibleWindow(QStringLiteral("پنجره بازشو"), widths[i]) != 0; });
        }
    }
    QThread::msleep(1000);
    double elapsed = -1;
    if (ready && SendDeleteWindow(main)) {
        QElapsedTimer clock;
        clock.start();
        if (program.waitForFinished(20000) && program.exitStatus() == QProcess::NormalExit &&
            program.exitCode() == 0)
            elapsed = clock.nsecsElapsed() / 1e6;
    }
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
    }
    return elapsed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<double> none;
    std::vector<double> two;
    for (int run = 0; run < runs; ++run) {
        const double withNone = closeWithPopups(0);
        const double withTwo = closeWithPopups(2);
        if (withNone < 0 || withTwo < 0) {
            std::fprintf(stderr, "A run did not end as it should (run %d).\n", run + 1);
            return 1;
        }
        none.push_back(withNone);
        two.push_back(withTwo);
        std::fprintf(stderr, "run %d: no popup host %.0f ms, two popup hosts %.0f ms\n", run + 1,
                     withNone, withTwo);
    }
    std::printf("Close request to process exit, %d runs each, alternating:\n", runs);
    std::printf("  no popup host open    median %.0f ms  (min %.0f, max %.0f)\n", median(none),
                *std::min_element(none.begin(), none.end()),
                *std::max_element(none.begin(), none.end()));
    std::printf("  two popup hosts open  median %.0f ms  (min %.0f, max %.0f)\n", median(two),
                *std::min_element(two.begin(), two.end()),
                *std::max_element(two.begin(), two.end()));
    std::printf("Shutdown with two popup hosts: goal <= 1000 ms: %s; ratio to none %.2fx\n",
                median(two) <= 1000 ? "met" : "missed", median(two) / median(none));
    return 0;
}
