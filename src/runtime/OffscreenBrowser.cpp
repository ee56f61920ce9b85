#include "runtime/OffscreenBrowser.h"

#include "runtime/BrowserPage.h"
#include "runtime/DirtyRects.h"
#include "runtime/FrameSource.h"
#include "runtime/PageDialogs.h"
#include "runtime/PanelGeometry.h"

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace runtime_detail {

namespace {

QList<OffscreenBrowser *> &registry()
{
    static QList<OffscreenBrowser *> browsers;
    return browsers;
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
// The place at or above and left of `position` that begins on a whole device pixel. Qt
// WebEngine 6.8 lays the page out in the device pixels the view's window covers on the screen:
// at a scale of 1.25 a window that begins inside a device pixel covers up to two more of them,
// and the page grows past the panel (422 of its pixels across a view of 420).
QPoint onWholeDevicePixels(QPoint position, qreal ratio)
{
    for (int step = 1; step <= 8; ++step) {
        const qreal device = step * ratio;
        if (std::abs(device - std::round(device)) < 1e-6) {
            const auto snap = [step](int logical) {
                return int(std::floor(double(logical) / step)) * step;
            };
            return QPoint(snap(position.x()), snap(position.y()));
        }
    }
    return position; // no whole step near: the place stays as it is
}
#endif

// Keeps the engine's own top-level widgets of off-screen browsers (drop-down lists, date
// pickers) off the screen: at their show event, before the window system maps them, they are
// marked as never shown on screen and handed to the browser they belong to.
class PopupWidgetWatcher : public QObject
{
public:
    static void ensureInstalled()
    {
        static PopupWidgetWatcher *watcher = nullptr;
        if (!watcher && qApp) {
            watcher = new PopupWidgetWatcher(qApp);
            qApp->installEventFilter(watcher);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow())
            return false;
        for (OffscreenBrowser *browser : registry()) {
            if (browser->ownsPopupWidget(widget)) {
                if (qobject_cast<QDialog *>(widget)) {
                    // A dialog of the engine (the colour chooser) is for the person, on the
                    // screen: kept unmapped and modal it brought the engine down.
                    PlaceEngineDialog(widget, browser->hostWindow());
                    break;
                }
                widget->setAttribute(Qt::WA_DontShowOnScreen);
                browser->adoptPopupWidget(widget);
                break;
            }
        }
        return false;
    }

private:
    using QObject::QObject;
};

QQuickItem *delegateItemOf(QWidget *renderWidget)
{
    auto *quick = qobject_cast<QQuickWidget *>(renderWidget);
    if (!quick || !quick->rootObject())
        return nullptr;
    const QList<QQuickItem *> items = quick->rootObject()->childItems();
    return items.isEmpty() ? quick->rootObject() : items.first();
}

} // namespace

TCefCursorType CursorTypeOf(Qt::CursorShape shape)
{
    switch (shape) {
    case Qt::ArrowCursor:
        return CT_POINTER;
    case Qt::UpArrowCursor:
        return CT_NORTHRESIZE;
    case Qt::CrossCursor:
        return CT_CROSS;
    case Qt::WaitCursor:
        return CT_WAIT;
    case Qt::IBeamCursor:
        return CT_IBEAM;
    case Qt::SizeVerCursor:
        return CT_NORTHSOUTHRESIZE;
    case Qt::SizeHorCursor:
        return CT_EASTWESTRESIZE;
    case Qt::SizeBDiagCursor:
        return CT_NORTHEASTSOUTHWESTRESIZE;
    case Qt::SizeFDiagCursor:
        return CT_NORTHWESTSOUTHEASTRESIZE;
    case Qt::SizeAllCursor:
        return CT_MOVE;
    case Qt::BlankCursor:
        return CT_NONE;
    case Qt::SplitVCursor:
        return CT_ROWRESIZE;
    case Qt::SplitHCursor:
        return CT_COLUMNRESIZE;
    case Qt::PointingHandCursor:
        return CT_HAND;
    case Qt::ForbiddenCursor:
        return CT_NOTALLOWED;
    case Qt::WhatsThisCursor:
        return CT_HELP;
    case Qt::BusyCursor:
        return CT_PROGRESS;
    case Qt::OpenHandCursor:
        return CT_GRAB;
    case Qt::ClosedHandCursor:
        return CT_GRABBING;
    case Qt::DragCopyCursor:
        return CT_DND_COPY;
    case Qt::DragMoveCursor:
        return CT_DND_MOVE;
    case Qt::DragLinkCursor:
        return CT_DND_LINK;
    case Qt::BitmapCursor:
    case Qt::CustomCursor:
        return CT_CUSTOM;
    }
    return CT_POINTER;
}

QList<OffscreenBrowser *> OffscreenBrowsers()
{
    return registry();
}

OffscreenBrowser::OffscreenBrowser(QObject *owner, ClientHandler *handler,
                                   std::shared_ptr<BrowserState> state)
    : QObject(owner), m_handler(handler), m_state(std::move(state)), m_keysLeft(new QWidget()),
      m_view(new BrowserView(m_keysLeft)), m_hostWatch(new QTimer(this))
{
    // The view is a window of its own, never on the screen. The engine hands the keys its page
    // did not take to the view's parent, a widget that is never shown either, where the
    // component hears of them.
    m_view->setWindowFlag(Qt::Window);
    // A window manager that moves windows without telling them (Xwayland's) leaves an open list
    // where it was while the host shows it elsewhere: as on a reported move, it closes.
    m_hostWatch->setInterval(100);
    connect(m_hostWatch, &QTimer::timeout, this, &OffscreenBrowser::followUnnoticedHostMove);
    // The view never reaches the screen: the handler gets its frames instead.
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->installEventFilter(this);
    m_state->offscreen = this;
    registry().append(this);
    PopupWidgetWatcher::ensureInstalled();
}

OffscreenBrowser::~OffscreenBrowser()
{
    registry().removeAll(this);
    ShutdownDragAndDrop();
    delete m_popupFrames;
    delete m_viewFrames;
    delete m_view; // and with it the page
    delete m_keysLeft;
}

void OffscreenBrowser::start()
{
    m_started = true;
    BrowserPage *page = m_state->page;
    NotifyScreenInfoChanged();
    m_view->resize(viewSizeAsked());
    // A view shown before its page has anything to show may be mapped by the window system;
    // once the page has begun loading it stays off the screen. Showing it takes the main thread
    // for a while (the render widget and its first frames), so a page that goes to the network
    // has its request sent first; nothing can be drawn before its answer anyway.
    m_showBound.setSingleShot(true);
    m_showBound.setInterval(ShowWithoutRequestMs);
    connect(&m_showBound, &QTimer::timeout, this, &OffscreenBrowser::showViewOffscreen);
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        m_loadStarted = true;
        if (m_mainFrameRequested)
            showViewOffscreen();
        else
            m_showBound.start();
    });
    // After what the component does when the request leaves (a popup host shows itself then),
    // so that the view is placed where its host already is.
    connect(
        page, &BrowserPage::mainFrameRequested, this,
        [this] {
            m_mainFrameRequested = true;
            showViewOffscreen();
        },
        Qt::QueuedConnection);
    connect(page, &QWebEnginePage::loadFinished, this, &OffscreenBrowser::showViewOffscreen);
}

