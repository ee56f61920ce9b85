#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <sys/types.h>

// The local service in a child process, driven through JSON lines on its standard input.
// Starts in the constructor (throws std::runtime_error when it cannot) and ends with the
// object.
class LocalService
{
public:
    // `certificateNames`: further host names its certificate holds besides localhost and
    // 127.0.0.1 (a name that only a proxy reaches).
    explicit LocalService(const QStringList &certificateNames = {});
    ~LocalService();
    LocalService(const LocalService &) = delete;
    LocalService &operator=(const LocalService &) = delete;

    int port() const { return m_port; }
    QString caFile() const { return m_caFile; }
    // "127.0.0.1:<port>", a service host with its port.
    QString host() const;

    // Sets the reply for a path (the keys of the service's "reply" command: status_line,
    // headers, body or body_b64, chunked, interim, delay, close_before_status, close_after).
    void setReply(const QString &path, QJsonObject reply);
    void setTextReply(const QString &path, const QString &text);
    void reset();
    void clearLog();
    // The service goes away (connections are refused, open ones dropped) and comes back on
    // the same port.
    void stopListening();
    void startListening();

    struct Request
    {
        QString scheme;
        QString path;
        QByteArray raw;
        // When the whole request had arrived, in seconds of CLOCK_MONOTONIC (the clock of
        // std::chrono::steady_clock).
        double at = 0;
    };
    QList<Request> log();
    QList<Request> requestsFor(const QString &path);

private:
    QJsonObject command(const QJsonObject &command);

    pid_t m_pid = -1;
    int m_toService = -1;
    std::FILE *m_fromService = nullptr;
    int m_port = 0;
    QString m_caFile;
};
