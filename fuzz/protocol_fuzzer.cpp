// The three commands against a unit that answers late (up to a second), wrongly or not at all,
// on a line that delivers in pieces chosen by the input, with silent reads mixed in and a port
// that may fail (and stays failed until it is opened again). A fake clock
// moves with every read, so each time-out and each wait for a quiet line ends after a bounded
// number of reads.
//
// The unit answers its requests in order on one line. Each answer byte remembers the request it
// answers, so the check can tell an answer to the current request from a stale frame: a command
// that succeeds has consumed exactly one whole valid frame, and that frame answers a request
// identical to the current one (a retry may take the late answer to its first try, which says
// the same). A failed command is followed by its retry or by any other command; after a second
// failure of the same request the port is reopened (input discarded, a new port's state) and the
// unit identified before anything else is sent, as the session does.
//
// Input: byte 0 the plan length P, then P plan bytes (one per read call, reused cyclically; an
// empty plan gives every read all that has arrived), then the commands. Each command: a choice
// byte (command, write result), its parameters, and an answer byte for the unit: bits 0-1 the
// answer (0 the right frame, 1 the right frame with one byte damaged, 2 none, 3 raw bytes from
// the input, never a whole valid frame), bits 2-7 its delay in steps of 16 ms (up to 1008 ms).
// Odd pages carry a whole identify answer in their job texts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "core/link/byte_port.h"
#include "core/link/protocol.h"
#include "core/link/ticks.h"

namespace {

class FuzzTicks final : public z9::TickSource {
public:
    // Close to the wrap, so that the deadline arithmetic crosses it.
    std::uint32_t now = 0xFFFFF000u;
    std::uint32_t Now() override { return now; }
};

std::int32_t Diff(std::uint32_t later, std::uint32_t earlier) {
    return static_cast<std::int32_t>(later - earlier);
}

struct LineByte {
    std::uint32_t due;
    std::uint8_t value;
    int request;  // index of the request it answers, -1 for noise
};

// The input as a source of parameters.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Take() { return position_ < size_ ? data_[position_++] : 0; }
    bool Exhausted() const { return position_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

class FuzzUnitPort final : public z9::BytePort {
public:
    FuzzUnitPort(const std::uint8_t* plan, std::size_t planSize, FuzzTicks& ticks)
        : plan_(plan), planSize_(planSize), ticks_(ticks) {}

    long writeResult = -2;  // -2: everything written
    // How the unit answers the next complete request.
    std::uint8_t answerMode = 0;
    Input* input = nullptr;

    std::vector<std::vector<std::uint8_t>> requests;  // every complete request, by index
    std::vector<LineByte> given;                      // every byte handed out, in order
    std::vector<std::size_t> marks;  // per request: how many bytes had been handed out then

    long Write(const std::uint8_t* data, std::size_t count) override {
        if (dead_) {
            return -1;
        }
        if (writeResult != -2 && writeResult < static_cast<long>(count)) {
            return writeResult;  // a failed or partial request: the unit abandons it
        }
        requests.emplace_back(data, data + count);
        marks.push_back(given.size());
        Answer(static_cast<int>(requests.size()) - 1);
        return static_cast<long>(count);
    }

    long Read(std::uint8_t* data, std::size_t count) override {
        if (count == 0) {
            std::abort();  // the protocol never asks for nothing
        }
        const std::uint8_t step = planSize_ == 0 ? 0x80 : plan_[reads_++ % planSize_];
        if (dead_ || step == 0xFF) {
            // A port whose read fails is gone (a pulled adapter) until it is opened again.
            dead_ = true;
            ticks_.now += 1;
            return -1;
        }
        const bool due = !line_.empty() && Diff(line_.front().due, ticks_.now) <= 0;
        if (step >= 0xF0 && !due) {
            // A read that waits its whole time-out; a port never sits on bytes that are there.
            ticks_.now += 31 + static_cast<std::uint32_t>(step & 0x0F);
            return 0;
        }
        if (line_.empty() || Diff(line_.front().due, ticks_.now) > 31) {
            ticks_.now += 31 + static_cast<std::uint32_t>(std::min<std::size_t>(count, 300));
            return 0;  // nothing arrives within the port's time-out
        }
        if (Diff(line_.front().due, ticks_.now) > 0) {
            ticks_.now = line_.front().due;
        }
        std::size_t n = step >= 0x80 ? count : static_cast<std::size_t>(step % 0x80) + 1;
        n = std::min(n, count);
        std::size_t got = 0;
        while (got < n && !line_.empty() && Diff(line_.front().due, ticks_.now) <= 0) {
            data[got++] = line_.front().value;
            given.push_back(line_.front());
            line_.pop_front();
        }
        ticks_.now += 1;
        return static_cast<long>(got);
    }

    void DiscardInput() override {
        while (!line_.empty() && Diff(line_.front().due, ticks_.now) <= 0) {
            line_.pop_front();
        }
    }

    // A reopened port after the old one failed or the session gave up on it: the unit's line
    // started afresh (nothing of the old exchanges comes any more), and the new port knows
    // nothing of the old one's state.
    void Reopen() {
        line_.clear();
        lineBusy_ = false;
        dead_ = false;
        Line() = {};
    }

private:
    // Line noise is never a whole valid answer: tag and checksum are all that tell an answer
    // from noise, and no protocol without request numbers can tell a forged frame from a real
    // one. Partial frames, wrong sums and stray tags stay. Each pass removes a 'Z', so it ends.
    static void BreakWholeFrames(std::vector<std::uint8_t>& noise) {
        struct Shape {
            const char* tag;
            std::size_t tagLength;
            std::size_t length;
        };
        const Shape shapes[] = {{z9::InfoTag, z9::TagLength, z9::InfoAnswerLength},
                                {z9::ReadTag, z9::TagLength, z9::ReadAnswerLength},
                                {z9::WriteOkTag, z9::WriteOkTagLength, z9::WriteAnswerLength}};
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t at = 0; at < noise.size(); ++at) {
                for (const Shape& shape : shapes) {
                    if (at + shape.length <= noise.size() &&
                        std::memcmp(&noise[at], shape.tag, shape.tagLength) == 0 &&
                        z9::ChecksumOk(&noise[at], shape.length)) {
                        noise[at] = 'z';
                        changed = true;
                    }
                }
            }
        }
    }

