#pragma once

#include "runtime/CefTypes.h"

// The generated form code names setupUi's parameter after the form, as the global does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Unit1.h"
#pragma GCC diagnostic pop

#include <QTimer>
#include <QWidget>

class EverydayKeys;
class TChromium;

// The document window: a second browser window for the pages the main browser opens in a
// new window. Closing it hides it and sends its browser back to the preloader page.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    Ui::Form1 ui;
    TCEFWindowParent *CEFWindowParent1;
    TChromium *Chromium1;
    QTimer *Timer1;
    // Zoom, find, reload, back and forward, stop.
    EverydayKeys *PageKeys;

    void FormCreate();
    void FormShow();
    void Timer1Timer();
    void FormClose();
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
    void Chromium1BeforeDownload(QObject *Sender, const ICefBrowser &browser,
                                 const ICefDownloadItem &downloadItem, const QString &suggestedName,
                                 ICefBeforeDownloadCallback &callback);
    void Chromium1BeforePopup(QObject *Sender, const ICefBrowser &browser, const ICefFrame &frame,
                              const QString &targetUrl, const QString &targetFrameName,
                              TCefWindowOpenDisposition targetDisposition, bool userGesture,
                              const TCefPopupFeatures &popupFeatures, TCefWindowInfo &windowInfo,
                              ICefClient &client, TCefBrowserSettings &settings,
                              ICefDictionaryValue &extra_info, bool &noJavascriptAccess,
                              bool &Result);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
