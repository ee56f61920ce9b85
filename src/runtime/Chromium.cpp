#include "runtime/Chromium.h"

#include "platform/WindowMessages.h"
#include "runtime/BrowserPage.h"
#include "runtime/CEFWindowParent.h"
#include "runtime/CefApplication.h"
#include "runtime/CertificateTrust.h"
#include "runtime/FormPlacement.h"
#include "runtime/OffscreenBrowser.h"
#include "runtime/PageDialogs.h"
#include "runtime/PagePrinting.h"
#include "runtime/PageRecovery.h"

#include <QAuthenticator>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QStandardPaths>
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

using namespace runtime_detail;

namespace {

int nextBrowserIdentifier = 1;

const QString UserAgentScriptName = QStringLiteral("quillmere-user-agent-override");

QString javaScriptString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

TCefWindowOpenDisposition dispositionOf(QWebEngineNewWindowRequest::DestinationType destination)
{
    switch (destination) {
    case QWebEngineNewWindowRequest::InNewWindow:
        return WOD_NEW_WINDOW;
    case QWebEngineNewWindowRequest::InNewTab:
        return WOD_NEW_FOREGROUND_TAB;
    case QWebEngineNewWindowRequest::InNewBackgroundTab:
        return WOD_NEW_BACKGROUND_TAB;
    case QWebEngineNewWindowRequest::InNewDialog:
        return WOD_NEW_POPUP;
    }
    return WOD_UNKNOWN;
}

// The engine hands over the requested rectangle without telling which parts the page set:
// a value counts as set when the page gave something other than nothing (0).
TCefPopupFeatures featuresOf(const QRect &geometry)
{
    TCefPopupFeatures features;
    features.x = geometry.x();
    features.xSet = geometry.x() != 0;
    features.y = geometry.y();
    features.ySet = geometry.y() != 0;
    features.width = geometry.width();
    features.widthSet = geometry.width() > 0;
    features.height = geometry.height();
    features.heightSet = geometry.height() > 0;
    return features;
}

} // namespace

// ---------------------------------------------------------------- value types

TChromium *ICefClient::Component() const
{
    return m_state ? m_state->component.data() : nullptr;
}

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

bool ICefMenuModel::Clear()
{
    m_menu->clear();
    return true;
}

int ICefMenuModel::GetCount() const
{
    return int(m_menu->actions().size());
}

void ICefBeforeDownloadCallback::Cont(const QString &downloadPath, bool)
{
    m_continued = true;
    m_path = downloadPath;
}

// ---------------------------------------------------------------- engine page and view

void UserAgentInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (!m_userAgent.isEmpty())
        info.setHttpHeader("User-Agent", m_userAgent);
}

BrowserPage::BrowserPage(QWebEngineProfile *profile, std::shared_ptr<BrowserState> state,
                         QObject *parent)
    : QWebEnginePage(profile, parent), m_state(std::move(state))
{
    m_state->page = this;
    m_interceptor = new UserAgentInterceptor(this);
    setUrlRequestInterceptor(m_interceptor);

    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_state->loading = true; });
    connect(this, &QWebEnginePage::loadFinished, this, [this] { m_state->loading = false; });
    connect(this, &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
        if (AcceptsWithExtraAuthority(error))
            error.acceptCertificate();
        else
            error.rejectCertificate();
    });
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) {
                if (TChromium *owner = component())
                    owner->handleNewWindowRequest(ICefBrowser(m_state), request);
            });
    connect(this, &QWebEnginePage::windowCloseRequested, this, [this] {
        if (m_state->ownWindow)
            m_state->ownWindow->close();
        else if (TChromium *owner = component(); owner && m_state->offscreen)
            owner->handleWindowCloseRequest(ICefBrowser(m_state));
    });
    connect(this, &QWebEnginePage::titleChanged, this, [this](const QString &title) {
        if (TChromium *owner = component())
            owner->handleTitleChange(ICefBrowser(m_state), title);
    });
    m_recovery = new PageRecovery(this);
    if (TChromium *owner = component(); owner && owner->OnLoadError) {
        // The window puts a page of its own there; the engine's would only flash first.
        settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    }
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus status, int) { reportRendererExit(status); });
    connectQuestions();
}

