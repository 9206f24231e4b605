// Opening files without being held up by what is not a regular file.
#pragma once

#include "unique_fd.h"

#include <string>
#include <sys/types.h>

namespace zor::posix {

// Opens a regular file for reading. Anything else (a FIFO, a device, a socket,
// a folder, a symlink loop) is refused at once: a device is not even opened
// when it can be told from its name, an open never waits (O_NONBLOCK), and what
// was opened is checked before it is used. The descriptor returned blocks as
// usual. Invalid with errno set (EACCES for what is not a regular file).
UniqueFd OpenRegularFileForReading(const std::string &path);

// Opens for writing (O_WRONLY or O_RDWR in `flags`, with O_CREAT and O_TRUNC
// as given) without waiting: a FIFO without a reader fails with ENXIO instead
// of hanging, and a terminal never becomes the controlling one. The
// descriptor returned blocks as usual.
UniqueFd OpenForWritingWithoutWaiting(const std::string &path, int flags, mode_t mode);

// Clears O_NONBLOCK. False with errno set.
bool MakeBlocking(int fd);

} // namespace zor::posix
