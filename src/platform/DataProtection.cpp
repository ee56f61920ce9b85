#include "platform/DataProtection.h"

#include "platform/KeyStore.h"
#include "platform/StandardError.h"

#include <sodium.h>

namespace {

constexpr size_t NonceSize = crypto_secretbox_NONCEBYTES;
constexpr size_t MacSize = crypto_secretbox_MACBYTES;

void initialiseSodium()
{
    if (sodium_init() < 0)
        throw ProtectionError(QStringLiteral("The data protection library cannot start"));
}

// After the key file's key has reached the keyring, or when it is found there: the file goes,
// but only when the keyring gives back exactly its key.
void retireKeyFile(KeyFileStore &file, const ProtectionKey &keyringKey)
{
    ProtectionKey fileKey;
    QString problem;
    try {
        if (file.read(fileKey, problem) != StoredKey::Found || !(fileKey == keyringKey))
            return;
    } catch (const ProtectionError &) {
        return; // not a file: nothing of the key to retire, and nothing that stops the keyring
    }
    if (file.remove(problem))
        PrintNote(QStringLiteral("the key of the remembered password moved from %1 into the "
                                 "desktop's keyring; the file is removed.")
                      .arg(file.path()));
    else
        PrintNote(QStringLiteral("the key of the remembered password is now in the desktop's "
                                 "keyring, but %1 cannot be removed: %2.")
                      .arg(file.path(), problem));
}

// The key to seal with, from `store`, made there first when it holds none. With the keyring
// as the store, `keyFile` is the file where a key from before may lie: that key moves into
// the keyring, so that what it sealed still opens.
void keyForSealing(KeyStore &store, KeyFileStore *keyFile, ProtectionKey &key)
{
    QString problem;
    const StoredKey held = store.read(key, problem);
    if (held == StoredKey::Found) {
        if (keyFile)
            retireKeyFile(*keyFile, key);
        return;
    }
    if (held == StoredKey::NoAnswer)
        throw ProtectionError(
            QStringLiteral("The password is not remembered: %1 did not give its key: %2")
                .arg(store.name(), problem));

    ProtectionKey fresh;
    QString fileProblem;
    const bool fromFile = keyFile && keyFile->read(fresh, fileProblem) == StoredKey::Found;
    if (!fromFile)
        randombytes_buf(fresh.bytes, sizeof fresh.bytes);
    const QString replaced = held == StoredKey::NotAKey ? problem : QString();
    store.write(fresh);

    // Read back: what is sealed now must open later. Another program may have stored its key
    // first; that one then stands.
    QString readBack;
    if (store.read(key, readBack) != StoredKey::Found)
        throw ProtectionError(
            QStringLiteral("The password is not remembered: %1 does not give back the key just "
                           "stored%2")
                .arg(store.name(),
                     readBack.isEmpty() ? QString() : QStringLiteral(": ") + readBack));
    // (A key file that held no key says so itself, when it is kept aside.)
    if (!replaced.isEmpty() && keyFile)
        PrintNote(QStringLiteral("%1 held no valid key (%2); it holds another now. A password "
                                 "remembered under the old key must be typed again.")
                      .arg(store.name(), replaced));
    if (fromFile)
        retireKeyFile(*keyFile, key);
}

// `protectedData` opened with `key`, or nothing.
std::optional<QByteArray> open(const QByteArray &protectedData, const ProtectionKey &key)
{
    const auto *nonce = reinterpret_cast<const unsigned char *>(protectedData.constData());
    QByteArray plain(protectedData.size() - qsizetype(NonceSize + MacSize), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + NonceSize, size_t(protectedData.size()) - NonceSize,
                                   nonce, key.bytes) != 0)
        return std::nullopt;
    return plain;
}

void reportUnopened(const KeyringStore &keyring, StoredKey held, const QString &problem)
{
    QString what;
    switch (held) {
    case StoredKey::Found:
        what = QStringLiteral("the key in %1 does not open the remembered password")
                   .arg(keyring.name());
        break;
    case StoredKey::Missing:
        what = QStringLiteral("%1 gives no key for the remembered password (it holds none, or "
                              "it stayed locked)")
                   .arg(keyring.name());
        break;
    case StoredKey::NotAKey:
        what = QStringLiteral("%1 holds no valid key for the remembered password: %2")
                   .arg(keyring.name(), problem);
        break;
    case StoredKey::NoAnswer:
        what = QStringLiteral("%1 did not give the key of the remembered password: %2")
                   .arg(keyring.name(), problem);
        break;
    }
    PrintNote(what + QStringLiteral(". The password field stays empty; the next sign-in "
                                    "remembers the password again."));
}

} // namespace

qsizetype ProtectionOverhead()
{
    return qsizetype(NonceSize + MacSize);
}

QByteArray ProtectData(const QByteArray &plain)
{
    initialiseSodium();
    UserKeyStores stores = FindUserKeyStores();
    ProtectionKey key;
    if (stores.keyring)
        keyForSealing(*stores.keyring, &stores.file, key);
    else
        keyForSealing(stores.file, nullptr, key);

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
    UserKeyStores stores = FindUserKeyStores();
    ProtectionKey key;
    QString problem;
    StoredKey held = StoredKey::Missing;
    if (stores.keyring) {
        held = stores.keyring->read(key, problem);
        if (held == StoredKey::Found) {
            if (auto plain = open(protectedData, key))
                return plain;
        }
    }
    // The key file: the store where no keyring answers, and with a keyring the key of what was
    // sealed before the keyring was used (or in a session without one).
    QString fileProblem;
    if (stores.file.read(key, fileProblem) == StoredKey::Found) {
        if (auto plain = open(protectedData, key))
            return plain;
    }
    if (stores.keyring)
        reportUnopened(*stores.keyring, held, problem);
    return std::nullopt;
}
