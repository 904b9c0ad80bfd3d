/*
 * Opens non-blocking TCP sockets through Winsock and moves bytes over them. Connect makes sure
 * Winsock is started, resolves the name and tries the addresses in turn under one deadline; the
 * handle it returns goes to the wait, send and receive calls, and the caller ends it with Close.
 * Send and Receive return 0 instead of blocking, so a caller waits with WaitWritable or
 * WaitReadable before trying again. Connect explains a failure in words, the later calls only with
 * -1.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "core/link/net_socket.h"
#include "core/link/serial_port.h"

namespace z9::net {

namespace {

SOCKET Native(Socket socket) {
    return static_cast<SOCKET>(socket);
}

// Winsock is started once for the process and left running until it ends.
bool Started() {
    // A function-local static is initialised once even when threads arrive together. A failed
    // start is remembered too, so later calls return false without another try.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

int WaitFor(Socket socket, short events, int timeoutMs) {
    WSAPOLLFD p{};
    p.fd = Native(socket);
    p.events = events;
    const int ready = WSAPoll(&p, 1, timeoutMs);
    return ready < 0 ? -1 : ready;
}

// The system's words for a socket error, lower case like the messages around them.
std::string Reason(int error) {
    if (error == WSAETIMEDOUT) {
        return "connection timed out";
    }
    if (error == WSAECONNREFUSED) {
        return "connection refused";
    }
    std::string text = SystemErrorText(error);
    if (!text.empty()) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

}  // namespace

Connection Connect(const std::string& host, const std::string& service, int timeoutMs) {
    Connection connection;
    if (!Started()) {
        connection.reason = "the network is not available";
        return connection;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0) {
        // On Windows getaddrinfo returns a Winsock error code, so Reason can word it like the
        // others.
        connection.reason = "cannot resolve " + host + " (" + Reason(resolved) + ")";
        return connection;
    }
    // One budget for all addresses: of 3000 ms, a first address that uses up 2000 leaves 1000 for
    // the second.
    const long long deadline = SteadyMs() + timeoutMs;
    std::string reason = "connection timed out";
    for (const addrinfo* at = found; at != nullptr && connection.socket == InvalidSocket;
         at = at->ai_next) {
        const SOCKET s = socket(at->ai_family, at->ai_socktype, at->ai_protocol);
        if (s == INVALID_SOCKET) {
            reason = Reason(WSAGetLastError());
            continue;
        }
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        const long long start = SteadyMs();
        int error = 0;
        if (connect(s, at->ai_addr, static_cast<int>(at->ai_addrlen)) != 0) {
            error = WSAGetLastError();
            // On a non-blocking socket this means the handshake is under way. Once the wait ends
            // in time, SO_ERROR overwrites error with the outcome, 0 when connected.
            if (error == WSAEWOULDBLOCK) {
                const int ready = WaitFor(static_cast<Socket>(s), POLLOUT, MsUntil(deadline));
                int length = sizeof error;
                if (ready <= 0) {
                    error = WSAETIMEDOUT;
                } else if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                                      &length) != 0) {
                    error = WSAGetLastError();
                }
            }
        }
        if (error != 0) {
            reason = Reason(error);
            closesocket(s);
            continue;
        }
        connection.roundTripMs = static_cast<int>(SteadyMs() - start);
        connection.socket = static_cast<Socket>(s);
    }
    freeaddrinfo(found);
    if (connection.socket == InvalidSocket) {
        connection.reason = reason;
        return connection;
    }
    // Requests are single small writes: they must leave at once, not wait for more.
    const BOOL on = TRUE;
    setsockopt(Native(connection.socket), IPPROTO_TCP, TCP_NODELAY,
               reinterpret_cast<const char*>(&on), sizeof on);
    return connection;
}

void Close(Socket socket) {
    if (socket != InvalidSocket) {
        closesocket(Native(socket));
    }
}

int WaitReadable(Socket socket, int timeoutMs) {
    return WaitFor(socket, POLLRDNORM, timeoutMs);
}

int WaitWritable(Socket socket, int timeoutMs) {
    return WaitFor(socket, POLLWRNORM, timeoutMs);
}

long Send(Socket socket, const std::uint8_t* data, std::size_t count) {
    // Winsock takes the length as an int, so one call offers at most 2^30 bytes. Fewer may be
    // accepted, and the caller must send the rest.
    const int chunk = static_cast<int>(std::min<std::size_t>(count, 1 << 30));
    const int n = send(Native(socket), reinterpret_cast<const char*>(data), chunk, 0);
    if (n > 0) {
        return n;
    }
    return n < 0 && WSAGetLastError() != WSAEWOULDBLOCK ? -1 : 0;
}

long Receive(Socket socket, std::uint8_t* data, std::size_t count) {
    const int chunk = static_cast<int>(std::min<std::size_t>(count, 1 << 30));
    const int n = recv(Native(socket), reinterpret_cast<char*>(data), chunk, 0);
    if (n > 0) {
        return n;
    }
    // recv gives 0 when the other end has closed, which counts as gone (-1); only would-block
    // means nothing yet (0).
    return n < 0 && WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

}  // namespace z9::net
