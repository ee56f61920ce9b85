#include "platform/Proxy.h"

#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QObject>

#include <algorithm>

namespace {

constexpr int MostQuestions = 3;

int defaultPortOf(const QString &scheme)
{
    return scheme == QLatin1String("socks5") ? 1080 : 80;
}

// A variable of the environment as curl and Chromium read it: lower case first.
QString environmentValue(const QProcessEnvironment &environment, const char *lowerCaseName)
{
    const QString name = QLatin1String(lowerCaseName);
    const QString lower = environment.value(name).trimmed();
    if (!lower.isEmpty())
        return lower;
    return environment.value(name.toUpper()).trimmed();
}

QString usedVariableName(const QProcessEnvironment &environment, const char *lowerCaseName)
{
    const QString name = QLatin1String(lowerCaseName);
    return environment.value(name).trimmed().isEmpty() ? name.toUpper() : name;
}

QString plainHost(QString host)
{
    host = host.trimmed().toLower();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host;
}

bool isLoopbackHost(const QString &host)
{
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// A no_proxy entry without its "*." or "." and its port, in lower case.
QString bypassPattern(const QString &entry)
{
    QString pattern = entry.trimmed().toLower();
    if (pattern.startsWith(QLatin1String("*.")))
        pattern = pattern.mid(2);
    else if (pattern.startsWith(QLatin1Char('.')))
        pattern = pattern.mid(1);
    // "host:port" and "[v6]:port": the port does not narrow the entry here.
    if (pattern.startsWith(QLatin1Char('['))) {
        const qsizetype close = pattern.indexOf(QLatin1Char(']'));
        if (close > 0)
            pattern = pattern.mid(1, close - 1);
    } else if (pattern.count(QLatin1Char(':')) == 1) {
        pattern = pattern.section(QLatin1Char(':'), 0, 0);
    }
    return pattern;
}

bool entryMatches(const QString &entry, const QString &host)
{
    const QString pattern = bypassPattern(entry);
    if (pattern.isEmpty())
        return false;
    if (pattern.contains(QLatin1Char('/'))) {
        const auto subnet = QHostAddress::parseSubnet(pattern);
        const QHostAddress address(host);
        return subnet.second >= 0 && !address.isNull() && address.isInSubnet(subnet);
    }
    const QHostAddress patternAddress(pattern);
    if (!patternAddress.isNull())
        return QHostAddress(host) == patternAddress;
    return host == pattern || host.endsWith(QLatin1Char('.') + pattern);
}

// The same entry as Chromium's bypass list writes it: a domain names itself and every host
// below it, as no_proxy does.
QStringList engineBypassRulesOf(const QString &entry)
{
    const QString pattern = bypassPattern(entry);
    if (pattern.isEmpty())
        return {};
    if (pattern.contains(QLatin1Char('/')))
        return {pattern};
    const QHostAddress address(pattern);
    if (!address.isNull())
        return {address.protocol() == QAbstractSocket::IPv6Protocol
                    ? QLatin1Char('[') + pattern + QLatin1Char(']')
                    : pattern};
    return {pattern, QStringLiteral("*.") + pattern};
}

QString notAProxyAddress(const QString &name)
{
    return QStringLiteral("%1 is not a proxy address (such as \"http://host:3128\"); it is not "
                          "used.")
        .arg(name);
}

} // namespace

bool ProxyChoice::bypasses(const QString &host) const
{
    const QString name = plainHost(host);
    return std::any_of(bypass.begin(), bypass.end(), [&name](const QString &entry) {
        return entry.trimmed() == QLatin1String("*") || entryMatches(entry, name);
    });
}

std::optional<ProxyServer> ProxyChoice::proxyFor(const QUrl &url) const
{
    const QString host = plainHost(url.host());
    if (isLoopbackHost(host) || bypasses(host))
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("wss") ? https : http;
}

QStringList ProxyChoice::engineSwitches() const
{
    if (isDirect())
        return {QStringLiteral("--no-proxy-server")};
    QString rules;
    if (http && https && *http == *https) {
        rules = http->address();
    } else {
        QStringList perScheme;
        if (http)
            perScheme << QStringLiteral("http=") + http->address();
        if (https)
            perScheme << QStringLiteral("https=") + https->address();
        rules = perScheme.join(QLatin1Char(';'));
    }
    QStringList switches{QStringLiteral("--proxy-server=") + rules};
    QStringList bypassRules;
    for (const QString &entry : bypass)
        bypassRules << engineBypassRulesOf(entry);
    if (!bypassRules.isEmpty())
        switches << QStringLiteral("--proxy-bypass-list=") + bypassRules.join(QLatin1Char(';'));
    return switches;
}

QString ProxyChoice::description() const
{
    if (isDirect())
        return QStringLiteral("no proxy: %1").arg(source);
    QString used;
    if (http && https && *http == *https)
        used = QStringLiteral("proxy %1 for http and https").arg(http->address());
    else if (http && https)
        used = QStringLiteral("proxy %1 for http, %2 for https")
                   .arg(http->address(), https->address());
    else if (http)
        used = QStringLiteral("proxy %1 for http (https direct)").arg(http->address());
    else
        used = QStringLiteral("proxy %1 for https (http direct)").arg(https->address());
    QString direct = QStringLiteral("loopback");
    if (!bypass.isEmpty())
        direct += QStringLiteral(" and ") + bypass.join(QStringLiteral(", "));
    return QStringLiteral("%1, %2; direct: %3").arg(used, source, direct);
}

std::optional<ParsedProxy> SystemProxyFor(const QUrl &url)
{
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    if (proxies.isEmpty())
        return std::nullopt;
    const QNetworkProxy &proxy = proxies.first();
    ParsedProxy parsed;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        parsed.server.scheme = QStringLiteral("http");
        break;
    case QNetworkProxy::Socks5Proxy:
        parsed.server.scheme = QStringLiteral("socks5");
        break;
    default:
        return std::nullopt;
    }
    if (proxy.hostName().isEmpty())
        return std::nullopt;
    parsed.server.host = proxy.hostName().toLower();
    parsed.server.port = proxy.port() > 0 ? proxy.port() : defaultPortOf(parsed.server.scheme);
    if (!proxy.user().isEmpty())
        parsed.credentials = ProxyUser{proxy.user(), proxy.password()};
    return parsed;
}

