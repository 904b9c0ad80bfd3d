// The protocol against both implementations of the byte port that a unit can sit behind: the
// in-process simulated port on a fake clock, and the real serial port on a pseudo-terminal
// served by the simulator in real time. Both must behave the same.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "core/link/protocol.h"
#include "core/link/serial_port.h"
#ifndef _WIN32
#include "core/sim/pty_server.h"
#endif
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

class UnitLink {
public:
    virtual ~UnitLink() = default;
    virtual BytePort& Port() = 0;
    virtual TickSource& Ticks() = 0;
    sim::SimUnit unit{sim::SampleImage()};
};

class InProcessLink final : public UnitLink {
public:
    explicit InProcessLink(const sim::Faults& faults) { unit.SetFaults(faults); }
    BytePort& Port() override { return port_; }
    TickSource& Ticks() override { return port_.Ticks(); }

private:
    sim::SimulatedPort port_{unit, 0xFFFFF000u};  // close to the tick wrap, for good measure
};

// The pseudo-terminal server is POSIX only; on Windows the COM port is tested end to end
// under Wine (tests/windows).
#ifndef _WIN32
class PtyLink final : public UnitLink {
public:
    explicit PtyLink(const sim::Faults& faults) {
        unit.SetFaults(faults);
        sim::PtyOptions options;
        options.linkPath = dir_ / "tty";
        server_ = std::make_unique<sim::ServerThread>(unit, options);
        EXPECT_TRUE(server_->Started()) << server_->StartError();
        SerialPort::Opened opened = SerialPort::Open(options.linkPath);
        EXPECT_TRUE(opened.Ok()) << opened.Text();
        port_ = std::move(opened.port);
    }
    BytePort& Port() override { return port_; }
    TickSource& Ticks() override { return SystemTicks(); }

private:
    test::TempDir dir_;
    std::unique_ptr<sim::ServerThread> server_;
    SerialPort port_;  // closed first, before the unit goes away
};
#endif

using LinkFactory = std::unique_ptr<UnitLink> (*)(const sim::Faults&);

class ProtocolContract : public ::testing::TestWithParam<LinkFactory> {
protected:
    std::unique_ptr<UnitLink> Make(const sim::Faults& faults = {}) { return GetParam()(faults); }
};

TEST_P(ProtocolContract, IdentifyReadAndWrite) {
    auto link = Make();
    DeviceIdentity identity;
    ASSERT_TRUE(Identify(link->Port(), identity, link->Ticks()));
    EXPECT_EQ(identity.serial, 0x0A3F);
    EXPECT_EQ(identity.kind, UnitKind);

    std::uint8_t page[PageSize];
    ASSERT_TRUE(ReadPage(link->Port(), 2, page, link->Ticks()));
    EXPECT_TRUE(std::equal(page, page + PageSize, sim::SampleImage().begin() + 512));

    const std::uint8_t value = static_cast<std::uint8_t>(page[5] ^ 0xA5);
    ASSERT_TRUE(WriteByte(link->Port(), 0x0205, value, link->Ticks()));
    ASSERT_TRUE(ReadPage(link->Port(), 2, page, link->Ticks()));
    EXPECT_EQ(page[5], value);
}

TEST_P(ProtocolContract, FaultsShowAsTheirCauseAndTheLinkRecovers) {
    struct Case {
        const char* name;
        sim::Faults faults;
        LinkError expected;
    };
    const Case cases[] = {
        {"dropped", {.dropEvery = 2}, LinkError::Timeout},
        {"corrupted", {.corruptEvery = 2}, LinkError::BadChecksum},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto link = Make(c.faults);
        EXPECT_TRUE(ReadPage(link->Port(), 3, nullptr, link->Ticks()));
        EXPECT_EQ(ReadPage(link->Port(), 3, nullptr, link->Ticks()).Error(), c.expected);
        EXPECT_TRUE(ReadPage(link->Port(), 3, nullptr, link->Ticks()));
    }
}

