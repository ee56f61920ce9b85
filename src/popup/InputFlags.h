#pragma once

// Turning the window system's input into the runtime's input events for an off-screen
// browser: the modifier flags of key, wheel and mouse events, and the tracking of click
// sequences.

#include "platform/KeyboardState.h"
#include "runtime/CefTypes.h"

#include <QPoint>
#include <Qt>

#include <cstdint>

// The GUI framework's shift state of a mouse event.
enum TShiftStateFlag : unsigned
{
    ssShift = 0x1,
    ssAlt = 0x2,
    ssCtrl = 0x4,
    ssLeft = 0x8,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,
};
using TShiftState = unsigned;

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// Modifier flags of a key message: the modifiers and locks, then by key code the keypad and
// the side of a pair (bit 24 of lParam marks an extended key).
uint32_t KeyboardEventFlags(int keyCode, int64_t lParam, const KeyStateSnapshot &state);

// A character typed with AltGr, the third level of its key, is not a Control-Alt shortcut:
// when the right Alt key is down and is the layout's AltGr, the event loses Control and Alt
// and carries EVENTFLAG_ALTGR_DOWN. Only character events change.
void AdjustForAltGr(char16_t character, TCefKeyEvent &event, const KeyStateSnapshot &state);

// Flags of a wheel message from the key and button bits in the low word of its wParam, plus
// Alt and the locks.
uint32_t WheelEventFlags(uint64_t wParam, const KeyStateSnapshot &state);

uint32_t ShiftStateToCefFlags(TShiftState shift);
uint32_t CurrentMouseEventFlags(const KeyStateSnapshot &state);
TCefMouseButtonType MouseButtonToCefButton(Qt::MouseButton button);

// The double-click metrics: the longest gap between presses (ms) and the rectangle within
// which presses count as one place (device pixels).
struct ClickMetrics
{
    uint32_t doubleClickTime = 500;
    int rectWidth = 4;
    int rectHeight = 4;
};
ClickMetrics CurrentClickMetrics(double deviceScale);

// A press or move at (x, y) at `time` starts a new click sequence when it lies more than half
// the rectangle away from the sequence's first press, or comes later than the double-click
// time after the last press (the gap taken as an unsigned 32-bit difference).
bool IsNewClickSequence(QPoint lastPoint, uint32_t lastTime, int x, int y, uint32_t time,
                        const ClickMetrics &metrics);
