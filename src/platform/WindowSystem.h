#pragma once

#include <QPoint>

class QWidget;

// What the window system the program runs on does with its windows, asked of the window
// system itself where Qt may not know. On X11 a window manager or compositor places windows,
// and Qt learns of a move only if it is told: Xwayland's window manager moves windows without
// a notice, so only the X server knows where such a window is.

// Whether the window system composites windows, so that a window's pixels may be partly or
// wholly see-through: always on Wayland; on X11 while a compositing manager runs (it owns the
// screen's _NET_WM_CM_S<n> selection).
bool WindowSystemComposites();

// Whether the window system places and sizes windows itself and holds programs to it, as a
// Wayland compositor does: a window cannot choose its place, and a maximized window must take
// exactly the size it is given.
bool WindowSystemPlacesWindows();

// Whether a window that is shown goes in front of the others only once its first frame has
// reached the window system, in whatever order the frames of several windows arrive: so on
// Xwayland, which hands the frames of the windows drawn since its last turn to the compositor
// together, the newest first. A window that must end up in front of another is then shown
// only once the other is on the screen. Elsewhere windows stack in the order they are shown.
bool WindowSystemStacksByFirstFrame();

// Where `widget`'s top-left corner lies on the screen now, in device pixels. On X11 the X
// server is asked; elsewhere it is Qt's own mapping, which is also what Qt makes the screen
// positions of input events from there.
QPoint ScreenPositionOf(const QWidget *widget);

// Gives `window`, already raised and activated through Qt, the keyboard on an X server where
// no window manager runs: Qt asks for the focus with the time of the program's last input
// event, which the X server refuses once another program has taken the focus since (a request
// that comes from elsewhere, such as a later start, has no input event of its own).
void GiveKeyboardFocusWithoutWindowManager(QWidget *window);

// Shows `window` (out of the minimized state too), raises it and gives it the keyboard, as
// far as the desktop lets a program do that of itself: for a request that reaches the
// program from outside (a later start, a click on a notification).
void BringWindowToFront(QWidget *window);
