#pragma once

// The unit's line through a serial-over-network server (ser2net, industrial serial device
// servers): raw TCP ("socket://HOST:PORT", the server's line settings apply) or Telnet with the
// COM-port control option of RFC 2217 ("rfc2217://HOST:PORT", the line is set up from here and
// the server must confirm it). Behaves like the serial port towards the protocol: the same
// short read time-out, the same write limit, the same "gone" on a dropped connection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/link/byte_port.h"
#include "core/link/net_socket.h"

namespace z9 {

enum class NetScheme { RawTcp, Rfc2217 };

struct NetAddress {
    NetScheme scheme = NetScheme::RawTcp;
    std::string host;     // a name, an IPv4 address or an IPv6 address without brackets
    std::string service;  // the TCP port, 1..65535
    std::string url;      // as given, for messages
};

// True for text that names a network port (it starts with one of the two schemes); such text is
// never taken for a device path, even when it is malformed.
bool IsNetUrl(std::string_view text);

// "socket://HOST:PORT" or "rfc2217://HOST:PORT" ("[v6]:PORT" for IPv6). nullopt for anything
// else, with the reason in *why ("rfc2217://unit: no port number").
std::optional<NetAddress> ParseNetUrl(std::string_view text, std::string* why = nullptr);

// RFC 2217 wire values, for the port and its tests.
namespace telnet {
inline constexpr std::uint8_t Se = 240;
inline constexpr std::uint8_t Sb = 250;
inline constexpr std::uint8_t Will = 251;
inline constexpr std::uint8_t Wont = 252;
inline constexpr std::uint8_t Do = 253;
inline constexpr std::uint8_t Dont = 254;
inline constexpr std::uint8_t Iac = 255;
inline constexpr std::uint8_t Binary = 0;
inline constexpr std::uint8_t SuppressGoAhead = 3;
inline constexpr std::uint8_t ComPort = 44;
// Client-to-server COM-port commands; the server answers each with the code + 100.
inline constexpr std::uint8_t SetBaudRate = 1;
inline constexpr std::uint8_t SetDataSize = 2;
inline constexpr std::uint8_t SetParity = 3;
inline constexpr std::uint8_t SetStopSize = 4;
inline constexpr std::uint8_t SetControl = 5;
inline constexpr std::uint8_t PurgeData = 12;
inline constexpr std::uint8_t ServerOffset = 100;
inline constexpr std::uint8_t ParityNone = 1;
inline constexpr std::uint8_t StopBits2 = 2;
inline constexpr std::uint8_t HardwareFlow = 3;
inline constexpr std::uint8_t PurgeReceive = 1;
}  // namespace telnet

class NetPort final : public BytePort {
public:
    NetPort();  // the invalid port
    ~NetPort() override;
    NetPort(NetPort&& other) noexcept;
    NetPort& operator=(NetPort&& other) noexcept;
    NetPort(const NetPort&) = delete;
    NetPort& operator=(const NetPort&) = delete;

    // Resolves, connects (at most timeoutMs) and, for RFC 2217, sets 115200 baud, 8 data bits,
    // no parity, 2 stop bits and RTS/CTS on the server's port and waits (again at most
    // timeoutMs) until the server has confirmed each. The invalid port on failure, with the
    // cause in *why ("rfc2217://site-a:2001: connection refused").
    static NetPort Connect(const NetAddress& address, std::string* why = nullptr,
                           int timeoutMs = 3000);

    bool IsOpen() const { return fd_ != net::InvalidSocket; }
    void Close();
    const std::string& Url() const { return address_.url; }
    // The longest round trip seen so far (the TCP handshake, the RFC 2217 replies, and what
    // the caller measured on the first exchange with the unit).
    int RoundTripMs() const { return roundTripMs_; }
    void NoteRoundTrip(int ms);
    // The round trip, at most MaxLatencyMs: a link slower than that is not a usable one.
    int LatencyMs() const override;
    static constexpr int MaxLatencyMs = 2000;

    // Writes everything (RFC 2217: 0xFF doubled) or gives up after 61 ms + 1 ms per byte, as
    // the serial port does; -1 when the connection failed or the time ran out.
    long Write(const std::uint8_t* data, std::size_t count) override;
    // Returns after 31 ms without a new byte, or after 31 ms + 1 ms per requested byte in all,
    // with what arrived (possibly nothing). -1 once the connection is gone or flooded.
    long Read(std::uint8_t* data, std::size_t count) override;
    // Reads and drops what has arrived, keeping none of it; RFC 2217 also asks the server to
    // purge its receive buffer.
    void DiscardInput() override;

    // A unit sends only when asked, 264 bytes at the most, and a few late answers at worst: more
    // than this arriving after one request (or while the line is set up) is a flood, which no
    // waiting or discarding ends. The port then fails as a dropped connection does (every read
    // and write -1) and says so in Trouble(); nothing of the flood is kept.
    static constexpr std::size_t FloodLimitBytes = 64 * 1024;
    bool Flooded() const { return flooded_; }
    // Why the port stopped working, in words for the user; empty while it works.
    std::string Trouble() const;

private:
    // Takes received bytes apart: data into pending_, Telnet commands answered or recorded.
    void Decode(const std::uint8_t* bytes, std::size_t count);
    // Neither gone nor flooded.
    bool Usable() const { return fd_ != net::InvalidSocket && !gone_ && !flooded_; }
    void Negotiate(std::uint8_t command, std::uint8_t option);
    void SubNegotiation();
    bool SendRaw(const std::vector<std::uint8_t>& bytes, int timeoutMs);
    // Reads from the socket for at most waitMs; false when the connection is gone or flooded.
    bool Receive(int waitMs, bool* got = nullptr);
    bool SetUpComPort(int timeoutMs, std::string& why);

    net::Socket fd_ = net::InvalidSocket;
    NetAddress address_;
    int roundTripMs_ = 0;
    bool gone_ = false;
    bool flooded_ = false;
    std::size_t unasked_ = 0;  // bytes received since the last request (see FloodLimitBytes)

    enum class Telnet : std::uint8_t { Data, Iac, Option, Sub, SubIac };
    Telnet state_ = Telnet::Data;
    std::uint8_t command_ = 0;
    std::vector<std::uint8_t> sub_;
    // Decoded data not yet read: a read takes in at most one receive beyond what it asks for,
    // so this stays within an answer and a receive (the flood limit while the line is set up).
    std::vector<std::uint8_t> pending_;
    std::vector<std::uint8_t> refused_;  // options we already declined, so we answer once
    // The server's answers to the COM-port settings, by command (SetBaudRate..SetControl).
    std::optional<std::uint32_t> confirmed_[6];
};

}  // namespace z9
