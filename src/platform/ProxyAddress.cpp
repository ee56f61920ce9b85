#include "platform/ProxyAddress.h"

#include <QUrl>

namespace {

int defaultPortOf(const QString &scheme)
{
    return scheme == QLatin1String("socks5") ? 1080 : 80;
}

} // namespace

QString ProxyServer::address() const
{
    const QString shownHost =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return scheme + QStringLiteral("://") + shownHost + QLatin1Char(':') + QString::number(port);
}

std::optional<ParsedProxy> ParseProxyAddress(const QString &text, QString &problem)
{
    problem = QStringLiteral("is not a proxy address (such as \"http://host:3128\" or "
                             "\"socks5://host:1080\")");
    QString address = text.trimmed();
    if (address.isEmpty() || address.contains(QLatin1Char(' ')))
        return std::nullopt;
    if (!address.contains(QLatin1String("://")))
        address.prepend(QStringLiteral("http://"));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !(url.path().isEmpty() || url.path() == QLatin1String("/")))
        return std::nullopt;
    QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("socks5h"))
        scheme = QStringLiteral("socks5");
    if (scheme != QLatin1String("http") && scheme != QLatin1String("socks5"))
        return std::nullopt;
    ParsedProxy parsed;
    parsed.server.scheme = scheme;
    parsed.server.host = url.host(QUrl::FullyDecoded).toLower();
    parsed.server.port = url.port(defaultPortOf(scheme));
    if (!url.userName().isEmpty())
        parsed.credentials =
            ProxyUser{url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded)};
    problem.clear();
    return parsed;
}
