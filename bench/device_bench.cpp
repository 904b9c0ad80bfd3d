// Whole device operations of the unit session over the real serial port code to the simulated
// unit on a pseudo-terminal, paced like the 115200 baud 8N2 line, with the unit's latency L.
// Each result carries `ratio`: wall time / the line-time model of the operation, where every
// byte takes 11 bit times and every command adds L once. Run: build/bench/z9_device_bench

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "core/link/protocol.h"
#include "core/link/serial_port.h"
#include "core/session/unit_session.h"
#include "core/sim/pty_server.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "line_model.h"
#include "support/temp_dir.h"

namespace {

using namespace z9;

// A simulated unit served on its own thread and a session connected to it over the tool's
// serial port. Members are destroyed bottom up: the session closes its port first.
class Bench {
public:
    explicit Bench(unsigned latencyMs) {
        unit_.SetLatencyMs(latencyMs);
        // Called on the server's thread.
        unit_.OnCommand([this](const std::string&) { ++commands_; });
        sim::PtyOptions options;
        options.linkPath = dir_ / "tty";
        options.baud = 115200;
        server_ = std::make_unique<sim::ServerThread>(unit_, options);
        PortSearch<Connection> search = OpenSerialConnection(options.linkPath);
        if (!search.found) {
            return;
        }
        session_ = std::make_unique<UnitSession>(std::move(*search.found),
                                                 [] { return std::optional<Connection>(); });
    }
    UnitSession* Session() { return session_.get(); }
    sim::SimUnit& Unit() { return unit_; }
    // Commands the unit received.
    const std::atomic<int>* Commands() const { return &commands_; }

private:
    std::atomic<int> commands_{0};
    sim::SimUnit unit_{sim::SampleImage()};
    test::TempDir dir_;
    std::unique_ptr<sim::ServerThread> server_;
    std::unique_ptr<UnitSession> session_;
};

void Backup(benchmark::State& state) {
    const auto latency = static_cast<unsigned>(state.range(0));
    Bench bench(latency);
    if (bench.Session() == nullptr) {
        state.SkipWithError("no unit");
        return;
    }
    bench::TimeBackups(state, *bench.Session(), bench::LineModel(EepromPages, 0, latency),
                       bench.Commands());
}
BENCHMARK(Backup)->ArgName("L")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One restore per iteration, timed against `model` seconds: `change` makes the image from the
// unit's contents, `restore` runs it on the session.
template <typename Change, typename RunRestore>
void TimeRestores(benchmark::State& state, unsigned latency, Change change, RunRestore restore,
                  double model) {
    Bench bench(latency);
    if (bench.Session() == nullptr) {
        state.SkipWithError("no unit");
        return;
    }
    bench::Ratio ratio(state, bench.Commands());
    for (auto _ : state) {
        state.PauseTiming();
        EepromImage image{};
        std::copy(bench.Unit().Memory().begin(), bench.Unit().Memory().end(), image.begin());
        change(image);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const RestoreResult result = restore(*bench.Session(), image);
        const double seconds = bench::SecondsSince(start);
        if (result.outcome != SessionOutcome::Done) {
            state.SkipWithError("restore failed");
            break;
        }
        ratio.Add(seconds, model);
    }
}

// Restore of an image that differs from the unit in every byte (range 1) or in none (0), with
// its read-back of the written pages.
void Restore(benchmark::State& state) {
    const auto latency = static_cast<unsigned>(state.range(0));
    const bool everyByte = state.range(1) != 0;
    // The pages written to are read back: all 16 when every byte differs, none otherwise.
    TimeRestores(
        state, latency,
        [everyByte](EepromImage& image) {
            for (auto& byte : image) {
                byte = everyByte ? static_cast<std::uint8_t>(~byte) : byte;
            }
        },
        [](UnitSession& session, const EepromImage& image) { return session.Restore(image); },
        bench::LineModel(EepromPages + (everyByte ? EepromPages : 0), everyByte ? EepromSize : 0,
                         latency));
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

// The desktop's restore of 512 differing bytes: the 16 pages read for its confirmation are the
// unit's contents, then the writes and the 16 pages of the verifying read (which the shown job
// is taken from).
void RestoreAfterConfirmation(benchmark::State& state) {
    TimeRestores(
        state, 0,
        [](EepromImage& image) {
            for (int address = 2 * PageSize; address < 4 * PageSize; ++address) {
                image[static_cast<std::size_t>(address)] ^= 0x01;
            }
        },
        [](UnitSession& session, const EepromImage& image) {
            EepromImage contents{};
            if (!session.ReadAllPages(contents)) {
                RestoreResult failed;
                failed.outcome = SessionOutcome::ReadFailed;
                return failed;
            }
            return session.RestoreOnto(image, contents);
        },
        bench::LineModel(2 * EepromPages, 2 * PageSize));
}
BENCHMARK(RestoreAfterConfirmation)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The write-back pass after one edited value: one page read, one byte write, and the page read
// that confirms the unit kept it.
void WriteBackOneValue(benchmark::State& state) {
    const auto latency = static_cast<unsigned>(state.range(0));
    Bench bench(latency);
    UnitSession* session = bench.Session();
    if (session == nullptr || session->ShowSelectedJob(0).outcome != SessionOutcome::Done) {
        state.SkipWithError("no unit");
        return;
    }
    bench::Ratio ratio(state, bench.Commands());
    for (auto _ : state) {
        state.PauseTiming();
        JobRecord& record = session->Panel()->Record();
        record[job::GasPreFlow] =
            static_cast<std::uint8_t>(record[job::GasPreFlow] == 10 ? 11 : 10);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const WriteBackResult result = session->WriteBackJob();
        const double seconds = bench::SecondsSince(start);
        if (result.outcome != SessionOutcome::Done || result.written != 1) {
            state.SkipWithError("write-back failed");
            break;
        }
        ratio.Add(seconds, bench::LineModel(2, 1, latency));
    }
}
BENCHMARK(WriteBackOneValue)
    ->ArgName("L")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The simulated unit's own pacing: one page read (request and answer, 273 bytes of 11 bit times)
// over the pseudo-terminal against its line time. Well below 1, the simulator answers faster
// than the line it stands for and every ratio above flatters the tool.
void SimPagePacing(benchmark::State& state) {
    sim::SimUnit unit{sim::SampleImage()};
    test::TempDir dir;
    sim::PtyOptions options;
    options.linkPath = dir / "tty";
    options.baud = 115200;
    sim::ServerThread server(unit, options);
    SerialPort port = SerialPort::Open(options.linkPath).port;  // closed before the server stops
    if (!port.IsOpen()) {
        state.SkipWithError("no unit");
        return;
    }
    std::uint8_t page[PageSize];
    bench::Ratio ratio(state);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool read = ReadPage(port, FirstJobPage, page).Ok();
        const double seconds = bench::SecondsSince(start);
        if (!read) {
            state.SkipWithError("read failed");
            break;
        }
        ratio.Add(seconds, bench::LineModel(1, 0));
    }
}
BENCHMARK(SimPagePacing)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
