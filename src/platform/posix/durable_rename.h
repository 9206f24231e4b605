// Making a rename survive a power cut: the file's content reaches the disk
// before its new name replaces the old one (FlushFile, then rename), and the
// folders after (FlushFoldersOfRename).
#pragma once

#include <string>

namespace zor::posix {

// Flushes a file's content to the disk (fsync). True when done, or when the
// file system has no flushing for it (EINVAL); false with errno set.
bool FlushFile(int fd);

// The folder part of a host path ("." for a bare name, "/" at the root).
std::string FolderOf(const std::string &path);

// Flushes the folder that a rename wrote into, and the one it left when that
// is another, so that the new name is on the disk. Same results as FlushFile.
bool FlushFoldersOfRename(const std::string &from, const std::string &to);

} // namespace zor::posix
