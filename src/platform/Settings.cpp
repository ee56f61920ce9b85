#include "platform/Settings.h"

#include "platform/ProxyAddress.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSslCertificate>

#include <algorithm>

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// ---------------------------------------------------------------- parsers
//
// Each takes a value that is set (not empty) and gives what it stands for, or nothing with
// the words that say why it cannot be used in `problem`.

bool isHostNameLabel(const QString &label)
{
    if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
        label.endsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : label) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                             (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!allowed)
            return false;
    }
    return true;
}

// A host name (letters, digits, hyphens and underscores in dot-separated labels, as DNS
// allows) or an IPv4 address, which has the same shape.
bool isHostName(const QString &name)
{
    if (name.isEmpty() || name.size() > 253)
        return false;
    QString withoutRootDot = name;
    if (withoutRootDot.endsWith(QLatin1Char('.')))
        withoutRootDot.chop(1);
    const QStringList labels = withoutRootDot.split(QLatin1Char('.'));
    return std::all_of(labels.begin(), labels.end(), isHostNameLabel);
}

bool isIpv6Character(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || u == ':' ||
           u == '.';
}

// Checked character by character first: the address parser stops at a NUL and would take
// "[::1<NUL>junk]" for "[::1]".
bool isBracketedIpv6Address(const QString &text)
{
    if (text.size() < 3 || !text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')))
        return false;
    const QString address = text.mid(1, text.size() - 2);
    return std::all_of(address.begin(), address.end(), isIpv6Character) &&
           QHostAddress(address).protocol() == QAbstractSocket::IPv6Protocol;
}

bool isPort(const QString &text)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

std::optional<QString> parseServiceHost(const QString &value, QString &problem)
{
    if (const std::optional<QString> why = ServiceHostProblem(value)) {
        problem = *why;
        return std::nullopt;
    }
    return value;
}

// A file that gives nothing is a mistake in the setting: it is named at start rather than
// left for a page to fail on its certificate later.
std::optional<QString> parseAuthorityFile(const QString &value, QString &problem)
{
    const QFileInfo info(value);
    if (info.exists() && !info.isFile()) {
        problem = QStringLiteral("is not a regular file");
        return std::nullopt;
    }
    QFile pem(value);
    if (!pem.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("cannot be read (%1)").arg(pem.errorString());
        return std::nullopt;
    }
    if (QSslCertificate::fromData(pem.readAll(), QSsl::Pem).isEmpty()) {
        problem = QStringLiteral("holds no PEM certificate");
        return std::nullopt;
    }
    return value;
}

std::optional<RenderingSetting> parseRendering(const QString &value, QString &problem)
{
    const QString name = value.trimmed().toLower();
    if (name == QLatin1String("gl"))
        return RenderingSetting::OpenGL;
    if (name == QLatin1String("software"))
        return RenderingSetting::Software;
    problem = QStringLiteral("names no rendering path (\"gl\" or \"software\")");
    return std::nullopt;
}

std::optional<AccessibilityMode> parseAccessibility(const QString &value, QString &problem)
{
    const QString mode = value.trimmed().toLower();
    if (mode == QLatin1String("auto"))
        return AccessibilityMode::Auto;
    if (mode == QLatin1String("on"))
        return AccessibilityMode::On;
    if (mode == QLatin1String("off"))
        return AccessibilityMode::Off;
    problem = QStringLiteral("names no mode (\"auto\", \"on\" or \"off\")");
    return std::nullopt;
}

// A language tag: a language, then optionally a script and a region. Not a locale name with
// its encoding, not a list, and nothing that could pass for one of the engine's switches.
std::optional<QString> parseLanguage(const QString &value, QString &problem)
{
    static const QRegularExpression tag(
        QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z]{4})?(-([A-Za-z]{2}|[0-9]{3}))?$"));
    const QString language = value.trimmed();
    if (tag.match(language).hasMatch())
        return language;
    problem = QStringLiteral("is not a language tag (such as \"fa\" or \"en-US\")");
    return std::nullopt;
}

// `direct`, or a proxy's address, which may carry a user name and password.
std::optional<QString> parseProxy(const QString &value, QString &problem)
{
    if (value.trimmed().compare(QLatin1String("direct"), Qt::CaseInsensitive) == 0)
        return value.trimmed();
    if (ParseProxyAddress(value, problem))
        return value.trimmed();
    problem = QStringLiteral("is neither \"direct\" nor a proxy address (such as "
                             "\"http://host:3128\")");
    return std::nullopt;
}

std::optional<int> parseMilliseconds(const QString &value, int least, QString &problem)
{
    bool ok = false;
    const int milliseconds = value.trimmed().toInt(&ok);
    if (ok && milliseconds >= least)
        return milliseconds;
    problem = least > 0 ? QStringLiteral("is not a number of milliseconds above 0")
                        : QStringLiteral("is not a number of milliseconds");
    return std::nullopt;
}

