#pragma once

#include <cstdint>

namespace z9 {

// A millisecond tick counter that wraps at 2^32. Time-outs are computed from differences of tick
// values, so the protocol is correct across the wrap; tests inject their own source to show it.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual std::uint32_t Now() = 0;
};

// The steady clock of the system in milliseconds, truncated to 32 bits.
TickSource& SystemTicks();

}  // namespace z9
