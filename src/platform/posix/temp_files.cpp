#include "temp_files.h"

#include "regular_file.h"
#include "signal_cleanup.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace zor::posix {

namespace {

enum SlotState : int { kFree, kFilling, kRecorded };

// Fixed storage, so that a signal handler can walk it: the handler reads a
// slot only once its state says it is recorded.
struct Slot {
    std::atomic<int> state{kFree};
    pid_t owner = 0;
    FileIdentity made;
    char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);

std::array<Slot, kTemporaryFileCapacity> slots;
std::mutex tableMutex; // between threads; the signal handler takes none

bool StillThere(const Slot &slot)
{
    struct stat info {};
    return lstat(slot.path, &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// A free slot, making room by forgetting files that are gone. Under the lock.
Slot *FreeSlot()
{
    for (Slot &slot : slots) {
        if (slot.state.load() == kFree)
            return &slot;
    }
    Slot *found = nullptr;
    for (Slot &slot : slots) {
        if (slot.state.load() == kRecorded && !StillThere(slot)) {
            slot.state.store(kFree);
            if (found == nullptr)
                found = &slot;
        }
    }
    return found;
}

} // namespace

bool IsTheFileMade(const struct stat &info, FileIdentity made)
{
    return S_ISREG(info.st_mode) && info.st_dev == made.device && info.st_ino == made.inode &&
           info.st_uid == made.owner && info.st_nlink == 1;
}

bool CreateTemporaryFile(const std::string &path)
{
    if (path.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    InstallTemporaryFileCleanup();
    CleanupSignalsBlocked blocked;
    std::lock_guard lock(tableMutex);
    Slot *slot = FreeSlot();
    if (slot == nullptr) {
        errno = EMFILE;
        return false;
    }
    slot->state.store(kFilling);
    std::memcpy(slot->path, path.c_str(), path.size() + 1);
    slot->owner = getpid();

    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    struct stat info {};
    if (!fd.Valid() || fstat(fd.Get(), &info) != 0) {
        int error = errno;
        if (fd.Valid())
            unlink(path.c_str());
        slot->state.store(kFree);
        errno = error;
        return false;
    }
    // An older record of the same name is of a file that is gone.
    for (Slot &other : slots) {
        if (&other != slot && other.state.load() == kRecorded && path == other.path)
            other.state.store(kFree);
    }
    slot->made = {info.st_dev, info.st_ino, info.st_uid};
    slot->state.store(kRecorded, std::memory_order_release);
    return true;
}

std::optional<FileIdentity> FindTemporaryFile(const std::string &path)
{
    std::lock_guard lock(tableMutex);
    for (const Slot &slot : slots) {
        if (slot.state.load() == kRecorded && path == slot.path)
            return slot.made;
    }
    return std::nullopt;
}

void ForgetTemporaryFile(const std::string &path)
{
    std::lock_guard lock(tableMutex);
    for (Slot &slot : slots) {
        if (slot.state.load() == kRecorded && path == slot.path)
            slot.state.store(kFree);
    }
}

UniqueFd ReopenTemporaryFile(const std::string &path, FileIdentity made, int accessMode, bool truncate)
{
    UniqueFd fd(open(path.c_str(), accessMode | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno == ELOOP || errno == ENXIO) // a symlink, or a FIFO without a reader
            errno = EACCES;
        return {};
    }
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0)
        return {};
    if (!IsTheFileMade(info, made)) {
        errno = EACCES;
        return {};
    }
    if ((truncate && ftruncate(fd.Get(), 0) != 0) || !MakeBlocking(fd.Get()))
        return {};
    return fd;
}

void RemoveTemporaryFilesOnSignal()
{
    const pid_t self = getpid(); // a forked child leaves its parent's files alone
    for (const Slot &slot : slots) {
        if (slot.state.load(std::memory_order_acquire) != kRecorded || slot.owner != self)
            continue;
        struct stat info {};
        if (lstat(slot.path, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == slot.made.device &&
            info.st_ino == slot.made.inode)
            unlink(slot.path);
    }
}

} // namespace zor::posix
