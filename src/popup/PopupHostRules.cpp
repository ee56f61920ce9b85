#include "popup/PopupHostRules.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

QRect toDevice(const QRect &qtPixels, qreal ratio)
{
    const auto device = [ratio](int value) { return int(std::lround(value * ratio)); };
    return QRect(device(qtPixels.x()), device(qtPixels.y()), device(qtPixels.width()),
                 device(qtPixels.height()));
}

} // namespace

TCursor CursorForCefCursorType(TCefCursorType type)
{
    switch (type) {
    case CT_POINTER:
        return crArrow;
    case CT_CROSS:
        return crCross;
    case CT_HAND:
        return crHandPoint;
    case CT_IBEAM:
        return crIBeam;
    case CT_WAIT:
        return crHourGlass;
    case CT_HELP:
        return crHelp;
    case CT_EASTRESIZE:
    case CT_WESTRESIZE:
    case CT_EASTWESTRESIZE:
        return crSizeWE;
    case CT_NORTHRESIZE:
    case CT_SOUTHRESIZE:
    case CT_NORTHSOUTHRESIZE:
        return crSizeNS;
    case CT_NORTHEASTRESIZE:
    case CT_SOUTHWESTRESIZE:
    case CT_NORTHEASTSOUTHWESTRESIZE:
        return crSizeNESW;
    case CT_NORTHWESTRESIZE:
    case CT_SOUTHEASTRESIZE:
    case CT_NORTHWESTSOUTHEASTRESIZE:
        return crSizeNWSE;
    case CT_COLUMNRESIZE:
        return crHSplit;
    case CT_ROWRESIZE:
        return crVSplit;
    case CT_MOVE:
        return crSizeAll;
    case CT_PROGRESS:
        return crAppStart;
    case CT_NODROP:
    case CT_NOTALLOWED:
        return crNo;
    case CT_NONE:
        return crNone;
    case CT_GRAB:
    case CT_GRABBING:
        return crDrag;
    default:
        return crDefault;
    }
}

QPoint FirstShowingPosition(const QRect &window, const QRect &ownWorkArea,
                            const std::optional<QRect> &activeWindowWorkArea, const QRect &desktop)
{
    const QRect area = activeWindowWorkArea && *activeWindowWorkArea != ownWorkArea
                           ? *activeWindowWorkArea
                           : ownWorkArea;
    const int left = area.left() + (area.width() - window.width()) / 2;
    const int top = area.top() + (area.height() - window.height()) / 2;
    return QPoint(std::max(left, desktop.left()), std::max(top, desktop.top()));
}

void MoveToFirstShowingPlace(QWidget *host)
{
    const qreal ratio = host->devicePixelRatioF();
    const QRect window = toDevice(host->frameGeometry(), ratio);
    QScreen *own = QGuiApplication::screenAt(host->frameGeometry().center());
    if (!own)
        own = host->screen() ? host->screen() : QGuiApplication::primaryScreen();
    std::optional<QRect> activeArea;
    if (QWidget *active = QApplication::activeWindow(); active && active->screen())
        activeArea = toDevice(active->screen()->availableGeometry(), ratio);
    const QPoint position =
        FirstShowingPosition(window, toDevice(own->availableGeometry(), ratio), activeArea,
                             toDevice(own->virtualGeometry(), ratio));
    host->move(
        QPoint(int(std::lround(position.x() / ratio)), int(std::lround(position.y() / ratio))));
}
