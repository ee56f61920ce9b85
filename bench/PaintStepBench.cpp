// The popup host's paint step on a 900 × 700 frame, whole and with one 90 × 70 dirty
// rectangle, side by side with memcpy of the same bytes; and the cost of finding the changed
// tiles of a frame. Prints each figure and the ratios.

#include "popup/uChildForm.h"
#include "runtime/BufferPanel.h"
#include "runtime/CefApplication.h"
#include "runtime/Chromium.h"
#include "runtime/DirtyRects.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Width = 900;
constexpr int Height = 700;
constexpr TCefRect Small{400, 300, 90, 70};

std::vector<uint32_t> &sourceFrame()
{
    static std::vector<uint32_t> frame = [] {
        std::vector<uint32_t> pixels(size_t(Width * Height));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint32_t(i * 2654435761u) | 0xFF000000;
        return pixels;
    }();
    return frame;
}

std::unique_ptr<TChildForm> hostForm;

TChildForm &host()
{
    if (!hostForm) {
        hostForm = std::make_unique<TChildForm>(nullptr);
        hostForm->layout()->activate();
    }
    return *hostForm;
}

void paintStep(benchmark::State &state, TCefRect rect)
{
    TChildForm &form = host();
    const auto &frame = sourceFrame();
    // The first paint makes the buffer; the measured ones reuse it, as frames do.
    const TCefRect whole{0, 0, Width, Height};
    form.Chromium1Paint(form.Chromium1, ICefBrowser(), PET_VIEW, 1, &whole, frame.data(), Width,
                        Height);
    for (auto _ : state) {
        form.Chromium1Paint(form.Chromium1, ICefBrowser(), PET_VIEW, 1, &rect, frame.data(), Width,
                            Height);
        benchmark::ClobberMemory();
    }
    QCoreApplication::processEvents();
    state.SetBytesProcessed(state.iterations() * int64_t(rect.width) * rect.height * 4);
}

void BM_PaintStepWholeFrame(benchmark::State &state)
{
    paintStep(state, {0, 0, Width, Height});
}
BENCHMARK(BM_PaintStepWholeFrame);

void BM_MemcpyWholeFrame(benchmark::State &state)
{
    const auto &frame = sourceFrame();
    std::vector<uint32_t> target(frame.size());
    for (auto _ : state) {
        std::memcpy(target.data(), frame.data(), frame.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(frame.size()) * 4);
}
BENCHMARK(BM_MemcpyWholeFrame);

void BM_PaintStepSmallRect(benchmark::State &state)
{
    paintStep(state, Small);
}
BENCHMARK(BM_PaintStepSmallRect);

void BM_MemcpySmallRectRows(benchmark::State &state)
{
    const auto &frame = sourceFrame();
    std::vector<uint32_t> target(frame.size());
    for (auto _ : state) {
        for (int row = Small.y; row < Small.y + Small.height; ++row)
            std::memcpy(target.data() + row * Width + Small.x, frame.data() + row * Width + Small.x,
                        size_t(Small.width) * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Small.width) * Small.height * 4);
}
BENCHMARK(BM_MemcpySmallRectRows);

QImage frameImage(uint32_t mark)
{
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    std::memcpy(image.bits(), sourceFrame().data(), size_t(Width * Height * 4));
    for (int y = Small.y; y < Small.y + Small.height; ++y)
        for (int x = Small.x; x < Small.x + Small.width; ++x)
            image.setPixel(x, y, 0xFF000000 | mark);
    return image;
}

void BM_ChangedTilesSmallChange(benchmark::State &state)
{
    const QImage frames[2] = {frameImage(0x112233), frameImage(0x445566)};
    QImage previous = frames[0].copy();
    int next = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(UpdateChangedTiles(frames[next], previous));
        next ^= 1;
    }
}
BENCHMARK(BM_ChangedTilesSmallChange);

void BM_ChangedTilesNoChange(benchmark::State &state)
{
    const QImage frame = frameImage(0x112233);
    QImage previous = frame.copy();
    for (auto _ : state)
        benchmark::DoNotOptimize(UpdateChangedTiles(frame, previous));
}
BENCHMARK(BM_ChangedTilesNoChange);

// Keeps each benchmark's time per iteration for the ratios printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // With repetitions, the median of them; otherwise the one run.
        for (const Run &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || run.run_type == Run::RT_Iteration) {
                const std::string name = run.run_name.function_name;
                if (median || !nanoseconds.count(name)) {
                    nanoseconds[name] = run.GetAdjustedRealTime();
                    cpuNanoseconds[name] = run.GetAdjustedCPUTime();
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
    std::map<std::string, double> cpuNanoseconds;
};

void printRatio(const RecordingReporter &reporter, const char *what, const char *measured,
                const char *reference, double goal)
{
    const auto a = reporter.nanoseconds.find(measured);
    const auto b = reporter.nanoseconds.find(reference);
    if (a == reporter.nanoseconds.end() || b == reporter.nanoseconds.end())
        return;
    const double ratio = a->second / b->second;
    const double cpuRatio =
        reporter.cpuNanoseconds.at(measured) / reporter.cpuNanoseconds.at(reference);
    std::printf("%-30s %9.1f ns / %9.1f ns = %.2fx (CPU time %.2fx; goal <= %.1fx: %s)\n", what,
                a->second, b->second, ratio, cpuRatio, goal, ratio <= goal ? "met" : "missed");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CreateBrowserRuntime(argc, argv);
    QApplication application(argc, argv);
    // Five repetitions each, unless asked otherwise; the ratios use their medians.
    std::vector<char *> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    if (std::none_of(arguments.begin(), arguments.end(), [](const char *argument) {
            return std::strncmp(argument, "--benchmark_repetitions", 23) == 0;
        }))
        arguments.push_back(repetitions.data());
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nPaint step against memcpy of the same bytes (same run):\n");
    printRatio(reporter, "whole 900 x 700 frame", "BM_PaintStepWholeFrame", "BM_MemcpyWholeFrame",
               1.2);
    printRatio(reporter, "one 90 x 70 dirty rectangle", "BM_PaintStepSmallRect",
               "BM_MemcpySmallRectRows", 1.2);
    benchmark::Shutdown();
    hostForm.reset();
    DestroyBrowserRuntime();
    return 0;
}
