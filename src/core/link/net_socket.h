#pragma once

// The few socket calls NetPort makes, behind one small seam with a backend per system
// (net_socket_posix.cpp: BSD sockets; net_socket_win32.cpp: Winsock). Sockets are non-blocking;
// the waits say how long.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace z9::net {

// A steady clock in milliseconds, and what is left of it until a deadline (never negative).
inline long long SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
inline int MsUntil(long long deadline) {
    return static_cast<int>(std::max(0LL, deadline - SteadyMs()));
}

// A connected socket, or InvalidSocket.
using Socket = std::intptr_t;
inline constexpr Socket InvalidSocket = -1;

struct Connection {
    Socket socket = InvalidSocket;
    int roundTripMs = 0;  // how long the connect took
    std::string reason;   // why none could be made, lower case ("connection refused")
};

// Resolves host and service and connects to the first address that takes the connection
// within timeoutMs in all; requests leave at once (no Nagle delay).
Connection Connect(const std::string& host, const std::string& service, int timeoutMs);
void Close(Socket socket);

// 1 when the socket can be read (or written), 0 after timeoutMs without, -1 on error.
int WaitReadable(Socket socket, int timeoutMs);
int WaitWritable(Socket socket, int timeoutMs);

// The bytes sent or received (> 0), 0 when the call would block, -1 when the connection is
// gone (closed by the other end, reset, or any other failure).
long Send(Socket socket, const std::uint8_t* data, std::size_t count);
long Receive(Socket socket, std::uint8_t* data, std::size_t count);

}  // namespace z9::net
