/*
 * Records how the program was started: the executable's path and the current directory (each empty
 * when it cannot be read) go, with the process id, one per line into a marker file in the current
 * directory. An optional exit delay is read from the environment.
 */
#include "start_marker.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace zor::demo {

namespace {

constexpr char kMarkerFile[] = "zor-started.txt";

} // namespace

std::string ExecutablePath()
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string CurrentDirectory()
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::current_path(error);
    return error ? std::string() : path.string();
}

void WriteStartMarker(const std::string &executable, const std::string &directory)
{
    // The lines go to a side file that is renamed over the marker name, so a reader finds either
    // no marker or all three lines.
    const std::string partial = std::string(kMarkerFile) + ".partial";
    bool written = false;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << executable << '\n' << directory << '\n' << ::getpid() << '\n';
        written = static_cast<bool>(out.flush());
    }
    std::error_code error;
    if (written)
        std::filesystem::rename(partial, kMarkerFile, error);
    if (!written || error)
        std::fprintf(stderr, "ZOR: cannot write %s in %s\n", kMarkerFile, directory.c_str());
}

std::optional<int> ExitDelayMs()
{
    const char *value = std::getenv("ZOR_DEMO_EXIT_AFTER_MS");
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    char *end = nullptr;
    long ms = std::strtol(value, &end, 10);
    // Rejects trailing text, negatives and anything above one day (86,400,000 ms), which also
    // keeps the cast to int in range.
    if (*end != '\0' || ms < 0 || ms > 24L * 60 * 60 * 1000)
        return std::nullopt;
    return static_cast<int>(ms);
}

} // namespace zor::demo
