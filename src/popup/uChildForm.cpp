#include "popup/uChildForm.h"

#include "platform/MessageBoxes.h"
#include "platform/WindowMessages.h"
#include "popup/PopupHostRules.h"
#include "runtime/BufferPanel.h"
#include "runtime/CefApplication.h"
#include "runtime/Chromium.h"
#include "runtime/EverydayKeys.h"
#include "runtime/FormPlacement.h"

#include <QCloseEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

constexpr Qt::WindowFlags PopupHostWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                                 Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                 Qt::WindowCloseButtonHint;

} // namespace

TChildForm::TChildForm(QWidget *owner, TCancelsNewWindow cancelsNewWindow)
    : QWidget(owner, PopupHostWindowFlags), Chromium1(new TChromium(this)), FOwner(owner),
      FCancelsNewWindow(std::move(cancelsNewWindow)),
      FAfterPopupLoad(new HeldWork(this, PopupLoadWaitMs)),
      FAfterPopupAskedFor(new HeldWork(this, PopupRequestWaitMs))
{
    ui.setupUi(this);
    Panel1 = ui.Panel1;
    FPaintState.SetPanel(Panel1);
    FInput = new TPopupInput(this, Panel1, Chromium1);
    // The page is shown on the panel: there assistive technology finds it.
    Chromium1->SetBufferPanel(Panel1);
    // A fixed single border: the user cannot resize the window by dragging it.
    setFixedSize(size());
    layout()->activate();
    Panel1->installEventFilter(this);
    connectBrowserEvents();
    PageKeys = new EverydayKeys(this, Panel1, Chromium1, QStringLiteral("popup"));
    RunHandler([this] { FormCreate(); });
}

TChildForm::~TChildForm()
{
    RunHandler([this] { FormDestroy(); });
    // The input goes first: the panel's last events (its focus leaving as it goes) must not
    // reach a browser that is already gone.
    delete FInput;
    FInput = nullptr;
}

void TChildForm::connectBrowserEvents()
{
    Chromium1->OnPaint = std::bind_front(&TChildForm::Chromium1Paint, this);
    Chromium1->OnPopupShow = std::bind_front(&TChildForm::Chromium1PopupShow, this);
    Chromium1->OnPopupSize = std::bind_front(&TChildForm::Chromium1PopupSize, this);
    Chromium1->OnGetViewRect = std::bind_front(&TChildForm::Chromium1GetViewRect, this);
    Chromium1->OnGetScreenInfo = std::bind_front(&TChildForm::Chromium1GetScreenInfo, this);
    Chromium1->OnGetScreenPoint = std::bind_front(&TChildForm::Chromium1GetScreenPoint, this);
    Chromium1->OnCursorChange = std::bind_front(&TChildForm::Chromium1CursorChange, this);
    Chromium1->OnTooltip = std::bind_front(&TChildForm::Chromium1Tooltip, this);
    Chromium1->OnTitleChange = std::bind_front(&TChildForm::Chromium1TitleChange, this);
    Chromium1->OnBeforeClose = std::bind_front(&TChildForm::Chromium1BeforeClose, this);
    Chromium1->OnRenderProcessTerminated =
        std::bind_front(&TChildForm::Chromium1RenderProcessTerminated, this);
    Chromium1->OnBeforePopup = std::bind_front(&TChildForm::Chromium1BeforePopup, this);
    Chromium1->OnLoadEnd = std::bind_front(&TChildForm::Chromium1LoadEnd, this);
    Chromium1->OnBeforeResourceLoad =
        std::bind_front(&TChildForm::Chromium1BeforeResourceLoad, this);
}

// ---------------------------------------------------------------- life of the window

void TChildForm::FormCreate()
{
    FPaintState.Reset();
    FCanClose = false;
    FClosing = false;
    FClientInitialized = false;
    FInput->ResetClickTracking();
}

