#include "browser/Unit1.h"

#include "browser/BrowserStart.h"
#include "platform/MessageBoxes.h"
#include "runtime/CEFWindowParent.h"
#include "runtime/Chromium.h"
#include "runtime/EverydayKeys.h"
#include "service/ServiceEndpoints.h"

#include <QCloseEvent>

#include <functional>

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Window), Chromium1(new TChromium(this)), Timer1(new QTimer(this))
{
    ui.setupUi(this);
    CEFWindowParent1 = ui.CEFWindowParent1;
    MaximizeCentred(this);

    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, [this] { RunHandler([this] { Timer1Timer(); }); });

    Chromium1->OnBeforeBrowse = std::bind_front(&TForm1::Chromium1BeforeBrowse, this);
    Chromium1->OnBeforeContextMenu = std::bind_front(&TForm1::Chromium1BeforeContextMenu, this);
    Chromium1->OnBeforeDownload = std::bind_front(&TForm1::Chromium1BeforeDownload, this);
    Chromium1->OnBeforePopup = std::bind_front(&TForm1::Chromium1BeforePopup, this);
    Chromium1->OnLoadError = std::bind_front(&TForm1::Chromium1LoadError, this);
    Chromium1->OnRenderProcessTerminated =
        std::bind_front(&TForm1::Chromium1RenderProcessTerminated, this);
    PageKeys = new EverydayKeys(this, CEFWindowParent1, Chromium1, QStringLiteral("document"));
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
    CreateBrowserOnShow(Chromium1, CEFWindowParent1, Timer1);
}

void TForm1::Timer1Timer()
{
    RetryBrowserCreation(Chromium1, CEFWindowParent1, Timer1);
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
                                     const QString &, ICefBeforeDownloadCallback &callback)
{
    // An export, an invoice or a contract the service sends is the user's work: it is saved in
    // the download folder, and the window says where.
    callback.Cont(QString(), false);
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
