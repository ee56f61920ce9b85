#include "runtime/BufferPanel.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>

#include <chrono>
#include <cmath>

namespace {

constexpr std::chrono::milliseconds BufferLockTimeout(5000);

} // namespace

TBufferPanel::TBufferPanel(QWidget *parent) : QWidget(parent)
{
    // The panel paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    if (QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        m_measuredScale = screen->devicePixelRatio();
}

bool TBufferPanel::BeginBufferDraw()
{
    return m_bufferLock.try_lock_for(BufferLockTimeout);
}

void TBufferPanel::EndBufferDraw()
{
    m_bufferLock.unlock();
}

bool TBufferPanel::UpdateBufferDimensions(int width, int height)
{
    if (m_hasBuffer && m_buffer.Width() == width && m_buffer.Height() == height)
        return false;
    m_buffer.SetSize(width, height);
    m_hasBuffer = true;
    return true;
}

bool TBufferPanel::BufferIsResized(bool takeLock)
{
    if (!PanelGeometry::HasRuntime())
        return false;
    if (takeLock && !BeginBufferDraw())
        return false;
    bool matches = false;
    if (m_hasBuffer) {
        const PanelGeometry geometry = Geometry();
        const double scale = geometry.ScreenScale();
        const int width = geometry.DeviceWidth();
        const int height = geometry.DeviceHeight();
        if (scale == 1.0) {
            matches = m_buffer.Width() == width && m_buffer.Height() == height;
        } else {
            // The browser's view is a whole number of logical units, so at another scale the
            // buffer may fall short of the panel by less than one unit. The engine makes a
            // view's frame the view's size times the scale rounded to the nearest pixel.
            matches = m_buffer.Width() == FrameSizeForView(ScaleToLogical(width, scale), scale) &&
                      m_buffer.Height() == FrameSizeForView(ScaleToLogical(height, scale), scale);
        }
    }
    if (takeLock)
        EndBufferDraw();
    return matches;
}

void TBufferPanel::BufferDraw(int x, int y, const TBitmap &bitmap)
{
    if (m_hasBuffer)
        m_buffer.Draw(x, y, bitmap);
}

void TBufferPanel::InvalidatePanel()
{
    // A repaint request is only queued (and repeated requests fold into one); from another
    // thread the request itself travels through the event loop.
    if (thread() == QThread::currentThread())
        update();
    else
        QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void TBufferPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    std::unique_lock lock(m_bufferLock, BufferLockTimeout);
    const QImage memory = lock.owns_lock() ? m_buffer.MemoryImage() : QImage();
    if (memory.isNull()) {
        painter.fillRect(event->rect(), Color);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    if (ratio == 1.0)
        drawRowsUpsideDown(painter, memory, event->region());
    else
        drawFlipped(painter, memory, ratio, event->region());
    // Whatever the buffer does not cover shows the panel's colour.
    const QRegion uncovered =
        event->region() - QRect(0, 0, int(memory.width() / ratio), int(memory.height() / ratio));
    for (const QRect &area : uncovered)
        painter.fillRect(area, Color);
}

// The buffer's rows lie bottom-up in memory. One buffer pixel to one device pixel: each row is
// drawn on its own, untransformed, which Qt does as a plain copy (a painter that flips the
// whole image blends every pixel through its scaling path, three times the cost).
void TBufferPanel::drawRowsUpsideDown(QPainter &painter, const QImage &memory,
                                      const QRegion &region)
{
    const QRect buffer(QPoint(0, 0), memory.size());
    for (const QRect &area : region) {
        const QRect covered = area & buffer;
        for (int y = covered.top(); y <= covered.bottom(); ++y)
            painter.drawImage(QPoint(covered.left(), y), memory,
                              QRect(covered.left(), memory.height() - 1 - y, covered.width(), 1));
    }
}

// On a scaled screen, the image over that memory is drawn flipped, one buffer pixel to one
// device pixel, from the top-left corner.
void TBufferPanel::drawFlipped(QPainter &painter, const QImage &memory, qreal ratio,
                               const QRegion &region)
{
    QImage pixels = memory;
    pixels.setDevicePixelRatio(ratio);
    const qreal logicalHeight = memory.height() / ratio;
    painter.setTransform(QTransform(1, 0, 0, -1, 0, logicalHeight));
    for (const QRect &area : region) {
        const QRectF target(area.x(), logicalHeight - area.y() - area.height(), area.width(),
                            area.height());
        const QRectF source(target.x() * ratio, target.y() * ratio, target.width() * ratio,
                            target.height() * ratio);
        painter.drawImage(target, pixels, source);
    }
    painter.resetTransform();
}

QVariant TBufferPanel::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImEnabled)
        return true;
    if (InputMethodQueryHandler) {
        const QVariant answer = InputMethodQueryHandler(query);
        if (answer.isValid())
            return answer;
    }
    return QWidget::inputMethodQuery(query);
}
