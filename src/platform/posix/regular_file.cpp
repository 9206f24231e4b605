#include "regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace zor::posix {

bool MakeBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && ((flags & O_NONBLOCK) == 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0);
}

UniqueFd OpenRegularFileForReading(const std::string &path)
{
    // The name first, so that a device is not opened at all (opening one can
    // have effects of its own); then the descriptor, which no renaming in
    // between can change.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        errno = EACCES;
        return {};
    }
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno == ENXIO) // a socket
            errno = EACCES;
        return {};
    }
    if (fstat(fd.Get(), &info) != 0)
        return {};
    if (!S_ISREG(info.st_mode)) {
        errno = EACCES;
        return {};
    }
    if (!MakeBlocking(fd.Get()))
        return {};
    return fd;
}

UniqueFd OpenForWritingWithoutWaiting(const std::string &path, int flags, mode_t mode)
{
    UniqueFd fd(open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (fd.Valid() && !MakeBlocking(fd.Get()))
        return {};
    return fd;
}

} // namespace zor::posix
