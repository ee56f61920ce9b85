#include "browser/uMainForm.h"

#include "browser/BrowserStart.h"
#include "browser/PopupRouting.h"
#include "browser/Unit1.h"
#include "platform/Application.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "platform/ShowOrder.h"
#include "platform/WindowMessages.h"
#include "popup/uChildForm.h"
#include "runtime/CEFWindowParent.h"
#include "runtime/Chromium.h"
#include "runtime/EverydayKeys.h"
#include "service/ServiceEndpoints.h"
#include "service/SignedInCredentials.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>

#include <functional>

TMainForm::TMainForm(const SignedInCredentials &credentials, QWidget *parent)
    : QWidget(parent, Qt::Window), Chromium1(new TChromium(this)), Timer1(new QTimer(this)),
      FMessageRelay([this](TMessage &Msg, bool &Handled) {
          RunHandler([&] { AppEventsMessage(Msg, Handled); });
      }),
      FCredentials(credentials), FAfterPageLoad(new HeldWork(this, PageLoadWaitMs)),
      FShowOrder(new ShowOrder(this, DocumentWindowPaintWaitMs))
{
    ui.setupUi(this);
    CEFWindowParent1 = ui.CEFWindowParent1;
    MaximizeCentred(this);

    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, [this] { RunHandler([this] { Timer1Timer(); }); });

    Chromium1->OnAfterCreated = std::bind_front(&TMainForm::Chromium1AfterCreated, this);
    Chromium1->OnBeforeBrowse = std::bind_front(&TMainForm::Chromium1BeforeBrowse, this);
    Chromium1->OnBeforeContextMenu = std::bind_front(&TMainForm::Chromium1BeforeContextMenu, this);
    Chromium1->OnBeforePopup = std::bind_front(&TMainForm::Chromium1BeforePopup, this);
    Chromium1->OnClose = std::bind_front(&TMainForm::Chromium1Close, this);
    Chromium1->OnBeforeClose = std::bind_front(&TMainForm::Chromium1BeforeClose, this);
    Chromium1->OnLoadError = std::bind_front(&TMainForm::Chromium1LoadError, this);
    Chromium1->OnRenderProcessTerminated =
        std::bind_front(&TMainForm::Chromium1RenderProcessTerminated, this);
    Chromium1->OnLoadEnd = std::bind_front(&TMainForm::Chromium1LoadEnd, this);
    PageKeys = new EverydayKeys(this, CEFWindowParent1, Chromium1, QStringLiteral("main"));
    RunHandler([this] { FormCreate(); });
    // The message hook sees every event of the application before it is delivered: the keys
    // and wheel turns for popup hosts reach AppEventsMessage as messages.
    qApp->installEventFilter(this);
}

TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
    RunHandler([this] { FormDestroy(); });
    // The popup hosts it owns go while this window is still whole: what waited for their pages
    // (routed addresses) runs as they go and finds this window's fields, not their remains.
    qDeleteAll(findChildren<TChildForm *>(Qt::FindDirectChildrenOnly));
}

void TMainForm::SetDocumentWindow(TForm1 *documentWindow)
{
    FDocumentWindow = documentWindow;
}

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
    CreateBrowserOnShow(Chromium1, CEFWindowParent1, Timer1);
}

void TMainForm::Timer1Timer()
{
    RetryBrowserCreation(Chromium1, CEFWindowParent1, Timer1);
}

void TMainForm::AfterPageLoaded(std::function<void()> work)
{
    // Without a browser no page is going to load.
    if (!Chromium1->Initialized()) {
        work();
        return;
    }
    FAfterPageLoad->add(std::move(work));
}

void TMainForm::OpenStartPage(const QString &startPage, std::function<void()> shown)
{
    Chromium1->LoadURL(startPage, QString());
    // The start page is drawn while the window is still hidden.
    Chromium1->WasHidden(false);
    AfterPageLoaded([this, shown = std::move(shown)] {
        RunHandler([this] { show(); });
        shown();
    });
}

void TMainForm::Chromium1LoadEnd(QObject *, const ICefBrowser &browser, const ICefFrame &frame, int)
{
    // Only the main browser's own pages: popups the runtime opened for it report here too.
    if (frame.IsMain() && !browser.IsPopup())
        FAfterPageLoad->release();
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
    if (IsWindowMessage(event, WM_APP_POPUP_DESTROYED)) {
        RunHandler([this] { PopupDestroyedMsg(); });
        return true;
    }
    if (IsWindowMessage(event, WM_APP_DESTROY_PARENT)) {
        RunHandler([this] { DestroyParentMsg(); });
        return true;
    }
    return QWidget::event(event);
}

