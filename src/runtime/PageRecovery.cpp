#include "runtime/PageRecovery.h"

#include <QSet>
#include <QTcpSocket>
#include <QWebEngineHistory>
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

// Ends the text of each showing of our page, which the engine turns into its address.
const QString ShowingMarkStart = QStringLiteral("<!-- showing ");
const QString ShowingMarkEnd = QStringLiteral(" -->");

QString withShowingMark(const QString &html, int showing)
{
    return html + ShowingMarkStart + QString::number(showing) + ShowingMarkEnd;
}

// The number of the showing of our page at `url`; 0 for any other address.
int showingAt(const QUrl &url)
{
    if (!isOwnPageAddress(url))
        return 0;
    const QString text =
        QUrl::fromPercentEncoding(url.toString(QUrl::FullyEncoded).toUtf8()).trimmed();
    if (!text.endsWith(ShowingMarkEnd))
        return 0;
    const qsizetype start = text.lastIndexOf(ShowingMarkStart);
    if (start < 0)
        return 0;
    const qsizetype from = start + ShowingMarkStart.size();
    bool ok = false;
    const int showing =
        QStringView(text).mid(from, text.size() - ShowingMarkEnd.size() - from).toInt(&ok);
    return ok && showing > 0 ? showing : 0;
}

} // namespace

PageRecovery::PageRecovery(QWebEnginePage *page) : QObject(page), m_page(page)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &PageRecovery::retryWhenServiceAnswers);
    connect(page, &QWebEnginePage::loadingChanged, this, &PageRecovery::followLoading);
    connect(page, &QWebEnginePage::urlChanged, this, &PageRecovery::followAddress);
}

void PageRecovery::followLoading(const QWebEngineLoadingInfo &info)
{
    if (isOwnPageAddress(info.url())) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus &&
            showingAt(info.url()) == m_shownShowing)
            ownPageShown();
        return;
    }
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // Any other navigation (ours included) ends what the page of ours was waiting for.
        m_lastUrl = info.url();
        leaveOwnPage();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_failedUrl = QUrl();
        m_retryDelayMs = FirstRetryDelayMs;
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        Q_EMIT loadFailed(info.errorCode(), int(info.errorDomain()), info.errorString(),
                          info.url());
        break;
    default:
        break;
    }
}

void PageRecovery::followNavigation(const QUrl &url)
{
    if (!isOwnPageAddress(url))
        m_lastUrl = url;
}

void PageRecovery::leaveOwnPage()
{
    m_ownPage = OwnPage::None;
    m_retryTimer.stop();
    dropProbe();
}

void PageRecovery::followAddress(const QUrl &url)
{
    const int index = m_page->history()->currentItemIndex();
    const int previousIndex = m_lastIndex;
    m_lastIndex = index;
    const int showing = showingAt(url);
    if (showing == 0 || (m_ownPage != OwnPage::None && showing == m_shownShowing))
        return; // a page of the service, or the showing we have just made
    // An earlier showing, reached through the history: what it waited for is over (it was left
    // for another page), and the person is not to be kept on it.
    leaveOwnPage();
    const int step = index < previousIndex ? -1 : (index > previousIndex ? 1 : 0);
    // Not inside the engine's report of the new address.
    QTimer::singleShot(0, this, [this, showing, step] { passEarlierShowing(showing, step); });
}

void PageRecovery::passEarlierShowing(int showing, int step)
{
    if (m_ownPage != OwnPage::None || showingAt(m_page->url()) != showing)
        return; // gone elsewhere meanwhile
    QWebEngineHistory *history = m_page->history();
    if (step < 0 && history->canGoBack()) {
        history->back();
        return;
    }
    if (step > 0 && history->canGoForward()) {
        history->forward();
        return;
    }
    // Nothing lies beyond it that way (or it was reloaded): what it stood for, now.
    const auto found = m_showings.constFind(showing);
    if (found == m_showings.constEnd())
        return;
    const Showing shown = *found;
    m_ownPage = shown.kind;
    m_shownShowing = showing;
    switch (shown.kind) {
    case OwnPage::LoadError:
        m_failedUrl = shown.address;
        m_retriesAutomatically = shown.retriesAutomatically;
        m_retryDelayMs = FirstRetryDelayMs;
        m_page->load(m_failedUrl);
        break;
    case OwnPage::RendererGone:
        m_lastUrl = shown.address;
        reloadLastPage();
        break;
    case OwnPage::None:
        break;
    }
}

void PageRecovery::showLoadError(int errorCode, const QUrl &failedUrl)
{
    if (failedUrl != m_failedUrl)
        m_retryDelayMs = FirstRetryDelayMs;
    m_failedUrl = failedUrl;
    m_retriesAutomatically = IsRetriedAutomatically(LoadErrorKindOf(errorCode));
    showOwnPage(OwnPage::LoadError, LoadErrorPageHtml(errorCode, m_retriesAutomatically),
                failedUrl);
    if (m_retriesAutomatically)
        scheduleRetry();
}

void PageRecovery::showRendererGone(TCefTerminationStatus status, bool reloadOnce)
{
    m_retryTimer.stop();
    const bool reloadsNow = reloadOnce && (!m_sinceAutomaticReload.isValid() ||
                                           m_sinceAutomaticReload.elapsed() > ReloadAgainAfterMs);
    m_reloadWhenShown = reloadsNow;
    showOwnPage(OwnPage::RendererGone, RendererGonePageHtml(status, reloadsNow), m_lastUrl);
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

void PageRecovery::showOwnPage(OwnPage kind, const QString &html, const QUrl &address)
{
    m_ownPage = kind;
    // A load tried again from our page that fails the same way leaves that page on the screen
    // (a failed load does not replace it): it goes on standing for the failure and is shown
    // afresh in its place, without another entry in the history. After a renderer ended there
    // is no page left to keep.
    const int current = showingAt(m_page->url());
    if (kind == OwnPage::LoadError && current != 0) {
        const auto found = m_showings.find(current);
        if (found != m_showings.end() && found->kind == kind && found->html == html) {
            found->address = address;
            found->retriesAutomatically = m_retriesAutomatically;
            m_shownShowing = current;
            QTimer::singleShot(0, this, [this, kind, current] {
                if (m_ownPage == kind && m_shownShowing == current &&
                    showingAt(m_page->url()) == current)
                    m_page->triggerAction(QWebEnginePage::Reload);
            });
            return;
        }
    }
    forgetShowingsLeftBehind();
    const int showing = m_nextShowing++;
    m_shownShowing = showing;
    m_showings.insert(showing, Showing{kind, address, html, m_retriesAutomatically});
    // Not inside the engine's own report of the failure or the ended process.
    QTimer::singleShot(0, this, [this, kind, showing, html] {
        if (m_ownPage == kind && m_shownShowing == showing)
            m_page->setHtml(withShowingMark(html, showing));
    });
}

void PageRecovery::forgetShowingsLeftBehind()
{
    QSet<int> inHistory;
    for (const QWebEngineHistoryItem &item : m_page->history()->items()) {
        if (const int showing = showingAt(item.url()))
            inHistory.insert(showing);
    }
    for (auto it = m_showings.begin(); it != m_showings.end();) {
        if (inHistory.contains(it.key()) || it.key() == m_shownShowing)
            ++it;
        else
            it = m_showings.erase(it);
    }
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
