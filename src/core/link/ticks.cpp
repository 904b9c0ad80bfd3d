#include "core/link/ticks.h"

#include <ctime>

namespace z9 {

namespace {

class MonotonicTicks final : public TickSource {
public:
    std::uint32_t Now() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                        static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
        return static_cast<std::uint32_t>(ms);
    }
};

}  // namespace

TickSource& SystemTicks() {
    static MonotonicTicks ticks;
    return ticks;
}

}  // namespace z9
