#include "core/sim/sim_unit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "core/link/serial_port.h"

namespace z9::sim {

namespace {

struct RequestShape {
    const char* tag;
    std::size_t length;
};

constexpr RequestShape Requests[] = {
    {InfoTag, InfoRequestLength},
    {ReadTag, ReadRequestLength},
    {WriteTag, WriteRequestLength},
};

// The line has no framing, so a request is only recognisable by how it starts: anything that
// cannot grow into one of the three tags is noise to skip.
bool CouldBeRequest(const std::vector<std::uint8_t>& bytes) {
    const std::size_t n = std::min(bytes.size(), TagLength);
    return std::any_of(std::begin(Requests), std::end(Requests), [&](const RequestShape& shape) {
        return std::memcmp(bytes.data(), shape.tag, n) == 0;
    });
}

// The full length of the request whose tag the bytes start with; 0 while the tag is incomplete.
std::size_t ExpectedLength(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < TagLength) {
        return 0;
    }
    for (const auto& shape : Requests) {
        if (std::memcmp(bytes.data(), shape.tag, TagLength) == 0) {
            return shape.length;
        }
    }
    return 0;
}

bool HasTag(const std::vector<std::uint8_t>& bytes, const char* tag) {
    return std::memcmp(bytes.data(), tag, TagLength) == 0;
}

std::vector<std::uint8_t> StartAnswer(const char* tag, std::size_t length) {
    std::vector<std::uint8_t> answer(length, 0);
    std::memcpy(answer.data(), tag, std::strlen(tag));
    return answer;
}

bool Hits(unsigned every, unsigned k) {
    return every != 0 && k % every == 0;
}

// Signed difference of wrapping millisecond ticks: positive when `later` is after `earlier`.
std::int32_t Diff(std::uint32_t later, std::uint32_t earlier) {
    return static_cast<std::int32_t>(later - earlier);
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[4];
    for (const auto byte : bytes) {
        std::snprintf(digits, sizeof digits, " %02X", byte);
        text += digits;
    }
    return text;
}

}  // namespace

CommandFaults Faults::For(unsigned k) const {
    if (choose) {
        return choose(k);
    }
    CommandFaults faults;
    faults.drop = Hits(dropEvery, k);
    faults.corrupt = Hits(corruptEvery, k);
    faults.lateByte = Hits(lateByteEvery, k);
    faults.forget = Hits(forgetEvery, k);
    if (Hits(delayEvery, k) || (delayAt != 0 && k == delayAt)) {
        faults.delayMs = delayMs;
    }
    return faults;
}

SimUnit::SimUnit() {
    eeprom_.fill(0xFF);
}

SimUnit::SimUnit(const Eeprom& image) : eeprom_(image) {}

void SimUnit::Receive(const std::uint8_t* data, std::size_t count, std::uint32_t nowMs) {
    for (std::size_t i = 0; i < count; ++i) {
        ReceiveByte(data[i], nowMs);
    }
}

void SimUnit::ReceiveByte(std::uint8_t byte, std::uint32_t nowMs) {
    if (!request_.empty() &&
        Diff(nowMs, lastByteMs_) >= static_cast<std::int32_t>(PartialRequestTimeoutMs)) {
        request_.clear();  // the sender gave up on it; so does the unit
    }
    request_.push_back(byte);
    lastByteMs_ = nowMs;
    while (!request_.empty() && !CouldBeRequest(request_)) {
        request_.erase(request_.begin());
    }
    const std::size_t length = ExpectedLength(request_);
    if (length != 0 && request_.size() == length) {
        Execute(nowMs);
        request_.clear();
    }
}

void SimUnit::Execute(std::uint32_t nowMs) {
    if (!ChecksumOk(request_.data(), request_.size())) {
        Log("BAD" + HexBytes(request_));
        return;
    }
    if (HasTag(request_, InfoTag)) {
        auto answer = StartAnswer(InfoTag, InfoAnswerLength);
        answer[7] = identity_.firmware;
        answer[8] = static_cast<std::uint8_t>(identity_.serial & 0xFF);
        answer[9] = static_cast<std::uint8_t>(identity_.serial >> 8);
        answer[10] = identity_.kind;
        answer[11] = extra_;
        Answer(std::move(answer),
               faults_.spareIdentify ? CommandFaults{} : faults_.For(commands_ + 1),
               IdentifyTimeoutMs, nowMs, "INFO");
    } else if (HasTag(request_, ReadTag)) {
        const unsigned page = request_[7];
        std::string line = "RDEP " + std::to_string(page);
        if (page >= static_cast<unsigned>(EepromPages)) {
            Log(line + " !range");
            return;
        }
        if (faults_.identifyOnly) {
            Log(line + " !mute");
            return;
        }
        auto answer = StartAnswer(ReadTag, ReadAnswerLength);
        std::copy_n(eeprom_.begin() + page * PageSize, PageSize, answer.begin() + TagLength);
        Answer(std::move(answer), faults_.For(commands_ + 1), ReplyTimeoutMs, nowMs, line);
    } else {
        const unsigned address = request_[7] | static_cast<unsigned>(request_[8]) << 8;
        const std::uint8_t value = request_[9];
        char text[16];
        std::snprintf(text, sizeof text, "WREE %04X %02X", address, value);
        if (address >= static_cast<unsigned>(EepromSize)) {
            Log(std::string(text) + " !range");
            return;
        }
        if (faults_.identifyOnly) {
            Log(std::string(text) + " !mute");
            return;
        }
        // The byte is stored before the answer leaves: a lost answer does not undo the write.
        const CommandFaults faults = faults_.For(commands_ + 1);
        const bool forget = faults.forget;
        if (!forget) {
            eeprom_[address] = value;
            if (writeObserver_) {
                writeObserver_(static_cast<std::uint16_t>(address), value);
            }
        }
        Answer(StartAnswer(WriteOkTag, WriteAnswerLength), faults, ReplyTimeoutMs, nowMs,
               std::string(text) + (forget ? " !forget" : ""));
    }
}

