#include "platform/DataProtection.h"

#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t KeySize = crypto_secretbox_KEYBYTES;
constexpr size_t NonceSize = crypto_secretbox_NONCEBYTES;
constexpr size_t MacSize = crypto_secretbox_MACBYTES;

struct Key
{
    unsigned char bytes[KeySize];
    Key() { sodium_memzero(bytes, sizeof bytes); }
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
};

void initialiseSodium()
{
    if (sodium_init() < 0)
        throw ProtectionError(QStringLiteral("The data protection library cannot start"));
}

QString configHome()
{
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(xdg)))
        return QString::fromLocal8Bit(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString systemText(int errorCode)
{
    return QString::fromLocal8Bit(std::strerror(errorCode));
}

bool readWhole(int fd, unsigned char *into, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, into + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0; // exactly `size` bytes, nothing more
}

bool writeWhole(int fd, const unsigned char *from, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, from + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

enum class KeyFile
{
    Valid,
    Missing,
    // A regular file (or a link) that is not a key this code wrote: wrong size, someone
    // else's, unreadable.
    NotAKey,
    // A folder, FIFO, device or socket in the key's place.
    NotRegular,
};

KeyFile readKey(const QByteArray &path, Key &key)
{
    const RegularFileOpen opened = OpenRegularFile(path, O_RDONLY | O_NOFOLLOW);
    if (opened.notRegular)
        return KeyFile::NotRegular;
    if (opened.fd < 0)
        return opened.error == ENOENT ? KeyFile::Missing : KeyFile::NotAKey;
    struct stat info;
    const bool ok = ::fstat(opened.fd, &info) == 0 && info.st_uid == ::geteuid() &&
                    readWhole(opened.fd, key.bytes, KeySize);
    ::close(opened.fd);
    return ok ? KeyFile::Valid : KeyFile::NotAKey;
}

ProtectionError keyFileRefused(const QString &keyPath)
{
    return ProtectionError(QStringLiteral("File access denied - %1").arg(keyPath));
}

QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// Renames the file aside, never over an earlier one, and returns its new name.
QString moveAside(const QString &keyPath)
{
    const QByteArray from = QFile::encodeName(keyPath);
    const QString base = keyPath + QStringLiteral(".unusable-") + timeStamp();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString aside =
            attempt == 0 ? base : base + QLatin1Char('-') + QString::number(attempt);
        const QByteArray to = QFile::encodeName(aside);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
            0)
            return aside;
        if (errno != EEXIST)
            break;
    }
    throw ProtectionError(
        QStringLiteral("Cannot move the key file %1 aside: %2").arg(keyPath, systemText(errno)));
}

void reportReplacedKey(const QString &keyPath, const QString &aside)
{
    const QString note =
        QStringLiteral("quillmere: the key file %1 was not a valid key; it is kept as %2 and a "
                       "new key was made. A password remembered under the old key must be "
                       "typed again.\n")
            .arg(keyPath, aside);
    std::fputs(note.toLocal8Bit().constData(), stderr);
}

void makePrivateFolder(const QString &folder)
{
    const QByteArray parent = QFile::encodeName(QFileInfo(folder).absolutePath());
    if (!QDir().mkpath(QString::fromLocal8Bit(parent)))
        throw ProtectionError(QStringLiteral("Cannot create the folder %1").arg(folder));
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw ProtectionError(
            QStringLiteral("Cannot create the folder %1: %2").arg(folder, systemText(errno)));
}

// Writes a new random key under a temporary name and links it into place, so that two
// processes starting at once end up with the same key.
void createKey(const QString &keyPath)
{
    makePrivateFolder(QFileInfo(keyPath).absolutePath());
    const QByteArray finalPath = QFile::encodeName(keyPath);
    const QByteArray temporaryPath = finalPath + ".new." + QByteArray::number(::getpid());

    Key key;
    randombytes_buf(key.bytes, KeySize);
    ::unlink(temporaryPath.constData());
    const int fd = ::open(temporaryPath.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw ProtectionError(
            QStringLiteral("Cannot create the key file %1: %2").arg(keyPath, systemText(errno)));
    const bool written = writeWhole(fd, key.bytes, KeySize) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporaryPath.constData());
        throw ProtectionError(QStringLiteral("Cannot write the key file %1: %2")
                                  .arg(keyPath, systemText(writeErrno)));
    }
    const bool linked = ::link(temporaryPath.constData(), finalPath.constData()) == 0;
    const int linkErrno = errno;
    ::unlink(temporaryPath.constData());
    if (!linked && linkErrno != EEXIST)
        throw ProtectionError(
            QStringLiteral("Cannot store the key file %1: %2").arg(keyPath, systemText(linkErrno)));
}

// A key file that is not a key is kept under another name and replaced, so that passwords
// can be remembered again; something that is not a file at all is left for the user to see.
void loadOrCreateKey(Key &key)
{
    const QString keyPath = UserProtectionKeyPath();
    const QByteArray path = QFile::encodeName(keyPath);
    switch (readKey(path, key)) {
    case KeyFile::Valid:
        return;
    case KeyFile::NotRegular:
        throw keyFileRefused(keyPath);
    case KeyFile::NotAKey:
        reportReplacedKey(keyPath, moveAside(keyPath));
        break;
    case KeyFile::Missing:
        break;
    }
    createKey(keyPath);
    switch (readKey(path, key)) {
    case KeyFile::Valid:
        return;
    case KeyFile::NotRegular:
        throw keyFileRefused(keyPath);
    default:
        throw ProtectionError(QStringLiteral("The key file %1 is not usable").arg(keyPath));
    }
}

} // namespace

ProtectionError::ProtectionError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{}

QString UserProtectionKeyPath()
{
    return configHome() + QStringLiteral("/quillmere/protection.key");
}

qsizetype ProtectionOverhead()
{
    return qsizetype(NonceSize + MacSize);
}

QByteArray ProtectData(const QByteArray &plain)
{
    initialiseSodium();
    Key key;
    loadOrCreateKey(key);

    QByteArray sealed(qsizetype(NonceSize + MacSize) + plain.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, NonceSize);
    crypto_secretbox_easy(nonce + NonceSize,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          size_t(plain.size()), nonce, key.bytes);
    return sealed;
}

std::optional<QByteArray> UnprotectData(const QByteArray &protectedData)
{
    if (size_t(protectedData.size()) < NonceSize + MacSize || sodium_init() < 0)
        return std::nullopt;
    Key key;
    switch (readKey(QFile::encodeName(UserProtectionKeyPath()), key)) {
    case KeyFile::Valid:
        break;
    case KeyFile::NotRegular:
        throw keyFileRefused(UserProtectionKeyPath());
    default:
        return std::nullopt;
    }

    const auto *nonce = reinterpret_cast<const unsigned char *>(protectedData.constData());
    QByteArray plain(protectedData.size() - qsizetype(NonceSize + MacSize), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + NonceSize, size_t(protectedData.size()) - NonceSize,
                                   nonce, key.bytes) != 0)
        return std::nullopt;
    return plain;
}
