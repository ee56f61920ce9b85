#pragma once

#include "runtime/CefTypes.h"
#include "runtime/ClientHandler.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QKeyEvent;
class QWidget;
class TBufferPanel;
class TCEFWindowParent;

namespace runtime_detail {
class BrowserPage;
class OffscreenBrowser;
struct BrowserState;
} // namespace runtime_detail

// The browser component. It creates one browser of its own in a window parent and also
// serves the browsers that the runtime opens for that browser's new-window requests: its
// operations act on its own (first) browser, its events fire for every browser it serves.
// Every operation does nothing while the component holds no browser.
//
// Threads. Everything here runs on the main thread: Qt WebEngine's user-interface thread is
// the application's main thread, so every event fires there, from inside the engine's own
// signals and widget events, or from inside an operation of this component (a forced
// CloseBrowser fires OnClose before it returns). Handlers may call the component's operations.
//
// Lifetime. An `ICefBrowser` is a handle that is safe to keep and copy. It is valid
// (IsValid) from just before OnAfterCreated fires until the browser's page is freed; at
// OnBeforeClose it is already invalid (only Identifier and IsPopup still answer), and an
// operation on an invalid handle does nothing. The component's browser lives in its window
// parent and goes with it; browsers the runtime opened for it (in windows of their own, or
// off-screen) go with the component. The destructor fires no event: browsers that end with
// it end silently.
//
// Results. Handlers answer through their last `bool &` argument, as the engine's handlers
// do: in OnBeforeBrowse and OnBeforePopup true cancels (the navigation does not happen, the
// popup is not opened by the runtime); in OnGetScreenInfo, OnGetScreenPoint, OnCursorChange
// and OnTooltip true says the handler answered (filled the values, showed the cursor or tip).
class TChromium : public QObject, private runtime_detail::ClientHandler
{
    Q_OBJECT
public:
    explicit TChromium(QObject *owner = nullptr);
    ~TChromium() override;

    // The address the browser loads when it is created; trimmed, and about:blank when empty.
    QString DefaultUrl;

    struct TChromiumOptions
    {
        // ARGB: alpha in the top byte, then red, green, blue.
        quint32 BackgroundColor = 0xFFFFFFFF;
    } Options;

    // Requests the browser, inside `parent` and filling it. False while the runtime's global
    // context is not ready, or when the component already has (or is making) its browser.
    // Creation completes later; the after-created event follows.
    bool CreateBrowser(TCEFWindowParent *parent, const QString &windowName = QString(),
                       void *requestContext = nullptr, void *extraInfo = nullptr);
    bool Initialized() const;
    ICefBrowser Browser() const;
    QList<ICefBrowser> Browsers() const;
    ICefClient Client() const;

    // With an empty frame name, loads `url` in the main frame of the component's browser.
    void LoadURL(const QString &url, const QString &frameName = QString());

    // From now on the component's browser uses `userAgent` as its whole user-agent string, in
    // request headers and in navigator.userAgent alike.
    void SetUserAgentOverride(const QString &userAgent, const QString &acceptLanguage = QString(),
                              const QString &platform = QString());

    // The window that holds the browser starts moving. The engine follows its window's
    // position by itself here, so there is nothing to pass on; kept for the windows' logic.
    void NotifyMoveOrResizeStarted();

    // Starts closing the component's browser; with `forceClose` the page is not asked first.
    void CloseBrowser(bool forceClose);

    // Shows the program's own page in place of a page that failed to load for want of the
    // service, and brings the failed page back by itself once the service answers (while the
    // window is shown). The failed address never appears on the page.
    void ShowLoadErrorPage(const ICefBrowser &browser, int errorCode, const QString &failedUrl);
    // Shows the program's own page where a renderer process ended; with `reloadOnce` the page
    // that was shown loads again by itself, once.
    void ShowRendererGonePage(const ICefBrowser &browser, TCefTerminationStatus status,
                              bool reloadOnce);