void SimUnit::Answer(std::vector<std::uint8_t> answer, const CommandFaults& faults,
                     int clientTimeoutMs, std::uint32_t nowMs, const std::string& logLine) {
    ++commands_;
    const bool drop = faults.drop;
    const bool corrupt = !drop && faults.corrupt;
    const bool late = !drop && faults.lateByte;
    const bool delay = !drop && faults.delayMs != 0;

    SetChecksum(answer.data(), answer.size());
    if (corrupt) {
        answer.back() ^= 0xFF;  // any change of the checksum byte leaves a non-zero frame sum
    }
    Log(logLine + (drop ? " !drop" : "") + (corrupt ? " !corrupt" : "") + (late ? " !late" : "") +
        (delay ? " !delay" : ""));
    if (drop) {
        return;
    }
    const std::uint32_t dueMs = nowMs + latencyMs_ + faults.delayMs;
    if (late) {
        const std::uint8_t last = answer.back();
        answer.pop_back();
        Queue(dueMs, std::move(answer));
        Queue(dueMs + static_cast<std::uint32_t>(clientTimeoutMs) + LateByteMarginMs, {last});
    } else {
        Queue(dueMs, std::move(answer));
    }
}

void SimUnit::Queue(std::uint32_t dueMs, std::vector<std::uint8_t> bytes) {
    if (lineBusy_ && Diff(lineFreeMs_, dueMs) > 0) {
        dueMs = lineFreeMs_;  // one transmitter: an answer waits for a late byte ahead of it
    }
    lineBusy_ = true;
    lineFreeMs_ = dueMs;
    output_.push_back(Transmission{dueMs, std::move(bytes)});
}

std::vector<Transmission> SimUnit::TakeOutput() {
    return std::exchange(output_, {});
}

void SimUnit::ResetLine() {
    request_.clear();
    output_.clear();
    lineBusy_ = false;
}

void SimUnit::Log(const std::string& line) const {
    if (commandLog_) {
        commandLog_(line);
    }
}

SimulatedPort::SimulatedPort(SimUnit& unit, std::uint32_t clockStartMs)
    : unit_(unit), clock_(clockStartMs) {}

void SimulatedPort::ShortenNextWrite(std::size_t bytes) {
    writeMode_ = WriteMode::Short;
    shortWrite_ = bytes;
}

long SimulatedPort::Write(const std::uint8_t* data, std::size_t count) {
    const WriteMode mode = std::exchange(writeMode_, WriteMode::Normal);
    if (mode == WriteMode::Fail) {
        return -1;
    }
    const std::size_t sent = mode == WriteMode::Short ? std::min(shortWrite_, count) : count;
    unit_.Receive(data, sent, clock_.Now());
    Collect();
    return static_cast<long>(sent);
}

long SimulatedPort::Read(std::uint8_t* data, std::size_t count) {
    if (std::exchange(failNextRead_, false)) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    Collect();
    std::size_t got = TakeDue(data, count);
    if (got == 0) {
        // The real read would block for its whole time-out when nothing arrives.
        const auto waitMs = static_cast<std::uint32_t>(ReadTotalTimeoutConstantMs +
                                                       count * PerByteTimeoutMs(SerialBaudRate));
        clock_.Advance(waitMs);
        got = TakeDue(data, count);
    }
    return static_cast<long>(got);
}

void SimulatedPort::DiscardInput() {
    Collect();
    const std::uint32_t now = clock_.Now();
    while (!queue_.empty() && Diff(queue_.front().dueMs, now) <= 0) {
        queue_.pop_front();
    }
}

void SimulatedPort::Collect() {
    for (auto& transmission : unit_.TakeOutput()) {
        for (const auto byte : transmission.bytes) {
            queue_.push_back(TimedByte{transmission.dueMs, byte});
        }
    }
}

std::size_t SimulatedPort::TakeDue(std::uint8_t* data, std::size_t count) {
    const std::size_t limit = chunkSize_ != 0 ? std::min(count, chunkSize_) : count;
    const std::uint32_t now = clock_.Now();
    std::size_t got = 0;
    while (got < limit && !queue_.empty() && Diff(queue_.front().dueMs, now) <= 0) {
        data[got++] = queue_.front().value;
        queue_.pop_front();
    }
    return got;
}

}  // namespace z9::sim
