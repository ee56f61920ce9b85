#include "runtime/PanelGeometry.h"

#include "platform/WindowSystem.h"
#include "runtime/CefApplication.h"

#include <QCursor>
#include <QWidget>

#include <cmath>

namespace {

int toDevice(int qtPixels, qreal ratio)
{
    return int(std::lround(qtPixels * ratio));
}

QPoint floorPoint(const QPointF &point)
{
    return QPoint(int(std::floor(point.x())), int(std::floor(point.y())));
}

} // namespace

int ScaleToLogical(int value, double scale)
{
    return int(std::floor(value / scale));
}

int ScaleToDevice(int value, double scale)
{
    return int(std::floor(value * scale));
}

int FrameSizeForView(int logical, double scale)
{
    return int(std::lround(logical * scale));
}

QPoint QtPixelsOf(const QPoint &device, double ratio)
{
    return floorPoint(QPointF(device) / ratio);
}

PanelGeometry::PanelGeometry(const QWidget *panel, double measuredScale)
    : m_panel(panel), m_measuredScale(measuredScale)
{}

bool PanelGeometry::HasRuntime()
{
    return GlobalCEFApp != nullptr;
}

double PanelGeometry::Scale()
{
    return GlobalCEFApp ? double(GlobalCEFApp->DeviceScaleFactor()) : 1.0;
}

double PanelGeometry::ScreenScale() const
{
    if (GlobalCEFApp && GlobalCEFApp->ForcedDeviceScaleFactor != 0)
        return GlobalCEFApp->ForcedDeviceScaleFactor;
    if (m_measuredScale > 0)
        return m_measuredScale;
    if (GlobalCEFApp)
        return GlobalCEFApp->DeviceScaleFactor();
    return 1.0;
}

int PanelGeometry::DeviceWidth() const
{
    return toDevice(m_panel->width(), m_panel->devicePixelRatioF());
}

int PanelGeometry::DeviceHeight() const
{
    return toDevice(m_panel->height(), m_panel->devicePixelRatioF());
}

std::optional<TCefRect> PanelGeometry::ViewRect() const
{
    if (!HasRuntime())
        return std::nullopt;
    return TCefRect{0, 0, ToLogical(DeviceWidth()), ToLogical(DeviceHeight())};
}

std::optional<TCefScreenInfo> PanelGeometry::ScreenInfo() const
{
    const std::optional<TCefRect> view = ViewRect();
    if (!view)
        return std::nullopt;
    TCefScreenInfo info;
    info.device_scale_factor = GlobalCEFApp->DeviceScaleFactor();
    info.depth = 0;
    info.depth_per_component = 0;
    info.is_monochrome = 0;
    info.rect = *view;
    info.available_rect = *view;
    return info;
}

std::optional<QPoint> PanelGeometry::ScreenPoint(int viewX, int viewY) const
{
    if (!HasRuntime())
        return std::nullopt;
    return ScreenOrigin() + QPoint(ToDevice(viewX), ToDevice(viewY));
}

std::optional<TCefRect> PanelGeometry::OnPanel(const TCefRect &inView) const
{
    if (!HasRuntime())
        return std::nullopt;
    return TCefRect{ToDevice(inView.x), ToDevice(inView.y), ToDevice(inView.width),
                    ToDevice(inView.height)};
}

QPoint PanelGeometry::ScreenOrigin() const
{
    return ScreenPositionOf(m_panel);
}

QPoint PanelGeometry::DevicePointOf(const QPointF &position) const
{
    return floorPoint(position * m_panel->devicePixelRatioF());
}

QPoint PanelGeometry::CursorPosition() const
{
    return floorPoint(QPointF(QCursor::pos()) * m_panel->devicePixelRatioF()) - ScreenOrigin();
}

QPointF PanelGeometry::ShownOrigin() const
{
    return m_panel->mapToGlobal(QPointF(0, 0));
}

double PanelGeometry::ShownScale() const
{
    // A unit of the view is Scale() device pixels of the panel.
    if (!HasRuntime())
        return 1.0;
    return Scale() / m_panel->devicePixelRatioF();
}
