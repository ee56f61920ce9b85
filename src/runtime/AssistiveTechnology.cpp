#include "runtime/AssistiveTechnology.h"

#include "platform/StandardError.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

bool pagesExposed = false;

// Qt WebEngine reads its switch by presence alone: any value, even "0", turns it on.
constexpr char EngineAccessibilityVariable[] = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
// Qt WebEngine 6.8 has no such switch: it builds the pages' trees whenever Qt's own bridge
// serves the accessibility bus, unless the engine's renderers are told not to.
constexpr char EngineFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
constexpr char RendererAccessibilityOff[] = "--disable-renderer-accessibility";

void keepPagesFromAssistiveTechnology()
{
    QByteArray flags = qgetenv(EngineFlagsVariable);
    if (flags.contains(RendererAccessibilityOff))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += RendererAccessibilityOff;
    qputenv(EngineFlagsVariable, flags);
}
#endif
// Qt's own bridge to the accessibility bus starts only when the bus reports an assistive
// technology, unless this is set.
constexpr char QtAccessibilityAlwaysOnVariable[] = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON";

// A property of org.a11y.Status on the accessibility bus launcher; false when unreadable.
bool statusProperty(QDBusConnection &bus, const char *name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << QString::fromLatin1(name);
    // The launcher answers at once; a bus that hangs must not hold the program's start.
    const QDBusReply<QDBusVariant> reply = bus.call(call, QDBus::Block, 2000);
    return reply.isValid() && reply.value().variant().toBool();
}

void printChoice(const AccessibilityChoice &choice)
{
    PrintNote(QStringLiteral("pages for assistive technology %1: %2")
                  .arg(QLatin1String(choice.exposePages ? "on" : "off"), choice.reason));
}

} // namespace

AccessibilityChoice ChooseAccessibility(AccessibilityMode mode,
                                        const std::function<AssistiveTechnologyFacts()> &probe)
{
    AccessibilityChoice choice;
    switch (mode) {
    case AccessibilityMode::On:
        return {true, QStringLiteral("set by QUILLMERE_ACCESSIBILITY=on")};
    case AccessibilityMode::Off:
        return {false, QStringLiteral("set by QUILLMERE_ACCESSIBILITY=off")};
    case AccessibilityMode::Auto:
        break;
    }
    const AssistiveTechnologyFacts facts = probe();
    if (!facts.busReached) {
        choice.reason = QStringLiteral("no accessibility bus");
    } else if (facts.screenReaderEnabled) {
        choice.exposePages = true;
        choice.reason = QStringLiteral("a screen reader is running");
    } else if (facts.accessibilityEnabled) {
        choice.exposePages = true;
        choice.reason = QStringLiteral("assistive technology is enabled");
    } else {
        choice.reason = QStringLiteral("no assistive technology is running");
    }
    return choice;
}

AssistiveTechnologyFacts ProbeAssistiveTechnology()
{
    AssistiveTechnologyFacts facts;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return facts;
    facts.busReached = true;
    facts.screenReaderEnabled = statusProperty(bus, "ScreenReaderEnabled");
    facts.accessibilityEnabled = statusProperty(bus, "IsEnabled");
    return facts;
}

void SelectPageAccessibility()
{
    static bool selected = false;
    if (selected)
        return;
    selected = true;
    const AccessibilityMode mode = PageAccessibilitySetting();
    const AccessibilityChoice choice = ChooseAccessibility(mode, ProbeAssistiveTechnology);
    printChoice(choice);
    pagesExposed = choice.exposePages;
    if (!choice.exposePages) {
        qunsetenv(EngineAccessibilityVariable);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        keepPagesFromAssistiveTechnology();
#endif
        return;
    }
    qputenv(EngineAccessibilityVariable, "1");
    // Asked for explicitly: Qt's bridge serves the bus whatever the bus says of its readers.
    if (mode == AccessibilityMode::On)
        qputenv(QtAccessibilityAlwaysOnVariable, "1");
}

bool PagesExposedToAssistiveTechnology()
{
    return pagesExposed;
}
