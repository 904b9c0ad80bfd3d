#pragma once

// A serial device server in front of a simulated unit's pseudo-terminal: /usr/sbin/ser2net on
// 127.0.0.1 with a raw TCP port and an RFC 2217 port for the same line, as a customer's PC
// would publish the unit. Used by the end-to-end tests, the window's tests and the benchmarks.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "support/spawn.h"
#include "support/tcp.h"

namespace z9::test {

class Ser2net {
public:
    static constexpr const char* Program = "/usr/sbin/ser2net";

    Ser2net() = default;
    ~Ser2net() { Stop(); }
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    // Serves `line` (the unit's pty, its real path) with the configuration and the server's
    // output in `dir`; true once the raw port accepts connections. Else false with the reason
    // in *why. `noDelay` is the README's set-up: each piece of an answer is sent as it comes
    // (TCP_NODELAY, no character gap waited for); else ser2net's defaults, which hold a piece
    // until the previous one is acknowledged and wait for a gap in the characters.
    bool Start(const std::string& line, const std::filesystem::path& dir, std::string* why,
               bool noDelay = false) {
        if (!std::filesystem::exists(Program)) {
            *why = "ser2net is not installed (scripts/test.sh installs it)";
            return false;
        }
        raw_ = FreeTcpPort();
        telnet_ = FreeTcpPort();
        const std::filesystem::path config = dir / "ser2net.yaml";
        const std::string tcp = noDelay ? "tcp(nodelay),127.0.0.1," : "tcp,127.0.0.1,";
        const std::string connector = "\n    connector: serialdev," + line + ",115200n82,local\n" +
                                      (noDelay ? "    options:\n      chardelay: false\n" : "");
        std::ofstream(config) << "%YAML 1.1\n---\n"
                              << "connection: &raw\n    accepter: " << tcp << raw_ << connector
                              << "connection: &rfc2217\n    accepter: telnet(rfc2217)," << tcp
                              << telnet_ << connector;
        errors_ = dir / "ser2net.err";
        pid_ = Spawn({Program, "-n", "-d", "-c", config.string(), "-P", (dir / "pid").string()},
                     dir, dir / "ser2net.out", errors_);
        if (pid_ <= 0) {
            *why = "ser2net did not start";
            return false;
        }
        for (int i = 0; i < 200 && !TcpListening(raw_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (!TcpListening(raw_)) {
            std::ifstream in(errors_);
            *why = "ser2net does not listen: " + std::string(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
            return false;
        }
        // The probe made ser2net open the line; it lets go of it a moment after the close.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
    }

    // Kills the server at once, as when the remote PC's network goes.
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(std::exchange(pid_, -1), nullptr, 0);
        }
    }

    int RawPort() const { return raw_; }
    std::string Raw() const { return "socket://127.0.0.1:" + std::to_string(raw_); }
    std::string Telnet() const { return "rfc2217://127.0.0.1:" + std::to_string(telnet_); }

private:
    pid_t pid_ = -1;
    int raw_ = 0;
    int telnet_ = 0;
    std::filesystem::path errors_;
};

}  // namespace z9::test
