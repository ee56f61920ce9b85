#pragma once

// Internal to the browser component layer. Thread: main (the engine's user-interface thread is
// the application's main thread; every call below comes from inside an engine signal or an
// event of one of the engine's widgets).

#include "runtime/CefTypes.h"

#include <QObject>
#include <QPointer>

class QWebEngineDownloadRequest;
class QWebEngineNewWindowRequest;
class QWidget;
class TBufferPanel;

namespace runtime_detail {

// The component's side of every browser it serves, in the shape of a client handler: one call
// for each thing the engine's pages, views and windows report or ask. The component implements
// it privately, so that windows see only its public operations and events; the engine's pages
// and views know the component only through it.
class ClientHandler
{
public:
    virtual ~ClientHandler() = default;

    // ---- life span
    // A browser's window asked to close; true when it may close now.
    virtual bool onCloseRequested(const ICefBrowser &browser) = 0;
    // The page of a browser without a window of its own (off-screen) asked to close.
    virtual void onPageAskedToClose(const ICefBrowser &browser) = 0;

    // ---- requests
    // True when the navigation may go ahead.
    virtual bool onBeforeBrowse(const ICefBrowser &browser, const ICefFrame &frame,
                                const ICefRequest &request, bool userGesture) = 0;
    // A request of one of the browser's pages has been let go to the network.
    virtual void onBeforeResourceLoad(const ICefBrowser &browser, const ICefFrame &frame,
                                      const ICefRequest &request) = 0;
    // A request left untaken when this returns opens nowhere.
    virtual void onNewWindowRequested(const ICefBrowser &browser,
                                      QWebEngineNewWindowRequest &request) = 0;
    // A download left unaccepted when this returns is dropped by the engine.
    virtual void onDownloadRequested(const ICefBrowser &browser,
                                     QWebEngineDownloadRequest *download) = 0;

    // ---- loading
    // A main frame's load has ended, however it ended.
    virtual void onLoadEnd(const ICefBrowser &browser, const ICefFrame &frame,
                           int httpStatusCode) = 0;
    virtual void onLoadError(const ICefBrowser &browser, int errorCode, const QString &errorText,
                             const QString &failedUrl) = 0;
    virtual void onRenderProcessTerminated(const ICefBrowser &browser,
                                           TCefTerminationStatus status) = 0;

    // ---- display
    virtual void onTitleChange(const ICefBrowser &browser, const QString &title) = 0;
    virtual void onBeforeContextMenu(const ICefBrowser &browser,
                                     const ICefContextMenuParams &params, ICefMenuModel &model) = 0;
    virtual void onTooltip(const ICefBrowser &browser, QString &text) = 0;
    virtual void onCursorChange(const ICefBrowser &browser, TCefCursorType type,
                                const TCefCursorInfo &custom) = 0;
    // The window that shows the component's browsers: for an off-screen browser, the popup
    // host that paints it. Dialogs of a page belong to it.
    virtual QWidget *ownerWindow() const = 0;

    // ---- off-screen rendering: the view and screen questions, and the pictures
    // The panel that shows an off-screen browser's pictures; none before the window says.
    virtual TBufferPanel *bufferPanel() const = 0;
    virtual void getViewRect(const ICefBrowser &browser, TCefRect &rect) = 0;
    // False when the handler left the answer unset.
    virtual bool getScreenInfo(const ICefBrowser &browser, TCefScreenInfo &info) = 0;
    virtual bool getScreenPoint(const ICefBrowser &browser, int viewX, int viewY, int &screenX,
                                int &screenY) = 0;
    virtual void onPaint(const ICefBrowser &browser, TCefPaintElementType kind, size_t count,
                         const TCefRect *rects, const void *buffer, int width, int height) = 0;
    virtual void onPopupShow(const ICefBrowser &browser, bool show) = 0;
    virtual void onPopupSize(const ICefBrowser &browser, const TCefRect &rect) = 0;
};

// A browser client: which component a browser reports to and how the browser is made. Shared
// by the client handle the windows hold and every browser made with it, so it outlives the
// component; `handler()` is none once the component has gone.
struct ClientState
{
    // The component, as the object whose end the client follows.
    QPointer<QObject> component;
    ClientHandler *events = nullptr;
    // Browsers made with this client render off-screen.
    bool offscreen = false;

    ClientHandler *handler() const { return component ? events : nullptr; }
};

} // namespace runtime_detail
