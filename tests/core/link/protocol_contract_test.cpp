// The protocol against every kind of byte port that a unit can sit behind: the in-process
// simulated port on a fake clock, the real serial port on a pseudo-terminal served by the
// simulator in real time, and the network port through a proxy that delays every byte the way a
// slow network does. All must behave the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/link/protocol.h"
#include "core/link/serial_port.h"
#include "core/session/cause_texts.h"
#ifndef _WIN32
#include "core/link/net_port.h"
#include "core/sim/pty_server.h"
#include "support/delay_proxy.h"
#include "support/tcp_unit.h"
#endif
#include "core/model/job_record.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

class UnitLink {
public:
    UnitLink(const sim::Faults& faults, const sim::Eeprom& image) : unit(image) {
        unit.SetFaults(faults);
    }
    virtual ~UnitLink() = default;
    virtual BytePort& Port() = 0;
    virtual TickSource& Ticks() = 0;
    sim::SimUnit unit;
};

class InProcessLink final : public UnitLink {
public:
    using UnitLink::UnitLink;
    BytePort& Port() override { return port_; }
    TickSource& Ticks() override { return port_.Ticks(); }

private:
    sim::SimulatedPort port_{unit, 0xFFFFF000u};  // close to the tick wrap, for good measure
};

// The pseudo-terminal server and the network servers are POSIX only; on Windows the COM port
// is tested end to end under Wine (tests/windows).
#ifndef _WIN32
class PtyLink final : public UnitLink {
public:
    PtyLink(const sim::Faults& faults, const sim::Eeprom& image) : UnitLink(faults, image) {
        sim::PtyOptions options;
        options.linkPath = dir_ / "tty";
        server_ = std::make_unique<sim::ServerThread>(unit, options);
        EXPECT_TRUE(server_->Started()) << server_->StartError();
        SerialPort::Opened opened = SerialPort::Open(options.linkPath);
        EXPECT_TRUE(opened.Ok()) << opened.SystemText();
        port_ = std::move(opened.port);
    }
    BytePort& Port() override { return port_; }
    TickSource& Ticks() override { return SystemTicks(); }

private:
    test::TempDir dir_;
    std::unique_ptr<sim::ServerThread> server_;
    SerialPort port_;  // closed first, before the unit goes away
};

// The unit on raw TCP, reached through a proxy that delays each direction by half of
// `roundTripMs`. With `noteRoundTrip` the port is told that round trip, as the connection's
// first identify measures it; else the caller measures it.
class NetLink final : public UnitLink {
public:
    NetLink(const sim::Faults& faults, const sim::Eeprom& image, int roundTripMs,
            bool noteRoundTrip = true)
        : UnitLink(faults, image) {
        server_ = std::make_unique<test::TcpUnit>(unit);
        EXPECT_NE(server_->Port(), 0);
        proxy_ = std::make_unique<test::DelayProxy>(server_->Port(),
                                                    std::chrono::microseconds(roundTripMs * 500));
        EXPECT_NE(proxy_->Port(), 0);
        std::string why;
        port_ = NetPort::Connect(
            *ParseNetUrl("socket://127.0.0.1:" + std::to_string(proxy_->Port())), &why);
        EXPECT_TRUE(port_.IsOpen()) << why;
        if (noteRoundTrip) {
            port_.NoteRoundTrip(roundTripMs);
        }
    }
    BytePort& Port() override { return port_; }
    TickSource& Ticks() override { return SystemTicks(); }
    NetPort& Net() { return port_; }

private:
    std::unique_ptr<test::TcpUnit> server_;
    std::unique_ptr<test::DelayProxy> proxy_;
    NetPort port_;  // closed first
};

// The round trip of the network link the contract runs over: enough to show in every deadline
// and quiet wait, short enough for the late-answer cases.
constexpr int ContractRoundTripMs = 30;
#endif

using LinkFactory = std::unique_ptr<UnitLink> (*)(const sim::Faults&, const sim::Eeprom&);