std::optional<int> parseKeyringWait(const QString &value, QString &problem)
{
    return parseMilliseconds(value, 1, problem);
}

std::optional<int> parseCloseDelay(const QString &value, QString &problem)
{
    return parseMilliseconds(value, 0, problem);
}

std::optional<bool> parseAnswer(const QString &value, QString &problem)
{
    if (value == QLatin1String("yes"))
        return true;
    if (value == QLatin1String("no"))
        return false;
    problem = QStringLiteral("is neither \"yes\" nor \"no\"");
    return std::nullopt;
}

// The table's column of problems: the parser, with its value forgotten.
template <typename Value>
std::function<std::optional<QString>(const QString &)>
problemsOf(std::optional<Value> (*parse)(const QString &, QString &))
{
    return [parse](const QString &value) -> std::optional<QString> {
        QString problem;
        if (parse(value, problem))
            return std::nullopt;
        return problem;
    };
}

// The accessors: the parsed value of a setting that is set and usable, else `fallback`.
template <typename Value>
Value settingOr(const char *name, std::optional<Value> (*parse)(const QString &, QString &),
                Value fallback)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        return fallback;
    QString problem;
    return parse(value, problem).value_or(fallback);
}

constexpr char ServiceHostName[] = "QUILLMERE_SERVICE_HOST";
constexpr char ExtraAuthorityFileName[] = "QUILLMERE_EXTRA_CA_FILE";
constexpr char RenderingName[] = "QUILLMERE_RENDERING";
constexpr char AccessibilityName[] = "QUILLMERE_ACCESSIBILITY";
constexpr char LanguageName[] = "QUILLMERE_LANGUAGE";
constexpr char KeyringWaitName[] = "QUILLMERE_KEYRING_WAIT_MS";
constexpr char ProxyName[] = "QUILLMERE_PROXY";
constexpr char DialogLogName[] = "QUILLMERE_DIALOG_LOG";
constexpr char DialogCloseName[] = "QUILLMERE_DIALOG_CLOSE_MS";
constexpr char DialogAnswerName[] = "QUILLMERE_DIALOG_ANSWER";
constexpr char DialogTextName[] = "QUILLMERE_DIALOG_TEXT";
constexpr char DialogUserName[] = "QUILLMERE_DIALOG_USER";
constexpr char DialogPasswordName[] = "QUILLMERE_DIALOG_PASSWORD";
constexpr char DialogFilesName[] = "QUILLMERE_DIALOG_FILES";
constexpr char DialogPrintToName[] = "QUILLMERE_DIALOG_PRINT_TO";

constexpr int DefaultKeyringWaitMs = 60'000;
constexpr int DefaultCloseDelayMs = 300;

