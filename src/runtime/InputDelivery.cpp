// Input for off-screen browsers: the runtime's input events turned into Qt events for the
// engine's render widget (or for an open drop-down list), as a user's input would arrive.
// Thread: main.

#include "runtime/BrowserPage.h"
#include "runtime/Chromium.h"
#include "runtime/OffscreenBrowser.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>

using namespace runtime_detail;

namespace {

Qt::KeyboardModifiers keyboardModifiersOf(uint32_t flags)
{
    Qt::KeyboardModifiers modifiers;
    if (flags & EVENTFLAG_SHIFT_DOWN)
        modifiers |= Qt::ShiftModifier;
    if (flags & EVENTFLAG_CONTROL_DOWN)
        modifiers |= Qt::ControlModifier;
    if (flags & EVENTFLAG_ALT_DOWN)
        modifiers |= Qt::AltModifier;
    if (flags & EVENTFLAG_IS_KEY_PAD)
        modifiers |= Qt::KeypadModifier;
    if (flags & EVENTFLAG_ALTGR_DOWN)
        modifiers |= Qt::GroupSwitchModifier;
    return modifiers;
}

Qt::MouseButtons buttonsOf(uint32_t flags)
{
    Qt::MouseButtons buttons;
    if (flags & EVENTFLAG_LEFT_MOUSE_BUTTON)
        buttons |= Qt::LeftButton;
    if (flags & EVENTFLAG_MIDDLE_MOUSE_BUTTON)
        buttons |= Qt::MiddleButton;
    if (flags & EVENTFLAG_RIGHT_MOUSE_BUTTON)
        buttons |= Qt::RightButton;
    return buttons;
}

Qt::MouseButton buttonOf(TCefMouseButtonType type)
{
    switch (type) {
    case MBT_MIDDLE:
        return Qt::MiddleButton;
    case MBT_RIGHT:
        return Qt::RightButton;
    case MBT_LEFT:
        break;
    }
    return Qt::LeftButton;
}

// Where a point of the view goes: to an open drop-down list when it lies on it, else to the
// render widget. `local` receives the point in that widget.
QWidget *mouseTarget(OffscreenBrowser *browser, const TCefMouseEvent &event, QPointF &local)
{
    local = QPointF(event.x, event.y);
    if (QWidget *popup = browser->openPopupWidget()) {
        const QRect rect = browser->popupRect();
        if (rect.contains(event.x, event.y)) {
            local -= rect.topLeft();
            return popup;
        }
    }
    return browser->renderWidget();
}

// The engine counts clicks itself from the press times; presses are stamped so that it
// counts exactly what the caller says.
ulong pressTimestamp(int clickCount)
{
    static ulong last = 0;
    const ulong interval = ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    last += clickCount > 1 ? 1 : interval + 1000;
    return last;
}

ulong laterTimestamp()
{
    return pressTimestamp(2);
}

} // namespace

void TChromium::SendMouseClickEvent(const TCefMouseEvent &event, TCefMouseButtonType type,
                                    bool mouseUp, int clickCount)
{
    OffscreenBrowser *browser = firstOffscreen();
    if (!browser)
        return;
    QPointF local;
    QWidget *target = mouseTarget(browser, event, local);
    if (!target)
        return;
    const Qt::MouseButton button = buttonOf(type);
    Qt::MouseButtons buttons = buttonsOf(event.modifiers);
    if (mouseUp)
        buttons &= ~button;
    else
        buttons |= button;
    QMouseEvent qtEvent(mouseUp ? QEvent::MouseButtonRelease : QEvent::MouseButtonPress, local,
                        target->mapToGlobal(local), button, buttons,
                        keyboardModifiersOf(event.modifiers));
    qtEvent.setTimestamp(mouseUp ? laterTimestamp() : pressTimestamp(clickCount));
    QCoreApplication::sendEvent(target, &qtEvent);
    browser->scheduleCursorCheck();
}

void TChromium::SendMouseMoveEvent(const TCefMouseEvent &event, bool mouseLeave)
{
    OffscreenBrowser *browser = firstOffscreen();
    if (!browser)
        return;
    QPointF local;
    QWidget *target = mouseTarget(browser, event, local);
    if (!target)
        return;
    if (mouseLeave) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(browser->renderWidget(), &leave);
        return;
    }
    QMouseEvent qtEvent(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton,
                        buttonsOf(event.modifiers), keyboardModifiersOf(event.modifiers));
    QCoreApplication::sendEvent(target, &qtEvent);
    browser->scheduleCursorCheck();
}

void TChromium::SendMouseWheelEvent(const TCefMouseEvent &event, int deltaX, int deltaY)
{
    OffscreenBrowser *browser = firstOffscreen();
    if (!browser)
        return;
    QPointF local;
    QWidget *target = mouseTarget(browser, event, local);
    if (!target)
        return;
    QWheelEvent qtEvent(local, target->mapToGlobal(local), QPoint(), QPoint(deltaX, deltaY),
                        buttonsOf(event.modifiers), keyboardModifiersOf(event.modifiers),
                        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &qtEvent);
}

void TChromium::SendCaptureLostEvent()
{
    OffscreenBrowser *browser = firstOffscreen();
    if (!browser || !browser->renderWidget())
        return;
    // The engine ends a drag or selection under way when its widget loses the mouse.
    QEvent ungrab(QEvent::UngrabMouse);
    QCoreApplication::sendEvent(browser->renderWidget(), &ungrab);
}

void TChromium::SendKeyEvent(const TCefKeyEvent &event)
{
    OffscreenBrowser *browser = firstOffscreen();
    if (!browser || !browser->renderWidget())
        return;
    QWidget *target = browser->openPopupWidget() ? browser->openPopupWidget()
                                                 : browser->renderWidget();
    const bool release = event.kind == KEYEVENT_KEYUP;
    // One character at most per event: longer texts break the engine.
    const QString text = event.kind == KEYEVENT_CHAR && event.character
                             ? QString(QChar(event.character))
                             : QString();
    QKeyEvent qtEvent(release ? QEvent::KeyRelease : QEvent::KeyPress, 0,
                      keyboardModifiersOf(event.modifiers), quint32(event.native_key_code),
                      quint32(event.windows_key_code), 0, text);
    QCoreApplication::sendEvent(target, &qtEvent);
}
