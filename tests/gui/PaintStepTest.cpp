// The popup host's paint step, resize loop and view answers, driven directly with small
// frames: no browser is needed for them.

#include "platform/WindowMessages.h"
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

#include <cstring>
#include <memory>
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

class PaintStep : public testing::Test
{
protected:
    PaintStep()
        : host(std::make_unique<TChildForm>(nullptr)),
          pendingResizes(host.get(), WM_APP_PENDING_RESIZE)
    {}
    ~PaintStep() override { GlobalCEFApp->ForcedDeviceScaleFactor = 0; }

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

    void paint(TCefPaintElementType kind, const std::vector<uint32_t> &pixels, int width,
               int height, std::vector<TCefRect> rects)
    {
        host->Chromium1Paint(host->Chromium1, ICefBrowser(), kind, rects.size(), rects.data(),
                             pixels.data(), width, height);
    }

    uint32_t bufferPixel(int x, int y) const
    {
        uint32_t pixel;
        const int rowFromTop = host->Panel1->BufferHeight() - 1 - y;
        std::memcpy(&pixel,
                    host->Panel1->BufferBits() + rowFromTop * host->Panel1->ScanlineSize() + x * 4,
                    4);
        return pixel;
    }

    static uint32_t bitmapPixel(const TBitmap &bitmap, int x, int y)
    {
        uint32_t pixel;
        std::memcpy(&pixel, bitmap.Scanline(y) + x * 4, 4);
        return pixel;
    }

    std::unique_ptr<TChildForm> host;
    MessageCounter pendingResizes;
};

TEST_F(PaintStep, FirstViewPaintMakesTheBufferCopiesBottomUpAndAsksForAnotherPass)
{
    const auto pixels = frame(8, 6, 1);
    paint(PET_VIEW, pixels, 8, 6, {{0, 0, 8, 6}});
    ASSERT_EQ(host->Panel1->BufferWidth(), 8);
    ASSERT_EQ(host->Panel1->BufferHeight(), 6);
    EXPECT_EQ(host->Panel1->ScanlineSize(), 32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(bufferPixel(x, y), pixels[size_t(y * 8 + x)]);
    QCoreApplication::sendPostedEvents(host.get());
    EXPECT_EQ(pendingResizes.count, 1); // the buffer was made
    EXPECT_FALSE(host->Resizing());
    EXPECT_FALSE(host->PendingResize());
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
    TCefRect where{2, 1, 3, 2};
    host->Chromium1PopupShow(host->Chromium1, ICefBrowser(), true);
    host->Chromium1PopupSize(host->Chromium1, ICefBrowser(), where);
    EXPECT_EQ(host->PopUpRect(), (TRect{2, 1, 4, 2}));

    const auto list = frame(3, 2, 7);
    paint(PET_POPUP, list, 3, 2, {{0, 0, 3, 2}});
    const TBitmap *bitmap = host->PopUpBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bufferPixel(2, 1), list[0]);
    EXPECT_EQ(bufferPixel(4, 2), list[5]);

    // Same size, one pixel dirty: the same bitmap, the rest of its content kept.
    const auto changed = frame(3, 2, 8);
    paint(PET_POPUP, changed, 3, 2, {{1, 1, 1, 1}});
    EXPECT_EQ(host->PopUpBitmap(), bitmap);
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
    EXPECT_EQ(host->PopUpBitmap()->Width(), 4);

    // Hidden: no longer drawn, and its place forgotten.
    host->Chromium1PopupShow(host->Chromium1, ICefBrowser(), false);
    EXPECT_EQ(host->PopUpRect(), TRect());
    EXPECT_FALSE(host->ShowsPopUp());
    paint(PET_VIEW, view, 8, 6, {{0, 0, 8, 6}});
    EXPECT_EQ(bufferPixel(3, 2), view[2 * 8 + 3]);
}

TEST_F(PaintStep, APopupPaintWithoutPixelsCopiesNothingAndReleasesTheLocks)
{
    paint(PET_POPUP, {}, 0, 0, {{0, 0, 0, 0}});
    ASSERT_TRUE(host->Panel1->BeginBufferDraw());
    host->Panel1->EndBufferDraw();
    EXPECT_EQ(host->PopUpBitmap()->Bits(), nullptr);
}

