// Whole device operations of the unit session over the real serial port code to the simulated
// unit on a pseudo-terminal, paced like the 115200 baud 8N2 line, with the unit's latency L.
// Each result carries `ratio`: wall time / the line-time model of the operation, where every
// byte takes 11 bit times and every command adds L once. Run: build/bench/z9_device_bench

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "files/unit_session.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "pty_server.h"
#include "sample_image.h"
#include "sim_unit.h"
#include "support/temp_dir.h"

namespace {

using namespace z9;

constexpr double ByteSeconds = 11.0 / 115200.0;
// Bytes on the line per command, request and answer together.
constexpr int PageReadBytes = 9 + 264;
constexpr int ByteWriteBytes = 21;

double Model(int pageReads, int byteWrites, double latencyMs) {
    return (pageReads * PageReadBytes + byteWrites * ByteWriteBytes) * ByteSeconds +
           (pageReads + byteWrites) * latencyMs / 1000.0;
}

// A simulated unit served on its own thread and a session connected to it over the tool's
// serial port. Members are destroyed bottom up: the session closes its port first.
class Bench {
public:
    explicit Bench(unsigned latencyMs) {
        unit_.SetLatencyMs(latencyMs);
        sim::PtyOptions options;
        options.linkPath = dir_ / "tty";
        options.baud = 115200;
        server_ = std::make_unique<sim::ServerThread>(unit_, options);
        auto connection = OpenSerialConnection(options.linkPath);
        if (!connection) {
            return;
        }
        session_ = std::make_unique<UnitSession>(std::move(*connection),
                                                 [] { return std::optional<Connection>(); });
    }
    UnitSession* Session() { return session_.get(); }
    sim::SimUnit& Unit() { return unit_; }

private:
    sim::SimUnit unit_{sim::SampleImage()};
    test::TempDir dir_;
    std::unique_ptr<sim::ServerThread> server_;
    std::unique_ptr<UnitSession> session_;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Wall time against the line-time model, summed over the iterations.
class Ratio {
public:
    explicit Ratio(benchmark::State& state) : state_(state) {}
    ~Ratio() {
        if (model_ > 0) {
            state_.counters["model_ms"] = model_ * 1000.0 / static_cast<double>(count_);
            state_.counters["ratio"] = seconds_ / model_;
        }
    }
    void Add(double seconds, double model) {
        state_.SetIterationTime(seconds);
        seconds_ += seconds;
        model_ += model;
        ++count_;
    }

private:
    benchmark::State& state_;
    double seconds_ = 0;
    double model_ = 0;
    int count_ = 0;
};

void Backup(benchmark::State& state) {
    const auto latency = static_cast<unsigned>(state.range(0));
    Bench bench(latency);
    if (bench.Session() == nullptr) {
        state.SkipWithError("no unit");
        return;
    }
    Ratio ratio(state);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const BackupResult result = bench.Session()->Backup();
        const double seconds = Seconds(start);
        if (result.outcome != SessionOutcome::Done) {
            state.SkipWithError("backup failed");
            break;
        }
        ratio.Add(seconds, Model(EepromPages, 0, latency));
    }
}
BENCHMARK(Backup)->ArgName("L")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Restore of an image that differs from the unit in every byte (range 1) or in none (0), with
// its read-back of the written pages.
void Restore(benchmark::State& state) {
    const auto latency = static_cast<unsigned>(state.range(0));
    const bool everyByte = state.range(1) != 0;
    Bench bench(latency);
    if (bench.Session() == nullptr) {
        state.SkipWithError("no unit");
        return;
    }
    Ratio ratio(state);
    for (auto _ : state) {
        state.PauseTiming();
        EepromImage image{};
        std::copy(bench.Unit().Memory().begin(), bench.Unit().Memory().end(), image.begin());
        if (everyByte) {
            for (auto& byte : image) {
                byte = static_cast<std::uint8_t>(~byte);
            }
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const RestoreResult result = bench.Session()->Restore(image);
        const double seconds = Seconds(start);
        if (result.outcome != SessionOutcome::Done) {
            state.SkipWithError("restore failed");
            break;
        }
        // The pages written to are read back: all 16 when every byte differs, none otherwise.
        ratio.Add(seconds,
                  Model(EepromPages + (everyByte ? EepromPages : 0), everyByte ? EepromSize : 0,
                        latency));
    }
}
BENCHMARK(Restore)
    ->ArgNames({"L", "every_byte"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The write-back pass after one edited value: one page read, one byte write.
void WriteBackOneValue(benchmark::State& state) {
    const auto latency = static_cast<unsigned>(state.range(0));
    Bench bench(latency);
    UnitSession* session = bench.Session();
    if (session == nullptr || session->ShowSelectedJob(0).outcome != SessionOutcome::Done) {
        state.SkipWithError("no unit");
        return;
    }
    Ratio ratio(state);
    for (auto _ : state) {
        state.PauseTiming();
        JobRecord& record = session->Panel()->Record();
        record[job::GasPreFlow] =
            static_cast<std::uint8_t>(record[job::GasPreFlow] == 10 ? 11 : 10);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const WriteBackResult result = session->WriteBackJob();
        const double seconds = Seconds(start);
        if (result.outcome != SessionOutcome::Done || result.written != 1) {
            state.SkipWithError("write-back failed");
            break;
        }
        ratio.Add(seconds, Model(1, 1, latency));
    }
}
BENCHMARK(WriteBackOneValue)
    ->ArgName("L")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
