// The popup host's paint step, resize loop and view answers, driven directly with small
// frames: no browser is needed for them.

#include "platform/WindowMessages.h"
#include "popup/PaintState.h"
#include "popup/uChildForm.h"
#include "runtime/BufferPanel.h"
#include "runtime/CefApplication.h"
#include "runtime/Chromium.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class MessageCounter : public QObject
{
public:
    MessageCounter(QObject *target, WindowMessage message) : m_message(message)
    {
        target->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!IsWindowMessage(event, m_message))
            return false;
        ++count;
        return true; // counted, not handled: the step under test stays as it left things
    }

private:
    WindowMessage m_message;
};

// The paint state of a panel of the popup host's size, with no host around it.
class PaintStep : public testing::Test
{
protected:
    PaintStep() : state(&panel) { panel.resize(900, 700); }

    // A frame whose every pixel tells its place and the frame it belongs to.
    static std::vector<uint32_t> frame(int width, int height, uint32_t mark)
    {
        std::vector<uint32_t> pixels(size_t(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y * width + x)] =
                    0xFF000000 | mark << 16 | uint32_t(y) << 8 | uint32_t(x);
        return pixels;
    }

    // True when the paint asks for another resize pass.
    bool paint(TCefPaintElementType kind, const std::vector<uint32_t> &pixels, int width,
               int height, std::vector<TCefRect> rects)
    {
        return state.Paint(kind, rects.size(), rects.data(), pixels.data(), width, height);
    }

    uint32_t bufferPixel(int x, int y)
    {
        uint32_t pixel;
        const int rowFromTop = panel.BufferHeight() - 1 - y;
        std::memcpy(&pixel, panel.BufferBits() + rowFromTop * panel.ScanlineSize() + x * 4, 4);
        return pixel;
    }

    static uint32_t bitmapPixel(const TBitmap &bitmap, int x, int y)
    {
        uint32_t pixel;
        std::memcpy(&pixel, bitmap.Scanline(y) + x * 4, 4);
        return pixel;
    }

    TBufferPanel panel;
    TPaintState state;
};

TEST_F(PaintStep, FirstViewPaintMakesTheBufferCopiesBottomUpAndAsksForAnotherPass)
{
    const auto pixels = frame(8, 6, 1);
    EXPECT_TRUE(paint(PET_VIEW, pixels, 8, 6, {{0, 0, 8, 6}})); // the buffer was made
    ASSERT_EQ(panel.BufferWidth(), 8);
    ASSERT_EQ(panel.BufferHeight(), 6);
    EXPECT_EQ(panel.ScanlineSize(), 32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(bufferPixel(x, y), pixels[size_t(y * 8 + x)]);
    EXPECT_FALSE(state.Resizing());
    EXPECT_FALSE(state.PendingResize());
}

TEST_F(PaintStep, ALaterViewPaintCopiesOnlyItsDirtyRects)
{
    const auto first = frame(8, 6, 1);
    const auto second = frame(8, 6, 2);
    paint(PET_VIEW, first, 8, 6, {{0, 0, 8, 6}});
    paint(PET_VIEW, second, 8, 6, {{2, 1, 3, 2}, {-1, 0, 2, 2}, {7, 5, 4, 4}});
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool dirty = (x >= 2 && x < 5 && y >= 1 && y < 3) || (x == 7 && y == 5);
            EXPECT_EQ(bufferPixel(x, y), (dirty ? second : first)[size_t(y * 8 + x)])
                << x << "," << y;
        }
    }
}

