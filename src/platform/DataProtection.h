#pragma once

#include "platform/ProtectionError.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Protection of small secrets for the current user: libsodium's secretbox with a random
// 32-byte key that is created on first use and kept in the desktop's keyring, or where no
// keyring answers in a file of the user's own configuration folder, readable by that user
// alone (see KeyStore). The protected form is nonce + ciphertext.

// Throws ProtectionError when the key cannot be created or read: the keyring refuses, stays
// locked or does not answer in time, a file cannot be written. With a keyring, a key file
// from before moves into it: the file is removed once the keyring gives back the same key.
// A key file that is not a valid key (wrong size, someone else's) is renamed aside with the
// time and replaced by a new key, and a keyring item that holds no valid key is replaced;
// standard error reports either. A folder, FIFO, device or socket in the key file's place is
// refused: "File access denied - <key file>".
QByteArray ProtectData(const QByteArray &plain);

// Empty when the data was not protected with this user's key, is damaged, or the user has no
// key (yet, or any more); changes nothing. With a keyring, the key file's key is tried too
// (data protected before the keyring was used), and a key that the keyring does not give
// (none there, locked, refused, no answer in time) is reported on standard error. Throws
// ProtectionError only when something other than a regular file stands in the key file's
// place, as ProtectData does.
std::optional<QByteArray> UnprotectData(const QByteArray &protectedData);

// How many bytes protection adds to the data (nonce and authentication tag): protected data
// is always longer than this.
qsizetype ProtectionOverhead();
