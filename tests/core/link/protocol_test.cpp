#include "core/link/protocol.h"
#include "core/session/cause_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/link/fake_port.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"

namespace z9 {
namespace {

using test::ScriptedPort;
using Bytes = std::vector<std::uint8_t>;

Bytes Frame(const std::string& tag, Bytes body) {
    Bytes frame(tag.begin(), tag.end());
    frame.insert(frame.end(), body.begin(), body.end());
    frame.push_back(0);
    SetChecksum(frame.data(), frame.size());
    return frame;
}

Bytes InfoAnswer(std::uint8_t kind = UnitKind) {
    return Frame("Z9_INFO", {23, 0x3F, 0x0A, kind, 0x5A});
}

Bytes PageAnswer(std::uint8_t fill = 0) {
    Bytes body(PageSize);
    for (int i = 0; i < PageSize; ++i) {
        body[i] = static_cast<std::uint8_t>(fill + i);
    }
    return Frame("Z9_RDEP", body);
}

TEST(ProtocolChecksum, MakesTheFrameSumToZero) {
    std::uint8_t request[] = {'Z', '9', '_', 'R', 'D', 'E', 'P', 0x02, 0};
    SetChecksum(request, sizeof request);
    EXPECT_EQ(request[8], 0xE1);
    EXPECT_TRUE(ChecksumOk(request, sizeof request));
    request[3] ^= 1;
    EXPECT_FALSE(ChecksumOk(request, sizeof request));
}

TEST(ProtocolRequests, AreByteExact) {
    struct Case {
        const char* name;
        LinkResult (*send)(ScriptedPort&);
        Bytes expected;
    };
    const Case cases[] = {
        {"identify",
         [](ScriptedPort& p) { return Identify(p, nullptr, nullptr, nullptr, p.ticks); },
         {'Z', '9', '_', 'I', 'N', 'F', 'O', 0}},
        {"read page 2",
         [](ScriptedPort& p) { return ReadPage(p, 2, nullptr, p.ticks); },
         {'Z', '9', '_', 'R', 'D', 'E', 'P', 0x02, 0xE1}},
        {"write 0x0205",
         [](ScriptedPort& p) { return WriteByte(p, 0x0205, 0x7F, p.ticks); },
         {'Z', '9', '_', 'W', 'R', 'E', 'E', 0x05, 0x02, 0x7F, 0}},
        // Only the low 16 bits of an address go on the line.
        {"write 0x10205",
         [](ScriptedPort& p) { return WriteByte(p, 0x10205, 0x7F, p.ticks); },
         {'Z', '9', '_', 'W', 'R', 'E', 'E', 0x05, 0x02, 0x7F, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes expected = c.expected;
        if (expected.back() == 0) {
            SetChecksum(expected.data(), expected.size());
        }
        ScriptedPort port;
        (void)c.send(port);  // no answer: only the request matters here
        EXPECT_EQ(port.written, expected);
    }
}

TEST(ProtocolIdentify, ReturnsTheIdentity) {
    ScriptedPort port;
    port.Arrive(InfoAnswer());
    std::uint8_t firmware = 0, kind = 0;
    std::uint16_t serial = 0;
    ASSERT_EQ(Identify(port, &firmware, &serial, &kind, port.ticks).Error(), LinkError::None);
    EXPECT_EQ(firmware, 23);
    EXPECT_EQ(serial, 0x0A3F);
    EXPECT_EQ(kind, 0x80);
}

TEST(ProtocolReadPage, DeliversThePageAndWorksWithoutOutArgument) {
    ScriptedPort port;
    port.Arrive(PageAnswer(7));
    std::uint8_t data[PageSize] = {};
    ASSERT_TRUE(ReadPage(port, 3, data, port.ticks));
    EXPECT_EQ(data[0], 7);
    EXPECT_EQ(data[255], static_cast<std::uint8_t>(7 + 255));

    port.Arrive(PageAnswer());
    EXPECT_TRUE(ReadPage(port, 3, nullptr, port.ticks));
    Bytes bad = PageAnswer();
    bad[100] ^= 0x10;
    port.Arrive(bad);
    EXPECT_EQ(ReadPage(port, 3, nullptr, port.ticks).Error(), LinkError::BadChecksum);
}

// Every way a command can fail, for every command; out-arguments keep their values.
TEST(ProtocolFailures, EachCauseIsReportedAndOutputsStayUntouched) {
    enum Command { Info, Read, Write };
    struct Case {
        const char* name;
        Command command;
        void (*script)(ScriptedPort&);
        LinkError expected;
    };
    const Case cases[] = {
        {"write call fails", Info, [](ScriptedPort& p) { p.writeResult = -1; },
         LinkError::WriteFailed},
        {"short write", Read, [](ScriptedPort& p) { p.writeResult = 5; }, LinkError::WriteFailed},
        {"no answer", Write, [](ScriptedPort&) {}, LinkError::Timeout},
        {"read call fails", Read, [](ScriptedPort& p) { p.failRead = true; },
         LinkError::ReadFailed},
        {"one letter of the tag", Read,
         [](ScriptedPort& p) {
             Bytes body(PageSize, 0);
             p.Arrive(Frame("Z9_RDEQ", body));
         },
         LinkError::BadTag},
        {"write answer tag", Write, [](ScriptedPort& p) { p.Arrive(Frame("Z9_WREENO", {})); },
         LinkError::BadTag},
        {"info answer checksum", Info,
         [](ScriptedPort& p) {
             Bytes a = InfoAnswer();
             a.back() ^= 1;
             p.Arrive(a);
         },
         LinkError::BadChecksum},
        {"kind 0x81", Info, [](ScriptedPort& p) { p.Arrive(InfoAnswer(0x81)); },
         LinkError::WrongKind},
        {"page one byte short", Read,
         [](ScriptedPort& p) {
             Bytes a = PageAnswer();
             a.pop_back();
             p.Arrive(a);
         },
         LinkError::Timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port;
        c.script(port);
        std::uint8_t firmware = 0xEE, kind = 0xEE;
        std::uint16_t serial = 0xEEEE;
        std::uint8_t data[PageSize];
        std::fill(std::begin(data), std::end(data), 0xEE);
        LinkResult result;
        switch (c.command) {
            case Info:
                result = Identify(port, &firmware, &serial, &kind, port.ticks);
                break;
            case Read:
                result = ReadPage(port, 4, data, port.ticks);
                break;
            case Write:
                result = WriteByte(port, 0x300, 1, port.ticks);
                break;
        }
        EXPECT_FALSE(result);
        EXPECT_EQ(result.Error(), c.expected) << LinkErrorText(result.Error());
        EXPECT_EQ(firmware, 0xEE);
        EXPECT_EQ(serial, 0xEEEE);
        EXPECT_EQ(kind, 0xEE);
        EXPECT_EQ(data[0], 0xEE);
        EXPECT_EQ(data[255], 0xEE);
        // A request that could not be written is not followed by a wait for an answer.
        if (c.expected == LinkError::WriteFailed) {
            EXPECT_EQ(port.reads, 0);
        }
    }
}

TEST(ProtocolTiming, AnswerInPiecesIsAssembled) {
    ScriptedPort port;
    Bytes answer = PageAnswer(1);
    port.Arrive(Bytes(answer.begin(), answer.begin() + 100));
    port.Idle();  // a read that times out with nothing: 31 ms + 1 ms per byte asked for
    port.Arrive(Bytes(answer.begin() + 100, answer.end()));
    std::uint8_t data[PageSize];
    EXPECT_TRUE(ReadPage(port, 2, data, port.ticks));
    EXPECT_EQ(data[0], 1);
}

TEST(ProtocolTiming, TimesOutAfterTheReplyTimeoutAndTheLateByteNeverReachesTheNextCommand) {
    ScriptedPort port;
    Bytes answer = PageAnswer();
    const std::uint8_t last = answer.back();
    answer.pop_back();
    port.Arrive(answer);
    port.Idle(8);         // the unit is slow: the deadline passes while the last byte is owed
    port.Arrive({last});  // ... and arrives after the client gave up
    port.Idle();
    const std::uint32_t start = port.ticks.now;
    EXPECT_EQ(ReadPage(port, 2, nullptr, port.ticks).Error(), LinkError::Timeout);
    // The time-out, then a quiet line for QuietLineMs after the late byte, then the flush.
    EXPECT_GE(port.ticks.now - start, static_cast<std::uint32_t>(ReplyTimeoutMs + QuietLineMs));
    EXPECT_EQ(port.discards, 1);
    EXPECT_TRUE(port.arrivals.empty());

    // The next command is another request: before it goes out, identify's answer shows that
    // nothing older is still on its way. Then it reads its own answer, not the stray byte.
    port.ReplyToNextWrite({InfoAnswer()});
    port.ReplyToNextWrite({Frame("Z9_WREEOK", {})});
    EXPECT_TRUE(WriteByte(port, 0x205, 1, port.ticks));
    EXPECT_EQ(port.discards, 2);
    EXPECT_EQ(port.LineStep(), BytePort::Step::InStep);
    EXPECT_EQ(Bytes(port.written.end() - 19, port.written.end() - 11),
              (Bytes{'Z', '9', '_', 'I', 'N', 'F', 'O', 0xE2}));

    // From then on a clean exchange costs nothing extra.
    port.ReplyToNextWrite({Frame("Z9_WREEOK", {})});
    const int readsBefore = port.reads;
    const std::size_t writtenBefore = port.written.size();
    EXPECT_TRUE(WriteByte(port, 0x206, 1, port.ticks));
    EXPECT_EQ(port.discards, 2);
    EXPECT_EQ(port.reads - readsBefore, 1);
    EXPECT_EQ(port.written.size() - writtenBefore, WriteRequestLength);
}

TEST(ProtocolTiming, ASlowUnitsSecondAnswerIsDiscardedBeforeTheNextCommand) {
    // Page 2 is asked for, the answer is late; the retry gets that first answer, and the unit
    // then answers the retry too, late again: after the quiet wait has ended. That second page-2
    // frame comes ahead of identify's answer and is dropped; it never becomes page 3.
    ScriptedPort port;
    port.ReplyToNextWrite({{}});  // silence: the read times out
    EXPECT_FALSE(ReadPage(port, 2, nullptr, port.ticks));
    port.ReplyToNextWrite({PageAnswer(2)});
    port.ReplyToNextWrite({{}, {}, PageAnswer(2), InfoAnswer()});  // answers to retry, identify
    std::uint8_t data[PageSize];
    ASSERT_TRUE(ReadPage(port, 2, data, port.ticks));
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(port.LineStep(), BytePort::Step::InStep);
    port.ReplyToNextWrite({PageAnswer(3)});
    ASSERT_TRUE(ReadPage(port, 3, data, port.ticks));
    EXPECT_EQ(data[0], 3);
}

TEST(ProtocolTiming, WhenIdentifyDoesNotAnswerTheNextRequestWaitsForIt) {
    ScriptedPort port;
    port.ReplyToNextWrite({{}});
    EXPECT_FALSE(ReadPage(port, 2, nullptr, port.ticks));
    port.ReplyToNextWrite({PageAnswer(2)});
    EXPECT_TRUE(ReadPage(port, 2, nullptr, port.ticks));  // its answer was right all the same
    EXPECT_EQ(port.LineStep(), BytePort::Step::SyncOwed);
    // The next command first makes sure of the line; failing that, it sends nothing.
    const std::size_t before = port.written.size();
    EXPECT_EQ(WriteByte(port, 0x300, 7, port.ticks).Error(), LinkError::Timeout);
    EXPECT_EQ(port.written.size() - before, InfoRequestLength);
    // Once identify answers, the request goes out.
    port.ReplyToNextWrite({InfoAnswer()});
    port.ReplyToNextWrite({Frame("Z9_WREEOK", {})});
    EXPECT_TRUE(WriteByte(port, 0x300, 7, port.ticks));
    EXPECT_EQ(port.LineStep(), BytePort::Step::InStep);
}

// Identify has a time-out of its own, far longer than a read's or a write's: a unit busy
// starting up answers it seconds late, and that answer still counts. The simulated unit runs
// on a fake clock, so nothing really waits.
TEST(ProtocolTiming, IdentifyWaitsItsOwnSixSeconds) {
    enum Command { Info, Read, Write };
    struct Case {
        const char* name;
        Command command;
        std::uint32_t lateMs;
        LinkError expected;
    };
    const Case cases[] = {
        {"identify answered after 3 s", Info, 3000, LinkError::None},
        {"identify answered after 5.5 s", Info, 5500, LinkError::None},
        {"identify answered after 7 s", Info, 7000, LinkError::Timeout},
        {"read answered after 3 s", Read, 3000, LinkError::Timeout},
        {"write answered after 3 s", Write, 3000, LinkError::Timeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimUnit unit(sim::SampleImage());
        unit.SetFaults({.delayAt = 1, .delayMs = c.lateMs});
        sim::SimulatedPort port(unit);
        DeviceIdentity identity;
        LinkResult result;
        switch (c.command) {
            case Info:
                result = Identify(port, identity, port.Ticks());
                break;
            case Read:
                result = ReadPage(port, 2, nullptr, port.Ticks());
                break;
            case Write:
                result = WriteByte(port, 0x0300, 1, port.Ticks());
                break;
        }
        EXPECT_EQ(result.Error(), c.expected) << LinkErrorText(result.Error());
        if (c.command == Info && result) {
            EXPECT_EQ(identity.serial, 0x0A3F);
        }
    }
}

TEST(ProtocolTiming, ResyncGivesUpOnALineThatNeverFallsQuiet) {
    ScriptedPort port;
    for (int i = 0; i < 5000; ++i) {
        port.Arrive({0x55});  // noise, 1 ms apart on the fake clock
    }
    const std::uint32_t start = port.ticks.now;
    ResyncLine(port, port.ticks);
    const std::uint32_t spent = port.ticks.now - start;
    EXPECT_GE(spent, static_cast<std::uint32_t>(ResyncLimitMs));
    EXPECT_LT(spent, static_cast<std::uint32_t>(ResyncLimitMs + 100));
    EXPECT_EQ(port.discards, 1);
}

TEST(ProtocolTiming, TickWrapDuringACommandDoesNotEndItEarly) {
    ScriptedPort port;
    port.ticks.now = 0xFFFFFF80u;  // 128 ms before the wrap
    const Bytes answer = PageAnswer();
    port.Arrive(Bytes(answer.begin(), answer.begin() + 100));
    port.Idle();  // ~195 ms pass: the counter wraps, the command is still inside its 250 ms
    port.Arrive(Bytes(answer.begin() + 100, answer.end()));
    EXPECT_TRUE(ReadPage(port, 2, nullptr, port.ticks));
    EXPECT_LT(port.ticks.now, 0x1000u);  // the clock did wrap

    // And the limit still holds across the wrap.
    port.ticks.now = 0xFFFFFF80u;
    port.Idle(100);
    EXPECT_EQ(ReadPage(port, 2, nullptr, port.ticks).Error(), LinkError::Timeout);
}

TEST(ProtocolDeadline, RemainingAndUnlimited) {
    test::FakeTicks ticks;
    ticks.now = 0xFFFFFFF0u;
    const Deadline deadline(100, ticks);
    EXPECT_EQ(deadline.Remaining(), 100);
    ticks.now += 60;  // wrapped
    EXPECT_EQ(deadline.Remaining(), 40);
    EXPECT_FALSE(deadline.Expired());
    ticks.now += 40;
    EXPECT_TRUE(deadline.Expired());
    ticks.now += 1000;
    EXPECT_EQ(deadline.Remaining(), 0);

    const Deadline forever(-1, ticks);
    ticks.now += 0x7FFFFFFF;
    EXPECT_EQ(forever.Remaining(), -1);
    EXPECT_FALSE(forever.Expired());
}

TEST(ProtocolReadExact, NothingToReadSucceedsWithoutReading) {
    ScriptedPort port;
    std::uint8_t byte = 0;
    EXPECT_TRUE(ReadExact(port, &byte, 0, ReplyTimeoutMs, port.ticks));
    EXPECT_TRUE(ReadExact(port, &byte, -3, ReplyTimeoutMs, port.ticks));
    EXPECT_EQ(port.reads, 0);
}

TEST(ProtocolIdentity, FirmwareVersionText) {
    const std::pair<int, const char*> cases[] = {
        {0, "5.00"}, {23, "5.23"}, {100, "6.00"}, {255, "7.55"}};
    for (const auto& [firmware, text] : cases) {
        EXPECT_EQ(FirmwareVersionText(static_cast<std::uint8_t>(firmware)), text);
    }
}

TEST(ProtocolIdentity, SerialNumberText) {
    const std::pair<int, const char*> cases[] = {
        {0x0000, "0000"}, {0x0A3F, "0a3f"}, {0x00FF, "00ff"}, {0xFFFF, "ffff"}, {0x1234, "1234"}};
    for (const auto& [serial, text] : cases) {
        EXPECT_EQ(SerialNumberText(static_cast<std::uint16_t>(serial)), text);
    }
}

}  // namespace
}  // namespace z9
