#include "support/LocalService.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string readLine(std::FILE *from)
{
    std::string line;
    int c;
    while ((c = std::fgetc(from)) != EOF && c != '\n')
        line.push_back(char(c));
    if (c == EOF && line.empty())
        throw std::runtime_error("the local service ended unexpectedly");
    return line;
}

QJsonObject parseObject(const std::string &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    if (!document.isObject())
        throw std::runtime_error("the local service answered: " + line);
    return document.object();
}

} // namespace

LocalService::LocalService(const QStringList &certificateNames)
{
    std::vector<std::string> arguments{"python3", QUILLMERE_LOCAL_SERVICE_SCRIPT, "--control"};
    for (const QString &name : certificateNames) {
        arguments.push_back("--host-name");
        arguments.push_back(name.toStdString());
    }
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
        throw std::runtime_error("pipe failed");

    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        ::close(toChild[0]);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        ::close(fromChild[1]);
        ::execvp("python3", argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_toService = toChild[1];
    m_fromService = ::fdopen(fromChild[0], "r");

    const QJsonObject ready = parseObject(readLine(m_fromService));
    m_port = ready.value(QLatin1String("port")).toInt();
    m_caFile = ready.value(QLatin1String("ca")).toString();
    if (m_port <= 0)
        throw std::runtime_error("the local service did not report its port");
}

LocalService::~LocalService()
{
    if (m_toService >= 0) {
        ::close(m_toService); // the service ends when its input closes
    }
    if (m_pid > 0) {
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            ::usleep(20000);
        }
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
    }
    if (m_fromService)
        std::fclose(m_fromService);
}

QString LocalService::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QJsonObject LocalService::command(const QJsonObject &command)
{
    const QByteArray line = QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n';
    if (::write(m_toService, line.constData(), size_t(line.size())) != line.size())
        throw std::runtime_error("cannot write to the local service");
    const QJsonObject answer = parseObject(readLine(m_fromService));
    if (!answer.value(QLatin1String("ok")).toBool())
        throw std::runtime_error("the local service refused a command: " +
                                 answer.value(QLatin1String("error")).toString().toStdString());
    return answer;
}

void LocalService::setReply(const QString &path, QJsonObject reply)
{
    reply.insert(QLatin1String("op"), QLatin1String("reply"));
    reply.insert(QLatin1String("path"), path);
    command(reply);
}

void LocalService::setTextReply(const QString &path, const QString &text)
{
    setReply(path,
             QJsonObject{{QLatin1String("body"), text},
                         {QLatin1String("headers"),
                          QJsonArray{QJsonArray{QLatin1String("Content-Type"),
                                                QLatin1String("text/html; charset=UTF-8")}}}});
}

void LocalService::reset()
{
    command(QJsonObject{{QLatin1String("op"), QLatin1String("reset")}});
}

void LocalService::clearLog()
{
    command(QJsonObject{{QLatin1String("op"), QLatin1String("clear-log")}});
}

void LocalService::stopListening()
{
    command(QJsonObject{{QLatin1String("op"), QLatin1String("stop")}});
}

void LocalService::startListening()
{
    command(QJsonObject{{QLatin1String("op"), QLatin1String("start")}});
}

QList<LocalService::Request> LocalService::log()
{
    const QJsonObject answer = command(QJsonObject{{QLatin1String("op"), QLatin1String("log")}});
    QList<Request> requests;
    for (const QJsonValue &entry : answer.value(QLatin1String("requests")).toArray()) {
        const QJsonObject o = entry.toObject();
        requests.append(
            {o.value(QLatin1String("scheme")).toString(), o.value(QLatin1String("path")).toString(),
             QByteArray::fromBase64(o.value(QLatin1String("raw_b64")).toString().toLatin1()),
             o.value(QLatin1String("at")).toDouble()});
    }
    return requests;
}

QList<LocalService::Request> LocalService::requestsFor(const QString &path)
{
    QList<Request> matching;
    for (const Request &r : log()) {
        if (r.path == path)
            matching.append(r);
    }
    return matching;
}
