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

class QAuthenticator;
class QWebEngineFullScreenRequest;
class QWidget;

namespace runtime_detail {

class BrowserPage;

// The window that owns the page's questions.
QWidget *DialogOwnerOf(const BrowserPage *page);

void ShowScriptAlert(const BrowserPage *page, const QString &message);
// The page's confirm question, or the engine's question before leaving a page whose unload
// handler asks to stay.
bool AskScriptConfirm(const BrowserPage *page, const QString &message);
bool AskScriptPrompt(const BrowserPage *page, const QString &message, const QString &defaultValue,
                     QString *result);
QStringList ChoosePageFiles(const BrowserPage *page, QWebEnginePage::FileSelectionMode mode,
                            const QStringList &acceptedMimeTypes);
// Fills the authenticator from the person's answer; leaves it null when they decline.
void AnswerAuthentication(const BrowserPage *page, const QUrl &requestUrl,
                          QAuthenticator *authenticator);
// Grants or denies a feature; an answer holds for that site and feature until the program
// ends.
void AnswerFeaturePermission(BrowserPage *page, const QUrl &origin,
                             QWebEnginePage::Feature feature);
void AnswerFullScreen(BrowserPage *page, QWebEngineFullScreenRequest request);

// The engine's own dialogs of an off-screen browser (the colour chooser) come up on the screen,
// owned by the popup host and centred on it, instead of inside the hidden view.
void PlaceEngineDialog(QWidget *dialog, QWidget *owner);

} // namespace runtime_detail
