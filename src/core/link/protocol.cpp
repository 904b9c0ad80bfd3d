#include "core/link/protocol.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace z9 {

namespace {

// Sends identify and reads until its answer appears, dropping whatever comes before it. The
// unit answers in order, so once that answer is in, nothing answering an earlier request is on
// its way any more. Identify's answer is told apart from the other two by its tag and length,
// but a page answer still on its way can carry a whole identify frame in its job texts, and
// taking that one would leave the rest of the page answer to be read as the next command's.
// So a frame that is the first thing to arrive counts at once (nothing older was coming: the
// healthy case costs nothing), while one that follows other bytes counts only once the line
// stays silent after it: identify's answer is the last thing the unit sends, whereas a frame
// inside a page answer is followed at once by the rest of it. Silent means one empty read of
// the port and the link's round trip (a network may hold back the rest of an answer that long).
bool SyncLine(BytePort& port, TickSource& ticks) {
    std::uint8_t request[InfoRequestLength];
    std::memcpy(request, InfoTag, TagLength);
    SetChecksum(request, sizeof request);
    if (!WriteAll(port, request, sizeof request)) {
        return false;
    }
    std::uint8_t window[InfoAnswerLength];
    std::size_t filled = 0;
    std::size_t received = 0;
    const int latency = port.LatencyMs();
    const Deadline deadline(IdentifyTimeoutMs + latency, ticks);
    std::optional<Deadline> silence;  // set while the window holds an identify frame
    for (;;) {
        if (!silence && deadline.Expired()) {
            return false;
        }
        std::uint8_t byte = 0;
        const long got = port.Read(&byte, 1);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            if (silence && silence->Expired()) {
                return true;
            }
            continue;
        }
        if (filled == InfoAnswerLength) {
            std::memmove(window, window + 1, --filled);
        }
        window[filled++] = byte;
        ++received;
        if (filled == InfoAnswerLength && std::memcmp(window, InfoTag, TagLength) == 0 &&
            ChecksumOk(window, filled)) {
            if (received == InfoAnswerLength) {
                return true;
            }
            silence.emplace(latency, ticks);
        } else {
            silence.reset();
        }
    }
}

// Steps shared by the three commands: send the request, collect the whole answer, then check
// checksum and tag in that order. The caller checks what is specific to its command (identify's
// kind byte) and calls Settle with the outcome.
LinkResult Exchange(BytePort& port, std::uint8_t* request, std::size_t requestLength,
                    std::uint8_t* answer, std::size_t answerLength, const char* tag,
                    std::size_t tagLength, int timeoutMs, TickSource& ticks) {
    timeoutMs += port.LatencyMs();  // a unit across a network answers that much later
    SetChecksum(request, requestLength);
    BytePort::LineState& line = port.Line();
    // Only a retry of the very request that failed may take a late answer to it: it says the
    // same. Any other request waits until the line is known to owe nothing.
    const bool retry = line.step == BytePort::Step::SettleAfterNext &&
                       line.failedLength == requestLength &&
                       std::memcmp(line.failed.data(), request, requestLength) == 0;
    if (line.step != BytePort::Step::InStep && !retry) {
        ResyncLine(port, ticks);
        if (!SyncLine(port, ticks)) {
            line.step = BytePort::Step::SyncOwed;
            return LinkError::Timeout;  // no request goes out on a line out of step
        }
        line.step = BytePort::Step::InStep;
    }
    if (!WriteAll(port, request, requestLength)) {
        return LinkError::WriteFailed;
    }
    std::memset(answer, 0, answerLength);
    if (const LinkResult read =
            ReadExact(port, answer, static_cast<int>(answerLength), timeoutMs, ticks);
        !read) {
        return read;
    }
    if (!ChecksumOk(answer, answerLength)) {
        return LinkError::BadChecksum;
    }
    if (std::memcmp(answer, tag, tagLength) != 0) {
        return LinkError::BadTag;
    }
    return {};
}

// Keeps request and answer in step; a clean exchange on a line in step costs nothing here.
// Answers carry nothing that names their request, so after a time-out or a bad answer,
// whatever the unit still sends for the abandoned request is waited for and thrown away. The
// retry may still take the first try's answer (the same request, the same answer), and a slow
// unit answers the retry as well: so the exchange after a failure waits for a quiet line once
// more and then makes sure with identify that no answer is owed any more, since a unit slow
// twice in a row can stay silent longer than any quiet wait. Any other request after a failure
// is only sent once identify has answered.
LinkResult Settle(BytePort& port, const std::uint8_t* request, std::size_t requestLength,
                  LinkResult outcome, TickSource& ticks) {
    BytePort::LineState& line = port.Line();
    if (!outcome) {
        const LinkError cause = outcome.Error();
        // A request that did not go out whole is owed no answer, nor is one never sent.
        const bool sent = cause != LinkError::WriteFailed && line.step != BytePort::Step::SyncOwed;
        if (sent) {
            if (cause != LinkError::ReadFailed) {  // a failed port says nothing more
                ResyncLine(port, ticks);
            }
            line.step = BytePort::Step::SettleAfterNext;
            line.failedLength = std::min(requestLength, line.failed.size());
            std::memcpy(line.failed.data(), request, line.failedLength);
        }
        return outcome;
    }
    if (line.step == BytePort::Step::SettleAfterNext) {
        ResyncLine(port, ticks);
        line.step = SyncLine(port, ticks) ? BytePort::Step::InStep : BytePort::Step::SyncOwed;
    }
    return outcome;
}

}  // namespace

void SetChecksum(std::uint8_t* frame, std::size_t length) {
    if (length == 0) {
        return;
    }
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; ++i) {
        sum = static_cast<std::uint8_t>(sum + frame[i]);
    }
    frame[length - 1] = static_cast<std::uint8_t>(0u - sum);
}

