// KERNEL32 on POSIX: the current directory, attributes, folders and files.

#include "../win32.h"
#include "durable_rename.h"
#include "failed_closes.h"
#include "host_path.h"
#include "temp_files.h"
#include "unique_fd.h"
#include "win32_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using zor::posix::FailedCloseOf;
using zor::posix::FileIdentity;
using zor::posix::FindTemporaryFile;
using zor::posix::FlushFile;
using zor::posix::FlushFoldersOfRename;
using zor::posix::ForgetTemporaryFile;
using zor::posix::HostPath;
using zor::posix::IsTheFileMade;
using zor::posix::SetLastErrorFromErrno;
using zor::posix::UniqueFd;
using zor::posix::Win32ErrorFromErrno;

// The prefix of GetTempFileNameA: at most three bytes, cut at a character
// boundary of UTF-8.
std::string TempPrefix(const char *prefix)
{
    std::string text = prefix != nullptr ? prefix : "";
    if (text.size() <= 3)
        return text;
    // The cut moves back over UTF-8 continuation bytes (10xxxxxx). For "ab€", with € as E2 82 AC
    // at bytes 2 to 4, text[3] is 0x82, so the cut drops to 2 and the result is "ab".
    std::size_t cut = 3;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        cut--;
    return text.substr(0, cut);
}

std::string TempName(const std::string &folder, const std::string &prefix, unsigned number)
{
    std::string name = folder;
    // The separator added follows the last one already in the folder: "/var/tmp" gets '/', while
    // "C:\tmp" or a name with neither gets '\'. An empty folder gets nothing.
    if (!name.empty() && name.back() != '\\' && name.back() != '/') {
        std::size_t lastSlash = name.find_last_of('/');
        std::size_t lastBackslash = name.find_last_of('\\');
        bool hostStyle =
            lastSlash != std::string::npos && (lastBackslash == std::string::npos || lastSlash > lastBackslash);
        name.push_back(hostStyle ? '/' : '\\');
    }
    char digits[16];
    // The number is upper-case hex without padding, so folder "/tmp", prefix "ab" and 0x1A2B give
    // "/tmp/ab1A2B.TMP".
    std::snprintf(digits, sizeof digits, "%X", number);
    return name + prefix + digits + ".TMP";
}

} // namespace

