#include "core/session/stop_request.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <iterator>

#ifndef _WIN32
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX, not C++
#endif

#ifdef _WIN32
#include <windows.h>
#endif

namespace z9 {

namespace {

// Lock-free, so that a signal handler may set it.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

#ifndef _WIN32
void OnSignal(int signal) {
    if (stopRequested.exchange(true)) {
        // Asked twice: the user means it.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}
#else
BOOL WINAPI OnConsoleEvent(DWORD) {
    if (stopRequested.exchange(true)) {
        return FALSE;  // the default handler ends the process
    }
    return TRUE;
}
#endif

}  // namespace

void RequestStop() {
    stopRequested.store(true);
}

bool StopRequested() {
    return stopRequested.load();
}

void ClearStopRequest() {
    stopRequested.store(false);
}

#ifndef _WIN32
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

namespace {

void InstallStopHandlers(struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes are restarted: the byte in flight is finished.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(StopSignals); ++i) {
        sigaction(StopSignals[i], &action, previous != nullptr ? &previous[i] : nullptr);
    }
}

}  // namespace
#endif

void StopOnSignals() {
#ifndef _WIN32
    InstallStopHandlers(nullptr);
#else
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#endif
}

StopOnSignalsWhile::StopOnSignalsWhile() {
#ifndef _WIN32
    InstallStopHandlers(previous_);
#else
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#endif
}

StopOnSignalsWhile::~StopOnSignalsWhile() {
#ifndef _WIN32
    for (std::size_t i = 0; i < std::size(StopSignals); ++i) {
        sigaction(StopSignals[i], &previous_[i], nullptr);
    }
#else
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
#endif
}

}  // namespace z9
