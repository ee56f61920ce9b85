#pragma once

#include "platform/Settings.h"

#include <QString>

#include <functional>

// Whether the engine builds its pages' accessibility trees for assistive technology (screen
// readers, magnifiers, switch access). Building a page's tree costs time at every load, so
// it is built only when an assistive technology is there to read it. Qt WebEngine decides
// once, when it starts, from QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY: the choice is made
// before the engine starts and holds for the process.

struct AccessibilityChoice
{
    bool exposePages = false;
    // Why, in a few words, for the line on standard error.
    QString reason;
};

// What the desktop's accessibility bus says: a screen reader or another assistive
// technology is running.
struct AssistiveTechnologyFacts
{
    bool busReached = false;
    bool screenReaderEnabled = false;
    bool accessibilityEnabled = false;
};

// Decides from the setting QUILLMERE_ACCESSIBILITY and, only for "auto", from what `probe`
// finds. Pure apart from calling `probe`.
AccessibilityChoice ChooseAccessibility(AccessibilityMode mode,
                                        const std::function<AssistiveTechnologyFacts()> &probe);

// Asks the session bus's accessibility bus (org.a11y.Bus, its org.a11y.Status properties
// ScreenReaderEnabled and IsEnabled), as Qt's own bridge does. Without a session bus: nothing
// is running.
AssistiveTechnologyFacts ProbeAssistiveTechnology();

// Chooses for this process, prints the choice on standard error and sets the engine's
// environment (and Qt's, for "on"). Runs once, in the main process, before the engine
// starts.
void SelectPageAccessibility();

// True when this process's pages are exposed to assistive technology.
bool PagesExposedToAssistiveTechnology();
