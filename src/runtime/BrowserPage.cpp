#include "runtime/BrowserPage.h"

#include "runtime/CertificateTrust.h"
#include "runtime/DesktopNotifications.h"
#include "runtime/EngineProxy.h"
#include "runtime/PageDialogs.h"
#include "runtime/PagePrinting.h"
#include "runtime/PageRecovery.h"

#include <QAuthenticator>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include <cstring>

namespace runtime_detail {

namespace {

const QString UserAgentScriptName = QStringLiteral("quillmere-user-agent-override");

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
// Said on the console by the page's window.open around a call that opens about:blank, before
// and when the call returns. The new-window request arrives in between: the engine reports it
// before the call returns, and the console messages of a frame arrive in the order they were
// said, before and after it.
const QLatin1String BlankWindowOpens("quillmere:blank-window-opens");
const QLatin1String BlankWindowOpened("quillmere:blank-window-opened");
#endif

QString javaScriptString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

void PageRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (!m_userAgent.isEmpty())
        info.setHttpHeader("User-Agent", m_userAgent);
    if (!onRequest)
        return;
    const QUrl url = info.requestUrl();
    const bool mainFrame = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    // The request waits while this runs: the page hears of it once it has been let go, from
    // its own thread's event loop.
    QMetaObject::invokeMethod(
        this, [this, url, mainFrame] { onRequest(url, mainFrame); }, Qt::QueuedConnection);
}

BrowserPage::BrowserPage(QWebEngineProfile *profile, std::shared_ptr<BrowserState> state,
                         QObject *parent)
    : QWebEnginePage(profile, parent), m_state(std::move(state))
{
    m_state->page = this;
    m_interceptor = new PageRequestInterceptor(this);
    m_interceptor->onRequest = [this](const QUrl &url, bool mainFrame) {
        reportRequest(url, mainFrame);
    };
    setUrlRequestInterceptor(m_interceptor);

    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_state->loading = true; });
    connect(this, &QWebEnginePage::loadFinished, this, [this] { m_state->loading = false; });
    connect(this, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo &info) { reportLoadEnd(info); });
    connect(this, &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
        if (AcceptsWithExtraAuthority(error))
            error.acceptCertificate();
        else
            error.rejectCertificate();
    });
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) {
                if (ClientHandler *events = handler())
                    events->onNewWindowRequested(ICefBrowser(m_state), request);
            });
    connect(this, &QWebEnginePage::windowCloseRequested, this, [this] {
        if (m_state->ownWindow)
            m_state->ownWindow->close();
        else if (ClientHandler *events = handler(); events && m_state->rendersOffscreen())
            events->onPageAskedToClose(ICefBrowser(m_state));
    });
    connect(this, &QWebEnginePage::titleChanged, this, [this](const QString &title) {
        if (ClientHandler *events = handler())
            events->onTitleChange(ICefBrowser(m_state), title);
    });
    m_recovery = new PageRecovery(this);
    connect(m_recovery, &PageRecovery::loadFailed, this, &BrowserPage::reportLoadFailure);
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus status, int) { reportRendererExit(status); });
    connectQuestions();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    watchBlankWindows();
#endif
    watchNotifications();
}

void BrowserPage::watchNotifications()
{
    // The engine tells the notification's origin only; the page says which page it is.
    QWebEngineScript script;
    script.setName(QStringLiteral("quillmere-notifications"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(NotificationMarkerScript());
    scripts().insert(script);
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
void BrowserPage::watchBlankWindows()
{
    // In every frame, before the page's own scripts (which may replace URL later). The address
    // is made text once, as window.open itself would, and parsed as it parses it, so that
    // " ABOUT:BLANK" is about:blank too, and "" (the page's own address) is not.
    QWebEngineScript script;
    script.setName(QStringLiteral("quillmere-blank-windows"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(
        QStringLiteral(
            "(() => { const open = window.open; const say = console.debug.bind(console);"
            " const Address = URL;"
            " window.open = function (url, ...rest) { let blank = false;"
            " if (url !== undefined) { url = `${url}`;"
            " try { blank = new Address(url, document.baseURI).href === 'about:blank'; }"
            " catch (error) {} }"
            " if (!blank) return open.call(this, url, ...rest);"
            " say(%1);"
            " try { return open.call(this, url, ...rest); } finally { say(%2); } }; })();")
            .arg(javaScriptString(BlankWindowOpens), javaScriptString(BlankWindowOpened)));
    scripts().insert(script);
}
#endif

void BrowserPage::connectQuestions()
{
    // Without it the engine refuses a page's full-screen request before asking.
    settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl &url, QAuthenticator *authenticator) {
                AnswerAuthentication(dialogOwner(), url, authenticator);
            });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &url, QAuthenticator *authenticator, const QString &proxyHost) {
                AnswerProxyAuthentication(dialogOwner(), url, authenticator, proxyHost);
            });
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    connect(
        this, &QWebEnginePage::permissionRequested, this,
        [this](QWebEnginePermission permission) { AnswerPermission(dialogOwner(), permission); });
#else
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                AnswerFeaturePermission(this, dialogOwner(), origin, feature);
            });
