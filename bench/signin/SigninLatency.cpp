// How long sign-in takes to show the start page, on the rendering path this process uses
// (QUILLMERE_RENDERING), against two yardsticks measured in the same process:
//
//   signin   the real windows: splash show step, hand-over, then a click on the login
//            window's enter button; the main window comes up with the signed-in start page
//   floor    an already visible browser window navigating to the same address
//   created  a browser window made at the click, starting on that address
//
// For each: click (or load) -> the start page's request reaches the local service, and
// click -> the start page's colour is on the X screen. Prints a table and one JSON line
// ("result: {...}") that bench/signin-latency reads. Run under X (Xvfb) with 24-bit colour.

#include "browser/uMainForm.h"
#include "runtime/CEFWindowParent.h"
#include "runtime/CefApplication.h"
#include "runtime/CertificateTrust.h"
#include "runtime/Chromium.h"
#include "runtime/RenderingPath.h"
#include "service/Credentials.h"
#include "service/ServiceEndpoints.h"
#include "service/Unit2.h"
#include "startup/Forms.h"
#include "startup/Program.h"
#include "startup/Unit3.h"
#include "support/LocalService.h"
#include "support/ScreenWatch.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

using Clock = ScreenWatch::Clock;

const QString Mobile = QStringLiteral("09120000000");
const QString Password = QStringLiteral("quillmere");
constexpr quint32 StartPageColour = 0x123456;
const QSize BrowserWindowSize(1024, 800);

