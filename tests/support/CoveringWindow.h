#pragma once

#include <QRect>

#include <cstdint>

struct xcb_connection_t;

// A window of the test's own on the X display, over everything and with the keyboard: what
// the person works in when they start the client a second time. It goes with the object.
class CoveringWindow
{
public:
    explicit CoveringWindow(QRect geometry);
    ~CoveringWindow();
    CoveringWindow(const CoveringWindow &) = delete;
    CoveringWindow &operator=(const CoveringWindow &) = delete;

    uint32_t id() const { return m_window; }

private:
    xcb_connection_t *m_connection = nullptr;
    uint32_t m_window = 0;
};

// The window that has the keyboard focus on the display; 0 when none can be asked.
uint32_t FocusedWindow();
// Whether top-level `upper` is stacked above `lower` (both children of the root window).
bool StackedAbove(uint32_t upper, uint32_t lower);
