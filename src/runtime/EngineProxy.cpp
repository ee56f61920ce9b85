#include "runtime/EngineProxy.h"

#include "platform/MessageBoxes.h"
#include "platform/Proxy.h"
#include "platform/Settings.h"
#include "platform/StandardError.h"

#include <QAuthenticator>
#include <QHash>
#include <QNetworkProxyFactory>
#include <QUrl>

namespace {

constexpr char EngineFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// The switches go to the engine's flags, unless the user put proxy switches there already.
// They carry no credentials: the engine's command line is readable by every local user.
void passProxyToEngine(const ProxyChoice &choice)
{
    QByteArray flags = qgetenv(EngineFlagsVariable);
    if (flags.contains("--proxy-server") || flags.contains("--no-proxy-server") ||
        flags.contains("--proxy-pac-url"))
        return;
    for (const QString &engineSwitch : choice.engineSwitches()) {
        if (!flags.isEmpty())
            flags += ' ';
        flags += engineSwitch.toUtf8();
    }
    qputenv(EngineFlagsVariable, flags);
    // Qt WebEngine follows its switches only while it takes the system's configuration; with
    // an application proxy of Qt's it would take that one alone, with no list of hosts that go
    // direct.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

// Which try's credentials each request was last given: asked again, the proxy refused them.
QHash<QUrl, int> &givenToRequests()
{
    static QHash<QUrl, int> given;
    return given;
}

void tellSignInGivenUp(QWidget *owner, const QString &proxyHost)
{
    static bool told = false;
    if (told)
        return;
    told = true;
    ShowOwnedMessage(owner, QStringLiteral("پراکسی"),
                     ProxyRefusedMessage(proxyHost) + QLatin1Char('.'));
}

} // namespace

void SelectProxy()
{
    const ProxyChoice choice =
        ChooseProxy(QProcessEnvironment::systemEnvironment(), ServiceHostSetting(), SystemProxyFor);
    for (const QString &problem : choice.problems)
        PrintNote(problem);
    PrintNote(choice.description());
    SetProgramProxy(choice);
    passProxyToEngine(choice);
}

void AnswerProxyAuthentication(QWidget *owner, const QUrl &requestUrl,
                               QAuthenticator *authenticator, const QString &proxyHost)
{
    const int rejected = givenToRequests().value(requestUrl, 0);
    const std::optional<ProxyAnswer> answer = ProxyCredentialsFor(owner, proxyHost, rejected);
    if (!answer) {
        givenToRequests().remove(requestUrl);
        tellSignInGivenUp(owner, proxyHost);
        return;
    }
    givenToRequests().insert(requestUrl, answer->attempt);
    authenticator->setUser(answer->credentials.user);
    authenticator->setPassword(answer->credentials.password);
}
