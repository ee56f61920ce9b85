#include "support/CoveringWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_connection_t *connectToDisplay()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (connection && xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

} // namespace

CoveringWindow::CoveringWindow(QRect geometry) : m_connection(connectToDisplay())
{
    if (!m_connection)
        return;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    const uint32_t values[] = {screen->black_pixel};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root,
                      int16_t(geometry.x()), int16_t(geometry.y()), uint16_t(geometry.width()),
                      uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(m_connection, m_window);
    const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
    ReplyPointer<xcb_get_input_focus_reply_t> synced(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr),
        &std::free);
}

CoveringWindow::~CoveringWindow()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

uint32_t FocusedWindow()
{
    xcb_connection_t *connection = connectToDisplay();
    if (!connection)
        return 0;
    ReplyPointer<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
        &std::free);
    const uint32_t window = focus ? focus->focus : 0;
    xcb_disconnect(connection);
    return window;
}

bool StackedAbove(uint32_t upper, uint32_t lower)
{
    xcb_connection_t *connection = connectToDisplay();
    if (!connection)
        return false;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    ReplyPointer<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr),
        &std::free);
    int upperAt = -1;
    int lowerAt = -1;
    if (tree) {
        // Bottom to top.
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (children[i] == upper)
                upperAt = i;
            if (children[i] == lower)
                lowerAt = i;
        }
    }
    xcb_disconnect(connection);
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}
