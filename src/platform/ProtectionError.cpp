#include "platform/ProtectionError.h"

ProtectionError::ProtectionError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{}
