#pragma once

// Internal to the browser component layer: the engine's page and view behind each browser.

#include "runtime/CefTypes.h"
#include "runtime/Chromium.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWidget>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace runtime_detail {

class BrowserPage;
class OffscreenBrowser;
class PageRecovery;

struct ClientState
{
    QPointer<TChromium> component;
    // Browsers made with this client render off-screen.
    bool offscreen = false;
};

struct BrowserState
{
    int identifier = 0;
    bool isPopup = false;
    bool closing = false;
    bool loading = false;
    QPointer<BrowserPage> page;
    // The window the runtime made for a browser it opened itself; none otherwise.
    QPointer<QWidget> ownWindow;
    // The off-screen rendering of a browser made with an off-screen client; none otherwise.
    QPointer<OffscreenBrowser> offscreen;
    std::shared_ptr<ClientState> client;
};

// Sets the User-Agent header of every request of one page.
class UserAgentInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void setUserAgent(const QByteArray &userAgent) { m_userAgent = userAgent; }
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
    TChromium *component() const { return m_state->client ? m_state->client->component : nullptr; }

    // The request header and navigator.userAgent alike; empty: the engine's own.
    void setUserAgentOverride(const QString &userAgent);

    PageRecovery *recovery() const { return m_recovery; }
    // A load of the main frame failed; failures for want of the service go to the component.
    void reportLoadFailure(int errorCode, int errorDomain, const QString &errorText,
                           const QUrl &url);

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
    void reportRendererExit(RenderProcessTerminationStatus status);

    std::shared_ptr<BrowserState> m_state;
    PageRecovery *m_recovery = nullptr;
    UserAgentInterceptor *m_interceptor = nullptr;
    QString m_userAgent;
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
