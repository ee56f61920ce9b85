#pragma once

#include "platform/Cursors.h"
#include "runtime/CefTypes.h"

#include <QPoint>
#include <QRect>

#include <optional>

class QWidget;

// The panel cursor that shows a cursor type of the browser.
TCursor CursorForCefCursorType(TCefCursorType type);

// Where a popup host goes when it is first shown: centred on the work area of its own monitor
// (the one nearest to it), or on that of the application's active window when that lies on
// another monitor; never left of the desktop's left edge nor above its top edge. All in
// device pixels; `window` is the outer rectangle.
QPoint FirstShowingPosition(const QRect &window, const QRect &ownWorkArea,
                            const std::optional<QRect> &activeWindowWorkArea, const QRect &desktop);

// Moves a popup host to where it goes when it is first shown (FirstShowingPosition), from
// where it lies now and where the application's active window is.
void MoveToFirstShowingPlace(QWidget *host);
