#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <sys/types.h>

// An office's HTTP proxy on loopback (tests/localservice/proxy.py) in a child process: the one
// way to the local service under `serviceName`, a host name that resolves nowhere. With a
// user name it asks for it and the password first (407). Starts in the constructor (throws
// std::runtime_error when it cannot) and ends with the object.
class StandInProxy
{
public:
    StandInProxy(const QString &serviceName, const QString &logFile, const QString &user = {},
                 const QString &password = {});
    ~StandInProxy();
    StandInProxy(const StandInProxy &) = delete;
    StandInProxy &operator=(const StandInProxy &) = delete;

    // "http://127.0.0.1:<port>".
    QString address() const;

    // What it took, in order: method, target and whether it was signed in.
    QList<QJsonObject> requests() const;

private:
    pid_t m_pid = -1;
    int m_port = 0;
    QString m_logFile;
};
