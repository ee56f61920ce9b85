#pragma once

// Where a popup host's panel shows its off-screen browser, and the units each side counts in.
// The window system, the panel and the mouse count device pixels; the browser's view counts
// its own logical units, one unit being Scale() device pixels (the runtime's device scale
// factor); Qt counts its own pixels, device pixels over the screen's device pixel ratio. The
// host answers its browser's view and screen questions from here and turns the panel's mouse
// positions into view units, the off-screen browser places its hidden view where the panel
// is, and the accessibility bridge lays the page's objects over the panel.
//
// Thread: main.

#include "runtime/CefTypes.h"

#include <QPoint>
#include <QPointF>
#include <QRect>

#include <optional>

class QWidget;

// Device pixels and the browser's logical units. Both round down, toward minus infinity
// (-1.5 gives -2).
int ScaleToLogical(int value, double scale);
int ScaleToDevice(int value, double scale);

// The pixels of a frame the engine renders for `logical` units of view at `scale`: the engine
// rounds to the nearest pixel.
int FrameSizeForView(int logical, double scale);

// A point in device pixels on a screen whose device pixel ratio is `ratio`, in Qt's pixels
// (rounded down).
QPoint QtPixelsOf(const QPoint &device, double ratio);

class PanelGeometry
{
public:
    // `measuredScale` is the scale the panel measured for its window when it was made; 0 for
    // none.
    PanelGeometry(const QWidget *panel, double measuredScale);

    // Whether the browser runtime exists: every answer to the browser needs it.
    static bool HasRuntime();
    // The browser's logical unit in device pixels: the runtime's device scale factor (1
    // without the runtime).
    static double Scale();
    static int ToLogical(int device) { return ScaleToLogical(device, Scale()); }
    static int ToDevice(int logical) { return ScaleToDevice(logical, Scale()); }

    // The panel's own scale: the runtime's forced device scale factor when one is set; else
    // the measured scale; else the runtime's; else 1.
    double ScreenScale() const;

    // The panel's size in device pixels.
    int DeviceWidth() const;
    int DeviceHeight() const;

    // The browser's questions, each answered only while the runtime exists:
    // its view, the panel in logical units at (0, 0);
    std::optional<TCefRect> ViewRect() const;
    // its screen, which is exactly its view, at the device scale factor;
    std::optional<TCefScreenInfo> ScreenInfo() const;
    // where a point of its view lies on the screen, in device pixels.
    std::optional<QPoint> ScreenPoint(int viewX, int viewY) const;
    // A rectangle of the view (its open list) where the panel shows it, in device pixels.
    std::optional<TCefRect> OnPanel(const TCefRect &inView) const;

    // Where the panel's top-left corner lies on the screen now, in device pixels, as the window
    // system has it: a window manager or compositor may have moved the host without Qt being
    // told.
    QPoint ScreenOrigin() const;
    // A position in the panel as Qt gives it, in device pixels (rounded down).
    QPoint DevicePointOf(const QPointF &position) const;
    // Where the pointer is in the panel now, in device pixels, against the panel's place as the
    // window system has it, which is where the pointer's place comes from too.
    QPoint CursorPosition() const;

    // How the page is seen on the screen, in Qt's pixels: the panel's top-left corner, and how
    // many of Qt's pixels of the panel show one of the hidden view's.
    QPointF ShownOrigin() const;
    double ShownScale() const;

private:
    const QWidget *m_panel;
    double m_measuredScale;
};