bool TChildForm::CreateClientHandler(TCefWindowInfo &windowInfo, ICefClient &client,
                                     const QString &targetFrameName,
                                     const TCefPopupFeatures &popupFeatures)
{
    if (FClientInitialized)
        return false;
    windowInfo.ex_style = 0;
    windowInfo.window_name = targetFrameName;
    windowInfo.style = 0;
    windowInfo.bounds = TCefRect();
    windowInfo.parent_window = 0;
    windowInfo.menu = 0;
    windowInfo.windowless_rendering_enabled = 1;
    windowInfo.shared_texture_enabled = 0;
    windowInfo.external_begin_frame_enabled = 0;
    windowInfo.window = 0;
    FPopupFeatures = popupFeatures;
    FClientInitialized = Chromium1->CreateClientHandler(client, true);
    if (FClientInitialized)
        takeRequestedSize();
    return FClientInitialized;
}

QSize TChildForm::requestedOuterSize() const
{
    // The page asks in its own pixels; the window is sized in device pixels.
    return FrameSizeOf(this) + QSize(PanelGeometry::ToDevice(std::max(FPopupFeatures.width, 100)),
                                     PanelGeometry::ToDevice(std::max(FPopupFeatures.height, 100)));
}

void TChildForm::ApplyPopupFeatures()
{
    // The page asks in its own pixels; the window is placed and sized in device pixels.
    if (FPopupFeatures.xSet != 0)
        Chromium1->SetFormLeftTo(PanelGeometry::ToDevice(FPopupFeatures.x));
    if (FPopupFeatures.ySet != 0)
        Chromium1->SetFormTopTo(PanelGeometry::ToDevice(FPopupFeatures.y));
    const QSize outer = requestedOuterSize();
    if (FPopupFeatures.widthSet != 0)
        Chromium1->ResizeFormWidthTo(outer.width());
    if (FPopupFeatures.heightSet != 0)
        Chromium1->ResizeFormHeightTo(outer.height());
}

void TChildForm::takeRequestedSize()
{
    // Before the popup's browser is made: it then starts at the size the page asked for, and
    // the page is laid out at that size from the first. (A view resized while its new page was
    // still on its way kept, now and then, the old size for that page.) The window is placed
    // and shown later, as designed.
    const QSize outer = requestedOuterSize();
    if (FPopupFeatures.widthSet != 0)
        ResizeWindowTo(this, Qt::Horizontal, outer.width());
    if (FPopupFeatures.heightSet != 0)
        ResizeWindowTo(this, Qt::Vertical, outer.height());
    // The panel takes its size now, not when the window is first shown: the browser's view
    // is sized from it, and its page may be asked for before the window shows.
    layout()->invalidate();
    layout()->activate();
}

void TChildForm::AfterPopupLoaded(std::function<void()> work)
{
    FAfterPopupLoad->add(std::move(work));
}

void TChildForm::Chromium1LoadEnd(QObject *, const ICefBrowser &, const ICefFrame &, int)
{
    FAfterPopupLoad->release();
}

void TChildForm::AfterPopupAskedFor(std::function<void()> work)
{
    FAfterPopupAskedFor->add(std::move(work));
}

void TChildForm::Chromium1BeforeResourceLoad(QObject *, const ICefBrowser &, const ICefFrame &frame,
                                             const ICefRequest &)
{
    if (frame.IsMain())
        FAfterPopupAskedFor->release();
}

void TChildForm::ShowPopupMsg()
{
    ApplyPopupFeatures();
    if (!FShownBefore) {
        // Centred at the first showing: the requested left and top choose at most the monitor.
        FShownBefore = true;
        MoveToFirstShowingPlace(this);
    }
    show();
    raise();
    activateWindow();
}

void TChildForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    followScreenChanges();
    RunHandler([this] { FormShow(); });
}

void TChildForm::FormShow()
{
    Chromium1->InitializeDragAndDrop(Panel1);
    Chromium1->WasHidden(false);
    Chromium1->SetFocus(true);
}

void TChildForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        RunHandler([this] { FormHide(); });
}

void TChildForm::FormHide()
{
    Chromium1->SetFocus(false);
    Chromium1->WasHidden(true);
}

void TChildForm::followScreenChanges()
{
    if (FLastDevicePixelRatio != 0)
        return;
    FLastDevicePixelRatio = devicePixelRatioF();
    QWindow *window = windowHandle();
    if (!window)
        return;
    const auto check = [this] {
        if (devicePixelRatioF() == FLastDevicePixelRatio)
            return;
        FLastDevicePixelRatio = devicePixelRatioF();
        RunHandler([this] { FormAfterMonitorDpiChanged(); });
    };
    connect(window, &QWindow::screenChanged, this, [this, check](QScreen *screen) {
        if (screen)
            connect(screen, &QScreen::logicalDotsPerInchChanged, this, check, Qt::UniqueConnection);
        check();
    });
    if (QScreen *current = window->screen())
        connect(current, &QScreen::logicalDotsPerInchChanged, this, check);
}

void TChildForm::FormAfterMonitorDpiChanged()
{
    if (GlobalCEFApp)
        GlobalCEFApp->UpdateDeviceScaleFactor();
    if (Chromium1) {
        Chromium1->NotifyScreenInfoChanged();
        Chromium1->WasResized();
    }
}

void TChildForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    RunHandler([&] { FormCloseQuery(canClose); });
    if (!canClose) {
        event->ignore();
        return;
    }
    RunHandler([this] { FormClose(); });
    event->accept();
}

void TChildForm::FormCloseQuery(bool &CanClose)
{
    CanClose = FCanClose;
    if (FClosing)
        return;
    FClosing = true;
    hide();
    if (Chromium1->Initialized())
        Chromium1->CloseBrowser(true); // the window closes once the browser has gone
    else
        CanClose = true;
}

void TChildForm::FormClose()
{
    // Freed once the close completes.
    setAttribute(Qt::WA_DeleteOnClose);
}

void TChildForm::FormDestroy()
{
    // What waited for the popup goes ahead without it.
    FAfterPopupAskedFor->release();
    FAfterPopupLoad->release();
    Chromium1->ShutdownDragAndDrop();
    FPaintState.FreePopUpBitmap();
    if (FClientInitialized && FOwner && FOwner->windowHandle())
        PostMessage(FOwner, WM_APP_POPUP_DESTROYED);
}

void TChildForm::Chromium1BeforeClose(QObject *, const ICefBrowser &)
{
    FCanClose = true;
    PostCloseMessage(this);
}

bool TChildForm::event(QEvent *event)
{
    if (IsWindowMessage(event, WM_APP_SHOW_POPUP)) {
        RunHandler([this] { ShowPopupMsg(); });
        return true;
    }
    if (IsWindowMessage(event, WM_APP_PENDING_RESIZE)) {
        RunHandler([this] { PendingResizeMsg(); });
        return true;
    }
    return QWidget::event(event);
}

bool TChildForm::eventFilter(QObject *watched, QEvent *event)
{
    // The panel's input goes to FInput, which watches it too.
    if (watched == Panel1 && event->type() == QEvent::Resize)
        RunHandler([this] { Panel1Resize(); });
    return QWidget::eventFilter(watched, event);
}

void TChildForm::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (Chromium1)
        Chromium1->NotifyMoveOrResizeStarted();
}

// ---------------------------------------------------------------- painting

void TChildForm::Chromium1Paint(QObject *, const ICefBrowser &, TCefPaintElementType kind,
                                size_t dirtyRectsCount, const TCefRect *dirtyRects,
                                const void *buffer, int width, int height)
{
    if (FPaintState.Paint(kind, dirtyRectsCount, dirtyRects, buffer, width, height))
        PostMessage(this, WM_APP_PENDING_RESIZE);
}

