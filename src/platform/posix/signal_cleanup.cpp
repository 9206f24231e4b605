#include "signal_cleanup.h"

#include "temp_files.h"

#include <array>
#include <cerrno>
#include <mutex>
#include <pthread.h>

namespace zor::posix {

namespace {

constexpr std::array<int, 4> kSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// What each signal did before; written before the handler is installed.
std::array<struct sigaction, kSignals.size()> previousActions{};

sigset_t CleanupSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kSignals)
        sigaddset(&set, signal);
    return set;
}

void OnTerminationSignal(int signal, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    RemoveTemporaryFilesOnSignal();
    const struct sigaction *before = nullptr;
    for (std::size_t i = 0; i < kSignals.size(); i++) {
        if (kSignals[i] == signal)
            before = &previousActions[i];
    }
    if (before == nullptr || before->sa_handler == SIG_DFL || before->sa_handler == SIG_IGN) {
        // The default action: the signal stays blocked until this handler
        // returns, and then ends the process.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        raise(signal);
    } else if ((before->sa_flags & SA_SIGINFO) != 0) {
        before->sa_sigaction(signal, info, context);
    } else {
        before->sa_handler(signal);
    }
    errno = savedErrno;
}

void Install()
{
    for (std::size_t i = 0; i < kSignals.size(); i++) {
        struct sigaction &before = previousActions[i];
        if (sigaction(kSignals[i], nullptr, &before) != 0)
            continue;
        if (before.sa_handler == SIG_IGN)
            continue;
        struct sigaction cleanup {};
        cleanup.sa_sigaction = OnTerminationSignal;
        cleanup.sa_flags = SA_SIGINFO | (before.sa_flags & (SA_RESTART | SA_ONSTACK));
        cleanup.sa_mask = before.sa_mask;
        for (int signal : kSignals)
            sigaddset(&cleanup.sa_mask, signal);
        sigaction(kSignals[i], &cleanup, nullptr);
    }
}

} // namespace

void InstallTemporaryFileCleanup()
{
    static std::once_flag once;
    std::call_once(once, Install);
}

CleanupSignalsBlocked::CleanupSignalsBlocked()
{
    sigset_t block = CleanupSignals();
    pthread_sigmask(SIG_BLOCK, &block, &previous_);
}

CleanupSignalsBlocked::~CleanupSignalsBlocked()
{
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace zor::posix