void TMainForm::BrowserCreatedMsg()
{
    {
        std::lock_guard lock(FCriticalSection);
        FChildForm = newPopupHost();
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
    Result =
        CancelsNewWindow(targetDisposition, windowInfo, client, targetFrameName, popupFeatures);
    // The host that took the popup has not yet handed it on to the next one.
    TChildForm *host =
        targetDisposition == WOD_NEW_POPUP && !Result ? PreparedPopupHost() : nullptr;
    // Whatever was decided, the address goes on: nothing the page asked to open is lost.
    RouteTargetAddress(targetUrl, host);
}

bool TMainForm::CancelsNewWindow(TCefWindowOpenDisposition targetDisposition,
                                 TCefWindowInfo &windowInfo, ICefClient &client,
                                 const QString &targetFrameName,
                                 const TCefPopupFeatures &popupFeatures)
{
    switch (targetDisposition) {
    case WOD_NEW_FOREGROUND_TAB:
    case WOD_NEW_BACKGROUND_TAB:
    case WOD_NEW_WINDOW:
        return true;
    case WOD_NEW_POPUP:
        return !CreateClientHandler(windowInfo, client, targetFrameName, popupFeatures);
    default:
        return false; // the runtime opens it in a window of its own
    }
}

void TMainForm::RouteTargetAddress(const QString &targetUrl, TChildForm *popupHost)
{
    if (IsInstallableFile(targetUrl)) {
        if (HasWebScheme(targetUrl))
            ShellOpen(targetUrl);
        return;
    }
    const QString document =
        DocumentAddress(targetUrl, ServiceHost(), FCredentials.mobile, FCredentials.password);
    if (!FDocumentWindow || !IsDocumentWindowAddress(document))
        return;
    // The document window is loaded and shown from the main loop, after the engine has had
    // its answer. Routed addresses keep their order: the last one asked for is the one the
    // window ends up showing.
    auto routed = std::make_shared<TRoutedDocument>(
        TRoutedDocument{document, !popupHost, popupHost != nullptr});
    FRoutedDocuments.push_back(routed);
    if (popupHost) {
        // The popup the user asked for comes first: loading and drawing the same page once
        // more takes the main thread and the processor for a while, so the document window
        // loads it once the popup's own page has loaded. It is shown before the host, so that
        // the host, the newer window, ends up in front on every desktop: a compositor does not
        // let a program raise its own window over another later. It is shown once the popup's
        // page has been asked for.
        FShowOrder->expect(FDocumentWindow);
        popupHost->AfterPopupAskedFor([this] { showDocumentWindowBehind(); });
        popupHost->AfterPopupLoaded([this, routed] {
            routed->Ready = true;
            loadRoutedDocuments();
        });
    }
    loadRoutedDocuments();
}

void TMainForm::loadRoutedDocuments()
{
    while (FDocumentWindow && !FRoutedDocuments.empty() && FRoutedDocuments.front()->Ready) {
        const QString document = FRoutedDocuments.front()->Address;
        const bool withPopup = FRoutedDocuments.front()->ShownBehindPopup;
        FRoutedDocuments.pop_front();
        QMetaObject::invokeMethod(
            FDocumentWindow,
            [this, document, withPopup] {
                RunHandler([&] { FDocumentWindow->Chromium1->LoadURL(document, QString()); });
                // Behind its popup's host: shown without the focus, before the host.
                if (withPopup)
                    showDocumentWindowBehind();
                else
                    RunHandler([this] { FDocumentWindow->show(); });
            },
            Qt::QueuedConnection);
    }
}

void TMainForm::showDocumentWindowBehind()
{
    if (!FDocumentWindow)
        return;
    FShowOrder->show(FDocumentWindow, [documentWindow = FDocumentWindow] {
        if (documentWindow)
            RunHandler([&] { documentWindow->show(); });
    });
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
    if (FChildForm) {
        // After the document window that shows the popup's address too, when that window is
        // on its way to the screen: the host is the newer window and ends up in front.
        const QPointer<TChildForm> host(FChildForm);
        FShowOrder->afterShown([this, host] {
            if (!host)
                return;
            PostMessage(host, WM_APP_SHOW_POPUP);
            FShowOrder->keepInFront(host, FDocumentWindow, KeepPopupInFrontMs);
        });
    }
    // The host that took the popup lives on, owned by this window, until it closes itself.
    FChildForm = newPopupHost();
}

TChildForm *TMainForm::newPopupHost()
{
    // A popup's own new windows are decided here, as the main browser's are.
    return new TChildForm(this, std::bind_front(&TMainForm::CancelsNewWindow, this));
}

void TMainForm::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (Chromium1)
        Chromium1->NotifyMoveOrResizeStarted();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    RunHandler([&] { FormCloseQuery(canClose); });
    if (!canClose) {
        event->ignore();
        return;
    }
    RunHandler([this] { FormClose(); });
    event->accept(); // not the application's main window: it is hidden
}

