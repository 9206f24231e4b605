/*
 * Keeps the device, inode and errno of files whose close failed, in a ring of 16 entries under one
 * mutex. CloseWrittenFile stats the descriptor before closing, so the identity is still known
 * afterwards. FailedCloseOf and ForgetFailedClose scan every entry for a used one matching a stat.
 */
#include "failed_closes.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <mutex>

namespace zor::posix {

namespace {

struct FailedClose {
    dev_t device = 0;
    ino_t inode = 0;
    int error = 0;
    bool used = false;
};

// The most recent failures; an older one gives way when it is full.
std::array<FailedClose, 16> failures;
std::size_t next = 0;
std::mutex failuresMutex;

bool Matches(const FailedClose &entry, const struct stat &info)
{
    return entry.used && entry.device == info.st_dev && entry.inode == info.st_ino;
}

} // namespace

bool CloseWrittenFile(UniqueFd &fd)
{
    struct stat info {};
    // The stat comes before Close because the descriptor is gone afterwards; if it fails, the
    // close failure cannot be recorded.
    bool known = fd.Valid() && fstat(fd.Get(), &info) == 0;
    if (fd.Close() == 0)
        return true;
    int error = errno;
    if (known) {
        std::lock_guard lock(failuresMutex);
        failures[next] = {info.st_dev, info.st_ino, error, true};
        // After slot 15 comes slot 0, replacing the oldest entry.
        next = (next + 1) % failures.size();
    }
    errno = error;
    return false;
}

std::optional<int> FailedCloseOf(const struct stat &info)
{
    std::lock_guard lock(failuresMutex);
    for (const FailedClose &entry : failures) {
        if (Matches(entry, info))
            return entry.error;
    }
    return std::nullopt;
}

void ForgetFailedClose(const struct stat &info)
{
    std::lock_guard lock(failuresMutex);
    for (FailedClose &entry : failures) {
        if (Matches(entry, info))
            entry.used = false;
    }
}

} // namespace zor::posix
