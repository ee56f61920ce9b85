#include "popup/InputFlags.h"

#include "platform/KeyMessages.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <cmath>
#include <cstdlib>

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (modifiers & Qt::AltModifier)
        shift |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    if (buttons & Qt::LeftButton)
        shift |= ssLeft;
    if (buttons & Qt::RightButton)
        shift |= ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= ssMiddle;
    return shift;
}

namespace {

uint32_t sideOfPair(bool left, bool right)
{
    if (left)
        return EVENTFLAG_IS_LEFT;
    if (right)
        return EVENTFLAG_IS_RIGHT;
    return 0;
}

uint32_t modifierAndLockFlags(const KeyStateSnapshot &state)
{
    uint32_t flags = 0;
    if (state.shift)
        flags |= EVENTFLAG_SHIFT_DOWN;
    if (state.control)
        flags |= EVENTFLAG_CONTROL_DOWN;
    if (state.alt)
        flags |= EVENTFLAG_ALT_DOWN;
    if (state.numLock)
        flags |= EVENTFLAG_NUM_LOCK_ON;
    if (state.capsLock)
        flags |= EVENTFLAG_CAPS_LOCK_ON;
    return flags;
}

} // namespace

uint32_t KeyboardEventFlags(int keyCode, int64_t lParam, const KeyStateSnapshot &state)
{
    uint32_t flags = modifierAndLockFlags(state);
    const bool extended = IsExtendedKey(lParam);
    switch (keyCode) {
    case VK_RETURN:
        if (extended)
            flags |= EVENTFLAG_IS_KEY_PAD;
        break;
    case VK_CLEAR:
    case VK_NUMLOCK:
        flags |= EVENTFLAG_IS_KEY_PAD;
        break;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
        if (!extended)
            flags |= EVENTFLAG_IS_KEY_PAD;
        break;
    case VK_SHIFT:
        flags |= sideOfPair(state.leftShift, state.rightShift);
        break;
    case VK_CONTROL:
        flags |= sideOfPair(state.leftControl, state.rightControl);
        break;
    case VK_MENU:
        flags |= sideOfPair(state.leftAlt, state.rightAlt);
        break;
    case VK_LWIN:
        flags |= EVENTFLAG_IS_LEFT;
        break;
    case VK_RWIN:
        flags |= EVENTFLAG_IS_RIGHT;
        break;
    default:
        // The keypad's digits and operators; the separator (108) is not among them.
        if ((keyCode >= VK_NUMPAD0 && keyCode <= VK_ADD) ||
            (keyCode >= VK_SUBTRACT && keyCode <= VK_DIVIDE))
            flags |= EVENTFLAG_IS_KEY_PAD;
        break;
    }
    return flags;
}

void AdjustForAltGr(char16_t, TCefKeyEvent &event, const KeyStateSnapshot &state)
{
    if (event.kind != KEYEVENT_CHAR || !state.rightAlt)
        return;
    // On X11 the key combination that types a character with AltGr is the level-3 shift,
    // which stands for Control and Alt together.
    if (!state.rightAltIsAltGr)
        return;
    event.modifiers &= ~uint32_t(EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN);
    event.modifiers |= EVENTFLAG_ALTGR_DOWN;
}

uint32_t WheelEventFlags(uint64_t wParam, const KeyStateSnapshot &state)
{
    // Shift and Control as the message's own key bits had them; Alt and the locks from the
    // key state.
    KeyStateSnapshot rest = state;
    rest.shift = false;
    rest.control = false;
    uint32_t flags = modifierAndLockFlags(rest);
    const auto keys = uint32_t(wParam & 0xFFFF);
    if (keys & 0x8)
        flags |= EVENTFLAG_CONTROL_DOWN;
    if (keys & 0x4)
        flags |= EVENTFLAG_SHIFT_DOWN;
    if (keys & 0x1)
        flags |= EVENTFLAG_LEFT_MOUSE_BUTTON;
    if (keys & 0x10)
        flags |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
    if (keys & 0x2)
        flags |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
    return flags;
}

uint32_t ShiftStateToCefFlags(TShiftState shift)
{
    uint32_t flags = 0;
    if (shift & ssShift)
        flags |= EVENTFLAG_SHIFT_DOWN;
    if (shift & ssAlt)
        flags |= EVENTFLAG_ALT_DOWN;
    if (shift & ssCtrl)
        flags |= EVENTFLAG_CONTROL_DOWN;
    if (shift & ssLeft)
        flags |= EVENTFLAG_LEFT_MOUSE_BUTTON;
    if (shift & ssRight)
        flags |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
    if (shift & ssMiddle)
        flags |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
    return flags;
}

uint32_t CurrentMouseEventFlags(const KeyStateSnapshot &state)
{
    uint32_t flags = modifierAndLockFlags(state);
    if (state.leftButton)
        flags |= EVENTFLAG_LEFT_MOUSE_BUTTON;
    if (state.middleButton)
        flags |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
    if (state.rightButton)
        flags |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
    return flags;
}

TCefMouseButtonType MouseButtonToCefButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return MBT_RIGHT;
    case Qt::MiddleButton:
        return MBT_MIDDLE;
    default:
        return MBT_LEFT;
    }
}

ClickMetrics CurrentClickMetrics(double deviceScale)
{
    // Qt keeps the double-click distance as a radius in logical pixels: the rectangle is twice
    // that wide and high, in device pixels.
    const QStyleHints *hints = QGuiApplication::styleHints();
    const int side = int(std::lround(2 * hints->mouseDoubleClickDistance() * deviceScale));
    return {uint32_t(hints->mouseDoubleClickInterval()), side, side};
}

bool IsNewClickSequence(QPoint lastPoint, uint32_t lastTime, int x, int y, uint32_t time,
                        const ClickMetrics &metrics)
{
    const int halfWidth = metrics.rectWidth / 2;
    const int halfHeight = metrics.rectHeight / 2;
    return std::abs(lastPoint.x() - x) > halfWidth || std::abs(lastPoint.y() - y) > halfHeight ||
           uint32_t(time - lastTime) > metrics.doubleClickTime;
}
