// Reading the pictures of an off-screen browser's widgets: each new picture handed over once,
// on a later turn of the event loop, with the widget's own pixels, and nothing while the widget
// draws nothing new. Plain widgets and Qt Quick widgets (how the engine's render widget draws)
// on a window that never reaches the screen, as a hidden view's.

#include "runtime/FrameSource.h"

#include <QCoreApplication>
#include <QPainter>
#include <QQuickWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using runtime_detail::FrameSource;

// A widget that paints itself in one colour and counts its paint events.
class SolidWidget : public QWidget
{
public:
    using QWidget::QWidget;
    QColor colour = Qt::red;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), colour);
    }
};

// A window that is laid out and painted as on the screen but never put there.
template <typename Widget> Widget *hiddenWindowOf(QWidget &window)
{
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(120, 80);
    auto *widget = new Widget(&window);
    widget->resize(120, 80);
    return widget;
}

class FrameSources : public testing::Test
{
protected:
    // Runs the event loop for `ms`, or until `condition` holds.
    static bool waitFor(const std::function<bool()> &condition, int ms = 5000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    QList<QImage> frames;
    FrameSource::Delivery keep = [this](const QImage &frame) { frames.append(frame.copy()); };
};

TEST_F(FrameSources, ARequestedFrameComesOnceOnALaterTurnWithTheWidgetsPixels)
{
    QWidget window;
    SolidWidget *widget = hiddenWindowOf<SolidWidget>(window);
    window.show();
    ASSERT_TRUE(waitFor([&] { return widget->paints > 0; })); // drawn once, before the source
    FrameSource source(widget, keep);

    source.requestFrame();
    source.requestFrame(); // folded into the first
    EXPECT_TRUE(frames.isEmpty()) << "read inside the caller";
    ASSERT_TRUE(waitFor([&] { return !frames.isEmpty(); }));
    QTest::qWait(200);
    ASSERT_EQ(frames.size(), 1);
    const QImage &frame = frames.first();
    EXPECT_EQ(frame.size(), widget->size() * widget->devicePixelRatioF());
    EXPECT_EQ(frame.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(frame.pixelColor(frame.width() - 1, frame.height() - 1), QColor(Qt::red));
}

TEST_F(FrameSources, AWidgetThatPaintsAnnouncesAFrameAndReadingItIsNoNewOne)
{
    QWidget window;
    SolidWidget *widget = hiddenWindowOf<SolidWidget>(window);
    window.show();
    FrameSource source(widget, keep);
    ASSERT_TRUE(waitFor([&] { return !frames.isEmpty(); })); // its first paint
    frames.clear();

    // Idle: reading the last picture drew the widget once more, which is not a picture.
    QTest::qWait(300);
    EXPECT_TRUE(frames.isEmpty());

    widget->colour = Qt::blue;
    widget->update();
    ASSERT_TRUE(waitFor([&] { return !frames.isEmpty(); }));
    QTest::qWait(300);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first().pixelColor(10, 10), QColor(Qt::blue));
}

TEST_F(FrameSources, AQtQuickWidgetsFrameIsTheSceneItDraws)
{
    QWidget window;
    auto *quick = hiddenWindowOf<QQuickWidget>(window);
    quick->setResizeMode(QQuickWidget::SizeRootObjectToView);
    quick->setClearColor(QColor(0x12, 0x34, 0x56));
    window.show();
    FrameSource source(quick, keep);
    source.requestFrame();
    ASSERT_TRUE(waitFor([&] {
        return !frames.isEmpty() && frames.last().pixelColor(20, 20) == QColor(0x12, 0x34, 0x56);
    })) << (frames.isEmpty() ? "no frame" : "another colour");
    EXPECT_EQ(frames.last().size(), quick->size() * quick->devicePixelRatioF());

    // A new scene is a new picture.
    frames.clear();
    quick->setClearColor(QColor(0x65, 0x43, 0x21));
    quick->update();
    ASSERT_TRUE(waitFor([&] {
        return !frames.isEmpty() && frames.last().pixelColor(20, 20) == QColor(0x65, 0x43, 0x21);
    }));
}

TEST_F(FrameSources, AWidgetThatGoesEndsItsSourceQuietly)
{
    QWidget window;
    SolidWidget *widget = hiddenWindowOf<SolidWidget>(window);
    window.show();
    FrameSource source(widget, keep);
    ASSERT_TRUE(waitFor([&] { return !frames.isEmpty(); }));
    frames.clear();
    source.requestFrame();
    delete widget; // before the read it asked for
    QTest::qWait(200);
    EXPECT_TRUE(frames.isEmpty());
    EXPECT_EQ(source.widget(), nullptr);
}

} // namespace
