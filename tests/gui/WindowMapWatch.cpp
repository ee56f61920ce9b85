#include "WindowMapWatch.h"

#include <QGuiApplication>

#include <cstdlib>
#include <xcb/xcb.h>

struct WindowMapWatch::Connection
{
    xcb_connection_t *xcb = nullptr;
};

WindowMapWatch::WindowMapWatch() : m_connection(new Connection)
{
    m_connection->xcb = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection->xcb)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Checked, so that the watch is in force before the constructor returns.
    free(xcb_request_check(
        m_connection->xcb,
        xcb_change_window_attributes_checked(m_connection->xcb, root, XCB_CW_EVENT_MASK, &mask)));
}

WindowMapWatch::~WindowMapWatch()
{
    xcb_disconnect(m_connection->xcb);
    delete m_connection;
}

QList<quint32> WindowMapWatch::takeMapped()
{
    // The program's own requests must have reached the server: a round trip on the
    // program's connection, then one on ours.
    QGuiApplication::sync();
    free(xcb_get_input_focus_reply(m_connection->xcb, xcb_get_input_focus(m_connection->xcb),
                                   nullptr));
    QList<quint32> mapped;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection->xcb)) {
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY)
            mapped.append(reinterpret_cast<xcb_map_notify_event_t *>(event)->window);
        free(event);
    }
    return mapped;
}