void OffscreenBrowser::showViewOffscreen()
{
    if (m_hidden || !m_loadStarted || m_view->isVisible())
        return;
    m_showBound.stop();
    // At the size its host's panel has now: a size the view took while it was never shown
    // does not always reach the page.
    m_view->resize(viewSizeAsked());
    m_view->show();
    placeViewAtPanel();
    followRenderWidget();
    Invalidate(PET_VIEW);
}

void OffscreenBrowser::followRenderWidget()
{
    QWidget *renderWidget = m_view->focusProxy();
    if (renderWidget == m_renderWidget)
        return;
    delete m_viewFrames;
    m_viewFrames = nullptr;
    if (m_renderWidget)
        m_renderWidget->removeEventFilter(this);
    m_renderWidget = renderWidget;
    if (!renderWidget)
        return;
    // The page's cursor reaches the render widget as a cursor of its own.
    renderWidget->installEventFilter(this);
    m_viewFrames =
        new FrameSource(renderWidget, [this](const QImage &frame) { deliverViewFrame(frame); });
    m_fullViewPending = true;
    if (m_focused)
        SetFocus(true);
}

QWidget *OffscreenBrowser::hostWindow() const
{
    return m_handler->ownerWindow();
}

TBufferPanel *OffscreenBrowser::bufferPanel() const
{
    return m_handler->bufferPanel();
}

