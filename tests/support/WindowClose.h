#pragma once

#include <QString>

#include <cstdint>

// Asks a top-level window to close as a window manager does: a WM_DELETE_WINDOW message of the
// WM_PROTOCOLS kind, sent through a connection of its own to the X display. False when the
// display or the window cannot be reached.
bool SendDeleteWindow(uint32_t window);

// The visible top-level window with exactly this title and width (any width when 0); 0 when
// there is none.
uint32_t FindVisibleWindow(const QString &title, int width);
