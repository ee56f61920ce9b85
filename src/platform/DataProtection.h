#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

// Protection of small secrets for the current user: libsodium's secretbox with a random
// 32-byte key that is created on first use in the user's own configuration folder,
// readable by that user alone. The protected form is nonce + ciphertext.
class ProtectionError : public std::runtime_error
{
public:
    explicit ProtectionError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The key file: $XDG_CONFIG_HOME/quillmere/protection.key, or ~/.config/quillmere/...
QString UserProtectionKeyPath();

// Throws ProtectionError when the key cannot be created or read. A key file that is not a
// valid key (wrong size, someone else's) is renamed aside with the time and replaced by a new
// key, which standard error reports. A folder, FIFO, device or socket in the key's place is
// refused: "File access denied - <key file>".
QByteArray ProtectData(const QByteArray &plain);

// Empty when the data was not protected with this user's key, is damaged, or the user
// has no key yet. Throws ProtectionError only when something other than a regular file
// stands in the key's place, as ProtectData does.
std::optional<QByteArray> UnprotectData(const QByteArray &protectedData);

// How many bytes protection adds to the data (nonce and authentication tag): protected data
// is always longer than this.
qsizetype ProtectionOverhead();
