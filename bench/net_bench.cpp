// Device operations of the unit session across a network: the simulated unit on a pseudo-terminal
// paced like the 115200 baud 8N2 line, ser2net in front of it (raw TCP or RFC 2217), and a
// delaying proxy of our own between the session and ser2net that makes the round trip 0, 20 or
// 100 ms. Run: build/bench/z9_net_bench
//
// The network path costs more than its set round trip: every command also crosses ser2net's
// process (TCP in, the pty out, and back) and the proxy's, tens of microseconds per command.
// The line model does not count that, and it is not the tool's turnaround either. So each run first
// measures it with a client of its own (not the tool's code): the same commands, one request
// written at once and the answer read as it comes, once on the unit's pty directly and once
// through the network path. What the network path takes more per command is the network's
// time. Each result carries `ratio`: (wall time - network time) / line time, so 1.0 means the
// tool adds nothing beyond the network and the line; `raw_ratio`: wall time / (line time +
// commands x round trip), the network counted by its delay only; `network_ms` per operation.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/link/protocol.h"
#include "core/session/cause_texts.h"
#include "core/session/unit_session.h"
#include "core/sim/pty_server.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "line_model.h"
#include "pty_probe.h"
#include "support/delay_proxy.h"
#include "support/ser2net.h"
#include "support/temp_dir.h"

