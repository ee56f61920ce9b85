#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// In-memory cookies of one HTTP client, kept and sent by the ordinary cookie rules
// (RFC 6265): host-only and domain cookies, paths, Secure, Expires and Max-Age.
// Nothing is written to disk; the cookies end with the client.
class CookieJar
{
public:
    // Takes the values of the "Set-Cookie" headers of a reply to `url`.
    void storeFromReply(const QUrl &url, const QList<QByteArray> &setCookieValues,
                        const QDateTime &now = QDateTime::currentDateTimeUtc());

    // The value of the "Cookie" header for a request to `url`; empty when no cookie applies.
    QByteArray cookieHeaderFor(const QUrl &url,
                               const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

    bool isEmpty() const { return m_cookies.empty(); }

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

    std::vector<Cookie> m_cookies;
    quint64 m_nextCreation = 0;
};