    void Answer(int request) {
        const auto& req = requests[static_cast<std::size_t>(request)];
        std::vector<std::uint8_t> answer;
        if (req.size() == z9::InfoRequestLength) {
            answer = {'Z', '9', '_', 'I', 'N', 'F', 'O', 23, 0x3F, 0x0A, z9::UnitKind, 0, 0};
        } else if (req.size() == z9::ReadRequestLength) {
            answer.assign(z9::ReadAnswerLength, 0);
            std::memcpy(answer.data(), z9::ReadTag, z9::TagLength);
            for (int i = 0; i < z9::PageSize; ++i) {
                answer[z9::TagLength + static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(req[7] * 31 + i);  // each page its own content
            }
            if ((req[7] & 1) != 0) {
                // A job text holding a whole identify answer, somewhere in the text lines: a
                // late page answer must never pass for identify's while the line is synced.
                std::uint8_t frame[z9::InfoAnswerLength] = {
                    'Z', '9', '_', 'I', 'N', 'F', 'O', 23, 0x3F, 0x0A, z9::UnitKind, 0, 0};
                z9::SetChecksum(frame, sizeof frame);
                const std::size_t at =
                    z9::TagLength + 176 + static_cast<std::size_t>(req[7] * 5 % 68);
                std::memcpy(answer.data() + at, frame, sizeof frame);
            }
        } else {
            answer.assign(z9::WriteOkTag, z9::WriteOkTag + z9::WriteOkTagLength);
            answer.push_back(0);
        }
        z9::SetChecksum(answer.data(), answer.size());
        switch (answerMode & 3) {
            case 1:
                answer[input->Take() % answer.size()] ^=
                    static_cast<std::uint8_t>(input->Take() | 1);
                break;
            case 2:
                return;
            case 3: {
                answer.clear();
                const std::uint8_t length = input->Take();
                for (int i = 0; i < length; ++i) {
                    answer.push_back(input->Take());
                }
                BreakWholeFrames(answer);
                request = -1;
                break;
            }
            default:
                break;
        }
        std::uint32_t due = ticks_.now + (answerMode >> 2) * 16u;
        if (lineBusy_ && Diff(lineFree_, due) > 0) {
            due = lineFree_;  // one transmitter: answers leave in order
        }
        lineBusy_ = true;
        lineFree_ = due;
        for (const std::uint8_t byte : answer) {
            line_.push_back(LineByte{due, byte, request});
        }
    }

    const std::uint8_t* plan_;
    std::size_t planSize_;
    FuzzTicks& ticks_;
    std::size_t reads_ = 0;
    bool dead_ = false;
    std::deque<LineByte> line_;
    bool lineBusy_ = false;
    std::uint32_t lineFree_ = 0;
};

// A successful command has read, right after writing its request, one whole frame that sums to
// zero, carries its tag, and was sent by the unit for a request identical to its own.
bool FrameAnswers(const FuzzUnitPort& port, std::size_t request, std::size_t length,
                  const char* tag, std::size_t tagLength) {
    const std::size_t start = port.marks[request];
    if (port.given.size() < start + length) {
        return false;
    }
    std::vector<std::uint8_t> frame;
    const int owner = port.given[start].request;
    for (std::size_t i = start; i < start + length; ++i) {
        frame.push_back(port.given[i].value);
        if (port.given[i].request != owner) {
            return false;  // pieces of two answers taken as one
        }
    }
    if (!z9::ChecksumOk(frame.data(), length) || std::memcmp(frame.data(), tag, tagLength) != 0) {
        return false;
    }
    // A stale answer to another request must never pass for this one's.
    return owner < 0 || port.requests[static_cast<std::size_t>(owner)] == port.requests[request];
}

// Tries per command before the session reconnects, as the session does it.
constexpr int Tries = 2;

struct Request {
    int command = 0;  // 0 identify, 1 read page, 2 write byte
    std::uint8_t page = 0;
    unsigned address = 0;
    std::uint8_t value = 0;
};

// The command's own request among those written since `first`: the one that is not an identify
// (identify requests, the protocol's markers among them, are all alike). -1 when there is not
// exactly one.
int OwnRequest(const FuzzUnitPort& port, std::size_t first) {
    int own = -1;
    for (std::size_t i = first; i < port.requests.size(); ++i) {
        if (port.requests[i].size() != z9::InfoRequestLength) {
            if (own >= 0) {
                return -1;
            }
            own = static_cast<int>(i);
        }
    }
    return own;
}

bool Run(FuzzUnitPort& port, FuzzTicks& ticks, const Request& request) {
    const std::size_t first = port.requests.size();
    z9::LinkResult result;
    switch (request.command) {
        case 0: {
            std::uint8_t firmware = 0xA5, kind = 0xA5;
            std::uint16_t serial = 0xA5A5;
            result = z9::Identify(port, &firmware, &serial, &kind, ticks);
            if (result) {
                // One of the identify requests of this command was answered with these values.
                bool found = false;
                for (std::size_t i = first; i < port.requests.size() && !found; ++i) {
                    if (!FrameAnswers(port, i, z9::InfoAnswerLength, z9::InfoTag, z9::TagLength)) {
                        continue;
                    }
                    const auto& f = port.given;
                    const std::size_t at = port.marks[i];
                    found = kind == z9::UnitKind && firmware == f[at + 7].value &&
                            serial == (f[at + 8].value | f[at + 9].value << 8);
                }
                if (!found) {
                    std::abort();
                }
            } else if (firmware != 0xA5 || kind != 0xA5 || serial != 0xA5A5) {
                std::abort();  // out-arguments are written only on success
            }
            break;
        }
        case 1: {
            std::uint8_t page[z9::PageSize];
            std::memset(page, 0xA5, sizeof page);
            result = z9::ReadPage(port, request.page, page, ticks);
            if (result) {
                const int own = OwnRequest(port, first);
                if (own < 0 || !FrameAnswers(port, static_cast<std::size_t>(own),
                                             z9::ReadAnswerLength, z9::ReadTag, z9::TagLength)) {
                    std::abort();
                }
                const std::size_t at = port.marks[static_cast<std::size_t>(own)];
                for (int i = 0; i < z9::PageSize; ++i) {
                    if (page[i] !=
                        port.given[at + z9::TagLength + static_cast<std::size_t>(i)].value) {
                        std::abort();
                    }
                }
            } else {
                for (const std::uint8_t b : page) {
                    if (b != 0xA5) {
                        std::abort();
                    }
                }
            }
            break;
        }
        default: {
            result = z9::WriteByte(port, request.address, request.value, ticks);
            const int own = OwnRequest(port, first);
            if (result && (own < 0 ||
                           !FrameAnswers(port, static_cast<std::size_t>(own), z9::WriteAnswerLength,
                                         z9::WriteOkTag, z9::WriteOkTagLength))) {
                std::abort();
            }
            break;
        }
    }
    // A failure always names its cause, one this command can have; a success clears it.
    const z9::LinkError error = result.Error();
    const bool named = error != z9::LinkError::None &&
                       static_cast<int>(error) <= static_cast<int>(z9::LinkError::WrongKind) &&
                       (error != z9::LinkError::WrongKind || request.command == 0);
    if (result.Ok() == named) {
        std::abort();
    }
    return result.Ok();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t planSize = std::min<std::size_t>(data[0], size - 1);
    FuzzTicks ticks;
    FuzzUnitPort port(data + 1, planSize, ticks);
    Input input(data + 1 + planSize, size - 1 - planSize);
    port.input = &input;

    Request request;
    int failures = 0;           // consecutive failures of the current request
    bool reconnecting = false;  // a reopened port: nothing but identify until it answers
    for (int command = 0; command < 12 && !input.Exhausted(); ++command) {
        const std::uint8_t choice = input.Take();
        switch (choice >> 6) {
            case 1:
                port.writeResult = -1;
                break;
            case 2:
                port.writeResult = choice & 0x0F;  // short write
                break;
            default:
                port.writeResult = -2;
                break;
        }
        if (failures == Tries) {
            port.Reopen();
            reconnecting = true;
            request.command = 0;
            failures = 0;
        } else if (!reconnecting && (failures == 0 || (choice & 0x20) != 0)) {
            // After a failure the session retries the same request, but any other one may
            // follow too (bit 5): the protocol must keep both in step.
            failures = 0;
            request.command = choice % 3;
            request.page = input.Take();
            request.address = input.Take() | input.Take() << 8;
            request.value = input.Take();
        }
        port.answerMode = input.Take();
        if (Run(port, ticks, request)) {
            failures = 0;
            reconnecting = false;
        } else {
            ++failures;
        }
    }
    return 0;
}
