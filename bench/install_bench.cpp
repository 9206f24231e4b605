// What writing through costs an install: setup's steps for one payload file
// (GetTempFileNameA, LZOpenFileA, LZCopy, LZClose, MoveFileExA over the
// installed file) with MOVEFILE_WRITE_THROUGH and without, alternately.
//
//     zor-install-bench SOURCE FOLDER REPEATS
//
// Prints, in seconds, the best wall time and the best CPU time (user and
// system) with write-through, then the same without. The disk is synced,
// untimed, before every run, so that neither pays for the other's writes.

#include "src/platform/win32.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool Install(const std::string &source, const std::string &folder, DWORD flags)
{
    char temporary[MAX_PATH];
    if (GetTempFileNameA(folder.c_str(), "zor", 0, temporary) == 0)
        return false;
    OFSTRUCT info;
    std::string from = source;
    INT in = LZOpenFileA(from.data(), &info, OF_READ | OF_SHARE_DENY_WRITE);
    INT out = LZOpenFileA(temporary, &info, OF_CREATE | OF_WRITE | OF_SHARE_DENY_WRITE);
    LONG copied = in >= 0 && out >= 0 ? LZCopy(in, out) : -1;
    LZClose(in);
    LZClose(out);
    const std::string destination = folder + "/ZOR.exe";
    if (copied < 0 || !MoveFileExA(temporary, destination.c_str(), MOVEFILE_REPLACE_EXISTING | flags)) {
        DeleteFileA(temporary);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: zor-install-bench SOURCE FOLDER REPEATS\n");
        return 2;
    }
    const int repeats = std::atoi(argv[3]);
    double best[2][2] = {{1e30, 1e30}, {1e30, 1e30}}; // [with, without][wall, CPU]
    for (int i = 0; i < repeats; i++) {
        for (int without = 0; without < 2; without++) {
            sync();
            double wall = WallSeconds();
            double cpu = CpuSeconds();
            if (!Install(argv[1], argv[2], without != 0 ? 0 : MOVEFILE_WRITE_THROUGH)) {
                std::fprintf(stderr, "zor-install-bench: the install failed\n");
                return 1;
            }
            best[without][0] = std::min(best[without][0], WallSeconds() - wall);
            best[without][1] = std::min(best[without][1], CpuSeconds() - cpu);
        }
    }
    std::printf("%.6f %.6f %.6f %.6f\n", best[0][0], best[0][1], best[1][0], best[1][1]);
    return 0;
}
