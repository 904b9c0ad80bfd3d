#pragma once

// The simulated Z9 unit. SimUnit is the unit's firmware as a pure state machine: it is fed the
// bytes it receives, each with the time it arrived, and produces timed answers. It knows nothing
// of ports or clocks, so the same engine sits behind the pseudo-terminal server (real time, paced
// like a serial line) and behind SimulatedPort (a fake clock, no waiting at all).

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/link/byte_port.h"
#include "core/link/protocol.h"
#include "core/link/ticks.h"

namespace z9::sim {

using Eeprom = std::array<std::uint8_t, EepromSize>;

// What goes wrong with one command's answer.
struct CommandFaults {
    bool drop = false;          // the answer is lost
    bool corrupt = false;       // the answer's checksum byte is damaged
    bool lateByte = false;      // the answer's last byte comes only after the client gave up
    bool forget = false;        // a write is confirmed but not kept (a failing EEPROM cell)
    std::uint32_t delayMs = 0;  // the whole answer comes this much later (a unit busy for once)
};

// Misbehaviour on purpose, counted over the answerable commands (k = 1, 2, ...): a fault with
// period N hits command k when k % N == 0; 0 switches it off. When several hit the same command,
// drop wins; corrupt, late byte and delay combine.
struct Faults {
    unsigned dropEvery = 0;
    unsigned corruptEvery = 0;
    unsigned lateByteEvery = 0;
    unsigned forgetEvery = 0;
    unsigned delayEvery = 0;  // answers of every Nth command come delayMs late
    unsigned delayAt = 0;     // ... and of command k = delayAt only (0: none)
    std::uint32_t delayMs = 0;
    // Reads and writes are never answered (nor is a write kept); identify still is: a unit that
    // seems to be there but does not work.
    bool identifyOnly = false;
    // Identify is always answered cleanly, whatever else is planned (the faults then hit the
    // next read or write).
    bool spareIdentify = false;
    // When set, decides every command's faults instead of the periods (randomised campaigns).
    std::function<CommandFaults(unsigned k)> choose = nullptr;

    CommandFaults For(unsigned k) const;
};

// A request whose next byte does not come within this time is abandoned, as the unit would.
inline constexpr std::uint32_t PartialRequestTimeoutMs = 100;
// How long after the client's own time-out a late byte follows.
inline constexpr std::uint32_t LateByteMarginMs = 150;

// Bytes the unit sends, first byte ready at dueMs. The line is one queue: a transmission never
// starts before the one queued ahead of it has gone.
struct Transmission {
    std::uint32_t dueMs = 0;
    std::vector<std::uint8_t> bytes;
};

class SimUnit {
public:
    using WriteObserver = std::function<void(std::uint16_t address, std::uint8_t value)>;
    using CommandLog = std::function<void(const std::string& line)>;

    // An erased unit: every EEPROM byte 0xFF.
    SimUnit();
    explicit SimUnit(const Eeprom& image);

    Eeprom& Memory() { return eeprom_; }
    const Eeprom& Memory() const { return eeprom_; }

    const DeviceIdentity& Identity() const { return identity_; }
    void SetIdentity(const DeviceIdentity& identity) { identity_ = identity; }
    // Identify answer byte 11; the tool ignores it.
    std::uint8_t ExtraByte() const { return extra_; }
    void SetExtraByte(std::uint8_t extra) { extra_ = extra; }

    const Faults& FaultPlan() const { return faults_; }
    void SetFaults(const Faults& faults) { faults_ = faults; }
    // Time the firmware takes between the end of a request and the start of its answer.
    void SetLatencyMs(std::uint32_t latencyMs) { latencyMs_ = latencyMs; }

    // Called after every EEPROM byte a write command stored (also when its answer is lost).
    void OnEepromWrite(WriteObserver observer) { writeObserver_ = std::move(observer); }
    // One line per complete request received, without line end:
    //   INFO | RDEP <page, decimal> | WREE <address, 4 hex digits> <value, 2 hex digits>
    // (hex upper case), then " !forget", " !drop", " !corrupt", " !late", " !delay" for each
    // fault that hit it, " !range" when a page or address beyond the EEPROM left it unanswered,
    // or " !mute" when an identify-only unit ignored it. A request with
    // a bad checksum logs "BAD " and its bytes in hex, space-separated: "BAD 5A 39 ... 00".
    void OnCommand(CommandLog log) { commandLog_ = std::move(log); }

