// KERNEL32 on POSIX: files opened for reading by handle. CreateFileA opens an
// existing regular file for reading (GENERIC_READ, OPEN_EXISTING, what the
// program asks for); other requests fail with ERROR_INVALID_PARAMETER. A share
// mode is a promise between Windows programs that POSIX does not keep: it is
// accepted and not enforced.

#include "../win32.h"
#include "file_io.h"
#include "host_path.h"
#include "regular_file.h"
#include "unique_fd.h"
#include "win32_error.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

using zor::posix::UniqueFd;

// The open files by handle. A handle is a number that is never given twice,
// so that a closed handle used again fails instead of reaching another file.
struct Handles {
    std::mutex mutex;
    std::map<std::uintptr_t, UniqueFd> files;
    std::uintptr_t next = 0x100;
};

Handles &TheHandles()
{
    static Handles handles;
    return handles;
}

// The descriptor of a handle, or -1 (with the last error set).
int DescriptorOf(HANDLE handle)
{
    Handles &handles = TheHandles();
    std::lock_guard lock(handles.mutex);
    auto found = handles.files.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == handles.files.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return found->second.Get();
}

} // namespace

extern "C" HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                                     DWORD dwCreationDisposition, DWORD, HANDLE hTemplateFile)
{
    if (lpFileName == nullptr || dwDesiredAccess != GENERIC_READ || dwCreationDisposition != OPEN_EXISTING ||
        hTemplateFile != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::optional<std::string> path = zor::posix::HostPath(lpFileName);
    if (!path)
        return INVALID_HANDLE_VALUE;
    UniqueFd fd = zor::posix::OpenRegularFileForReading(*path);
    if (!fd.Valid()) {
        zor::posix::SetLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    Handles &handles = TheHandles();
    std::lock_guard lock(handles.mutex);
    std::uintptr_t handle = handles.next;
    handles.next += 4;
    handles.files.emplace(handle, std::move(fd));
    return reinterpret_cast<HANDLE>(handle);
}

extern "C" BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = 0;
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int fd = DescriptorOf(hFile);
    if (fd < 0)
        return FALSE;
    ssize_t got = zor::posix::ReadFull(fd, static_cast<std::uint8_t *>(lpBuffer), nNumberOfBytesToRead);
    if (got < 0) {
        zor::posix::SetLastErrorFromErrno();
        return FALSE;
    }
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = static_cast<DWORD>(got);
    return TRUE;
}

extern "C" DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    int fd = DescriptorOf(hFile);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (fd >= 0)
            zor::posix::SetLastErrorFromErrno();
        return INVALID_FILE_SIZE;
    }
    auto size = static_cast<std::uint64_t>(info.st_size);
    if (lpFileSizeHigh != nullptr)
        *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    // As on Windows: a low part of all ones is an error only when the last
    // error says so.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject)
{
    Handles &handles = TheHandles();
    std::lock_guard lock(handles.mutex);
    auto found = handles.files.find(reinterpret_cast<std::uintptr_t>(hObject));
    if (found == handles.files.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    handles.files.erase(found);
    return TRUE;
}
