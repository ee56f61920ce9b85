#pragma once

#include <QSize>
#include <Qt>

class QWidget;

// Placing the window that owns an off-screen browser, in device pixels.

// A window edge kept on the desktop: min(max(value, max(desktop start, 0)),
// desktop size - window size).
int ClampedWindowEdge(int value, int desktopStart, int desktopSize, int windowSize);

// Moves `window` so that its left (Qt::Horizontal) or top (Qt::Vertical) outer edge lies at
// `value` on the virtual desktop, kept on the desktop as above.
void MoveWindowEdgeTo(QWidget *window, Qt::Orientation edge, int value);

// Gives `window` the outer width (Qt::Horizontal) or height (Qt::Vertical) `value`; its frame
// keeps its size, so the client area changes by the same amount.
void ResizeWindowTo(QWidget *window, Qt::Orientation side, int value);

// What `window`'s frame adds to its client area, in device pixels.
QSize FrameSizeOf(const QWidget *window);
