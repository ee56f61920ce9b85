#pragma once

// The one proxy the whole program uses: the client's own exchanges (HttpClient) and every
// browser of the engine take it from here, so that both reach the service the same way.
//
// It is chosen once, at start, before the engine starts: the setting QUILLMERE_PROXY when set
// (`direct`, or a proxy's address), else the environment as curl and Chromium read it
// (http_proxy, https_proxy, all_proxy and no_proxy, lower case before upper case), else the
// desktop's own proxy setting as Qt reads it. Loopback addresses and the hosts of no_proxy go
// direct, as Chromium does.
//
// A proxy's user name and password (from its address, or given by the person when the proxy
// asks) are kept in this process's memory only: never written to a file, a log, standard
// error or an engine switch.
//
// Thread: main.

#include "platform/ProxyAddress.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

class ProxyChoice
{
public:
    // Each scheme's proxy; none: direct.
    std::optional<ProxyServer> http;
    std::optional<ProxyServer> https;
    // Hosts, domains (every host below them too) and addresses (with an optional /bits) that go
    // direct; "*" sends everything direct.
    QStringList bypass;
    // Where the choice came from, for the line on standard error.
    QString source;
    // Credentials that came with an address.
    std::optional<ProxyUser> credentials;
    // Variables that held something that is not a proxy address, named at start.
    QStringList problems;

    bool isDirect() const { return !http && !https; }
    // The proxy for `url`; nothing when it goes direct (loopback, bypassed, or no proxy).
    std::optional<ProxyServer> proxyFor(const QUrl &url) const;
    bool bypasses(const QString &host) const;

    // The engine's switches: --proxy-server and --proxy-bypass-list, or --no-proxy-server.
    QStringList engineSwitches() const;
    // One line for standard error: what is used for what, and why. No credentials.
    QString description() const;
};

// The desktop's proxy for an address, as Qt reads it; none: direct.
using SystemProxyProbe = std::function<std::optional<ParsedProxy>(const QUrl &)>;
std::optional<ParsedProxy> SystemProxyFor(const QUrl &url);

// Chooses from the setting, the environment and the desktop (`probe`, asked for the service's
// `serviceHost` on both schemes only when nothing else names a proxy).
ProxyChoice ChooseProxy(const QProcessEnvironment &environment, const QString &serviceHost,
                        const SystemProxyProbe &probe);

// The choice of this process; direct until set.
const ProxyChoice &ProgramProxy();
void SetProgramProxy(const ProxyChoice &choice);

// ---------------------------------------------------------------- a proxy's password

// Credentials to give `proxyHost`, which asks for them. `rejected` names the try whose
// credentials the proxy has just refused (0: none). The person is asked once per run, in a
// Persian dialog owned by `owner` (none: the window they work in), and again only after a
// refusal, at most three times; a cancel is final for the run. Nothing: give up.
struct ProxyAnswer
{
    ProxyUser credentials;
    // Which try these are; passed back as `rejected` when the proxy refuses them.
    int attempt = 0;
};
std::optional<ProxyAnswer> ProxyCredentialsFor(QWidget *owner, const QString &proxyHost,
                                               int rejected);
// The credentials known now (none until given); for a request that may meet the proxy.
std::optional<ProxyAnswer> KnownProxyCredentials();
// What the person sees when the proxy's sign-in has been given up.
QString ProxyRefusedMessage(const QString &proxyHost);
// Forgets every credential and answer (tests).
void ResetProxyCredentials();