void BrowserPage::connectQuestions()
{
    // Without it the engine refuses a page's full-screen request before asking.
    settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl &url, QAuthenticator *authenticator) {
                AnswerAuthentication(this, url, authenticator);
            });
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                AnswerFeaturePermission(this, origin, feature);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [this](QWebEngineFullScreenRequest request) {
                AnswerFullScreen(this, std::move(request));
            });
    connect(this, &QWebEnginePage::printRequested, this, [this] {
        // Out of the engine's call: the preview runs an event loop of its own.
        QTimer::singleShot(0, this, [this] { OpenPrintPreview(this, DialogOwnerOf(this)); });
    });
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
    if (TChromium *owner = component())
        owner->handleLoadError(ICefBrowser(m_state), errorCode, errorText,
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
    if (TChromium *owner = component())
        owner->handleRenderProcessTerminated(ICefBrowser(m_state), reported);
}

void BrowserPage::javaScriptAlert(const QUrl &, const QString &msg)
{
    ShowScriptAlert(this, msg);
}

bool BrowserPage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    return AskScriptConfirm(this, msg);
}

bool BrowserPage::javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue,
                                   QString *result)
{
    return AskScriptPrompt(this, msg, defaultValue, result);
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message,
                                           int, const QString &)
{
    // The retry button of the program's own page; from any other page the text means nothing.
    if (message == QLatin1String(ErrorPageRetryMessage) && m_recovery->showsOwnPage() &&
        url().scheme() == QLatin1String("data"))
        QTimer::singleShot(0, m_recovery, &PageRecovery::retryNow);
}

QStringList BrowserPage::chooseFiles(FileSelectionMode mode, const QStringList &,
                                     const QStringList &acceptedMimeTypes)
{
    return ChoosePageFiles(this, mode, acceptedMimeTypes);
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
    TChromium *owner = component();
    if (!owner)
        return true;
    const QString address = url.toString(QUrl::FullyEncoded);
    ICefRequest request{address, type == NavigationTypeRedirect};
    return owner->handleBeforeBrowse(ICefBrowser(m_state), ICefFrame(isMainFrame, address), request,
                                     type == NavigationTypeLinkClicked);
}

BrowserView::BrowserView(QWidget *parent) : QWebEngineView(parent) {}

