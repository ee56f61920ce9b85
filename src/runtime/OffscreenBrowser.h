#pragma once

// Internal to the browser component layer. Thread: main (the engine's user-interface thread
// is the application's main thread; every event of an off-screen browser arrives there).

#include "runtime/CefTypes.h"

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QTimer;
class TBufferPanel;

namespace runtime_detail {

class BrowserView;
class ClientHandler;
class FrameSource;
struct BrowserState;

// A browser rendered off-screen: a view of the engine that is never put on the screen,
// sized to the view rectangle its client's handler answers. Each new frame is read once and
// handed to the handler's paint with the rectangles that changed; open drop-down lists are
// kept off the screen as well and handed over as popup paints. Input reaches the page as a
// user's would (OffscreenInput.cpp).
class OffscreenBrowser : public QObject
{
    Q_OBJECT
public:
    // `handler` outlives the browser: it is the component that owns it (`owner`).
    OffscreenBrowser(QObject *owner, ClientHandler *handler, std::shared_ptr<BrowserState> state);
    ~OffscreenBrowser() override;

    BrowserView *view() const { return m_view; }
    // The view's parent, which receives the keys the page did not take.
    QWidget *keysLeftByPage() const { return m_keysLeft; }
    // The view's own window, which is never mapped.
    QWidget *viewWindow() const;
    // The window of the component's owner (a popup host), which shows this browser.
    QWidget *hostWindow() const;
    // The panel of that window that shows this browser's frames; none before the host says.
    TBufferPanel *bufferPanel() const;
    // Called once the view has its page: asks the view and screen questions and follows the
    // page until it can be shown off-screen.
    void start();

    void WasHidden(bool hidden);
    void SetFocus(bool focus);
    void Invalidate(TCefPaintElementType type);
    void WasResized();
    void NotifyScreenInfoChanged();
    void NotifyMoveOrResizeStarted();
    void InitializeDragAndDrop(QWidget *dropTarget);
    void ShutdownDragAndDrop();

    // The render widget that takes this browser's input; none before the page has one.
    QWidget *renderWidget() const;
    // The drop-down list that is open now; none when no list is open.
    QWidget *openPopupWidget() const { return m_popup; }
    // Where the open list lies in the view, in logical units.
    QRect popupRect() const { return m_popupRect; }

    // Mouse input in the view's logical units: to the open list where it lies on it, else to
    // the page. Presses carry the click count they are told.
    void sendMouseClick(const TCefMouseEvent &event, TCefMouseButtonType type, bool mouseUp,
                        int clickCount);
    void sendMouseMove(const TCefMouseEvent &event, bool mouseLeave);
    void sendMouseWheel(const TCefMouseEvent &event, int deltaX, int deltaY);
    void sendCaptureLost();
    // Keyboard input for the page: a key-down and the character typed with it become one key
    // press; characters outside the basic plane become input-method text.
    void deliverKeyEvent(const TCefKeyEvent &event);
    void commitInputMethodText(const QString &text);
    void setInputMethodComposition(const QString &text);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const;

    // A top-level widget of the engine that belongs to this browser's view (a drop-down list).
    bool ownsPopupWidget(const QWidget *widget) const;
    void adoptPopupWidget(QWidget *popup);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *mouseTarget(const TCefMouseEvent &event, QPointF &local) const;
    // Looks at the page's cursor soon, after input that may have changed it.
    void scheduleCursorCheck();
    void deliverCharacter(const TCefKeyEvent &event);
    void flushPendingKeyDown();
    void sendKey(QEvent::Type type, const TCefKeyEvent &event, const QString &text);
    // The view's size as the handler answers it (at least one pixel each way).
    QSize viewSizeAsked() const;
    void showViewOffscreen();
    void followRenderWidget();
    void placeViewAtPanel();
    // Where the panel's top-left corner is on the screen now, in logical units, as the
    // handler answers it; none when it cannot tell.
    std::optional<QPoint> panelOriginNow() const;
    // The panel is no longer where the view was last placed, and no move was reported.
    bool hostMovedUnnoticed() const;
    // A host that moved unnoticed has its stale list closed and the view placed at the panel
    // again, so that the next list opens where the panel shows it. Before each press, and
    // now and then while a list is open.
    void followUnnoticedHostMove();
    void closePopup();
    void deliverViewFrame(const QImage &frame);
    void deliverPopupFrame(const QImage &frame);
    void placePopup(const QRect &engineRect);
    QPoint viewWindowPosition() const;
    void popupHidden();
    void checkCursor();
    void forwardDragEvent(QEvent *event);

    ClientHandler *m_handler;
    std::shared_ptr<BrowserState> m_state;
    QWidget *m_keysLeft;
    BrowserView *m_view;
    QPointer<QWidget> m_renderWidget;
    FrameSource *m_viewFrames = nullptr;
    QImage m_previousFrame;
    bool m_fullViewPending = true;
    bool m_started = false;
    bool m_loadStarted = false;
    bool m_mainFrameRequested = false;
    // How long a page that has begun loading waits for its request to leave before its view
    // is shown all the same (a page that needs no network sends none).
    static constexpr int ShowWithoutRequestMs = 150;
    QTimer m_showBound;
    bool m_hidden = false;
    bool m_focused = false;
    QPointer<QWidget> m_popup;
    FrameSource *m_popupFrames = nullptr;
    QRect m_popupRect;
    bool m_movingPopup = false;
    // Looks for moves of the host that nobody reported while a list is open.
    QTimer *m_hostWatch;
    // Where the panel that shows this browser lies on the screen.
    QPoint m_panelOrigin;
    QPointer<QWidget> m_dropTarget;
    TCefCursorType m_cursorType = CT_POINTER;
    qint64 m_cursorPicture = 0;
    QString m_tooltip;
    TCefScreenInfo m_screenInfo;
    std::optional<TCefKeyEvent> m_pendingKeyDown;
    QChar m_pendingHighSurrogate;
};

// Every off-screen browser alive now.
QList<OffscreenBrowser *> OffscreenBrowsers();

// The cursor type a page's cursor shape stands for.
TCefCursorType CursorTypeOf(Qt::CursorShape shape);

} // namespace runtime_detail
