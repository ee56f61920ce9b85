#include "platform/CookieJar.h"

#include <QTimeZone>

#include <curl/curl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <map>

namespace {

QString requestHost(const QUrl &url)
{
    return url.host(QUrl::FullyEncoded).toLower();
}

bool isIpAddress(const QString &host)
{
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    const QByteArray text = bare.toLatin1();
    unsigned char address[16];
    return ::inet_pton(AF_INET, text.constData(), address) == 1 ||
           ::inet_pton(AF_INET6, text.constData(), address) == 1;
}

bool domainMatches(const QString &host, const QString &domain)
{
    if (host == domain)
        return true;
    return !isIpAddress(host) && host.endsWith(QLatin1Char('.') + domain);
}

QString requestPath(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

QString defaultPath(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("/");
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    return lastSlash == 0 ? QStringLiteral("/") : path.left(lastSlash);
}

bool pathMatches(const QString &path, const QString &cookiePath)
{
    if (path == cookiePath)
        return true;
    if (!path.startsWith(cookiePath))
        return false;
    return cookiePath.endsWith(QLatin1Char('/')) || path.at(cookiePath.size()) == QLatin1Char('/');
}

// Control characters have no place in a cookie (a carriage return would end the request's
// header line early); a browser ignores such a cookie, and so does this jar. A tab may stand
// in a value.
bool hasControlCharacter(const QByteArray &text, bool tabAllowed)
{
    return std::any_of(text.begin(), text.end(), [tabAllowed](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && !(tabAllowed && byte == '\t')) || byte == 0x7F;
    });
}

std::optional<QDateTime> parseCookieDate(const QByteArray &text)
{
    const time_t seconds = curl_getdate(text.constData(), nullptr);
    if (seconds == -1)
        return std::nullopt;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), QTimeZone::UTC);
#else
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
#endif
}

} // namespace

CookieLimitError::CookieLimitError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{}

void CookieJar::storeFromReply(const QUrl &url, const QList<QByteArray> &setCookieValues,
                               const QDateTime &now)
{
    if (setCookieValues.isEmpty())
        return;
    std::vector<Cookie> before = m_cookies;
    const quint64 nextCreationBefore = m_nextCreation;
    try {
        for (const QByteArray &value : setCookieValues)
            store(url, value, now);
        removeExpired(now);
        checkLimitsFor(requestHost(url));
    } catch (const CookieLimitError &) {
        m_cookies = std::move(before);
        m_nextCreation = nextCreationBefore;
        throw;
    }
}

void CookieJar::removeExpired(const QDateTime &now)
{
    std::erase_if(m_cookies, [&](const Cookie &c) { return c.expiry && *c.expiry <= now; });
}

// Counts every cookie that a request to `host` could carry, whatever its path or Secure
// flag, so that no later request of this client goes beyond the limits either.
void CookieJar::checkLimitsFor(const QString &host) const
{
    qsizetype headerSize = 0;
    std::map<QString, int> cookiesPerDomain;
    for (const Cookie &c : m_cookies) {
        if (c.hostOnly ? host != c.domain : !domainMatches(host, c.domain))
            continue;
        headerSize += (headerSize ? 2 : 0) + c.name.size() + 1 + c.value.size();
        if (++cookiesPerDomain[c.domain] > m_limits.cookiesPerHost)
            throw CookieLimitError(QStringLiteral("Too many cookies: more than %1 for %2.")
                                       .arg(m_limits.cookiesPerHost)
                                       .arg(c.domain));
    }
    if (headerSize > m_limits.cookieHeader)
        throw CookieLimitError(
            QStringLiteral("Cookies too large: the Cookie header would exceed %1 bytes.")
                .arg(m_limits.cookieHeader));
}

void CookieJar::store(const QUrl &url, const QByteArray &setCookie, const QDateTime &now)
{
    const QList<QByteArray> parts = setCookie.split(';');
    const QByteArray pair = parts.first();
    const qsizetype equals = pair.indexOf('=');
    if (equals < 0)
        return;

    Cookie cookie;
    cookie.name = pair.left(equals).trimmed();
    cookie.value = pair.mid(equals + 1).trimmed();
    if (cookie.name.isEmpty() || hasControlCharacter(cookie.name, false) ||
        hasControlCharacter(cookie.value, true))
        return;
    if (cookie.name.size() + cookie.value.size() > m_limits.cookieSize)
        throw CookieLimitError(QStringLiteral("Cookie too large: a cookie exceeds %1 bytes.")
                                   .arg(m_limits.cookieSize));

    const QString host = requestHost(url);
    std::optional<QDateTime> expires;
    std::optional<qint64> maxAge;
    QString domainAttribute;
    QString pathAttribute;

    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray attribute = parts.at(i);
        const qsizetype eq = attribute.indexOf('=');
        const QByteArray name = (eq < 0 ? attribute : attribute.left(eq)).trimmed().toLower();
        const QByteArray value = eq < 0 ? QByteArray() : attribute.mid(eq + 1).trimmed();
        if (name == "expires") {
            if (auto date = parseCookieDate(value))
                expires = date;
        } else if (name == "max-age") {
            bool ok = false;
            const qint64 seconds = value.toLongLong(&ok);
            if (ok)
                maxAge = seconds;
        } else if (name == "domain") {
            QString domain = QString::fromLatin1(value).toLower();
            if (domain.startsWith(QLatin1Char('.')))
                domain.remove(0, 1);
            if (!domain.isEmpty())
                domainAttribute = domain;
        } else if (name == "path") {
            pathAttribute = QString::fromLatin1(value);
        } else if (name == "secure") {
            cookie.secure = true;
        }
    }

    if (maxAge)
        cookie.expiry = *maxAge <= 0 ? now.addSecs(-1) : now.addSecs(*maxAge);
    else
        cookie.expiry = expires;

    if (domainAttribute.isEmpty()) {
        cookie.hostOnly = true;
        cookie.domain = host;
    } else {
        if (!domainMatches(host, domainAttribute))
            return;
        cookie.hostOnly = false;
        cookie.domain = domainAttribute;
    }
    cookie.path = pathAttribute.startsWith(QLatin1Char('/')) ? pathAttribute : defaultPath(url);

    removeSame(cookie);
    if (cookie.expiry && *cookie.expiry <= now)
        return;
    cookie.creation = m_nextCreation++;
    m_cookies.push_back(std::move(cookie));
}

void CookieJar::removeSame(const Cookie &cookie)
{
    std::erase_if(m_cookies, [&](const Cookie &c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
}

QByteArray CookieJar::cookieHeaderFor(const QUrl &url, const QDateTime &now) const
{
    const QString host = requestHost(url);
    const QString path = requestPath(url);
    const bool secureRequest =
        url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;

    std::vector<const Cookie *> matching;
    for (const Cookie &c : m_cookies) {
        if (c.expiry && *c.expiry <= now)
            continue;
        if (c.hostOnly ? host != c.domain : !domainMatches(host, c.domain))
            continue;
        if (!pathMatches(path, c.path))
            continue;
        if (c.secure && !secureRequest)
            continue;
        matching.push_back(&c);
    }
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie *a, const Cookie *b) {
        if (a->path.size() != b->path.size())
            return a->path.size() > b->path.size();
        return a->creation < b->creation;
    });

    QByteArray header;
    for (const Cookie *c : matching) {
        if (!header.isEmpty())
            header += "; ";
        header += c->name + '=' + c->value;
    }
    return header;
}