    // Opens the print preview of the component's browser, owned by the component's window.
    void Print();
    // Writes the page of the component's browser to a PDF file; `done` gets whether it worked.
    void PrintToPDF(const QString &path, std::function<void(bool)> done = {});
    // The renderer process of the component's browser; 0 when none runs.
    qint64 RenderProcessId() const;

    // ---- what the person does with the page of the component's browser

    // Loads the page again; stops a load under way; goes one page back or forward in the
    // browser's history (the program's own pages in it are passed over, as for every step
    // through the history).
    void Reload();
    void StopLoad();
    void GoBack();
    void GoForward();
    bool CanGoBack() const;
    bool CanGoForward() const;

    // The zoom of every page the component's browser shows, in per cent of the page's own size
    // (25 to 500); kept for each page the browser goes on to.
    double ZoomPct() const { return m_zoomPct; }
    void SetZoomPct(double percent);

    // Finds `text` in the page, as the person types it (`findNext` false: from the start) or
    // to the next match in the direction `forward`. The result comes through OnFindResult.
    void Find(const QString &text, bool forward, bool matchCase, bool findNext);
    // Ends finding; with `clearSelection` the match found last is no longer selected.
    void StopFinding(bool clearSelection);

    // ---- off-screen browsers

    // Makes the component's client, for browsers rendered off-screen when `offscreen` is set.
    // False, and nothing made, when the component already has its client.
    bool CreateClientHandler(ICefClient &client, bool offscreen);
    // The panel the window paints an off-screen browser's frames on (a popup host's Panel1):
    // its page is shown there, where assistive technology finds it.
    void SetBufferPanel(TBufferPanel *panel);

    // The browser's view is hidden (true) or shown (false); a hidden page stops rendering and
    // is told it is hidden. A windowed browser's page may be told ahead of its window: told it
    // is shown, it renders while the window is still hidden, so that the window comes up with
    // the page already drawn.
    void WasHidden(bool hidden);
    // The browser has (true) or has lost (false) the keyboard focus; a windowed browser is
    // given the focus in its window.
    void SetFocus(bool focus);
    // Asks for a paint of the whole element; it comes later through the paint event.
    void Invalidate(TCefPaintElementType type = PET_VIEW);
    // The view's size may have changed: the browser asks the view rectangle again and paints.
    void WasResized();
    // The browser asks the screen information again.
    void NotifyScreenInfoChanged();
    // Registers `control` as the drop target of the off-screen browser, once per component.
    void InitializeDragAndDrop(QWidget *control);
    void ShutdownDragAndDrop();

    // Move or resize the window that owns the component, in device pixels. A left or top edge
    // is kept on the desktop: min(max(value, max(desktop edge, 0)), desktop size - window
    // size). Sizes are outer sizes of the window.
    void SetFormLeftTo(int x);
    void SetFormTopTo(int y);
    void ResizeFormWidthTo(int width);
    void ResizeFormHeightTo(int height);

    // Input for an off-screen browser, in the browser's logical units.
    void SendKeyEvent(const TCefKeyEvent &event);
    void SendMouseClickEvent(const TCefMouseEvent &event, TCefMouseButtonType type, bool mouseUp,
                             int clickCount);
    void SendMouseMoveEvent(const TCefMouseEvent &event, bool mouseLeave);
    void SendMouseWheelEvent(const TCefMouseEvent &event, int deltaX, int deltaY);
    void SendCaptureLostEvent();
    // Text from an input method: committed, or still being composed (shown in place).
    void IMECommitText(const QString &text);
    void IMESetComposition(const QString &text);
    // What the page's focused editor tells an input method (its cursor rectangle, ...).
    QVariant InputMethodQuery(Qt::InputMethodQuery query) const;

