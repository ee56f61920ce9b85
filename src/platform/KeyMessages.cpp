#include "platform/KeyMessages.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// X11 key codes are the Linux input codes plus 8.
constexpr quint32 X11KeyCodeOffset = 8;

// Keys the PC keyboard sends with an extended scan code: Linux input code, scan code.
struct ExtendedKey
{
    int inputCode;
    int scanCode;
};
constexpr std::array<ExtendedKey, 19> ExtendedKeys{{
    {96, 0x1C},  // keypad Enter
    {97, 0x1D},  // right Control
    {98, 0x35},  // keypad /
    {99, 0x37},  // Print Screen
    {100, 0x38}, // right Alt
    {102, 0x47}, // Home
    {103, 0x48}, // Up
    {104, 0x49}, // Page Up
    {105, 0x4B}, // Left
    {106, 0x4D}, // Right
    {107, 0x4F}, // End
    {108, 0x50}, // Down
    {109, 0x51}, // Page Down
    {110, 0x52}, // Insert
    {111, 0x53}, // Delete
    {125, 0x5B}, // left Windows key
    {126, 0x5C}, // right Windows key
    {127, 0x5D}, // Menu
    {119, 0x45}, // Pause
}};

// Below this Linux input code, the code is the PC keyboard's own scan code.
constexpr int FirstUnsharedInputCode = 89;

// The virtual key at each place of the main block of a PC keyboard (Linux input codes).
int virtualKeyAtPlace(int inputCode)
{
    static const std::array<int, 89> keys = [] {
        std::array<int, 89> table{};
        const char *rows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
        const int starts[] = {2, 16, 30, 44};
        for (int row = 0; row < 4; ++row)
            for (int i = 0; rows[row][i]; ++i)
                table[size_t(starts[row] + i)] = rows[row][i];
        table[1] = VK_ESCAPE;
        table[12] = 0xBD; // -
        table[13] = 0xBB; // =
        table[14] = VK_BACK;
        table[15] = VK_TAB;
        table[26] = 0xDB; // [
        table[27] = 0xDD; // ]
        table[28] = VK_RETURN;
        table[29] = VK_CONTROL;
        table[39] = 0xBA; // ;
        table[40] = 0xDE; // '
        table[41] = 0xC0; // `
        table[42] = VK_SHIFT;
        table[43] = 0xDC; // backslash
        table[51] = 0xBC; // ,
        table[52] = 0xBE; // .
        table[53] = 0xBF; // /
        table[54] = VK_SHIFT;
        table[55] = VK_MULTIPLY;
        table[56] = VK_MENU;
        table[57] = VK_SPACE;
        table[58] = VK_CAPITAL;
        for (int f = 0; f < 10; ++f)
            table[size_t(59 + f)] = VK_F1 + f;
        table[69] = VK_NUMLOCK;
        table[70] = VK_SCROLL;
        table[74] = VK_SUBTRACT;
        table[78] = VK_ADD;
        table[86] = 0xE2; // the key between left Shift and Z
        table[87] = VK_F1 + 10;
        table[88] = VK_F1 + 11;
        return table;
    }();
    return inputCode >= 0 && inputCode < int(keys.size()) ? keys[size_t(inputCode)] : 0;
}

int keypadVirtualKey(int qtKey)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return VK_NUMPAD0 + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Asterisk:
        return VK_MULTIPLY;
    case Qt::Key_Plus:
        return VK_ADD;
    case Qt::Key_Minus:
        return VK_SUBTRACT;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        return VK_DECIMAL;
    case Qt::Key_Slash:
        return VK_DIVIDE;
    default:
        return 0;
    }
}

