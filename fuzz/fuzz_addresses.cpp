// The addresses built from the user's texts, and the service host setting: the first line is
// the host, the second the mobile number, the rest the password.

#include "FuzzInput.h"

#include "platform/Settings.h"
#include "service/ServiceEndpoints.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

bool isUpperHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Only unreserved characters and %XX with upper-case hexadecimal digits.
bool isEncodedValue(const QString &value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value.at(i).unicode();
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved)
            continue;
        if (c != '%' || i + 2 >= value.size() || !isUpperHexDigit(value.at(i + 1)) ||
            !isUpperHexDigit(value.at(i + 2)))
            return false;
        i += 2;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = FuzzLines(FuzzBytes(data, size), 3);
    const QString host = QString::fromUtf8(parts.value(0));
    const QString mobile = QString::fromUtf8(parts.value(1));
    const QString password = QString::fromUtf8(parts.value(2));

    const QString encodedMobile = EncodeQueryValue(mobile);
    const QString encodedPassword = EncodeQueryValue(password);
    FUZZ_CHECK(isEncodedValue(encodedMobile) && isEncodedValue(encodedPassword));
    // Decoding gives the text's UTF-8 bytes back.
    FUZZ_CHECK(QByteArray::fromPercentEncoding(encodedPassword.toLatin1()) == password.toUtf8());

    const QString suffix = CredentialSuffix(mobile, password);
    FUZZ_CHECK(suffix.count(QLatin1Char('&')) == 3);

    if (ServiceHostProblem(host))
        return 0;
    qputenv("QUILLMERE_SERVICE_HOST", host.toUtf8());
    const QUrl login(LoginCheckAddress(mobile, password));
    FUZZ_CHECK(login.isValid() && !login.host().isEmpty());
    // The user's texts never add or cut a parameter.
    const QUrlQuery query(login);
    FUZZ_CHECK(query.queryItems().size() == 3);
    FUZZ_CHECK(query.queryItemValue(QStringLiteral("dpass"), QUrl::FullyEncoded) ==
               encodedPassword);
    return 0;
}
