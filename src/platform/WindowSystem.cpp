#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// A reply of libxcb, which the caller frees.
template <typename Reply> using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> XcbReply<Reply> ownReply(Reply *reply)
{
    return XcbReply<Reply>(reply, &std::free);
}

// Qt's own connection to the X server; none on other window systems.
xcb_connection_t *x11Connection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The X screen the program's windows are on: the one its display name chooses.
int x11ScreenNumber()
{
    char *host = nullptr;
    int display = 0;
    int screen = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        return 0;
    std::free(host);
    return screen;
}

bool x11CompositingManagerRuns(xcb_connection_t *connection)
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x11ScreenNumber());
    const auto atom = ownReply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()),
        nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false; // nobody ever named the selection, so nobody owns it
    const auto owner = ownReply(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// Where the X server has the top-left corner of `window` in its root window's coordinates.
std::optional<QPoint> x11RootPosition(xcb_connection_t *connection, xcb_window_t window)
{
    const auto geometry =
        ownReply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return std::nullopt;
    const auto translated = ownReply(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr));
    if (!translated)
        return std::nullopt;
    return QPoint(translated->dst_x, translated->dst_y);
}

QPoint floorPoint(const QPointF &point)
{
    return QPoint(int(std::floor(point.x())), int(std::floor(point.y())));
}

} // namespace

bool WindowSystemPlacesWindows()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool WindowSystemStacksByFirstFrame()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return false;
    // Xwayland 23.1 and later announce themselves as an extension of their own; every
    // Xwayland names its outputs XWAYLAND0, XWAYLAND1 and so on, which Qt's screens carry.
    static const bool xwayland = [connection] {
        static constexpr char Name[] = "XWAYLAND";
        const auto reply = ownReply(xcb_query_extension_reply(
            connection, xcb_query_extension(connection, uint16_t(sizeof Name - 1), Name), nullptr));
        if (reply && reply->present)
            return true;
        const QList<QScreen *> screens = QGuiApplication::screens();
        return std::any_of(screens.cbegin(), screens.cend(), [](const QScreen *screen) {
            return screen->name().startsWith(QLatin1String(Name));
        });
    }();
    return xwayland;
}

bool WindowSystemComposites()
{
    if (WindowSystemPlacesWindows())
        return true;
    xcb_connection_t *connection = x11Connection();
    return connection && x11CompositingManagerRuns(connection);
}

QPoint ScreenPositionOf(const QWidget *widget)
{
    const qreal ratio = widget->devicePixelRatioF();
    const QWidget *window = widget->window();
    xcb_connection_t *connection = x11Connection();
    if (connection && window->internalWinId()) {
        const QPointF offset = QPointF(widget->mapTo(window, QPoint(0, 0))) * ratio;
        if (const std::optional<QPoint> origin =
                x11RootPosition(connection, xcb_window_t(window->internalWinId())))
            return *origin + floorPoint(offset);
    }
    return floorPoint(QPointF(widget->mapToGlobal(QPoint(0, 0))) * ratio);
}

void GiveKeyboardFocusWithoutWindowManager(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window || !window->isVisible())
        return;
    static constexpr char Check[] = "_NET_SUPPORTING_WM_CHECK";
    const auto atom = ownReply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(sizeof Check - 1), Check), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        const auto property = ownReply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        if (property && xcb_get_property_value_length(property.get()) > 0)
            return; // a window manager runs: Qt's activation goes through it
    }
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(connection);
}

void BringWindowToFront(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    GiveKeyboardFocusWithoutWindowManager(window);
}
