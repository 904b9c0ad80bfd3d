#pragma once

// The simulated unit on a TCP port of 127.0.0.1, as a serial device server publishes a unit's
// line (raw TCP): what the client sends reaches the unit as it arrives, and each answer goes out
// when the unit has it ready, unpaced. One client at a time; a client that goes away takes its
// half-received request and unsent answers with it, as a closed port does.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <thread>

#include "core/sim/sim_unit.h"

#include "support/tcp.h"

namespace z9::test {

class TcpUnit {
public:
    // Serves `unit` from its own thread; the unit must not be touched elsewhere meanwhile.
    explicit TcpUnit(sim::SimUnit& unit) : unit_(unit) {
        listen_ = ListenOnLoopback(1, &port_);
        if (listen_ < 0) {
            return;
        }
        thread_ = std::thread([this] { Serve(); });
    }
    ~TcpUnit() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(listen_);
    }
    TcpUnit(const TcpUnit&) = delete;
    TcpUnit& operator=(const TcpUnit&) = delete;

    int Port() const { return port_; }  // 0 when it could not listen

private:
    std::uint32_t NowMs() const {
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - epoch_)
                                              .count());
    }

    void Serve() {
        while (!stop_) {
            pollfd waiting{listen_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            const int on = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            Talk(client);
            ::close(client);
            unit_.ResetLine();
        }
    }

    // Until the client closes (or the server stops): feeds the unit, sends what is due.
    void Talk(int client) {
        std::deque<sim::Transmission> due;
        std::uint8_t buffer[1024];
        while (!stop_) {
            for (auto& transmission : unit_.TakeOutput()) {
                due.push_back(std::move(transmission));
            }
            const std::uint32_t now = NowMs();
            int wait = 20;
            while (!due.empty()) {
                const auto left = static_cast<std::int32_t>(due.front().dueMs - now);
                if (left > 0) {
                    wait = std::min(wait, static_cast<int>(left));
                    break;
                }
                const auto& bytes = due.front().bytes;
                if (::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
                    static_cast<long>(bytes.size())) {
                    return;
                }
                due.pop_front();
            }
            pollfd fds{client, POLLIN, 0};
            if (::poll(&fds, 1, wait) < 0) {
                return;
            }
            if ((fds.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const long got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return;
            }
            unit_.Receive(buffer, static_cast<std::size_t>(got), NowMs());
        }
    }

    sim::SimUnit& unit_;
    const std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace z9::test
