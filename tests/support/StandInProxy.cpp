#include "support/StandInProxy.h"

#include "support/JsonLines.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

StandInProxy::StandInProxy(const QString &serviceName, const QString &logFile, const QString &user,
                           const QString &password)
    : m_logFile(logFile)
{
    const std::string script =
        QFileInfo(QStringLiteral(QUILLMERE_LOCAL_SERVICE_SCRIPT)).absolutePath().toStdString() +
        "/proxy.py";
    std::vector<std::string> arguments{"python3",        script,
                                       "--service-host", serviceName.toStdString(),
                                       "--log",          logFile.toStdString()};
    if (!user.isEmpty()) {
        arguments.insert(arguments.end(),
                         {"--user", user.toStdString(), "--password", password.toStdString()});
    }
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int fromChild[2];
    if (::pipe(fromChild) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        ::dup2(fromChild[1], STDOUT_FILENO);
        ::close(fromChild[0]);
        ::close(fromChild[1]);
        ::execvp("python3", argv.data());
        ::_exit(127);
    }
    ::close(fromChild[1]);
    std::FILE *from = ::fdopen(fromChild[0], "r");
    char line[256] = {};
    const bool ready = std::fgets(line, sizeof line, from) != nullptr;
    std::fclose(from);
    const QJsonObject readyLine = QJsonDocument::fromJson(QByteArray(line)).object();
    m_port = readyLine.value(QLatin1String("port")).toInt();
    if (!ready || m_port <= 0)
        throw std::runtime_error("the stand-in proxy did not report its port");
}

StandInProxy::~StandInProxy()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

QString StandInProxy::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QList<QJsonObject> StandInProxy::requests() const
{
    return ReadJsonLines(m_logFile);
}
