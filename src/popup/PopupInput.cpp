#include "popup/PopupInput.h"

#include "platform/KeyboardState.h"
#include "platform/MessageBoxes.h"
#include "runtime/BufferPanel.h"
#include "runtime/Chromium.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

KeyStateSnapshot messageKeyState()
{
    return TKeyboardState::Instance().Snapshot(QGuiApplication::keyboardModifiers());
}

} // namespace

// ---------------------------------------------------------------- one host's input

TPopupInput::TPopupInput(QWidget *host, TBufferPanel *panel, TChromium *browser)
    : QObject(host), Panel1(panel), Chromium1(browser)
{
    Panel1->setMouseTracking(true);
    Panel1->setAttribute(Qt::WA_InputMethodEnabled);
    Panel1->installEventFilter(this);
}

TPopupInput *TPopupInput::OfWindow(const QWidget *window)
{
    return window ? window->findChild<TPopupInput *>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

bool TPopupInput::panelHasFocus() const
{
    return Panel1->hasFocus();
}

void TPopupInput::sendKeyMessage(const TMessage &msg, TCefKeyEventType kind, bool isSystemKey,
                                 bool correctForAltGr)
{
    const KeyStateSnapshot state = messageKeyState();
    TCefKeyEvent event;
    event.kind = kind;
    event.modifiers = KeyboardEventFlags(int(msg.WParam), msg.LParam, state);
    event.windows_key_code = int32_t(msg.WParam);
    event.native_key_code = int32_t(msg.LParam);
    event.is_system_key = isSystemKey ? 1 : 0;
    event.character = 0;
    event.unmodified_character = 0;
    event.focus_on_editable_field = 0;
    if (correctForAltGr)
        AdjustForAltGr(char16_t(msg.WParam), event, state);
    Chromium1->SendKeyEvent(event);
}

void TPopupInput::HandleKeyDownMsg(const TMessage &msg, bool &Handled)
{
    if (!panelHasFocus()) {
        Handled = false;
        return;
    }
    sendKeyMessage(msg, KEYEVENT_RAWKEYDOWN, false, false);
    // Tab and the arrows belong to the page: they must neither type nor move the focus.
    Handled = msg.WParam == VK_TAB || (msg.WParam >= VK_LEFT && msg.WParam <= VK_DOWN);
}

void TPopupInput::HandleKeyUpMsg(const TMessage &msg)
{
    if (panelHasFocus())
        sendKeyMessage(msg, KEYEVENT_KEYUP, false, false);
}

void TPopupInput::HandleCharMsg(const TMessage &msg)
{
    if (panelHasFocus())
        sendKeyMessage(msg, KEYEVENT_CHAR, false, true);
}

void TPopupInput::HandleSysKeyDownMsg(const TMessage &msg)
{
    if (panelHasFocus())
        sendKeyMessage(msg, KEYEVENT_RAWKEYDOWN, true, false);
}

void TPopupInput::HandleSysKeyUpMsg(const TMessage &msg)
{
    if (panelHasFocus())
        sendKeyMessage(msg, KEYEVENT_KEYUP, true, false);
}

void TPopupInput::HandleSysCharMsg(const TMessage &msg)
{
    if (panelHasFocus())
        sendKeyMessage(msg, KEYEVENT_CHAR, true, true);
}

void TPopupInput::HandleMouseWheelMsg(const TMessage &msg)
{
    if (!panelHasFocus() || !PanelGeometry::HasRuntime())
        return;
    const KeyStateSnapshot state = messageKeyState();
    // Where the pointer is now, not where the message says, and at the panel's own scale.
    const PanelGeometry geometry = Panel1->Geometry();
    const QPoint point = geometry.CursorPosition();
    TCefMouseEvent event;
    event.x = ScaleToLogical(point.x(), geometry.ScreenScale());
    event.y = ScaleToLogical(point.y(), geometry.ScreenScale());
    event.modifiers = WheelEventFlags(msg.WParam, state);
    const int delta = int16_t(uint16_t(msg.WParam >> 16));
    if (state.shift)
        Chromium1->SendMouseWheelEvent(event, delta, 0);
    else
        Chromium1->SendMouseWheelEvent(event, 0, delta);
}

TCefMouseEvent TPopupInput::mouseEventAt(int x, int y, uint32_t modifiers) const
{
    return TCefMouseEvent{PanelGeometry::ToLogical(x), PanelGeometry::ToLogical(y), modifiers};
}

ClickMetrics TPopupInput::clickMetrics() const
{
    return CurrentClickMetrics(Panel1->devicePixelRatioF());
}

void TPopupInput::Panel1MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y)
{
    if (!PanelGeometry::HasRuntime())
        return;
    Panel1->setFocus(Qt::MouseFocusReason);
    const int32_t clickCount = FClicks.Press(Button, QPoint(X, Y), FMessageTime, clickMetrics());
    Chromium1->SendMouseClickEvent(mouseEventAt(X, Y, ShiftStateToCefFlags(Shift)),
                                   MouseButtonToCefButton(Button), false, clickCount);
}

void TPopupInput::Panel1MouseUp(Qt::MouseButton Button, TShiftState Shift, int X, int Y)
{
    if (!PanelGeometry::HasRuntime())
        return;
    Chromium1->SendMouseClickEvent(mouseEventAt(X, Y, ShiftStateToCefFlags(Shift)),
                                   MouseButtonToCefButton(Button), true, FClicks.LastClickCount());
}