namespace {

// From the environment's variables, or nothing when none names a proxy.
std::optional<ProxyChoice> proxyFromEnvironment(const QProcessEnvironment &environment)
{
    ProxyChoice choice;
    QStringList used;
    const auto take = [&](const char *name) -> std::optional<ParsedProxy> {
        const QString value = environmentValue(environment, name);
        if (value.isEmpty())
            return std::nullopt;
        QString problem;
        std::optional<ParsedProxy> parsed = ParseProxyAddress(value, problem);
        const QString variable = usedVariableName(environment, name);
        if (!parsed) {
            choice.problems << notAProxyAddress(variable);
            return std::nullopt;
        }
        used << variable;
        if (!choice.credentials)
            choice.credentials = parsed->credentials;
        return parsed;
    };
    const std::optional<ParsedProxy> forHttp = take("http_proxy");
    const std::optional<ParsedProxy> forHttps = take("https_proxy");
    const std::optional<ParsedProxy> forAll =
        forHttp && forHttps ? std::nullopt : take("all_proxy");
    if (forHttp || forAll)
        choice.http = (forHttp ? forHttp : forAll)->server;
    if (forHttps || forAll)
        choice.https = (forHttps ? forHttps : forAll)->server;
    const QString noProxy = environmentValue(environment, "no_proxy");
    choice.bypass = noProxy.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString &entry : choice.bypass)
        entry = entry.trimmed();
    choice.bypass.removeAll(QString());
    if (choice.bypass.contains(QStringLiteral("*"))) {
        choice.http.reset();
        choice.https.reset();
        choice.source =
            QStringLiteral("%1 is \"*\"").arg(usedVariableName(environment, "no_proxy"));
        return choice;
    }
    if (choice.isDirect()) {
        if (choice.problems.isEmpty())
            return std::nullopt;
        choice.source = QStringLiteral("the environment names none that can be used");
        return choice;
    }
    choice.source =
        QStringLiteral("from the environment (%1)").arg(used.join(QStringLiteral(", ")));
    return choice;
}

std::optional<ProxyChoice> proxyFromDesktop(const QString &serviceHost,
                                            const SystemProxyProbe &probe)
{
    if (!probe)
        return std::nullopt;
    ProxyChoice choice;
    const std::optional<ParsedProxy> forHttp =
        probe(QUrl(QStringLiteral("http://") + serviceHost + QLatin1Char('/')));
    const std::optional<ParsedProxy> forHttps =
        probe(QUrl(QStringLiteral("https://") + serviceHost + QLatin1Char('/')));
    if (!forHttp && !forHttps)
        return std::nullopt;
    if (forHttp)
        choice.http = forHttp->server;
    if (forHttps)
        choice.https = forHttps->server;
    choice.credentials = forHttp && forHttp->credentials
                             ? forHttp->credentials
                             : (forHttps ? forHttps->credentials : std::nullopt);
    choice.source = QStringLiteral("from the desktop's proxy setting");
    return choice;
}

} // namespace

