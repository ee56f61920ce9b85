#include "browser/uMainForm.h"

#include "browser/PopupRouting.h"
#include "browser/Unit1.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "popup/uChildForm.h"
#include "platform/WindowMessages.h"
#include "runtime/CEFWindowParent.h"
#include "runtime/Chromium.h"
#include "service/ServiceEndpoints.h"
#include "service/Unit2.h"
#include "startup/Forms.h"
#include "startup/Unit3.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

TMainForm::TMainForm(QWidget *parent)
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

    Chromium1->OnAfterCreated = [this](QObject *sender, const ICefBrowser &browser) {
        Chromium1AfterCreated(sender, browser);
    };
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
    RunHandler([this] { FormCreate(); });
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate()
{
    FClosingChildren = false;
    FClosingMainForm = false;
    FCanClose = false;
    Chromium1->DefaultUrl = PreloaderPageAddress();
    Chromium1->Options.BackgroundColor = 0xFFFFFFFF; // opaque white
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        RunHandler([this] { FormShow(); });
}

void TMainForm::FormShow()
{
    if (!Chromium1->CreateBrowser(CEFWindowParent1, QString(), nullptr, nullptr))
        Timer1->start();
}

void TMainForm::Timer1Timer()
{
    Timer1->stop();
    if (!Chromium1->CreateBrowser(CEFWindowParent1, QString(), nullptr, nullptr) &&
        !Chromium1->Initialized())
        Timer1->start();
}

void TMainForm::Chromium1AfterCreated(QObject *, const ICefBrowser &)
{
    PostMessage(this, WM_APP_BROWSER_CREATED);
}

void TMainForm::Chromium1BeforeBrowse(QObject *, const ICefBrowser &, const ICefFrame &,
                                      const ICefRequest &, bool, bool, bool &)
{
    // The navigation goes ahead; the service recognises the client by its agent.
    Chromium1->SetUserAgentOverride(QLatin1String(AgentMarker), QString(), QString());
}

void TMainForm::Chromium1BeforeContextMenu(QObject *, const ICefBrowser &, const ICefFrame &,
                                           const ICefContextMenuParams &, ICefMenuModel &model)
{
    model.Clear();
}

bool TMainForm::event(QEvent *event)
{
    if (IsWindowMessage(event, WM_APP_BROWSER_CREATED)) {
        RunHandler([this] { BrowserCreatedMsg(); });
        return true;
    }
    if (IsWindowMessage(event, WM_APP_PREPARE_NEXT_POPUP)) {
        RunHandler([this] { PrepareNextPopupMsg(); });
        return true;
    }
    return QWidget::event(event);
}

void TMainForm::BrowserCreatedMsg()
{
    {
        std::lock_guard lock(FCriticalSection);
        FChildForm = new TChildForm(this);
    }
    setWindowTitle(QStringLiteral("Quillmere"));
}

TChildForm *TMainForm::PreparedPopupHost()
{
    std::lock_guard lock(FCriticalSection);
    return FChildForm;
}

// ---------------------------------------------------------------- new windows

void TMainForm::Chromium1BeforePopup(QObject *, const ICefBrowser &, const ICefFrame &,
                                     const QString &targetUrl, const QString &targetFrameName,
                                     TCefWindowOpenDisposition targetDisposition, bool,
                                     const TCefPopupFeatures &popupFeatures,
                                     TCefWindowInfo &windowInfo, ICefClient &client,
                                     TCefBrowserSettings &, ICefDictionaryValue &, bool &,
                                     bool &Result)
{
    Chromium1->SetUserAgentOverride(QLatin1String(AgentMarker), QString(), QString());
    switch (targetDisposition) {
    case WOD_NEW_FOREGROUND_TAB:
    case WOD_NEW_BACKGROUND_TAB:
    case WOD_NEW_WINDOW:
        Result = true;
        break;
    case WOD_NEW_POPUP:
        Result = !CreateClientHandler(windowInfo, client, targetFrameName, popupFeatures);
        break;
    default:
        Result = false; // the runtime opens it in a window of its own
        break;
    }
    // Whatever was decided, the address goes on: nothing the page asked to open is lost.
    RouteTargetAddress(targetUrl);
}

void TMainForm::RouteTargetAddress(const QString &targetUrl)
{
    if (IsInstallableFile(targetUrl)) {
        if (HasWebScheme(targetUrl))
            ShellOpen(targetUrl);
        return;
    }
    const QString document = DocumentAddress(targetUrl, ServiceHost(), login->ui.mobile->text(),
                                             login->ui.pass->text());
    if (!IsDocumentWindowAddress(document))
        return;
    // The document window is loaded and shown from the main loop, after the engine has had
    // its answer.
    QMetaObject::invokeMethod(
        Form1,
        [document] {
            RunHandler([&document] {
                Form1->Chromium1->LoadURL(document, QString());
                Form1->show();
            });
        },
        Qt::QueuedConnection);
}

bool TMainForm::CreateClientHandler(TCefWindowInfo &windowInfo, ICefClient &client,
                                    const QString &targetFrameName,
                                    const TCefPopupFeatures &popupFeatures)
{
    std::lock_guard lock(FCriticalSection);
    if (FChildForm &&
        FChildForm->CreateClientHandler(windowInfo, client, targetFrameName, popupFeatures))
        return PostMessage(this, WM_APP_PREPARE_NEXT_POPUP);
    return false;
}

void TMainForm::PrepareNextPopupMsg()
{
    std::lock_guard lock(FCriticalSection);
    if (FChildForm)
        PostMessage(FChildForm, WM_APP_SHOW_POPUP);
    // The host that took the popup lives on, owned by this window, until it closes itself.
    FChildForm = new TChildForm(this);
}

void TMainForm::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (Chromium1)
        Chromium1->NotifyMoveOrResizeStarted();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    RunHandler([this] { FormClose(); });
    event->accept(); // not the application's main window: it is hidden
}

void TMainForm::FormClose()
{
    splash->close();
}
