#pragma once

// Internal to the browser component layer. Thread: main (the engine's user-interface thread
// is the application's main thread).

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

// How long one frame of an off-screen browser took, for the benchmarks: from the engine
// announcing it to the read starting (waiting in the event loop), reading its pixels, and
// handing it over (finding what changed and running the paint handler).
struct FrameTiming
{
    qint64 waitNs = 0;
    qint64 readNs = 0;
    qint64 deliverNs = 0;
    QWidget *widget = nullptr;
};
using FrameTimingObserver = std::function<void(const FrameTiming &)>;
void SetFrameTimingObserver(FrameTimingObserver observer);

namespace runtime_detail {

// Reads the pictures of one widget of the engine (the render widget of a hidden view, or the
// widget of an open drop-down list) and hands each new picture over once, on a later turn of
// the event loop. The engine draws only when something changed, so an idle page costs
// nothing. Pictures are 4 bytes a pixel, rows top to bottom, one pixel per device pixel.
//
// How a picture is read depends on how Qt Quick draws:
//  - software scene graph: the render widget already holds the frame as an image; it is
//    taken without copying, by rendering the widget into a device that keeps the image the
//    widget draws itself with;
//  - OpenGL: the frame is read back from the render target right after the scene graph has
//    recorded it, without drawing it again;
//  - any other widget: drawn into an image of our own.
class FrameSource : public QObject
{
    Q_OBJECT
public:
    using Delivery = std::function<void(const QImage &frame)>;
    FrameSource(QWidget *widget, Delivery deliver);
    ~FrameSource() override;

    QWidget *widget() const { return m_widget; }
    // Reads the widget's current picture again and hands it over.
    void requestFrame();

    class Reader;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleCapture();
    void capture();
    QImage readFrame();

    QPointer<QWidget> m_widget;
    Delivery m_deliver;
    std::unique_ptr<Reader> m_reader;
    bool m_capturePending = false;
    bool m_reading = false;
    qint64 m_announcedAt = 0;
};

} // namespace runtime_detail