#endif
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [this](QWebEngineFullScreenRequest request) {
                // A page rendered off-screen fills its view; the popup host keeps its size.
                const QWebEngineView *view =
                    m_state->rendersOffscreen() ? nullptr : QWebEngineView::forPage(this);
                AnswerFullScreen(view ? view->window() : nullptr, std::move(request));
            });
    connect(this, &QWebEnginePage::printRequested, this, [this] {
        // Out of the engine's call: the preview runs an event loop of its own.
        QTimer::singleShot(0, this, [this] { OpenPrintPreview(this, dialogOwner()); });
    });
}

void BrowserPage::openNewWindow(QWebEngineNewWindowRequest &request)
{
    request.openIn(this);
    setUrlRequestInterceptor(m_interceptor);
}

void BrowserPage::reportLoadEnd(const QWebEngineLoadingInfo &info)
{
    int status = 0;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        status = 200;
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            status = info.errorCode();
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        break;
    }
    if (ClientHandler *events = handler())
        events->onLoadEnd(ICefBrowser(m_state),
                          ICefFrame(true, info.url().toString(QUrl::FullyEncoded)), status);
}

void BrowserPage::reportRequest(const QUrl &url, bool mainFrame)
{
    if (ClientHandler *events = handler()) {
        const QString address = url.toString(QUrl::FullyEncoded);
        events->onBeforeResourceLoad(ICefBrowser(m_state), ICefFrame(mainFrame, address),
                                     ICefRequest{address, false});
    }
    if (mainFrame)
        Q_EMIT mainFrameRequested();
}

QWidget *BrowserPage::dialogOwner() const
{
    if (m_state->rendersOffscreen()) {
        ClientHandler *events = handler();
        return events ? events->ownerWindow() : nullptr;
    }
    const QWebEngineView *view = QWebEngineView::forPage(this);
    return view ? view->window() : nullptr;
}

void BrowserPage::reportLoadFailure(int errorCode, int errorDomain, const QString &errorText,
                                    const QUrl &url)
{
    // A load cut short (ERR_ABORTED: another navigation, a download) and a page the server
    // answered with an error status are not failures to reach the address.
    switch (QWebEngineLoadingInfo::ErrorDomain(errorDomain)) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::CertificateErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
        break;
    default:
        return;
    }
    if (errorCode == -3 || !url.isValid())
        return;
    if (ClientHandler *events = handler())
        events->onLoadError(ICefBrowser(m_state), errorCode, errorText,
                            url.toString(QUrl::FullyEncoded));
}

void BrowserPage::reportRendererExit(RenderProcessTerminationStatus status)
{
    TCefTerminationStatus reported = TS_ABNORMAL_TERMINATION;
    switch (status) {
    case NormalTerminationStatus:
        return;
    case AbnormalTerminationStatus:
        break;
    case CrashedTerminationStatus:
        reported = TS_PROCESS_CRASHED;
        break;
    case KilledTerminationStatus:
        reported = TS_PROCESS_WAS_KILLED;
        break;
    }
    if (ClientHandler *events = handler())
        events->onRenderProcessTerminated(ICefBrowser(m_state), reported);
}

void BrowserPage::javaScriptAlert(const QUrl &, const QString &msg)
{
    ShowScriptAlert(dialogOwner(), msg);
}

bool BrowserPage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    return AskScriptConfirm(dialogOwner(), msg);
}

bool BrowserPage::javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue,
                                   QString *result)
{
    return AskScriptPrompt(dialogOwner(), msg, defaultValue, result);
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message,
                                           int, const QString &)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (message == BlankWindowOpens || message == BlankWindowOpened) {
        m_opensBlankWindow = message == BlankWindowOpens;
        return;
    }
