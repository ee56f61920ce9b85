#pragma once

#include <QString>

#include <stdexcept>

// A failed file operation. It carries the system's error number (errno) and the message
// that the user's error report shows for it.
class InOutError : public std::runtime_error
{
public:
    explicit InOutError(int errorCode);
    int errorCode() const { return m_errorCode; }
    QString message() const { return m_message; }

    // The report's text for an error number:
    //   file not found       "The specified file was not found"
    //   path not found       "Invalid file name - %s"
    //   too many open files  "Too many open files"
    //   access denied        "File access denied"
    //   anything else        "I/O error <number>"
    static QString messageFor(int errorCode);

private:
    int m_errorCode;
    QString m_message;
};