QList<SettingDefinition> makeTable()
{
    using S = SettingSection;
    return {
        {ServiceHostName, S::Program,
         QStringLiteral(
             "The host of every service address. It may carry a port (`localhost:8443`), which "
             "is then used for every scheme. It must be a host name, an IPv4 address or a "
             "bracketed IPv6 address with an optional port, and nothing else (no user "
             "information, path, query or spaces): anything else stops the program at start "
             "with a message on standard error and in a box."),
         QStringLiteral("`quillmere.example`, or the CMake cache variable "
                        "`QUILLMERE_SERVICE_HOST` at build time"),
         problemsOf(parseServiceHost), QStringLiteral("the program stops"), false, true},
        {ExtraAuthorityFileName, S::Program,
         QStringLiteral(
             "A PEM file of certificate authorities that the embedded browsers trust besides "
             "the system's, in the manner of `SSL_CERT_FILE` or `NODE_EXTRA_CA_CERTS`: a "
             "certificate the engine refuses only because its authority is unknown is "
             "accepted when its chain verifies, for the host asked for, against one of them "
             "(see \"Trusting a service's certificate\")."),
         QStringLiteral("none"), problemsOf(parseAuthorityFile),
         QStringLiteral("no extra certificate authority is trusted")},
        {RenderingName, S::Program,
         QStringLiteral("How the engine's pages reach the screen: `gl` (Qt Quick draws the "
                        "browser views with OpenGL, Chromium composites on the GPU) or "
                        "`software` (Qt Quick's software scene graph, Chromium composites on "
                        "the CPU, no WebGL). See \"Rendering path\"."),
         QStringLiteral("chosen at start-up by the machine's OpenGL"), problemsOf(parseRendering),
         QStringLiteral("the path is chosen by this machine's graphics")},
        {AccessibilityName, S::Program,
         QStringLiteral(
             "Whether the pages' content is exposed to assistive technology: `auto` (when the "
             "desktop's accessibility bus reports a screen reader or another assistive "
             "technology at start), `on` (always, and Qt's own bridge serves the bus whatever "
             "it reports) or `off` (never; the program's own windows and controls are still "
             "read). The choice is printed on standard error. See \"Using the client with a "
             "screen reader\"."),
         QStringLiteral("`auto`"), problemsOf(parseAccessibility),
         QStringLiteral("it is taken as \"auto\"")},
        {LanguageName, S::Program,
         QStringLiteral(
             "The language of the engine, as a language tag (`fa`, `fa-IR`, `en-US`, `de`). "
             "The engine's own pickers, texts and accessible names use it, and pages are asked "
             "for it first, then English (`Accept-Language: fa,en`); the engine's colour "
             "chooser uses Qt's translation of it where Debian's `qt6-translations-l10n` has "
             "one. The system's locale is not followed."),
         QStringLiteral("`fa`"), problemsOf(parseLanguage),
         QStringLiteral("the engine speaks \"%1\"").arg(QLatin1String(DefaultEngineLanguage))},
        {KeyringWaitName, S::Program,
         QStringLiteral("How long one call to the desktop's keyring may take, in milliseconds "
                        "(see \"Security notes\")."),
         QStringLiteral("60000 (60 s)"), problemsOf(parseKeyringWait),
         QStringLiteral("each call waits at most %1 ms").arg(DefaultKeyringWaitMs)},
        {ProxyName, S::Program,
         QStringLiteral(
             "The proxy of the client's own exchanges and of every browser alike: `direct` (no "
             "proxy), or the proxy's address (`http://host:3128`, `socks5://host:1080`, with "
             "`user:password@` if it needs them), in place of whatever the environment and the "
             "desktop say. Loopback addresses always go direct. See \"Proxy\"."),
         QStringLiteral("from `http_proxy`, `https_proxy`, `all_proxy` and `no_proxy`, else the "
                        "desktop's proxy setting"),
         problemsOf(parseProxy), QStringLiteral("the proxy is chosen as without the setting"),
         false},

        {DialogLogName, S::TestAutomation,
         QStringLiteral(
             "A file that receives one JSON line per message box, question and chooser shown; "
             "each is then closed with OK, or answered from the settings below, after "
             "`QUILLMERE_DIALOG_CLOSE_MS`. Without it none of the settings below applies."),
         QStringLiteral("off"), nullptr, QString()},
        {DialogCloseName, S::TestAutomation,
         QStringLiteral("How long a box or question stays before it is closed or answered, in "
                        "milliseconds."),
         QString::number(DefaultCloseDelayMs), problemsOf(parseCloseDelay),
         QStringLiteral("boxes close after %1 ms").arg(DefaultCloseDelayMs)},
        {DialogAnswerName, S::TestAutomation,
         QStringLiteral("`yes` or `no`: the answer to questions (confirm, prompt, leaving a page, "
                        "permissions, sign-in to a site); `no` cancels them."),
         QStringLiteral("`no`"), problemsOf(parseAnswer),
         QStringLiteral("questions are answered \"no\"")},
        {DialogTextName, S::TestAutomation, QStringLiteral("The text a `prompt` is answered with."),
         QStringLiteral("empty"), nullptr, QString()},
        {DialogUserName, S::TestAutomation, QStringLiteral("The user name for sign-in to a site."),
         QStringLiteral("empty"), nullptr, QString()},
        {DialogPasswordName, S::TestAutomation,
         QStringLiteral("The password for sign-in to a site."), QStringLiteral("empty"), nullptr,
         QString(), false},
        {DialogFilesName, S::TestAutomation,
         QStringLiteral("The files (or folder) a file chooser returns, separated by `:`; empty: "
                        "cancelled."),
         QStringLiteral("empty"), nullptr, QString()},
        {DialogPrintToName, S::TestAutomation,
         QStringLiteral("The PDF file a print preview prints to; empty: the preview closes "
                        "unprinted."),
         QStringLiteral("empty"), nullptr, QString()},
    };
}

// ---------------------------------------------------------------- the tables in words

QString withoutMarks(QString text)
{
    return text.remove(QLatin1Char('`'));
}

// `text` in lines of at most `width` characters, each after `indent`.
QString wrapped(const QString &text, int width, const QString &indent)
{
    QString result;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && indent.size() + line.size() + 1 + word.size() > width) {
            result += indent + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        result += indent + line + QLatin1Char('\n');
    return result;
}

