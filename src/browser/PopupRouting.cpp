#include "browser/PopupRouting.h"

#include "service/ServiceEndpoints.h"

#include <QLocale>
#include <QUrl>

namespace {

QString schemeOf(const QString &address)
{
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    return colon > 0 ? address.left(colon).toLower() : QString();
}

int defaultPortOf(const QString &scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

} // namespace

QString RoutingExtension(const QString &address)
{
    for (qsizetype i = address.size() - 1; i >= 0; --i) {
        const QChar c = address.at(i);
        if (c == QLatin1Char('.'))
            return address.mid(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return QString();
    }
    return QString();
}

bool IsInstallableFile(const QString &address)
{
    const QLocale locale = QLocale::system();
    const QString extension = locale.toUpper(RoutingExtension(address));
    return extension.contains(locale.toUpper(QStringLiteral("exe"))) ||
           extension.contains(locale.toUpper(QStringLiteral("apk")));
}

bool HasWebScheme(const QString &address)
{
    const QString scheme = schemeOf(address);
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool IsOnServiceHost(const QString &address, const QString &serviceHost)
{
    const QUrl url = QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // The service's host as an authority: "host" or "host:port".
    const QUrl service = QUrl::fromEncoded("//" + serviceHost.toUtf8(), QUrl::StrictMode);
    if (!service.isValid() || service.host().compare(url.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (service.port() < 0)
        return true;
    return url.port(defaultPortOf(url.scheme())) == service.port();
}

QString DocumentAddress(const QString &address, const QString &serviceHost, const QString &mobile,
                        const QString &password)
{
    if (IsOnServiceHost(address, serviceHost))
        return address + CredentialSuffix(mobile, password);
    return address;
}

bool IsDocumentWindowAddress(const QString &address)
{
    return HasWebScheme(address) ||
           address.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0;
}
