#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <vector>

// Bounds on what a server may make the client keep and send, as browsers have them.
struct CookieLimits
{
    // A cookie's name and value together.
    qsizetype cookieSize = 4096;
    // Cookies kept for one host or domain.
    int cookiesPerHost = 50;
    // The "Cookie" header that the kept cookies could make for one host.
    qsizetype cookieHeader = 8192;
};

// A reply whose cookies go beyond CookieLimits. The message says which limit.
class CookieLimitError : public std::runtime_error
{
public:
    explicit CookieLimitError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// In-memory cookies of one HTTP client, kept and sent by the ordinary cookie rules
// (RFC 6265): host-only and domain cookies, paths, Secure, Expires and Max-Age.
// Nothing is written to disk; the cookies end with the client.
class CookieJar
{
public:
    // Takes the values of the "Set-Cookie" headers of a reply to `url`. When they go beyond
    // the limits, none of them is kept and CookieLimitError is thrown.
    void storeFromReply(const QUrl &url, const QList<QByteArray> &setCookieValues,
                        const QDateTime &now = QDateTime::currentDateTimeUtc());

    // The value of the "Cookie" header for a request to `url`; empty when no cookie applies.
    QByteArray cookieHeaderFor(const QUrl &url,
                               const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

    bool isEmpty() const { return m_cookies.empty(); }

    void setLimits(const CookieLimits &limits) { m_limits = limits; }
    const CookieLimits &limits() const { return m_limits; }

private:
    struct Cookie
    {
        QByteArray name;
        QByteArray value;
        QString domain;
        bool hostOnly = true;
        QString path;
        bool secure = false;
        std::optional<QDateTime> expiry;
        quint64 creation = 0;
    };

    void store(const QUrl &url, const QByteArray &setCookie, const QDateTime &now);
    void removeSame(const Cookie &cookie);
    void removeExpired(const QDateTime &now);
    void checkLimitsFor(const QString &host) const;

    std::vector<Cookie> m_cookies;
    CookieLimits m_limits;
    quint64 m_nextCreation = 0;
};
