#pragma once

#include <QString>

#include <stdexcept>

// What goes wrong when a secret is protected for the current user or its key is kept: the key
// cannot be made, stored or read, or something other than a regular file stands in the key
// file's place. Its message is shown to the user as it is.
class ProtectionError : public std::runtime_error
{
public:
    explicit ProtectionError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};