int namedVirtualKey(int qtKey)
{
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_Print:
    case Qt::Key_SysReq:
        return VK_SNAPSHOT;
    case Qt::Key_Clear:
        return VK_CLEAR;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return VK_MENU;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
        return VK_LWIN;
    case Qt::Key_Super_R:
        return VK_RWIN;
    case Qt::Key_Menu:
        return VK_APPS;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_NumLock:
        return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
        return VK_SCROLL;
    case Qt::Key_Space:
        return VK_SPACE;
    default:
        return 0;
    }
}

int inputCodeOf(quint32 nativeScanCode)
{
    return nativeScanCode >= X11KeyCodeOffset ? int(nativeScanCode - X11KeyCodeOffset) : -1;
}

} // namespace

int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode)
{
    if (modifiers & Qt::KeypadModifier) {
        if (const int keypad = keypadVirtualKey(qtKey))
            return keypad;
    }
    if (const int named = namedVirtualKey(qtKey))
        return named;
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    return virtualKeyAtPlace(inputCodeOf(nativeScanCode));
}

int QtKeyOfVirtualKey(int virtualKey)
{
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
        return virtualKey;
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9)
        return Qt::Key_0 + (virtualKey - VK_NUMPAD0);
    if (virtualKey >= VK_F1 && virtualKey <= VK_F1 + 23)
        return Qt::Key_F1 + (virtualKey - VK_F1);
    switch (virtualKey) {
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_TAB:
        return Qt::Key_Tab;
    case VK_CLEAR:
        return Qt::Key_Clear;
    case VK_RETURN:
        return Qt::Key_Return;
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
        return Qt::Key_Shift;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
        return Qt::Key_Control;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
        return Qt::Key_Alt;
    case VK_PAUSE:
        return Qt::Key_Pause;
    case VK_CAPITAL:
        return Qt::Key_CapsLock;
    case VK_ESCAPE:
        return Qt::Key_Escape;
    case VK_SPACE:
        return Qt::Key_Space;
    case VK_PRIOR:
        return Qt::Key_PageUp;
    case VK_NEXT:
        return Qt::Key_PageDown;
    case VK_END:
        return Qt::Key_End;
    case VK_HOME:
        return Qt::Key_Home;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_UP:
        return Qt::Key_Up;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_DOWN:
        return Qt::Key_Down;
    case VK_SNAPSHOT:
        return Qt::Key_Print;
    case VK_INSERT:
        return Qt::Key_Insert;
    case VK_DELETE:
        return Qt::Key_Delete;
    case VK_LWIN:
        return Qt::Key_Super_L;
    case VK_RWIN:
        return Qt::Key_Super_R;
    case VK_APPS:
        return Qt::Key_Menu;
    case VK_MULTIPLY:
        return Qt::Key_Asterisk;
    case VK_ADD:
        return Qt::Key_Plus;
    case VK_SUBTRACT:
        return Qt::Key_Minus;
    case VK_DECIMAL:
        return Qt::Key_Period;
    case VK_DIVIDE:
        return Qt::Key_Slash;
    case VK_NUMLOCK:
        return Qt::Key_NumLock;
    case VK_SCROLL:
        return Qt::Key_ScrollLock;
    case 0xBA:
        return Qt::Key_Semicolon;
    case 0xBB:
        return Qt::Key_Equal;
    case 0xBC:
        return Qt::Key_Comma;
    case 0xBD:
        return Qt::Key_Minus;
    case 0xBE:
        return Qt::Key_Period;
    case 0xBF:
        return Qt::Key_Slash;
    case 0xC0:
        return Qt::Key_QuoteLeft;
    case 0xDB:
        return Qt::Key_BracketLeft;
    case 0xDC:
        return Qt::Key_Backslash;
    case 0xDD:
        return Qt::Key_BracketRight;
    case 0xDE:
        return Qt::Key_Apostrophe;
    default:
        return 0;
    }
}