void TChildForm::Chromium1PopupShow(QObject *, const ICefBrowser &, bool show)
{
    FPaintState.PopupShow(show);
    if (!show)
        Chromium1->Invalidate(PET_VIEW); // a full view paint takes the list off the buffer
}

void TChildForm::Chromium1PopupSize(QObject *, const ICefBrowser &, TCefRect &rect)
{
    if (const std::optional<TCefRect> onPanel = Panel1->Geometry().OnPanel(rect)) {
        rect = *onPanel;
        FPaintState.PopupSize(rect);
    }
}

void TChildForm::Chromium1GetViewRect(QObject *, const ICefBrowser &, TCefRect &rect)
{
    rect = Panel1->Geometry().ViewRect().value_or(rect);
}

void TChildForm::Chromium1GetScreenInfo(QObject *, const ICefBrowser &, TCefScreenInfo &screenInfo,
                                        bool &Result)
{
    const std::optional<TCefScreenInfo> info = Panel1->Geometry().ScreenInfo();
    if (info)
        screenInfo = *info;
    Result = info.has_value();
}

void TChildForm::Chromium1GetScreenPoint(QObject *, const ICefBrowser &, int viewX, int viewY,
                                         int &screenX, int &screenY, bool &Result)
{
    // The panel's place as the window system has it now: a window manager or compositor may
    // have moved the host without Qt being told.
    const std::optional<QPoint> point = Panel1->Geometry().ScreenPoint(viewX, viewY);
    if (point) {
        screenX = point->x();
        screenY = point->y();
    }
    Result = point.has_value();
}

void TChildForm::Panel1Resize()
{
    RequestViewResize();
}

void TChildForm::PendingResizeMsg()
{
    RequestViewResize();
}

void TChildForm::RequestViewResize()
{
    switch (FPaintState.RequestViewResize()) {
    case TPaintState::TResizeStep::Pending:
        break;
    case TPaintState::TResizeStep::Repaint:
        Chromium1->Invalidate(PET_VIEW);
        break;
    case TPaintState::TResizeStep::Resize:
        Chromium1->WasResized();
        break;
    }
}

// ---------------------------------------------------------------- cursor, tooltip, title

void TChildForm::Chromium1CursorChange(QObject *, const ICefBrowser &, TCefCursorHandle,
                                       TCefCursorType cursorType, const TCefCursorInfo &,
                                       bool &aResult)
{
    SetControlCursor(Panel1, CursorForCefCursorType(cursorType));
    aResult = true;
}

void TChildForm::Chromium1Tooltip(QObject *, const ICefBrowser &, QString &text, bool &Result)
{
    // The panel shows the tooltip as its hint; an empty hint shows nothing.
    Panel1->setToolTip(text);
    Result = true;
}

void TChildForm::Chromium1TitleChange(QObject *, const ICefBrowser &, const QString &title)
{
    setWindowTitle(title);
}

// ---------------------------------------------------------------- new windows of the popup

void TChildForm::Chromium1BeforePopup(QObject *, const ICefBrowser &, const ICefFrame &,
                                      const QString &, const QString &targetFrameName,
                                      TCefWindowOpenDisposition targetDisposition, bool,
                                      const TCefPopupFeatures &popupFeatures,
                                      TCefWindowInfo &windowInfo, ICefClient &client,
                                      TCefBrowserSettings &, ICefDictionaryValue &, bool &,
                                      bool &Result)
{
    // Neither the agent override nor the routing applies here: a cancelled request of a popup
    // opens nowhere.
    Result = FCancelsNewWindow && FCancelsNewWindow(targetDisposition, windowInfo, client,
                                                    targetFrameName, popupFeatures);
}

void TChildForm::Chromium1RenderProcessTerminated(QObject *, const ICefBrowser &browser,
                                                  TCefTerminationStatus status)
{
    Chromium1->ShowRendererGonePage(browser, status, true);
}
