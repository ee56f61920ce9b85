#pragma once

// The window system's key messages, as the program's windows handle them, derived from Qt's
// key and wheel events.
//
// Qt hands a window one event per key press (with the key, its text and the physical key)
// and one per release. The program thinks in the other window system's terms: a press is a
// key-down message followed, when the key types text, by one character message per UTF-16
// unit of that text; a release is a key-up message. When Alt is held without Control (or the
// key is F10 or Alt itself) these are the "system" variants. Auto-repeated presses come as
// further key-down messages with the previous-state bit set; the releases Qt reports between
// them are not messages.

#include <QList>
#include <Qt>

#include <cstdint>

class QKeyEvent;
class QWheelEvent;

enum KeyMessageId : uint32_t
{
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_MOUSEWHEEL = 0x020A,
};

// Virtual-key codes used by name.
enum VirtualKey : int
{
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F10 = 0x79,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5,
};

// One message: what it is, its two parameters and its time (milliseconds).
struct TMessage
{
    uint32_t Msg = 0;
    uint64_t WParam = 0;
    int64_t LParam = 0;
    uint32_t Time = 0;
};

// The virtual-key code of a key. Named keys (arrows, function keys, keypad, modifiers) come
// from the Qt key; Latin letters and digits are their own codes; any other key that types a
// character (punctuation, the letters of other scripts) is named by its place on the
// keyboard, as the other window system names it whatever the layout.
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode);

// The Qt key for a virtual-key code (the inverse, for keys that are sent on).
int QtKeyOfVirtualKey(int virtualKey);

// The key message's lParam for a key given by its X11 key code (Qt's native scan code):
// repeat count 1, the keyboard scan code in bits 16–23, the extended-key bit 24, Alt in bit
// 29, the previous key state in bit 30 and the transition (release) bit in bit 31.
int64_t KeyMessageLParam(quint32 nativeScanCode, bool release, bool altDown, bool repeated);
// The X11 key code that a key message's lParam names; 0 when it names none.
quint32 NativeScanCodeOfLParam(int64_t lParam);
bool IsExtendedKey(int64_t lParam);

// The messages a Qt key event stands for (see above); none for an auto-repeat release.
QList<TMessage> KeyMessagesOf(const QKeyEvent &event);

// The wheel message a Qt wheel event stands for: key and button state in the low word of
// wParam, the signed turn (120 a notch, positive away from the user) in its high word.
TMessage WheelMessageOf(const QWheelEvent &event);
