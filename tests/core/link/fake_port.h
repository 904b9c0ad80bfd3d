#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "core/link/byte_port.h"
#include "core/link/ticks.h"

namespace z9::test {

class FakeTicks final : public TickSource {
public:
    std::uint32_t now = 1000;
    std::uint32_t Now() override { return now; }
};

// A port that plays back scripted arrivals. Each queued chunk is what one read call finds; an
// empty chunk, or an empty queue, is a read that times out with nothing, which costs the port's
// read time-out on the fake clock. Chunks queued with ReplyToNextWrite arrive only once the next
// request has been written, as an answer does. Everything queued counts as still on its way, so
// DiscardInput only counts its calls.
class ScriptedPort final : public BytePort {
public:
    FakeTicks ticks;
    std::vector<std::uint8_t> written;
    std::deque<std::vector<std::uint8_t>> arrivals;
    long writeResult = -2;  // -2: report everything written
    bool failRead = false;
    int reads = 0;
    int discards = 0;
    std::deque<std::vector<std::vector<std::uint8_t>>> replies;

    void Arrive(std::vector<std::uint8_t> bytes) { arrivals.push_back(std::move(bytes)); }
    void Idle(int times = 1) {
        for (int i = 0; i < times; ++i) {
            arrivals.emplace_back();
        }
    }

    // The chunks that arrive after the next write call (one list per write, in order).
    void ReplyToNextWrite(std::vector<std::vector<std::uint8_t>> chunks) {
        replies.push_back(std::move(chunks));
    }

    void DiscardInput() override { ++discards; }

    long Write(const std::uint8_t* data, std::size_t count) override {
        written.insert(written.end(), data, data + count);
        if (!replies.empty()) {
            for (auto& chunk : replies.front()) {
                arrivals.push_back(std::move(chunk));
            }
            replies.pop_front();
        }
        return writeResult == -2 ? static_cast<long>(count) : writeResult;
    }

    long Read(std::uint8_t* data, std::size_t count) override {
        ++reads;
        if (failRead) {
            return -1;
        }
        if (arrivals.empty() || arrivals.front().empty()) {
            if (!arrivals.empty()) {
                arrivals.pop_front();
            }
            ticks.now += 31 + static_cast<std::uint32_t>(count);
            return 0;
        }
        auto& chunk = arrivals.front();
        const std::size_t n = std::min(count, chunk.size());
        std::memcpy(data, chunk.data(), n);
        chunk.erase(chunk.begin(), chunk.begin() + static_cast<long>(n));
        if (chunk.empty()) {
            arrivals.pop_front();
        }
        ticks.now += 1;
        return static_cast<long>(n);
    }
};

}  // namespace z9::test
