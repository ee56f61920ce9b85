#pragma once

// Internal to the browser component layer. Thread: main (the engine's user-interface thread).

#include "runtime/ErrorPages.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUrl>

class QTcpSocket;
class QWebEnginePage;
class QWebEngineLoadingInfo;

namespace runtime_detail {

// Keeps one page usable when what it shows cannot be had: a load that failed for want of the
// service, or a renderer process that ended. It reports both to the page's component and,
// when asked, puts the program's own page in their place and brings the page back.
//
// Our page is a page of its own in the engine's history (the engine adds an entry for every
// page it is given), but it never keeps the person there once it has been left: reached again
// by going back or forward, it is passed over in the same direction, and where nothing lies
// beyond it, what it stood for is loaded again at once. Each showing carries a number of its
// own, so that an entry of the history tells which failure it stood for.
//
// The address that failed stays here, never in the page shown: it may carry the user's
// credentials.
class PageRecovery : public QObject
{
    Q_OBJECT
public:
    explicit PageRecovery(QWebEnginePage *page);

    // Shows the page for a failed load. Failures that may pass are tried again, with longer and
    // longer pauses, while the page's window is on the screen: each time the service's port
    // accepts a connection again, the failed address is loaded. A connection refused as
    // insecure is never tried again by itself (the retry button still goes through the
    // engine's checks).
    void showLoadError(int errorCode, const QUrl &failedUrl);
    // Shows the page for a renderer that ended; with `reloadOnce`, the page that was shown is
    // loaded again by itself a moment after our page is shown, unless that already happened for
    // this page a moment ago (a page that kills its renderer as it loads is not reloaded for ever).
    void showRendererGone(TCefTerminationStatus status, bool reloadOnce);
    // The retry (or reload) button of the page shown.
    void retryNow();
    // The page's main frame was let go to `url` (not a redirect). The engine reports no start of
    // a load that replaces one still under way, so the page a reload brings back is taken from
    // here too.
    void followNavigation(const QUrl &url);

    bool showsOwnPage() const { return m_ownPage != OwnPage::None; }
    // The pause before the next automatic try; 0 when none is planned.
    int nextRetryDelayMs() const { return m_retryTimer.isActive() ? m_retryDelayMs : 0; }

    // The pauses between automatic tries: the first, doubling up to the longest.
    static constexpr int FirstRetryDelayMs = 2000;
    static constexpr int LongestRetryDelayMs = 60000;
    // How long after an automatic reload a renderer that ends again is left with the page.
    static constexpr int ReloadAgainAfterMs = 15000;
    static constexpr int ReloadDelayMs = 800;

Q_SIGNALS:
    // A load of the page's main frame failed (the engine's error code and domain).
    void loadFailed(int errorCode, int errorDomain, const QString &errorText, const QUrl &url);

private:
    enum class OwnPage
    {
        None,
        LoadError,
        RendererGone,
    };

    // One showing of our page, kept while its entry may still be in the page's history.
    struct Showing
    {
        OwnPage kind = OwnPage::None;
        // The address that failed, or the page whose renderer ended.
        QUrl address;
        QString html;
        bool retriesAutomatically = false;
    };

    void followLoading(const QWebEngineLoadingInfo &info);
    void followAddress(const QUrl &url);
    void passEarlierShowing(int showing, int step);
    void showOwnPage(OwnPage kind, const QString &html, const QUrl &address);
    void ownPageShown();
    void leaveOwnPage();
    void forgetShowingsLeftBehind();
    void scheduleRetry();
    void retryWhenServiceAnswers();
    void probeService();
    void probeFinished(bool answered);
    void dropProbe();
    bool windowShown() const;
    void reloadLastPage();

    QWebEnginePage *m_page;
    OwnPage m_ownPage = OwnPage::None;
    // The showing of our page that stands for m_ownPage; its number is in its address.
    int m_shownShowing = 0;
    int m_nextShowing = 1;
    QHash<int, Showing> m_showings;
    // The history index of the entry the page last arrived at.
    int m_lastIndex = -1;
    QUrl m_failedUrl;
    // The last address the page went to, for loading it again after its renderer ended.
    QUrl m_lastUrl;
    bool m_retriesAutomatically = false;
    bool m_reloadWhenShown = false;
    int m_retryDelayMs = FirstRetryDelayMs;
    QTimer m_retryTimer;
    QTcpSocket *m_probe = nullptr;
    QElapsedTimer m_sinceAutomaticReload;
};

} // namespace runtime_detail
