#pragma once

#include "platform/HeldWork.h"
#include "platform/KeyMessages.h"
#include "popup/PopupInput.h"
#include "runtime/CefTypes.h"

// The generated form code names setupUi's parameter after the form, as the global does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_uMainForm.h"
#pragma GCC diagnostic pop

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class EverydayKeys;
class ShowOrder;
class TChromium;
class TChildForm;
class TForm1;
struct SignedInCredentials;

// The main browser window: the service's web application in one windowed browser that
// fills it. It starts on the preloader page; the login window loads the signed-in start page.
//
// Threads: every handler runs on the main thread, where Qt WebEngine reports its browsers'
// events. `FCriticalSection` and `FCanClose`'s atomic are the design's, for a runtime that
// reports on a thread of its own; here they are never contended.
class TMainForm : public QWidget
{
    Q_OBJECT
public:
    // The routing adds `credentials` to addresses on the service's host.
    explicit TMainForm(const SignedInCredentials &credentials, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The window that routed addresses open in; set once it exists.
    void SetDocumentWindow(TForm1 *documentWindow);

    Ui::MainForm ui;
    TCEFWindowParent *CEFWindowParent1;
    TChromium *Chromium1;
    QTimer *Timer1;
    // Zoom, find, reload, back and forward, stop.
    EverydayKeys *PageKeys;

    void FormCreate();
    void FormShow();
    void Timer1Timer();
    void Chromium1AfterCreated(QObject *Sender, const ICefBrowser &browser);
    void Chromium1BeforeBrowse(QObject *Sender, const ICefBrowser &browser, const ICefFrame &frame,
                               const ICefRequest &request, bool user_gesture, bool isRedirect,
                               bool &Result);
    // A page of the service that cannot be reached, or whose renderer ended, makes way for the
    // program's own page, which brings it back.
    void Chromium1LoadError(QObject *Sender, const ICefBrowser &browser, const ICefFrame &frame,
                            int errorCode, const QString &errorText, const QString &failedUrl);
    void Chromium1RenderProcessTerminated(QObject *Sender, const ICefBrowser &browser,
                                          TCefTerminationStatus status);
    void Chromium1BeforeContextMenu(QObject *Sender, const ICefBrowser &browser,
                                    const ICefFrame &frame, const ICefContextMenuParams &params,
                                    ICefMenuModel &model);
    void Chromium1BeforePopup(QObject *Sender, const ICefBrowser &browser, const ICefFrame &frame,
                              const QString &targetUrl, const QString &targetFrameName,
                              TCefWindowOpenDisposition targetDisposition, bool userGesture,
                              const TCefPopupFeatures &popupFeatures, TCefWindowInfo &windowInfo,
                              ICefClient &client, TCefBrowserSettings &settings,
                              ICefDictionaryValue &extra_info, bool &noJavascriptAccess,
                              bool &Result);
    // Whether the runtime is to leave a new-window request of the main browser or of a popup
    // unopened: tabs and windows (their address is routed instead), and a popup that the
    // prepared popup host takes. Anything else opens in a window of the runtime's own.
    bool CancelsNewWindow(TCefWindowOpenDisposition targetDisposition, TCefWindowInfo &windowInfo,
                          ICefClient &client, const QString &targetFrameName,
                          const TCefPopupFeatures &popupFeatures);
    // Hands a popup to the prepared popup host; true when that host took it.
    bool CreateClientHandler(TCefWindowInfo &windowInfo, ICefClient &client,
                             const QString &targetFrameName,
                             const TCefPopupFeatures &popupFeatures);
    // Runs `work` once the main browser's next page has loaded (at the latest after
    // PageLoadWaitMs; at once while there is no browser). Showing this window waits for it: the
    // page is drawn meanwhile, and the window comes up with it instead of first taking the main
    // thread and the engine's time to draw the page it is leaving.
    void AfterPageLoaded(std::function<void()> work);
    static constexpr int PageLoadWaitMs = 300;
    // Sign-in: loads the signed-in start page, draws it while the window is still hidden and
    // shows the window once it has loaded; `shown` runs right after.
    void OpenStartPage(const QString &startPage, std::function<void()> shown);
    void Chromium1LoadEnd(QObject *Sender, const ICefBrowser &browser, const ICefFrame &frame,
                          int httpStatusCode);
    void BrowserCreatedMsg();
    void PrepareNextPopupMsg();

    // The application's message hook: key and wheel messages for a popup host that holds the
    // focused control go to that host's handlers.
    void AppEventsMessage(TMessage &Msg, bool &Handled);

    // Closing: popup hosts first, then the main browser, then the program.
    void FormCloseQuery(bool &CanClose);
    void FormClose();
    void FormDestroy();
    void CloseAllPopupHosts();
    // The popup hosts that hold a popup browser, those already closing included.
    int PopupChildCount() const;
    void PopupDestroyedMsg();
    void DestroyParentMsg();
    void Chromium1Close(QObject *Sender, const ICefBrowser &browser,
                        TCefCloseBrowserAction &aAction);
    void Chromium1BeforeClose(QObject *Sender, const ICefBrowser &browser);

    // The popup host that takes the next popup; none until the main browser exists.
    TChildForm *PreparedPopupHost();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TChildForm *newPopupHost();
    // Sends a new window's address to the system's handler or to the document window; with a
    // popup host that took the popup, once that host's page has loaded.
    void RouteTargetAddress(const QString &targetUrl, TChildForm *popupHost);
    void loadRoutedDocuments();
    void showDocumentWindowBehind();

    // Turns the key and wheel events for popup hosts into the messages AppEventsMessage gets.
    TInputMessageRelay FMessageRelay;

    const SignedInCredentials &FCredentials;
    // Gone before this window when the program ends; held work of a popup host that goes with
    // this window then finds none.
    QPointer<TForm1> FDocumentWindow;
    TChildForm *FChildForm = nullptr;
    // Addresses routed to the document window, in the order their requests came; one whose
    // popup host is still loading holds back those after it.
    struct TRoutedDocument
    {
        QString Address;
        bool Ready = false;
        // Came with a popup: the window is shown behind the popup's host before the host
        // shows, and loads the address once the popup's page has loaded.
        bool ShownBehindPopup = false;
    };
    std::deque<std::shared_ptr<TRoutedDocument>> FRoutedDocuments;
    HeldWork *FAfterPageLoad;
    // The document window is shown before the popup host whose address it shows too; the
    // host waits at most this long for it to be drawn.
    static constexpr int DocumentWindowPaintWaitMs = 1000;
    // How long after a popup opens its host is put back in front of the document window where
    // the window system may still have put it behind.
    static constexpr int KeepPopupInFrontMs = 3000;
    ShowOrder *FShowOrder;
    std::recursive_mutex FCriticalSection;
    // Written when the main browser has gone, read when the close request that follows arrives.
    std::atomic<bool> FCanClose = false;
    bool FClosingMainForm = false;
    bool FClosingChildren = false;
};