class ProtocolContract : public ::testing::TestWithParam<LinkFactory> {
protected:
    std::unique_ptr<UnitLink> Make(const sim::Faults& faults = {},
                                   const sim::Eeprom& image = sim::SampleImage()) {
        return GetParam()(faults, image);
    }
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
        // Identify spared: the resynchronisation after the fault would wait out its 6 s.
        {"dropped", {.dropEvery = 2, .spareIdentify = true}, LinkError::Timeout},
        {"corrupted", {.corruptEvery = 2, .spareIdentify = true}, LinkError::BadChecksum},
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
    ASSERT_TRUE(Identify(link->Port(), nullptr, nullptr, nullptr, link->Ticks()));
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

// Job 3 (page 4) holds in its first text line a whole identify answer of this unit and, after
// it, the tag of a page answer; job 4 (page 5) is a copy of job 3's settings (bytes 0..175) under
// a text of its own. Taking the frame inside page 4's answer for identify's answer would leave
// the rest of page 4's answer and the real identify answer on the line, and the next page read
// would collect them with the head of page 5's answer: a frame with a page answer's tag and, as
// both jobs' first 176 bytes sum alike, a valid checksum. That read would succeed with the
// wrong bytes.
sim::Eeprom JobTextHoldingAnIdentifyFrame() {
    sim::Eeprom image = sim::SampleImage();
    // "Z9_INFO", firmware 23, serial 0x0A3F, kind 0x80, extra 0: these twelve bytes sum to 0x2FE,
    // so the checksum is 0x02.
    const std::uint8_t frame[] = {'Z', '9', '_', 'I', 'N', 'F', 'O', 23, 0x3F, 0x0A, 0x80, 0, 0x02};
    const auto job3 = image.begin() + 4 * PageSize;
    std::copy(std::begin(frame), std::end(frame), job3 + job::TextLine1);
    std::copy_n(ReadTag, TagLength, job3 + job::TextLine1 + sizeof frame);
    std::copy_n(job3, job::TextLine1, image.begin() + 5 * PageSize);
    return image;
}

// A late answer makes the resynchronisation read through an answer to page 4, whose job text
// holds an identify frame: the frame is not the unit's answer to identify, and every read that
// follows gets its own page.
TEST_P(ProtocolContract, AnIdentifyFrameInAJobTextIsNotTakenForIdentifysAnswer) {
    struct Read {
        std::uint8_t page;
        bool ok;
    };
    struct Case {
        const char* name;
        std::vector<unsigned> late;  // the commands answered late (1 = the first)
        std::uint32_t lateMs;
        std::vector<Read> reads;
    };
    const Case cases[] = {
        // Read as a backup reads, two tries a page: the retry takes the first try's answer, and
        // its own late answer comes after the quiet wait.
        {"page 4 late twice in a row",
         {2, 3},
         700,
         {{3, true}, {4, false}, {4, true}, {5, true}, {6, true}}},
        // Another request than the retry: it first makes sure of the line, and the first try's
        // answer comes only after both quiet waits.
        {"page 4 late once, then page 5", {1}, 1000, {{4, false}, {5, true}, {6, true}, {4, true}}},
    };
    const sim::Eeprom image = JobTextHoldingAnIdentifyFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Faults faults;
        faults.choose = [late = c.late, ms = c.lateMs](unsigned k) {
            sim::CommandFaults f;
            f.delayMs = std::find(late.begin(), late.end(), k) != late.end() ? ms : 0;
            return f;
        };
        auto link = Make(faults, image);
        for (const Read& read : c.reads) {
            std::uint8_t page[PageSize] = {};
            const LinkResult result = ReadPage(link->Port(), read.page, page, link->Ticks());
            ASSERT_EQ(result.Ok(), read.ok)
                << "page " << int{read.page} << ": " << LinkErrorText(result.Error());
            if (read.ok) {
                int wrong = 0;
                for (int i = 0; i < PageSize; ++i) {
                    wrong += page[i] != image[static_cast<std::size_t>(read.page * PageSize + i)];
                }
                EXPECT_EQ(wrong, 0) << "bytes of page " << int{read.page} << " that are wrong";
            }
        }
    }
}

std::unique_ptr<UnitLink> InProcess(const sim::Faults& f, const sim::Eeprom& image) {
    return std::make_unique<InProcessLink>(f, image);
}
#ifndef _WIN32
std::unique_ptr<UnitLink> OnPty(const sim::Faults& f, const sim::Eeprom& image) {
    return std::make_unique<PtyLink>(f, image);
}
std::unique_ptr<UnitLink> OverNetwork(const sim::Faults& f, const sim::Eeprom& image) {
    return std::make_unique<NetLink>(f, image, ContractRoundTripMs);
}
#define Z9_PORT_KINDS &InProcess, &OnPty, &OverNetwork
#else
#define Z9_PORT_KINDS &InProcess
#endif

std::string PortKindName(const ::testing::TestParamInfo<LinkFactory>& info) {
#ifndef _WIN32
    if (info.param == &OnPty) {
        return "SerialPortOnPty";
    }
    if (info.param == &OverNetwork) {
        return "NetPortThroughProxy";
    }
#endif
    return info.param == &InProcess ? "SimulatedPort" : "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Ports, ProtocolContract, ::testing::Values(Z9_PORT_KINDS), PortKindName);

#ifndef _WIN32
// Across a network every answer comes a round trip later than the unit gives it. A round trip
// longer than a read's or a write's answer time-out still gets their answers: the deadlines
// grow by the round trip that identify (with its own, far longer time-out) measured, as the
// connection does.
TEST(ProtocolOverANetwork, ARoundTripLongerThanTheAnswerTimeOutStillGetsTheAnswers) {
    constexpr int RoundTripMs = 400;
    static_assert(RoundTripMs > ReplyTimeoutMs + 100, "well beyond the serial line's time-out");
    NetLink link({}, sim::SampleImage(), RoundTripMs, false);
    NetPort& port = link.Net();
    const std::uint32_t start = SystemTicks().Now();
    DeviceIdentity identity;
    ASSERT_TRUE(Identify(port, identity));
    port.NoteRoundTrip(static_cast<int>(SystemTicks().Now() - start));
    ASSERT_GE(port.LatencyMs(), RoundTripMs);

    std::uint8_t page[PageSize];
    const LinkResult read = ReadPage(port, 2, page);
    ASSERT_TRUE(read) << LinkErrorText(read.Error());
    EXPECT_TRUE(std::equal(page, page + PageSize, sim::SampleImage().begin() + 2 * PageSize));
    const LinkResult write = WriteByte(port, 0x0205, static_cast<std::uint8_t>(page[5] ^ 0xA5));
    EXPECT_TRUE(write) << LinkErrorText(write.Error());
}
#endif

}  // namespace
}  // namespace z9
