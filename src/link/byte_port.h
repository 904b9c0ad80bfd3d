#pragma once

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

    // Set by the protocol after a failed exchange: a unit that was only slow answers the
    // abandoned request and its retry both, so the exchange after a failure is followed by one
    // more wait for a quiet line.
    bool OutOfStep() const { return outOfStep_; }
    void SetOutOfStep(bool outOfStep) { outOfStep_ = outOfStep; }

private:
    bool outOfStep_ = false;
};

}  // namespace z9