TEST_F(PaintStep, AResizeWhileOneIsUnderWayOnlyMarksItPending)
{
    paint(PET_VIEW, frame(8, 6, 1), 8, 6, {{0, 0, 8, 6}});
    QCoreApplication::sendPostedEvents(host.get());
    // The buffer does not match the 900 × 700 panel: a resize is sent and blocks others.
    host->RequestViewResize();
    EXPECT_TRUE(host->Resizing());
    host->RequestViewResize();
    host->RequestViewResize();
    EXPECT_TRUE(host->PendingResize());
    pendingResizes.count = 0;
    // The answering view paint settles both and asks for exactly one more pass.
    paint(PET_VIEW, frame(8, 6, 2), 8, 6, {{0, 0, 8, 6}});
    QCoreApplication::sendPostedEvents(host.get());
    EXPECT_EQ(pendingResizes.count, 1);
    EXPECT_FALSE(host->Resizing());
    EXPECT_FALSE(host->PendingResize());
}

TEST_F(PaintStep, ViewAnswersAtScaleOneAndAHalf)
{
    GlobalCEFApp->ForcedDeviceScaleFactor = 1.5f;
    const int width = host->Panel1->DeviceWidth();
    const int height = host->Panel1->DeviceHeight();
    ASSERT_EQ(width, 900 * host->Panel1->devicePixelRatioF());

    TCefRect view;
    host->Chromium1GetViewRect(host->Chromium1, ICefBrowser(), view);
    EXPECT_EQ(view.width, int(std::floor(width / 1.5)));
    EXPECT_EQ(view.height, int(std::floor(height / 1.5)));

    TCefRect list{10, 20, 101, 51};
    host->Chromium1PopupSize(host->Chromium1, ICefBrowser(), list);
    EXPECT_EQ(host->PopUpRect(), (TRect{15, 30, 165, 105}));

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

// Presses on the panel, with the times and places the window system would give them.
class ClickTracking : public PaintStep
{
protected:
    void press(Qt::MouseButton button, QPoint at, ulong time)
    {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(at),
                          host->Panel1->mapToGlobal(QPointF(at)), button, button, Qt::NoModifier);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(host->Panel1, &event);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at),
                            host->Panel1->mapToGlobal(QPointF(at)), button, Qt::NoButton,
                            Qt::NoModifier);
        release.setTimestamp(time + 5);
        QCoreApplication::sendEvent(host->Panel1, &release);
    }

    void move(QPoint to, ulong time)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(to), host->Panel1->mapToGlobal(QPointF(to)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(host->Panel1, &event);
    }

    const ulong interval = ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const int halfRect = int(QGuiApplication::styleHints()->mouseDoubleClickDistance());
};

TEST_F(ClickTracking, PressesCloseInPlaceAndTimeCountUpAndAnythingElseStartsAgain)
{
    ASSERT_GE(halfRect, 2);
    press(Qt::LeftButton, {100, 100}, 10000);
    EXPECT_EQ(host->LastClickCount(), 1);
    press(Qt::LeftButton, {102, 100}, 10000 + interval / 4);
    EXPECT_EQ(host->LastClickCount(), 2);
    press(Qt::LeftButton, {101, 102}, 10000 + interval / 2);
    EXPECT_EQ(host->LastClickCount(), 3);

    // Another button starts a new sequence.
    press(Qt::RightButton, {101, 102}, 10000 + interval * 3 / 4);
    EXPECT_EQ(host->LastClickCount(), 1);

    // A move beyond half the rectangle ends the sequence: the next press counts 1 again.
    press(Qt::LeftButton, {200, 200}, 20000);
    move({200 + halfRect + 1, 200}, 20000 + 20);
    press(Qt::LeftButton, {200, 200}, 20000 + 40);
    EXPECT_EQ(host->LastClickCount(), 1);

    // Too late after the last press.
    press(Qt::LeftButton, {200, 200}, 30000);
    press(Qt::LeftButton, {200, 200}, 30000 + interval + 1);
    EXPECT_EQ(host->LastClickCount(), 1);
}

} // namespace
