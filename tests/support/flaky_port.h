#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

#include "core/link/byte_port.h"
#include "core/sim/sim_unit.h"

namespace z9::test {

// The simulated unit behind a port whose request writes fail on chosen calls (numbered from 1
// per connection), or on every call from one on, as a pulled cable makes them fail. A failed
// write reaches the unit not at all, so the unit's command log shows only what arrived.
class FlakyPort final : public sim::SimulatedPort {
public:
    FlakyPort(sim::SimUnit& unit, std::set<int> failingCalls, int deadFromCall)
        : SimulatedPort(unit), failing_(std::move(failingCalls)), deadFrom_(deadFromCall) {}

    long Write(const std::uint8_t* data, std::size_t count) override {
        ++calls_;
        if (failing_.count(calls_) != 0 || (deadFrom_ > 0 && calls_ >= deadFrom_)) {
            return -1;
        }
        return SimulatedPort::Write(data, count);
    }

private:
    std::set<int> failing_;
    int deadFrom_;
    int calls_ = 0;
};

}  // namespace z9::test
