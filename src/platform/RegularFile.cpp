#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isOtherThanRegular(const struct stat &info, bool followsLinks)
{
    if (S_ISREG(info.st_mode))
        return false;
    return followsLinks || !S_ISLNK(info.st_mode);
}

} // namespace

RegularFileOpen OpenRegularFile(const QByteArray &path, int flags, mode_t mode)
{
    const bool followsLinks = (flags & O_NOFOLLOW) == 0;
    struct stat info;
    const int found =
        followsLinks ? ::stat(path.constData(), &info) : ::lstat(path.constData(), &info);
    if (found == 0 && isOtherThanRegular(info, followsLinks))
        return {-1, EACCES, true};

    const int fd = ::open(path.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0)
        return {-1, errno, false};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {-1, EACCES, true};
    }
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags != -1)
        ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);
    return {fd, 0, false};
}
