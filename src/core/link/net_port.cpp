#include "core/link/net_port.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/link/net_socket.h"
#include "core/link/serial_port.h"

namespace z9 {

namespace {

constexpr std::string_view RawPrefix = "socket://";
constexpr std::string_view TelnetPrefix = "rfc2217://";

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int Remaining(long long deadline) {
    return static_cast<int>(std::max(0LL, deadline - NowMs()));
}

}  // namespace

bool IsNetUrl(std::string_view text) {
    return text.starts_with(RawPrefix) || text.starts_with(TelnetPrefix);
}

std::optional<NetAddress> ParseNetUrl(std::string_view text, std::string* why) {
    auto fail = [&](const std::string& reason) -> std::optional<NetAddress> {
        if (why != nullptr) {
            *why = std::string(text) + ": " + reason;
        }
        return std::nullopt;
    };
    NetAddress address;
    address.url = std::string(text);
    std::string_view rest;
    if (text.starts_with(RawPrefix)) {
        address.scheme = NetScheme::RawTcp;
        rest = text.substr(RawPrefix.size());
    } else if (text.starts_with(TelnetPrefix)) {
        address.scheme = NetScheme::Rfc2217;
        rest = text.substr(TelnetPrefix.size());
    } else {
        return fail("not a socket:// or rfc2217:// address");
    }
    std::string_view port;
    if (rest.starts_with("[")) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            return fail("write an IPv6 address as [address]:port");
        }
        address.host = std::string(rest.substr(1, close - 1));
        port = rest.substr(close + 2);
    } else {
        const auto colon = rest.rfind(':');
        if (colon == std::string_view::npos) {
            return fail("no port number");
        }
        address.host = std::string(rest.substr(0, colon));
        port = rest.substr(colon + 1);
        if (address.host.find(':') != std::string::npos) {
            return fail("write an IPv6 address as [address]:port");
        }
    }
    if (address.host.empty()) {
        return fail("no host");
    }
    // Only a host and a port: a path, user or query would be silently ignored otherwise.
    if (address.host.find_first_of("/@?#") != std::string::npos) {
        return fail("only HOST:PORT may follow the scheme");
    }
    int number = 0;
    for (const char c : port) {
        if (c < '0' || c > '9' || number > 65535) {
            return fail("bad port number '" + std::string(port) + "'");
        }
        number = number * 10 + (c - '0');
    }
    if (port.empty() || number < 1 || number > 65535) {
        return fail("bad port number '" + std::string(port) + "'");
    }
    address.service = std::string(port);
    return address;
}

NetPort::NetPort() = default;

NetPort::~NetPort() {
    Close();
}

NetPort::NetPort(NetPort&& other) noexcept {
    *this = std::move(other);
}

NetPort& NetPort::operator=(NetPort&& other) noexcept {
    if (this != &other) {
        Close();
        Line() = other.Line();
        fd_ = std::exchange(other.fd_, net::InvalidSocket);
        address_ = std::move(other.address_);
        roundTripMs_ = other.roundTripMs_;
        gone_ = other.gone_;
        flooded_ = other.flooded_;
        unasked_ = other.unasked_;
        state_ = other.state_;
        command_ = other.command_;
        sub_ = std::move(other.sub_);
        pending_ = std::move(other.pending_);
        refused_ = std::move(other.refused_);
        std::copy(std::begin(other.confirmed_), std::end(other.confirmed_), confirmed_);
    }
    return *this;
}

void NetPort::Close() {
    if (fd_ != net::InvalidSocket) {
        net::Close(fd_);
        fd_ = net::InvalidSocket;
    }
}

NetPort NetPort::Connect(const NetAddress& address, std::string* why, int timeoutMs) {
    NetPort port;
    port.address_ = address;
    auto fail = [&](const std::string& reason) {
        if (why != nullptr) {
            *why = address.url + ": " + reason;
        }
        port.Close();
        return NetPort();
    };
    const long long deadline = NowMs() + timeoutMs;
    net::Connection connection = net::Connect(address.host, address.service, timeoutMs);
    if (connection.socket == net::InvalidSocket) {
        return fail(connection.reason);
    }
    port.fd_ = connection.socket;
    port.roundTripMs_ = connection.roundTripMs;
    std::string reason;
    if (address.scheme == NetScheme::Rfc2217 && !port.SetUpComPort(Remaining(deadline), reason)) {
        return fail(reason);
    }
    return port;
}

