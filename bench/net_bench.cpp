// Device operations of the unit session across a network: the simulated unit on a pseudo-terminal
// paced like the 115200 baud 8N2 line, ser2net in front of it (raw TCP or RFC 2217), and a
// delaying proxy of our own between the session and ser2net that makes the round trip 0, 20 or
// 100 ms. Each result carries `ratio`: wall time / (line time + commands x round trip), so 1.0
// means the tool adds nothing beyond the network and the line. Run: build/bench/z9_net_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/session/cause_texts.h"
#include "core/session/unit_session.h"
#include "core/sim/pty_server.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "line_model.h"
#include "support/delay_proxy.h"
#include "support/ser2net.h"
#include "support/temp_dir.h"

namespace {

using namespace z9;

// The unit, ser2net (set up as the README recommends, with TCP_NODELAY: its default holds each
// piece of an answer until the previous one is acknowledged, a round trip more per answer that
// no client can take away), the proxy and a session through them. Members are destroyed bottom
// up: the session closes its connection first.
class NetBench {
public:
    NetBench(bool rfc2217, int roundTripMs) {
        sim::PtyOptions options;
        options.linkPath = dir_ / "tty";
        options.baud = 115200;
        server_ = std::make_unique<sim::ServerThread>(unit_, options);
        if (!server_->Started() ||
            !ser2net_.Start(std::filesystem::canonical(options.linkPath).string(), dir_.Path(),
                            &why_, true)) {
            return;
        }
        const std::string target = rfc2217 ? ser2net_.Telnet() : ser2net_.Raw();
        const int targetPort = std::stoi(target.substr(target.rfind(':') + 1));
        // Without a delay the proxy would only add a hop of its own, which a session reaching
        // ser2net directly does not have: a round trip of 0 is ser2net itself.
        int port = targetPort;
        if (roundTripMs > 0) {
            proxy_ = std::make_unique<test::DelayProxy>(
                targetPort, std::chrono::microseconds(roundTripMs * 500));
            port = proxy_->Port();
        }
        const std::string url =
            (rfc2217 ? "rfc2217://127.0.0.1:" : "socket://127.0.0.1:") + std::to_string(port);
        PortSearch<Connection> search = OpenSerialConnection(url);
        if (!search.found) {
            why_ = PortFailuresText(search.failures);
            return;
        }
        session_ = std::make_unique<UnitSession>(std::move(*search.found),
                                                 [] { return std::optional<Connection>(); });
    }
    UnitSession* Session() { return session_.get(); }
    sim::SimUnit& Unit() { return unit_; }
    const std::string& Why() const { return why_; }

private:
    sim::SimUnit unit_{sim::SampleImage()};
    test::TempDir dir_;
    std::string why_;
    std::unique_ptr<sim::ServerThread> server_;
    test::Ser2net ser2net_;
    std::unique_ptr<test::DelayProxy> proxy_;
    std::unique_ptr<UnitSession> session_;
};

// Line time plus one round trip per command.
double NetModel(int pageReads, int byteWrites, int roundTripMs) {
    return bench::LineModel(pageReads, byteWrites) + (pageReads + byteWrites) * roundTripMs / 1e3;
}

void NetBackup(benchmark::State& state) {
    const int roundTrip = static_cast<int>(state.range(1));
    NetBench bench(state.range(0) != 0, roundTrip);
    if (bench.Session() == nullptr) {
        state.SkipWithError(("no unit: " + bench.Why()).c_str());
        return;
    }
    bench::TimeBackups(state, *bench.Session(), NetModel(EepromPages, 0, roundTrip));
}
BENCHMARK(NetBackup)
    ->ArgNames({"rfc2217", "rtt_ms"})
    ->ArgsProduct({{0, 1}, {0, 20, 100}})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A restore of an image that differs from the unit in 512 bytes (two whole job pages): the 16
// page reads, 512 byte writes and the read-back of the two pages written.
void NetRestore512(benchmark::State& state) {
    const int roundTrip = static_cast<int>(state.range(1));
    NetBench bench(state.range(0) != 0, roundTrip);
    if (bench.Session() == nullptr) {
        state.SkipWithError(("no unit: " + bench.Why()).c_str());
        return;
    }
    constexpr int Changed = 2 * PageSize;
    bench::Ratio ratio(state);
    for (auto _ : state) {
        EepromImage image{};
        std::copy(bench.Unit().Memory().begin(), bench.Unit().Memory().end(), image.begin());
        for (int i = 0; i < Changed; ++i) {
            auto& byte = image[static_cast<std::size_t>(FirstJobPage * PageSize + i)];
            byte = static_cast<std::uint8_t>(~byte);
        }
        const auto start = std::chrono::steady_clock::now();
        const RestoreResult result = bench.Session()->Restore(image);
        const double seconds = bench::SecondsSince(start);
        if (result.outcome != SessionOutcome::Done || result.written != Changed) {
            state.SkipWithError("restore failed");
            break;
        }
        ratio.Add(seconds, NetModel(EepromPages + 2, Changed, roundTrip));
    }
}
BENCHMARK(NetRestore512)
    ->ArgNames({"rfc2217", "rtt_ms"})
    ->Args({0, 0})
    ->Args({0, 20})
    ->Args({0, 100})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
