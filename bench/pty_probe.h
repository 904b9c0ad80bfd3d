#pragma once

// A bare client of the benchmarks' own (not the tool's code) that times page reads and byte
// writes on a file descriptor to the simulated unit: each request written at once, the answer
// read as it comes. What it takes beyond the line model per command is the transport's own
// hand-over (the pty's, or a network path's), which no client can take away; the benchmarks
// measure it in the same run and count it apart from the tool's turnaround.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/link/protocol.h"
#include "line_model.h"

namespace z9::bench {

// The probe's commands: the page reads and byte writes the operations consist of (a write puts
// back the value the unit holds, so the unit stays as it was).
struct ProbeCounts {
    int reads;
    int writes;
};
inline constexpr unsigned ProbeAddress = FirstJobPage * PageSize;

// One command on `fd`: the request in one write, the answer read until complete (1 s at most).
inline bool ProbeExchange(int fd, std::uint8_t* request, std::size_t requestLength,
                          std::size_t answerLength) {
    SetChecksum(request, requestLength);
    if (::write(fd, request, requestLength) != static_cast<long>(requestLength)) {
        return false;
    }
    std::uint8_t answer[ReadAnswerLength];
    std::size_t got = 0;
    while (got < answerLength) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 1000) <= 0) {
            return false;
        }
        const long n = ::read(fd, answer + got, answerLength - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Seconds above the line model (with the unit's latency) per page read and per byte write on
// `fd`, on average; false on a failure. The average, as the operations' wall times are sums too:
// the median of single commands jumped from run to run (20 to 85 us a write on the bare pty)
// where the average held.
inline bool ProbeExtra(int fd, ProbeCounts counts, std::uint8_t value, double latencyMs,
                       double* perRead, double* perWrite) {
    const auto timeCommands = [fd](int count, std::uint8_t* request, std::size_t requestLength,
                                   std::size_t answerLength, double line, double* extra) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            if (!ProbeExchange(fd, request, requestLength, answerLength)) {
                return false;
            }
        }
        *extra = SecondsSince(start) / count - line;
        return true;
    };
    std::uint8_t read[ReadRequestLength] = {};
    std::memcpy(read, ReadTag, TagLength);
    read[7] = FirstJobPage;
    std::uint8_t write[WriteRequestLength] = {};
    std::memcpy(write, WriteTag, TagLength);
    write[7] = static_cast<std::uint8_t>(ProbeAddress);
    write[8] = static_cast<std::uint8_t>(ProbeAddress >> 8);
    write[9] = value;
    // The first command also waits for the line to be opened (ser2net opens it when a client
    // connects): it is not timed.
    double opening = 0;
    return timeCommands(1, write, sizeof write, WriteAnswerLength, 0, &opening) &&
           timeCommands(counts.reads, read, sizeof read, ReadAnswerLength,
                        LineModel(1, 0, latencyMs), perRead) &&
           timeCommands(counts.writes, write, sizeof write, WriteAnswerLength,
                        LineModel(0, 1, latencyMs), perWrite);
}

inline int OpenPty(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (fd >= 0 && ::tcgetattr(fd, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    return fd;
}

// The probe on the pty at `path` itself; false on a failure.
inline bool ProbePty(const std::string& path, ProbeCounts counts, std::uint8_t value,
                     double latencyMs, double* perRead, double* perWrite) {
    const int fd = OpenPty(path);
    const bool ok = fd >= 0 && ProbeExtra(fd, counts, value, latencyMs, perRead, perWrite);
    if (fd >= 0) {
        ::close(fd);
    }
    return ok;
}

}  // namespace z9::bench
