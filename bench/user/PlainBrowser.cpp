// A plain Qt WebEngine browser: the yardstick the client is measured against from outside.
// It runs with the client's engine switches (rendering path, sandbox rule, shared
// off-the-record profile, trust in the local service's authority) but none of its windows:
//
//   plain_browser --start URL [--click-loads URL] [--layout ID,ID,...]
//
// It shows URL in a view titled "Plain browser", of the client's main window's size and place. With
// --click-loads, the first click on the view loads (at the button's release, as links act) the
// other address: an already visible view navigating. A page's popup opens as a top-level view of
// the size the page asked for. A second view of the client's document window's size starts hidden
// on the service's preloader page and goes back to it when closed, as the client's document
// window does; a line "document URL" on standard input loads and shows URL in it (where the
// client's routing shows a popup's address). --layout prints, after each load of a view, one line
// "layout {json}" with the screen rectangles of those elements, for the measuring harness. Pages
// get the client's user agent, so that they lie out as in the client.

#include "runtime/CertificateTrust.h"
#include "runtime/RenderingPath.h"
#include "service/ServiceEndpoints.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QWebEngineCertificateError>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <unistd.h>

namespace {

struct Options
{
    QUrl start;
    QUrl clickLoads;
    QStringList layoutIds;
};

// The client's main and document windows are maximized; where no window manager does that,
// they keep their own size, centred on the screen. These views do the same.
void placeLikeTheClient(QWidget *window, QSize size)
{
    window->resize(size);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->geometry().center() - window->rect().center());
    window->setWindowState(Qt::WindowMaximized);
}

QWebEngineProfile *sharedProfile()
{
    // Off the record, as the client's: nothing reaches the disk.
    static auto *profile = [] {
        auto *made = new QWebEngineProfile(qApp);
        made->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        made->setHttpUserAgent(QLatin1String(AgentMarker));
        return made;
    }();
    return profile;
}

// Prints where the listed elements of a loaded page lie on the screen.
void reportLayout(QWebEngineView *view, const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    QString script = QStringLiteral("(() => { const r = {}; for (const id of [");
    for (const QString &id : ids)
        script += QLatin1Char('\'') + id + QStringLiteral("',");
    script += QStringLiteral("]) { const e = document.getElementById(id); if (!e) continue;"
                             " const b = e.getBoundingClientRect();"
                             " r[id] = [b.x, b.y, b.width, b.height]; }"
                             " return JSON.stringify({path: location.pathname, rects: r}); })()");
    view->page()->runJavaScript(script, [view](const QVariant &result) {
        QJsonObject layout = QJsonDocument::fromJson(result.toString().toUtf8()).object();
        const QPoint origin = view->mapToGlobal(QPoint(0, 0));
        layout.insert(QStringLiteral("origin"), QJsonObject{{QStringLiteral("x"), origin.x()},
                                                            {QStringLiteral("y"), origin.y()}});
        std::printf("layout %s\n", QJsonDocument(layout).toJson(QJsonDocument::Compact).data());
        std::fflush(stdout);
    });
}

class PlainPage : public QWebEnginePage
{
public:
    explicit PlainPage(QObject *parent) : QWebEnginePage(sharedProfile(), parent)
    {
        connect(this, &QWebEnginePage::certificateError, this,
                [](QWebEngineCertificateError error) {
                    if (AcceptsWithExtraAuthority(error))
                        error.acceptCertificate();
                    else
                        error.rejectCertificate();
                });
    }
};

QWebEngineView *newView(const Options &options)
{
    auto *view = new QWebEngineView();
    view->setPage(new PlainPage(view));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    QObject::connect(view, &QWebEngineView::loadFinished, view,
                     [view, ids = options.layoutIds] { reportLayout(view, ids); });
    return view;
}

// Loads the other address when a real mouse button first comes up on the view, as a link
// would.
class ClickLoads : public QObject
{
public:
    ClickLoads(QWebEngineView *view, QUrl address)
        : QObject(view), m_view(view), m_address(std::move(address))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_done || event->type() != QEvent::MouseButtonRelease || !event->spontaneous())
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_view->window())
            return false;
        m_done = true;
        m_view->load(m_address);
        return false;
    }

private:
    QWebEngineView *m_view;
    QUrl m_address;
    bool m_done = false;
};

void openPopups(QWebEngineView *main, const Options &options)
{
    QObject::connect(main->page(), &QWebEnginePage::newWindowRequested, main,
                     [options](QWebEngineNewWindowRequest &request) {
                         auto *popup = newView(options);
                         popup->setAttribute(Qt::WA_DeleteOnClose);
                         const QRect asked = request.requestedGeometry();
                         popup->resize(asked.width() > 0 ? asked.width() : 800,
                                       asked.height() > 0 ? asked.height() : 600);
                         QObject::connect(popup, &QWebEngineView::titleChanged, popup,
                                          &QWidget::setWindowTitle);
                         request.openIn(popup->page());
                         popup->show();
                     });
}

// Loads an address into a view when its window is closed, which only hides it.
class LoadsOnClose : public QObject
{
public:
    LoadsOnClose(QWebEngineView *view, QUrl address)
        : QObject(view), m_view(view), m_address(std::move(address))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::Close)
            m_view->load(m_address);
        return false;
    }

private:
    QWebEngineView *m_view;
    QUrl m_address;
};

// Takes "document URL" lines from standard input.
void followDocumentCommands(const Options &options)
{
    auto *document = newView(options);
    document->setWindowTitle(QStringLiteral("Plain document"));
    placeLikeTheClient(document, QSize(1315, 834));
    // Like the client's document window, the view starts, hidden, on the service's page shown
    // while loading, and goes back to it when it is closed (hidden); the addresses it is told
    // replace it in its history.
    const QUrl preloader = options.start.resolved(QUrl(QStringLiteral("/appdelphi/preloader.php")));
    document->load(preloader);
    new LoadsOnClose(document, preloader);
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(input, &QSocketNotifier::activated, qApp, [document, input] {
        char line[4096];
        const ssize_t size = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (size <= 0) {
            input->setEnabled(false);
            return;
        }
        const QByteArray text = QByteArray(line, size).trimmed();
        if (!text.startsWith("document "))
            return;
        document->load(QUrl(QString::fromUtf8(text.mid(9))));
        document->show();
    });
}

Options parseOptions(const QApplication &application)
{
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("start"), QStringLiteral("first address"), QStringLiteral("url")});
    parser.addOption({QStringLiteral("click-loads"), QStringLiteral("address a click loads"),
                      QStringLiteral("url")});
    parser.addOption(
        {QStringLiteral("layout"), QStringLiteral("element ids to report"), QStringLiteral("ids")});
    parser.process(application);
    Options options;
    options.start = QUrl(parser.value(QStringLiteral("start")));
    options.clickLoads = QUrl(parser.value(QStringLiteral("click-loads")));
    if (parser.isSet(QStringLiteral("layout")))
        options.layoutIds = parser.value(QStringLiteral("layout")).split(QLatin1Char(','));
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    // The client's rules: no sandbox for root, where Chromium cannot use it.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    const Options options = parseOptions(application);
    SelectRenderingPath();
    LoadExtraTrustedCertificates();

    QWebEngineView *main = newView(options);
    main->setWindowTitle(QStringLiteral("Plain browser"));
    openPopups(main, options);
    followDocumentCommands(options);
    if (options.clickLoads.isValid())
        new ClickLoads(main, options.clickLoads);
    main->load(options.start);
    placeLikeTheClient(main, QSize(1024, 800));
    main->show();
    const int status = QApplication::exec();
    delete main;
    return status;
}
