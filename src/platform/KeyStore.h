#pragma once

#include "platform/ProtectionError.h"

#include <QString>

#include <chrono>
#include <memory>

// Where the key that protects the remembered password is kept: the desktop's keyring
// (Secret Service, such as GNOME Keyring, or KWallet, through QtKeychain) when one answers on
// the session bus, else a file readable by the user alone.

// The key's 32 bytes, wiped when they are no longer needed.
struct ProtectionKey
{
    static constexpr qsizetype Size = 32;
    unsigned char bytes[Size];

    ProtectionKey();
    ~ProtectionKey();
    ProtectionKey(const ProtectionKey &) = delete;
    ProtectionKey &operator=(const ProtectionKey &) = delete;
    // In constant time.
    bool operator==(const ProtectionKey &other) const;
};

// What a store gave when asked for the key.
enum class StoredKey
{
    Found,
    Missing,
    // Something stands there that is not a key of ours: a file of the wrong size or someone
    // else's, a keyring item that holds no key.
    NotAKey,
    // The store gave no answer: the keyring refused, stayed locked or did not answer in time.
    NoAnswer,
};

class KeyStore
{
public:
    virtual ~KeyStore();

    // The store as messages name it: "the desktop's keyring (Secret Service)", "the key file
    // <path>".
    virtual QString name() const = 0;

    // The key, into `into` when Found; for NotAKey and NoAnswer `problem` says what is wrong.
    // Throws ProtectionError when something other than a regular file stands in the key
    // file's place.
    virtual StoredKey read(ProtectionKey &into, QString &problem) = 0;

    // Stores `key` in place of what the store holds. Throws ProtectionError.
    virtual void write(const ProtectionKey &key) = 0;
};

// The key file: $XDG_CONFIG_HOME/quillmere/protection.key, or ~/.config/quillmere/...
QString UserProtectionKeyPath();

// The key file, $XDG_CONFIG_HOME/quillmere/protection.key: 32 bytes, mode 0600, in a folder of
// mode 0700.
class KeyFileStore : public KeyStore
{
public:
    explicit KeyFileStore(QString path);

    QString name() const override;
    QString path() const { return m_path; }

    // A folder, FIFO, device or socket in the key's place is refused: "File access denied -
    // <key file>". A path on which part of the key's folder is a file holds no key file.
    StoredKey read(ProtectionKey &into, QString &problem) override;

    // Creates the key file, unless another process has made one meanwhile (whose key then
    // stands; read it back). A key file that is not a valid key is first kept under the name
    // <key file>.unusable-<date>-<time>, which standard error reports.
    void write(const ProtectionKey &key) override;

    // Removes the key file; false, with the reason in `problem`, when it cannot.
    bool remove(QString &problem);

private:
    QString m_path;
};

// One item in the desktop's keyring: service "Quillmere", key "protection-key", holding the
// key's Base64 text. Each call waits for the keyring in a nested event loop, with input to
// the program's windows dropped meanwhile (ExchangeInputGuard), at most KeyringWaitLimit();
// the keyring's own unlock prompt may show during that time.
class KeyringStore : public KeyStore
{
public:
    // `backend` names the keyring in messages: "Secret Service", "KWallet".
    explicit KeyringStore(QString backend);

    QString name() const override;
    StoredKey read(ProtectionKey &into, QString &problem) override;
    void write(const ProtectionKey &key) override;

private:
    QString m_backend;
};

inline constexpr const char *KeyringServiceName = "Quillmere";
inline constexpr const char *KeyringKeyName = "protection-key";

// How long a call waits for the keyring: the setting QUILLMERE_KEYRING_WAIT_MS, 60 s by default.
std::chrono::milliseconds KeyringWaitLimit();

// The stores for this user's key as things stand now. `keyring` is set when a keyring answers
// on the session bus: the session bus is the one DBUS_SESSION_BUS_ADDRESS names (none is ever
// started for the program), and on it a Secret Service or KWallet is running or can be
// started. Keyring calls need the program's event loop, so only the main thread of a program
// with an application object uses the keyring. `file` is the key file: the store where no
// keyring answers, and where a key from before the keyring was used may still lie. Standard
// error names the store in use the first time it is chosen.
struct UserKeyStores
{
    std::unique_ptr<KeyringStore> keyring;
    KeyFileStore file;
};
UserKeyStores FindUserKeyStores();
