/*
 * Provides fsync helpers for a file and for the folders a rename touched. FlushFoldersOfRename
 * finds each folder with FolderOf and opens it read-only to fsync it. The source folder is flushed
 * only when it differs from the target.
 */
#include "durable_rename.h"

#include "unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zor::posix {

namespace {

bool FlushFolder(const std::string &folder)
{
    UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.Valid() && FlushFile(fd.Get());
}

} // namespace

bool FlushFile(int fd)
{
    // An interrupted fsync is retried.
    while (fsync(fd) != 0) {
        // EINVAL counts as success.
        if (errno == EINVAL)
            return true;
        if (errno != EINTR)
            return false;
    }
    return true;
}

std::string FolderOf(const std::string &path)
{
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool FlushFoldersOfRename(const std::string &from, const std::string &to)
{
    const std::string target = FolderOf(to);
    const std::string origin = FolderOf(from);
    return FlushFolder(target) && (origin == target || FlushFolder(origin));
}

} // namespace zor::posix
