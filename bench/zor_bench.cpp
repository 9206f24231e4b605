// Timing and memory harness for bench/run.
//
//     zor-bench expand ours|libmspack SOURCE DEST REPEATS   expansions of SOURCE into DEST
//     zor-bench copy SOURCE DEST REPEATS                    copies with copy_file_range
//     zor-bench peak ours|libmspack SOURCE DEST             one expansion; peak RSS in KB
//     zor-bench command REPEATS PROGRAM ARGS...             runs of a program
//
// The timed modes print "<wall seconds> <CPU seconds>" on one line: the best
// of the repeats for each (CPU time is user plus system, of this process or
// of the program run). Before each repeat DEST is removed and the file
// system's dirty pages are written out, untimed, so that no repeat pays for
// the writing back of an earlier one. Failures go to standard error with a
// non-zero exit.

#include "src/platform/win32.h"

#include <mspack.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
    double wall = 1e30;
    double cpu = 1e30;

    void Keep(double w, double c)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double CpuSeconds(const rusage &usage)
{
    auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double OwnCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

// Removes DEST and writes out the dirty pages of the file system it is on.
void Settle(const std::string &destination)
{
    unlink(destination.c_str());
    std::string folder = destination.substr(0, destination.find_last_of('/') + 1);
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

bool ExpandOurs(const std::string &source, const std::string &destination)
{
    OFSTRUCT info;
    std::string from = source;
    std::string to = destination;
    INT in = LZOpenFileA(from.data(), &info, OF_READ | OF_SHARE_DENY_WRITE);
    if (in < 0)
        return false;
    INT out = LZOpenFileA(to.data(), &info, OF_CREATE | OF_WRITE | OF_SHARE_DENY_WRITE);
    if (out < 0) {
        LZClose(in);
        return false;
    }
    LONG copied = LZCopy(in, out);
    LZClose(in);
    LZClose(out);
    return copied >= 0;
}

bool ExpandLibmspack(const std::string &source, const std::string &destination)
{
    msszdd_decompressor *decompressor = mspack_create_szdd_decompressor(nullptr);
    if (decompressor == nullptr)
        return false;
    int error = decompressor->decompress(decompressor, const_cast<char *>(source.c_str()),
                                         const_cast<char *>(destination.c_str()));
    mspack_destroy_szdd_decompressor(decompressor);
    return error == MSPACK_ERR_OK;
}

// The plain copy that expansion is measured against: the kernel copies from
// file to file, page cache to page cache.
bool CopyFile(const std::string &source, const std::string &destination)
{
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    int out = open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    struct stat info {};
    bool ok = out >= 0 && fstat(in, &info) == 0;
    for (off_t left = info.st_size; ok && left > 0;) {
        ssize_t copied = copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(left), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        ok = copied > 0;
        left -= copied;
    }
    close(in);
    ok = (out < 0 || close(out) == 0) && ok;
    return ok;
}

bool Expand(const std::string &tool, const std::string &source, const std::string &destination)
{
    if (tool == "ours")
        return ExpandOurs(source, destination);
    if (tool == "libmspack")
        return ExpandLibmspack(source, destination);
    std::fprintf(stderr, "zor-bench: unknown tool %s\n", tool.c_str());
    std::exit(2);
}

int Fail(const char *what)
{
    std::fprintf(stderr, "zor-bench: %s\n", what);
    return 1;
}

template <typename Action> int TimeRepeats(int repeats, const std::string &destination, Action action)
{
    Times best;
    for (int i = 0; i < repeats; i++) {
        Settle(destination);
        double cpu = OwnCpuSeconds();
        auto start = Clock::now();
        if (!action())
            return Fail("the timed action failed");
        best.Keep(Seconds(Clock::now() - start), OwnCpuSeconds() - cpu);
    }
    std::printf("%.6f %.6f\n", best.wall, best.cpu);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 6 && std::strcmp(argv[1], "expand") == 0) {
        std::string tool = argv[2], source = argv[3], destination = argv[4];
        return TimeRepeats(std::atoi(argv[5]), destination, [&] { return Expand(tool, source, destination); });
    }
    if (argc == 5 && std::strcmp(argv[1], "copy") == 0) {
        std::string source = argv[2], destination = argv[3];
        return TimeRepeats(std::atoi(argv[4]), destination, [&] { return CopyFile(source, destination); });
    }
    if (argc == 5 && std::strcmp(argv[1], "peak") == 0) {
        if (!Expand(argv[2], argv[3], argv[4]))
            return Fail("expansion failed");
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%ld\n", usage.ru_maxrss);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "command") == 0) {
        int repeats = std::atoi(argv[2]);
        Times best;
        for (int i = 0; i < repeats; i++) {
            auto start = Clock::now();
            pid_t child = fork();
            if (child == 0) {
                execvp(argv[3], argv + 3);
                _exit(127);
            }
            int status = 0;
            rusage usage{};
            if (child < 0 || wait4(child, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                return Fail("the command failed");
            best.Keep(Seconds(Clock::now() - start), CpuSeconds(usage));
        }
        std::printf("%.6f %.6f\n", best.wall, best.cpu);
        return 0;
    }
    return Fail("usage: zor-bench expand|copy|peak|command ...");
}