bool ChecksumOk(const std::uint8_t* frame, std::size_t length) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        sum = static_cast<std::uint8_t>(sum + frame[i]);
    }
    return sum == 0;
}

Deadline::Deadline(int timeoutMs, TickSource& ticks) : ticks_(ticks) {
    if (timeoutMs == -1) {
        unlimited_ = true;
    } else {
        expiry_ = ticks_.Now() + static_cast<std::uint32_t>(timeoutMs);
    }
}

int Deadline::Remaining() const {
    if (unlimited_) {
        return -1;
    }
    // Signed difference of wrapping ticks: correct across the 2^32 wrap.
    const auto left = static_cast<std::int32_t>(expiry_ - ticks_.Now());
    return left > 0 ? left : 0;
}

bool WriteAll(BytePort& port, const std::uint8_t* bytes, std::size_t count) {
    const long written = port.Write(bytes, count);
    return written >= 0 && static_cast<std::size_t>(written) == count;
}

LinkResult ReadExact(BytePort& port, std::uint8_t* buffer, int count, int timeoutMs,
                     TickSource& ticks) {
    const Deadline deadline(timeoutMs, ticks);
    int received = 0;
    while (received < count) {
        if (deadline.Expired()) {
            return LinkError::Timeout;
        }
        const long got = port.Read(buffer + received, static_cast<std::size_t>(count - received));
        if (got < 0) {
            return LinkError::ReadFailed;
        }
        received += static_cast<int>(got);
    }
    return {};
}

void ResyncLine(BytePort& port, TickSource& ticks) {
    const std::uint32_t start = ticks.Now();
    std::uint32_t lastArrival = start;
    std::uint8_t scratch[64];
    const int latency = port.LatencyMs();
    for (;;) {
        const std::uint32_t now = ticks.Now();
        const auto quiet = static_cast<std::int32_t>(now - lastArrival);
        const auto spent = static_cast<std::int32_t>(now - start);
        if (quiet >= QuietLineMs + latency || spent >= ResyncLimitMs + latency) {
            break;
        }
        // Small reads: when nothing comes, each returns after the port's short time-out.
        const long got = port.Read(scratch, sizeof scratch);
        if (got < 0) {
            break;
        }
        if (got > 0) {
            lastArrival = ticks.Now();
        }
    }
    port.DiscardInput();
}

std::string SerialNumberText(std::uint16_t serial) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i, serial = static_cast<std::uint16_t>(serial >> 4)) {
        text[static_cast<std::size_t>(i)] = Digits[serial & 0xF];
    }
    return text;
}

std::string FirmwareVersionText(std::uint8_t firmware) {
    // Integer digits instead of printf("%.2f"): the same text, and no locale can turn the point
    // into a comma.
    const int hundredths = firmware + 500;
    std::string text = std::to_string(hundredths / 100) + ".";
    text += static_cast<char>('0' + hundredths / 10 % 10);
    text += static_cast<char>('0' + hundredths % 10);
    return text;
}

LinkResult Identify(BytePort& port, std::uint8_t* firmware, std::uint16_t* serial,
                    std::uint8_t* kind, TickSource& ticks, int timeoutMs) {
    std::uint8_t request[InfoRequestLength];
    std::memcpy(request, InfoTag, TagLength);
    std::uint8_t answer[InfoAnswerLength];
    LinkResult outcome = Exchange(port, request, sizeof request, answer, sizeof answer, InfoTag,
                                  TagLength, timeoutMs, ticks);
    if (outcome && answer[10] != UnitKind) {
        outcome = LinkError::WrongKind;
    }
    if (const LinkResult settled = Settle(port, request, sizeof request, outcome, ticks);
        !settled) {
        return settled;
    }
    if (firmware != nullptr) {
        *firmware = answer[7];
    }
    if (serial != nullptr) {
        *serial = static_cast<std::uint16_t>(answer[8] | answer[9] << 8);
    }
    if (kind != nullptr) {
        *kind = answer[10];
    }
    return {};
}

LinkResult Identify(BytePort& port, DeviceIdentity& identity, TickSource& ticks, int timeoutMs) {
    return Identify(port, &identity.firmware, &identity.serial, &identity.kind, ticks, timeoutMs);
}

LinkResult ReadPage(BytePort& port, std::uint8_t page, std::uint8_t* data, TickSource& ticks) {
    std::uint8_t request[ReadRequestLength];
    std::memcpy(request, ReadTag, TagLength);
    request[7] = page;
    std::uint8_t answer[ReadAnswerLength];
    const LinkResult outcome = Exchange(port, request, sizeof request, answer, sizeof answer,
                                        ReadTag, TagLength, ReplyTimeoutMs, ticks);
    if (const LinkResult settled = Settle(port, request, sizeof request, outcome, ticks);
        !settled) {
        return settled;
    }
    if (data != nullptr) {
        std::memcpy(data, answer + TagLength, PageSize);
    }
    return {};
}

LinkResult WriteByte(BytePort& port, unsigned address, std::uint8_t value, TickSource& ticks) {
    std::uint8_t request[WriteRequestLength];
    std::memcpy(request, WriteTag, TagLength);
    request[7] = static_cast<std::uint8_t>(address);
    request[8] = static_cast<std::uint8_t>(address >> 8);
    request[9] = value;
    std::uint8_t answer[WriteAnswerLength];
    const LinkResult outcome = Exchange(port, request, sizeof request, answer, sizeof answer,
                                        WriteOkTag, WriteOkTagLength, ReplyTimeoutMs, ticks);
    return Settle(port, request, sizeof request, outcome, ticks);
}

}  // namespace z9
