#include "support/ScreenWatch.h"

#include <cstdlib>
#include <xcb/xcb.h>

namespace {
constexpr int Side = 4;
}

ScreenWatch::ScreenWatch(QPoint centre, quint32 rgb)
    : m_thread([this, centre, rgb] { watch(centre, rgb); })
{}

QPoint ScreenWatch::ScreenCentre()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    QPoint centre;
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        centre = QPoint(screen->width_in_pixels / 2, screen->height_in_pixels / 2);
    }
    xcb_disconnect(connection);
    return centre;
}

ScreenWatch::~ScreenWatch()
{
    m_stop = true;
    m_thread.join();
}

void ScreenWatch::watch(QPoint centre, quint32 rgb)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    while (!m_stop) {
        const xcb_get_image_cookie_t cookie = xcb_get_image(
            connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(centre.x() - Side / 2),
            int16_t(centre.y() - Side / 2), Side, Side, ~0u);
        xcb_get_image_reply_t *reply = xcb_get_image_reply(connection, cookie, nullptr);
        const Clock::time_point now = Clock::now();
        bool all = reply != nullptr && xcb_get_image_data_length(reply) >= Side * Side * 4;
        if (all) {
            const auto *pixels = reinterpret_cast<const quint32 *>(xcb_get_image_data(reply));
            for (int i = 0; i < Side * Side; ++i)
                all = all && (pixels[i] & 0xFFFFFF) == rgb;
        }
        std::free(reply);
        if (all) {
            m_seenAt = now;
            m_seen = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    xcb_disconnect(connection);
}
