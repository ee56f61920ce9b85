// Set-Cookie headers: the first line is the address of the reply, each further line the value
// of one header; the last line, if it is an address, is where the next request goes.

#include "FuzzInput.h"

#include "platform/CookieJar.h"

#include <QDateTime>
#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<QByteArray> lines = FuzzLines(FuzzBytes(data, size), 64);
    const QUrl replyUrl(QString::fromLatin1(lines.takeFirst()));
    const QUrl requestUrl = lines.isEmpty() ? replyUrl : QUrl(QString::fromLatin1(lines.last()));
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::UTC);
#else
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
#endif

    CookieJar jar;
    const QByteArray before = jar.cookieHeaderFor(requestUrl, now);
    try {
        jar.storeFromReply(replyUrl, lines, now);
    } catch (const CookieLimitError &) {
        // Nothing of a reply beyond the limits is kept.
        FUZZ_CHECK(jar.cookieHeaderFor(requestUrl, now) == before);
    }
    const QByteArray header = jar.cookieHeaderFor(requestUrl, now);
    FUZZ_CHECK(header.size() <= jar.limits().cookieHeader);
    FUZZ_CHECK(!header.contains('\n') && !header.contains('\r'));
    jar.cookieHeaderFor(requestUrl, now.addYears(1));
    return 0;
}