void BrowserView::contextMenuEvent(QContextMenuEvent *event)
{
    auto *browserPage = qobject_cast<BrowserPage *>(page());
    TChromium *owner = browserPage ? browserPage->component() : nullptr;
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (owner) {
        ICefContextMenuParams params;
        params.Position = event->pos();
        if (QWebEngineContextMenuRequest *request = lastContextMenuRequest()) {
            params.LinkUrl = request->linkUrl().toString(QUrl::FullyEncoded);
            params.SelectionText = request->selectedText();
        }
        ICefMenuModel model(menu);
        owner->handleContextMenu(ICefBrowser(browserPage->state()), params, model);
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
    TChromium *owner = m_state->client ? m_state->client->component.data() : nullptr;
    if (m_state->closing || !owner || owner->handleCloseRequest(ICefBrowser(m_state)))
        event->accept();
    else
        event->ignore();
}

void HandleDownloadRequest(QWebEngineDownloadRequest *download)
{
    auto *page = qobject_cast<BrowserPage *>(download->page());
    if (!page)
        return; // nobody accepts it, so the engine cancels it
    if (TChromium *owner = page->component())
        owner->handleDownload(ICefBrowser(page->state()), download);
}

// ---------------------------------------------------------------- the component

TChromium::TChromium(QObject *owner) : QObject(owner), m_client(std::make_shared<ClientState>())
{
    m_client->component = this;
    InstallPrintShortcut();
}

TChromium::~TChromium()
{
    // Browsers in windows of the runtime's own and off-screen browsers go with their
    // component; the browser in the window parent goes with that window.
    const auto browsers = m_browsers;
    m_browsers.clear();
    for (const auto &state : browsers) {
        if (state->ownWindow)
            delete state->ownWindow.data();
        if (state->offscreen)
            delete state->offscreen.data();
    }
}

std::shared_ptr<BrowserState> TChromium::newBrowserState(bool isPopup)
{
    auto state = std::make_shared<BrowserState>();
    state->identifier = nextBrowserIdentifier++;
    state->isPopup = isPopup;
    state->client = m_client;
    return state;
}

BrowserPage *TChromium::newPage(std::shared_ptr<BrowserState> state, QObject *parent)
{
    auto *page = new BrowserPage(GlobalCEFApp->Profile(), state, parent);
    page->setBackgroundColor(QColor::fromRgba(Options.BackgroundColor));
    const QPointer<TChromium> self(this);
    connect(page, &QObject::destroyed, this, [self, state] {
        if (self)
            self->browserDestroyed(state);
    });
    return page;
}

bool TChromium::CreateBrowser(TCEFWindowParent *parent, const QString &, void *, void *)
{
    if (!GlobalCEFApp || !GlobalCEFApp->GlobalContextInitialized() || !parent)
        return false;
    if (m_creating || !m_browsers.isEmpty())
        return false;

    m_creating = true;
    m_clientMade = true;
    auto state = newBrowserState(false);
    auto *view = new BrowserView(parent);
    view->setPage(newPage(state, view));
    parent->setBrowserWindow(view);
    // Like the engine's own browsers, creation completes on a later turn of the event loop.
    QTimer::singleShot(0, this, [this, state] { completeCreation(state); });
    return true;
}

void TChromium::completeCreation(std::shared_ptr<BrowserState> state)
{
    m_creating = false;
    if (!state->page)
        return; // its window went away first
    m_browsers.prepend(state);
    if (OnAfterCreated)
        OnAfterCreated(this, ICefBrowser(state));
    const QString start = DefaultUrl.trimmed();
    if (state->page)
        state->page->load(QUrl(start.isEmpty() ? QStringLiteral("about:blank") : start));
}

bool TChromium::Initialized() const
{
    return firstPage() != nullptr;
}

BrowserPage *TChromium::firstPage() const
{
    for (const auto &state : m_browsers) {
        if (state->page)
            return state->page;
    }
    return nullptr;
}

ICefBrowser TChromium::Browser() const
{
    for (const auto &state : m_browsers) {
        if (state->page)
            return ICefBrowser(state);
    }
    return {};
}

QList<ICefBrowser> TChromium::Browsers() const
{
    QList<ICefBrowser> browsers;
    for (const auto &state : m_browsers) {
        if (state->page)
            browsers.append(ICefBrowser(state));
    }
    return browsers;
}

ICefClient TChromium::Client() const
{
    return ICefClient(m_client);
}

void TChromium::LoadURL(const QString &url, const QString &frameName)
{
    BrowserPage *page = firstPage();
    // Only the main frame is addressed by this program; named frames are not looked up.
    if (!page || !frameName.isEmpty())
        return;
    page->load(QUrl(url));
}

void TChromium::SetUserAgentOverride(const QString &userAgent, const QString &, const QString &)
{
    if (BrowserPage *page = firstPage())
        page->setUserAgentOverride(userAgent);
}

void TChromium::NotifyMoveOrResizeStarted()
{
    // A windowed browser follows its window by itself; an off-screen one keeps its hidden view
    // where the panel that shows it is.
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->NotifyMoveOrResizeStarted();
}

void TChromium::CloseBrowser(bool forceClose)
{
    BrowserPage *page = firstPage();
    if (!page)
        return;
    if (!forceClose) {
        // The page may still keep the user (an unload handler); when it lets go it asks for
        // its window to close, and the close goes on as a forced one.
        connect(
            page, &QWebEnginePage::windowCloseRequested, this, [this] { CloseBrowser(true); },
            Qt::SingleShotConnection);
        page->triggerAction(QWebEnginePage::RequestClose);
        return;
    }
    const ICefBrowser browser(page->state());
    if (!handleCloseRequest(browser))
        return;
    closeNow(page->state());
}

void TChromium::closeNow(const std::shared_ptr<BrowserState> &state)
{
    if (state->offscreen) {
        // A browser without a window of its own simply goes.
        state->offscreen->deleteLater();
        return;
    }
    if (!state->page)
        return;
    QObject *view = state->page->parent();
    if (auto *window = qobject_cast<QWidget *>(view); window && window->window() != window)
        PostCloseMessage(window->window());
    view->deleteLater();
}

void TChromium::handleWindowCloseRequest(const ICefBrowser &browser)
{
    if (handleCloseRequest(browser))
        closeNow(browser.m_state);
}

bool TChromium::handleCloseRequest(const ICefBrowser &browser)
{
    if (!browser.m_state || browser.m_state->closing)
        return browser.m_state != nullptr;
    TCefCloseBrowserAction action = cbaClose;
    if (OnClose)
        OnClose(this, browser, action);
    switch (action) {
    case cbaCancel:
        return false;
    case cbaDelay:
        browser.m_state->closing = true;
        return false;
    case cbaClose:
        break;
    }
    browser.m_state->closing = true;
    return true;
}

void TChromium::browserDestroyed(const std::shared_ptr<BrowserState> &state)
{
    if (!m_browsers.removeOne(state))
        return; // creation never completed
    if (OnBeforeClose)
        OnBeforeClose(this, ICefBrowser(state));
}

bool TChromium::handleBeforeBrowse(const ICefBrowser &browser, const ICefFrame &frame,
                                   const ICefRequest &request, bool userGesture)
{
    bool cancel = false;
    if (OnBeforeBrowse)
        OnBeforeBrowse(this, browser, frame, request, userGesture, request.IsRedirect, cancel);
    return !cancel;
}

void TChromium::handleContextMenu(const ICefBrowser &browser, const ICefContextMenuParams &params,
                                  ICefMenuModel &model)
{
    if (OnBeforeContextMenu)
        OnBeforeContextMenu(this, browser, ICefFrame(true, browser.MainFrame().Url()), params,
                            model);
}

void TChromium::handleDownload(const ICefBrowser &browser, QWebEngineDownloadRequest *download)
{
    ICefDownloadItem item{download->url().toString(QUrl::FullyEncoded),
                          download->suggestedFileName(), download->mimeType(),
                          download->totalBytes()};
    ICefBeforeDownloadCallback callback;
    if (OnBeforeDownload)
        OnBeforeDownload(this, browser, item, download->suggestedFileName(), callback);
    if (!callback.Continued())
        return; // not accepted: the engine drops the download
    QString path = callback.DownloadPath();
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) +
               QLatin1Char('/') + download->suggestedFileName();
    const QFileInfo target(path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    download->accept();
}

void TChromium::handleNewWindowRequest(const ICefBrowser &browser,
                                       QWebEngineNewWindowRequest &request)
{
    const QString targetUrl = request.requestedUrl().toString(QUrl::FullyEncoded);
    const TCefPopupFeatures features = featuresOf(request.requestedGeometry());
    TCefWindowInfo windowInfo;
    ICefClient client = Client();
    TCefBrowserSettings settings;
    ICefDictionaryValue extraInfo;
    bool noJavascriptAccess = false;
    bool cancel = false;
    if (OnBeforePopup) {
        OnBeforePopup(this, browser, ICefFrame(true, browser.MainFrame().Url()), targetUrl,
                      QString(), dispositionOf(request.destination()), request.isUserInitiated(),
                      features, windowInfo, client, settings, extraInfo, noJavascriptAccess,
                      cancel);
    }
    if (cancel)
        return; // a request nobody takes opens nowhere
    openAllowedPopup(request, client);
}

void TChromium::openAllowedPopup(QWebEngineNewWindowRequest &request, const ICefClient &client)
{
    TChromium *served = client.Component() ? client.Component() : this;
    if (served->m_client->offscreen)
        served->openOffscreen(request);
    else
        served->openInWindowOfItsOwn(request);
}

void TChromium::openOffscreen(QWebEngineNewWindowRequest &request)
{
    auto state = newBrowserState(true);
    auto *browser = new OffscreenBrowser(this, state);
    browser->view()->setPage(newPage(state, browser->view()));
    m_browsers.append(state);
    browser->start();
    request.openIn(state->page);
    if (OnAfterCreated)
        OnAfterCreated(this, ICefBrowser(state));
}

void TChromium::openInWindowOfItsOwn(QWebEngineNewWindowRequest &request)
{
    auto state = newBrowserState(true);
    auto *window = new RuntimeWindow(state);
    window->view()->setPage(newPage(state, window->view()));
    connect(window->view()->page(), &QWebEnginePage::titleChanged, window,
            &QWidget::setWindowTitle);
    const QRect geometry = request.requestedGeometry();
    window->resize(geometry.width() > 0 ? geometry.width() : 800,
                   geometry.height() > 0 ? geometry.height() : 600);
    m_browsers.append(state);
    request.openIn(state->page);
    window->show();
    if (OnAfterCreated)
        OnAfterCreated(this, ICefBrowser(state));
}

// ---------------------------------------------------------------- off-screen browsers

OffscreenBrowser *TChromium::firstOffscreen() const
{
    for (const auto &state : m_browsers) {
        if (state->page)
            return state->offscreen;
    }
    return nullptr;
}

bool TChromium::CreateClientHandler(ICefClient &client, bool offscreen)
{
    if (m_clientMade)
        return false;
    m_clientMade = true;
    m_client->offscreen = offscreen;
    client = ICefClient(m_client);
    return true;
}

void TChromium::WasHidden(bool hidden)
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->WasHidden(hidden);
}

