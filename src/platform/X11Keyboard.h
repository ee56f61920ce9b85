#pragma once

// The X11 keyboard's lock state, kept apart from Qt's headers (X11's macros clash with them).

// Caps Lock and Num Lock as the X server has them now; false when it cannot tell.
bool X11LockState(void *display, bool &capsLock, bool &numLock);
// Caps Lock and Num Lock in an X event's modifier state.
void X11LocksInState(void *display, unsigned state, bool &capsLock, bool &numLock);
