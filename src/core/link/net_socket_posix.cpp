#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/link/net_socket.h"

namespace z9::net {

namespace {

// A server that sends an answer in pieces without TCP_NODELAY (ser2net does, by default) holds
// every piece after the first until that one is acknowledged; a delayed acknowledgement here
// would add up to 40 ms to every answer. Linux drops the quick mode now and then, so it is
// asked for again after every receive.
void AcknowledgeAtOnce(int fd) {
#ifdef TCP_QUICKACK
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    (void)fd;
#endif
}

// poll() for one event, retried on EINTR with the time that is left. 1 ready, 0 time-out, -1
// error.
int WaitFor(int fd, short events, int timeoutMs) {
    const long long deadline = SteadyMs() + timeoutMs;
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, MsUntil(deadline));
        if (ready >= 0 || errno != EINTR) {
            return ready < 0 ? -1 : ready;
        }
    }
}

// The socket's handle is a descriptor here.
int Fd(Socket socket) {
    return static_cast<int>(socket);
}

}  // namespace

Connection Connect(const std::string& host, const std::string& service, int timeoutMs) {
    Connection connection;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0) {
        connection.reason =
            std::string("cannot resolve ") + host + " (" + ::gai_strerror(resolved) + ")";
        return connection;
    }
    const long long deadline = SteadyMs() + timeoutMs;
    std::string reason = "connection timed out";
    for (const addrinfo* at = found; at != nullptr && connection.socket == InvalidSocket;
         at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                at->ai_protocol);
        if (fd < 0) {
            reason = std::strerror(errno);
            continue;
        }
        const long long start = SteadyMs();
        int error = 0;
        if (::connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                const int ready = WaitFor(fd, POLLOUT, MsUntil(deadline));
                socklen_t length = sizeof error;
                if (ready <= 0) {
                    error = ETIMEDOUT;
                } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                    error = errno;
                }
            }
        }
        if (error != 0) {
            reason = error == ETIMEDOUT ? "connection timed out" : std::strerror(error);
            ::close(fd);
            continue;
        }
        connection.roundTripMs = static_cast<int>(SteadyMs() - start);
        connection.socket = fd;
    }
    ::freeaddrinfo(found);
    if (connection.socket == InvalidSocket) {
        // strerror says "Connection refused"; the messages around it are lower case.
        if (!reason.empty()) {
            reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
        }
        connection.reason = reason;
        return connection;
    }
    // Requests are single small writes: they must leave at once, not wait for more.
    const int on = 1;
    ::setsockopt(Fd(connection.socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    AcknowledgeAtOnce(Fd(connection.socket));
    return connection;
}

void Close(Socket socket) {
    if (socket != InvalidSocket) {
        ::close(Fd(socket));
    }
}

int WaitReadable(Socket socket, int timeoutMs) {
    return WaitFor(Fd(socket), POLLIN, timeoutMs);
}

int WaitWritable(Socket socket, int timeoutMs) {
    return WaitFor(Fd(socket), POLLOUT, timeoutMs);
}

long Send(Socket socket, const std::uint8_t* data, std::size_t count) {
    for (;;) {
        const ssize_t n = ::send(Fd(socket), data, count, MSG_NOSIGNAL);
        if (n > 0) {
            return static_cast<long>(n);
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK ? -1 : 0;
    }
}

long Receive(Socket socket, std::uint8_t* data, std::size_t count) {
    for (;;) {
        const ssize_t n = ::recv(Fd(socket), data, count, 0);
        if (n > 0) {
            AcknowledgeAtOnce(Fd(socket));
            return static_cast<long>(n);
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    }
}

}  // namespace z9::net