    // Events. Sender is this component.
    std::function<void(QObject *Sender, const ICefBrowser &browser)> OnAfterCreated;
    std::function<void(QObject *Sender, const ICefBrowser &browser, const ICefFrame &frame,
                       const ICefRequest &request, bool user_gesture, bool isRedirect,
                       bool &Result)>
        OnBeforeBrowse;
    // A request of one of the browser's pages has been let go to the network: the page's own
    // address, a resource, a script's request. Fired from the event loop right after, so that
    // what the handler does never holds the request up.
    std::function<void(QObject *Sender, const ICefBrowser &browser, const ICefFrame &frame,
                       const ICefRequest &request)>
        OnBeforeResourceLoad;
    std::function<void(QObject *Sender, const ICefBrowser &browser, const ICefFrame &frame,
                       const ICefContextMenuParams &params, ICefMenuModel &model)>
        OnBeforeContextMenu;
    std::function<void(QObject *Sender, const ICefBrowser &browser,
                       const ICefDownloadItem &downloadItem, const QString &suggestedName,
                       ICefBeforeDownloadCallback &callback)>
        OnBeforeDownload;
    std::function<void(QObject *Sender, const ICefBrowser &browser, const ICefFrame &frame,
                       const QString &targetUrl, const QString &targetFrameName,
                       TCefWindowOpenDisposition targetDisposition, bool userGesture,
                       const TCefPopupFeatures &popupFeatures, TCefWindowInfo &windowInfo,
                       ICefClient &client, TCefBrowserSettings &settings,
                       ICefDictionaryValue &extra_info, bool &noJavascriptAccess, bool &Result)>
        OnBeforePopup;
    std::function<void(QObject *Sender, const ICefBrowser &browser,
                       TCefCloseBrowserAction &aAction)>
        OnClose;
    std::function<void(QObject *Sender, const ICefBrowser &browser)> OnBeforeClose;
    // A main frame's load has ended: with its page shown (200, or the error status the
    // server answered with) or without (0: it failed or was stopped).
    std::function<void(QObject *Sender, const ICefBrowser &browser, const ICefFrame &frame,
                       int httpStatusCode)>
        OnLoadEnd;
    // A main frame failed to load because the address could not be reached (network, name,
    // refused connection, secure connection refused by the engine). Not for loads cut short
    // or pages the server answered with an error status.
    std::function<void(QObject *Sender, const ICefBrowser &browser, const ICefFrame &frame,
                       int errorCode, const QString &errorText, const QString &failedUrl)>
        OnLoadError;
    // A browser's renderer process ended abnormally (crashed, killed, out of memory).
    std::function<void(QObject *Sender, const ICefBrowser &browser, TCefTerminationStatus status)>
        OnRenderProcessTerminated;
    std::function<void(QObject *Sender, const ICefBrowser &browser, const QString &title)>
        OnTitleChange;
    // A key the page did not take for itself (its handler did not cancel it), for the window:
    // it arrives after the page has had it. True in Result takes it.
    std::function<void(QObject *Sender, const ICefBrowser &browser, const TCefKeyEvent &event,
                       QKeyEvent *osEvent, bool &Result)>
        OnKeyEvent;
    // The answer of a Find: the number of matches and which of them is selected now (1 for
    // the first; 0 when there is none).
    std::function<void(QObject *Sender, const ICefBrowser &browser, int identifier, int count,
                       const TCefRect &selectionRect, int activeMatchOrdinal, bool finalUpdate)>
        OnFindResult;