TEST_P(ProtocolContract, ALateByteIsDiscardedAndTheNextCommandGetsItsOwnAnswer) {
    sim::Faults secondLate;  // the first answer is whole, the second one's last byte late
    secondLate.choose = [](unsigned k) {
        sim::CommandFaults f;
        f.lateByte = k == 2;
        return f;
    };
    auto link = Make(secondLate);
    ASSERT_TRUE(Identify(link->Port(), nullptr, nullptr, nullptr, nullptr, link->Ticks()));
    EXPECT_EQ(WriteByte(link->Port(), 0x300, 1, link->Ticks()).Error(), LinkError::Timeout);
    std::uint8_t page[PageSize];
    ASSERT_TRUE(ReadPage(link->Port(), 2, page, link->Ticks()));
    EXPECT_TRUE(std::equal(page, page + PageSize, sim::SampleImage().begin() + 512));
}

// Command 1 (a read of page 2, or a write) is answered late: it fails, its retry succeeds, and
// what follows gets its own answers.
void ExpectNoShift(UnitLink& link, bool lateWrite) {
    BytePort& port = link.Port();
    TickSource& ticks = link.Ticks();
    const auto& image = sim::SampleImage();
    std::uint8_t page[PageSize];
    if (lateWrite) {
        EXPECT_FALSE(WriteByte(port, 0x0310, 0x42, ticks));
        EXPECT_TRUE(WriteByte(port, 0x0310, 0x42, ticks));
    } else {
        EXPECT_FALSE(ReadPage(port, 2, page, ticks));
        ASSERT_TRUE(ReadPage(port, 2, page, ticks));
        EXPECT_TRUE(std::equal(page, page + PageSize, image.begin() + 2 * PageSize));
    }
    for (const int p : {3, 4}) {
        ASSERT_TRUE(ReadPage(port, static_cast<std::uint8_t>(p), page, ticks)) << p;
        auto expected = image;
        if (lateWrite) {
            expected[0x0310] = 0x42;
        }
        EXPECT_TRUE(std::equal(page, page + PageSize, expected.begin() + p * PageSize))
            << "page " << p << " came back as another page";
    }
    EXPECT_TRUE(WriteByte(port, 0x0311, 0x43, ticks));
    DeviceIdentity identity;
    EXPECT_TRUE(Identify(port, identity, ticks));
}

// A unit that is busy once answers a command later than its time-out: the command fails, its
// retry takes the late answer (the same request says the same), and the unit's answer to the
// retry is thrown away before the next command. No later command reads another one's answer.
TEST_P(ProtocolContract, LateAnswersNeverShiftTheCommandsThatFollow) {
    for (const std::uint32_t lateMs : {300u, 400u, 600u}) {
        for (const bool lateWrite : {false, true}) {
            SCOPED_TRACE(std::to_string(lateMs) + (lateWrite ? " ms, write" : " ms, read"));
            auto link = Make({.delayAt = 1, .delayMs = lateMs});
            ExpectNoShift(*link, lateWrite);
        }
    }
    // Late twice in a row: the retry's own answer comes after the quiet wait has ended.
    sim::Faults twice;
    twice.choose = [](unsigned k) {
        sim::CommandFaults f;
        f.delayMs = k <= 2 ? 600 : 0;
        return f;
    };
    auto link = Make(twice);
    ExpectNoShift(*link, false);
}

std::unique_ptr<UnitLink> InProcess(const sim::Faults& f) {
    return std::make_unique<InProcessLink>(f);
}
#ifndef _WIN32
std::unique_ptr<UnitLink> OnPty(const sim::Faults& f) {
    return std::make_unique<PtyLink>(f);
}
#define Z9_PORT_KINDS &InProcess, &OnPty
#else
#define Z9_PORT_KINDS &InProcess
#endif

INSTANTIATE_TEST_SUITE_P(Ports, ProtocolContract, ::testing::Values(Z9_PORT_KINDS),
                         [](const auto& info) {
                             return info.param == &InProcess ? std::string("SimulatedPort")
                                                             : std::string("SerialPortOnPty");
                         });

}  // namespace
}  // namespace z9
