#include "platform/KeyStore.h"

#include "platform/ExchangeInput.h"
#include "platform/FileWriting.h"
#include "platform/InOutError.h"
#include "platform/RegularFile.h"
#include "platform/Settings.h"
#include "platform/StandardError.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>
#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

static_assert(ProtectionKey::Size == crypto_secretbox_KEYBYTES);

namespace {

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

// The key file.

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
    PrintNote(QStringLiteral("the key file %1 was not a valid key; it is kept as %2 and a new key "
                             "was made. A password remembered under the old key must be typed "
                             "again.")
                  .arg(keyPath, aside));
}

// The first part of `folder`, from the root on, that exists but is not a folder; empty when
// there is none.
QString partThatIsNoFolder(const QString &folder)
{
    const QStringList parts = QDir::cleanPath(folder).split(QLatin1Char('/'));
    QString path;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        path = i == 0 ? parts.at(0) : path + QLatin1Char('/') + parts.at(i);
        if (path.isEmpty())
            continue; // the root, before the first separator
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return {};
        if (!S_ISDIR(info.st_mode))
            return path;
    }
    return {};
}

// Creates `folder` (mode 0700) and the folders it lies in, saying what is in the way when it
// cannot.
void makePrivateFolder(const QString &folder)
{
    const auto cannot = [&](const QString &why) {
        return ProtectionError(
            QStringLiteral("Cannot create the folder %1 for the key file: %2").arg(folder, why));
    };
    const QString blocking = partThatIsNoFolder(folder);
    if (!blocking.isEmpty()) {
        struct stat info;
        const bool isFile =
            ::stat(QFile::encodeName(blocking).constData(), &info) == 0 && S_ISREG(info.st_mode);
        throw cannot(isFile ? QStringLiteral("%1 is a file, not a folder").arg(blocking)
                            : QStringLiteral("%1 is not a folder").arg(blocking));
    }
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent))
        throw cannot(QStringLiteral("%1 cannot be created").arg(parent));
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        throw cannot(systemText(errno));
}

// The keyring.

// Runs `loop` until something quits it or the keyring's time is over. Input to the program's
// windows is dropped meanwhile, as during an exchange with the service; the windows go on
// painting. `answered` may already be true: then there is nothing to wait for.
void waitForKeyring(QEventLoop &loop, const bool &answered)
{
    if (answered)
        return;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(KeyringWaitLimit());
    const ExchangeInputGuard input;
    loop.exec();
}

QString noAnswerWithinLimit()
{
    return QStringLiteral("it did not answer within %1 s")
        .arg(double(KeyringWaitLimit().count()) / 1000.0);
}

struct KeychainAnswer
{
    bool answered = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
};

// Runs a keychain job and waits for its answer. A job that is given up on goes on by itself
// and deletes itself when it ends; its late answer reaches nobody.
KeychainAnswer runKeychainJob(QKeychain::Job *job)
{
    KeychainAnswer answer;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *finished) {
        answer.answered = true;
        answer.error = finished->error();
        answer.errorText = finished->errorString();
        if (const auto *reading = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
            answer.text = reading->textData();
        loop.quit();
    });
    job->setAutoDelete(true);
    job->start();
    waitForKeyring(loop, answer.answered);
    return answer;
}

// The names that are on the session bus or can be started there; empty when the bus does not
// answer.
QStringList namesOnTheBus(QDBusConnection &bus)
{
    QStringList names;
    int answers = 0;
    bool answered = false;
    QEventLoop loop;
    for (const char *method : {"ListNames", "ListActivatableNames"}) {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &loop);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &loop,
                         [&](QDBusPendingCallWatcher *finished) {
                             const QDBusPendingReply<QStringList> reply = *finished;
                             if (!reply.isError())
                                 names += reply.value();
                             if (++answers == 2) {
                                 answered = true;
                                 loop.quit();
                             }
                         });
    }
    waitForKeyring(loop, answered);
    return names;
}

