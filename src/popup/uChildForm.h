#pragma once

#include "platform/HeldWork.h"
#include "popup/PaintState.h"
#include "popup/PopupInput.h"
#include "runtime/CefTypes.h"

// The generated form code names setupUi's parameter after the form, as the global does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_uChildForm.h"
#pragma GCC diagnostic pop

#include <QWidget>

#include <atomic>
#include <functional>

class EverydayKeys;
class TChromium;

// A popup host: a window of our own that shows one popup browser that the web application
// opened with window features. The browser renders off-screen; its frames are copied into
// the panel's buffer, which the panel puts on the screen. The main browser window owns every
// host and keeps one prepared; a host that took a popup frees itself when it is closed and
// then tells its owner.
//
// Threads: every handler runs on the main thread, where Qt WebEngine reports its browsers'
// events. The paint state's lock and `FCanClose`'s atomic are the design's, for a runtime that
// reports on a thread of its own; here they are never contended.
class TChildForm : public QWidget
{
    Q_OBJECT
public:
    // Whether a new window that the popup's page asks for is to stay unopened; the owner
    // decides (a popup of the popup goes to the owner's next prepared host).
    using TCancelsNewWindow = std::function<bool(
        TCefWindowOpenDisposition targetDisposition, TCefWindowInfo &windowInfo, ICefClient &client,
        const QString &targetFrameName, const TCefPopupFeatures &popupFeatures)>;

    // `owner` owns the host and is told when a host that took a popup goes. Without
    // `cancelsNewWindow` the runtime opens every new window of the popup in a window of its own.
    explicit TChildForm(QWidget *owner, TCancelsNewWindow cancelsNewWindow = {});
    ~TChildForm() override;

    Ui::ChildForm ui;
    TBufferPanel *Panel1;
    TChromium *Chromium1;
    // Zoom, find, reload, back and forward, stop, as in the browser windows.
    EverydayKeys *PageKeys;

    bool ClientInitialized() const { return FClientInitialized; }
    bool Closing() const { return FClosing; }

    // Takes a popup: prepares an off-screen browser for it on this host's client. False, with
    // nothing changed, when this host has already taken one.
    bool CreateClientHandler(TCefWindowInfo &windowInfo, ICefClient &client,
                             const QString &targetFrameName,
                             const TCefPopupFeatures &popupFeatures);
    // Applies the popup's requested position and size to the window.
    void ApplyPopupFeatures();
    // Runs `work` once the popup this host took has loaded its page (at the latest
    // PopupLoadWaitMs later, or when the host goes): what takes the other browsers' time, such
    // as loading the same address in the document window, waits for the page the user asked
    // for. Called before the popup's browser is made.
    void AfterPopupLoaded(std::function<void()> work);
    static constexpr int PopupLoadWaitMs = 1500;
    // Runs `work` once the popup's page has been asked for (at the latest PopupRequestWaitMs
    // later, or when the host goes): the request leaves before anything else the popup causes.
    void AfterPopupAskedFor(std::function<void()> work);
    static constexpr int PopupRequestWaitMs = 300;

    // The host's input: the key and wheel messages the main window's message hook hands over
    // (HandleKeyDownMsg, ...) and the panel's mouse and focus handlers.
    TPopupInput &Input() const { return *FInput; }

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
    void Chromium1LoadEnd(QObject *Sender, const ICefBrowser &browser, const ICefFrame &frame,
                          int httpStatusCode);
    void Chromium1BeforeResourceLoad(QObject *Sender, const ICefBrowser &browser,
                                     const ICefFrame &frame, const ICefRequest &request);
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

    // What the panel shows: the browser's frames, its open list, the resize under way.
    const TPaintState &PaintState() const { return FPaintState; }
    // The window features of the popup this host took.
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
    // The window's outer size for the popup's requested width and height, in device pixels.
    QSize requestedOuterSize() const;
    void takeRequestedSize();
    void followScreenChanges();

    QWidget *FOwner;
    TCancelsNewWindow FCancelsNewWindow;
    TPaintState FPaintState;
    // Written when the browser has gone, read when the close request arrives.
    std::atomic<bool> FCanClose = false;
    bool FClosing = false;
    bool FClientInitialized = false;
    TCefPopupFeatures FPopupFeatures;
    TPopupInput *FInput;
    // What waits for the popup's page to have loaded.
    HeldWork *FAfterPopupLoad;
    HeldWork *FAfterPopupAskedFor;
    bool FShownBefore = false;
    qreal FLastDevicePixelRatio = 0;
};
