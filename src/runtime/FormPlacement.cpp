#include "runtime/FormPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

int toDevice(int logical, qreal ratio)
{
    return int(std::lround(logical * ratio));
}

int toLogical(int device, qreal ratio)
{
    return int(std::lround(device / ratio));
}

QRect virtualDesktop(const QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
}

} // namespace

int ClampedWindowEdge(int value, int desktopStart, int desktopSize, int windowSize)
{
    return std::min(std::max(value, std::max(desktopStart, 0)), desktopSize - windowSize);
}

void MoveWindowEdgeTo(QWidget *window, Qt::Orientation edge, int value)
{
    const qreal ratio = window->devicePixelRatioF();
    const QRect desktop = virtualDesktop(window);
    const QRect frame = window->frameGeometry();
    QPoint position = frame.topLeft();
    if (edge == Qt::Horizontal) {
        const int left =
            ClampedWindowEdge(value, toDevice(desktop.left(), ratio),
                              toDevice(desktop.width(), ratio), toDevice(frame.width(), ratio));
        position.setX(toLogical(left, ratio));
    } else {
        const int top =
            ClampedWindowEdge(value, toDevice(desktop.top(), ratio),
                              toDevice(desktop.height(), ratio), toDevice(frame.height(), ratio));
        position.setY(toLogical(top, ratio));
    }
    window->move(position);
}

void ResizeWindowTo(QWidget *window, Qt::Orientation side, int value)
{
    const qreal ratio = window->devicePixelRatioF();
    const QRect frame = window->frameGeometry();
    QSize client = window->size();
    if (side == Qt::Horizontal)
        client.setWidth(std::max(toLogical(value, ratio) - (frame.width() - window->width()), 0));
    else
        client.setHeight(
            std::max(toLogical(value, ratio) - (frame.height() - window->height()), 0));
    // A window the user cannot resize keeps a fixed size, which moves with it.
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(client);
    else
        window->resize(client);
}

QSize FrameSizeOf(const QWidget *window)
{
    const qreal ratio = window->devicePixelRatioF();
    const QRect frame = window->frameGeometry();
    return QSize(toDevice(frame.width(), ratio) - toDevice(window->width(), ratio),
                 toDevice(frame.height(), ratio) - toDevice(window->height(), ratio));
}
