#pragma once

// Internal to the browser component layer: the engine's page and view behind each browser, and
// the window the runtime makes for a browser it opens by itself. Thread: main.

#include "runtime/BrowserState.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWidget>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;

namespace runtime_detail {

class PageRecovery;

// Sees every request of one page just before it leaves: sets its User-Agent header and, once
// the request has been let go, tells the page.
class PageRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void setUserAgent(const QByteArray &userAgent) { m_userAgent = userAgent; }
    // Called from the page's thread's event loop with the request's address and whether it
    // loads a main frame.
    std::function<void(const QUrl &, bool)> onRequest;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    QByteArray m_userAgent;
};

class BrowserPage : public QWebEnginePage
{
    Q_OBJECT
public:
    BrowserPage(QWebEngineProfile *profile, std::shared_ptr<BrowserState> state, QObject *parent);

    std::shared_ptr<BrowserState> state() const { return m_state; }
    // The component that serves this page's browser; none once it has gone.
    ClientHandler *handler() const { return m_state->handler(); }

    // Opens a new-window request in this page. The engine hands the page the window's own
    // contents, which come without this page's request interceptor: it is set again.
    void openNewWindow(QWebEngineNewWindowRequest &request);

    // The request header and navigator.userAgent alike; empty: the engine's own.
    void setUserAgentOverride(const QString &userAgent);

    // The window that owns this page's questions and print preview: the window that shows
    // the page, or for a page rendered off-screen the popup host that paints it, never its
    // hidden view.
    QWidget *dialogOwner() const;

    PageRecovery *recovery() const { return m_recovery; }

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Whether this page's script is opening a window on about:blank at the moment, while its
    // call to window.open lasts. Qt WebEngine 6.8 reports every new window that starts empty as
    // about:blank: one opened on about:blank, and also one opened on a script address
    // (javascript:...), on no address, or by a link or form whose address is a script.
    bool opensBlankWindow() const
    {
        return m_opensBlankWindow;
    }
#endif
    // A load of the main frame failed; failures for want of the service go to the component.
    void reportLoadFailure(int errorCode, int errorDomain, const QString &errorText,
                           const QUrl &url);

Q_SIGNALS:
    // The request for a main frame's page has been let go to the network.
    void mainFrameRequested();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                          const QString &defaultValue, QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;

private:
    void connectQuestions();
    void watchNotifications();
    void reportRequest(const QUrl &url, bool mainFrame);
    void reportLoadEnd(const QWebEngineLoadingInfo &info);
    void reportRendererExit(RenderProcessTerminationStatus status);

    std::shared_ptr<BrowserState> m_state;
    PageRecovery *m_recovery = nullptr;
    PageRequestInterceptor *m_interceptor = nullptr;
    QString m_userAgent;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    void watchBlankWindows();
    bool m_opensBlankWindow = false;
#endif
};

class BrowserView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit BrowserView(QWidget *parent);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};

// The top-level window the runtime makes for a new-window request that is allowed unchanged.
class RuntimeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit RuntimeWindow(std::shared_ptr<BrowserState> state);
    BrowserView *view() const { return m_view; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::shared_ptr<BrowserState> m_state;
    BrowserView *m_view;
};

} // namespace runtime_detail

// Hands a download to the before-download handler of the component whose browser asked.
void HandleDownloadRequest(QWebEngineDownloadRequest *download);
