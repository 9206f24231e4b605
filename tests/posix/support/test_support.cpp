/*
 * Shared helpers for the POSIX tests: scoped temporary folders, a working directory and
 * environment variables restored on destruction, whole-file reads and writes, reproducible test
 * data, packing through the encoder, and running code in a forked child under an alarm, a
 * file-size limit or an unprivileged user. RunUnprivileged and RunWithFileSizeLimit both build on
 * RunInChild, which reports either the child's exit code or the signal that ended it. Expand makes
 * the LZ calls in the order they need: open the source, then the destination, copy, then close
 * both.
 */
#include "test_support.h"

#include "src/platform/logic/szdd_encoder.h"
#include "src/platform/win32.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <signal.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zor::testing {

TempFolder::TempFolder()
{
    // TMPDIR is used when set and non-empty, else /tmp; mkdtemp replaces the trailing XXXXXX in
    // place, so `pattern` ends up naming the new folder.
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zor-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    // Errors land here and are ignored, so the destructor never throws.
    std::error_code ignored;
    // Folders a test made unreadable must be opened again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Gives the owner full rights on every folder reached, so remove_all can enter and empty
        // folders that a test locked.
        if (it->is_directory(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

CurrentDirectoryScope::CurrentDirectoryScope(const std::string &folder)
    : previous_(std::filesystem::current_path().string())
{
    // The previous directory was recorded before this change, so the destructor can go back to it.
    std::filesystem::current_path(folder);
}

CurrentDirectoryScope::~CurrentDirectoryScope()
{
    // Aborts rather than going on, since later tests would run in the wrong directory.
    if (chdir(previous_.c_str()) != 0)
        std::abort();
}

EnvironmentScope::EnvironmentScope(std::string name, const std::optional<std::string> &value) : name_(std::move(name))
{
    // Remembers the old value only if the variable existed, so the destructor can tell absent from
    // set.
    if (const char *old = std::getenv(name_.c_str()))
        previous_ = old;
    // An empty optional unsets the variable for the length of the scope.
    if (value)
        setenv(name_.c_str(), value->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

EnvironmentScope::~EnvironmentScope()
{
    // Restores the old value, or unsets the variable if it was absent before.
    if (previous_)
        setenv(name_.c_str(), previous_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

void WriteFile(const std::string &path, const Bytes &data)
{
    // Truncates any existing file; a failed open or write throws.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::optional<Bytes> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty optional instead of throwing, so callers can
    // tell a missing file from an empty one.
    if (!in)
        return std::nullopt;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> ListFolder(const std::string &path)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // Sorted so the result does not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

Bytes MixedData(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    static const char *const words[] = {"ZOR ", "setup ", "folder ", "install ", "the ", "\r\n", "expand ", "of "};
    Bytes data;
    data.reserve(size + 64);
    // Appends chunks until the size is reached, and the final resize trims the last chunk's
    // overshoot; the same seed always gives the same bytes.
    while (data.size() < size) {
        switch (random() % 4) {
        case 0: {
            // A run of one repeated byte, 1 to 300 long.
            data.insert(data.end(), 1 + random() % 300, static_cast<std::uint8_t>(random()));
            break;
        }
        case 1:
            // Forty words from the list, giving text that repeats often.
            for (int i = 0; i < 40; i++) {
                const char *word = words[random() % 8];
                data.insert(data.end(), word, word + std::char_traits<char>::length(word));
            }
            break;
        case 2:
            // 200 random bytes that do not compress.
            for (int i = 0; i < 200; i++)
                data.push_back(static_cast<std::uint8_t>(random()));
            break;
        default:
            // Once more than 5000 bytes exist, copies up to 400 of them from the last 5000; with
            // 6000 bytes and random() % 5000 giving 10, `from` is 5989 and the length is cut to at
            // most 11.
            if (data.size() > 5000) {
                std::size_t from = data.size() - 1 - random() % 5000;
                std::size_t length = std::min<std::size_t>(1 + random() % 400, data.size() - from);
                for (std::size_t i = 0; i < length; i++)
                    data.push_back(data[from + i]);
            }
            break;
        }
    }
    data.resize(size);
    return data;
}

Bytes Pack(const Bytes &data, std::uint8_t missingChar)
{
    // A packing failure throws, so no test goes on without a packed result.
    std::optional<Bytes> packed = zor::szdd::Compress(data, missingChar);
    if (!packed)
        throw std::runtime_error("cannot pack");
    return std::move(*packed);
}

ChildResult RunInChild(const std::function<int()> &body, unsigned seconds)
{
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("cannot fork");
    if (child == 0) {
        // The alarm ends a hung body with SIGALRM, reported as the signal; an exception from the
        // body leaves exit code 125.
        alarm(seconds);
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        // _exit ends the child at once, without running exit handlers or flushing stdio buffers
        // copied from the parent.
        _exit(code);
    }
    int status = 0;
    // Waits again whenever a signal interrupts waitpid.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for the child");
    }
    ChildResult result;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

std::optional<ChildResult> RunUnprivileged(const std::function<int()> &body)
{
    // Without root there are no privileges to drop, so the body runs in this process and its
    // return value is the exit code.
    if (geteuid() != 0)
        return ChildResult{body(), 0};
    constexpr int kCannotDrop = 90;
    ChildResult child = RunInChild([&] {
        // The group is set before the user, because after setuid the process could no longer
        // change its group; exit code 90 marks a failed drop.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return kCannotDrop;
        return body();
    });
    if (child.exitCode == kCannotDrop)
        return std::nullopt;
    return child;
}

ChildResult RunWithFileSizeLimit(std::uint64_t bytes, bool ignoreSignal, const std::function<int()> &body)
{
    return RunInChild([&] {
        // The signal setting and the soft and hard limits apply in the child only; exit code 100
        // means the limit could not be set.
        signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = bytes;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 100;
        return body();
    });
}

const char *Describe(HostileFile kind)
{
    switch (kind) {
    case HostileFile::Fifo:
        return "a FIFO";
    case HostileFile::SymlinkToDevZero:
        return "a symlink to /dev/zero";
    case HostileFile::SymlinkToDevUrandom:
        return "a symlink to /dev/urandom";
    case HostileFile::Socket:
        return "a socket";
    case HostileFile::Folder:
        return "a folder";
    case HostileFile::SymlinkLoop:
        return "a symlink loop";
    }
    // Reached only for a value outside the listed kinds.
    return "?";
}

void MakeHostileFile(HostileFile kind, const std::string &path)
{
    bool made = false;
    switch (kind) {
    case HostileFile::Fifo:
        made = mkfifo(path.c_str(), 0666) == 0;
        break;
    case HostileFile::SymlinkToDevZero:
        made = symlink("/dev/zero", path.c_str()) == 0;
        break;
    case HostileFile::SymlinkToDevUrandom:
        made = symlink("/dev/urandom", path.c_str()) == 0;
        break;
    case HostileFile::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must hold the path and its closing zero, which the memcpy copies too.
        if (path.size() >= sizeof address.sun_path)
            throw std::runtime_error("socket path too long: " + path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        // Binding creates the socket file at `path`, and it stays after the descriptor is closed.
        made = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            close(fd); // the socket file stays
        break;
    }
    case HostileFile::Folder:
        made = mkdir(path.c_str(), 0777) == 0;
        break;
    case HostileFile::SymlinkLoop:
        // A relative link whose target is its own file name, so resolving it loops back on itself.
        made = symlink(std::filesystem::path(path).filename().c_str(), path.c_str()) == 0;
        break;
    }
    // Any kind that could not be made throws, naming the kind and the path.
    if (!made)
        throw std::runtime_error(std::string("cannot make ") + Describe(kind) + " at " + path);
}

long Expand(const std::string &source, const std::string &destination)
{
    OFSTRUCT info;
    std::string from = source;
    std::string to = destination;
    // Both opens deny others writing; the source is opened for reading and the destination is
    // created for writing.
    INT in = LZOpenFileA(from.data(), &info, OF_READ | OF_SHARE_DENY_WRITE);
    // A negative LZ error from the source's open is returned as it is.
    if (in < 0)
        return in;
    INT out = LZOpenFileA(to.data(), &info, OF_CREATE | OF_WRITE | OF_SHARE_DENY_WRITE);
    // When the destination cannot be opened, the source is closed before its error is returned.
    if (out < 0) {
        LZClose(in);
        return out;
    }
    // The expanded size or a negative LZ error; both handles are closed whatever it returned.
    LONG result = LZCopy(in, out);
    LZClose(in);
    LZClose(out);
    return result;
}

} // namespace zor::testing
