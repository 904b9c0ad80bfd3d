// The answer parsing of the three commands on whatever a unit (or a line full of noise) sends:
// the input is the answer stream, delivered in pieces the input itself chooses, with short
// reads, silent reads and failing reads mixed in. A fake clock moves on every read, so each
// time-out ends after a bounded number of reads.
//
// Input: byte 0 the plan length P, then P plan bytes (one per read call, reused cyclically; an
// empty plan gives every read all it asks for), then the answer stream. Each command's
// parameters and the write call's result come from the next bytes of the stream's head.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "link/byte_port.h"
#include "link/protocol.h"
#include "link/ticks.h"

namespace {

class FuzzTicks final : public z9::TickSource {
public:
    // Close to the wrap, so that the deadline arithmetic crosses it.
    std::uint32_t now = 0xFFFFF000u;
    std::uint32_t Now() override { return now; }
};

class FuzzPort final : public z9::BytePort {
public:
    FuzzPort(const std::uint8_t* plan, std::size_t planSize, const std::uint8_t* stream,
             std::size_t streamSize, FuzzTicks& ticks)
        : plan_(plan),
          planSize_(planSize),
          stream_(stream),
          streamSize_(streamSize),
          ticks_(ticks) {}

    long writeResult = -2;            // -2: everything written
    std::vector<std::uint8_t> given;  // every byte handed out, in order

    long Write(const std::uint8_t*, std::size_t count) override {
        return writeResult == -2 ? static_cast<long>(count) : writeResult;
    }

    long Read(std::uint8_t* data, std::size_t count) override {
        if (count == 0) {
            std::abort();  // the protocol never asks for nothing
        }
        const std::uint8_t step = planSize_ == 0 ? 0x80 : plan_[reads_++ % planSize_];
        if (step == 0xFF) {
            ticks_.now += 1;
            return -1;
        }
        if (step >= 0xF0 || position_ == streamSize_) {
            ticks_.now += 31 + static_cast<std::uint32_t>(step & 0x0F);  // the port's time-out
            return 0;
        }
        std::size_t n = step >= 0x80 ? count : static_cast<std::size_t>(step % 0x80) + 1;
        n = std::min({n, count, streamSize_ - position_});
        std::memcpy(data, stream_ + position_, n);
        given.insert(given.end(), stream_ + position_, stream_ + position_ + n);
        position_ += n;
        ticks_.now += 1;
        return static_cast<long>(n);
    }

    // The next byte of the stream taken as a parameter rather than as an answer.
    std::uint8_t TakeParameter() { return position_ < streamSize_ ? stream_[position_++] : 0; }
    bool Exhausted() const { return position_ == streamSize_; }

private:
    const std::uint8_t* plan_;
    std::size_t planSize_;
    const std::uint8_t* stream_;
    std::size_t streamSize_;
    FuzzTicks& ticks_;
    std::size_t reads_ = 0;
    std::size_t position_ = 0;
};

// A successful command has consumed exactly one whole answer frame that sums to zero and
// carries its tag.
void CheckFrame(const std::vector<std::uint8_t>& frame, std::size_t length, const char* tag,
                std::size_t tagLength) {
    if (frame.size() != length || !z9::ChecksumOk(frame.data(), length) ||
        std::memcmp(frame.data(), tag, tagLength) != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t planSize = std::min<std::size_t>(data[0], size - 1);
    FuzzTicks ticks;
    FuzzPort port(data + 1, planSize, data + 1 + planSize, size - 1 - planSize, ticks);

    // A few commands in a row on the same stream, as a session sends them.
    for (int command = 0; command < 8 && !port.Exhausted(); ++command) {
        const std::uint8_t choice = port.TakeParameter();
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
        const std::size_t before = port.given.size();
        bool ok = false;
        switch (choice % 3) {
            case 0: {
                std::uint8_t firmware = 0xA5, kind = 0xA5, extra = 0xA5;
                std::uint16_t serial = 0xA5A5;
                ok = z9::Identify(port, &firmware, &serial, &kind, &extra, ticks);
                const std::vector<std::uint8_t> frame(
                    port.given.begin() + static_cast<long>(before), port.given.end());
                if (ok) {
                    CheckFrame(frame, z9::InfoAnswerLength, z9::InfoTag, z9::TagLength);
                    if (kind != z9::UnitKind || firmware != frame[7] || extra != frame[11] ||
                        serial != (frame[8] | frame[9] << 8)) {
                        std::abort();
                    }
                } else if (firmware != 0xA5 || kind != 0xA5 || extra != 0xA5 || serial != 0xA5A5) {
                    std::abort();  // out-arguments are written only on success
                }
                break;
            }
            case 1: {
                std::uint8_t page[z9::PageSize];
                std::memset(page, 0xA5, sizeof page);
                ok = z9::ReadPage(port, port.TakeParameter(), page, ticks);
                const std::vector<std::uint8_t> frame(
                    port.given.begin() + static_cast<long>(before), port.given.end());
                if (ok) {
                    CheckFrame(frame, z9::ReadAnswerLength, z9::ReadTag, z9::TagLength);
                    if (std::memcmp(page, frame.data() + z9::TagLength, z9::PageSize) != 0) {
                        std::abort();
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
                const unsigned address = port.TakeParameter() | port.TakeParameter() << 8;
                ok = z9::WriteByte(port, address, port.TakeParameter(), ticks);
                const std::vector<std::uint8_t> frame(
                    port.given.begin() + static_cast<long>(before), port.given.end());
                if (ok) {
                    CheckFrame(frame, z9::WriteAnswerLength, z9::WriteOkTag, z9::WriteOkTagLength);
                }
                break;
            }
        }
        const z9::LinkError error = z9::LastLinkError();
        if (ok != (error == z9::LinkError::None)) {
            std::abort();  // a failure always names its cause, a success clears it
        }
        (void)z9::LinkErrorText(error);
    }
    return 0;
}
