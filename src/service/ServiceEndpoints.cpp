#include "service/ServiceEndpoints.h"

#include "platform/Settings.h"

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

} // namespace

QString ServiceHost()
{
    return ServiceHostSetting();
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