void TChromium::SetFocus(bool focus)
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->SetFocus(focus);
}

void TChromium::Invalidate(TCefPaintElementType type)
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->Invalidate(type);
}

void TChromium::WasResized()
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->WasResized();
}

void TChromium::NotifyScreenInfoChanged()
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->NotifyScreenInfoChanged();
}

void TChromium::InitializeDragAndDrop(QWidget *control)
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->InitializeDragAndDrop(control);
}

void TChromium::ShutdownDragAndDrop()
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->ShutdownDragAndDrop();
}

QWidget *TChromium::ownerWindow() const
{
    auto *owner = qobject_cast<QWidget *>(parent());
    return owner ? owner->window() : nullptr;
}

void TChromium::SetFormLeftTo(int x)
{
    if (QWidget *window = ownerWindow(); window && Initialized())
        MoveWindowEdgeTo(window, Qt::Horizontal, x);
}

void TChromium::SetFormTopTo(int y)
{
    if (QWidget *window = ownerWindow(); window && Initialized())
        MoveWindowEdgeTo(window, Qt::Vertical, y);
}

void TChromium::ResizeFormWidthTo(int width)
{
    if (QWidget *window = ownerWindow(); window && Initialized())
        ResizeWindowTo(window, Qt::Horizontal, width);
}

