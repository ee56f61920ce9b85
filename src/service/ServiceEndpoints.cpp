#include "service/ServiceEndpoints.h"

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>

#include <algorithm>

namespace {

// The last path segment is the Persian words for "download software", stored already
// percent-encoded and sent as it is.
constexpr const char *DownloadPagePath =
    "/software/"
    "%D8%AF%D8%A7%D9%86%D9%84%D9%88%D8%AF-%D9%86%D8%B1%D9%85-%D8%A7%D9%81%D8%B2%D8%A7%D8%B1.html";

QString address(const char *scheme, const QString &pathAndQuery)
{
    return QLatin1String(scheme) + QStringLiteral("://") + ServiceHost() + pathAndQuery;
}

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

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
    return QStringLiteral("The service host setting QUILLMERE_SERVICE_HOST is not usable: it "
                          "must be a host name or address with an optional port (such as "
                          "\"localhost:8443\") and nothing else.");
}

QString ServiceHost()
{
    const QByteArray overridden = qgetenv("QUILLMERE_SERVICE_HOST");
    if (!overridden.isEmpty())
        return QString::fromUtf8(overridden);
    return QStringLiteral(QUILLMERE_DEFAULT_SERVICE_HOST);
}

QString EncodeQueryValue(const QString &text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QString encoded;
    for (const char c : text.toUtf8()) {
        if (isUnreserved(c)) {
            encoded += QLatin1Char(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded += QLatin1Char('%');
            encoded += QLatin1Char(hex[byte >> 4]);
            encoded += QLatin1Char(hex[byte & 0x0F]);
        }
    }
    return encoded;
}

QString VersionCheckAddress()
{
    return address("http", QStringLiteral("/appdelphi/ver.php?appver=") +
                               QLatin1String(ClientVersionMarker));
}

QString PublicAddressLookupAddress()
{
    return address("http",
                   QStringLiteral("/appdelphi/getuserip.php?agent=") + QLatin1String(AgentMarker));
}

QString LoginCheckAddress(const QString &mobile, const QString &password)
{
    return address("http", QStringLiteral("/appdelphi/checklogin.php?duser=") +
                               EncodeQueryValue(mobile) + QStringLiteral("&dpass=") +
                               EncodeQueryValue(password) + QStringLiteral("&agent=") +
                               QLatin1String(AgentMarker));
}

QString SignedInStartPageAddress(const QString &mobile, const QString &password)
{
    return address("https", QStringLiteral("/appdelphi/index.php?duser=") +
                                EncodeQueryValue(mobile) + QStringLiteral("&dpass=") +
                                EncodeQueryValue(password) + QStringLiteral("&dsec=") +
                                QLatin1String(DsecValue));
}

QString PreloaderPageAddress()
{
    return address("https", QStringLiteral("/appdelphi/preloader.php"));
}

QString DownloadPageAddress()
{
    return address("https", QLatin1String(DownloadPagePath));
}

QString CredentialSuffix(const QString &mobile, const QString &password)
{
    return QStringLiteral("&duser=") + EncodeQueryValue(mobile) + QStringLiteral("&dpass=") +
           EncodeQueryValue(password) + QStringLiteral("&dsec=") + QLatin1String(DsecValue);
}
