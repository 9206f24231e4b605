// What the stand-ins for the installed ZOR program share: they record where
// they were started, and may close by themselves.
#pragma once

#include <optional>
#include <string>

namespace zor::demo {

// The running program's path and current directory ("" when unknown).
std::string ExecutablePath();
std::string CurrentDirectory();

// Writes "zor-started.txt" into the current directory: the executable's
// path, the current directory and the process id, one a line. Written under
// a temporary name and renamed, so that whoever waits for it never reads
// half of it. Says on standard error when it cannot.
void WriteStartMarker(const std::string &executable, const std::string &directory);

// ZOR_DEMO_EXIT_AFTER_MS, when it holds a number of milliseconds up to a day.
std::optional<int> ExitDelayMs();

} // namespace zor::demo