    // Events of off-screen browsers.
    std::function<void(QObject *Sender, const ICefBrowser &browser, TCefPaintElementType kind,
                       size_t dirtyRectsCount, const TCefRect *dirtyRects, const void *buffer,
                       int width, int height)>
        OnPaint;
    std::function<void(QObject *Sender, const ICefBrowser &browser, bool show)> OnPopupShow;
    std::function<void(QObject *Sender, const ICefBrowser &browser, TCefRect &rect)> OnPopupSize;
    std::function<void(QObject *Sender, const ICefBrowser &browser, TCefRect &rect)> OnGetViewRect;
    std::function<void(QObject *Sender, const ICefBrowser &browser, TCefScreenInfo &screenInfo,
                       bool &Result)>
        OnGetScreenInfo;
    std::function<void(QObject *Sender, const ICefBrowser &browser, int viewX, int viewY,
                       int &screenX, int &screenY, bool &Result)>
        OnGetScreenPoint;
    std::function<void(QObject *Sender, const ICefBrowser &browser, TCefCursorHandle cursor,
                       TCefCursorType cursorType, const TCefCursorInfo &customCursorInfo,
                       bool &aResult)>
        OnCursorChange;
    std::function<void(QObject *Sender, const ICefBrowser &browser, QString &text, bool &Result)>
        OnTooltip;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the engine's pages, views and windows report: each call fires the matching event.
    bool onCloseRequested(const ICefBrowser &browser) override;
    void onPageAskedToClose(const ICefBrowser &browser) override;
    bool onBeforeBrowse(const ICefBrowser &browser, const ICefFrame &frame,
                        const ICefRequest &request, bool userGesture) override;
    void onBeforeResourceLoad(const ICefBrowser &browser, const ICefFrame &frame,
                              const ICefRequest &request) override;
    void onNewWindowRequested(const ICefBrowser &browser,
                              QWebEngineNewWindowRequest &request) override;
    void onDownloadRequested(const ICefBrowser &browser,
                             QWebEngineDownloadRequest *download) override;
    void onLoadEnd(const ICefBrowser &browser, const ICefFrame &frame, int httpStatusCode) override;
    void onLoadError(const ICefBrowser &browser, int errorCode, const QString &errorText,
                     const QString &failedUrl) override;
    void onRenderProcessTerminated(const ICefBrowser &browser,
                                   TCefTerminationStatus status) override;
    void onTitleChange(const ICefBrowser &browser, const QString &title) override;
    void onBeforeContextMenu(const ICefBrowser &browser, const ICefContextMenuParams &params,
                             ICefMenuModel &model) override;
    void onTooltip(const ICefBrowser &browser, QString &text) override;
    void onCursorChange(const ICefBrowser &browser, TCefCursorType type,
                        const TCefCursorInfo &custom) override;
    QWidget *ownerWindow() const override;
    TBufferPanel *bufferPanel() const override;
    void getViewRect(const ICefBrowser &browser, TCefRect &rect) override;
    bool getScreenInfo(const ICefBrowser &browser, TCefScreenInfo &info) override;
    bool getScreenPoint(const ICefBrowser &browser, int viewX, int viewY, int &screenX,
                        int &screenY) override;
    void onPaint(const ICefBrowser &browser, TCefPaintElementType kind, size_t count,
                 const TCefRect *rects, const void *buffer, int width, int height) override;
    void onPopupShow(const ICefBrowser &browser, bool show) override;
    void onPopupSize(const ICefBrowser &browser, const TCefRect &rect) override;

    std::shared_ptr<runtime_detail::BrowserState> newBrowserState(bool isPopup);
    runtime_detail::BrowserPage *newPage(std::shared_ptr<runtime_detail::BrowserState> state,
                                         QObject *parent);
    void completeCreation(std::shared_ptr<runtime_detail::BrowserState> state);
    void openAllowedPopup(QWebEngineNewWindowRequest &request, const ICefClient &client);
    void openInWindowOfItsOwn(QWebEngineNewWindowRequest &request);
    void openOffscreen(QWebEngineNewWindowRequest &request);
    runtime_detail::OffscreenBrowser *firstOffscreen() const;
    void closeNow(const std::shared_ptr<runtime_detail::BrowserState> &state);
    void browserDestroyed(const std::shared_ptr<runtime_detail::BrowserState> &state);
    runtime_detail::BrowserPage *firstPage() const;
    void applyZoom(runtime_detail::BrowserPage *page) const;
    bool fireKeyEvent(QKeyEvent *key);

    std::shared_ptr<runtime_detail::ClientState> m_client;
    QPointer<TBufferPanel> m_bufferPanel;
    bool m_clientMade = false;
    QList<std::shared_ptr<runtime_detail::BrowserState>> m_browsers;
    bool m_creating = false;
    double m_zoomPct = 100;
    int m_findIdentifier = 0;
};
