#pragma once

#include <Qt>
#include <QtGlobal>

#include <set>

class QKeyEvent;

// What the keyboard and mouse looked like when a message was taken from the queue: which keys
// are down (the two keys of each pair told apart), whether Caps Lock and Num Lock are on, and
// which mouse buttons are down.
struct KeyStateSnapshot
{
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool leftShift = false;
    bool rightShift = false;
    bool leftControl = false;
    bool rightControl = false;
    bool leftAlt = false;
    bool rightAlt = false;
    // The right Alt key is the layout's AltGr (the third level of the keys), not an Alt key.
    bool rightAltIsAltGr = false;
    bool capsLock = false;
    bool numLock = false;
    bool leftButton = false;
    bool middleButton = false;
    bool rightButton = false;
};

// Follows the keys in the order their events are handled, as the window system keeps the key
// state for each message.
class TKeyboardState
{
public:
    static TKeyboardState &Instance();

    // Called for every key event the program handles, before the event is looked at.
    void Follow(const QKeyEvent &event);
    // The state as of the last event followed, with the modifiers the message being handled
    // reports; locks as the last key event had them (or as the window system has them now),
    // mouse buttons as they are now.
    KeyStateSnapshot Snapshot(Qt::KeyboardModifiers messageModifiers) const;
    void Reset();

private:
    std::set<int> m_downKeys; // Linux input codes
    bool m_rightAltIsAltGr = false;
    bool m_haveLocks = false;
    bool m_capsLock = false;
    bool m_numLock = false;
};

// Caps Lock and Num Lock as the window system has them now.
void CurrentLockState(bool &capsLock, bool &numLock);