QString helpSection(SettingSection section)
{
    QString text;
    const QString indent = QStringLiteral("      ");
    for (const SettingDefinition &setting : SettingDefinitions()) {
        if (setting.section != section)
            continue;
        text += QStringLiteral("  ") + QLatin1String(setting.name) + QLatin1Char('\n');
        text += wrapped(withoutMarks(setting.meaning), 79, indent);
        text +=
            wrapped(QStringLiteral("Default: ") + withoutMarks(setting.defaultValue), 79, indent);
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

std::optional<QString> ServiceHostProblem(const QString &host)
{
    QString name = host;
    const qsizetype portColon = host.lastIndexOf(QLatin1Char(':'));
    const bool bracketed = host.startsWith(QLatin1Char('['));
    if (portColon != -1 && (!bracketed || portColon > host.lastIndexOf(QLatin1Char(']')))) {
        if (!isPort(host.mid(portColon + 1)))
            name.clear();
        else
            name = host.left(portColon);
    }
    if (bracketed ? isBracketedIpv6Address(name) : isHostName(name))
        return std::nullopt;
    return QStringLiteral("is not a host name or address with an optional port (such as "
                          "\"localhost:8443\") and nothing else");
}

const QList<SettingDefinition> &SettingDefinitions()
{
    static const QList<SettingDefinition> table = makeTable();
    return table;
}

QList<SettingProblem> CheckSettings(const QProcessEnvironment &environment)
{
    QList<SettingProblem> problems;
    for (const SettingDefinition &setting : SettingDefinitions()) {
        const QString value = environment.value(QLatin1String(setting.name));
        if (value.isEmpty() || !setting.problemOf)
            continue;
        const std::optional<QString> problem = setting.problemOf(value);
        if (!problem)
            continue;
        QString message = QLatin1String(setting.name);
        if (setting.valueShown)
            message += QLatin1Char('=') + quoted(value);
        message +=
            QLatin1Char(' ') + *problem + QStringLiteral("; ") + setting.instead + QLatin1Char('.');
        problems.append({setting.name, message, setting.stopsProgram});
    }
    return problems;
}

QString SettingsHelpText()
{
    return QStringLiteral("Usage: quillmere [--help]\n\n") +
           wrapped(QStringLiteral(
                       "Quillmere, the desktop client of a subscription web service for "
                       "real-estate offices. It takes no arguments: --help prints this and ends. "
                       "Its settings are environment variables, checked at start; a value it "
                       "cannot use is named on standard error."),
                   79, QString()) +
           QLatin1Char('\n') + helpSection(SettingSection::Program) +
           wrapped(QStringLiteral("For unattended runs (tests, the demo):"), 79, QString()) +
           QLatin1Char('\n') + helpSection(SettingSection::TestAutomation);
}

QString SettingsMarkdownTable(SettingSection section)
{
    QString table = QStringLiteral("| Setting | Meaning | Default |\n|---|---|---|\n");
    for (const SettingDefinition &setting : SettingDefinitions()) {
        if (setting.section == section)
            table += QStringLiteral("| `%1` | %2 | %3 |\n")
                         .arg(QLatin1String(setting.name), setting.meaning, setting.defaultValue);
    }
    return table;
}

QString ServiceHostSetting()
{
    return settingOr(ServiceHostName, parseServiceHost,
                     QStringLiteral(QUILLMERE_DEFAULT_SERVICE_HOST));
}

QString ExtraAuthorityFileSetting()
{
    return settingOr(ExtraAuthorityFileName, parseAuthorityFile, QString());
}

RenderingSetting RenderingPathSetting()
{
    return settingOr(RenderingName, parseRendering, RenderingSetting::ByMachine);
}

AccessibilityMode PageAccessibilitySetting()
{
    return settingOr(AccessibilityName, parseAccessibility, AccessibilityMode::Auto);
}

QString EngineLanguageSetting()
{
    return settingOr(LanguageName, parseLanguage, QString::fromLatin1(DefaultEngineLanguage));
}

std::chrono::milliseconds KeyringWaitSetting()
{
    return std::chrono::milliseconds(
        settingOr(KeyringWaitName, parseKeyringWait, DefaultKeyringWaitMs));
}

std::optional<DialogAutomationSettings> DialogAutomationSetting()
{
    DialogAutomationSettings automation;
    automation.logFile = qEnvironmentVariable(DialogLogName);
    if (automation.logFile.isEmpty())
        return std::nullopt;
    automation.closeAfterMs = settingOr(DialogCloseName, parseCloseDelay, DefaultCloseDelayMs);
    automation.answerYes = settingOr(DialogAnswerName, parseAnswer, false);
    automation.text = qEnvironmentVariable(DialogTextName);
    automation.user = qEnvironmentVariable(DialogUserName);
    automation.password = qEnvironmentVariable(DialogPasswordName);
    automation.files =
        qEnvironmentVariable(DialogFilesName).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    automation.printTo = qEnvironmentVariable(DialogPrintToName);
    return automation;
}
