#include "runtime/FrameSource.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstring>

namespace {

FrameTimingObserver timingObserver;

qint64 monotonicNs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.nsecsElapsed();
}

} // namespace

void SetFrameTimingObserver(FrameTimingObserver observer)
{
    timingObserver = std::move(observer);
}

namespace runtime_detail {

namespace {

// A paint engine that keeps the image it is asked to draw instead of drawing it. The
// software scene graph's render widget paints itself by drawing its frame image, so rendering
// the widget into this device hands over that image, shared rather than copied.
class ImageKeepingEngine : public QPaintEngine
{
public:
    ImageKeepingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &image, const QRectF &,
                   Qt::ImageConversionFlags) override
    {
        if (kept.isNull() || image.width() * image.height() > kept.width() * kept.height())
            kept = image;
    }
    Type type() const override { return QPaintEngine::User; }

    QImage kept;
};

class ImageKeepingDevice : public QPaintDevice
{
public:
    explicit ImageKeepingDevice(const QWidget *widget) : m_widget(widget) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QImage take()
    {
        QImage image;
        image.swap(m_engine.kept);
        return image;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_widget->width();
        case PdmHeight:
            return m_widget->height();
        case PdmDevicePixelRatio:
            return int(m_widget->devicePixelRatioF());
        case PdmDevicePixelRatioScaled:
            return int(m_widget->devicePixelRatioF() * devicePixelRatioFScale());
        case PdmWidthMM:
            return m_widget->widthMM();
        case PdmHeightMM:
            return m_widget->heightMM();
        case PdmNumColors:
            return m_widget->colorCount();
        case PdmDepth:
            return m_widget->depth();
        case PdmDpiX:
            return m_widget->logicalDpiX();
        case PdmDpiY:
            return m_widget->logicalDpiY();
        case PdmPhysicalDpiX:
            return m_widget->physicalDpiX();
        case PdmPhysicalDpiY:
            return m_widget->physicalDpiY();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // The exact ratio, asked before the scaled one, in two halves.
        case PdmDevicePixelRatioF_EncodedA:
        case PdmDevicePixelRatioF_EncodedB:
            return encodeMetricF(metric, m_widget->devicePixelRatioF());
#endif
        }
        return 0;
    }

private:
    const QWidget *m_widget;
    mutable ImageKeepingEngine m_engine;
};

// The device a widget's paint event draws into, as Qt tells the painter it opens: the window's
// backing store when the window repaints, another device when the widget is rendered there
// (a read, a grab). Qt answers this only to QWidget's own kind.
class PaintTarget : public QWidget
{
public:
    static const QPaintDevice *of(const QWidget *widget)
    {
        return (widget->*(&PaintTarget::redirected))(nullptr);
    }
};

// A paint event on its way into the backing store of a window that is never on the screen
// (a hidden view's window).
bool paintsIntoHiddenBackingStore(const QWidget *widget)
{
    const QWidget *window = widget->window();
    if (!window->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    QBackingStore *store = window->backingStore();
    return store && PaintTarget::of(widget) == store->paintDevice();
}

bool drawsWithSoftwareSceneGraph(QQuickWidget *widget)
{
    QSGRendererInterface *renderer = widget->quickWindow()->rendererInterface();
    return renderer && renderer->graphicsApi() == QSGRendererInterface::Software;
}

} // namespace

class FrameSource::Reader
{
public:
    virtual ~Reader() = default;
    // The current picture; empty when there is none yet.
    virtual QImage read() = 0;
    // Whether the widget's paint events announce new pictures.
    virtual bool followsPaintEvents() const { return true; }
    // Whether the widget's paint into its window's backing store does nothing but copy the
    // picture there: in a hidden window nobody sees that copy, so such a paint is only a
    // signal.
    virtual bool paintOnlyCopiesThePicture() const { return false; }
    // Time spent reading the current picture before read() was called.
    virtual qint64 earlierReadNs() const { return 0; }
};

