#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace z9 {

// A byte stream to the unit. The protocol needs exactly two things of it: one write call per
// request, and a blocking read that gives up after the port's own short time-out and may return
// fewer bytes than asked for (or none). The serial port, the in-process simulated unit and the
// test fakes all implement it.
class BytePort {
public:
    virtual ~BytePort() = default;

    // One write call. Returns the number of bytes written, or -1 when the call failed.
    virtual long Write(const std::uint8_t* data, std::size_t count) = 0;

    // One blocking read of up to count bytes. Returns the number read (0 when nothing arrived
    // within the port's time-out), or -1 when the call failed.
    virtual long Read(std::uint8_t* data, std::size_t count) = 0;

    // Throws away every byte received and not yet read (the input queue), so that a late answer
    // to an abandoned request cannot be read as the answer to the next one.
    virtual void DiscardInput() = 0;

    // How much later than the unit itself an answer may arrive on this line (a network's round
    // trip); added to every deadline for an answer and to the wait for a quiet line.
    virtual int LatencyMs() const { return 0; }

    // Where the protocol stands with this line; kept with the line because it outlives one
    // command. The protocol's Settle describes how it moves.
    enum class Step {
        InStep,           // every answer owed has been read or thrown away
        SettleAfterNext,  // `failed` failed: the unit may still answer it (and its retry)
        SyncOwed,         // make sure of the line before the next request
    };
    struct LineState {
        Step step = Step::InStep;
        std::array<std::uint8_t, 16> failed{};  // the request that failed, for SettleAfterNext
        std::size_t failedLength = 0;
    };
    LineState& Line() { return line_; }
    Step LineStep() const { return line_.step; }

private:
    LineState line_;
};

}  // namespace z9
