#pragma once

#include <QEvent>

class QObject;
class QWidget;

// The program's private window messages. Each is posted with no parameters and handled on
// the main thread by the window it is posted to. The values lie inside Qt's user event range.
enum WindowMessage : int
{
    WM_APP_BROWSER_CREATED = 0x8A03,
    WM_APP_PENDING_RESIZE = 0x8A04,
    WM_APP_DESTROY_PARENT = 0x8A06,
    WM_APP_PREPARE_NEXT_POPUP = 0x8A50,
    WM_APP_POPUP_DESTROYED = 0x8A51,
    WM_APP_SHOW_POPUP = 0x8A52,
};

static_assert(int(WM_APP_BROWSER_CREATED) > int(QEvent::User) &&
              int(WM_APP_SHOW_POPUP) < int(QEvent::MaxUser));

// Posts a private message; true when it was queued. Safe from any thread.
bool PostMessage(QObject *receiver, WindowMessage message);

// Posts a close request to a window; the window closes (or refuses) when the main loop
// reaches it. Safe from any thread.
bool PostCloseMessage(QWidget *window);

inline bool IsWindowMessage(const QEvent *event, WindowMessage message)
{
    return int(event->type()) == int(message);
}
