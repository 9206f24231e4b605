// Files whose last close failed. A close can report a write that failed late
// (a network file system flushes then), and LZClose cannot say so to its
// caller: the file is remembered instead, by device and inode, and
// MoveFileExA refuses to move it into place.
#pragma once

#include "unique_fd.h"

#include <optional>
#include <sys/stat.h>

namespace zor::posix {

// Closes a descriptor that was written through. False (errno set) when the
// close failed; the file is then remembered.
bool CloseWrittenFile(UniqueFd &fd);

// The errno of the failed close of the file `info` describes, if it had one.
std::optional<int> FailedCloseOf(const struct stat &info);

// Forgets the file (deleted, or truncated to be written afresh).
void ForgetFailedClose(const struct stat &info);

} // namespace zor::posix