#endif
    if (message.startsWith(QLatin1String(NotificationMadeMessage))) {
        NoteNotificationMade(this, message.mid(qsizetype(std::strlen(NotificationMadeMessage))));
        return;
    }
    // The retry button of the program's own page; from any other page the text means nothing.
    if (message == QLatin1String(ErrorPageRetryMessage) && m_recovery->showsOwnPage() &&
        url().scheme() == QLatin1String("data"))
        QTimer::singleShot(0, m_recovery, &PageRecovery::retryNow);
}

QStringList BrowserPage::chooseFiles(FileSelectionMode mode, const QStringList &,
                                     const QStringList &acceptedMimeTypes)
{
    return ChoosePageFiles(dialogOwner(), mode, acceptedMimeTypes);
}

void BrowserPage::setUserAgentOverride(const QString &userAgent)
{
    if (userAgent == m_userAgent)
        return;
    m_userAgent = userAgent;
    m_interceptor->setUserAgent(userAgent.toUtf8());

    QWebEngineScriptCollection &collection = scripts();
    for (const QWebEngineScript &old : collection.find(UserAgentScriptName))
        collection.remove(old);
    if (userAgent.isEmpty())
        return;
    QWebEngineScript script;
    script.setName(UserAgentScriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral("(() => { const agent = %1;"
                                        " Object.defineProperty(Navigator.prototype, 'userAgent',"
                                        " { get: () => agent, configurable: true }); })();")
                             .arg(javaScriptString(userAgent)));
    collection.insert(script);
}

bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    ClientHandler *events = handler();
    const QString address = url.toString(QUrl::FullyEncoded);
    ICefRequest request{address, type == NavigationTypeRedirect};
    const bool accepted =
        !events || events->onBeforeBrowse(ICefBrowser(m_state), ICefFrame(isMainFrame, address),
                                          request, type == NavigationTypeLinkClicked);
    if (accepted && isMainFrame && type != NavigationTypeRedirect)
        m_recovery->followNavigation(url);
    return accepted;
}

BrowserView::BrowserView(QWidget *parent) : QWebEngineView(parent) {}

void BrowserView::contextMenuEvent(QContextMenuEvent *event)
{
    auto *browserPage = qobject_cast<BrowserPage *>(page());
    ClientHandler *events = browserPage ? browserPage->handler() : nullptr;
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (events) {
        ICefContextMenuParams params;
        params.Position = event->pos();
        if (QWebEngineContextMenuRequest *request = lastContextMenuRequest()) {
            params.LinkUrl = request->linkUrl().toString(QUrl::FullyEncoded);
            params.SelectionText = request->selectedText();
        }
        ICefMenuModel model(menu);
        events->onBeforeContextMenu(ICefBrowser(browserPage->state()), params, model);
    }
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}

RuntimeWindow::RuntimeWindow(std::shared_ptr<BrowserState> state)
    : QWidget(nullptr, Qt::Window), m_state(std::move(state)), m_view(new BrowserView(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_state->ownWindow = this;
}

void RuntimeWindow::closeEvent(QCloseEvent *event)
{
    ClientHandler *events = m_state->handler();
    if (m_state->closing || !events || events->onCloseRequested(ICefBrowser(m_state)))
        event->accept();
    else
        event->ignore();
}

} // namespace runtime_detail

using namespace runtime_detail;

// ---------------------------------------------------------------- the handle windows hold

bool ICefBrowser::IsValid() const
{
    return m_state && m_state->page;
}

int ICefBrowser::Identifier() const
{
    return m_state ? m_state->identifier : 0;
}

bool ICefBrowser::IsPopup() const
{
    return m_state && m_state->isPopup;
}

ICefFrame ICefBrowser::MainFrame() const
{
    if (!IsValid())
        return {};
    return ICefFrame(true, m_state->page->url().toString(QUrl::FullyEncoded));
}

bool ICefBrowser::IsLoading() const
{
    return IsValid() && m_state->loading;
}

QString ICefBrowser::Title() const
{
    return IsValid() ? m_state->page->title() : QString();
}

void ICefBrowser::ExecuteJavaScript(const QString &script,
                                    std::function<void(const QVariant &)> done) const
{
    if (!IsValid())
        return;
    if (done)
        m_state->page->runJavaScript(script, std::move(done));
    else
        m_state->page->runJavaScript(script);
}

// ---------------------------------------------------------------- downloads

void HandleDownloadRequest(QWebEngineDownloadRequest *download)
{
    auto *page = qobject_cast<BrowserPage *>(download->page());
    if (!page)
        return; // nobody accepts it, so the engine cancels it
    if (ClientHandler *events = page->handler())
        events->onDownloadRequested(ICefBrowser(page->state()), download);
}