    // Bytes that all arrived at nowMs. Times must not go backwards (apart from the 32-bit wrap).
    void Receive(const std::uint8_t* data, std::size_t count, std::uint32_t nowMs);

    bool HasOutput() const { return !output_.empty(); }
    // Hands over everything produced so far, oldest first.
    std::vector<Transmission> TakeOutput();

    // The line went away: forget a partly received request and any answer not yet taken.
    void ResetLine();

    // Well-formed, in-range requests received so far: the count the faults are based on.
    unsigned CommandCount() const { return commands_; }

private:
    void ReceiveByte(std::uint8_t byte, std::uint32_t nowMs);
    void Execute(std::uint32_t nowMs);
    void Answer(std::vector<std::uint8_t> answer, const CommandFaults& faults, int clientTimeoutMs,
                std::uint32_t nowMs, const std::string& logLine);
    void Queue(std::uint32_t dueMs, std::vector<std::uint8_t> bytes);
    void Log(const std::string& line) const;

    Eeprom eeprom_{};
    DeviceIdentity identity_{23, 0x0A3F, UnitKind};
    std::uint8_t extra_ = 0;
    Faults faults_;
    std::uint32_t latencyMs_ = 0;
    WriteObserver writeObserver_;
    CommandLog commandLog_;

    std::vector<std::uint8_t> request_;  // the request being received, a valid prefix
    std::uint32_t lastByteMs_ = 0;
    std::vector<Transmission> output_;
    bool lineBusy_ = false;  // lineFreeMs_ is meaningful
    std::uint32_t lineFreeMs_ = 0;
    unsigned commands_ = 0;
};

// A millisecond counter that moves only when told to.
class ManualTicks final : public TickSource {
public:
    explicit ManualTicks(std::uint32_t startMs = 0) : now_(startMs) {}
    std::uint32_t Now() override { return now_; }
    void Set(std::uint32_t ms) { now_ = ms; }
    void Advance(std::uint32_t ms) { now_ += ms; }

private:
    std::uint32_t now_;
};

// The unit as an in-process port with its own fake clock: nothing ever really waits. A read
// returns the answer bytes due by now; when none are, it lets the fake clock run for the serial
// port's read time-out, as the real read would block that long, and returns what became due.
// Pass Ticks() to the protocol functions so that their deadlines run on the same clock.
class SimulatedPort : public BytePort {
public:
    explicit SimulatedPort(SimUnit& unit, std::uint32_t clockStartMs = 0);

    long Write(const std::uint8_t* data, std::size_t count) override;
    long Read(std::uint8_t* data, std::size_t count) override;
    // Drops the answer bytes due by now, as a flush of a real port's input queue would; bytes
    // still on their way are not touched.
    void DiscardInput() override;

    TickSource& Ticks() { return clock_; }
    ManualTicks& Clock() { return clock_; }
    SimUnit& Unit() { return unit_; }

    // At most maxBytes per read, to show that answers arriving in pieces are assembled; 0 lifts
    // the limit.
    void SetChunkSize(std::size_t maxBytes) { chunkSize_ = maxBytes; }
    // The next write call fails (-1) and the unit receives nothing.
    void FailNextWrite() { writeMode_ = WriteMode::Fail; }
    // The next write call passes only its first `bytes` bytes to the unit and reports that count.
    void ShortenNextWrite(std::size_t bytes);
    // The next read call fails (-1), as a pulled cable would make it.
    void FailNextRead() { failNextRead_ = true; }

    // Answer bytes the client has not read yet, due or not.
    std::size_t QueuedBytes() const { return queue_.size(); }

private:
    struct TimedByte {
        std::uint32_t dueMs;
        std::uint8_t value;
    };
    enum class WriteMode { Normal, Fail, Short };

    void Collect();
    std::size_t TakeDue(std::uint8_t* data, std::size_t count);

    SimUnit& unit_;
    ManualTicks clock_;
    std::deque<TimedByte> queue_;
    std::size_t chunkSize_ = 0;
    WriteMode writeMode_ = WriteMode::Normal;
    std::size_t shortWrite_ = 0;
    bool failNextRead_ = false;
};

}  // namespace z9::sim
