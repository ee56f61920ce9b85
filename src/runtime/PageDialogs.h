#pragma once

// Internal to the browser component layer. Thread: main (the engine's user-interface thread).
//
// What a page asks of the person in front of it: its script's alert, confirm, prompt and
// leave-page questions, the file chooser, sign-in to a site (HTTP authentication), the use of
// notifications, location, microphone, camera or screen, and full screen. Every question is
// in Persian and owned by the window that shows the page: for an off-screen browser, the
// popup host that paints it, never its hidden view.

#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif

class QAuthenticator;
class QWebEngineFullScreenRequest;
class QWidget;

namespace runtime_detail {

// Each question is owned by `owner`, the window that shows the page.
void ShowScriptAlert(QWidget *owner, const QString &message);
// The page's confirm question, or the engine's question before leaving a page whose unload
// handler asks to stay.
bool AskScriptConfirm(QWidget *owner, const QString &message);
bool AskScriptPrompt(QWidget *owner, const QString &message, const QString &defaultValue,
                     QString *result);
QStringList ChoosePageFiles(QWidget *owner, QWebEnginePage::FileSelectionMode mode,
                            const QStringList &acceptedMimeTypes);
// Fills the authenticator from the person's answer; leaves it null when they decline.
void AnswerAuthentication(QWidget *owner, const QUrl &requestUrl, QAuthenticator *authenticator);
// Grants or denies a feature to `page`; an answer holds for that site and feature until the
// program ends.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
void AnswerPermission(QWidget *owner, const QWebEnginePermission &permission);
#else
void AnswerFeaturePermission(QWebEnginePage *page, QWidget *owner, const QUrl &origin,
                             QWebEnginePage::Feature feature);
#endif
// Accepts the page's request: `window` goes to full screen and back to its state before.
// Without a window (a page rendered off-screen) the page fills its view and nothing else
// changes.
void AnswerFullScreen(QWidget *window, QWebEngineFullScreenRequest request);

// The engine's own dialogs of an off-screen browser (the colour chooser) come up on the screen,
// owned by the popup host and centred on it, instead of inside the hidden view.
void PlaceEngineDialog(QWidget *dialog, QWidget *owner);

} // namespace runtime_detail