bool NetPort::SetUpComPort(int timeoutMs, std::string& why) {
    using namespace telnet;
    std::vector<std::uint8_t> hello = {Iac, Will, Binary,          Iac, Do, Binary,
                                       Iac, Will, SuppressGoAhead, Iac, Do, SuppressGoAhead,
                                       Iac, Will, ComPort};
    auto setting = [&hello](std::uint8_t command, const std::vector<std::uint8_t>& value) {
        hello.insert(hello.end(), {Iac, Sb, ComPort, command});
        for (const std::uint8_t b : value) {
            hello.push_back(b);
            if (b == Iac) {
                hello.push_back(Iac);
            }
        }
        hello.insert(hello.end(), {Iac, Se});
    };
    const auto baud = static_cast<std::uint32_t>(SerialBaudRate);
    setting(SetBaudRate,
            {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
             static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)});
    setting(SetDataSize, {8});
    setting(SetParity, {ParityNone});
    setting(SetStopSize, {StopBits2});
    setting(SetControl, {HardwareFlow});
    const long long start = NowMs();
    const long long deadline = start + timeoutMs;
    if (!SendRaw(hello, timeoutMs)) {
        why = "the connection failed while setting up the port";
        return false;
    }
    struct Wanted {
        std::uint8_t command;
        std::uint32_t value;
        const char* name;
    };
    const Wanted wanted[] = {{SetBaudRate, baud, "baud rate"},
                             {SetDataSize, 8, "data bits"},
                             {SetParity, ParityNone, "parity"},
                             {SetStopSize, StopBits2, "stop bits"},
                             {SetControl, HardwareFlow, "flow control"}};
    auto allAnswered = [&] {
        return std::all_of(std::begin(wanted), std::end(wanted),
                           [&](const Wanted& w) { return confirmed_[w.command].has_value(); });
    };
    while (!allAnswered()) {
        if (Remaining(deadline) == 0) {
            why = "the server did not confirm the line settings (is it an RFC 2217 server?)";
            return false;
        }
        if (!Receive(Remaining(deadline))) {
            why = flooded_ ? Trouble()
                           : "the server closed the connection while the port was set up (is its "
                             "serial port in use?)";
            return false;
        }
    }
    roundTripMs_ = std::max(roundTripMs_, static_cast<int>(NowMs() - start));
    for (const Wanted& w : wanted) {
        if (*confirmed_[w.command] != w.value) {
            why = std::string("the server did not accept 115200 8N2 with RTS/CTS (") + w.name +
                  " " + std::to_string(*confirmed_[w.command]) + " instead of " +
                  std::to_string(w.value) + ")";
            return false;
        }
    }
    // Whatever data came with the replies is older than anything we will ask.
    pending_.clear();
    return true;
}

bool NetPort::SendRaw(const std::vector<std::uint8_t>& bytes, int timeoutMs) {
    const long long deadline = NowMs() + timeoutMs;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const long n = net::Send(fd_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0 && net::WaitWritable(fd_, Remaining(deadline)) > 0) {
            continue;
        }
        if (n < 0) {
            gone_ = true;
        }
        return false;
    }
    return true;
}

bool NetPort::Receive(int waitMs, bool* got) {
    if (got != nullptr) {
        *got = false;
    }
    if (net::WaitReadable(fd_, waitMs) <= 0) {
        return true;  // nothing within the time (an error shows on the next recv)
    }
    std::uint8_t buffer[1024];
    const long n = net::Receive(fd_, buffer, sizeof buffer);
    if (n > 0) {
        unasked_ += static_cast<std::size_t>(n);
        if (unasked_ > FloodLimitBytes) {
            flooded_ = true;
            pending_.clear();
            return false;
        }
        Decode(buffer, static_cast<std::size_t>(n));
        if (got != nullptr) {
            *got = true;
        }
        return true;
    }
    if (n == 0) {
        return true;
    }
    gone_ = true;  // closed by the server, reset, or any other failure
    return false;
}

