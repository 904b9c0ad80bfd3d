// Round trips of the three commands through the real serial port code to the simulated unit on
// a pseudo-terminal, paced like the unit's 115200 baud line (and unpaced, for the tool's own
// overhead). Run: build/bench/z9_link_bench

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/link/protocol.h"
#include "core/link/serial_port.h"
#include "core/sim/pty_server.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/temp_dir.h"

namespace {

using namespace z9;

// A simulated unit served on its own thread, and the tool's port open to it. Members are
// destroyed bottom up: the port closes before the server stops.
class Bench {
public:
    explicit Bench(unsigned baud) {
        sim::PtyOptions options;
        options.linkPath = dir_ / "tty";
        options.baud = baud;
        server_ = std::make_unique<sim::ServerThread>(unit_, options);
        port = SerialPort::Open(options.linkPath).port;
    }

private:
    sim::SimUnit unit_{sim::SampleImage()};
    test::TempDir dir_;
    std::unique_ptr<sim::ServerThread> server_;

public:
    SerialPort port;
};

void ReadPageRoundTrip(benchmark::State& state) {
    Bench bench(static_cast<unsigned>(state.range(0)));
    std::uint8_t page[PageSize];
    for (auto _ : state) {
        if (!ReadPage(bench.port, 2, page)) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * PageSize);
}
BENCHMARK(ReadPageRoundTrip)->Arg(115200)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

void WriteByteRoundTrip(benchmark::State& state) {
    Bench bench(static_cast<unsigned>(state.range(0)));
    std::uint8_t value = 0;
    for (auto _ : state) {
        if (!WriteByte(bench.port, 0x0300, value++)) {
            state.SkipWithError("write failed");
            break;
        }
    }
}
BENCHMARK(WriteByteRoundTrip)->Arg(115200)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

void IdentifyRoundTrip(benchmark::State& state) {
    Bench bench(static_cast<unsigned>(state.range(0)));
    DeviceIdentity identity;
    for (auto _ : state) {
        if (!Identify(bench.port, identity)) {
            state.SkipWithError("identify failed");
            break;
        }
    }
}
BENCHMARK(IdentifyRoundTrip)->Arg(115200)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