namespace {

using namespace z9;

// Through a delay every command takes a round trip more: fewer probe commands there.
bench::ProbeCounts ProbeCountsFor(int roundTripMs) {
    return roundTripMs == 0 ? bench::ProbeCounts{8, 128} : bench::ProbeCounts{4, 64};
}
using bench::ProbeAddress;

int ConnectTcp(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Seconds above the line model per page read and per byte write: what the probe itself pays on
// the unit's pty directly (its hand-over, which the direct benchmarks take off as well), and
// what the network path adds to that.
struct PathTimes {
    double ptyRead = 0;
    double ptyWrite = 0;
    double networkRead = 0;
    double networkWrite = 0;
};

// The probe on the pty directly, then through `port` (the network path), added to *times;
// false on a failure.
bool MeasureNetwork(const std::string& pty, int port, bench::ProbeCounts counts, std::uint8_t value,
                    PathTimes* times) {
    double ptyRead = 0;
    double ptyWrite = 0;
    double netRead = 0;
    double netWrite = 0;
    const bool directOk = bench::ProbePty(pty, ProbeCountsFor(0), value, 0, &ptyRead, &ptyWrite);
    const int net = directOk ? ConnectTcp(port) : -1;
    const bool netOk = net >= 0 && bench::ProbeExtra(net, counts, value, 0, &netRead, &netWrite);
    if (net >= 0) {
        ::close(net);
    }
    times->ptyRead += ptyRead;
    times->ptyWrite += ptyWrite;
    // Never less than nothing: a network faster than the pty would flatter the tool.
    times->networkRead += std::max(0.0, netRead - ptyRead);
    times->networkWrite += std::max(0.0, netWrite - ptyWrite);
    return netOk;
}

// The unit, ser2net (set up as the README recommends, with TCP_NODELAY: its default holds each
// piece of an answer until the previous one is acknowledged, a round trip more per answer that
// no client can take away), the proxy and a session through them. The network is probed before
// the session connects and again after it has closed, so that a load that changes during the
// run weighs on both. Members are destroyed bottom up: the session closes its connection first.
class NetBench {
public:
    NetBench(bool rfc2217, int roundTripMs) : roundTripMs_(roundTripMs) {
        // Called on the server's thread.
        unit_.OnCommand([this](const std::string&) { ++commands_; });
        sim::PtyOptions options;
        options.linkPath = dir_ / "tty";
        options.baud = 115200;
        server_ = std::make_unique<sim::ServerThread>(unit_, options);
        if (!server_->Started() ||
            !ser2net_.Start(std::filesystem::canonical(options.linkPath).string(), dir_.Path(),
                            &why_, true)) {
            return;
        }
        pty_ = std::filesystem::canonical(options.linkPath).string();
        if (!Probe()) {
            return;
        }
        const std::string target = rfc2217 ? ser2net_.Telnet() : ser2net_.Raw();
        const int targetPort = std::stoi(target.substr(target.rfind(':') + 1));
        // Without a delay the proxy would only add a hop of its own, which a session reaching
        // ser2net directly does not have: a round trip of 0 is ser2net itself.
        int port = targetPort;
        if (roundTripMs > 0) {
            proxy_ = std::make_unique<test::DelayProxy>(targetPort, OneWay());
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
        operations_.StartCounting();
    }
    UnitSession* Session() { return session_.get(); }
    sim::SimUnit& Unit() { return unit_; }
    const std::string& Why() const { return why_; }

    bench::TransportedOperations& Operations() { return operations_; }

    // Closes the session, probes the network again and reports the operations: the counters
    // of bench::TransportedOperations (`transport_ms` the network's), the network's time per
    // command, `net_read_us` and `net_write_us`, and the probe's own on the pty, `pty_read_us`
    // and `pty_write_us`.
    void Report(benchmark::State& state) {
        if (!operations_.Finish()) {
            return;
        }
        session_.reset();
        proxy_.reset();
        // ser2net lets go of the line a moment after the connection closed.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!Probe()) {
            state.SkipWithError(why_.c_str());
            return;
        }
        const double perRead = probed_.networkRead / probes_;
        const double perWrite = probed_.networkWrite / probes_;
        state.counters["net_read_us"] = perRead * 1e6;
        state.counters["net_write_us"] = perWrite * 1e6;
        state.counters["pty_read_us"] = probed_.ptyRead / probes_ * 1e6;
        state.counters["pty_write_us"] = probed_.ptyWrite / probes_ * 1e6;
        operations_.Report(state, perRead, perWrite, 0, roundTripMs_);
    }

private:
    std::chrono::microseconds OneWay() const {
        return std::chrono::microseconds(roundTripMs_ * 500);
    }

    // The probe speaks no telnet: it takes ser2net's raw port, through a proxy of the same delay
    // as the session's. The line is ser2net's alone again a moment after it is done.
    bool Probe() {
        std::unique_ptr<test::DelayProxy> proxy;
        if (roundTripMs_ > 0) {
            proxy = std::make_unique<test::DelayProxy>(ser2net_.RawPort(), OneWay());
        }
        if (!MeasureNetwork(pty_, proxy ? proxy->Port() : ser2net_.RawPort(),
                            ProbeCountsFor(roundTripMs_), unit_.Memory()[ProbeAddress], &probed_)) {
            why_ = "the network probe failed";
            return false;
        }
        ++probes_;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
    }

    int roundTripMs_;
    std::string pty_;
    PathTimes probed_;  // summed over the probes
    int probes_ = 0;
    std::atomic<int> commands_{0};
    bench::TransportedOperations operations_{commands_};
    sim::SimUnit unit_{sim::SampleImage()};
    test::TempDir dir_;
    std::string why_;
    std::unique_ptr<sim::ServerThread> server_;
    test::Ser2net ser2net_;
    std::unique_ptr<test::DelayProxy> proxy_;
    std::unique_ptr<UnitSession> session_;
};

void NetBackup(benchmark::State& state) {
    NetBench bench(state.range(0) != 0, static_cast<int>(state.range(1)));
    if (bench.Session() == nullptr) {
        state.SkipWithError(("no unit: " + bench.Why()).c_str());
        return;
    }
    bench::TimeBackups(state, bench);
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
    NetBench bench(state.range(0) != 0, static_cast<int>(state.range(1)));
    if (bench.Session() == nullptr) {
        state.SkipWithError(("no unit: " + bench.Why()).c_str());
        return;
    }
    constexpr int Changed = 2 * PageSize;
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
            return;
        }
        bench.Operations().Time(state, seconds, EepromPages + 2, Changed);
    }
    bench.Report(state);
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
