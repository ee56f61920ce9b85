#include "platform/X11Keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

unsigned numLockMask(Display *display)
{
    return XkbKeysymToModifiers(display, XK_Num_Lock);
}

} // namespace

bool X11LockState(void *display, bool &capsLock, bool &numLock)
{
    auto *x11 = static_cast<Display *>(display);
    XkbStateRec state;
    if (!x11 || XkbGetState(x11, XkbUseCoreKbd, &state) != Success)
        return false;
    capsLock = state.locked_mods & LockMask;
    numLock = state.locked_mods & numLockMask(x11);
    return true;
}

void X11LocksInState(void *display, unsigned state, bool &capsLock, bool &numLock)
{
    auto *x11 = static_cast<Display *>(display);
    capsLock = state & LockMask;
    numLock = x11 && (state & numLockMask(x11));
}
