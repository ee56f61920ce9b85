#pragma once

#include <QString>

#include <functional>

class QWebEngineProfile;
class QWidget;

// The language the engine speaks: its own pickers (date, time, colour), the texts it puts on
// pages, the names it gives page objects for assistive technology, and the language pages
// are asked for first. The program's interface is Persian, so the engine's is too unless the
// setting says otherwise; the system's locale is not followed.

// The Accept-Language list for `language`: that language first, then English, which every
// site has (English alone when the language is English).
QString AcceptLanguageFor(const QString &language);

// Takes the setting QUILLMERE_LANGUAGE for this process and tells the engine (its --lang
// switch) before the engine starts.
void SelectEngineLanguage();

// The language chosen for this process (the default before SelectEngineLanguage).
QString EngineLanguage();

// Pages of `profile` are asked for the chosen language first.
void ApplyEngineLanguage(QWebEngineProfile *profile);

// The engine's colour chooser is a Qt dialog: its texts in the chosen language, where Qt's
// translations have them.
void TranslateEngineDialog(QWidget *dialog);
