#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

// Asks a top-level window to close as a window manager does: a WM_DELETE_WINDOW message of the
// WM_PROTOCOLS kind, sent through a connection of its own to the X display. False when the
// display or the window cannot be reached.
bool SendDeleteWindow(uint32_t window);

// The visible top-level window with exactly this title and width (any width when 0); 0 when
// there is none.
uint32_t FindVisibleWindow(const QString &title, int width);

// A mapped child of the display's root: on a display without a window manager, a top-level
// window itself; with one, the frame around it.
struct MappedTopLevel
{
    uint32_t id = 0;
    QRect rect;
    bool drawn = true; // an input-output window, not an input-only one
};

// The mapped children of the root of `connection`'s first screen, bottom to top.
std::vector<MappedTopLevel> MappedTopLevels(xcb_connection_t *connection);
