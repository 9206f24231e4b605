// Removing the temporary files when a catchable termination signal ends the
// process (SIGHUP, SIGINT, SIGQUIT, SIGTERM).
#pragma once

#include <csignal>

namespace zor::posix {

// Installs the handlers, once per process (later calls do nothing); called
// when the first temporary file is made. For each signal: an ignored signal
// stays ignored; otherwise the handler removes the temporary files, then runs
// the handler that was there before, or, where there was none, restores the
// default action and raises the signal again, so that the process ends as the
// signal asks.
void InstallTemporaryFileCleanup();

// Blocks those signals on this thread while it lives.
class CleanupSignalsBlocked {
  public:
    CleanupSignalsBlocked();
    ~CleanupSignalsBlocked();
    CleanupSignalsBlocked(const CleanupSignalsBlocked &) = delete;
    CleanupSignalsBlocked &operator=(const CleanupSignalsBlocked &) = delete;

  private:
    sigset_t previous_{};
};

} // namespace zor::posix
