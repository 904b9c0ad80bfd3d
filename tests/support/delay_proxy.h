#pragma once

// A TCP proxy on 127.0.0.1 that stands for a slow network: every byte is passed on, both ways,
// a fixed one-way delay after it arrived, so a request and its answer take the round trip on
// top of their own time. One client at a time; each is connected to the target afresh. The
// benchmarks put it in front of ser2net, the protocol's contract test in front of a unit on TCP.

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
#include <vector>

#include "support/tcp.h"

namespace z9::test {

class DelayProxy {
public:
    // Forwards connections on Port() to 127.0.0.1:targetPort with `oneWayUs` each way.
    DelayProxy(int targetPort, std::chrono::microseconds oneWay)
        : target_(targetPort), oneWay_(oneWay) {
        listen_ = ListenOnLoopback(1, &port_);
        if (listen_ < 0) {
            return;
        }
        thread_ = std::thread([this] { Serve(); });
    }
    ~DelayProxy() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(listen_);
    }
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int Port() const { return port_; }  // 0 when the proxy could not listen

private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };
    // One direction: what was read from `from` waits in `queue` until it is due for `to`.
    struct Direction {
        int from;
        int to;
        std::deque<Chunk> queue;
    };

    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }
    static void NoDelay(int fd) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    // A network acknowledges nothing itself: the proxy's own delayed acknowledgements would
    // hold back a sender's next segment, a cost the real link does not have.
    static void QuickAck(int fd) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }

    void Serve() {
        while (!stop_) {
            pollfd waiting{listen_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            const int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in address = Loopback(target_);
            if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                0) {
                NoDelay(client);
                NoDelay(server);
                Pump(client, server);
            }
            ::close(server);
            ::close(client);
        }
    }

    // Until either side closes (or the proxy stops): reads what arrives, sends what is due.
    void Pump(int client, int server) {
        Direction ways[2] = {{client, server, {}}, {server, client, {}}};
        std::uint8_t buffer[4096];
        while (!stop_) {
            const auto now = Clock::now();
            auto wait = std::chrono::nanoseconds(std::chrono::milliseconds(20));
            for (Direction& way : ways) {
                while (!way.queue.empty() && way.queue.front().due <= now) {
                    const std::vector<std::uint8_t>& bytes = way.queue.front().bytes;
                    if (::send(way.to, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
                        static_cast<long>(bytes.size())) {
                        return;
                    }
                    way.queue.pop_front();
                }
                if (!way.queue.empty()) {
                    wait = std::min<std::chrono::nanoseconds>(wait, way.queue.front().due - now);
                }
            }
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            const timespec timeout{0, static_cast<long>(wait.count())};
            if (::ppoll(fds, 2, &timeout, nullptr) < 0) {
                return;
            }
            for (int i = 0; i < 2; ++i) {
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                    continue;
                }
                const long got = ::recv(ways[i].from, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    return;
                }
                QuickAck(ways[i].from);
                ways[i].queue.push_back({Clock::now() + oneWay_, {buffer, buffer + got}});
            }
        }
    }

    int target_;
    std::chrono::microseconds oneWay_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace z9::test
