// A seam under the POSIX layer for the tests that need to see or steer what
// reaches the system: the programs that include it are linked with
// -Wl,--wrap=fsync,--wrap=close,--wrap=rename,--wrap=write, so that the
// layer's calls of these go through system_call_seam.cpp first.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zor::testing::seam {

// A call as it reached the system: "fsync", "close", "rename" or "write", the
// path of the descriptor (or the rename's source) and the rename's target.
struct Call {
    std::string what;
    std::string path;
    std::string to;
};

void StartRecording();
std::vector<Call> StopRecording();

// Makes the next call of `what` ("fsync", "close" or "rename") for which
// `match(path, fd)` holds fail with `error`. A close still releases the
// descriptor, as a failing close does.
void FailNext(const std::string &what, std::function<bool(const std::string &path, int fd)> match, int error);
// Clears a failure that was never reached.
void ClearFailure();

// After the first write to a descriptor above `releaseFd`, writes one byte to
// `readyFd` and waits for one from `releaseFd`: a process stopped in the
// middle of a copy.
void GateFirstWrite(int readyFd, int releaseFd);

} // namespace zor::testing::seam
