#pragma once

// Internal to the browser component layer. Thread: main.
//
// A page's notification (once the person allowed the page to show them) appears as a desktop
// notification: the desktop's notification service, org.freedesktop.Notifications on the
// session bus, is asked to show it with the client's name and icon and the page's title and
// text. Clicking it (the service's "default" action) tells the page and brings the window that
// shows the page to the front; closing it, or the page closing it, closes the other too.
//
// Every call to the service is asynchronous: without a session bus or a service on it the
// notification is simply not shown, and nothing waits for an answer.
//
// Which window made a notification: the engine hands over only the page's origin, so each
// page says on its console (a script run before the page's own, around its `new
// Notification`) the title and text of each notification it makes; the page that said them
// last is the one whose window is brought to the front.

#include <QString>

class QWebEngineProfile;
class QWebEnginePage;

namespace runtime_detail {

// Shows the notifications of the profile's pages on the desktop.
void InstallDesktopNotifications(QWebEngineProfile *profile);

// What a page says on its console when it makes a notification; with the title and text as a
// JSON array after it.
inline constexpr char NotificationMadeMessage[] = "quillmere:notification-made:";
// The script that says it, in every frame of a page.
QString NotificationMarkerScript();
// A page said it made a notification (the console message's text after the prefix).
void NoteNotificationMade(QWebEnginePage *page, const QString &titleAndBody);

} // namespace runtime_detail