// Which keyring answers on the session bus: "Secret Service" or "KWallet"; empty when none,
// and then `absence` says why.
QString findKeyring(QString &absence)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        absence = QStringLiteral("no session bus: DBUS_SESSION_BUS_ADDRESS is not set");
        return {};
    }
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        absence = QStringLiteral("not called on the main thread of a program with an event loop");
        return {};
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QStringList names = bus.isConnected() ? namesOnTheBus(bus) : QStringList();
    if (names.isEmpty()) {
        absence = QStringLiteral("the session bus does not answer");
        return {};
    }
    if (names.contains(QStringLiteral("org.freedesktop.secrets")))
        return QStringLiteral("Secret Service");
    if (names.contains(QStringLiteral("org.kde.kwalletd5")) ||
        names.contains(QStringLiteral("org.kde.kwalletd6")))
        return QStringLiteral("KWallet");
    absence = QStringLiteral("neither a Secret Service nor KWallet on the session bus");
    return {};
}

} // namespace

// ProtectionKey.

ProtectionKey::ProtectionKey()
{
    sodium_memzero(bytes, sizeof bytes);
}

ProtectionKey::~ProtectionKey()
{
    sodium_memzero(bytes, sizeof bytes);
}

bool ProtectionKey::operator==(const ProtectionKey &other) const
{
    return sodium_memcmp(bytes, other.bytes, sizeof bytes) == 0;
}

KeyStore::~KeyStore() = default;

// KeyFileStore.

KeyFileStore::KeyFileStore(QString path) : m_path(std::move(path)) {}

QString KeyFileStore::name() const
{
    return QStringLiteral("the key file %1").arg(m_path);
}

StoredKey KeyFileStore::read(ProtectionKey &into, QString &problem)
{
    const RegularFileOpen opened =
        OpenRegularFile(QFile::encodeName(m_path), O_RDONLY | O_NOFOLLOW);
    if (opened.notRegular)
        throw keyFileRefused(m_path);
    if (opened.fd < 0) {
        // A file where one of the folders should be: there is no key file.
        if (opened.error == ENOENT || opened.error == ENOTDIR)
            return StoredKey::Missing;
        problem = systemText(opened.error);
        return StoredKey::NotAKey;
    }
    struct stat info;
    const bool owned = ::fstat(opened.fd, &info) == 0 && info.st_uid == ::geteuid();
    const bool whole = owned && readWhole(opened.fd, into.bytes, size_t(ProtectionKey::Size));
    ::close(opened.fd);
    if (whole)
        return StoredKey::Found;
    problem = owned ? QStringLiteral("it does not hold exactly %1 bytes").arg(ProtectionKey::Size)
                    : QStringLiteral("it belongs to another user");
    return StoredKey::NotAKey;
}

void KeyFileStore::write(const ProtectionKey &key)
{
    ProtectionKey existing;
    QString problem;
    if (read(existing, problem) == StoredKey::NotAKey)
        reportReplacedKey(m_path, moveAside(m_path));
    makePrivateFolder(QFileInfo(m_path).absolutePath());
    QByteArray bytes(reinterpret_cast<const char *>(key.bytes), ProtectionKey::Size);
    try {
        // Two programs starting at once end up with the same key: the first one's.
        WriteWholeFile(m_path, bytes, ExistingFile::Keep);
    } catch (const InOutError &error) {
        sodium_memzero(bytes.data(), size_t(bytes.size()));
        throw ProtectionError(error.message());
    }
    sodium_memzero(bytes.data(), size_t(bytes.size()));
}

bool KeyFileStore::remove(QString &problem)
{
    if (::unlink(QFile::encodeName(m_path).constData()) == 0 || errno == ENOENT)
        return true;
    problem = systemText(errno);
    return false;
}

// KeyringStore.

KeyringStore::KeyringStore(QString backend) : m_backend(std::move(backend)) {}

QString KeyringStore::name() const
{
    return QStringLiteral("the desktop's keyring (%1)").arg(m_backend);
}

