// The folder's launcher (launcher.c) puts its fallback C++ runtime first in
// LD_LIBRARY_PATH where the system's is older, and records the session's own
// value in ZOR_SETUP_SESSION_LD_LIBRARY_PATH ("=value", or empty when the
// session had none). The dynamic loader has read the variable by the time any
// code of the program runs (and keeps what it read for the libraries loaded
// later), so the program puts it back as the session had it before anything
// else: the programs setup starts get the session's environment.

#include <cstdlib>

namespace {

constexpr const char *kSessionValue = "ZOR_SETUP_SESSION_LD_LIBRARY_PATH";

__attribute__((constructor(101))) void RestoreSessionLibraryPath()
{
    const char *session = std::getenv(kSessionValue);
    if (session == nullptr)
        return;
    if (*session == '=')
        ::setenv("LD_LIBRARY_PATH", session + 1, 1);
    else
        ::unsetenv("LD_LIBRARY_PATH");
    ::unsetenv(kSessionValue);
}

} // namespace