extern "C" DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::optional<std::string> cwd = zor::posix::CurrentDirectory();
    if (!cwd) {
        SetLastErrorFromErrno();
        return 0;
    }
    // A length that leaves no room for the terminator in a DWORD is refused.
    if (cwd->size() >= 0xFFFFFFFFu) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    auto needed = static_cast<DWORD>(cwd->size() + 1);
    // A missing or short buffer gets the size needed, counting the NUL; on success the length
    // without it is returned.
    if (lpBuffer == nullptr || nBufferLength < needed)
        return needed;
    std::memcpy(lpBuffer, cwd->c_str(), needed);
    return needed - 1;
}

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName)
{
    std::optional<std::string> path = HostPath(lpFileName);
    if (!path)
        return INVALID_FILE_ATTRIBUTES;
    struct stat info {};
    if (stat(path->c_str(), &info) != 0) {
        SetLastErrorFromErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(info.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    // Only the owner's write bit decides between NORMAL and READONLY for anything that is not a
    // folder.
    return (info.st_mode & S_IWUSR) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    std::optional<std::string> path = HostPath(lpPathName);
    if (!path)
        return FALSE;
    if (mkdir(path->c_str(), 0777) != 0) {
        SetLastErrorFromErrno();
        // ENOENT here means a missing parent, so it is reported as ERROR_PATH_NOT_FOUND.
        if (errno == ENOENT)
            SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI DeleteFileA(LPCSTR lpFileName)
{
    std::optional<std::string> path = HostPath(lpFileName);
    if (!path)
        return FALSE;
    struct stat info {};
    // lstat is used, so a symlink to a folder is unlinked rather than refused.
    bool known = lstat(path->c_str(), &info) == 0;
    if (known && S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(path->c_str()) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    zor::posix::ForgetTemporaryFile(*path);
    // The failed-close record is dropped only for the last link, since another name may still
    // reach the same inode.
    if (known && info.st_nlink <= 1)
        zor::posix::ForgetFailedClose(info);
    return TRUE;
}

extern "C" BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags)
{
    if (lpNewFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::optional<std::string> from = HostPath(lpExistingFileName);
    if (!from)
        return FALSE;
    std::optional<std::string> to = HostPath(lpNewFileName);
    if (!to)
        return FALSE;
    const bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
    const bool writeThrough = (dwFlags & MOVEFILE_WRITE_THROUGH) != 0;

    if (replace) {
        // Neither a folder nor a read-only file is replaced. A symlink is
        // replaced itself, whatever it leads to.
        struct stat info {};
        if ((stat(to->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) ||
            (lstat(to->c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }

    // The file that moves, opened without following a symlink: it is flushed
    // from there, and a temporary file of ours must still be the one made.
    std::optional<FileIdentity> made = FindTemporaryFile(*from);
    UniqueFd source;
    struct stat sourceInfo {};
    bool sourceKnown;
    if (made || writeThrough) {
        // O_NOFOLLOW makes a symlink fail with ELOOP. O_NONBLOCK and O_NOCTTY keep the open from
        // waiting on a FIFO or taking a terminal.
        source.Reset(open(from->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        sourceKnown = source.Valid() && fstat(source.Get(), &sourceInfo) == 0;
        if (made && !(sourceKnown && IsTheFileMade(sourceInfo, *made))) {
            // A symlink, or a file other than the one made, gives ERROR_ACCESS_DENIED; other open
            // failures map their errno.
            SetLastError(source.Valid() || errno == ELOOP ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno));
            return FALSE;
        }
    } else {
        sourceKnown = lstat(from->c_str(), &sourceInfo) == 0;
    }
    // A file whose last close failed is refused with that close's errno, so a partly written file
    // is not moved into place.
    if (std::optional<int> error = sourceKnown ? FailedCloseOf(sourceInfo) : std::nullopt) {
        SetLastError(Win32ErrorFromErrno(*error));
        return FALSE;
    }
    // source is open whenever writeThrough set sourceKnown, and only regular files are flushed.
    if (writeThrough && sourceKnown && S_ISREG(sourceInfo.st_mode) && !FlushFile(source.Get())) {
        SetLastErrorFromErrno();
        return FALSE;
    }

    // The name is checked again just before it is renamed, as what it leads
    // to may have changed while the file was flushed.
    struct stat named {};
    if (made && (lstat(from->c_str(), &named) != 0 || !IsTheFileMade(named, *made))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }

    int result;
    if (replace) {
        result = rename(from->c_str(), to->c_str());
    } else {
        // RENAME_NOREPLACE checks and renames in one step, failing with EEXIST when the target
        // exists.
        result = renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: a plain check before renaming.
            struct stat info {};
            if (lstat(to->c_str(), &info) == 0) {
                errno = EEXIST;
                result = -1;
            } else {
                result = rename(from->c_str(), to->c_str());
            }
        }
    }
    if (result != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    if (made) {
        // The record is dropped before the final check, so the name is no longer treated as ours
        // even when the check refuses it.
        ForgetTemporaryFile(*from);
        // Someone who can write in the folder could still have put something
        // else under the name between the check and the rename: it is not
        // left in place as the moved file.
        struct stat moved {};
        if (lstat(to->c_str(), &moved) != 0 || !IsTheFileMade(moved, *made)) {
            unlink(to->c_str());
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // Folders are flushed only after the rename succeeded and, for a made file, was verified.
    if (writeThrough && !FlushFoldersOfRename(*from, *to)) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

extern "C" UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName)
{
    if (lpPathName == nullptr || lpTempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string folder = lpPathName;
    const std::string prefix = TempPrefix(lpPrefixString);

    auto deliver = [&](unsigned number) {
        std::string name = TempName(folder, prefix, number);
        // The name and its NUL must fit in MAX_PATH bytes.
        if (name.size() + 1 > MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return false;
        }
        std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
        return true;
    };

    // A number from the caller only names the file: its low 16 bits are used, nothing is created,
    // and the whole uUnique is returned (0x12345 gives "…2345.TMP" and returns 0x12345).
    if (uUnique != 0)
        return deliver(uUnique & 0xFFFFu) ? uUnique : 0;

    // The time, the process id and a per-thread call count give each call its own start, each call
    // moving it by 7919. From there numbers rise by one modulo 0x10000, and zero is skipped.
    auto seed = static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(getpid()) * 40503u;
    static thread_local unsigned calls = 0;
    unsigned number = (seed + 7919u * ++calls) & 0xFFFFu;
    // At most 0xFFFF numbers are tried, and a skipped zero counts among them.
    for (unsigned attempt = 0; attempt < 0xFFFFu; attempt++, number = (number + 1) & 0xFFFFu) {
        if (number == 0)
            continue;
        if (!deliver(number))
            return 0;
        // The name is converted after each formatting because deliver writes it in the Win32 form.
        std::optional<std::string> path = HostPath(lpTempFileName);
        if (!path)
            return 0;
        // Only EEXIST moves on to the next number; any other failure ends the search.
        if (zor::posix::CreateTemporaryFile(*path))
            return number;
        if (errno != EEXIST) {
            SetLastErrorFromErrno();
            // A missing or non-folder directory is reported as ERROR_DIRECTORY.
            if (errno == ENOENT || errno == ENOTDIR)
                SetLastError(ERROR_DIRECTORY);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
