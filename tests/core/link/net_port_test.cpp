// The network port against small servers of the test's own on 127.0.0.1: address parsing,
// connection failures named with their cause, raw TCP, and the Telnet COM-port set-up with
// its escaping.

#include "core/link/net_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/tcp.h"

namespace z9 {
namespace {

using namespace telnet;
using Bytes = std::vector<std::uint8_t>;

TEST(NetUrl, ParsesHostAndPortAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        // A fragment looked for inside the reason, not the whole text. Rows that parse leave it
        // empty and never compare it.
        const char* why;
    };
    const Case cases[] = {
        {"socket://127.0.0.1:2001", true, "127.0.0.1", ""},
        {"rfc2217://site-a:2001", true, "site-a", ""},
        {"rfc2217://[::1]:7000", true, "::1", ""},
        {"socket://unit", false, "", "no port number"},
        {"socket://:2001", false, "", "no host"},
        {"socket://h:0", false, "", "bad port number '0'"},
        {"socket://h:70000", false, "", "bad port number '70000'"},
        {"socket://h:20x", false, "", "bad port number '20x'"},
        {"socket://h:", false, "", "bad port number ''"},
        {"rfc2217://user@h:1", false, "", "only HOST:PORT"},
        {"rfc2217://h/x:1", false, "", "only HOST:PORT"},
        {"socket://::1:20", false, "", "[address]:port"},
        {"/dev/ttyUSB0", false, "", "not a socket:// or rfc2217://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const auto address = ParseNetUrl(c.text, &why);
        ASSERT_EQ(address.has_value(), c.ok) << why;
        if (c.ok) {
            EXPECT_EQ(address->host, c.host);
            EXPECT_EQ(address->url, c.text);
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    // Only the prefix counts here: a URL with no host or port is still a net URL, which
    // ParseNetUrl may then refuse. The prefix must stand at the very start, so a path that merely
    // contains it is not one.
    EXPECT_TRUE(IsNetUrl("socket://"));
    EXPECT_TRUE(IsNetUrl("rfc2217://x"));
    EXPECT_FALSE(IsNetUrl("/dev/socket://x"));
}

// One connection on 127.0.0.1, served by `serve` on a thread of its own.
class Server {
public:
    explicit Server(std::function<void(int)> serve) {
        listener_ = test::ListenOnLoopback(1, &port_);
        thread_ = std::thread([this, serve] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd >= 0) {
                serve(fd);
                ::close(fd);
            }
        });
    }
    ~Server() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    NetAddress Address(NetScheme scheme) const {
        const std::string url = (scheme == NetScheme::Rfc2217 ? "rfc2217://" : "socket://") +
                                std::string("127.0.0.1:") + std::to_string(port_);
        return *ParseNetUrl(url);
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Blocks until at least atLeast bytes have come, or fewer if the peer closes or recv fails. It can
// return more than asked for, since each recv takes whatever is there, up to 512 bytes.
Bytes ReadSome(int fd, std::size_t atLeast) {
    Bytes bytes;
    std::uint8_t buffer[512];
    while (bytes.size() < atLeast) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

// MSG_NOSIGNAL turns a write to a client that has gone into an error return; a SIGPIPE would end
// the whole test program.
void Send(int fd, const Bytes& bytes) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Reads long enough for `count` bytes to come, in several reads.
Bytes ReadExactly(NetPort& port, std::size_t count) {
    Bytes got(count);
    std::size_t have = 0;
    // A read that times out returns 0 and uses up one of the 50 tries, so a silent server cannot
    // hang the test.
    for (int i = 0; i < 50 && have < count; ++i) {
        const long n = port.Read(got.data() + have, count - have);
        if (n < 0) {
            break;
        }
        have += static_cast<std::size_t>(n);
    }
    // Cut to what really came, so a short answer fails the comparison instead of being padded with
    // zeros.
    got.resize(have);
    return got;
}

TEST(NetPort, RefusedConnectionIsNamed) {
    // A free port nobody listens on.
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(test::FreeTcpPort());
    std::string why;
    EXPECT_FALSE(NetPort::Connect(*ParseNetUrl(url), &why).IsOpen());
    EXPECT_EQ(why, url + ": connection refused");
}

TEST(NetPort, RawBytesBothWaysAndADroppedConnectionIsGone) {
    const Bytes request = {'Z', '9', 0xFF, 0x00};
    const Bytes answer = {0xFF, 0xFB, 0x01, 'O', 'K'};  // looks like Telnet, is data here
    // Declared before the server, whose thread writes to it: the server is destroyed, and its
    // thread joined, first.
    Bytes received;
    Server server([&](int fd) {
        received = ReadSome(fd, request.size());
        Send(fd, answer);
        ReadSome(fd, 1);  // until the client has read and says "bye"
    });
    std::string why;
    NetPort port = NetPort::Connect(server.Address(NetScheme::RawTcp), &why);
    ASSERT_TRUE(port.IsOpen()) << why;
    EXPECT_EQ(port.Write(request.data(), request.size()), 4);
    EXPECT_EQ(ReadExactly(port, answer.size()), answer);
    std::uint8_t byte = 0;
    EXPECT_EQ(port.Read(&byte, 1), 0) << "nothing more: the short time-out";
    // This byte ends the server's second ReadSome; serve then returns and the thread closes the
    // connection.
    port.Write(&byte, 1);
    long last = 0;
    // The close takes a moment to arrive. Until then a read gives 0 for a time-out, so the loop
    // goes on until the result is something else.
    for (int i = 0; i < 100 && last == 0; ++i) {
        last = port.Read(&byte, 1);
    }
    EXPECT_EQ(last, -1) << "the server closed: the unit is lost";
    // The server filled this before it sent the answer, and the answer has been read above.
    EXPECT_EQ(received, request);
}

// A late answer is dropped and nothing of it kept; a server that sends without end is a flood,
// which ends the line with its cause instead of filling the memory.
TEST(NetPort, DiscardKeepsNothingAndAFloodEndsTheLine) {
    constexpr std::size_t FloodCap = 256u << 20;  // only a port that keeps everything gets here
    Server server([](int fd) {
        ReadSome(fd, 1);
        Send(fd, Bytes(300, 0x55));  // an answer that came too late
        ReadSome(fd, 1);
        const Bytes chunk(64 * 1024, 0x55);
        for (std::size_t sent = 0; sent < FloodCap;) {
            const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return;  // the client closed
            }
            sent += static_cast<std::size_t>(n);
        }
    });
    std::string why;
    NetPort port = NetPort::Connect(server.Address(NetScheme::RawTcp), &why);
    ASSERT_TRUE(port.IsOpen()) << why;
    const std::uint8_t request = 'R';
    ASSERT_EQ(port.Write(&request, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    port.DiscardInput();
    std::uint8_t byte = 0;
    EXPECT_EQ(port.Read(&byte, 1), 0) << "the late answer is gone";
    EXPECT_FALSE(port.Flooded());
    EXPECT_EQ(port.Trouble(), "");

    ASSERT_EQ(port.Write(&request, 1), 1);
    // Discarded or read, as the protocol's wait for a quiet line does: past the limit the line
    // fails (a port that keeps the flood runs into the time limit here instead).
    std::uint8_t some[64];
    long got = 0;
    const auto start = std::chrono::steady_clock::now();
    while (got >= 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        port.DiscardInput();
        got = port.Read(some, sizeof some);
    }
    EXPECT_TRUE(port.Flooded());
    EXPECT_EQ(got, -1) << "a flooded line is a lost one";
    EXPECT_EQ(port.Write(&request, 1), -1);
    EXPECT_NE(port.Trouble().find("flooded (more than 64 KiB came unasked"), std::string::npos)
        << port.Trouble();
}

// An RFC 2217 server: answers every COM-port setting with `reply` (the value it applied, by
// command), records what the client sends next (`after`), sends `then` and records the answer
// to it (`last`).
struct ComPortServer {
    std::function<std::uint32_t(std::uint8_t, std::uint32_t)> reply;
    Bytes then;
    Bytes hello, after, last;

    void operator()(int fd) {
        // The client's hello ends with the fifth setting (SET-CONTROL ... IAC SE).
        for (int settings = 0; settings < 5;) {
            const Bytes more = ReadSome(fd, 1);
            if (more.empty()) {
                return;
            }
            hello.insert(hello.end(), more.begin(), more.end());
            // Counted afresh over all of hello after each read, because the bytes that open a
            // setting may be split between two reads.
            settings = 0;
            for (std::size_t i = 0; i + 3 < hello.size(); ++i) {
                settings += hello[i] == Iac && hello[i + 1] == Sb && hello[i + 2] == ComPort;
            }
        }
        Bytes answer = {Iac, Do, ComPort, Iac, Do, 1 /* echo: not ours */};
        for (std::size_t i = 0; i + 4 < hello.size(); ++i) {
            if (hello[i] != Iac || hello[i + 1] != Sb || hello[i + 2] != ComPort) {
                continue;
            }
            const std::uint8_t command = hello[i + 3];
            std::uint32_t value = 0;
            // The baud rate travels as four bytes, the other settings as one.
            std::size_t width = command == SetBaudRate ? 4 : 1;
            for (std::size_t k = 0; k < width; ++k) {
                // Most significant byte first: 00 01 C2 00 becomes 0x0001C200, which is 115200.
                value = value << 8 | hello[i + 4 + k];
            }
            const std::uint32_t applied = reply(command, value);
            // The server answers with the client's command number plus 100, and with the value it
            // applied, which may differ from the one asked for.
            answer.insert(answer.end(),
                          {Iac, Sb, ComPort, static_cast<std::uint8_t>(command + 100)});
            // Counts down so that the highest byte goes first: 9600 is 0x2580 and goes out as 00
            // 00 25 80.
            for (std::size_t k = width; k-- > 0;) {
                answer.push_back(static_cast<std::uint8_t>(applied >> (8 * k)));
            }
            answer.insert(answer.end(), {Iac, Se});
        }
        Send(fd, answer);
        // Three bytes of decline plus four of data, as the request's three bytes include one 0xFF
        // that is doubled on the line.
        after = ReadSome(fd, 7);  // the decline of the echo, then the client's request
        Send(fd, then);
        last = ReadSome(fd, 3);  // the decline of what `then` offers
    }
};

TEST(NetPort, Rfc2217SetsTheLineAndEscapesIac) {
    ComPortServer script;
    // Echoing each value means every setting is accepted as asked.
    script.reply = [](std::uint8_t, std::uint32_t value) { return value; };
    // Data with an escaped 0xFF, a line-state notice and an option offer in between.
    script.then = {'A', Iac, Iac, 'B', Iac, Sb, ComPort, 106, 0x60, Iac, Se, Iac, Will, 5, 'C'};
    {
        // The inner scope matters: leaving it closes the port first, then joins the server's
        // thread, so the script's records are complete before they are checked below.
        Server server(std::ref(script));
        std::string why;
        NetPort port = NetPort::Connect(server.Address(NetScheme::Rfc2217), &why);
        ASSERT_TRUE(port.IsOpen()) << why;
        const Bytes out = {0x01, 0xFF, 0x02};
        EXPECT_EQ(port.Write(out.data(), out.size()), 3);
        // Of the fifteen bytes sent, four are data: the doubled 0xFF counts once, and the notice
        // and the option offer are taken out.
        EXPECT_EQ(ReadExactly(port, 4), (Bytes{'A', 0xFF, 'B', 'C'}));
    }
    // The settings asked for: 115200 (big-endian), 8 bits, no parity, 2 stop bits, RTS/CTS.
    const Bytes baud = {Iac, Sb, ComPort, SetBaudRate, 0x00, 0x01, 0xC2, 0x00, Iac, Se};
    // Searched for anywhere in the hello, so this check does not depend on the order of the
    // settings.
    EXPECT_NE(std::search(script.hello.begin(), script.hello.end(), baud.begin(), baud.end()),
              script.hello.end());
    // Declined: WONT echo; the data with its 0xFF doubled; DONT option 5.
    EXPECT_EQ(script.after, (Bytes{Iac, Wont, 1, 0x01, 0xFF, 0xFF, 0x02}));
    EXPECT_EQ(script.last, (Bytes{Iac, Dont, 5}));
}

TEST(NetPort, Rfc2217ServerThatChangesASettingIsRefused) {
    ComPortServer script;
    script.reply = [](std::uint8_t command, std::uint32_t value) {
        // Only the baud rate is altered; the other settings are echoed, so the reason has just
        // this one to name.
        return command == SetBaudRate ? 9600u : value;
    };
    Server server(std::ref(script));
    std::string why;
    EXPECT_FALSE(NetPort::Connect(server.Address(NetScheme::Rfc2217), &why).IsOpen());
    EXPECT_NE(why.find(": the server did not accept 115200 8N2 with RTS/CTS (baud rate 9600 "
                       "instead of 115200)"),
              std::string::npos)
        << why;
}

TEST(NetPort, Rfc2217ToAPlainTcpServerTimesOutWithTheReason) {
    // Takes in the client's hello and never answers, so Connect has to give up by itself. Closing
    // the client's side then ends this read and lets the server be joined.
    Server server([](int fd) { ReadSome(fd, 1000); });
    std::string why;
    EXPECT_FALSE(NetPort::Connect(server.Address(NetScheme::Rfc2217), &why, 300).IsOpen());
    EXPECT_NE(why.find("did not confirm the line settings"), std::string::npos) << why;
}

}  // namespace
}  // namespace z9
