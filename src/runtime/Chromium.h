#pragma once

#include "runtime/CefTypes.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TCEFWindowParent;
class QWebEngineNewWindowRequest;
class QWebEngineDownloadRequest;

namespace runtime_detail {
class BrowserPage;
}

// The browser component. It creates one browser of its own in a window parent and also
// serves the browsers that the runtime opens for that browser's new-window requests: its
// operations act on its own (first) browser, its events fire for every browser it serves.
// Every operation does nothing while the component holds no browser.
class TChromium : public QObject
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

    // Events. Sender is this component.
    std::function<void(QObject *Sender, const ICefBrowser &browser)> OnAfterCreated;
    std::function<void(QObject *Sender, const ICefBrowser &browser, const ICefFrame &frame,
                       const ICefRequest &request, bool user_gesture, bool isRedirect,
                       bool &Result)>
        OnBeforeBrowse;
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

    // Entry points for the layer's own pages and windows.
    bool handleBeforeBrowse(const ICefBrowser &browser, const ICefFrame &frame,
                            const ICefRequest &request, bool userGesture);
    void handleNewWindowRequest(const ICefBrowser &browser, QWebEngineNewWindowRequest &request);
    void handleContextMenu(const ICefBrowser &browser, const ICefContextMenuParams &params,
                           ICefMenuModel &model);
    void handleDownload(const ICefBrowser &browser, QWebEngineDownloadRequest *download);
    // A browser's window asked to close; true when it may close now.
    bool handleCloseRequest(const ICefBrowser &browser);

private:
    std::shared_ptr<runtime_detail::BrowserState> newBrowserState(bool isPopup);
    runtime_detail::BrowserPage *newPage(std::shared_ptr<runtime_detail::BrowserState> state,
                                         QObject *parent);
    void completeCreation(std::shared_ptr<runtime_detail::BrowserState> state);
    void openAllowedPopup(QWebEngineNewWindowRequest &request, const ICefClient &client);
    void browserDestroyed(const std::shared_ptr<runtime_detail::BrowserState> &state);
    runtime_detail::BrowserPage *firstPage() const;

    std::shared_ptr<runtime_detail::ClientState> m_client;
    QList<std::shared_ptr<runtime_detail::BrowserState>> m_browsers;
    bool m_creating = false;
};
