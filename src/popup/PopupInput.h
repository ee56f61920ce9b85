#pragma once

// A popup host's input: what the user does in a host, turned into its off-screen browser's
// key, mouse and wheel events. An off-screen browser has no window of its own, so the window
// system gives it nothing; here is every way in:
//
//  - keys and the wheel: the main window's message hook sees each of the application's key
//    and wheel events; TInputMessageRelay turns those for a popup host into the window
//    system's messages (platform/KeyMessages) and hands them to the hook, AppEventsMessage,
//    which passes them to the focused host's Handle*Msg methods below;
//  - mouse buttons, moves and leaves, the focus, the loss of the mouse capture and input
//    methods' text: from the host's panel, whose events reach the Panel1 handlers below.
//
// The handlers make the runtime's key and mouse events (the flags: popup/InputFlags, click
// counts: popup/ClickCounter, positions: runtime/PanelGeometry) and send them with the
// component's operations; the runtime turns them into Qt events for the engine.
//
// Thread: main.

#include "platform/KeyMessages.h"
#include "popup/ClickCounter.h"
#include "popup/InputFlags.h"

#include <QObject>
#include <QPointF>

#include <cstdint>
#include <functional>

class QEvent;
class QWidget;
class TBufferPanel;
class TChromium;

// The input of one popup host: a child of the host's window.
class TPopupInput : public QObject
{
    Q_OBJECT
public:
    // `panel` shows `browser`'s frames; both belong to `host`.
    TPopupInput(QWidget *host, TBufferPanel *panel, TChromium *browser);

    // The input of a popup host's window; none for every other window.
    static TPopupInput *OfWindow(const QWidget *window);

    // A new host: no click sequence under way.
    void ResetClickTracking() { FClicks.ResetClickTracking(); }

    // Key and wheel messages the message hook hands over while the host holds the focused
    // control. Each sends nothing unless the panel has the focus. Only a key-down can be
    // consumed (Handled: Tab and the arrows, which belong to the page).
    void HandleKeyDownMsg(const TMessage &msg, bool &Handled);
    void HandleKeyUpMsg(const TMessage &msg);
    void HandleCharMsg(const TMessage &msg);
    void HandleSysKeyDownMsg(const TMessage &msg);
    void HandleSysKeyUpMsg(const TMessage &msg);
    void HandleSysCharMsg(const TMessage &msg);
    void HandleMouseWheelMsg(const TMessage &msg);

    // The panel's events. Positions are in the panel's client area, in device pixels.
    void Panel1Click();
    void Panel1Enter();
    void Panel1Exit();
    void Panel1MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y);
    void Panel1MouseUp(Qt::MouseButton Button, TShiftState Shift, int X, int Y);
    void Panel1MouseMove(TShiftState Shift, int X, int Y);
    void Panel1MouseLeave();
    // The window system took the mouse capture from the panel.
    void CaptureChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool panelHasFocus() const;
    void sendKeyMessage(const TMessage &msg, TCefKeyEventType kind, bool isSystemKey,
                        bool correctForAltGr);
    TCefMouseEvent mouseEventAt(int x, int y, uint32_t modifiers) const;
    ClickMetrics clickMetrics() const;
    bool handlePanelEvent(QEvent *event);

    TBufferPanel *Panel1;
    TChromium *Chromium1;
    TClickCounter FClicks;
    // The time of the mouse message being handled (ms, the window system's clock).
    uint32_t FMessageTime = 0;
};

// The message hook's side of Qt: what a key or wheel event for a popup host stands for in the
// window system's messages, each handed to `hook` (the main window's AppEventsMessage) in
// turn. Only what the user did is a message, and a key only once, for the focused widget; a
// wheel turn only once on its way up through the widgets; input for a window of the engine's
// own (an open drop-down list) reaches it directly.
class TInputMessageRelay
{
public:
    using THook = std::function<void(TMessage &Msg, bool &Handled)>;
    explicit TInputMessageRelay(THook hook) : m_hook(std::move(hook)) {}

    // True when a message consumed the event: then neither its characters nor Qt see it.
    bool relay(QObject *watched, QEvent *event);

private:
    THook m_hook;
    // The last wheel event looked at: Qt shows it to the hook once for every widget it passes
    // on its way up.
    const QEvent *m_lastWheel = nullptr;
    quint64 m_lastWheelTime = 0;
};
