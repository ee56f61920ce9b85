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

// Throws ProtectionError when the key cannot be created or read.
QByteArray ProtectData(const QByteArray &plain);

// Empty when the data was not protected with this user's key, is damaged, or the user
// has no key yet. Never throws.
std::optional<QByteArray> UnprotectData(const QByteArray &protectedData);
