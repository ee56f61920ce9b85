#include "popup/uChildForm.h"

#include "platform/KeyboardState.h"
#include "platform/MessageBoxes.h"
#include "platform/WindowMessages.h"
#include "platform/WindowSystem.h"
#include "popup/OffscreenPainting.h"
#include "popup/PopupHostRules.h"
#include "runtime/BufferPanel.h"
#include "runtime/CefApplication.h"
#include "runtime/Chromium.h"
#include "runtime/FormPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr Qt::WindowFlags PopupHostWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                                 Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                 Qt::WindowCloseButtonHint;

int toDevice(int logical, qreal ratio)
{
    return int(std::lround(logical * ratio));
}

QRect toDevice(const QRect &logical, qreal ratio)
{
    return QRect(toDevice(logical.x(), ratio), toDevice(logical.y(), ratio),
                 toDevice(logical.width(), ratio), toDevice(logical.height(), ratio));
}

} // namespace

TChildForm::TChildForm(QWidget *owner, TCancelsNewWindow cancelsNewWindow)
    : QWidget(owner, PopupHostWindowFlags), Chromium1(new TChromium(this)), FOwner(owner),
      FCancelsNewWindow(std::move(cancelsNewWindow)),
      FAfterPopupLoad(new HeldWork(this, PopupLoadWaitMs))
{
    ui.setupUi(this);
    Panel1 = ui.Panel1;
    FPaintState.SetPanel(Panel1);
    // A fixed single border: the user cannot resize the window by dragging it.
    setFixedSize(size());
    layout()->activate();
    Panel1->installEventFilter(this);
    Panel1->setMouseTracking(true);
    Panel1->setAttribute(Qt::WA_InputMethodEnabled);
    connectBrowserEvents();
    RunHandler([this] { FormCreate(); });
}

TChildForm::~TChildForm()
{
    RunHandler([this] { FormDestroy(); });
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
}

double TChildForm::scale() const
{
    return GlobalCEFApp ? double(GlobalCEFApp->DeviceScaleFactor()) : 1.0;
}

// ---------------------------------------------------------------- life of the window

void TChildForm::FormCreate()
{
    FPaintState.Reset();
    FCanClose = false;
    FClosing = false;
    FClientInitialized = false;
    FClicks.ResetClickTracking();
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
    const double s = scale();
    const qreal ratio = devicePixelRatioF();
    const int frameWidth = toDevice(frameGeometry().width(), ratio) - toDevice(width(), ratio);
    const int frameHeight = toDevice(frameGeometry().height(), ratio) - toDevice(height(), ratio);
    return QSize(frameWidth + ScaleToDevice(std::max(FPopupFeatures.width, 100), s),
                 frameHeight + ScaleToDevice(std::max(FPopupFeatures.height, 100), s));
}

void TChildForm::ApplyPopupFeatures()
{
    // The page asks in its own pixels; the window is placed and sized in device pixels.
    const double s = scale();
    if (FPopupFeatures.xSet != 0)
        Chromium1->SetFormLeftTo(ScaleToDevice(FPopupFeatures.x, s));
    if (FPopupFeatures.ySet != 0)
        Chromium1->SetFormTopTo(ScaleToDevice(FPopupFeatures.y, s));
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
}

void TChildForm::AfterPopupLoaded(std::function<void()> work)
{
    FAfterPopupLoad->add(std::move(work));
}

void TChildForm::Chromium1LoadEnd(QObject *, const ICefBrowser &, const ICefFrame &, int)
{
    FAfterPopupLoad->release();
}