TEST_F(PaintStep, PopupBitmapIsKeptWhileItsSizeStaysAndDrawnOverTheView)
{
    paint(PET_VIEW, frame(8, 6, 1), 8, 6, {{0, 0, 8, 6}});
    state.PopupShow(true);
    state.PopupSize({2, 1, 3, 2});
    EXPECT_EQ(state.PopUpRect(), (TRect{2, 1, 4, 2}));

    const auto list = frame(3, 2, 7);
    EXPECT_FALSE(paint(PET_POPUP, list, 3, 2, {{0, 0, 3, 2}}));
    const TBitmap *bitmap = state.PopUpBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bufferPixel(2, 1), list[0]);
    EXPECT_EQ(bufferPixel(4, 2), list[5]);

    // Same size, one pixel dirty: the same bitmap, the rest of its content kept.
    const auto changed = frame(3, 2, 8);
    paint(PET_POPUP, changed, 3, 2, {{1, 1, 1, 1}});
    EXPECT_EQ(state.PopUpBitmap(), bitmap);
    EXPECT_EQ(bitmapPixel(*bitmap, 0, 0), list[0]);
    EXPECT_EQ(bitmapPixel(*bitmap, 1, 1), changed[4]);

    // A view paint puts the list back over the fresh view.
    const auto view = frame(8, 6, 3);
    paint(PET_VIEW, view, 8, 6, {{0, 0, 8, 6}});
    EXPECT_EQ(bufferPixel(3, 2), changed[4]);
    EXPECT_EQ(bufferPixel(0, 0), view[0]);
    // So does a view paint without any dirty rectangle.
    paint(PET_VIEW, view, 8, 6, {});
    EXPECT_EQ(bufferPixel(3, 2), changed[4]);

    // Another size replaces the bitmap.
    paint(PET_POPUP, frame(4, 2, 9), 4, 2, {{0, 0, 4, 2}});
    EXPECT_EQ(state.PopUpBitmap()->Width(), 4);

    // Hidden: no longer drawn, and its place forgotten.
    state.PopupShow(false);
    EXPECT_EQ(state.PopUpRect(), TRect());
    EXPECT_FALSE(state.ShowsPopUp());
    paint(PET_VIEW, view, 8, 6, {{0, 0, 8, 6}});
    EXPECT_EQ(bufferPixel(3, 2), view[2 * 8 + 3]);
}

TEST_F(PaintStep, APopupPaintWithoutPixelsCopiesNothingAndReleasesTheLocks)
{
    paint(PET_POPUP, {}, 0, 0, {{0, 0, 0, 0}});
    ASSERT_TRUE(panel.BeginBufferDraw());
    panel.EndBufferDraw();
    EXPECT_EQ(state.PopUpBitmap()->Bits(), nullptr);
}

TEST_F(PaintStep, AFrameThatCannotTakeTheBufferLockIsDroppedAndLeavesTheResizeUnderWay)
{
    paint(PET_VIEW, frame(8, 6, 1), 8, 6, {{0, 0, 8, 6}});
    ASSERT_EQ(state.RequestViewResize(), TPaintState::TResizeStep::Resize);
    state.RequestViewResize();
    // Another thread holds the buffer past the paint step's 5000 ms wait.
    std::mutex release;
    release.lock();
    std::atomic<bool> holding = false;
    std::thread holder([&] {
        if (!panel.BeginBufferDraw())
            return;
        holding = true;
        release.lock();
        panel.EndBufferDraw();
        release.unlock();
    });
    while (!holding)
        std::this_thread::yield();
    const auto second = frame(8, 6, 2);
    EXPECT_FALSE(paint(PET_VIEW, second, 8, 6, {{0, 0, 8, 6}}));
    release.unlock();
    holder.join();
    EXPECT_NE(bufferPixel(0, 0), second[0]);
    EXPECT_TRUE(state.Resizing());
    EXPECT_TRUE(state.PendingResize());
}

TEST_F(PaintStep, AResizeWhileOneIsUnderWayOnlyMarksItPending)
{
    paint(PET_VIEW, frame(8, 6, 1), 8, 6, {{0, 0, 8, 6}});
    // The buffer does not match the 900 × 700 panel: a resize is sent and blocks others.
    EXPECT_EQ(state.RequestViewResize(), TPaintState::TResizeStep::Resize);
    EXPECT_TRUE(state.Resizing());
    EXPECT_EQ(state.RequestViewResize(), TPaintState::TResizeStep::Pending);
    EXPECT_EQ(state.RequestViewResize(), TPaintState::TResizeStep::Pending);
    EXPECT_TRUE(state.PendingResize());
    // The answering view paint settles both and asks for exactly one more pass.
    EXPECT_TRUE(paint(PET_VIEW, frame(8, 6, 2), 8, 6, {{0, 0, 8, 6}}));
    EXPECT_FALSE(state.Resizing());
    EXPECT_FALSE(state.PendingResize());
}

