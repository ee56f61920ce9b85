// Frames of a real popup host, on real Chromium under a display, against the local service:
//  - per frame, the time from the engine's new frame to the panel's buffer updated and its
//    repaint requested (reading the frame, finding what changed, the paint step), side by
//    side with the engine's own read-back of a frame of the same view;
//  - the frame rate of a CSS animation in a popup host and of the same page in a windowed
//    view, over the same time.
// Prints the figures and the ratios.

#include "browser/Unit1.h"
#include "browser/uMainForm.h"
#include "popup/uChildForm.h"
#include "runtime/BufferPanel.h"
#include "runtime/CefApplication.h"
#include "runtime/CertificateTrust.h"
#include "runtime/Chromium.h"
#include "runtime/FrameSource.h"
#include "runtime/OffscreenBrowser.h"
#include "service/Unit2.h"
#include "startup/Forms.h"
#include "startup/Program.h"
#include "startup/Unit3.h"
#include "support/LocalService.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Waiting runs a real event loop: the engine's own tasks run on it without the pauses a
// sleeping wait would add, so the figures are those of the program.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QVariant evaluate(TChromium *component, const QString &script)
{
    // The answer may come after we stopped waiting for it.
    auto answer = std::make_shared<std::optional<QVariant>>();
    component->Browser().ExecuteJavaScript(script, [answer](const QVariant &value) {
        *answer = value;
    });
    if (!waitFor([&] { return answer->has_value(); }, 10000))
        std::fprintf(stderr, "No answer to: %s\n", qPrintable(script));
    return answer->value_or(QVariant());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// The animation page counts its animation frames in its title (pushed by the engine, so
// reading it asks nothing of the page).
int animationFrames(TChromium *component)
{
    const QString title = component->Browser().Title();
    return title.startsWith(QStringLiteral("frames ")) ? title.mid(7).toInt() : 0;
}

QString graphicsPath(QQuickWidget *renderWidget)
{
    const QSGRendererInterface *renderer = renderWidget->quickWindow()->rendererInterface();
    return renderer && renderer->graphicsApi() == QSGRendererInterface::Software
               ? QStringLiteral("software scene graph")
               : QStringLiteral("OpenGL");
}

int run()
{
    LocalService service;
    TemporaryFolder folder;
    ScopedWorkingDirectory workingDirectory(folder.path());
    ScopedEnvironment serviceHost("QUILLMERE_SERVICE_HOST", service.host());
    ScopedEnvironment configHome("XDG_CONFIG_HOME", folder.file(QStringLiteral("config")));
    ScopedEnvironment extraCa("QUILLMERE_EXTRA_CA_FILE", service.caFile());
    const QString origin = QStringLiteral("https://") + service.host();
    LoadExtraTrustedCertificates();

    ProgramWindows windows;
    splash->Timer1->stop();
    login->ui.mobile->setText(QStringLiteral("09120000000"));
    login->ui.pass->setText(QStringLiteral("quillmere"));
    Form1->show();
    Form1->hide();
    MainForm->show();
    if (!waitFor([] { return MainForm->PreparedPopupHost() && Form1->Chromium1->Initialized(); }))
        return std::fprintf(stderr, "The main browser did not start.\n"), 1;
    MainForm->Chromium1->LoadURL(origin + QStringLiteral("/demo/links.php"));
    waitFor([] { return !MainForm->Chromium1->Browser().IsLoading(); });
    wait(1000);

    if (qEnvironmentVariableIsSet("DEBUG_WINDOWED_ONLY")) {
        MainForm->Chromium1->LoadURL(origin + QStringLiteral("/demo/animation.php"));
        waitFor([] { return !MainForm->Chromium1->Browser().IsLoading(); });
        for (int i = 0; i < 5; ++i) {
            wait(1000);
            std::fprintf(stderr, "windowed title %s\n", qPrintable(MainForm->Chromium1->Browser().Title()));
        }
        return 0;
    }
    evaluate(MainForm->Chromium1,
             QStringLiteral("window.open('/demo/animation.php', 'bench', 'width=900,height=700');"
                            " true"));
    TChildForm *host = nullptr;
    waitFor([&] {
        for (TChildForm *candidate : MainForm->findChildren<TChildForm *>()) {
            if (candidate->ClientInitialized() && candidate->isVisible())
                host = candidate;
        }
        return host && !host->Chromium1->Browser().IsLoading() && !host->Resizing();
    });
    if (!host)
        return std::fprintf(stderr, "No popup host came up.\n"), 1;
    wait(1500);

    // Frames of the host, as they come.
    std::vector<double> waiting, read, deliver, total;
    SetFrameTimingObserver([&](const FrameTiming &timing) {
        waiting.push_back(timing.waitNs / 1e6);
        read.push_back(timing.readNs / 1e6);
        deliver.push_back(timing.deliverNs / 1e6);
        total.push_back((timing.readNs + timing.deliverNs) / 1e6);
    });
    int paints = 0;
    auto paint = host->Chromium1->OnPaint;
    host->Chromium1->OnPaint = [&](auto &&...args) {
        ++paints;
        paint(args...);
    };
    constexpr int MeasureMs = 4000;
    const int hostFramesBefore = animationFrames(host->Chromium1);
    QElapsedTimer clock;
    clock.start();
    wait(MeasureMs);
    const double seconds = clock.elapsed() / 1000.0;
    const int hostFrames = animationFrames(host->Chromium1) - hostFramesBefore;
    std::fprintf(stderr, "title now '%s' before %d\n", qPrintable(host->Chromium1->Browser().Title()), hostFramesBefore);
    SetFrameTimingObserver(nullptr);
    host->Chromium1->OnPaint = paint;

    // The engine's own read-back of a frame of the same view: the render widget drawn into an
    // image (software scene graph) or its framebuffer grabbed (OpenGL).
    auto *renderWidget = qobject_cast<QQuickWidget *>(runtime_detail::OffscreenBrowsers().first()->renderWidget());
    std::vector<double> reference;
    QImage image(renderWidget->size() * renderWidget->devicePixelRatioF(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(renderWidget->devicePixelRatioF());
    const QString path = graphicsPath(renderWidget);
    const bool software = path == QStringLiteral("software scene graph");
    for (int i = 0; i < 60; ++i) {
        wait(16);
        QElapsedTimer readBack;
        readBack.start();
        if (software) {
            renderWidget->render(&image);
        } else {
            image = renderWidget->grabFramebuffer();
        }
        reference.push_back(readBack.nsecsElapsed() / 1e6);
    }

    // The same page in the main window's windowed view, visible, over the same time.
    MainForm->Chromium1->LoadURL(origin + QStringLiteral("/demo/animation.php"));
    waitFor([] { return !MainForm->Chromium1->Browser().IsLoading(); });
    wait(1500);
    const int windowedBefore = animationFrames(MainForm->Chromium1);
    clock.restart();
    wait(MeasureMs);
    const double windowedSeconds = clock.elapsed() / 1000.0;
    const int windowedFrames = animationFrames(MainForm->Chromium1) - windowedBefore;

    const double ours = median(total);
    const double theirs = median(reference);
    std::printf("Rendering path: %s; view %d x %d device pixels\n", qPrintable(path),
                image.width(), image.height());
    std::printf("Popup host frames measured: %zu (paints delivered: %d)\n", total.size(), paints);
    std::printf("  read the frame             median %.3f ms  p90 %.3f ms\n", median(read),
                percentile(read, 0.9));
    std::printf("  changes + paint step       median %.3f ms  p90 %.3f ms\n", median(deliver),
                percentile(deliver, 0.9));
    std::printf("  frame to buffer updated    median %.3f ms  p90 %.3f ms\n", ours,
                percentile(total, 0.9));
    std::printf("  waiting in the event loop  median %.3f ms  p90 %.3f ms (not counted)\n",
                median(waiting), percentile(waiting, 0.9));
    std::printf("Engine's own read-back       median %.3f ms  p90 %.3f ms\n", theirs,
                percentile(reference, 0.9));
    std::printf("Frame latency ratio: %.2fx (goal <= 1.5x: %s)\n", ours / theirs,
                ours / theirs <= 1.5 ? "met" : "missed");
    std::printf("Animation frame rate: popup host %.1f fps (paints to the panel %.1f/s), "
                "windowed view %.1f fps; ratio %.2f\n",
                hostFrames / seconds, paints / seconds, windowedFrames / windowedSeconds,
                (hostFrames / seconds) / (windowedFrames / windowedSeconds));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    CreateBrowserRuntime(argc, argv);
    GlobalCEFApp->BrowserSubprocessPath = QStringLiteral(QUILLMERE_EXECUTABLE);
    int result = 1;
    if (GlobalCEFApp->StartMainProcess())
        result = run();
    DestroyBrowserRuntime();
    return result;
}
