#pragma once

// The unit's line protocol: three request/answer exchanges, each frame recognised by its fixed
// length and leading ASCII tag and guarded by a trailing two's-complement checksum. Stateless and
// synchronous: a command returns its outcome, success or the cause of its failure, and the caller
// owns every retry.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/link/byte_port.h"
#include "core/link/ticks.h"

namespace z9 {

inline constexpr int ReplyTimeoutMs = 250;      // read page and write byte
inline constexpr int IdentifyTimeoutMs = 6000;  // identify: the unit may be busy starting up

// After a failed exchange the line must stay silent this long before pending input is thrown
// away: a unit that is only slow may still be sending the answer to the abandoned request.
inline constexpr int QuietLineMs = ReplyTimeoutMs;
// A line that never falls quiet (noise, a foreign device) is given up on after this long; the
// input is discarded anyway and the next command finds out whether the unit is back in step.
inline constexpr int ResyncLimitMs = 2000;

inline constexpr int PageSize = 256;
inline constexpr int EepromPages = 16;
inline constexpr int EepromSize = PageSize * EepromPages;
inline constexpr std::uint8_t UnitKind = 0x80;

inline constexpr char InfoTag[] = "Z9_INFO";
inline constexpr char ReadTag[] = "Z9_RDEP";
inline constexpr char WriteTag[] = "Z9_WREE";
inline constexpr char WriteOkTag[] = "Z9_WREEOK";
inline constexpr std::size_t TagLength = 7;
inline constexpr std::size_t WriteOkTagLength = 9;

inline constexpr std::size_t InfoRequestLength = 8;
inline constexpr std::size_t InfoAnswerLength = 13;
inline constexpr std::size_t ReadRequestLength = 9;
inline constexpr std::size_t ReadAnswerLength = 264;
inline constexpr std::size_t WriteRequestLength = 11;
inline constexpr std::size_t WriteAnswerLength = 10;

// Writes the two's complement of the 8-bit sum of frame[0..length-2] into frame[length-1].
void SetChecksum(std::uint8_t* frame, std::size_t length);
// True when the 8-bit sum of all length bytes is 0.
bool ChecksumOk(const std::uint8_t* frame, std::size_t length);

// Why a command failed.
enum class LinkError {
    None,
    WriteFailed,  // the request could not be written completely
    Timeout,      // the answer did not arrive in time
    ReadFailed,   // the port's read call failed (cable pulled, port gone)
    BadChecksum,
    BadTag,
    WrongKind,  // identify answered by something that is not a Z9
};

// What a command returns: success, or the cause of its failure. The cause travels with the
// result, so nothing has to be read back from anywhere after the call.
class [[nodiscard]] LinkResult {
public:
    constexpr LinkResult() = default;  // success
    constexpr LinkResult(LinkError error) : error_(error) {}

    constexpr bool Ok() const { return error_ == LinkError::None; }
    constexpr explicit operator bool() const { return Ok(); }
    constexpr LinkError Error() const { return error_; }

private:
    LinkError error_ = LinkError::None;
};

// Expiry time on a wrapping millisecond counter; a time-out of -1 means no limit.
class Deadline {
public:
    explicit Deadline(int timeoutMs, TickSource& ticks = SystemTicks());
    // -1 without limit; otherwise the milliseconds left, 0 once expired.
    int Remaining() const;
    bool Expired() const { return Remaining() == 0; }

private:
    TickSource& ticks_;
    std::uint32_t expiry_ = 0;
    bool unlimited_ = false;
};

// One write call; true only when it reports exactly count bytes written. No retry.
bool WriteAll(BytePort& port, const std::uint8_t* bytes, std::size_t count);
// Collects exactly count bytes or fails (Timeout, ReadFailed). The deadline is tested before each
// read only, so bytes arriving during the last read still count.
LinkResult ReadExact(BytePort& port, std::uint8_t* buffer, int count, int timeoutMs,
                     TickSource& ticks = SystemTicks());

// Waits until nothing has arrived for QuietLineMs (at most ResyncLimitMs in all), then discards
// the port's input. Run by the commands themselves on their failure path; a clean exchange never
// pays for it.
void ResyncLine(BytePort& port, TickSource& ticks = SystemTicks());

struct DeviceIdentity {
    std::uint8_t firmware = 0;
    std::uint16_t serial = 0;
    std::uint8_t kind = 0;
};

// "5.23" for firmware byte 23: (firmware + 500) / 100 with two decimals, locale-independent.
std::string FirmwareVersionText(std::uint8_t firmware);
// The serial number as the unit is named to the user: four lower-case hex digits, "0a3f".
std::string SerialNumberText(std::uint16_t serial);

// Null out-arguments are skipped; the others are written only on success. A caller that may
// wait only so long (a bounded wait for the unit) gives a shorter timeoutMs.
LinkResult Identify(BytePort& port, std::uint8_t* firmware, std::uint16_t* serial,
                    std::uint8_t* kind, TickSource& ticks = SystemTicks(),
                    int timeoutMs = IdentifyTimeoutMs);
LinkResult Identify(BytePort& port, DeviceIdentity& identity, TickSource& ticks = SystemTicks(),
                    int timeoutMs = IdentifyTimeoutMs);
// data (256 bytes, may be null) is written only on success; the command is sent either way.
LinkResult ReadPage(BytePort& port, std::uint8_t page, std::uint8_t* data,
                    TickSource& ticks = SystemTicks());
// Only the low 16 bits of the address are sent.
LinkResult WriteByte(BytePort& port, unsigned address, std::uint8_t value,
                     TickSource& ticks = SystemTicks());

}  // namespace z9
