#include "runtime/ErrorPages.h"

#include <QHash>

namespace {

// The engine's names of the network errors a page of the service meets when it cannot be
// reached (net/base/net_error_list.h).
const QHash<int, QString> &errorNames()
{
    static const QHash<int, QString> names{
        {-2, QStringLiteral("ERR_FAILED")},
        {-7, QStringLiteral("ERR_TIMED_OUT")},
        {-15, QStringLiteral("ERR_SOCKET_NOT_CONNECTED")},
        {-21, QStringLiteral("ERR_NETWORK_CHANGED")},
        {-100, QStringLiteral("ERR_CONNECTION_CLOSED")},
        {-101, QStringLiteral("ERR_CONNECTION_RESET")},
        {-102, QStringLiteral("ERR_CONNECTION_REFUSED")},
        {-103, QStringLiteral("ERR_CONNECTION_ABORTED")},
        {-104, QStringLiteral("ERR_CONNECTION_FAILED")},
        {-105, QStringLiteral("ERR_NAME_NOT_RESOLVED")},
        {-106, QStringLiteral("ERR_INTERNET_DISCONNECTED")},
        {-107, QStringLiteral("ERR_SSL_PROTOCOL_ERROR")},
        {-108, QStringLiteral("ERR_ADDRESS_INVALID")},
        {-109, QStringLiteral("ERR_ADDRESS_UNREACHABLE")},
        {-113, QStringLiteral("ERR_SSL_VERSION_OR_CIPHER_MISMATCH")},
        {-118, QStringLiteral("ERR_CONNECTION_TIMED_OUT")},
        {-130, QStringLiteral("ERR_PROXY_CONNECTION_FAILED")},
        {-137, QStringLiteral("ERR_NAME_RESOLUTION_FAILED")},
        {-138, QStringLiteral("ERR_NETWORK_ACCESS_DENIED")},
        {-200, QStringLiteral("ERR_CERT_COMMON_NAME_INVALID")},
        {-201, QStringLiteral("ERR_CERT_DATE_INVALID")},
        {-202, QStringLiteral("ERR_CERT_AUTHORITY_INVALID")},
        {-203, QStringLiteral("ERR_CERT_CONTAINS_ERRORS")},
        {-204, QStringLiteral("ERR_CERT_NO_REVOCATION_MECHANISM")},
        {-205, QStringLiteral("ERR_CERT_UNABLE_TO_CHECK_REVOCATION")},
        {-206, QStringLiteral("ERR_CERT_REVOKED")},
        {-207, QStringLiteral("ERR_CERT_INVALID")},
        {-208, QStringLiteral("ERR_CERT_WEAK_SIGNATURE_ALGORITHM")},
        {-210, QStringLiteral("ERR_CERT_NON_UNIQUE_NAME")},
        {-211, QStringLiteral("ERR_CERT_WEAK_KEY")},
        {-212, QStringLiteral("ERR_CERT_NAME_CONSTRAINT_VIOLATION")},
        {-213, QStringLiteral("ERR_CERT_VALIDITY_TOO_LONG")},
        {-324, QStringLiteral("ERR_EMPTY_RESPONSE")},
    };
    return names;
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Our own pages: Persian, right to left, in the program's font where it is installed.
QString pageHtml(const QString &kind, const QString &heading, const QString &sentence,
                 const QString &errorName, const QString &button, const QString &note)
{
    static const QString style = QStringLiteral(
        "<style>"
        "body { margin: 0; background: #f6f6f4; color: #222;"
        " font-family: 'B Yekan', 'Vazirmatn', 'Noto Sans Arabic', 'Noto Naskh Arabic', "
        "sans-serif; }"
        "main { max-width: 560px; margin: 12vh auto 0; padding: 28px 32px; background: #fff;"
        " border: 1px solid #ddd; border-radius: 12px; line-height: 1.9; }"
        "h1 { font-size: 22px; margin: 0 0 8px; color: #b71c1c; }"
        "p { margin: 8px 0; }"
        "code { direction: ltr; unicode-bidi: embed; font-family: monospace; font-size: 13px;"
        " background: #f0f0f0; padding: 1px 6px; border-radius: 4px; }"
        "button { font: inherit; font-size: 16px; margin-top: 14px; padding: 6px 22px;"
        " border: 0; border-radius: 8px; background: #b71c1c; color: #fff; cursor: pointer; }"
        "#note { color: #666; font-size: 14px; }"
        "</style>");
    return QStringLiteral("<!DOCTYPE html><html lang='fa' dir='rtl'><head><meta charset='utf-8'>"
                          "<title>%1</title>%2</head><body data-page='%3'><main>"
                          "<h1 id='heading'>%1</h1><p id='what'>%4</p>"
                          "<p>نام خطا برای پشتیبانی: <code id='error-name'>%5</code></p>"
                          "<p id='note'>%6</p>"
                          "<button id='retry' type='button' autofocus"
                          " onclick=\"console.log('%7')\">%8</button>"
                          "</main></body></html>")
        .arg(escaped(heading), style, kind, escaped(sentence), escaped(errorName), escaped(note),
             QLatin1String(ErrorPageRetryMessage), escaped(button));
}

} // namespace

TLoadErrorKind LoadErrorKindOf(int errorCode)
{
    switch (errorCode) {
    case -21:  // network changed
    case -106: // internet disconnected
    case -109: // address unreachable
    case -138: // network access denied
        return TLoadErrorKind::NoNetwork;
    case -105: // name not resolved
    case -137: // name resolution failed
        return TLoadErrorKind::HostNotFound;
    case -7:   // timed out
    case -15:  // socket not connected
    case -100: // connection closed
    case -101: // connection reset
    case -102: // connection refused
    case -103: // connection aborted
    case -104: // connection failed
    case -118: // connection timed out
    case -130: // proxy connection failed
    case -324: // empty response
        return TLoadErrorKind::ServiceUnreachable;
    default:
        break;
    }
    // -107 to -199 hold the protocol errors of secure connections, -200 to -299 the
    // certificate errors.
    if ((errorCode <= -107 && errorCode >= -199 && errorCode != -108) ||
        (errorCode <= -200 && errorCode >= -299))
        return TLoadErrorKind::InsecureConnection;
    return TLoadErrorKind::Other;
}

QString LoadErrorName(int errorCode)
{
    return errorNames().value(errorCode, QStringLiteral("ERR_%1").arg(-errorCode));
}

bool IsRetriedAutomatically(TLoadErrorKind kind)
{
    return kind != TLoadErrorKind::InsecureConnection;
}

QString LoadErrorSentence(TLoadErrorKind kind)
{
    switch (kind) {
    case TLoadErrorKind::NoNetwork:
        return QStringLiteral("این رایانه به شبکه وصل نیست، برای همین صفحهٔ سرویس باز نشد.");
    case TLoadErrorKind::HostNotFound:
        return QStringLiteral("نشانی سرویس پیدا نشد؛ شاید اتصال اینترنت قطع شده است.");
    case TLoadErrorKind::ServiceUnreachable:
        return QStringLiteral(
            "سرویس اکنون پاسخ نمی‌دهد، برای همین صفحه باز نشد.");
    case TLoadErrorKind::InsecureConnection:
        return QStringLiteral("اتصال امن با سرویس برقرار نشد و صفحه برای حفظ امنیت شما باز نشد.");
    case TLoadErrorKind::Other:
        break;
    }
    return QStringLiteral("صفحهٔ سرویس باز نشد.");
}

QString LoadErrorPageHtml(int errorCode, bool retriesAutomatically)
{
    const TLoadErrorKind kind = LoadErrorKindOf(errorCode);
    const QString note =
        retriesAutomatically
            ? QStringLiteral(
                  "برنامه گاه‌به‌گاه دوباره تلاش می‌کند؛ هر وقت سرویس پاسخ دهد، صفحه خودش باز می‌شود.")
            : QStringLiteral(
                  "این خطا خودکار دوباره امتحان نمی‌شود.");
    return pageHtml(QStringLiteral("offline"), QStringLiteral("صفحه باز نشد"),
                    LoadErrorSentence(kind), LoadErrorName(errorCode),
                    QStringLiteral("تلاش دوباره"), note);
}

QString TerminationStatusName(TCefTerminationStatus status)
{
    switch (status) {
    case TS_PROCESS_CRASHED:
        return QStringLiteral("PROCESS_CRASHED");
    case TS_PROCESS_WAS_KILLED:
        return QStringLiteral("PROCESS_WAS_KILLED");
    case TS_PROCESS_OOM:
        return QStringLiteral("PROCESS_OOM");
    case TS_ABNORMAL_TERMINATION:
        break;
    }
    return QStringLiteral("ABNORMAL_TERMINATION");
}

QString RendererGonePageHtml(TCefTerminationStatus status, bool reloadsAutomatically)
{
    const QString note =
        reloadsAutomatically
            ? QStringLiteral(
                  "صفحه یک بار خودش دوباره بارگذاری می‌شود.")
            : QStringLiteral("برای دیدن دوبارهٔ صفحه، دکمهٔ زیر را بزنید.");
    return pageHtml(
        QStringLiteral("renderer-gone"), QStringLiteral("صفحه از کار افتاد"),
        QStringLiteral(
            "فرایندی که این صفحه را نشان می‌داد ناگهان بسته شد."),
        TerminationStatusName(status), QStringLiteral("بارگذاری دوباره"), note);
}