void TMainForm::FormCloseQuery(bool &CanClose)
{
    FClosingChildren = true;
    hide();
    if (PopupChildCount() > 0) {
        CloseAllPopupHosts();
        CanClose = false;
        return;
    }
    CanClose = FCanClose;
    if (FClosingMainForm)
        return;
    if (!Chromium1->Initialized()) {
        // No browser yet: no close of it will ever be reported, so there is nothing to wait
        // for (waiting would leave an invisible program running for ever).
        Timer1->stop();
        CanClose = true;
        return;
    }
    FClosingMainForm = true;
    Chromium1->CloseBrowser(true);
}

int TMainForm::PopupChildCount() const
{
    int count = 0;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto window = windows.crbegin(); window != windows.crend(); ++window) {
        if (auto *host = qobject_cast<TChildForm *>(*window); host && host->ClientInitialized())
            ++count;
    }
    return count;
}

void TMainForm::CloseAllPopupHosts()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto window = windows.crbegin(); window != windows.crend(); ++window) {
        auto *host = qobject_cast<TChildForm *>(*window);
        if (host && host->ClientInitialized() && !host->Closing())
            PostCloseMessage(host);
    }
}

void TMainForm::PopupDestroyedMsg()
{
    if (FClosingChildren && PopupChildCount() == 0)
        close();
}

void TMainForm::Chromium1Close(QObject *, const ICefBrowser &browser,
                               TCefCloseBrowserAction &aAction)
{
    // A window the runtime opened by itself for a page closes by itself: only the main
    // browser's close ends the program.
    if (browser.IsPopup())
        return;
    PostMessage(this, WM_APP_DESTROY_PARENT);
    aAction = cbaDelay;
}

void TMainForm::DestroyParentMsg()
{
    // Freeing the browser's window lets the runtime finish closing the browser.
    delete CEFWindowParent1;
    CEFWindowParent1 = nullptr;
    ui.CEFWindowParent1 = nullptr;
}

void TMainForm::Chromium1BeforeClose(QObject *, const ICefBrowser &browser)
{
    if (browser.IsPopup())
        return;
    FCanClose = true;
    PostCloseMessage(this);
}

void TMainForm::FormClose()
{
    // The splash window, the application's main window: the program ends.
    CloseApplicationMainWindow();
}

void TMainForm::FormDestroy()
{
    std::lock_guard lock(FCriticalSection);
    FChildForm = nullptr; // freed with this window, like every host it owns
}

// ---------------------------------------------------------------- message hook

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (FMessageRelay.relay(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TMainForm::AppEventsMessage(TMessage &Msg, bool &Handled)
{
    QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget()->window()
                                                   : QApplication::activeWindow();
    auto *host = qobject_cast<TChildForm *>(focused);
    if (!host)
        return;
    TPopupInput &input = host->Input();
    switch (Msg.Msg) {
    case WM_KEYDOWN:
        input.HandleKeyDownMsg(Msg, Handled);
        break;
    case WM_KEYUP:
        input.HandleKeyUpMsg(Msg);
        break;
    case WM_CHAR:
        input.HandleCharMsg(Msg);
        break;
    case WM_SYSKEYDOWN:
        input.HandleSysKeyDownMsg(Msg);
        break;
    case WM_SYSKEYUP:
        input.HandleSysKeyUpMsg(Msg);
        break;
    case WM_SYSCHAR:
        input.HandleSysCharMsg(Msg);
        break;
    case WM_MOUSEWHEEL:
        input.HandleMouseWheelMsg(Msg);
        break;
    default:
        break;
    }
}

void TMainForm::Chromium1LoadError(QObject *, const ICefBrowser &browser, const ICefFrame &frame,
                                   int errorCode, const QString &, const QString &failedUrl)
{
    if (frame.IsMain())
        Chromium1->ShowLoadErrorPage(browser, errorCode, failedUrl);
}

void TMainForm::Chromium1RenderProcessTerminated(QObject *, const ICefBrowser &browser,
                                                 TCefTerminationStatus status)
{
    Chromium1->ShowRendererGonePage(browser, status, true);
}
