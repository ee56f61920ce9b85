#pragma once

#include "platform/Bitmap.h"
#include "platform/KeyMessages.h"
#include "popup/InputFlags.h"
#include "runtime/CefTypes.h"

// The generated form code names setupUi's parameter after the form, as the global does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_uChildForm.h"
#pragma GCC diagnostic pop

#include <QPoint>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class TChromium;
class TMainForm;

// A rectangle with inclusive right and bottom edges.
struct TRect
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const TRect &) const = default;
};

// A popup host: a window of our own that shows one popup browser that the web application
// opened with window features. The browser renders off-screen; its frames are copied into
// the panel's buffer, which the panel puts on the screen. The main browser window owns every
// host and keeps one prepared; a host that took a popup frees itself when it is closed and
// then tells its owner.
class TChildForm : public QWidget
{
    Q_OBJECT
public:
    explicit TChildForm(TMainForm *owner);
    ~TChildForm() override;

    Ui::ChildForm ui;
    TBufferPanel *Panel1;
    TChromium *Chromium1;

    bool ClientInitialized() const { return FClientInitialized; }
    bool Closing() const { return FClosing; }

    // Takes a popup: prepares an off-screen browser for it on this host's client. False, with
    // nothing changed, when this host has already taken one.
    bool CreateClientHandler(TCefWindowInfo &windowInfo, ICefClient &client,
                             const QString &targetFrameName,
                             const TCefPopupFeatures &popupFeatures);
    // Applies the popup's requested position and size to the window.
    void ApplyPopupFeatures();

    // Key and wheel messages handed over by the main window's message relay while this host
    // holds the focused control. Only a key-down can be consumed (Handled).
    void HandleKeyDownMsg(const TMessage &msg, bool &Handled);
    void HandleKeyUpMsg(const TMessage &msg);
    void HandleCharMsg(const TMessage &msg);
    void HandleSysKeyDownMsg(const TMessage &msg);
    void HandleSysKeyUpMsg(const TMessage &msg);
    void HandleSysCharMsg(const TMessage &msg);
    void HandleMouseWheelMsg(const TMessage &msg);

    void Panel1Click();
    void Panel1Enter();
    void Panel1Exit();
    // Positions are in the panel's client area, in device pixels.
    void Panel1MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y);
    void Panel1MouseUp(Qt::MouseButton Button, TShiftState Shift, int X, int Y);
    void Panel1MouseMove(TShiftState Shift, int X, int Y);
    void Panel1MouseLeave();
    // The window system took the mouse capture from the panel.
    void CaptureChanged();

    void FormCreate();
    void FormShow();
    void FormHide();
    void FormAfterMonitorDpiChanged();
    void FormCloseQuery(bool &CanClose);
    void FormClose();
    void FormDestroy();
    void Panel1Resize();
    void RequestViewResize();
    void ShowPopupMsg();
    void PendingResizeMsg();
    void ResetClickTracking();

    void Chromium1Paint(QObject *Sender, const ICefBrowser &browser, TCefPaintElementType kind,
                        size_t dirtyRectsCount, const TCefRect *dirtyRects, const void *buffer,
                        int width, int height);
    void Chromium1PopupShow(QObject *Sender, const ICefBrowser &browser, bool show);
    void Chromium1PopupSize(QObject *Sender, const ICefBrowser &browser, TCefRect &rect);
    void Chromium1GetViewRect(QObject *Sender, const ICefBrowser &browser, TCefRect &rect);
    void Chromium1GetScreenInfo(QObject *Sender, const ICefBrowser &browser,
                                TCefScreenInfo &screenInfo, bool &Result);
    void Chromium1GetScreenPoint(QObject *Sender, const ICefBrowser &browser, int viewX, int viewY,
                                 int &screenX, int &screenY, bool &Result);
    void Chromium1CursorChange(QObject *Sender, const ICefBrowser &browser, TCefCursorHandle cursor,
                               TCefCursorType cursorType, const TCefCursorInfo &customCursorInfo,
                               bool &aResult);
    void Chromium1Tooltip(QObject *Sender, const ICefBrowser &browser, QString &text, bool &Result);
    void Chromium1TitleChange(QObject *Sender, const ICefBrowser &browser, const QString &title);
    void Chromium1BeforeClose(QObject *Sender, const ICefBrowser &browser);
    // The popup's renderer ended: the program's own page with a reload button, and one reload.
    void Chromium1RenderProcessTerminated(QObject *Sender, const ICefBrowser &browser,
                                          TCefTerminationStatus status);
    void Chromium1BeforePopup(QObject *Sender, const ICefBrowser &browser, const ICefFrame &frame,
                              const QString &targetUrl, const QString &targetFrameName,
                              TCefWindowOpenDisposition targetDisposition, bool userGesture,
                              const TCefPopupFeatures &popupFeatures, TCefWindowInfo &windowInfo,
                              ICefClient &client, TCefBrowserSettings &settings,
                              ICefDictionaryValue &extra_info, bool &noJavascriptAccess,
                              bool &Result);

    // For tests and diagnostics: what the paint step keeps.
    const TBitmap *PopUpBitmap() const { return FPopUpBitmap.get(); }
    TRect PopUpRect() const { return FPopUpRect; }
    bool ShowsPopUp() const { return FShowPopUp; }
    bool Resizing() const { return FResizing; }
    int32_t LastClickCount() const { return FLastClickCount; }
    bool PendingResize() const { return FPendingResize; }
    TCefPopupFeatures PopupFeatures() const { return FPopupFeatures; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void connectBrowserEvents();
    bool panelHasFocus() const;
    void sendKeyMessage(const TMessage &msg, TCefKeyEventType kind, bool isSystemKey,
                        bool correctForAltGr);
    // Whether a press or move at (x, y) starts a new click sequence; `time` receives the
    // message's time.
    bool IsNewClickSequence(int x, int y, uint32_t &time) const;
    bool handlePanelEvent(QEvent *event);
    QPoint devicePointOf(const QPointF &logical) const;
    QPoint cursorInPanel() const;
    void followScreenChanges();
    // The scale between device pixels and the browser's logical units.
    double scale() const;

    TMainForm *FOwner;
    std::unique_ptr<TBitmap> FPopUpBitmap;
    TRect FPopUpRect;
    bool FShowPopUp = false;
    bool FResizing = false;
    bool FPendingResize = false;
    // Written when the browser has gone, read when the close request arrives.
    std::atomic<bool> FCanClose = false;
    bool FClosing = false;
    bool FClientInitialized = false;
    std::recursive_mutex FResizeCS;
    TCefPopupFeatures FPopupFeatures;
    int32_t FLastClickCount = 1;
    int32_t FLastClickTime = 0;
    QPoint FLastClickPoint;
    Qt::MouseButton FLastClickButton = Qt::LeftButton;
    bool FShownBefore = false;
    // The time of the mouse message being handled (ms, the window system's clock).
    uint32_t FMessageTime = 0;
    qreal FLastDevicePixelRatio = 0;
};