QWidget *OffscreenBrowser::viewWindow() const
{
    return m_view;
}

QWidget *OffscreenBrowser::renderWidget() const
{
    return m_renderWidget;
}

std::optional<QPoint> OffscreenBrowser::panelOriginNow() const
{
    int screenX = 0;
    int screenY = 0;
    if (!m_handler->getScreenPoint(ICefBrowser(m_state), 0, 0, screenX, screenY))
        return std::nullopt;
    return QtPixelsOf(QPoint(screenX, screenY), m_view->devicePixelRatioF());
}

bool OffscreenBrowser::hostMovedUnnoticed() const
{
    const std::optional<QPoint> origin = panelOriginNow();
    return origin && *origin != m_panelOrigin;
}

void OffscreenBrowser::placeViewAtPanel()
{
    const std::optional<QPoint> origin = panelOriginNow();
    if (!origin)
        return;
    m_panelOrigin = *origin;
    // The engine fits the lists it opens into the screen below the view's window. With the
    // window's bottom edge on the screen's bottom edge, a list that would run past the view's
    // bottom opens above its field instead, as it would if the view were the whole screen.
    QPoint position = m_panelOrigin;
    if (QScreen *screen = QGuiApplication::screenAt(m_panelOrigin)) {
        const QRect available = screen->availableGeometry();
        position.setY(std::max(available.top(), available.bottom() + 1 - m_view->height()));
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    position = onWholeDevicePixels(position, m_view->devicePixelRatioF());
#endif
    if (QWindow *window = m_view->windowHandle(); window && m_view->isVisible())
        window->setPosition(position);
    else
        m_view->move(position);
}

void OffscreenBrowser::followUnnoticedHostMove()
{
    if (!hostMovedUnnoticed())
        return;
    closePopup();
    placeViewAtPanel();
}

void OffscreenBrowser::closePopup()
{
    if (!m_popup)
        return;
    // As a user's Escape would: the engine closes the list and keeps the field's value.
    QPointer<QWidget> popup = m_popup;
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent escape(type, Qt::Key_Escape, Qt::NoModifier);
        if (popup)
            QCoreApplication::sendEvent(popup, &escape);
    }
}

QPoint OffscreenBrowser::viewWindowPosition() const
{
    const QWindow *window = m_view->windowHandle();
    return window && m_view->isVisible() ? window->position() : m_view->pos();
}

void OffscreenBrowser::deliverViewFrame(const QImage &frame)
{

    std::vector<TCefRect> rects;
    if (m_fullViewPending || m_previousFrame.size() != frame.size()) {
        m_previousFrame = frame.copy();
        rects.push_back({0, 0, frame.width(), frame.height()});
        m_fullViewPending = false;
    } else {
        rects = UpdateChangedTiles(frame, m_previousFrame);
    }
    if (!rects.empty()) {
        m_handler->onPaint(ICefBrowser(m_state), PET_VIEW, rects.size(), rects.data(),
                           frame.constBits(), frame.width(), frame.height());
    }
    checkCursor();
}

void OffscreenBrowser::deliverPopupFrame(const QImage &frame)
{
    if (!m_popup)
        return;
    const TCefRect whole{0, 0, frame.width(), frame.height()};
    m_handler->onPaint(ICefBrowser(m_state), PET_POPUP, 1, &whole, frame.constBits(), frame.width(),
                       frame.height());
}

void OffscreenBrowser::WasHidden(bool hidden)
{
    m_hidden = hidden;
    if (hidden) {
        // A hidden view stops rendering and its page is told it is hidden.
        m_view->hide();
    } else {
        showViewOffscreen();
    }
}

