#include "service/Credentials.h"

#include "platform/DataProtection.h"
#include "platform/InOutError.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    // Closes now, so that a failing close is reported like any other write failure.
    void closeOrThrow()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            throw InOutError(errno);
    }

private:
    int m_fd;
};

QByteArray nativeName(const QString &fileName)
{
    return QFile::encodeName(fileName);
}

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw InOutError(errno);
        done += n;
    }
}

QByteArray readAll(int fd)
{
    QByteArray content;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw InOutError(errno);
        if (n == 0)
            return content;
        content.append(buffer, n);
    }
}

QByteArray lastLine(const QByteArray &content)
{
    QByteArray line;
    QByteArray result;
    qsizetype i = 0;
    while (i < content.size()) { // each pass reads one line, as long as the file has more
        line.clear();
        while (i < content.size()) {
            const char c = content.at(i++);
            if (c == '\n')
                break;
            if (c == '\r') {
                if (i < content.size() && content.at(i) == '\n') {
                    ++i;
                    break;
                }
                continue; // a carriage return on its own is dropped
            }
            line.append(c);
        }
        result = line;
    }
    return result;
}

} // namespace

void SaveTextLine(const QString &fileName, const QString &text)
{
    const QByteArray name = nativeName(fileName);
    FileDescriptor file(::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (file.get() < 0)
        throw InOutError(errno);
    writeAll(file.get(), text.toLocal8Bit() + "\r\n");
    if (::fsync(file.get()) != 0 && errno != EINVAL)
        throw InOutError(errno);
    file.closeOrThrow();
}

QString LoadLastTextLine(const QString &fileName)
{
    const QByteArray name = nativeName(fileName);
    FileDescriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw InOutError(errno);
    const QByteArray content = readAll(file.get());
    return QString::fromLocal8Bit(lastLine(content));
}

QString ProtectPassword(const QString &password)
{
    if (password.isEmpty())
        return {};
    return QString::fromLatin1(ProtectData(password.toUtf8()).toBase64());
}

QString UnprotectPassword(const QString &line)
{
    if (line.isEmpty())
        return {};
    const auto decoded =
        QByteArray::fromBase64Encoding(line.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || line.contains(QLatin1Char('\n')))
        return line;
    const std::optional<QByteArray> plain = UnprotectData(*decoded);
    if (!plain)
        return line;
    return QString::fromUtf8(*plain);
}