void TChildForm::ShowPopupMsg()
{
    ApplyPopupFeatures();
    if (!FShownBefore) {
        // Centred at the first showing: the requested left and top choose at most the monitor.
        FShownBefore = true;
        const qreal ratio = devicePixelRatioF();
        const QRect window = toDevice(frameGeometry(), ratio);
        QScreen *own = QGuiApplication::screenAt(frameGeometry().center());
        if (!own)
            own = screen() ? screen() : QGuiApplication::primaryScreen();
        std::optional<QRect> activeArea;
        if (QWidget *active = QApplication::activeWindow(); active && active->screen())
            activeArea = toDevice(active->screen()->availableGeometry(), ratio);
        const QPoint position =
            FirstShowingPosition(window, toDevice(own->availableGeometry(), ratio), activeArea,
                                 toDevice(own->virtualGeometry(), ratio));
        move(
            QPoint(int(std::lround(position.x() / ratio)), int(std::lround(position.y() / ratio))));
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
    if (watched == Panel1 && handlePanelEvent(event))
        return true;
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
    if (!GlobalCEFApp)
        return;
    const double s = scale();
    rect.x = ScaleToDevice(rect.x, s);
    rect.y = ScaleToDevice(rect.y, s);
    rect.width = ScaleToDevice(rect.width, s);
    rect.height = ScaleToDevice(rect.height, s);
    FPaintState.PopupSize(rect);
}

void TChildForm::Chromium1GetViewRect(QObject *, const ICefBrowser &, TCefRect &rect)
{
    if (!GlobalCEFApp)
        return;
    const double s = scale();
    rect = TCefRect{0, 0, ScaleToLogical(Panel1->DeviceWidth(), s),
                    ScaleToLogical(Panel1->DeviceHeight(), s)};
}

void TChildForm::Chromium1GetScreenInfo(QObject *, const ICefBrowser &, TCefScreenInfo &screenInfo,
                                        bool &Result)
{
    if (!GlobalCEFApp) {
        Result = false;
        return;
    }
    const double s = scale();
    const TCefRect view{0, 0, ScaleToLogical(Panel1->DeviceWidth(), s),
                        ScaleToLogical(Panel1->DeviceHeight(), s)};
    screenInfo.device_scale_factor = GlobalCEFApp->DeviceScaleFactor();
    screenInfo.depth = 0;
    screenInfo.depth_per_component = 0;
    screenInfo.is_monochrome = 0;
    screenInfo.rect = view;
    screenInfo.available_rect = view;
    Result = true;
}

void TChildForm::Chromium1GetScreenPoint(QObject *, const ICefBrowser &, int viewX, int viewY,
                                         int &screenX, int &screenY, bool &Result)
{
    if (!GlobalCEFApp) {
        Result = false;
        return;
    }
    // The panel's place as the window system has it now: a window manager or compositor may
    // have moved the host without Qt being told.
    const double s = scale();
    const QPoint panelOrigin = ScreenPositionOf(Panel1);
    screenX = panelOrigin.x() + ScaleToDevice(viewX, s);
    screenY = panelOrigin.y() + ScaleToDevice(viewY, s);
    Result = true;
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

// ---------------------------------------------------------------- input

namespace {

KeyStateSnapshot messageKeyState()
{
    return TKeyboardState::Instance().Snapshot(QGuiApplication::keyboardModifiers());
}

} // namespace

bool TChildForm::panelHasFocus() const
{
    return Panel1->hasFocus();
}

void TChildForm::sendKeyMessage(const TMessage &msg, TCefKeyEventType kind, bool isSystemKey,
                                bool correctForAltGr)
{
    const KeyStateSnapshot state = messageKeyState();
    TCefKeyEvent event;
    event.kind = kind;
    event.modifiers = KeyboardEventFlags(int(msg.WParam), msg.LParam, state);
    event.windows_key_code = int32_t(msg.WParam);
    event.native_key_code = int32_t(msg.LParam);
    event.is_system_key = isSystemKey ? 1 : 0;
    event.character = 0;
    event.unmodified_character = 0;
    event.focus_on_editable_field = 0;
    if (correctForAltGr)
        AdjustForAltGr(char16_t(msg.WParam), event, state);
    Chromium1->SendKeyEvent(event);
}

void TChildForm::HandleKeyDownMsg(const TMessage &msg, bool &Handled)
{
    if (!panelHasFocus()) {
        Handled = false;
        return;
    }
    sendKeyMessage(msg, KEYEVENT_RAWKEYDOWN, false, false);
    // Tab and the arrows belong to the page: they must neither type nor move the focus.
    Handled = msg.WParam == VK_TAB || (msg.WParam >= VK_LEFT && msg.WParam <= VK_DOWN);
}

void TChildForm::HandleKeyUpMsg(const TMessage &msg)
{
    if (panelHasFocus())
        sendKeyMessage(msg, KEYEVENT_KEYUP, false, false);
}

void TChildForm::HandleCharMsg(const TMessage &msg)
{
    if (panelHasFocus())
        sendKeyMessage(msg, KEYEVENT_CHAR, false, true);
}

void TChildForm::HandleSysKeyDownMsg(const TMessage &msg)
{
    if (panelHasFocus())
        sendKeyMessage(msg, KEYEVENT_RAWKEYDOWN, true, false);
}

void TChildForm::HandleSysKeyUpMsg(const TMessage &msg)
{
    if (panelHasFocus())
        sendKeyMessage(msg, KEYEVENT_KEYUP, true, false);
}

void TChildForm::HandleSysCharMsg(const TMessage &msg)
{
    if (panelHasFocus())
        sendKeyMessage(msg, KEYEVENT_CHAR, true, true);
}

void TChildForm::HandleMouseWheelMsg(const TMessage &msg)
{
    if (!panelHasFocus() || !GlobalCEFApp)
        return;
    const KeyStateSnapshot state = messageKeyState();
    const QPoint point = cursorInPanel();
    const double panelScale = Panel1->ScreenScale();
    TCefMouseEvent event;
    event.x = ScaleToLogical(point.x(), panelScale);
    event.y = ScaleToLogical(point.y(), panelScale);
    event.modifiers = WheelEventFlags(msg.WParam, state);
    const int delta = int16_t(uint16_t(msg.WParam >> 16));
    if (state.shift)
        Chromium1->SendMouseWheelEvent(event, delta, 0);
    else
        Chromium1->SendMouseWheelEvent(event, 0, delta);
}

ClickMetrics TChildForm::clickMetrics() const
{
    return CurrentClickMetrics(Panel1->devicePixelRatioF());
}

void TChildForm::Panel1MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y)
{
    if (!GlobalCEFApp)
        return;
    Panel1->setFocus(Qt::MouseFocusReason);
    const int32_t clickCount = FClicks.Press(Button, QPoint(X, Y), FMessageTime, clickMetrics());
    const double s = scale();
    const TCefMouseEvent event{ScaleToLogical(X, s), ScaleToLogical(Y, s),
                               ShiftStateToCefFlags(Shift)};
    Chromium1->SendMouseClickEvent(event, MouseButtonToCefButton(Button), false, clickCount);
}

void TChildForm::Panel1MouseUp(Qt::MouseButton Button, TShiftState Shift, int X, int Y)
{
    if (!GlobalCEFApp)
        return;
    const double s = scale();
    const TCefMouseEvent event{ScaleToLogical(X, s), ScaleToLogical(Y, s),
                               ShiftStateToCefFlags(Shift)};
    Chromium1->SendMouseClickEvent(event, MouseButtonToCefButton(Button), true,
                                   FClicks.LastClickCount());
}

void TChildForm::Panel1MouseMove(TShiftState Shift, int X, int Y)
{
    if (!GlobalCEFApp)
        return;
    FClicks.Move(QPoint(X, Y), FMessageTime, clickMetrics());
    const double s = scale();
    const TCefMouseEvent event{ScaleToLogical(X, s), ScaleToLogical(Y, s),
                               ShiftStateToCefFlags(Shift)};
    Chromium1->SendMouseMoveEvent(event, false);
}

void TChildForm::Panel1MouseLeave()
{
    if (!GlobalCEFApp)
        return;
    const QPoint point = cursorInPanel();
    FClicks.Move(point, FMessageTime, clickMetrics());
    const double s = scale();
    const TCefMouseEvent event{ScaleToLogical(point.x(), s), ScaleToLogical(point.y(), s),
                               CurrentMouseEventFlags(TKeyboardState::Instance().Snapshot(
                                   QGuiApplication::queryKeyboardModifiers()))};
    Chromium1->SendMouseMoveEvent(event, true);
}

void TChildForm::Panel1Click()
{
    Panel1->setFocus(Qt::MouseFocusReason);
}

void TChildForm::Panel1Enter()
{
    Chromium1->SetFocus(true);
}

void TChildForm::Panel1Exit()
{
    Chromium1->SetFocus(false);
}

void TChildForm::CaptureChanged()
{
    if (Chromium1)
        Chromium1->SendCaptureLostEvent();
}

QPoint TChildForm::devicePointOf(const QPointF &logical) const
{
    const qreal ratio = Panel1->devicePixelRatioF();
    return QPoint(int(std::floor(logical.x() * ratio)), int(std::floor(logical.y() * ratio)));
}

QPoint TChildForm::cursorInPanel() const
{
    // Against the panel's place as the window system has it, where the pointer's is from too:
    // Qt's idea of the window's place misses moves it was not told of.
    const QPointF cursor = QPointF(QCursor::pos()) * Panel1->devicePixelRatioF();
    return QPoint(int(std::floor(cursor.x())), int(std::floor(cursor.y()))) -
           ScreenPositionOf(Panel1);
}

bool TChildForm::handlePanelEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        RunHandler([this] { Panel1Resize(); });
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A second press within the double-click time comes as a double click: it is a press.
        auto *mouse = static_cast<QMouseEvent *>(event);
        FMessageTime = uint32_t(mouse->timestamp());
        const QPoint point = devicePointOf(mouse->position());
        RunHandler([&] {
            Panel1MouseDown(mouse->button(), ShiftStateOf(mouse->modifiers(), mouse->buttons()),
                            point.x(), point.y());
        });
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        FMessageTime = uint32_t(mouse->timestamp());
        const QPoint point = devicePointOf(mouse->position());
        RunHandler([&] {
            Panel1MouseUp(mouse->button(), ShiftStateOf(mouse->modifiers(), mouse->buttons()),
                          point.x(), point.y());
            if (Panel1->rect().contains(mouse->position().toPoint()))
                Panel1Click();
        });
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        FMessageTime = uint32_t(mouse->timestamp());
        const QPoint point = devicePointOf(mouse->position());
        RunHandler([&] {
            Panel1MouseMove(ShiftStateOf(mouse->modifiers(), mouse->buttons()), point.x(),
                            point.y());
        });
        return true;
    }
    case QEvent::Leave:
        RunHandler([this] { Panel1MouseLeave(); });
        return false;
    case QEvent::FocusIn:
        RunHandler([this] { Panel1Enter(); });
        return false;
    case QEvent::FocusOut:
        // The page's own drop-down list takes the window system's input while it is open;
        // the page keeps its focus (a page that lost it would close the list).
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            RunHandler([this] { Panel1Exit(); });
        return false;
    case QEvent::UngrabMouse:
        RunHandler([this] { CaptureChanged(); });
        return false;
    case QEvent::InputMethod: {
        // Text an input method composes or commits (other scripts, characters outside the
        // basic plane) goes to the page as such, never as key events.
        auto *input = static_cast<QInputMethodEvent *>(event);
        RunHandler([&] {
            if (!input->commitString().isEmpty())
                Chromium1->IMECommitText(input->commitString());
            else
                Chromium1->IMESetComposition(input->preeditString());
        });
        event->accept();
        return true;
    }
    default:
        return false;
    }
}

void TChildForm::Chromium1RenderProcessTerminated(QObject *, const ICefBrowser &browser,
                                                  TCefTerminationStatus status)
{
    Chromium1->ShowRendererGonePage(browser, status, true);
}