double seconds(Clock::time_point t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

double milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Runs the event loop, as the program does, until `done` or the time is up. (QTest's waits
// sleep between turns, which holds up the engine's tasks on this thread.)
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void settle(int ms)
{
    runUntil([] { return false; }, ms);
}

QPoint screenCentre()
{
    return QGuiApplication::primaryScreen()->geometry().center();
}

struct Sample
{
    double requestMs = NAN;
    double paintedMs = NAN;
};

class Bench
{
public:
    Bench()
        : m_workingDirectory(m_folder.path()),
          m_serviceHost("QUILLMERE_SERVICE_HOST", m_service.host()),
          m_configHome("XDG_CONFIG_HOME", m_folder.file(QStringLiteral("config"))),
          m_extraCa("QUILLMERE_EXTRA_CA_FILE", m_service.caFile())
    {
        LoadExtraTrustedCertificates();
        // The start page in one colour that nothing else on the screen has, with some
        // Persian text at the top as the real page has.
        m_service.setReply(
            QStringLiteral("/appdelphi/index.php"),
            QJsonObject{{QStringLiteral("headers"),
                         QJsonArray{QJsonArray{QStringLiteral("Content-Type"),
                                               QStringLiteral("text/html; charset=UTF-8")}}},
                        {QStringLiteral("body"),
                         QStringLiteral("<!DOCTYPE html><html lang='fa' dir='rtl'><head>"
                                        "<meta charset='utf-8'><title>سامانه</title></head>"
                                        "<body style='margin:0;background:#123456;color:#fff;"
                                        "font:22px sans-serif'><p>سامانه جامع اطلاعات املاک"
                                        "</p></body></html>")}});
        SaveTextLine(QLatin1String(MobileNumberFileName), Mobile);
        SaveTextLine(QLatin1String(PasswordFileName), ProtectPassword(Password));
    }

    QString startPage() const { return SignedInStartPageAddress(Mobile, Password); }

    // The request for the start page that arrived last, in seconds of the steady clock.
    std::optional<double> startPageRequestTime()
    {
        const auto requests = m_service.requestsFor(QStringLiteral("/appdelphi/index.php"));
        if (requests.isEmpty())
            return std::nullopt;
        return requests.last().at;
    }

    Sample finish(Clock::time_point start, const ScreenWatch &watch)
    {
        Sample sample;
        if (runUntil([&] { return watch.seen(); }, 15000))
            sample.paintedMs = milliseconds(start, watch.seenAt());
        if (const std::optional<double> at = startPageRequestTime())
            sample.requestMs = 1000.0 * (*at - seconds(start));
        return sample;
    }

    Sample signIn()
    {
        settle(500);
        ProgramWindows windows;
        windows.showMainWindow();
        if (!runUntil([] { return login->isVisible() && MainForm->Chromium1->Initialized(); },
                      15000))
            return {};
        settle(1000);
        m_service.clearLog();
        ScreenWatch watch(screenCentre(), StartPageColour);
        const Clock::time_point click = Clock::now();
        QTest::mouseClick(login->ui.loginBTN, Qt::LeftButton);
        const Sample sample = finish(click, watch);
        return sample;
    }

    Sample floor()
    {
        BrowserWindow visible(PreloaderPageAddress());
        settle(1000);
        m_service.clearLog();
        ScreenWatch watch(screenCentre(), StartPageColour);
        const Clock::time_point load = Clock::now();
        visible.chromium->LoadURL(startPage());
        return finish(load, watch);
    }

    Sample createdAtClick()
    {
        settle(500); // the windows of the run before are off the screen
        m_service.clearLog();
        ScreenWatch watch(screenCentre(), StartPageColour);
        const Clock::time_point click = Clock::now();
        BrowserWindow window(startPage());
        return finish(click, watch);
    }

private:
    // A browser window of its own, centred, showing `address`.
    struct BrowserWindow
    {
        explicit BrowserWindow(const QString &address)
        {
            window.setWindowTitle(QStringLiteral("bench"));
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(parent);
            chromium->DefaultUrl = address;
            window.resize(BrowserWindowSize);
            window.move(screenCentre() - window.rect().center());
            window.show();
            runUntil([this] { return chromium->CreateBrowser(parent); }, 15000);
            runUntil([this] { return chromium->Initialized(); }, 15000);
        }

        QWidget window;
        TCEFWindowParent *parent = new TCEFWindowParent(&window);
        TChromium *chromium = new TChromium(&window);
    };

    TemporaryFolder m_folder;
    ScopedWorkingDirectory m_workingDirectory;
    LocalService m_service;
    ScopedEnvironment m_serviceHost;
    ScopedEnvironment m_configHome;
    ScopedEnvironment m_extraCa;
};

double median(QList<double> values)
{
    values.removeIf([](double v) { return std::isnan(v); });
    if (values.isEmpty())
        return NAN;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Series
{
    QList<double> request;
    QList<double> painted;

    void add(const Sample &sample)
    {
        request.append(sample.requestMs);
        painted.append(sample.paintedMs);
    }

    QJsonObject json() const
    {
        auto array = [](const QList<double> &values) {
            QJsonArray out;
            for (double v : values)
                out.append(std::isnan(v) ? QJsonValue() : QJsonValue(std::round(v * 10) / 10));
            return out;
        };
        return {{QStringLiteral("request_ms"), median(request)},
                {QStringLiteral("painted_ms"), median(painted)},
                {QStringLiteral("request_runs"), array(request)},
                {QStringLiteral("painted_runs"), array(painted)}};
    }
};

int runBench(int runs)
{
    Bench bench;
    Series signin;
    Series floor;
    Series created;
    // Interleaved, so that a busy moment of the machine spreads over all three.
    for (int run = 0; run < runs; ++run) {
        signin.add(bench.signIn());
        floor.add(bench.floor());
        created.add(bench.createdAtClick());
        std::fprintf(stderr, "run %d/%d: signin %.0f ms, floor %.0f ms, created %.0f ms\n", run + 1,
                     runs, signin.painted.last(), floor.painted.last(), created.painted.last());
    }

    const RenderingPath automatic =
        ChooseRenderingPath(RenderingSetting::ByMachine, ProbeGraphics).path;
    const QJsonObject result{
        {QStringLiteral("path"), RenderingPathName(CurrentRenderingPath())},
        {QStringLiteral("automatic_path"), RenderingPathName(automatic)},
        {QStringLiteral("runs"), runs},
        {QStringLiteral("signin"), signin.json()},
        {QStringLiteral("floor"), floor.json()},
        {QStringLiteral("created"), created.json()},
    };
    std::printf("%-8s %-8s %12s %12s\n", "path", "variant", "request ms", "painted ms");
    for (const auto &[name, series] : {std::pair{"signin", &signin}, std::pair{"floor", &floor},
                                       std::pair{"created", &created}}) {
        std::printf("%-8s %-8s %12.1f %12.1f\n",
                    qPrintable(RenderingPathName(CurrentRenderingPath())), name,
                    median(series->request), median(series->painted));
    }
    std::printf("result: %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
}

// One browser made at the click in a process where no browser has existed yet: what the
// program would pay at sign-in if it did not start the main window's browser beforehand.
// In the process of runBench the engine has warm renderers by then, which makes a browser
// made at the click cheaper than it would be in the program.
int runFreshCreated()
{
    Bench bench;
    settle(1000);
    const Sample sample = bench.createdAtClick();
    std::fprintf(stderr, "fresh process: created %.0f ms\n", sample.paintedMs);
    const QJsonObject result{
        {QStringLiteral("request_ms"),
         std::isnan(sample.requestMs) ? QJsonValue() : QJsonValue(sample.requestMs)},
        {QStringLiteral("painted_ms"),
         std::isnan(sample.paintedMs) ? QJsonValue() : QJsonValue(sample.paintedMs)},
    };
    std::printf("fresh: %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return std::isnan(sample.paintedMs) ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 7;
    bool freshCreated = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[i + 1]));
        if (QByteArray(argv[i]) == "--fresh-created")
            freshCreated = true;
    }
    CreateBrowserRuntime(argc, argv);
    GlobalCEFApp->BrowserSubprocessPath = QStringLiteral(QUILLMERE_EXECUTABLE);
    int result = 1;
    if (GlobalCEFApp->StartMainProcess()) {
        // The engine's global context comes up on the first turn of the event loop.
        runUntil([] { return GlobalCEFApp->GlobalContextInitialized(); }, 5000);
        result = freshCreated ? runFreshCreated() : runBench(runs);
    } else {
        result = GlobalCEFApp->ExitCode();
    }
    DestroyBrowserRuntime();
    return result;
}
