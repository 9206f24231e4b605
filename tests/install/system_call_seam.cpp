/*
 * Sits between the program and fsync, close, rename and write. Each wrapper calls the real
 * function straight away unless recording is on or a failure is planned; in that case Note logs
 * the call, with the descriptor's path read from /proc/self/fd, and may return one errno. The
 * planned failure is then cleared, so it fires once. One mutex guards the call list and the
 * failure. The write gate runs after the real write, so a test can hold a copying process between
 * two writes.
 */
#include "system_call_seam.h"

#include <cerrno>
#include <climits>
#include <mutex>
#include <optional>
#include <unistd.h>

extern "C" {
int __real_fsync(int fd);
int __real_close(int fd);
int __real_rename(const char *from, const char *to);
ssize_t __real_write(int fd, const void *data, size_t size);
}

namespace zor::testing::seam {

namespace {

struct Failure {
    std::string what;
    std::function<bool(const std::string &, int)> match;
    int error = 0;
};

std::mutex mutex;
bool recording = false;
std::vector<Call> calls;
std::optional<Failure> failure;
int gateReady = -1;
int gateRelease = -1;

std::string PathOf(int fd)
{
    char buffer[PATH_MAX];
    // readlink does not add a terminator, so the returned length alone builds the string; a
    // descriptor with no link gives an empty path.
    ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer - 1);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

// Records the call and says whether it is to fail (with which errno).
int Note(const char *what, int fd, const std::string &path, const std::string &to = {})
{
    std::lock_guard lock(mutex);
    if (recording)
        calls.push_back({what, path, to});
    if (failure && failure->what == what && failure->match(path, fd)) {
        int error = failure->error;
        // Reset before returning, so only the first matching call fails and later calls of the
        // same kind go through.
        failure.reset();
        return error;
    }
    return 0;
}

bool Active()
{
    std::lock_guard lock(mutex);
    return recording || failure;
}

} // namespace

void StartRecording()
{
    std::lock_guard lock(mutex);
    calls.clear();
    recording = true;
}

std::vector<Call> StopRecording()
{
    std::lock_guard lock(mutex);
    recording = false;
    return std::move(calls);
}

void FailNext(const std::string &what, std::function<bool(const std::string &path, int fd)> match, int error)
{
    std::lock_guard lock(mutex);
    failure = Failure{what, std::move(match), error};
}

void ClearFailure()
{
    std::lock_guard lock(mutex);
    failure.reset();
}

void GateFirstWrite(int readyFd, int releaseFd)
{
    gateReady = readyFd;
    gateRelease = releaseFd;
}

} // namespace zor::testing::seam

using namespace zor::testing::seam;

extern "C" int __wrap_fsync(int fd)
{
    if (!Active())
        return __real_fsync(fd);
    // A failing fsync never reaches the system, and errno is set only on that path.
    if (int error = Note("fsync", fd, PathOf(fd))) {
        errno = error;
        return -1;
    }
    return __real_fsync(fd);
}

extern "C" int __wrap_close(int fd)
{
    if (!Active())
        return __real_close(fd);
    int error = Note("close", fd, PathOf(fd));
    // The real close runs even when a failure was planned, so the descriptor is released and only
    // the result and errno differ.
    int result = __real_close(fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return result;
}

extern "C" int __wrap_rename(const char *from, const char *to)
{
    if (!Active())
        return __real_rename(from, to);
    if (int error = Note("rename", -1, from, to)) {
        errno = error;
        return -1;
    }
    return __real_rename(from, to);
}

extern "C" ssize_t __wrap_write(int fd, const void *data, size_t size)
{
    ssize_t result = __real_write(fd, data, size);
    // Saved because the gate's own write and read, and PathOf's readlink, may change errno; the
    // caller must see the errno of its own write.
    const int savedErrno = errno;
    // Only descriptors numbered above both gate ends count, so lower descriptors such as the
    // standard streams pass freely. Clearing gateReady before signalling makes the gate fire once.
    if (gateReady >= 0 && fd > gateRelease && fd > gateReady) {
        const int ready = gateReady;
        gateReady = -1;
        char byte = 'w';
        __real_write(ready, &byte, 1);
        // Only EINTR retries the read; a byte, end of file or any other error ends the wait.
        while (read(gateRelease, &byte, 1) < 0 && errno == EINTR) {
        }
    }
    if (Active())
        Note("write", fd, PathOf(fd));
    errno = savedErrno;
    return result;
}
