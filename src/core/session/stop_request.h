#pragma once

// A stop asked for from outside a running operation: Ctrl+C, a kill, the session ending. The
// session's byte loops look at it between two bytes, so the byte in flight is finished, what
// reached the unit is recorded, and the operation ends saying where it stopped. Setting it is
// safe inside a signal handler.

#ifndef _WIN32
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX, not C++
#endif

namespace z9 {

void RequestStop();
bool StopRequested();
// For the next operation, after the stopped one has been reported.
void ClearStopRequest();

// Makes SIGINT, SIGTERM and SIGHUP (Windows: Ctrl+C, Ctrl+Break, closing the console) request a
// stop instead of ending the process at once. A second signal of the same kind ends it as usual.
void StopOnSignals();

// The same for as long as it lives, around an operation that writes to a unit: before and after
// it, a signal ends the process as usual. The handlers it replaced are put back.
class StopOnSignalsWhile {
public:
    StopOnSignalsWhile();
    ~StopOnSignalsWhile();
    StopOnSignalsWhile(const StopOnSignalsWhile&) = delete;
    StopOnSignalsWhile& operator=(const StopOnSignalsWhile&) = delete;

private:
#ifndef _WIN32
    struct sigaction previous_[3];
#endif
};

}  // namespace z9
