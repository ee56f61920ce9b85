#include "platform/InOutError.h"

#include <cerrno>

InOutError::InOutError(int errorCode) : InOutError(errorCode, messageFor(errorCode)) {}

InOutError::InOutError(int errorCode, const QString &message)
    : std::runtime_error(message.toStdString()), m_errorCode(errorCode), m_message(message)
{}

InOutError InOutError::notARegularFile(const QString &fileName)
{
    return InOutError(EACCES, messageFor(EACCES) + QStringLiteral(" - ") + fileName);
}

QString InOutError::messageFor(int errorCode)
{
    switch (errorCode) {
    case ENOENT:
        return QStringLiteral("The specified file was not found");
    case ENOTDIR:
        // "%s" stands in the text as it is; it is not a placeholder that gets filled.
        return QStringLiteral("Invalid file name - %s");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Too many open files");
    case EACCES:
    case EPERM:
    case EISDIR:
        return QStringLiteral("File access denied");
    default:
        return QStringLiteral("I/O error %1").arg(errorCode);
    }
}