int64_t KeyMessageLParam(quint32 nativeScanCode, bool release, bool altDown, bool repeated)
{
    const int inputCode = inputCodeOf(nativeScanCode);
    int scanCode = inputCode >= 0 && inputCode < FirstUnsharedInputCode ? inputCode : 0;
    bool extended = false;
    for (const ExtendedKey &key : ExtendedKeys) {
        if (key.inputCode == inputCode) {
            scanCode = key.scanCode;
            extended = true;
        }
    }
    uint32_t lParam = 1; // repeat count
    lParam |= uint32_t(scanCode & 0xFF) << 16;
    if (extended)
        lParam |= 1u << 24;
    if (altDown)
        lParam |= 1u << 29;
    if (repeated || release)
        lParam |= 1u << 30;
    if (release)
        lParam |= 1u << 31;
    return int64_t(lParam);
}

bool IsExtendedKey(int64_t lParam)
{
    return (uint32_t(lParam) >> 24) & 1;
}

quint32 NativeScanCodeOfLParam(int64_t lParam)
{
    const int scanCode = int((uint32_t(lParam) >> 16) & 0xFF);
    if (IsExtendedKey(lParam)) {
        for (const ExtendedKey &key : ExtendedKeys) {
            if (key.scanCode == scanCode)
                return quint32(key.inputCode) + X11KeyCodeOffset;
        }
        return 0;
    }
    return scanCode > 0 && scanCode < FirstUnsharedInputCode ? quint32(scanCode) + X11KeyCodeOffset
                                                             : 0;
}

QList<TMessage> KeyMessagesOf(const QKeyEvent &event)
{
    const bool release = event.type() == QEvent::KeyRelease;
    if (release && event.isAutoRepeat())
        return {};
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const int virtualKey = VirtualKeyOf(event.key(), modifiers, event.nativeScanCode());
    const bool alt = modifiers & Qt::AltModifier;
    const bool control = modifiers & Qt::ControlModifier;
    // AltGr is the third level of a key, not Alt: what it types is ordinary text.
    const bool altGr = event.key() == Qt::Key_AltGr;
    const bool system = !altGr && ((alt && !control) || virtualKey == VK_F10 ||
                                   (event.key() == Qt::Key_Alt && !control));
    const int64_t lParam =
        KeyMessageLParam(event.nativeScanCode(), release, alt, event.isAutoRepeat());
    const auto time = uint32_t(event.timestamp());

    QList<TMessage> messages;
    const uint32_t keyMessage =
        release ? (system ? WM_SYSKEYUP : WM_KEYUP) : (system ? WM_SYSKEYDOWN : WM_KEYDOWN);
    messages.append({keyMessage, uint64_t(virtualKey), lParam, time});
    if (!release) {
        const QString text = event.text();
        for (const QChar unit : text)
            messages.append({system ? WM_SYSCHAR : WM_CHAR, unit.unicode(), lParam, time});
    }
    return messages;
}

TMessage WheelMessageOf(const QWheelEvent &event)
{
    uint32_t keys = 0;
    const Qt::MouseButtons buttons = event.buttons();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (buttons & Qt::LeftButton)
        keys |= 0x1;
    if (buttons & Qt::RightButton)
        keys |= 0x2;
    if (modifiers & Qt::ShiftModifier)
        keys |= 0x4;
    if (modifiers & Qt::ControlModifier)
        keys |= 0x8;
    if (buttons & Qt::MiddleButton)
        keys |= 0x10;
    const QPoint angle = event.angleDelta();
    const int turn = angle.y() != 0 ? angle.y() : angle.x();
    const auto delta = uint16_t(int16_t(std::clamp(turn, -32768, 32767)));
    const QPoint position = event.globalPosition().toPoint();
    TMessage message;
    message.Msg = WM_MOUSEWHEEL;
    message.WParam = uint64_t(keys) | uint64_t(delta) << 16;
    message.LParam =
        int64_t(uint32_t(uint16_t(position.x())) | uint32_t(uint16_t(position.y())) << 16);
    message.Time = uint32_t(event.timestamp());
    return message;
}
