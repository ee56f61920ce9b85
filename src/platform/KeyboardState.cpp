#include "platform/KeyboardState.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include "platform/X11Keyboard.h"

namespace {

// Linux input codes of the keys that come in pairs.
constexpr int LeftShift = 42;
constexpr int RightShift = 54;
constexpr int LeftControl = 29;
constexpr int RightControl = 97;
constexpr int LeftAlt = 56;
constexpr int RightAlt = 100;

int inputCodeOf(const QKeyEvent &event)
{
    return event.nativeScanCode() >= 8 ? int(event.nativeScanCode()) - 8 : -1;
}

void *x11Display()
{
    if (auto *x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return x11->display();
    return nullptr;
}

} // namespace

void CurrentLockState(bool &capsLock, bool &numLock)
{
    capsLock = false;
    numLock = false;
    if (!X11LockState(x11Display(), capsLock, numLock)) {
        capsLock = false;
        numLock = false;
    }
}

TKeyboardState &TKeyboardState::Instance()
{
    static TKeyboardState state;
    return state;
}

void TKeyboardState::Follow(const QKeyEvent &event)
{
    const int code = inputCodeOf(event);
    if (code >= 0) {
        if (event.type() == QEvent::KeyPress)
            m_downKeys.insert(code);
        else if (!event.isAutoRepeat())
            m_downKeys.erase(code);
    }
    if (code == RightAlt)
        m_rightAltIsAltGr = event.key() == Qt::Key_AltGr;
    // The locks as the key event's own state had them (the window system's state at the time
    // of the event, before this key changed it).
    if (void *display = x11Display(); display && event.nativeModifiers() != 0) {
        m_haveLocks = true;
        X11LocksInState(display, event.nativeModifiers(), m_capsLock, m_numLock);
    } else if (x11Display()) {
        m_haveLocks = true;
        CurrentLockState(m_capsLock, m_numLock);
    }
}

KeyStateSnapshot TKeyboardState::Snapshot(Qt::KeyboardModifiers messageModifiers) const
{
    KeyStateSnapshot state;
    const auto down = [this](int code) { return m_downKeys.count(code) > 0; };
    state.leftShift = down(LeftShift);
    state.rightShift = down(RightShift);
    state.leftControl = down(LeftControl);
    state.rightControl = down(RightControl);
    state.leftAlt = down(LeftAlt);
    state.rightAlt = down(RightAlt);
    state.rightAltIsAltGr = m_rightAltIsAltGr;
    const Qt::KeyboardModifiers modifiers = messageModifiers;
    state.shift = state.leftShift || state.rightShift || (modifiers & Qt::ShiftModifier);
    state.control = state.leftControl || state.rightControl || (modifiers & Qt::ControlModifier);
    state.alt = state.leftAlt || (state.rightAlt && !state.rightAltIsAltGr) ||
                (modifiers & Qt::AltModifier);
    if (m_haveLocks) {
        state.capsLock = m_capsLock;
        state.numLock = m_numLock;
    } else {
        CurrentLockState(state.capsLock, state.numLock);
    }
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    state.leftButton = buttons & Qt::LeftButton;
    state.middleButton = buttons & Qt::MiddleButton;
    state.rightButton = buttons & Qt::RightButton;
    return state;
}

void TKeyboardState::Reset()
{
    m_downKeys.clear();
    m_rightAltIsAltGr = false;
    m_haveLocks = false;
}