void OffscreenBrowser::SetFocus(bool focus)
{
    m_focused = focus;
    if (!m_renderWidget)
        return;
    // The view's window is never active, so focus is given to its render widget directly.
    QFocusEvent event(focus ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(m_renderWidget, &event);
}

void OffscreenBrowser::Invalidate(TCefPaintElementType type)
{
    if (type == PET_POPUP) {
        if (m_popupFrames)
            m_popupFrames->requestFrame();
        return;
    }
    m_fullViewPending = true;
    if (m_viewFrames)
        m_viewFrames->requestFrame();
}

QSize OffscreenBrowser::viewSizeAsked() const
{
    TCefRect rect{0, 0, m_view->width(), m_view->height()};
    m_handler->getViewRect(ICefBrowser(m_state), rect);
    return QSize(std::max(rect.width, 1), std::max(rect.height, 1));
}

void OffscreenBrowser::WasResized()
{
    const QSize size = viewSizeAsked();
    if (size == m_view->size()) {
        // Nothing to resize: the browser paints its view as it is.
        placeViewAtPanel();
        Invalidate(PET_VIEW);
        return;
    }
    m_view->resize(size);
    // Its bottom edge goes back onto the screen's, now that its height has changed.
    placeViewAtPanel();
}

void OffscreenBrowser::NotifyScreenInfoChanged()
{
    TCefScreenInfo info;
    if (m_handler->getScreenInfo(ICefBrowser(m_state), info))
        m_screenInfo = info;
}

void OffscreenBrowser::NotifyMoveOrResizeStarted()
{
    // A list stays where it opened while its window moves away from it: as browsers do, a
    // window that moves closes its open list.
    closePopup();
    placeViewAtPanel();
}

void OffscreenBrowser::InitializeDragAndDrop(QWidget *dropTarget)
{
    if (m_dropTarget || !dropTarget)
        return;
    m_dropTarget = dropTarget;
    dropTarget->setAcceptDrops(true);
    dropTarget->installEventFilter(this);
}

void OffscreenBrowser::ShutdownDragAndDrop()
{
    if (!m_dropTarget)
        return;
    m_dropTarget->removeEventFilter(this);
    m_dropTarget->setAcceptDrops(false);
    m_dropTarget = nullptr;
}

bool OffscreenBrowser::ownsPopupWidget(const QWidget *widget) const
{
    if (widget == m_view)
        return false;
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (parent == m_view)
            return true;
    }
    const QWindow *window = widget->windowHandle();
    return window && m_view->windowHandle() && window->transientParent() == m_view->windowHandle();
}

void OffscreenBrowser::adoptPopupWidget(QWidget *popup)
{
    if (m_popup == popup)
        return;
    popupHidden();
    m_popup = popup;
    popup->installEventFilter(this);
    m_handler->onPopupShow(ICefBrowser(m_state), true);
    const QRect engineRect = popup->geometry().translated(-viewWindowPosition());
    // Where the panel is now, asked of the window system as the list opens: the host may
    // have been moved without a notice since the view was last placed.
    placeViewAtPanel();
    placePopup(engineRect);
    m_popupFrames =
        new FrameSource(popup, [this](const QImage &frame) { deliverPopupFrame(frame); });
    m_popupFrames->requestFrame();
    m_hostWatch->start();
}

void OffscreenBrowser::placePopup(const QRect &engineRect)
{
    // Kept inside the view, and moved to where the panel shows it, so that real clicks on the
    // panel's picture of the list land on the list.
    QRect rect = engineRect;
    rect.moveLeft(std::max(0, std::min(rect.left(), m_view->width() - rect.width())));
    rect.moveTop(std::max(0, std::min(rect.top(), m_view->height() - rect.height())));
    const QPoint onScreen = m_panelOrigin + rect.topLeft();
    if (m_popup->pos() != onScreen) {
        m_movingPopup = true;
        m_popup->move(onScreen);
        m_movingPopup = false;
    }
    if (rect == m_popupRect)
        return;
    m_popupRect = rect;
    TCefRect size{rect.x(), rect.y(), rect.width(), rect.height()};
    m_handler->onPopupSize(ICefBrowser(m_state), size);
}

void OffscreenBrowser::popupHidden()
{
    if (!m_popup)
        return;
    m_hostWatch->stop();
    m_popup->removeEventFilter(this);
    m_popup = nullptr;
    delete m_popupFrames;
    m_popupFrames = nullptr;
    m_popupRect = QRect();
    m_handler->onPopupShow(ICefBrowser(m_state), false);
}

