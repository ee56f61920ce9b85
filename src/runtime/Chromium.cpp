#include "runtime/Chromium.h"

#include "platform/WindowMessages.h"
#include "runtime/BrowserPage.h"
#include "runtime/BufferPanel.h"
#include "runtime/CEFWindowParent.h"
#include "runtime/CefApplication.h"
#include "runtime/Downloads.h"
#include "runtime/EverydayKeys.h"
#include "runtime/FormPlacement.h"
#include "runtime/OffscreenBrowser.h"
#include "runtime/PageDialogs.h"
#include "runtime/PagePrinting.h"
#include "runtime/PageRecovery.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

#include <algorithm>

using namespace runtime_detail;

namespace {

int nextBrowserIdentifier = 1;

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

// ---------------------------------------------------------------- life cycle: the browser in its
// window parent, closing, and the end of each browser

TChromium::TChromium(QObject *owner) : QObject(owner), m_client(std::make_shared<ClientState>())
{
    m_client->component = this;
    m_client->events = this;
    InstallPrintShortcut([](QWebEnginePage *page) -> QWidget * {
        const auto *browserPage = qobject_cast<BrowserPage *>(page);
        return browserPage ? browserPage->dialogOwner() : nullptr;
    });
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
    // A window that puts a page of its own where a load failed: the engine's would only flash
    // first.
    if (OnLoadError)
        page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    const QPointer<TChromium> self(this);
    connect(page, &QObject::destroyed, this, [self, state] {
        if (self)
            self->browserDestroyed(state);
    });
    applyZoom(page);
    // The engine keeps a page's zoom for the pages it goes on to; where a new renderer takes
    // the page over, it is given again.
    connect(page, &QWebEnginePage::loadFinished, this, [this, page] { applyZoom(page); });
    connect(page, &QWebEnginePage::findTextFinished, this,
            [this, state](const QWebEngineFindTextResult &result) {
                if (OnFindResult)
                    OnFindResult(this, ICefBrowser(state), m_findIdentifier,
                                 result.numberOfMatches(), TCefRect(), result.activeMatch(), true);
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
    // The engine hands the keys the page did not take to the view's parent.
    parent->installEventFilter(this);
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
    if (!onCloseRequested(browser))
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

bool TChromium::onCloseRequested(const ICefBrowser &browser)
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

void TChromium::onPageAskedToClose(const ICefBrowser &browser)
{
    if (onCloseRequested(browser))
        closeNow(browser.m_state);
}

void TChromium::browserDestroyed(const std::shared_ptr<BrowserState> &state)
{
    if (!m_browsers.removeOne(state))
        return; // creation never completed
    if (OnBeforeClose)
        OnBeforeClose(this, ICefBrowser(state));
}

// ---------------------------------------------------------------- what the browser shows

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

bool TChromium::onBeforeBrowse(const ICefBrowser &browser, const ICefFrame &frame,
                               const ICefRequest &request, bool userGesture)
{
    bool cancel = false;
    if (OnBeforeBrowse)
        OnBeforeBrowse(this, browser, frame, request, userGesture, request.IsRedirect, cancel);
    return !cancel;
}

void TChromium::onBeforeResourceLoad(const ICefBrowser &browser, const ICefFrame &frame,
                                     const ICefRequest &request)
{
    if (OnBeforeResourceLoad)
        OnBeforeResourceLoad(this, browser, frame, request);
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
        OpenPrintPreview(page, page->dialogOwner());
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

void TChromium::onDownloadRequested(const ICefBrowser &browser, QWebEngineDownloadRequest *download)
{
    ICefDownloadItem item{download->url().toString(QUrl::FullyEncoded),
                          download->suggestedFileName(), download->mimeType(),
                          download->totalBytes()};
    ICefBeforeDownloadCallback callback;
    // Without a handler of its own the component saves every download; a handler decides.
    if (OnBeforeDownload)
        OnBeforeDownload(this, browser, item, download->suggestedFileName(), callback);
    else
        callback.Cont(QString(), false);
    if (!callback.Continued())
        return; // not accepted: the engine drops the download
    QWidget *owner = browser.IsValid() ? browser.m_state->page->dialogOwner() : nullptr;
    SaveDownload(download, owner, callback.DownloadPath());
}

// ---------------------------------------------------------------- what the person does with
// the page: history, loading, zoom, finding, the keys the page left

void TChromium::Reload()
{
    if (BrowserPage *page = firstPage())
        page->triggerAction(QWebEnginePage::Reload);
}

void TChromium::StopLoad()
{
    if (BrowserPage *page = firstPage())
        page->triggerAction(QWebEnginePage::Stop);
}

// A step through the history reaches the program's own pages like any other: the page's
// recovery passes over them, as for the mouse's back and forward buttons.
void TChromium::GoBack()
{
    if (BrowserPage *page = firstPage())
        page->triggerAction(QWebEnginePage::Back);
}

void TChromium::GoForward()
{
    if (BrowserPage *page = firstPage())
        page->triggerAction(QWebEnginePage::Forward);
}

bool TChromium::CanGoBack() const
{
    BrowserPage *page = firstPage();
    return page && page->history()->canGoBack();
}

bool TChromium::CanGoForward() const
{
    BrowserPage *page = firstPage();
    return page && page->history()->canGoForward();
}

void TChromium::SetZoomPct(double percent)
{
    m_zoomPct = std::clamp(percent, 25.0, 500.0);
    if (BrowserPage *page = firstPage())
        applyZoom(page);
}

void TChromium::applyZoom(BrowserPage *page) const
{
    const double factor = m_zoomPct / 100.0;
    if (!qFuzzyCompare(page->zoomFactor(), factor))
        page->setZoomFactor(factor);
}

void TChromium::Find(const QString &text, bool forward, bool matchCase, bool findNext)
{
    BrowserPage *page = firstPage();
    if (!page)
        return;
    if (!findNext)
        ++m_findIdentifier;
    QWebEnginePage::FindFlags flags;
    if (!forward)
        flags |= QWebEnginePage::FindBackward;
    if (matchCase)
        flags |= QWebEnginePage::FindCaseSensitively;
    page->findText(text, flags);
}

void TChromium::StopFinding(bool)
{
    // The engine ends finding with an empty text; the match stays selected as the page's
    // selection, where the person left it.
    if (BrowserPage *page = firstPage())
        page->findText(QString());
}

bool TChromium::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto *parent = static_cast<QWidget *>(watched);
        const BrowserPage *page = firstPage();
        const QWidget *view = page ? QWebEngineView::forPage(page) : nullptr;
        if (view && view->parentWidget() == parent && fireKeyEvent(static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

bool TChromium::fireKeyEvent(QKeyEvent *key)
{
    if (!OnKeyEvent)
        return false;
    const TCefKeyEvent event = KeyPressOf(*key);
    bool taken = false;
    OnKeyEvent(this, Browser(), event, key, taken);
    if (taken)
        key->accept();
    return taken;
}

// ---------------------------------------------------------------- new windows

void TChromium::onNewWindowRequested(const ICefBrowser &browser,
                                     QWebEngineNewWindowRequest &request)
{
    QString targetUrl = request.requestedUrl().toString(QUrl::FullyEncoded);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // The engine reports every new window that starts empty as about:blank. Only the one the
    // page's window.open asked for about:blank is that; any other is reported as the engine
    // did before 6.8, as about:blank#blocked: an address the page may not open (a script's, or
    // none at all).
    if (targetUrl == QLatin1String("about:blank") &&
        !(browser.m_state && browser.m_state->page && browser.m_state->page->opensBlankWindow()))
        targetUrl = QStringLiteral("about:blank#blocked");
#endif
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
    auto *served = client.m_state ? qobject_cast<TChromium *>(client.m_state->component) : nullptr;
    if (!served)
        served = this;
    if (served->m_client->offscreen)
        served->openOffscreen(request);
    else
        served->openInWindowOfItsOwn(request);
}

void TChromium::openOffscreen(QWebEngineNewWindowRequest &request)
{
    auto state = newBrowserState(true);
    auto *browser = new OffscreenBrowser(this, this, state);
    browser->view()->setPage(newPage(state, browser->view()));
    browser->keysLeftByPage()->installEventFilter(this);
    m_browsers.append(state);
    browser->start();
    state->page->openNewWindow(request);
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
    state->page->openNewWindow(request);
    window->show();
    if (OnAfterCreated)
        OnAfterCreated(this, ICefBrowser(state));
}

// ---------------------------------------------------------------- off-screen browsers: their
// client, view, window and input

bool TChromium::CreateClientHandler(ICefClient &client, bool offscreen)
{
    if (m_clientMade)
        return false;
    m_clientMade = true;
    m_client->offscreen = offscreen;
    client = ICefClient(m_client);
    return true;
}

OffscreenBrowser *TChromium::firstOffscreen() const
{
    for (const auto &state : m_browsers) {
        if (state->page)
            return state->offscreen;
    }
    return nullptr;
}

void TChromium::WasHidden(bool hidden)
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->WasHidden(hidden);
    else if (BrowserPage *page = firstPage())
        page->setVisible(!hidden);
}

void TChromium::SetFocus(bool focus)
{
    if (OffscreenBrowser *browser = firstOffscreen()) {
        browser->SetFocus(focus);
        return;
    }
    // A windowed browser takes the keyboard focus in its window.
    if (BrowserPage *page = firstPage(); page && focus) {
        if (QWebEngineView *view = QWebEngineView::forPage(page))
            view->setFocus(Qt::OtherFocusReason);
    }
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

void TChromium::NotifyMoveOrResizeStarted()
{
    // A windowed browser follows its window by itself; an off-screen one keeps its hidden view
    // where the panel that shows it is.
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->NotifyMoveOrResizeStarted();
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

void TChromium::SetBufferPanel(TBufferPanel *panel)
{
    m_bufferPanel = panel;
}

TBufferPanel *TChromium::bufferPanel() const
{
    return m_bufferPanel;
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

void TChromium::SendKeyEvent(const TCefKeyEvent &event)
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->deliverKeyEvent(event);
}

void TChromium::SendMouseClickEvent(const TCefMouseEvent &event, TCefMouseButtonType type,
                                    bool mouseUp, int clickCount)
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->sendMouseClick(event, type, mouseUp, clickCount);
}

void TChromium::SendMouseMoveEvent(const TCefMouseEvent &event, bool mouseLeave)
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->sendMouseMove(event, mouseLeave);
}

void TChromium::SendMouseWheelEvent(const TCefMouseEvent &event, int deltaX, int deltaY)
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->sendMouseWheel(event, deltaX, deltaY);
}

void TChromium::SendCaptureLostEvent()
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->sendCaptureLost();
}

void TChromium::IMECommitText(const QString &text)
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->commitInputMethodText(text);
}

void TChromium::IMESetComposition(const QString &text)
{
    if (OffscreenBrowser *browser = firstOffscreen())
        browser->setInputMethodComposition(text);
}

QVariant TChromium::InputMethodQuery(Qt::InputMethodQuery query) const
{
    OffscreenBrowser *browser = firstOffscreen();
    return browser ? browser->inputMethodQuery(query) : QVariant();
}

// ---------------------------------------------------------------- events: what the runtime
// reports, passed on to the handlers

void TChromium::onTitleChange(const ICefBrowser &browser, const QString &title)
{
    if (OnTitleChange)
        OnTitleChange(this, browser, title);
}

void TChromium::onBeforeContextMenu(const ICefBrowser &browser, const ICefContextMenuParams &params,
                                    ICefMenuModel &model)
{
    if (OnBeforeContextMenu)
        OnBeforeContextMenu(this, browser, ICefFrame(true, browser.MainFrame().Url()), params,
                            model);
}

void TChromium::onLoadEnd(const ICefBrowser &browser, const ICefFrame &frame, int httpStatusCode)
{
    if (OnLoadEnd)
        OnLoadEnd(this, browser, frame, httpStatusCode);
}

void TChromium::onLoadError(const ICefBrowser &browser, int errorCode, const QString &errorText,
                            const QString &failedUrl)
{
    if (OnLoadError)
        OnLoadError(this, browser, ICefFrame(true, failedUrl), errorCode, errorText, failedUrl);
}

void TChromium::onRenderProcessTerminated(const ICefBrowser &browser, TCefTerminationStatus status)
{
    if (OnRenderProcessTerminated)
        OnRenderProcessTerminated(this, browser, status);
}

void TChromium::onTooltip(const ICefBrowser &browser, QString &text)
{
    bool handled = false;
    if (OnTooltip)
        OnTooltip(this, browser, text, handled);
}

void TChromium::onCursorChange(const ICefBrowser &browser, TCefCursorType type,
                               const TCefCursorInfo &custom)
{
    bool handled = false;
    if (OnCursorChange)
        OnCursorChange(this, browser, 0, type, custom, handled);
}

void TChromium::getViewRect(const ICefBrowser &browser, TCefRect &rect)
{
    if (OnGetViewRect)
        OnGetViewRect(this, browser, rect);
}

bool TChromium::getScreenInfo(const ICefBrowser &browser, TCefScreenInfo &info)
{
    bool answered = false;
    if (OnGetScreenInfo)
        OnGetScreenInfo(this, browser, info, answered);
    return answered;
}

bool TChromium::getScreenPoint(const ICefBrowser &browser, int viewX, int viewY, int &screenX,
                               int &screenY)
{
    bool answered = false;
    if (OnGetScreenPoint)
        OnGetScreenPoint(this, browser, viewX, viewY, screenX, screenY, answered);
    return answered;
}

void TChromium::onPaint(const ICefBrowser &browser, TCefPaintElementType kind, size_t count,
                        const TCefRect *rects, const void *buffer, int width, int height)
{
    if (OnPaint)
        OnPaint(this, browser, kind, count, rects, buffer, width, height);
}

void TChromium::onPopupShow(const ICefBrowser &browser, bool show)
{
    if (OnPopupShow)
        OnPopupShow(this, browser, show);
}

void TChromium::onPopupSize(const ICefBrowser &browser, const TCefRect &rect)
{
    TCefRect passed = rect;
    if (OnPopupSize)
        OnPopupSize(this, browser, passed);
}