namespace {

class SoftwareSceneReader : public FrameSource::Reader
{
public:
    explicit SoftwareSceneReader(QQuickWidget *widget) : m_widget(widget) {}
    QImage read() override
    {
        ImageKeepingDevice device(m_widget);
        m_widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
        return device.take();
    }
    bool paintOnlyCopiesThePicture() const override { return true; }

private:
    QQuickWidget *m_widget;
};

// Reads the render target back with glReadPixels once the scene graph has finished a frame:
// its commands have run and its render target is still bound. Reading inside the frame
// (around the scene graph's external commands) stalled the engine's page scripts here.
class OpenGLSceneReader : public FrameSource::Reader
{
public:
    OpenGLSceneReader(QQuickWidget *widget, std::function<void()> announce)
        : m_widget(widget), m_announce(std::move(announce))
    {
        m_connection = QObject::connect(
            widget->quickWindow(), &QQuickWindow::afterFrameEnd, widget,
            [this] { readRenderTarget(); }, Qt::DirectConnection);
    }
    ~OpenGLSceneReader() override { QObject::disconnect(m_connection); }
    QImage read() override { return m_frame; }
    bool followsPaintEvents() const override { return false; }
    qint64 earlierReadNs() const override { return m_readNs; }

private:
    void readRenderTarget()
    {
        const QSize size = m_widget->size() * m_widget->devicePixelRatioF();
        if (size.isEmpty())
            return;
        const qint64 start = monotonicNs();
        if (m_rows.size() != size)
            m_rows = QImage(size, QImage::Format_ARGB32_Premultiplied);
        QOpenGLContext *context = QOpenGLContext::currentContext();
        if (!context)
            return;
        QOpenGLFunctions *gl = context->functions();
        GLint framebuffer = 0;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        if (framebuffer == 0)
            return;                       // not the widget's render target
        constexpr unsigned BGRA = 0x80E1; // GL_BGRA: the byte order of the frames
        gl->glReadPixels(0, 0, size.width(), size.height(), BGRA, GL_UNSIGNED_BYTE, m_rows.bits());
        // OpenGL's rows run bottom-up.
        if (m_frame.size() != size)
            m_frame = QImage(size, QImage::Format_ARGB32_Premultiplied);
        const qsizetype stride = m_frame.bytesPerLine();
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(m_frame.scanLine(y), m_rows.constScanLine(size.height() - 1 - y),
                        size_t(stride));
        m_readNs = monotonicNs() - start;
        m_announce();
    }

    QQuickWidget *m_widget;
    std::function<void()> m_announce;
    QMetaObject::Connection m_connection;
    QImage m_rows;
    QImage m_frame;
    qint64 m_readNs = 0;
};

class WidgetReader : public FrameSource::Reader
{
public:
    explicit WidgetReader(QWidget *widget) : m_widget(widget) {}
    QImage read() override
    {
        const QSize size = m_widget->size() * m_widget->devicePixelRatioF();
        if (size.isEmpty())
            return {};
        if (m_image.size() != size) {
            m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            m_image.setDevicePixelRatio(m_widget->devicePixelRatioF());
        }
        m_widget->render(&m_image, QPoint(), QRegion(), QWidget::DrawChildren);
        return m_image;
    }

private:
    QWidget *m_widget;
    QImage m_image;
};

} // namespace

FrameSource::FrameSource(QWidget *widget, Delivery deliver)
    : m_widget(widget), m_deliver(std::move(deliver))
{
    if (auto *quick = qobject_cast<QQuickWidget *>(widget)) {
        if (drawsWithSoftwareSceneGraph(quick))
            m_reader = std::make_unique<SoftwareSceneReader>(quick);
        else
            m_reader = std::make_unique<OpenGLSceneReader>(quick, [this] { scheduleCapture(); });
    } else {
        m_reader = std::make_unique<WidgetReader>(widget);
    }
    widget->installEventFilter(this);
}

FrameSource::~FrameSource()
{
    if (m_widget)
        m_widget->removeEventFilter(this);
}

bool FrameSource::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget || event->type() != QEvent::Paint || !m_reader->followsPaintEvents())
        return false;
    // Reading a picture draws the widget again (a paint event of our own), which must not
    // count as a new picture.
    if (m_reading)
        return false;
    scheduleCapture();
    return m_reader->paintOnlyCopiesThePicture() && paintsIntoHiddenBackingStore(m_widget);
}

void FrameSource::requestFrame()
{
    scheduleCapture();
}

void FrameSource::scheduleCapture()
{
    if (m_capturePending)
        return;
    m_capturePending = true;
    if (timingObserver)
        m_announcedAt = monotonicNs();
    // Reading inside the widget's own paint would paint it recursively.
    QMetaObject::invokeMethod(this, &FrameSource::capture, Qt::QueuedConnection);
}

void FrameSource::capture()
{
    if (!m_widget) {
        m_capturePending = false;
        return;
    }
    const qint64 start = timingObserver ? monotonicNs() : 0;
    QImage frame = readFrame();
    const qint64 read = timingObserver ? monotonicNs() : 0;
    m_capturePending = false;
    if (frame.isNull())
        return;
    m_deliver(frame);
    if (!timingObserver)
        return;
    FrameTiming timing;
    timing.widget = m_widget;
    timing.waitNs = start - m_announcedAt;
    timing.readNs = read - start + m_reader->earlierReadNs();
    timing.deliverNs = monotonicNs() - read;
    timingObserver(timing);
}

QImage FrameSource::readFrame()
{
    m_reading = true;
    QImage frame = m_reader->read();
    m_reading = false;
    return frame;
}

} // namespace runtime_detail