void NetPort::Decode(const std::uint8_t* bytes, std::size_t count) {
    using namespace telnet;
    if (address_.scheme == NetScheme::RawTcp) {
        pending_.insert(pending_.end(), bytes, bytes + count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        switch (state_) {
            case Telnet::Data:
                if (b == Iac) {
                    state_ = Telnet::Iac;
                } else {
                    pending_.push_back(b);
                }
                break;
            case Telnet::Iac:
                if (b == Iac) {
                    pending_.push_back(Iac);  // an escaped data byte 0xFF
                    state_ = Telnet::Data;
                } else if (b == Will || b == Wont || b == Do || b == Dont) {
                    command_ = b;
                    state_ = Telnet::Option;
                } else if (b == Sb) {
                    sub_.clear();
                    state_ = Telnet::Sub;
                } else {
                    state_ = Telnet::Data;  // NOP, GA and the like carry nothing for us
                }
                break;
            case Telnet::Option:
                Negotiate(command_, b);
                state_ = Telnet::Data;
                break;
            case Telnet::Sub:
                if (b == Iac) {
                    state_ = Telnet::SubIac;
                } else if (sub_.size() < 64) {
                    sub_.push_back(b);
                }
                break;
            case Telnet::SubIac:
                if (b == Se) {
                    SubNegotiation();
                    state_ = Telnet::Data;
                } else {
                    if (sub_.size() < 64) {
                        sub_.push_back(b);  // IAC IAC inside: one 0xFF
                    }
                    state_ = Telnet::Sub;
                }
                break;
        }
    }
}

void NetPort::Negotiate(std::uint8_t command, std::uint8_t option) {
    using namespace telnet;
    const bool ours = option == Binary || option == SuppressGoAhead || option == ComPort;
    if (ours || command == Wont || command == Dont) {
        return;  // agreed, or declined by the server: nothing to answer
    }
    // Anything else the server offers or asks for is declined, once per option, so that two
    // ends that both answer every answer cannot loop.
    if (std::find(refused_.begin(), refused_.end(), option) != refused_.end()) {
        return;
    }
    refused_.push_back(option);
    SendRaw({Iac, command == Do ? Wont : Dont, option}, WriteTotalTimeoutConstantMs);
}

void NetPort::SubNegotiation() {
    using namespace telnet;
    if (sub_.size() < 2 || sub_[0] != ComPort || sub_[1] <= ServerOffset) {
        return;
    }
    const int command = sub_[1] - ServerOffset;
    if (command < SetBaudRate || command > SetControl) {
        return;  // line and modem state notices, purge replies
    }
    std::uint32_t value = 0;
    for (std::size_t i = 2; i < sub_.size(); ++i) {
        value = value << 8 | sub_[i];
    }
    confirmed_[command] = value;
}

void NetPort::NoteRoundTrip(int ms) {
    roundTripMs_ = std::max(roundTripMs_, ms);
}

int NetPort::LatencyMs() const {
    return std::min(roundTripMs_, MaxLatencyMs);
}

std::string NetPort::Trouble() const {
    if (flooded_) {
        return "the line is flooded (more than " + std::to_string(FloodLimitBytes / 1024) +
               " KiB came unasked; no Z9 unit sends that)";
    }
    return {};
}

long NetPort::Write(const std::uint8_t* data, std::size_t count) {
    if (!Usable()) {
        return -1;
    }
    unasked_ = 0;  // what comes from now on answers this request
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count + 4);
    for (std::size_t i = 0; i < count; ++i) {
        bytes.push_back(data[i]);
        if (address_.scheme == NetScheme::Rfc2217 && data[i] == telnet::Iac) {
            bytes.push_back(telnet::Iac);
        }
    }
    const int limit = WriteTotalTimeoutConstantMs + static_cast<int>(count);
    return SendRaw(bytes, limit) ? static_cast<long>(count) : -1;
}

long NetPort::Read(std::uint8_t* data, std::size_t count) {
    if (fd_ == net::InvalidSocket) {
        return -1;
    }
    const long long deadline = NowMs() + ReadTotalTimeoutConstantMs + static_cast<long long>(count);
    while (pending_.size() < count && Usable()) {
        // Like the serial port: give up after 31 ms without a new byte.
        const int wait = std::min(ReadIntervalTimeoutMs, Remaining(deadline));
        bool got = false;
        if (wait == 0 || !Receive(wait, &got) || !got) {
            break;
        }
    }
    const std::size_t n = std::min(count, pending_.size());
    if (n == 0 && !Usable()) {
        return -1;  // the server or the network dropped the connection (or floods it): unit lost
    }
    std::copy_n(pending_.begin(), n, data);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<long>(n);
}

void NetPort::DiscardInput() {
    pending_.clear();
    // What is there now is received (a Telnet command in it must still be seen whole) and
    // dropped at once. A sender that never stops trips the flood limit, which ends this too.
    while (Usable()) {
        bool got = false;
        if (!Receive(0, &got) || !got) {
            break;
        }
        pending_.clear();
    }
    if (address_.scheme == NetScheme::Rfc2217 && Usable()) {
        using namespace telnet;
        SendRaw({Iac, Sb, ComPort, PurgeData, PurgeReceive, Iac, Se}, WriteTotalTimeoutConstantMs);
    }
}

}  // namespace z9
