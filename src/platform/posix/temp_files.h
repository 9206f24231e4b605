// The temporary files this process made (GetTempFileNameA): created under a
// name no one else held, removed when a catchable termination signal ends the
// process, and only ever written or moved as the very file made.
#pragma once

#include "unique_fd.h"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace zor::posix {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
};

// True when `info` (of what a name leads to now) is the file made: a regular
// file, the same device, inode and owner, and no other name for it.
bool IsTheFileMade(const struct stat &info, FileIdentity made);

// Creates `path` as a new empty file (O_EXCL: an existing name or a symlink
// there fails with EEXIST) and records it. Recording comes first, with the
// termination signals blocked on this thread, so that no file is ever made
// without its record. The table has room for kCapacity files; when it is full
// of files that still exist, the call fails with EMFILE. False with errno set.
bool CreateTemporaryFile(const std::string &path);
inline constexpr int kTemporaryFileCapacity = 64;

// What was recorded for `path`, if it is a temporary file of ours.
std::optional<FileIdentity> FindTemporaryFile(const std::string &path);

// Forgets `path` (deleted, or moved elsewhere).
void ForgetTemporaryFile(const std::string &path);

// Opens the temporary file recorded at `path` for writing (`accessMode` is
// O_WRONLY or O_RDWR) and truncates it when asked, but only once the open
// file has been checked to be the one made: a symlink put in its place is not
// followed (O_NOFOLLOW), and another file (a hard link to something else, a
// FIFO) is refused before anything is truncated or written. Invalid with errno
// set (EACCES when the name leads elsewhere).
UniqueFd ReopenTemporaryFile(const std::string &path, FileIdentity made, int accessMode, bool truncate);

// For a signal handler: removes each recorded file of this process that its
// name still leads to. Takes no lock and allocates nothing.
void RemoveTemporaryFilesOnSignal();

} // namespace zor::posix
