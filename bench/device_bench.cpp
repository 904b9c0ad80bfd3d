// Whole device operations of the unit session over the real serial port code to the simulated
// unit on a pseudo-terminal, paced like the 115200 baud 8N2 line, with the unit's latency L,
// against the line-time model of the operation, where every byte takes 11 bit times and every
// command adds L once. Run: build/bench/z9_device_bench
//
// The pty stands in for the USB serial driver, and its hand-over of each request and answer
// (tens of microseconds a command) is neither line time nor the tool's turnaround: a bare client
// of our own pays it as well. Each run measures it with that client (pty_probe.h) on the same pty
// against the same unit, before the session opens the port and after it has closed. Each result
// carries `ratio`: (wall time - commands x the pty's time a command) / line time, so 1.0 means
// the tool adds nothing beyond the pty and the line; `raw_ratio`: wall time / line time; and
// `pty_read_us` and `pty_write_us`, the pty's time a command.

#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "pty_probe.h"
#include "support/temp_dir.h"

namespace {

using namespace z9;

// A simulated unit served on its own thread and a session connected to it over the tool's
// serial port, the pty probed before the session opens it and again after it has closed, so
// that a load that changes during the run weighs on both. Members are destroyed bottom up: the
// session closes its port first.
class Bench {
public:
    explicit Bench(unsigned latencyMs) : latencyMs_(latencyMs) {
        unit_.SetLatencyMs(latencyMs);
        // Called on the server's thread.
        unit_.OnCommand([this](const std::string&) { ++commands_; });
        sim::PtyOptions options;
        options.linkPath = dir_ / "tty";
        options.baud = 115200;
        server_ = std::make_unique<sim::ServerThread>(unit_, options);
        link_ = options.linkPath;
        if (!server_->Started() || !Probe()) {
            return;
        }
        PortSearch<Connection> search = OpenSerialConnection(options.linkPath);
        if (!search.found) {
            return;
        }
        session_ = std::make_unique<UnitSession>(std::move(*search.found),
                                                 [] { return std::optional<Connection>(); });
        operations_.StartCounting();
    }
    UnitSession* Session() { return session_.get(); }
    sim::SimUnit& Unit() { return unit_; }
    bench::TransportedOperations& Operations() { return operations_; }

    // Closes the session, probes the pty again and reports the operations: the counters of
    // bench::TransportedOperations (`transport_ms` the pty's), and the pty's time a command,
    // `pty_read_us` and `pty_write_us`.
    void Report(benchmark::State& state) {
        if (!operations_.Finish()) {
            return;
        }
        session_.reset();
        if (!Probe()) {
            state.SkipWithError("the pty probe failed");
            return;
        }
        // Never less than nothing: a pty faster than the line would flatter the tool.
        const double perRead = std::max(0.0, probedRead_ / probes_);
        const double perWrite = std::max(0.0, probedWrite_ / probes_);
        state.counters["pty_read_us"] = perRead * 1e6;
        state.counters["pty_write_us"] = perWrite * 1e6;
        operations_.Report(state, perRead, perWrite, latencyMs_);
    }

private:
    // The probe's write puts back the byte the unit holds now: a restore may have changed it.
    bool Probe() {
        double perRead = 0;
        double perWrite = 0;
        if (!bench::ProbePty(link_, {8, 128}, unit_.Memory()[bench::ProbeAddress], latencyMs_,
                             &perRead, &perWrite)) {
            return false;
        }
        probedRead_ += perRead;
        probedWrite_ += perWrite;
        ++probes_;
        return true;
    }

    unsigned latencyMs_;
    std::string link_;
    double probedRead_ = 0;  // summed over the probes
    double probedWrite_ = 0;
    int probes_ = 0;
    std::atomic<int> commands_{0};
    bench::TransportedOperations operations_{commands_};
    sim::SimUnit unit_{sim::SampleImage()};
    test::TempDir dir_;
    std::unique_ptr<sim::ServerThread> server_;
    std::unique_ptr<UnitSession> session_;
};

void Backup(benchmark::State& state) {
    Bench bench(static_cast<unsigned>(state.range(0)));
    bench::TimeBackups(state, bench);
}
BENCHMARK(Backup)->ArgName("L")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One restore per iteration of `pageReads` and `byteWrites`: `change` makes the image from the
// unit's contents, `restore` runs it on the session.
template <typename Change, typename RunRestore>
void TimeRestores(benchmark::State& state, unsigned latency, Change change, RunRestore restore,
                  int pageReads, int byteWrites) {
    Bench bench(latency);
    if (bench.Session() == nullptr) {
        state.SkipWithError("no unit");
        return;
    }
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
            return;
        }
        bench.Operations().Time(state, seconds, pageReads, byteWrites);
    }
    bench.Report(state);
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
        EepromPages + (everyByte ? EepromPages : 0), everyByte ? EepromSize : 0);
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
        2 * EepromPages, 2 * PageSize);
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
    bench.Operations().StartCounting();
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
            return;
        }
        bench.Operations().Time(state, seconds, 2, 1);
    }
    bench.Report(state);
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