TEST_F(PaintStep, ABufferOfThePanelsSizeOnlyNeedsAFreshFrame)
{
    const int width = panel.Geometry().DeviceWidth();
    const int height = panel.Geometry().DeviceHeight();
    const std::vector<uint32_t> pixels(size_t(width * height), 0xFF102030);
    // The first paint makes the buffer, so it asks for a pass; that pass finds the sizes equal.
    EXPECT_TRUE(paint(PET_VIEW, pixels, width, height, {{0, 0, width, height}}));
    EXPECT_EQ(state.RequestViewResize(), TPaintState::TResizeStep::Repaint);
    EXPECT_FALSE(state.Resizing());
    EXPECT_FALSE(paint(PET_VIEW, pixels, width, height, {}));
}

// The host's own handlers around its paint state.
class HostPaint : public testing::Test
{
protected:
    HostPaint()
        : host(std::make_unique<TChildForm>(nullptr)),
          pendingResizes(host.get(), WM_APP_PENDING_RESIZE)
    {}
    ~HostPaint() override { GlobalCEFApp->ForcedDeviceScaleFactor = 0; }

    std::unique_ptr<TChildForm> host;
    MessageCounter pendingResizes;
};

TEST_F(HostPaint, APaintThatAsksForAnotherPassPostsItToTheHost)
{
    const std::vector<uint32_t> pixels(8 * 6, 0xFF000000);
    const TCefRect whole{0, 0, 8, 6};
    host->Chromium1Paint(host->Chromium1, ICefBrowser(), PET_VIEW, 1, &whole, pixels.data(), 8, 6);
    QCoreApplication::sendPostedEvents(host.get());
    EXPECT_EQ(pendingResizes.count, 1);
    // The same size again, still not the panel's: the loop goes on.
    host->Chromium1Paint(host->Chromium1, ICefBrowser(), PET_POPUP, 1, &whole, pixels.data(), 8, 6);
    QCoreApplication::sendPostedEvents(host.get());
    EXPECT_EQ(pendingResizes.count, 1); // a list's paint never does
}

TEST_F(HostPaint, ViewAnswersAtScaleOneAndAHalf)
{
    GlobalCEFApp->ForcedDeviceScaleFactor = 1.5f;
    const int width = host->Panel1->Geometry().DeviceWidth();
    const int height = host->Panel1->Geometry().DeviceHeight();
    ASSERT_EQ(width, 900 * host->Panel1->devicePixelRatioF());

    TCefRect view;
    host->Chromium1GetViewRect(host->Chromium1, ICefBrowser(), view);
    EXPECT_EQ(view.width, int(std::floor(width / 1.5)));
    EXPECT_EQ(view.height, int(std::floor(height / 1.5)));

    TCefRect list{10, 20, 101, 51};
    host->Chromium1PopupSize(host->Chromium1, ICefBrowser(), list);
    EXPECT_EQ(host->PaintState().PopUpRect(), (TRect{15, 30, 165, 105}));

    TCefScreenInfo screen;
    bool answered = false;
    host->Chromium1GetScreenInfo(host->Chromium1, ICefBrowser(), screen, answered);
    EXPECT_TRUE(answered);
    EXPECT_FLOAT_EQ(screen.device_scale_factor, 1.5f);
    EXPECT_EQ(screen.rect.width, view.width);
    EXPECT_EQ(screen.available_rect.height, view.height);

    // A point left of the view is rounded down: -1 logical is -2 device pixels.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    host->Chromium1GetScreenPoint(host->Chromium1, ICefBrowser(), 0, 0, x0, y0, answered);
    host->Chromium1GetScreenPoint(host->Chromium1, ICefBrowser(), -1, 10, x1, y1, answered);
    EXPECT_EQ(x1 - x0, -2);
    EXPECT_EQ(y1 - y0, 15);
}

} // namespace
