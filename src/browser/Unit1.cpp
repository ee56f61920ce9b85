#include "browser/Unit1.h"

#include "platform/MessageBoxes.h"
#include "runtime/CEFWindowParent.h"
#include "runtime/Chromium.h"
#include "service/ServiceEndpoints.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Window), Chromium1(new TChromium(this)), Timer1(new QTimer(this))
{
    ui.setupUi(this);
    CEFWindowParent1 = ui.CEFWindowParent1;
    // Centred for when it is restored; moving a window drops its maximized state, so the
    // state comes second.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    setWindowState(Qt::WindowMaximized);

    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, [this] { RunHandler([this] { Timer1Timer(); }); });

    Chromium1->OnBeforeBrowse = [this](QObject *sender, const ICefBrowser &browser,
                                       const ICefFrame &frame, const ICefRequest &request,
                                       bool userGesture, bool isRedirect, bool &result) {
        Chromium1BeforeBrowse(sender, browser, frame, request, userGesture, isRedirect, result);
    };
    Chromium1->OnBeforeContextMenu =
        [this](QObject *sender, const ICefBrowser &browser, const ICefFrame &frame,
               const ICefContextMenuParams &params, ICefMenuModel &model) {
            Chromium1BeforeContextMenu(sender, browser, frame, params, model);
        };
    Chromium1->OnBeforeDownload = [this](QObject *sender, const ICefBrowser &browser,
                                         const ICefDownloadItem &item, const QString &name,
                                         ICefBeforeDownloadCallback &callback) {
        Chromium1BeforeDownload(sender, browser, item, name, callback);
    };
    Chromium1->OnBeforePopup =
        [this](QObject *sender, const ICefBrowser &browser, const ICefFrame &frame,
               const QString &targetUrl, const QString &targetFrameName,
               TCefWindowOpenDisposition disposition, bool userGesture,
               const TCefPopupFeatures &features, TCefWindowInfo &windowInfo, ICefClient &client,
               TCefBrowserSettings &settings, ICefDictionaryValue &extraInfo,
               bool &noJavascriptAccess, bool &result) {
            Chromium1BeforePopup(sender, browser, frame, targetUrl, targetFrameName, disposition,
                                 userGesture, features, windowInfo, client, settings, extraInfo,
                                 noJavascriptAccess, result);
        };
    Chromium1->OnLoadError = [this](QObject *sender, const ICefBrowser &browser,
                                    const ICefFrame &frame, int errorCode, const QString &errorText,
                                    const QString &failedUrl) {
        Chromium1LoadError(sender, browser, frame, errorCode, errorText, failedUrl);
    };
    Chromium1->OnRenderProcessTerminated = [this](QObject *sender, const ICefBrowser &browser,
                                                  TCefTerminationStatus status) {
        Chromium1RenderProcessTerminated(sender, browser, status);
    };
    RunHandler([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    Chromium1->DefaultUrl = PreloaderPageAddress();
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        RunHandler([this] { FormShow(); });
}

void TForm1::FormShow()
{
    if (!Chromium1->CreateBrowser(CEFWindowParent1, QString(), nullptr, nullptr))
        Timer1->start();
}

void TForm1::Timer1Timer()
{
    Timer1->stop();
    if (!Chromium1->CreateBrowser(CEFWindowParent1, QString(), nullptr, nullptr) &&
        !Chromium1->Initialized())
        Timer1->start();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    RunHandler([this] { FormClose(); });
    event->accept(); // hidden, not destroyed: the window and its browser stay
}

void TForm1::FormClose()
{
    Chromium1->LoadURL(PreloaderPageAddress(), QString());
}

void TForm1::Chromium1BeforeBrowse(QObject *, const ICefBrowser &, const ICefFrame &,
                                   const ICefRequest &, bool, bool, bool &)
{
    Chromium1->SetUserAgentOverride(QLatin1String(AgentMarker), QString(), QString());
}

void TForm1::Chromium1BeforeContextMenu(QObject *, const ICefBrowser &, const ICefFrame &,
                                        const ICefContextMenuParams &, ICefMenuModel &model)
{
    model.Clear();
}

void TForm1::Chromium1BeforeDownload(QObject *, const ICefBrowser &, const ICefDownloadItem &,
                                     const QString &, ICefBeforeDownloadCallback &)
{
    // Downloads are dropped: the callback is not used, so nothing is saved or reported.
}

void TForm1::Chromium1BeforePopup(QObject *, const ICefBrowser &, const ICefFrame &,
                                  const QString &, const QString &, TCefWindowOpenDisposition, bool,
                                  const TCefPopupFeatures &, TCefWindowInfo &, ICefClient &,
                                  TCefBrowserSettings &, ICefDictionaryValue &, bool &, bool &)
{
    // Every new-window request of this window opens unchanged, in a window of the runtime's.
}

void TForm1::Chromium1LoadError(QObject *, const ICefBrowser &browser, const ICefFrame &frame,
                                int errorCode, const QString &, const QString &failedUrl)
{
    if (frame.IsMain())
        Chromium1->ShowLoadErrorPage(browser, errorCode, failedUrl);
}

void TForm1::Chromium1RenderProcessTerminated(QObject *, const ICefBrowser &browser,
                                              TCefTerminationStatus status)
{
    Chromium1->ShowRendererGonePage(browser, status, true);
}
