#include "runtime/PageRecovery.h"

#include "runtime/BrowserPage.h"

#include <QTcpSocket>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

#include <algorithm>

namespace runtime_detail {

namespace {

// How long a check of the service's port may take before it counts as no answer.
constexpr int ProbeTimeoutMs = 5000;
// While the window is hidden, how often to look whether it is shown again.
constexpr int HiddenCheckMs = 1000;

bool isOwnPageAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String("data");
}

} // namespace

PageRecovery::PageRecovery(BrowserPage *page) : QObject(page), m_page(page)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &PageRecovery::retryWhenServiceAnswers);
    connect(page, &QWebEnginePage::loadingChanged, this, &PageRecovery::followLoading);
}

void PageRecovery::followLoading(const QWebEngineLoadingInfo &info)
{
    if (isOwnPageAddress(info.url())) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            ownPageShown();
        return;
    }
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // Any other navigation (ours included) ends what the page of ours was waiting for.
        m_lastUrl = info.url();
        m_ownPage = OwnPage::None;
        m_retryTimer.stop();
        dropProbe();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_failedUrl = QUrl();
        m_retryDelayMs = FirstRetryDelayMs;
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_page->reportLoadFailure(info.errorCode(), int(info.errorDomain()), info.errorString(),
                                  info.url());
        break;
    default:
        break;
    }
}

void PageRecovery::showLoadError(int errorCode, const QUrl &failedUrl)
{
    if (failedUrl != m_failedUrl)
        m_retryDelayMs = FirstRetryDelayMs;
    m_failedUrl = failedUrl;
    m_retriesAutomatically = IsRetriedAutomatically(LoadErrorKindOf(errorCode));
    showOwnPage(OwnPage::LoadError, LoadErrorPageHtml(errorCode, m_retriesAutomatically));
    if (m_retriesAutomatically)
        scheduleRetry();
}

void PageRecovery::showRendererGone(TCefTerminationStatus status, bool reloadOnce)
{
    m_retryTimer.stop();
    const bool reloadsNow = reloadOnce && (!m_sinceAutomaticReload.isValid() ||
                                           m_sinceAutomaticReload.elapsed() > ReloadAgainAfterMs);
    m_reloadWhenShown = reloadsNow;
    showOwnPage(OwnPage::RendererGone, RendererGonePageHtml(status, reloadsNow));
}

void PageRecovery::ownPageShown()
{
    if (m_ownPage != OwnPage::RendererGone || !m_reloadWhenShown)
        return;
    m_reloadWhenShown = false;
    // A moment on the screen, so that the person sees what happened; a new renderer has just
    // started for our page, which can take a while on a busy machine.
    QTimer::singleShot(ReloadDelayMs, this, [this] {
        if (m_ownPage != OwnPage::RendererGone)
            return; // someone went elsewhere meanwhile
        m_sinceAutomaticReload.start();
        reloadLastPage();
    });
}

void PageRecovery::showOwnPage(OwnPage kind, const QString &html)
{
    m_ownPage = kind;
    // Not inside the engine's own report of the failure or the ended process.
    QTimer::singleShot(0, this, [this, kind, html] {
        if (m_ownPage == kind)
            m_page->setHtml(html);
    });
}

void PageRecovery::retryNow()
{
    switch (m_ownPage) {
    case OwnPage::LoadError:
        m_page->load(m_failedUrl);
        break;
    case OwnPage::RendererGone:
        reloadLastPage();
        break;
    case OwnPage::None:
        break;
    }
}

void PageRecovery::reloadLastPage()
{
    if (m_lastUrl.isValid())
        m_page->load(m_lastUrl);
}

void PageRecovery::scheduleRetry()
{
    m_retryTimer.start(m_retryDelayMs);
}

bool PageRecovery::windowShown() const
{
    const QWebEngineView *view = QWebEngineView::forPage(m_page);
    return view && view->isVisible();
}

void PageRecovery::retryWhenServiceAnswers()
{
    if (m_ownPage != OwnPage::LoadError)
        return;
    if (!windowShown()) {
        // Nobody is looking: no traffic, but ready to go as soon as the window is shown.
        m_retryTimer.start(HiddenCheckMs);
        return;
    }
    probeService();
}

void PageRecovery::probeService()
{
    // A bare connection to the service's port tells whether it answers again without sending
    // the address (and what it carries) anywhere but through the engine.
    dropProbe();
    auto *probe = new QTcpSocket(this);
    m_probe = probe;
    connect(probe, &QTcpSocket::connected, this, [this, probe] {
        if (probe == m_probe)
            probeFinished(true);
    });
    connect(probe, &QTcpSocket::errorOccurred, this, [this, probe] {
        if (probe == m_probe)
            probeFinished(false);
    });
    QTimer::singleShot(ProbeTimeoutMs, probe, [this, probe] {
        if (probe == m_probe)
            probeFinished(false);
    });
    const int defaultPort = m_failedUrl.scheme() == QLatin1String("http") ? 80 : 443;
    probe->connectToHost(m_failedUrl.host(), quint16(m_failedUrl.port(defaultPort)));
}

void PageRecovery::dropProbe()
{
    QTcpSocket *probe = m_probe;
    m_probe = nullptr;
    if (!probe)
        return;
    probe->abort();
    probe->deleteLater();
}

void PageRecovery::probeFinished(bool answered)
{
    dropProbe();
    if (m_ownPage != OwnPage::LoadError)
        return;
    m_retryDelayMs = std::min(m_retryDelayMs * 2, LongestRetryDelayMs);
    if (answered)
        m_page->load(m_failedUrl);
    else
        scheduleRetry();
}

} // namespace runtime_detail
