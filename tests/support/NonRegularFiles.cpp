#include "support/NonRegularFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

const char *NonRegularFileName(NonRegularFile kind)
{
    switch (kind) {
    case NonRegularFile::Folder:
        return "Folder";
    case NonRegularFile::Fifo:
        return "Fifo";
    case NonRegularFile::Socket:
        return "Socket";
    case NonRegularFile::Device:
        return "Device";
    }
    return "?";
}

namespace {

bool makeSocket(const QByteArray &path)
{
    sockaddr_un address{};
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd); // the socket's file stays
    return bound;
}

} // namespace

bool MakeNonRegularFile(NonRegularFile kind, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case NonRegularFile::Folder:
        return QDir().mkpath(path);
    case NonRegularFile::Fifo:
        return ::mkfifo(native.constData(), 0600) == 0;
    case NonRegularFile::Socket:
        return makeSocket(native);
    case NonRegularFile::Device:
        // A node of the null device where allowed (as root), else a link to one.
        return ::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0 ||
               ::symlink("/dev/null", native.constData()) == 0;
    }
    return false;
}

FifoWatchdog::FifoWatchdog(const QString &path, int afterMs)
{
    const QByteArray native = QFile::encodeName(path);
    m_thread = std::thread([this, native, afterMs] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(afterMs);
        while (!m_done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (m_done)
            return;
        struct stat info;
        if (::stat(native.constData(), &info) != 0 || !S_ISFIFO(info.st_mode))
            return;
        // Opening both ends at once never waits, and satisfies an open waiting for either.
        const int fd = ::open(native.constData(), O_RDWR | O_NONBLOCK);
        if (fd < 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::close(fd);
    });
}

FifoWatchdog::~FifoWatchdog()
{
    m_done = true;
    m_thread.join();
}
