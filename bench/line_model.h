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
// Where the transport's own time (the pty's hand-over, or a network path) was measured in the
// same run, the model is the line alone and that time is taken off the wall time: `ratio` is
// (wall - transport) / line, so it is the tool's own turnaround beside the line; `raw_ratio` is
// wall / (line + the round trips a network was set to), as if the transport cost nothing but
// its delay; `transport_ms` is the transport's time per operation.
class Ratio {
public:
    explicit Ratio(benchmark::State& state, const std::atomic<int>* commands = nullptr)
        : state_(state), commands_(commands), commandsAtStart_(commands ? commands->load() : 0) {}
    ~Ratio() {
        if (model_ > 0) {
            state_.counters["model_ms"] = model_ * 1000.0 / static_cast<double>(count_);
            state_.counters["ratio"] = seconds_ / model_;
            if (transported_) {
                state_.counters["raw_ratio"] = (seconds_ + transport_) / (model_ + nominal_);
                state_.counters["transport_ms"] = transport_ * 1000.0 / static_cast<double>(count_);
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
    // An operation whose transport was measured: `line` its line time, `transport` the seconds
    // its transport took, `nominal` the round trips a network was set to (0 on the pty). The
    // caller has set the iteration's time (the transport's time may be known only once all
    // iterations ran). A transport that measured faster than nothing counts as nothing: it
    // would flatter the tool.
    void AddTransported(double seconds, double line, double transport, double nominal) {
        transport = std::max(0.0, transport);
        seconds_ += seconds - transport;
        model_ += line;
        own_.push_back(seconds - transport - line);
        ++count_;
        transport_ += transport;
        nominal_ += nominal;
        transported_ = true;
    }

private:
    benchmark::State& state_;
    const std::atomic<int>* commands_;
    int commandsAtStart_;
    std::vector<double> own_;
    double seconds_ = 0;
    double model_ = 0;
    double transport_ = 0;
    double nominal_ = 0;
    bool transported_ = false;
    int count_ = 0;
};

// Operations whose transport's time is known only once they all ran (it is measured before and
// after them): each one's time and commands, added to a Ratio at the end, and the commands the
// unit received meanwhile (`commands`, counted on the unit's thread).
class TransportedOperations {
public:
    explicit TransportedOperations(const std::atomic<int>& commands) : commands_(commands) {}
    // The commands from here on are the operations'.
    void StartCounting() { commandsAtStart_ = commands_.load(); }
    // Stops counting: the commands after the operations (the probe's that follows) are not
    // theirs. False when no operation ran.
    bool Finish() {
        counted_ = commands_.load() - commandsAtStart_;
        return !operations_.empty();
    }

    // One operation of `pageReads` and `byteWrites` that took `seconds`: the iteration's time.
    void Time(benchmark::State& state, double seconds, int pageReads, int byteWrites) {
        state.SetIterationTime(seconds);
        operations_.push_back({seconds, pageReads, byteWrites});
    }

    // The counters of Ratio and `commands` per operation: each operation with its line time
    // with the unit's latency `latencyMs`, its transport at `perRead` and `perWrite` seconds a
    // command, and `roundTripMs` a command that a network was set to.
    void Report(benchmark::State& state, double perRead, double perWrite, double latencyMs = 0,
                double roundTripMs = 0) const {
        state.counters["commands"] =
            static_cast<double>(counted_) / static_cast<double>(operations_.size());
        Ratio ratio(state);
        for (const Operation& o : operations_) {
            ratio.AddTransported(o.seconds, LineModel(o.reads, o.writes, latencyMs),
                                 o.reads * perRead + o.writes * perWrite,
                                 (o.reads + o.writes) * roundTripMs / 1e3);
        }
    }

private:
    struct Operation {
        double seconds;
        int reads;
        int writes;
    };
    const std::atomic<int>& commands_;
    int commandsAtStart_ = 0;
    int counted_ = 0;
    std::vector<Operation> operations_;
};

// One whole backup per iteration on `rig`'s session (none: "no unit"), reported by the rig; a
// failed backup ends the run.
template <typename Rig>
void TimeBackups(benchmark::State& state, Rig& rig) {
    if (rig.Session() == nullptr) {
        state.SkipWithError("no unit");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const BackupResult result = rig.Session()->Backup();
        const double seconds = SecondsSince(start);
        if (result.outcome != SessionOutcome::Done) {
            state.SkipWithError("backup failed");
            return;
        }
        rig.Operations().Time(state, seconds, EepromPages, 0);
    }
    rig.Report(state);
}

}  // namespace z9::bench
