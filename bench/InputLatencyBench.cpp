// Keyboard input of a popup host against a windowed view: from a key press entering the
// application (as the window system delivers it) to the page's keydown handler, on the same
// page, side by side. The page reports each keydown in its title; both paths carry that
// report back the same way.

#include "BenchHarness.h"

#include "browser/uMainForm.h"
#include "popup/uChildForm.h"
#include "runtime/BufferPanel.h"
#include "runtime/Chromium.h"
#include "startup/Forms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <vector>

namespace {

// Presses and releases one key into `window` and times the page's keydown through the title
// its handler sets.
double pressAndTime(QWindow *window, TChromium *page, int count)
{
    const QString expected = QStringLiteral("keydown %1").arg(count);
    QElapsedTimer clock;
    clock.start();
    QTest::keyPress(window, Qt::Key_A);
    if (!WaitFor([&] { return page->Browser().Title() == expected; }, 5000))
        return -1;
    const double elapsed = clock.nsecsElapsed() / 1e6;
    QTest::keyRelease(window, Qt::Key_A);
    return elapsed;
}

const char *ReportKeydowns = "window.keydowns = 0; addEventListener('keydown', () => {"
                             " document.title = 'keydown ' + ++window.keydowns; }, true);"
                             " document.getElementById('latin').focus(); true";

int run()
{
    SignedInProgram program;
    if (!program.ready())
        return 1;
    TChildForm *host = program.openPopup(QStringLiteral("popup"));
    if (!host)
        return std::fprintf(stderr, "No popup host came up.\n"), 1;
    Evaluate(host->Chromium1, QString::fromLatin1(ReportKeydowns));

    // The same page in the main window's windowed view.
    MainForm->Chromium1->LoadURL(program.address(QStringLiteral("/demo/popup.php")));
    WaitFor([] { return !MainForm->Chromium1->Browser().IsLoading(); });
    Wait(1000);
    Evaluate(MainForm->Chromium1, QString::fromLatin1(ReportKeydowns));

    constexpr int Presses = 40;
    std::vector<double> hostTimes;
    std::vector<double> windowedTimes;
    for (int i = 1; i <= Presses; ++i) {
        host->activateWindow();
        host->Panel1->setFocus();
        WaitFor([&] { return QApplication::activeWindow() == host; }, 2000);
        Wait(30);
        const double viaHost = pressAndTime(host->windowHandle(), host->Chromium1, i);
        MainForm->activateWindow();
        WaitFor([] { return QApplication::activeWindow() == MainForm; }, 2000);
        Wait(30);
        const double windowed = pressAndTime(MainForm->windowHandle(), MainForm->Chromium1, i);
        if (viaHost < 0 || windowed < 0)
            return std::fprintf(stderr, "A key press did not reach a page (press %d).\n", i), 1;
        hostTimes.push_back(viaHost);
        windowedTimes.push_back(windowed);
    }
    const double ratio = Median(hostTimes) / Median(windowedTimes);
    std::printf("Key press to the page's keydown handler, %d presses each, alternating:\n",
                Presses);
    std::printf("  popup host     median %.2f ms  p90 %.2f ms\n", Median(hostTimes),
                Percentile(hostTimes, 0.9));
    std::printf("  windowed view  median %.2f ms  p90 %.2f ms\n", Median(windowedTimes),
                Percentile(windowedTimes, 0.9));
    std::printf("Input latency ratio: %.2fx (goal <= 1.5x: %s)\n", ratio,
                ratio <= 1.5 ? "met" : "missed");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    return RunBenchmarkProgram(argc, argv, run);
}