void TChromium::ResizeFormHeightTo(int height)
{
    if (QWidget *window = ownerWindow(); window && Initialized())
        ResizeWindowTo(window, Qt::Vertical, height);
}

void TChromium::handleTitleChange(const ICefBrowser &browser, const QString &title)
{
    if (OnTitleChange)
        OnTitleChange(this, browser, title);
}

void TChromium::handleLoadError(const ICefBrowser &browser, int errorCode, const QString &errorText,
                                const QString &failedUrl)
{
    if (OnLoadError)
        OnLoadError(this, browser, ICefFrame(true, failedUrl), errorCode, errorText, failedUrl);
}

void TChromium::handleRenderProcessTerminated(const ICefBrowser &browser,
                                              TCefTerminationStatus status)
{
    if (OnRenderProcessTerminated)
        OnRenderProcessTerminated(this, browser, status);
}

void TChromium::ShowLoadErrorPage(const ICefBrowser &browser, int errorCode,
                                  const QString &failedUrl)
{
    if (browser.IsValid() && browser.m_state->client == m_client)
        browser.m_state->page->recovery()->showLoadError(errorCode, QUrl(failedUrl));
}

void TChromium::ShowRendererGonePage(const ICefBrowser &browser, TCefTerminationStatus status,
                                     bool reloadOnce)
{
    if (browser.IsValid() && browser.m_state->client == m_client)
        browser.m_state->page->recovery()->showRendererGone(status, reloadOnce);
}

void TChromium::Print()
{
    if (BrowserPage *page = firstPage())
        OpenPrintPreview(page, DialogOwnerOf(page));
}

void TChromium::PrintToPDF(const QString &path, std::function<void(bool)> done)
{
    if (BrowserPage *page = firstPage())
        PrintPageToPdf(page, path, std::move(done));
    else if (done)
        done(false);
}

qint64 TChromium::RenderProcessId() const
{
    BrowserPage *page = firstPage();
    return page ? page->renderProcessPid() : 0;
}

void TChromium::handlePaint(const ICefBrowser &browser, TCefPaintElementType kind, size_t count,
                            const TCefRect *rects, const void *buffer, int width, int height)
{
    if (OnPaint)
        OnPaint(this, browser, kind, count, rects, buffer, width, height);
}

void TChromium::handlePopupShow(const ICefBrowser &browser, bool show)
{
    if (OnPopupShow)
        OnPopupShow(this, browser, show);
}

void TChromium::handlePopupSize(const ICefBrowser &browser, const TCefRect &rect)
{
    TCefRect passed = rect;
    if (OnPopupSize)
        OnPopupSize(this, browser, passed);
}

void TChromium::answerViewRect(const ICefBrowser &browser, TCefRect &rect)
{
    if (OnGetViewRect)
        OnGetViewRect(this, browser, rect);
}

bool TChromium::answerScreenInfo(const ICefBrowser &browser, TCefScreenInfo &info)
{
    bool answered = false;
    if (OnGetScreenInfo)
        OnGetScreenInfo(this, browser, info, answered);
    return answered;
}

bool TChromium::answerScreenPoint(const ICefBrowser &browser, int viewX, int viewY, int &screenX,
                                  int &screenY)
{
    bool answered = false;
    if (OnGetScreenPoint)
        OnGetScreenPoint(this, browser, viewX, viewY, screenX, screenY, answered);
    return answered;
}

void TChromium::handleCursorChange(const ICefBrowser &browser, TCefCursorType type,
                                   const TCefCursorInfo &custom)
{
    bool handled = false;
    if (OnCursorChange)
        OnCursorChange(this, browser, 0, type, custom, handled);
}

void TChromium::handleTooltip(const ICefBrowser &browser, QString &text)
{
    bool handled = false;
    if (OnTooltip)
        OnTooltip(this, browser, text, handled);
}