void TPopupInput::Panel1MouseMove(TShiftState Shift, int X, int Y)
{
    if (!PanelGeometry::HasRuntime())
        return;
    FClicks.Move(QPoint(X, Y), FMessageTime, clickMetrics());
    Chromium1->SendMouseMoveEvent(mouseEventAt(X, Y, ShiftStateToCefFlags(Shift)), false);
}

void TPopupInput::Panel1MouseLeave()
{
    if (!PanelGeometry::HasRuntime())
        return;
    const QPoint point = Panel1->Geometry().CursorPosition();
    FClicks.Move(point, FMessageTime, clickMetrics());
    const KeyStateSnapshot now =
        TKeyboardState::Instance().Snapshot(QGuiApplication::queryKeyboardModifiers());
    Chromium1->SendMouseMoveEvent(mouseEventAt(point.x(), point.y(), CurrentMouseEventFlags(now)),
                                  true);
}

void TPopupInput::Panel1Click()
{
    Panel1->setFocus(Qt::MouseFocusReason);
}

void TPopupInput::Panel1Enter()
{
    Chromium1->SetFocus(true);
}

void TPopupInput::Panel1Exit()
{
    Chromium1->SetFocus(false);
}

void TPopupInput::CaptureChanged()
{
    Chromium1->SendCaptureLostEvent();
}

bool TPopupInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel1 && handlePanelEvent(event))
        return true;
    return QObject::eventFilter(watched, event);
}

bool TPopupInput::handlePanelEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A second press within the double-click time comes as a double click: it is a press.
        auto *mouse = static_cast<QMouseEvent *>(event);
        FMessageTime = uint32_t(mouse->timestamp());
        const QPoint point = Panel1->Geometry().DevicePointOf(mouse->position());
        RunHandler([&] {
            Panel1MouseDown(mouse->button(), ShiftStateOf(mouse->modifiers(), mouse->buttons()),
                            point.x(), point.y());
        });
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        FMessageTime = uint32_t(mouse->timestamp());
        const QPoint point = Panel1->Geometry().DevicePointOf(mouse->position());
        RunHandler([&] {
            Panel1MouseUp(mouse->button(), ShiftStateOf(mouse->modifiers(), mouse->buttons()),
                          point.x(), point.y());
            if (Panel1->rect().contains(mouse->position().toPoint()))
                Panel1Click();
        });
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        FMessageTime = uint32_t(mouse->timestamp());
        const QPoint point = Panel1->Geometry().DevicePointOf(mouse->position());
        RunHandler([&] {
            Panel1MouseMove(ShiftStateOf(mouse->modifiers(), mouse->buttons()), point.x(),
                            point.y());
        });
        return true;
    }
    case QEvent::Leave:
        RunHandler([this] { Panel1MouseLeave(); });
        return false;
    case QEvent::FocusIn:
        RunHandler([this] { Panel1Enter(); });
        return false;
    case QEvent::FocusOut:
        // The page's own drop-down list takes the window system's input while it is open;
        // the page keeps its focus (a page that lost it would close the list).
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            RunHandler([this] { Panel1Exit(); });
        return false;
    case QEvent::UngrabMouse:
        RunHandler([this] { CaptureChanged(); });
        return false;
    case QEvent::InputMethod: {
        // Text an input method composes or commits (other scripts, characters outside the
        // basic plane) goes to the page as such, never as key events.
        auto *input = static_cast<QInputMethodEvent *>(event);
        RunHandler([&] {
            if (!input->commitString().isEmpty())
                Chromium1->IMECommitText(input->commitString());
            else
                Chromium1->IMESetComposition(input->preeditString());
        });
        event->accept();
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- the message hook's relay

namespace {

// While a screen reader listens to the keyboard, Qt's accessibility bridge takes each key the
// user presses, offers it to the screen reader and, when the screen reader lets it pass,
// delivers it again as an event the program posted. The program itself never sends keys to a
// popup host's own widgets, so a key there is the user's either way.
bool isKeyHeldForScreenReader(const QWidget *widget, const QEvent *event)
{
    return event->type() != QEvent::Wheel && TPopupInput::OfWindow(widget->window());
}

} // namespace

bool TInputMessageRelay::relay(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
        event->type() != QEvent::Wheel)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false; // a window of the window system, passing the event on to its widgets
    // Only what the user did: events the program sends itself (to the engine) are not
    // messages.
    if (!event->spontaneous() && !isKeyHeldForScreenReader(widget, event))
        return false;

    QList<TMessage> messages;
    if (event->type() == QEvent::Wheel) {
        // A wheel turn goes to the widget under the mouse and then, unless taken, up to its
        // parents: the hook looks at it once.
        const auto *wheel = static_cast<const QWheelEvent *>(event);
        if (event == m_lastWheel && wheel->timestamp() == m_lastWheelTime)
            return false;
        m_lastWheel = event;
        m_lastWheelTime = wheel->timestamp();
        messages.append(WheelMessageOf(*wheel));
    } else {
        // A key goes to the focused widget first and then, unless taken, up to its parents.
        if (widget != QApplication::focusWidget() && QApplication::focusWidget())
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        TKeyboardState::Instance().Follow(*key);
        messages = KeyMessagesOf(*key);
    }
    // Input for a window of the engine's own (an open drop-down list) reaches it directly.
    if (!TPopupInput::OfWindow(widget->window()))
        return false;
    for (TMessage &message : messages) {
        bool handled = false;
        m_hook(message, handled);
        if (handled)
            return true; // neither its characters nor the framework see it
    }
    return false;
}