bool OffscreenBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_renderWidget && event->type() == QEvent::CursorChange) {
        checkCursor();
        return false;
    }
    if (watched == m_view) {
        switch (event->type()) {
        case QEvent::ToolTipChange:
            if (m_view->toolTip() != m_tooltip) {
                m_tooltip = m_view->toolTip();
                QString text = m_tooltip;
                m_handler->onTooltip(ICefBrowser(m_state), text);
            }
            break;
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
        case QEvent::LayoutRequest:
            // The engine replaces its render widget when a new renderer takes over.
            QMetaObject::invokeMethod(this, &OffscreenBrowser::followRenderWidget,
                                      Qt::QueuedConnection);
            break;
        default:
            break;
        }
        return false;
    }
    if (watched == m_popup) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            // The window system's pointer reaches the list where it was placed. A host that
            // has moved since, unnoticed, shows the list elsewhere: the click is not the
            // user's choice, and the stale list closes.
            if (hostMovedUnnoticed()) {
                followUnnoticedHostMove();
                return true;
            }
            break;
        case QEvent::Hide:
            popupHidden();
            break;
        case QEvent::Move:
            // The engine moved its list itself.
            if (!m_movingPopup)
                placePopup(m_popup->geometry().translated(-viewWindowPosition()));
            break;
        case QEvent::Resize:
            placePopup(QRect(m_popupRect.topLeft(), m_popup->size()));
            break;
        default:
            break;
        }
        return false;
    }
    if (watched == m_dropTarget) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            forwardDragEvent(event);
            return true;
        default:
            break;
        }
    }
    return false;
}

void OffscreenBrowser::forwardDragEvent(QEvent *event)
{
    if (event->type() == QEvent::DragLeave) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(m_view, &leave);
        return;
    }
    auto *drop = static_cast<QDropEvent *>(event);
    // The drop target shows the view one to one, so its positions are the view's.
    const QPointF position = drop->position();
    if (event->type() == QEvent::Drop) {
        QDropEvent forwarded(position, drop->possibleActions(), drop->mimeData(), drop->buttons(),
                             drop->modifiers());
        QCoreApplication::sendEvent(m_view, &forwarded);
        drop->setDropAction(forwarded.dropAction());
        drop->setAccepted(forwarded.isAccepted());
        return;
    }
    const QEvent::Type type = event->type();
    QDragMoveEvent forwarded(position.toPoint(), drop->possibleActions(), drop->mimeData(),
                             drop->buttons(), drop->modifiers(), type);
    if (type == QEvent::DragEnter) {
        QDragEnterEvent enter(position.toPoint(), drop->possibleActions(), drop->mimeData(),
                              drop->buttons(), drop->modifiers());
        QCoreApplication::sendEvent(m_view, &enter);
        drop->setDropAction(enter.dropAction());
        drop->setAccepted(enter.isAccepted());
        return;
    }
    QCoreApplication::sendEvent(m_view, &forwarded);
    drop->setDropAction(forwarded.dropAction());
    drop->setAccepted(forwarded.isAccepted());
}

void OffscreenBrowser::scheduleCursorCheck()
{
    // The renderer answers input with its cursor a little later.
    for (int delay : {30, 120, 400})
        QTimer::singleShot(delay, this, &OffscreenBrowser::checkCursor);
}

void OffscreenBrowser::checkCursor()
{
    QQuickItem *item = delegateItemOf(m_renderWidget);
    if (!item)
        return;
    const QCursor cursor = item->cursor();
    const TCefCursorType type = CursorTypeOf(cursor.shape());
    const qint64 picture = type == CT_CUSTOM ? cursor.pixmap().cacheKey() : 0;
    if (type == m_cursorType && picture == m_cursorPicture)
        return;
    m_cursorType = type;
    m_cursorPicture = picture;
    TCefCursorInfo custom;
    if (type == CT_CUSTOM) {
        custom.hotspot = cursor.hotSpot();
        custom.image = cursor.pixmap().toImage();
        custom.image_scale_factor = float(cursor.pixmap().devicePixelRatio());
    }
    m_handler->onCursorChange(ICefBrowser(m_state), type, custom);
}

} // namespace runtime_detail