StoredKey KeyringStore::read(ProtectionKey &into, QString &problem)
{
    auto *job = new QKeychain::ReadPasswordJob(QLatin1String(KeyringServiceName));
    job->setKey(QLatin1String(KeyringKeyName));
    KeychainAnswer answer = runKeychainJob(job);
    if (!answer.answered) {
        problem = noAnswerWithinLimit();
        return StoredKey::NoAnswer;
    }
    if (answer.error == QKeychain::EntryNotFound)
        return StoredKey::Missing;
    if (answer.error != QKeychain::NoError) {
        problem = answer.errorText;
        return StoredKey::NoAnswer;
    }
    // Surrounding white space is no part of the key: a key stored by hand may end in a line end.
    QByteArray text = answer.text.trimmed().toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    const bool isKey = decoded && decoded.decoded.size() == ProtectionKey::Size;
    if (isKey)
        std::memcpy(into.bytes, decoded.decoded.constData(), size_t(ProtectionKey::Size));
    sodium_memzero(text.data(), size_t(text.size()));
    sodium_memzero(decoded.decoded.data(), size_t(decoded.decoded.size()));
    if (isKey)
        return StoredKey::Found;
    problem = QStringLiteral("its item does not hold the Base64 text of %1 bytes")
                  .arg(ProtectionKey::Size);
    return StoredKey::NotAKey;
}

void KeyringStore::write(const ProtectionKey &key)
{
    // A key is written only where the keyring gave none the client could use. Whatever items
    // with the client's names it holds go first: QtKeychain writes its item beside one whose
    // further attributes differ from its own (a key stored by hand without "type", an item of
    // another type), which would stay behind with a copy of what it held. Nothing to remove is
    // no failure, and a keyring that refuses refuses the write too.
    auto *clear = new QKeychain::DeletePasswordJob(QLatin1String(KeyringServiceName));
    clear->setKey(QLatin1String(KeyringKeyName));
    runKeychainJob(clear);

    QByteArray text =
        QByteArray(reinterpret_cast<const char *>(key.bytes), ProtectionKey::Size).toBase64();
    auto *job = new QKeychain::WritePasswordJob(QLatin1String(KeyringServiceName));
    job->setKey(QLatin1String(KeyringKeyName));
    job->setTextData(QString::fromLatin1(text));
    sodium_memzero(text.data(), size_t(text.size()));
    const KeychainAnswer answer = runKeychainJob(job);
    if (!answer.answered)
        throw ProtectionError(QStringLiteral("The password is not remembered: %1 did not store "
                                             "its key: %2")
                                  .arg(name(), noAnswerWithinLimit()));
    if (answer.error != QKeychain::NoError)
        throw ProtectionError(QStringLiteral("The password is not remembered: %1 did not store "
                                             "its key: %2")
                                  .arg(name(), answer.errorText));
}

QString UserProtectionKeyPath()
{
    return configHome() + QStringLiteral("/quillmere/protection.key");
}

std::chrono::milliseconds KeyringWaitLimit()
{
    return KeyringWaitSetting();
}

UserKeyStores FindUserKeyStores()
{
    UserKeyStores stores{nullptr, KeyFileStore(UserProtectionKeyPath())};
    QString absence;
    const QString keyring = findKeyring(absence);
    // Said once for each store, so that a run tells where its key is without repeating it.
    static bool keyringNamed = false;
    static bool fileNamed = false;
    if (!keyring.isEmpty()) {
        stores.keyring = std::make_unique<KeyringStore>(keyring);
        if (!std::exchange(keyringNamed, true))
            PrintNote(QStringLiteral("the key of the remembered password is kept in %1, item "
                                     "\"%2\" / \"%3\".")
                          .arg(stores.keyring->name(), QLatin1String(KeyringServiceName),
                               QLatin1String(KeyringKeyName)));
    } else if (!std::exchange(fileNamed, true)) {
        PrintNote(QStringLiteral("no desktop keyring answers (%1); the key of the remembered "
                                 "password is kept in %2.")
                      .arg(absence, stores.file.name()));
    }
    return stores;
}
