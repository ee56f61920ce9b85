#include "browser/uMainForm.h"

#include "platform/MessageBoxes.h"
#include "platform/WindowMessages.h"
#include "runtime/CEFWindowParent.h"
#include "runtime/Chromium.h"
#include "service/ServiceEndpoints.h"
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
    return QWidget::event(event);
}

void TMainForm::BrowserCreatedMsg()
{
    setWindowTitle(QStringLiteral("Quillmere"));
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
