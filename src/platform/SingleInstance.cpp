#include "platform/SingleInstance.h"

#include "platform/StandardError.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long a second start waits for the client that holds the folder to take its call: that
// client listens a moment after it has taken the lock.
constexpr std::chrono::milliseconds HandOverWait{2000};
constexpr std::chrono::milliseconds RetryEvery{50};

std::unique_ptr<QLockFile> heldLock;
QString heldSocketPath;

// A folder of this user's alone: the desktop's runtime folder, else one of its own in /tmp.
// Another user must not be able to take the names, nor see which folders a client runs in.
QString privateRuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info;
    if (!runtime.isEmpty() && ::stat(runtime.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid())
        return QFile::decodeName(runtime);
    const QByteArray own = "/tmp/quillmere-" + QByteArray::number(::getuid());
    ::mkdir(own.constData(), 0700);
    if (::lstat(own.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid() && (info.st_mode & 077) == 0)
        return QFile::decodeName(own);
    return {};
}

// "quillmere-<hash>": the same for every path that names the same folder.
QString claimName()
{
    const QString folder = QDir::current().canonicalPath();
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("quillmere-") + QString::fromLatin1(hash);
}

// Tells the client listening at `socketPath` that it was started again. A plain socket:
// this process has no application object, and needs none for it.
bool handOver(const QString &socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool told = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (told) {
        static const char line[] = "front\n";
        told = ::send(fd, line, sizeof line - 1, MSG_NOSIGNAL) == ssize_t(sizeof line - 1);
    }
    ::close(fd);
    return told;
}

} // namespace

bool ClaimWorkingFolder()
{
    const QString folder = privateRuntimeFolder();
    if (folder.isEmpty()) {
        PrintNote(QStringLiteral("no private runtime folder; a second start in this folder "
                                 "would make a second client."));
        return true;
    }
    const QString name = claimName();
    const QString lockPath = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
    const QString socketPath = folder + QLatin1Char('/') + name + QStringLiteral(".socket");

    const auto deadline = std::chrono::steady_clock::now() + HandOverWait;
    for (;;) {
        auto lock = std::make_unique<QLockFile>(lockPath);
        // Held for the whole run: only a lock whose process is gone is stale.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            heldLock = std::move(lock);
            heldSocketPath = socketPath;
            return true;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            PrintNote(QStringLiteral("the lock %1 cannot be taken; a second start in this "
                                     "folder would make a second client.")
                          .arg(lockPath));
            return true;
        }
        if (handOver(socketPath)) {
            PrintNote(QStringLiteral("a client already runs in this folder; it has been brought "
                                     "to the front."));
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            qint64 pid = 0;
            QString host;
            QString application;
            lock->getLockInfo(&pid, &host, &application);
            PrintNote(QStringLiteral("a client already runs in this folder (process %1) and "
                                     "does not answer; this start ends.")
                          .arg(pid));
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(RetryEvery.count()));
    }
}

void ListenForLaterStarts(std::function<void()> bringToFront)
{
    if (!heldLock)
        return;
    auto *server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a client that crashed: the lock, now this process's, says it is dead.
    QLocalServer::removeServer(heldSocketPath);
    if (!server->listen(heldSocketPath)) {
        PrintNote(QStringLiteral("cannot listen at %1 (%2); a second start in this folder "
                                 "waits and ends.")
                      .arg(heldSocketPath, server->errorString()));
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, bringToFront] {
        while (QLocalSocket *call = server->nextPendingConnection()) {
            QObject::connect(call, &QLocalSocket::disconnected, call, &QObject::deleteLater);
            bringToFront();
        }
    });
}
