// Frames of a real popup host, on real Chromium under a display, against the local service:
//  - per frame, the time from the engine's new frame to the panel's buffer updated and its
//    repaint requested (reading the frame, finding what changed, the paint step), side by
//    side with the engine's own read-back of a frame of the same view;
//  - the frame rate of a CSS animation in a popup host and of the same page in a windowed
//    view, over the same time.
// Prints the figures and the ratios.

#include "BenchHarness.h"

#include "browser/uMainForm.h"
#include "popup/uChildForm.h"
#include "runtime/BufferPanel.h"
#include "runtime/Chromium.h"
#include "runtime/FrameSource.h"
#include "runtime/OffscreenBrowser.h"
#include "startup/Forms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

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
    SignedInProgram program;
    if (!program.ready())
        return 1;

    // A popup as large as a popup host is made, with an animation on its page.
    TChildForm *host = program.openPopup(QStringLiteral("animation-large"));
    if (!host)
        return std::fprintf(stderr, "No popup host came up.\n"), 1;
    Wait(1500);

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
    Wait(MeasureMs);
    const double seconds = clock.elapsed() / 1000.0;
    const int hostFrames = animationFrames(host->Chromium1) - hostFramesBefore;
    SetFrameTimingObserver(nullptr);
    host->Chromium1->OnPaint = paint;

    // The engine's own read-back of a frame of the same view: the render widget drawn into an
    // image (software scene graph) or its framebuffer grabbed (OpenGL).
    auto *renderWidget =
        qobject_cast<QQuickWidget *>(runtime_detail::OffscreenBrowsers().first()->renderWidget());
    std::vector<double> reference;
    QImage image(renderWidget->size() * renderWidget->devicePixelRatioF(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(renderWidget->devicePixelRatioF());
    const QString path = graphicsPath(renderWidget);
    const bool software = path == QStringLiteral("software scene graph");
    for (int i = 0; i < 60; ++i) {
        Wait(16);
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
    MainForm->Chromium1->LoadURL(program.address(QStringLiteral("/demo/animation.php")));
    WaitFor([] { return !MainForm->Chromium1->Browser().IsLoading(); });
    Wait(1500);
    const int windowedBefore = animationFrames(MainForm->Chromium1);
    clock.restart();
    Wait(MeasureMs);
    const double windowedSeconds = clock.elapsed() / 1000.0;
    const int windowedFrames = animationFrames(MainForm->Chromium1) - windowedBefore;

    const double ours = Median(total);
    const double theirs = Median(reference);
    std::printf("Rendering path: %s; view %d x %d device pixels\n", qPrintable(path), image.width(),
                image.height());
    std::printf("Popup host frames measured: %zu (paints delivered: %d)\n", total.size(), paints);
    std::printf("  read the frame             median %.3f ms  p90 %.3f ms\n", Median(read),
                Percentile(read, 0.9));
    std::printf("  changes + paint step       median %.3f ms  p90 %.3f ms\n", Median(deliver),
                Percentile(deliver, 0.9));
    std::printf("  frame to buffer updated    median %.3f ms  p90 %.3f ms\n", ours,
                Percentile(total, 0.9));
    std::printf("  waiting in the event loop  median %.3f ms  p90 %.3f ms (not counted)\n",
                Median(waiting), Percentile(waiting, 0.9));
    std::printf("Engine's own read-back       median %.3f ms  p90 %.3f ms\n", theirs,
                Percentile(reference, 0.9));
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
    return RunBenchmarkProgram(argc, argv, run);
}
