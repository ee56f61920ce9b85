#include "runtime/DesktopNotifications.h"

#include "platform/WindowSystem.h"
#include "runtime/BrowserPage.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QWebEngineNotification>
#include <QWebEngineProfile>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

namespace runtime_detail {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// The client's name and icon, as its desktop entry has them.
const QString ApplicationName = QStringLiteral("Quillmere");
const QString DesktopEntry = QStringLiteral("example.quillmere.Quillmere");

struct MadeNotification
{
    QPointer<QWebEnginePage> page;
    QString title;
    QString body;
    qint64 madeAt = 0;
};

QElapsedTimer &clock()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
}

// What pages said they made, the latest last; a few are enough to tell pages apart.
std::vector<MadeNotification> &madeNotifications()
{
    static std::vector<MadeNotification> made;
    return made;
}

// The window that shows the page that made a notification with this title and text last.
QWidget *windowThatMade(const QWebEngineNotification &notification)
{
    const auto &made = madeNotifications();
    for (auto entry = made.crbegin(); entry != made.crend(); ++entry) {
        if (!entry->page || entry->title != notification.title() ||
            entry->body != notification.message())
            continue;
        if (entry->page->url().adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                        QUrl::RemoveFragment | QUrl::RemoveUserInfo) !=
            notification.origin().adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                           QUrl::RemoveFragment | QUrl::RemoveUserInfo))
            continue;
        if (const auto *page = qobject_cast<const BrowserPage *>(entry->page.data()))
            return page->dialogOwner();
    }
    return nullptr;
}

// The notifications shown now, by the service's number for each, and the service's signals.
class Presenter : public QObject
{
    Q_OBJECT
public:
    Presenter()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString)));
        bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
    }

    void present(std::unique_ptr<QWebEngineNotification> notification)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return; // no desktop to show it on: the page goes on without it
        // A page's notification with the tag of one still shown takes its place.
        uint replaces = 0;
        for (const auto &[id, shown] : m_shown) {
            if (!notification->tag().isEmpty() && shown->tag() == notification->tag() &&
                shown->origin() == notification->origin())
                replaces = id;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
        const QVariantMap hints{{QStringLiteral("desktop-entry"), DesktopEntry}};
        call << ApplicationName << replaces << DesktopEntry << notification->title()
             << notification->message()
             << QStringList{QStringLiteral("default"), QStringLiteral("نمایش")} << hints << int(-1);
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        auto *shown = notification.release();
        shown->setParent(this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, shown, replaces](QDBusPendingCallWatcher *answered) {
                    answered->deleteLater();
                    const QDBusPendingReply<uint> reply = *answered;
                    if (reply.isError()) {
                        shown->deleteLater();
                        return;
                    }
                    if (replaces != 0 && m_shown.count(replaces) != 0 && m_shown[replaces] != shown)
                        m_shown[replaces]->deleteLater();
                    m_shown[reply.value()] = shown;
                    shown->show();
                    // The page closed it: so does the desktop.
                    connect(shown, &QWebEngineNotification::closed, this,
                            [this, id = reply.value()] { closeOnDesktop(id); });
                });
    }

private Q_SLOTS:
    void actionInvoked(uint id, const QString &action)
    {
        const auto found = m_shown.find(id);
        if (found == m_shown.end() || action != QLatin1String("default"))
            return;
        QWebEngineNotification *notification = found->second;
        BringWindowToFront(windowThatMade(*notification));
        notification->click();
    }

    void notificationClosed(uint id, uint)
    {
        const auto found = m_shown.find(id);
        if (found == m_shown.end())
            return;
        QWebEngineNotification *notification = found->second;
        m_shown.erase(found);
        notification->disconnect(this);
        notification->close();
        notification->deleteLater();
    }

private:
    void closeOnDesktop(uint id)
    {
        if (m_shown.count(id) == 0)
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                           QStringLiteral("CloseNotification"));
        call << id;
        QDBusConnection::sessionBus().asyncCall(call);
    }

    std::map<uint, QWebEngineNotification *> m_shown;
};

} // namespace

void InstallDesktopNotifications(QWebEngineProfile *profile)
{
    auto *presenter = new Presenter();
    presenter->setParent(profile);
    profile->setNotificationPresenter(
        [presenter](std::unique_ptr<QWebEngineNotification> notification) {
            presenter->present(std::move(notification));
        });
}

QString NotificationMarkerScript()
{
    return QStringLiteral(
               "(() => { if (typeof Notification !== 'function') return;"
               " const say = console.debug.bind(console); const json = JSON.stringify;"
               " const Made = Notification;"
               " window.Notification = new Proxy(Made, { construct(target, args, newTarget) {"
               " const options = args[1] || {};"
               " say(%1 + json([`${args[0]}`, `${options.body === undefined ? '' : options.body}`]));"
               " return Reflect.construct(target, args, newTarget); } }); })();")
        .arg(QString::fromUtf8(
            QJsonDocument(QJsonArray{QString::fromLatin1(NotificationMadeMessage)})
                .toJson(QJsonDocument::Compact)
                .mid(1)
                .chopped(1)));
}

void NoteNotificationMade(QWebEnginePage *page, const QString &titleAndBody)
{
    const QJsonArray parts = QJsonDocument::fromJson(titleAndBody.toUtf8()).array();
    if (parts.size() != 2)
        return;
    auto &made = madeNotifications();
    made.push_back({page, parts.at(0).toString(), parts.at(1).toString(), clock().elapsed()});
    if (made.size() > 32)
        made.erase(made.begin());
}

} // namespace runtime_detail

#include "DesktopNotifications.moc"