ProxyChoice ChooseProxy(const QProcessEnvironment &environment, const QString &serviceHost,
                        const SystemProxyProbe &probe)
{
    const QString setting = environment.value(QStringLiteral("QUILLMERE_PROXY")).trimmed();
    if (setting.compare(QLatin1String("direct"), Qt::CaseInsensitive) == 0) {
        ProxyChoice direct;
        direct.source = QStringLiteral("set by QUILLMERE_PROXY=direct");
        return direct;
    }
    if (!setting.isEmpty()) {
        QString problem;
        if (const std::optional<ParsedProxy> parsed = ParseProxyAddress(setting, problem)) {
            ProxyChoice chosen;
            chosen.http = chosen.https = parsed->server;
            chosen.credentials = parsed->credentials;
            chosen.source = QStringLiteral("set by QUILLMERE_PROXY");
            return chosen;
        }
        // Named at start with the other settings; the environment decides instead.
    }
    if (std::optional<ProxyChoice> fromEnvironment = proxyFromEnvironment(environment))
        return *fromEnvironment;
    if (std::optional<ProxyChoice> fromDesktop = proxyFromDesktop(serviceHost, probe))
        return *fromDesktop;
    ProxyChoice none;
    none.source = QStringLiteral("none is set in the environment or the desktop");
    return none;
}

namespace {

ProxyChoice &programProxy()
{
    static ProxyChoice choice = [] {
        ProxyChoice direct;
        direct.source = QStringLiteral("not chosen");
        return direct;
    }();
    return choice;
}

// What the person has answered so far in this run.
struct ProxySignIn
{
    std::optional<ProxyUser> credentials;
    int attempt = 0;
    int questions = 0;
    bool refused = false;
    bool declined = false;
    bool asking = false;
};

ProxySignIn &proxySignIn()
{
    static ProxySignIn signIn;
    return signIn;
}

// Its name changes with every answer: callers that wait beside an open question learn so.
QObject &answerNotifier()
{
    static QObject notifier;
    return notifier;
}

void takeAnswer(bool given, const QString &user, const QString &password)
{
    ProxySignIn &signIn = proxySignIn();
    signIn.asking = false;
    if (given) {
        signIn.credentials = ProxyUser{user, password};
        signIn.attempt += 1;
    } else {
        signIn.declined = true;
    }
    answerNotifier().setObjectName(QString::number(signIn.questions));
}

// Asks the person; the answer is taken as soon as the dialog closes.
void askPerson(QWidget *owner, const QString &proxyHost, bool afterRefusal)
{
    // Without windows (a program with no GUI) there is nobody to ask.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        takeAnswer(false, QString(), QString());
        return;
    }
    const QString text =
        afterRefusal
            ? QStringLiteral("پراکسی %1 نام کاربری و کلمه عبور را نپذیرفت. دوباره وارد کنید.")
                  .arg(proxyHost)
            : QStringLiteral(
                  "پراکسی %1 برای اتصال نام کاربری و کلمه عبور می‌خواهد.")
                  .arg(proxyHost);
    QString user;
    QString password;
    const bool given =
        AskCredentials(owner, QStringLiteral("ورود به پراکسی"), text, user, password, takeAnswer);
    if (proxySignIn().asking) // closed without its answer being taken (no dialog was made)
        takeAnswer(given, user, password);
}

// The engine asks from its own events, which may come while the question is open: such a
// caller waits in a nested loop until the person has answered.
void waitForOpenQuestion()
{
    while (proxySignIn().asking) {
        QEventLoop wait;
        QObject::connect(&answerNotifier(), &QObject::objectNameChanged, &wait, &QEventLoop::quit);
        wait.exec();
    }
}

} // namespace

const ProxyChoice &ProgramProxy()
{
    return programProxy();
}

void SetProgramProxy(const ProxyChoice &choice)
{
    programProxy() = choice;
    ProxySignIn &signIn = proxySignIn();
    if (choice.credentials && !signIn.credentials) {
        signIn.credentials = choice.credentials;
        signIn.attempt += 1;
    }
}

std::optional<ProxyAnswer> KnownProxyCredentials()
{
    const ProxySignIn &signIn = proxySignIn();
    if (!signIn.credentials)
        return std::nullopt;
    return ProxyAnswer{*signIn.credentials, signIn.attempt};
}

std::optional<ProxyAnswer> ProxyCredentialsFor(QWidget *owner, const QString &proxyHost,
                                               int rejected)
{
    ProxySignIn &signIn = proxySignIn();
    waitForOpenQuestion();
    if (rejected != 0 && rejected == signIn.attempt && signIn.credentials) {
        signIn.credentials.reset();
        signIn.refused = true;
    }
    if (!signIn.credentials && !signIn.declined && signIn.questions < MostQuestions) {
        signIn.asking = true;
        signIn.questions += 1;
        askPerson(owner, proxyHost, signIn.refused);
    }
    return KnownProxyCredentials();
}

QString ProxyRefusedMessage(const QString &proxyHost)
{
    return QStringLiteral("اتصال از راه پراکسی %1 ممکن نشد: نام کاربری و کلمه عبور پراکسی "
                          "پذیرفته نشد")
        .arg(proxyHost);
}

void ResetProxyCredentials()
{
    proxySignIn() = ProxySignIn();
}
