#pragma once

#include "platform/Bitmap.h"
#include "runtime/PanelGeometry.h"

#include <QColor>
#include <QPainter>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <mutex>

// A panel that shows an off-screen browser: it keeps a 32-bit bitmap with bottom-up rows,
// which the browser's paint handler fills under the buffer lock, and puts it on the screen
// one to one (a buffer pixel is a device pixel) when it repaints.
//
// Threads: the buffer may be filled from any thread under the lock; the panel repaints on the
// main thread. The lock is never held across a call into the window system.
class TBufferPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TBufferPanel(QWidget *parent = nullptr);

    // Takes the buffer lock, waiting at most 5000 ms; false when it was not obtained.
    bool BeginBufferDraw();
    void EndBufferDraw();

    // Without a buffer: makes one of width × height and returns true. With one of that size:
    // false, nothing changes. Otherwise resizes it and returns true.
    bool UpdateBufferDimensions(int width, int height);
    // True when the buffer's size matches the panel's (see the implementation for the
    // rounding at a scale other than 1). With `takeLock` it takes and releases the lock itself
    // and answers false when it cannot get it.
    bool BufferIsResized(bool takeLock = true);

    int BufferWidth() const { return m_buffer.Width(); }
    int BufferHeight() const { return m_buffer.Height(); }
    int ScanlineSize() const { return m_buffer.ScanlineSize(); }
    // The start of the buffer's pixel memory (its last row); none without pixels.
    uint8_t *BufferBits() { return m_buffer.Bits(); }
    // Copies `bitmap` onto the buffer at (x, y), opaque, cut at the buffer's edges.
    void BufferDraw(int x, int y, const TBitmap &bitmap);

    // Asks for a repaint and returns at once.
    void InvalidatePanel();

    // Where the panel is and how big, in device pixels and in the browser's units.
    PanelGeometry Geometry() const { return PanelGeometry(this, m_measuredScale); }
    // The panel's scale: a forced device scale factor of the runtime when one is set; else the
    // scale measured for its window when the panel was made; else the runtime's; else 1.
    double ScreenScale() const { return Geometry().ScreenScale(); }

    QColor Color = Qt::white;
    // Answers an input method's questions about the text being edited in the panel.
    std::function<QVariant(Qt::InputMethodQuery)> InputMethodQueryHandler;

protected:
    void paintEvent(QPaintEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    static void drawRowsUpsideDown(QPainter &painter, const QImage &memory, const QRegion &region);
    static void drawFlipped(QPainter &painter, const QImage &memory, qreal ratio,
                            const QRegion &region);
    std::timed_mutex m_bufferLock;
    TBitmap m_buffer;
    bool m_hasBuffer = false;
    double m_measuredScale = 0;
};
