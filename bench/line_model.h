#pragma once

// The serial line's time model the device benchmarks are measured against: at 115200 baud with
// 8N2 every byte takes 11 bit times, every command is one request and one answer, and the unit
// adds its latency once per command.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "core/session/unit_session.h"

namespace z9::bench {

inline constexpr double ByteSeconds = 11.0 / 115200.0;
// Bytes on the line per command, request and answer together.
inline constexpr int PageReadBytes = 9 + 264;
inline constexpr int ByteWriteBytes = 21;

// Seconds the line needs for `pageReads` page reads and `byteWrites` byte writes.
inline double LineModel(int pageReads, int byteWrites, double latencyMs = 0) {
    return (pageReads * PageReadBytes + byteWrites * ByteWriteBytes) * ByteSeconds +
           (pageReads + byteWrites) * latencyMs / 1000.0;
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Wall time against the model, summed over the iterations: counters `ratio` and `model_ms`;
// with a command counter, `commands`: the commands the unit received per operation; and
// `p95_own_ms`: the 95th percentile of the tool's own time (wall time less the model).
// Across a network the model is the line alone and the network's time, measured in the same
// run, is taken off the wall time: `ratio` is (wall - network) / line, so it is the tool's own
// turnaround beside the line; `raw_ratio` is wall / (line + the round trips the network was
// set to), as if the network path cost nothing but its delay; `network_ms` is the network's
// time per operation.
class Ratio {
public:
    explicit Ratio(benchmark::State& state, const std::atomic<int>* commands = nullptr)
        : state_(state), commands_(commands), commandsAtStart_(commands ? commands->load() : 0) {}
    ~Ratio() {
        if (model_ > 0) {
            state_.counters["model_ms"] = model_ * 1000.0 / static_cast<double>(count_);
            state_.counters["ratio"] = seconds_ / model_;
            if (networked_) {
                state_.counters["raw_ratio"] = (seconds_ + network_) / (model_ + nominal_);
                state_.counters["network_ms"] = network_ * 1000.0 / static_cast<double>(count_);
            }
            std::sort(own_.begin(), own_.end());
            state_.counters["p95_own_ms"] =
                own_[std::min(own_.size() - 1, own_.size() * 95 / 100)] * 1000.0;
        }
        if (commands_ != nullptr && count_ > 0) {
            state_.counters["commands"] =
                static_cast<double>(commands_->load() - commandsAtStart_) / count_;
        }
    }
    Ratio(const Ratio&) = delete;
    Ratio& operator=(const Ratio&) = delete;

    void Add(double seconds, double model) {
        state_.SetIterationTime(seconds);
        seconds_ += seconds;
        model_ += model;
        own_.push_back(seconds - model);
        ++count_;
    }
    // An operation across a network: `line` its line time, `network` the seconds its network
    // path took, `nominal` the round trips the network was set to. The caller has set the
    // iteration's time (the network's time may be known only once all iterations ran).
    void AddNetworked(double seconds, double line, double network, double nominal) {
        seconds_ += seconds - network;
        model_ += line;
        own_.push_back(seconds - network - line);
        ++count_;
        network_ += network;
        nominal_ += nominal;
        networked_ = true;
    }

private:
    benchmark::State& state_;
    const std::atomic<int>* commands_;
    int commandsAtStart_;
    std::vector<double> own_;
    double seconds_ = 0;
    double model_ = 0;
    double network_ = 0;
    double nominal_ = 0;
    bool networked_ = false;
    int count_ = 0;
};

// One whole backup per iteration, timed against `modelSeconds`; a failed backup ends the run.
inline void TimeBackups(benchmark::State& state, UnitSession& session, double modelSeconds,
                        const std::atomic<int>* commands = nullptr) {
    Ratio ratio(state, commands);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const BackupResult result = session.Backup();
        const double seconds = SecondsSince(start);
        if (result.outcome != SessionOutcome::Done) {
            state.SkipWithError("backup failed");
            break;
        }
        ratio.Add(seconds, modelSeconds);
    }
}

}  // namespace z9::bench
