/*
 * Exercises the simulated unit from the inside out: the frame engine fed with bytes and times, the
 * in-process port that carries the client's protocol, the sample image and EEPROM file that supply
 * its memory, and the server that offers it on a pseudo-terminal. Requests and expected answers
 * come from the same small frame builders, which are themselves pinned to literal byte sequences.
 * The engine and port tests set or advance the clock themselves, so timeouts and the wrap of the
 * millisecond counter need no real waiting. The pseudo-terminal tests do wait, within limits, and
 * mostly run the server on its own thread, so a unit's log and memory are read there after that
 * thread has ended.
 */
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/files/tagged_file.h"
#include "core/link/protocol.h"
#include "core/model/panel_model.h"
#include "core/sim/pty_server.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/temp_dir.h"

namespace z9::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A frame is the tag, its arguments and one checksum byte. The 0 only makes room for the checksum,
// which brings the sum of all bytes to a multiple of 256: for a read of page 2 the first eight
// bytes add up to 0x21F, so the last is 0xE1 and the total 0x300.
Bytes Frame(std::string_view tag, std::initializer_list<std::uint8_t> arguments) {
    Bytes frame(tag.begin(), tag.end());
    frame.insert(frame.end(), arguments);
    frame.push_back(0);
    SetChecksum(frame.data(), frame.size());
    return frame;
}

Bytes InfoRequest() {
    return Frame("Z9_INFO", {});
}
// The page is not checked, so that tests can also ask for pages the EEPROM does not have, such as
// 16 or 255.
Bytes ReadRequest(std::uint8_t page) {
    return Frame("Z9_RDEP", {page});
}
// The address travels low byte first: 0x0205 is sent as 05 02. Sixteen bits fit, which is more
// than the EEPROM needs, so addresses beyond its end can be sent as well.
Bytes WriteRequest(unsigned address, std::uint8_t value) {
    return Frame("Z9_WREE", {static_cast<std::uint8_t>(address & 0xFF),
                             static_cast<std::uint8_t>(address >> 8), value});
}

// The serial number travels low byte first too, 0x0A3F as 3F 0A. The extra byte is no part of the
// identity and is set separately on the unit.
Bytes InfoAnswer(const DeviceIdentity& id, std::uint8_t extra = 0) {
    return Frame("Z9_INFO", {id.firmware, static_cast<std::uint8_t>(id.serial & 0xFF),
                             static_cast<std::uint8_t>(id.serial >> 8), id.kind, extra});
}

// Seven tag bytes, the 256 bytes of the page and the checksum make 264. The page must be 0 to 15,
// because the iterators are computed from it without a check.
Bytes PageAnswer(const Eeprom& eeprom, unsigned page) {
    Bytes answer{'Z', '9', '_', 'R', 'D', 'E', 'P'};
    answer.insert(answer.end(), eeprom.begin() + page * PageSize,
                  eeprom.begin() + (page + 1) * PageSize);
    answer.push_back(0);
    SetChecksum(answer.data(), answer.size());
    return answer;
}

Bytes WriteOk() {
    return Frame("Z9_WREEOK", {});
}

// A braced list of numbers also works as a part, since it converts to Bytes; the tests use that to
// append literal bytes to a tag.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The view of a literal ends at its first zero byte, so bytes of value 0 have to be given as
// numbers and not through this function.
Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Every EEPROM byte different from its neighbours, so a page from the wrong place shows.
Eeprom PatternImage() {
    Eeprom image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Neighbours differ by the factor 7, but 7 x 256 is a multiple of 256, so that term alone
        // would make all pages equal. Adding the page number separates them: page 2 starts with 2,
        // page 3 with 3.
        image[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    return image;
}

// A unit whose log and output the tests read back.
struct LoggedUnit {
    SimUnit unit{PatternImage()};
    std::vector<std::string> log;

    // The callback keeps a pointer to this object, so a LoggedUnit must stay where it was built; a
    // copy would go on logging into the original.
    LoggedUnit() {
        unit.OnCommand([this](const std::string& line) { log.push_back(line); });
    }
    // Tests that do not care about time send everything at the same instant, so no pause can break
    // a request off.
    void Send(const Bytes& bytes, std::uint32_t nowMs = 1000) {
        unit.Receive(bytes.data(), bytes.size(), nowMs);
    }
    // Joins the pieces without looking at when they are due, and takes them away from the unit:
    // the next call returns only what was produced since.
    Bytes Output() {
        Bytes all;
        for (const auto& transmission : unit.TakeOutput()) {
            all.insert(all.end(), transmission.bytes.begin(), transmission.bytes.end());
        }
        return all;
    }
};

// ---- The engine, frame by frame

TEST(SimUnitFrames, RequestChecksumsAreTheUnitsOwn) {
    // The example every implementation of the line agrees on.
    EXPECT_EQ(ReadRequest(2), (Bytes{'Z', '9', '_', 'R', 'D', 'E', 'P', 0x02, 0xE1}));
    // The checksum is a literal here. Other tests build requests and expected answers with the
    // same function, so an error in it could cancel out there, but not here.
    EXPECT_EQ(WriteRequest(0x0205, 0x7F),
              (Bytes{'Z', '9', '_', 'W', 'R', 'E', 'E', 0x05, 0x02, 0x7F, 0x55}));
}

TEST(SimUnitFrames, IdentifyAnswersTheIdentityByteExact) {
    LoggedUnit u;
    u.Send(InfoRequest());
    // Default unit: firmware 23, serial 0x0A3F, kind 0x80, extra 0.
    EXPECT_EQ(u.Output(), Concat({Text("Z9_INFO"), {23, 0x3F, 0x0A, 0x80, 0x00, 0x02}}));

    u.unit.SetIdentity({7, 0xBEEF, 0x81});
    u.unit.SetExtraByte(0x42);
    u.Send(InfoRequest());
    EXPECT_EQ(u.Output(), InfoAnswer({7, 0xBEEF, 0x81}, 0x42));
}

TEST(SimUnitFrames, ReadPageAnswersThePageByteExact) {
    // The first and the last page are included because an error in the offset or the range check
    // shows at the ends.
    for (unsigned page : {0u, 2u, 15u}) {
        LoggedUnit u;
        u.Send(ReadRequest(static_cast<std::uint8_t>(page)));
        const Bytes answer = u.Output();
        ASSERT_EQ(answer.size(), ReadAnswerLength) << "page " << page;
        EXPECT_EQ(answer, PageAnswer(PatternImage(), page)) << "page " << page;
        EXPECT_TRUE(ChecksumOk(answer.data(), answer.size()));
    }
}

TEST(SimUnitFrames, WriteByteStoresTheByteAndConfirms) {
    LoggedUnit u;
    std::vector<std::pair<unsigned, unsigned>> observed;
    // The hook must run once for the one write, with the full address; the EEPROM file is kept up
    // to date through this same hook.
    u.unit.OnEepromWrite(
        [&](std::uint16_t address, std::uint8_t value) { observed.emplace_back(address, value); });
    u.Send(WriteRequest(0x0205, 0x7F));
    EXPECT_EQ(u.Output(), Concat({Text("Z9_WREEOK"), {0x41}}));
    EXPECT_EQ(u.unit.Memory()[0x205], 0x7F);
    EXPECT_EQ(observed, (std::vector<std::pair<unsigned, unsigned>>{{0x205, 0x7F}}));

    // The new byte is what the next page read shows; its neighbours are untouched.
    Eeprom expected = PatternImage();
    expected[0x205] = 0x7F;
    u.Send(ReadRequest(2));
    EXPECT_EQ(u.Output(), PageAnswer(expected, 2));
}

// What reaches the unit, and what it must answer: noise is skipped, damaged or impossible
// requests get no answer at all.
struct StreamCase {
    const char* name;
    Bytes input;
    Bytes answer;
    std::vector<std::string> log;
};

// Flips the lowest bit of the last byte. The identify request ends with E2, so its damaged form
// ends with E3, which is what the BAD line in the stream cases shows.
Bytes WithBadChecksum(Bytes frame) {
    frame.back() ^= 0x01;
    return frame;
}

// The cases serve two tests, one that sends the input in one piece and one that sends it byte by
// byte, so an expected answer must not depend on how the bytes are split.
std::vector<StreamCase> StreamCases() {
    const Eeprom image = PatternImage();
    // This repeats the identity a unit has when nobody sets one; if that default changes, this
    // line has to follow.
    const DeviceIdentity id{23, 0x0A3F, 0x80};
    // The broken tags matter because the byte that ends one attempt may start the next: after
    // "Z9_RD" the Z of the following request must not be swallowed. A request that is complete but
    // out of range is logged with !range, one with a wrong checksum as BAD with its bytes, and
    // plain noise leaves no line. 0x0FFF is the last address of the 4096 bytes and 0x1000 the
    // first one outside.
    return {
        {"noise before a request",
         Concat({Text("xyz\r\n\xFF"), InfoRequest()}),
         InfoAnswer(id),
         {"INFO"}},
        {"a tag broken off by the next request",
         Concat({Text("Z9_RD"), InfoRequest()}),
         InfoAnswer(id),
         {"INFO"}},
        {"repeated start of a tag",
         Concat({Text("ZZ9Z9_"), ReadRequest(3)}),
         PageAnswer(image, 3),
         {"RDEP 3"}},
        {"two requests in one piece",
         Concat({InfoRequest(), ReadRequest(15)}),
         Concat({InfoAnswer(id), PageAnswer(image, 15)}),
         {"INFO", "RDEP 15"}},
        {"lower-case tag", Frame("z9_info", {}), {}, {}},
        {"bad checksum, then a good request",
         Concat({WithBadChecksum(InfoRequest()), InfoRequest()}),
         InfoAnswer(id),
         {"BAD 5A 39 5F 49 4E 46 4F E3", "INFO"}},
        {"page beyond the EEPROM",
         Concat({ReadRequest(16), ReadRequest(255)}),
         {},
         {"RDEP 16 !range", "RDEP 255 !range"}},
        {"address beyond the EEPROM",
         Concat({WriteRequest(0x1000, 1), WriteRequest(0xFFFF, 2)}),
         {},
         {"WREE 1000 01 !range", "WREE FFFF 02 !range"}},
        {"last address", WriteRequest(0x0FFF, 0xA5), WriteOk(), {"WREE 0FFF A5"}},
    };
}

TEST(SimUnitFrames, SkipsNoiseAndIgnoresWhatItCannotAnswer) {
    for (const auto& c : StreamCases()) {
        LoggedUnit u;
        u.Send(c.input);
        EXPECT_EQ(u.Output(), c.answer) << c.name;
        EXPECT_EQ(u.log, c.log) << c.name;
        // A case without an answer must not have changed the memory either, for example by
        // wrapping address 0x1000 round to 0.
        if (c.answer.empty()) {
            EXPECT_EQ(u.unit.Memory(), PatternImage()) << c.name << ": nothing may be written";
        }
    }
}

TEST(SimUnitFrames, SameResultWhateverTheBytesArriveIn) {
    // The line may deliver a request in any pieces; one byte at a time is the hardest.
    for (const auto& c : StreamCases()) {
        LoggedUnit u;
        for (std::size_t i = 0; i < c.input.size(); ++i) {
            // Bytes are one millisecond apart, well below the pause at which the unit abandons a
            // request.
            u.unit.Receive(&c.input[i], 1, 1000 + static_cast<std::uint32_t>(i));
        }
        EXPECT_EQ(u.Output(), c.answer) << c.name;
    }
}

TEST(SimUnitFrames, AbandonsARequestThatPausesTooLong) {
    struct Case {
        std::uint32_t startMs;
        std::uint32_t pauseMs;
        bool answered;
    };
    // The limit belongs to the failing side: a pause of exactly PartialRequestTimeoutMs already
    // loses the request. 0xFFFFFFC0 is 64 ms before the counter wraps, so 99 ms later it reads 35;
    // the elapsed time must come from an unsigned difference, not from comparing the two readings.
    constexpr Case cases[] = {
        {1000, 99, true},
        {1000, PartialRequestTimeoutMs, false},
        {1000, 5000, false},
        {0xFFFFFFC0u, 99, true},  // across the wrap of the millisecond counter
        {0xFFFFFFC0u, PartialRequestTimeoutMs, false},
    };
    for (const auto& c : cases) {
        LoggedUnit u;
        const Bytes request = ReadRequest(2);
        // The first piece is "Z9_RD", the second the remaining four bytes. Once the first is
        // forgotten, the second holds no complete tag and counts as noise.
        u.unit.Receive(request.data(), 5, c.startMs);
        u.unit.Receive(request.data() + 5, request.size() - 5, c.startMs + c.pauseMs);
        EXPECT_EQ(u.Output().empty(), !c.answered) << "pause " << c.pauseMs;
        // Either way the unit listens again at once.
        u.Send(InfoRequest(), c.startMs + c.pauseMs + 1);
        EXPECT_EQ(u.Output(), InfoAnswer(u.unit.Identity()));
    }
}

TEST(SimUnitFrames, ResetLineForgetsHalfARequestAndPendingAnswers) {
    LoggedUnit u;
    u.Send(InfoRequest());
    const Bytes request = ReadRequest(2);
    // Now one finished answer is waiting and six of nine request bytes are in. The reset must drop
    // both, so the last three bytes, sent in time, complete nothing.
    u.unit.Receive(request.data(), 6, 1000);
    u.unit.ResetLine();
    EXPECT_FALSE(u.unit.HasOutput());
    u.unit.Receive(request.data() + 6, request.size() - 6, 1001);
    EXPECT_TRUE(u.Output().empty());
}

TEST(SimUnitFrames, AnswersAreDueAfterTheLatency) {
    LoggedUnit u;
    u.unit.SetLatencyMs(40);
    u.Send(InfoRequest(), 0xFFFFFFF0u);
    // The unit hands its output over at once, together with the time at which it is due; holding
    // it back until then is the job of whoever carries the bytes.
    const auto out = u.unit.TakeOutput();
    ASSERT_EQ(out.size(), 1u);
    // The sum wraps as the unit's clock does: 0xFFFFFFF0 plus 40 is 24.
    EXPECT_EQ(out[0].dueMs, 0xFFFFFFF0u + 40);
}

// ---- Faults

struct FaultCase {
    const char* name;
    // The three numbers are the intervals for dropped, corrupted and late answers, in that order;
    // 0 switches a fault off.
    Faults faults;
    std::vector<std::string> log;  // for six page reads, pages 0..5
};

TEST(SimUnitFaults, HitEveryNthAnsweredCommand) {
    // In the last case command 6 is a multiple of all three intervals, yet its line shows only
    // !drop: an answer that is not sent can be neither damaged nor late.
    const FaultCase cases[] = {
        {"drop",
         {3, 0, 0},
         {"RDEP 0", "RDEP 1", "RDEP 2 !drop", "RDEP 3", "RDEP 4", "RDEP 5 !drop"}},
        {"corrupt",
         {0, 2, 0},
         {"RDEP 0", "RDEP 1 !corrupt", "RDEP 2", "RDEP 3 !corrupt", "RDEP 4", "RDEP 5 !corrupt"}},
        {"late", {0, 0, 4}, {"RDEP 0", "RDEP 1", "RDEP 2", "RDEP 3 !late", "RDEP 4", "RDEP 5"}},
        {"drop wins, corrupt and late combine",
         {6, 2, 3},
         {"RDEP 0", "RDEP 1 !corrupt", "RDEP 2 !late", "RDEP 3 !corrupt", "RDEP 4",
          "RDEP 5 !drop"}},
    };
    for (const auto& c : cases) {
        LoggedUnit u;
        u.unit.SetFaults(c.faults);
        for (std::uint8_t page = 0; page < 6; ++page) {
            u.Send(ReadRequest(page), 1000u + page * 1000u);
            const Bytes answer = u.Output();
            // Commands are counted from 1 and pages from 0, so an interval of 3 hits the third and
            // sixth command, which are pages 2 and 5.
            const unsigned k = page + 1u;
            const bool drop = c.faults.dropEvery != 0 && k % c.faults.dropEvery == 0;
            const bool corrupt = c.faults.corruptEvery != 0 && k % c.faults.corruptEvery == 0;
            if (drop) {
                EXPECT_TRUE(answer.empty()) << c.name << " command " << k;
                continue;
            }
            // Late bytes still arrive (later): the content is whole, only timing differs.
            Bytes expected = PageAnswer(PatternImage(), page);
            ASSERT_EQ(answer.size(), expected.size()) << c.name << " command " << k;
            // The last byte is left out because the corruption sits in the checksum: the content
            // must be right in every case, and the checksum test below tells the damaged answers
            // from the others.
            EXPECT_TRUE(std::equal(expected.begin(), expected.end() - 1, answer.begin()))
                << c.name << " command " << k;
            EXPECT_EQ(ChecksumOk(answer.data(), answer.size()), !corrupt)
                << c.name << " command " << k;
        }
        EXPECT_EQ(u.log, c.log) << c.name;
    }
}

TEST(SimUnitFaults, CountOnlyCommandsThatWouldBeAnswered) {
    LoggedUnit u;
    u.unit.SetFaults({2, 0, 0});
    u.Send(InfoRequest());                   // 1
    u.Send(WithBadChecksum(InfoRequest()));  // not a command
    u.Send(ReadRequest(99));                 // not answerable
    u.Send(InfoRequest());                   // 2: dropped
    // The count decides here. Had the two unanswerable requests been counted, the last one would
    // be number 4 and dropped just the same, so the log line alone would not show the difference.
    EXPECT_EQ(u.unit.CommandCount(), 2u);
    EXPECT_EQ(u.log.back(), "INFO !drop");
}

TEST(SimUnitFaults, LostAnswerDoesNotUndoTheWrite) {
    LoggedUnit u;
    // With an interval of 1 every answer is lost. The byte is stored all the same, so a client
    // that gets no confirmation cannot conclude that nothing was written.
    u.unit.SetFaults({1, 0, 0});
    u.Send(WriteRequest(0x0300, 0x12));
    EXPECT_TRUE(u.Output().empty());
    EXPECT_EQ(u.unit.Memory()[0x300], 0x12);
    EXPECT_EQ(u.log, std::vector<std::string>{"WREE 0300 12 !drop"});
}

TEST(SimUnitFaults, LateByteComesAfterTheClientsTimeout) {
    struct Case {
        Bytes request;
        std::size_t answerLength;
        int clientTimeoutMs;
    };
    // The lateness depends on the command, because the client waits IdentifyTimeoutMs for an
    // identity and ReplyTimeoutMs for the other answers; each case names the timeout that its late
    // byte has to miss.
    const Case cases[] = {
        {InfoRequest(), InfoAnswerLength, IdentifyTimeoutMs},
        {ReadRequest(4), ReadAnswerLength, ReplyTimeoutMs},
        {WriteRequest(0x0444, 9), WriteAnswerLength, ReplyTimeoutMs},
    };
    for (const auto& c : cases) {
        LoggedUnit u;
        u.unit.SetFaults({0, 0, 1});
        u.unit.SetLatencyMs(5);
        u.Send(c.request, 2000);
        const auto out = u.unit.TakeOutput();
        ASSERT_EQ(out.size(), 2u);
        // A late answer leaves as two transmissions: all but the last byte at the normal time,
        // 2000 plus 5 ms of latency, and the last byte alone once the client's timeout and the
        // margin have passed.
        EXPECT_EQ(out[0].bytes.size(), c.answerLength - 1);
        EXPECT_EQ(out[0].dueMs, 2005u);
        EXPECT_EQ(out[1].bytes.size(), 1u);
        EXPECT_EQ(out[1].dueMs,
                  2005u + static_cast<std::uint32_t>(c.clientTimeoutMs) + LateByteMarginMs);
    }
}

TEST(SimUnitFaults, NextAnswerQueuesBehindALateByte) {
    LoggedUnit u;
    u.unit.SetFaults({0, 0, 1});
    u.Send(ReadRequest(2), 1000);
    // Switching the faults off does not recall the byte that is already scheduled, so it still
    // stands in front of the next answer.
    u.unit.SetFaults({});
    u.Send(InfoRequest(), 1300);  // the client has given up and asks again
    const auto out = u.unit.TakeOutput();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].dueMs, 1000u + ReplyTimeoutMs + LateByteMarginMs);
    // On its own the identity would be due at 1300. It takes the later time of the byte ahead of
    // it, because bytes on a serial line cannot overtake each other.
    EXPECT_EQ(out[2].dueMs, out[1].dueMs);
}

// ---- The in-process port

TEST(SimPort, ProtocolCommandsWorkOverIt) {
    SimUnit unit(PatternImage());
    // The port has its own tick counter, which its reads move forward. The protocol functions get
    // that same counter, so their timeouts run on simulated time.
    SimulatedPort port(unit);
    DeviceIdentity id;
    ASSERT_TRUE(Identify(port, id, port.Ticks()));
    EXPECT_EQ(id.firmware, 23);
    EXPECT_EQ(id.serial, 0x0A3F);
    std::uint8_t page[PageSize];
    ASSERT_TRUE(ReadPage(port, 9, page, port.Ticks()));
    EXPECT_TRUE(std::equal(page, page + PageSize, PatternImage().begin() + 9 * PageSize));
    ASSERT_TRUE(WriteByte(port, 0x0205, 0x7F, port.Ticks()));
    EXPECT_EQ(unit.Memory()[0x205], 0x7F);
}

TEST(SimPort, ChunksAnAnswerIntoPieces) {
    // The sizes cover single bytes, a piece somewhere inside the answer, one byte less than its
    // 264, exactly 264, and a limit that never applies.
    for (std::size_t chunk : {1u, 100u, 263u, 264u, 1000u}) {
        SimUnit unit(PatternImage());
        SimulatedPort port(unit);
        port.SetChunkSize(chunk);
        const Bytes request = ReadRequest(2);
        ASSERT_EQ(port.Write(request.data(), request.size()), 9);
        Bytes answer;
        std::uint8_t buffer[ReadAnswerLength];
        long got = 0;
        // Each read asks only for what is still missing and reuses the buffer from its start, so
        // the pieces have to be collected in answer.
        while ((got = port.Read(buffer, sizeof buffer - answer.size())) > 0) {
            EXPECT_LE(static_cast<std::size_t>(got), chunk);
            answer.insert(answer.end(), buffer, buffer + got);
            if (answer.size() == ReadAnswerLength) {
                break;
            }
        }
        EXPECT_EQ(answer, PageAnswer(PatternImage(), 2)) << "chunk " << chunk;
    }
}

TEST(SimPort, EmptyReadCostsTheReadTimeout) {
    SimUnit unit;
    SimulatedPort port(unit, 5000);
    std::uint8_t buffer[10];
    EXPECT_EQ(port.Read(buffer, 10), 0);
    // A read that finds nothing costs 31 ms plus 1 ms for each byte asked for, so 10 bytes move
    // the clock from 5000 to 5041.
    EXPECT_EQ(port.Ticks().Now(), 5000u + 31 + 10);
    EXPECT_EQ(port.Read(buffer, 0), 0);
    EXPECT_EQ(port.Ticks().Now(), 5000u + 31 + 10) << "a zero-length read does not wait";
}

TEST(SimPort, DeliversADelayedAnswerOnlyWhenDue) {
    SimUnit unit;
    unit.SetLatencyMs(100);
    SimulatedPort port(unit);
    const Bytes request = InfoRequest();
    port.Write(request.data(), request.size());
    std::uint8_t buffer[InfoAnswerLength];
    long got = 0;
    int reads = 0;
    // Three empty reads take 96 ms, just short of the 100 ms latency. The fourth may wait another
    // 32 ms and meets the byte within that time, so it returns 1 and not 0.
    while ((got = port.Read(buffer, 1)) == 0) {
        ++reads;
    }
    EXPECT_EQ(got, 1);
    EXPECT_EQ(reads, 3) << "32 ms per empty one-byte read: due after the third";
    EXPECT_GE(port.Ticks().Now(), 100u);
}

TEST(SimPort, ShortAnswerFailsAcrossTheClockWrapAndItsByteComesFirstNextTime) {
    SimUnit unit(PatternImage());
    // The clock starts 256 ms before it wraps, and every answer loses its last byte until later,
    // so ReadExact has to wait out its full timeout.
    SimulatedPort port(unit, 0xFFFFFF00u);
    unit.SetFaults({0, 0, 1});
    const std::uint32_t start = port.Ticks().Now();
    // The raw exchange: the protocol's command would wait for the stray byte and discard it.
    const Bytes read = ReadRequest(2);
    ASSERT_EQ(port.Write(read.data(), read.size()), static_cast<long>(read.size()));
    std::uint8_t page[ReadAnswerLength];
    EXPECT_FALSE(
        ReadExact(port, page, static_cast<int>(ReadAnswerLength), ReplyTimeoutMs, port.Ticks()));
    // The unsigned difference is right even when the counter has passed zero in between; comparing
    // the two readings directly would not be.
    const auto elapsed = static_cast<std::int32_t>(port.Ticks().Now() - start);
    EXPECT_GE(elapsed, ReplyTimeoutMs);
    EXPECT_LT(elapsed, ReplyTimeoutMs + 100) << "the wrap must not end or stretch the wait";

    // The checksum byte is still on its way, and whatever is asked next queues behind it.
    ASSERT_EQ(port.QueuedBytes(), 1u);
    unit.SetFaults({});
    const Bytes request = InfoRequest();
    ASSERT_EQ(port.Write(request.data(), request.size()), 8);
    Bytes received;
    std::uint8_t buffer[64];
    while (received.size() < 1 + InfoAnswerLength) {
        // Reads that return 0 are expected here: they move the simulated clock on until the queued
        // bytes are due. Only a negative result is an error.
        const long got = port.Read(buffer, 1 + InfoAnswerLength - received.size());
        ASSERT_GE(got, 0);
        received.insert(received.end(), buffer, buffer + got);
    }
    // A client that asks again must be prepared for this order: the byte left over from the page
    // comes first, and only then the answer to its new request.
    EXPECT_EQ(received,
              Concat({{PageAnswer(PatternImage(), 2).back()}, InfoAnswer(unit.Identity())}));
}

TEST(SimPort, InjectedWriteAndReadFailures) {
    SimUnit unit;
    SimulatedPort port(unit);
    const Bytes request = InfoRequest();

    port.FailNextWrite();
    EXPECT_EQ(port.Write(request.data(), request.size()), -1);
    EXPECT_EQ(unit.CommandCount(), 0u) << "a failed write reaches nothing";

    // Five of the eight bytes get through and the caller sends the other three. The unit joins
    // them, so together they count as one command.
    port.ShortenNextWrite(5);
    EXPECT_EQ(port.Write(request.data(), request.size()), 5);
    EXPECT_EQ(port.Write(request.data() + 5, request.size() - 5), 3) << "only the next write";
    EXPECT_EQ(unit.CommandCount(), 1u);

    // The failure loses nothing: the answer stays queued and the next read returns it whole.
    port.FailNextRead();
    std::uint8_t buffer[InfoAnswerLength];
    EXPECT_EQ(port.Read(buffer, sizeof buffer), -1);
    EXPECT_EQ(port.Read(buffer, sizeof buffer), static_cast<long>(InfoAnswerLength));
}

// ---- The sample image

bool Erased(const Eeprom& image, int page) {
    return std::all_of(image.begin() + page * PageSize, image.begin() + (page + 1) * PageSize,
                       [](std::uint8_t b) { return b == 0xFF; });
}

TEST(SimSampleImage, JobSlotsHoldValidJobsOrAreErased) {
    const Eeprom image = SampleImage();
    std::set<int> erased;
    std::set<int> processes;
    for (int job = 0; job < 14; ++job) {
        // Pages 0 and 1 belong to the unit itself, so the 14 jobs fill pages 2 to 15, the end of
        // the image.
        const int page = job + 2;
        if (Erased(image, page)) {
            erased.insert(job);
            continue;
        }
        // The offsets below are plain numbers, independent of the job model's constants that the
        // next test uses; a change to the record layout has to be made here as well.
        const std::uint8_t* rec = image.data() + page * PageSize;
        SCOPED_TRACE("job " + std::to_string(job));
        ASSERT_LE(rec[14], 8);
        processes.insert(rec[14]);
        EXPECT_NE(rec[175] & 0x80, 0) << "initialised";
        EXPECT_EQ(rec[167] & 0x83, 0x03) << "phases 1 and 2 on, bit 7 off";
        // The name is 20 bytes padded with spaces. It has no terminating zero, so it is built from
        // a range and not from a pointer alone.
        const std::string name(rec + 176, rec + 196);
        EXPECT_EQ(name.find('\0'), std::string::npos);
        EXPECT_NE(name.find_first_not_of(' '), std::string::npos) << "every job has a name";
        EXPECT_NE(name.front(), ' ');
        // The TIG variant flags agree with the process code.
        EXPECT_EQ((rec[39] & 0x10) != 0, rec[14] == 6);
        EXPECT_EQ((rec[39] & 0x80) != 0, rec[14] == 7);
    }
    EXPECT_TRUE(erased.empty());
    // Codes 5 and 8 would pass the range check above but do not occur in the sample jobs; a new
    // sample job with another process has to be added to this set.
    EXPECT_EQ(processes, (std::set<int>{0, 1, 2, 3, 4, 6, 7}));
}

// The sample jobs are made with the job model: loading one into the panel changes nothing, so
// the simulator holds exactly what the tool would write back. They also cover what a demo and
// the end-to-end tests need: every sequence mode and the second wire feed.
TEST(SimSampleImage, JobsAreWhatThePanelWouldWriteBack) {
    const Eeprom image = SampleImage();
    std::set<int> sequenceModes;
    bool secondFeed = false;
    for (int jobIndex = 0; jobIndex < JobCount; ++jobIndex) {
        SCOPED_TRACE("job " + std::to_string(jobIndex + 1));
        JobRecord record;
        std::copy_n(image.begin() + (jobIndex + FirstJobPage) * PageSize, PageSize, record.begin());
        // LoadRecord takes a pointer it may write through, so it gets a copy; the comparison below
        // then has an untouched original.
        JobRecord loaded = record;
        PanelModel model;
        model.LoadRecord(&loaded);
        // The record starts zeroed, so a field the model failed to copy shows as a difference
        // wherever the original is not zero.
        JobRecord shown{};
        ASSERT_TRUE(model.CopyCurrentRecord(shown.data(), shown.size()));
        EXPECT_EQ(shown, record);
        sequenceModes.insert(record[job::SequenceMode]);
        secondFeed = secondFeed || (record[job::Flags175] & flags175::SecondWireFeed) != 0;
    }
    EXPECT_EQ(sequenceModes, (std::set<int>{0, 1, 2, 3}));
    EXPECT_TRUE(secondFeed);
}

TEST(SimSampleImage, UnitPagesLookUsed) {
    const Eeprom image = SampleImage();
    EXPECT_FALSE(Erased(image, 0));
    EXPECT_FALSE(Erased(image, 1));
}

// ---- The EEPROM file

using test::TempDir;

// A missing file reads as empty, like a file of length 0.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces what was there. The stream is closed on return, so the content is complete before the
// code under test opens the file.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TEST(SimEepromFile, CreatesTheFileInTheFormatItsNameAsksFor) {
    struct Case {
        const char* name;
        EepromFile::Format format;
        std::size_t size;
    };
    // 4096 bytes are the bare image; 4108 add the trailer of 12 bytes with tag, length and sum.
    // The extension selects the backup format whatever its case, and a name without one gives a
    // raw file.
    constexpr Case cases[] = {
        {"unit.bin", EepromFile::Format::Raw, 4096},
        {"unit", EepromFile::Format::Raw, 4096},
        {"unit.z9b", EepromFile::Format::Backup, 4108},
        {"UNIT.Z9B", EepromFile::Format::Backup, 4108},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / c.name;
        EepromFile file;
        std::string error;
        ASSERT_TRUE(file.Open(path, PatternImage(), &error)) << error;
        EXPECT_EQ(file.FileFormat(), c.format) << c.name;
        EXPECT_EQ(file.Image(), PatternImage());
        const Bytes content = ReadFile(path);
        ASSERT_EQ(content.size(), c.size) << c.name;
        // Both formats begin with the image, so a byte's place in the file equals its EEPROM
        // address.
        EXPECT_TRUE(
            std::equal(content.begin(), content.begin() + EepromSize, PatternImage().begin()));
    }
}

TEST(SimEepromFile, EveryWrittenByteReachesTheFileAtOnce) {
    for (const char* name : {"unit.bin", "unit.z9b"}) {
        TempDir dir;
        const std::string path = dir / name;
        EepromFile file;
        ASSERT_TRUE(file.Open(path, SampleImage(), nullptr));

        // Through the unit, as the server wires it.
        SimUnit unit(file.Image());
        // The unit works on its own copy of the image, so the file learns of a write only through
        // this hook. Without it the two would drift apart.
        unit.OnEepromWrite([&](std::uint16_t a, std::uint8_t v) { EXPECT_TRUE(file.Store(a, v)); });
        for (const auto& request :
             {WriteRequest(0x0205, 0x7F), WriteRequest(0x0000, 0x00), WriteRequest(0x0FFF, 0x5A)}) {
            unit.Receive(request.data(), request.size(), 0);
        }
        // The file is read while the EepromFile is still open, so a store that waited for closing
        // would fail here.
        const Bytes content = ReadFile(path);
        EXPECT_EQ(content[0x205], 0x7F) << name;
        EXPECT_EQ(content[0x000], 0x00) << name;
        EXPECT_EQ(content[0xFFF], 0x5A) << name;
        if (file.FileFormat() == EepromFile::Format::Backup) {
            Eeprom loaded{};
            EXPECT_TRUE(ReadTaggedFile(path, loaded.data(), loaded.size(), BackupFileTag))
                << "the trailer's sum follows every byte";
            EXPECT_EQ(loaded, unit.Memory());
        }

        // The next run starts where this one stopped.
        EepromFile again;
        // The image passed in differs from the stored one, so this also shows that it is used only
        // to create a file and never replaces an existing one.
        ASSERT_TRUE(again.Open(path, PatternImage(), nullptr));
        EXPECT_EQ(again.Image(), unit.Memory()) << name;
        EXPECT_EQ(again.FileFormat(), file.FileFormat());
    }
}

TEST(SimEepromFile, TakesAnExistingFileByItsContentNotItsName) {
    TempDir dir;
    const Eeprom image = PatternImage();
    // The names are deliberately crossed, a raw image under the backup extension and a backup
    // under another, so a choice made by name would be wrong for both.
    WriteFile(dir / "raw.z9b", Bytes(image.begin(), image.end()));
    ASSERT_TRUE(WriteTaggedFile(dir / "backup.bin", image.data(), image.size(), BackupFileTag));
    EepromFile raw;
    EepromFile backup;
    ASSERT_TRUE(raw.Open(dir / "raw.z9b", SampleImage(), nullptr));
    ASSERT_TRUE(backup.Open(dir / "backup.bin", SampleImage(), nullptr));
    EXPECT_EQ(raw.FileFormat(), EepromFile::Format::Raw);
    EXPECT_EQ(backup.FileFormat(), EepromFile::Format::Backup);
    EXPECT_EQ(raw.Image(), image);
    EXPECT_EQ(backup.Image(), image);
}

TEST(SimEepromFile, RefusesAFileThatIsNeitherFormat) {
    const Eeprom image = PatternImage();
    Bytes backup(image.begin(), image.end());
    backup.resize(EepromSize + TaggedTrailerSize);
    // Writes a number low byte first: a length of 4096, which is 0x1000, becomes 00 10 00 00.
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            backup[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    // The trailer is built by hand because WriteTaggedFile would compute a correct sum. Tag and
    // length are right, and only the sum is off by one.
    put(EepromSize, static_cast<std::uint32_t>(BackupFileTag));
    put(EepromSize + 4, EepromSize);
    put(EepromSize + 8, TaggedSum(image.data(), image.size()) + 1);  // damaged sum
    Bytes jobTag = backup;
    jobTag[EepromSize] = 0xE9;  // a job file's tag

    struct Case {
        const char* name;
        Bytes content;
    };
    // A raw image has no mark of its own and is recognised by its exact length, so one byte more
    // or less must be refused.
    const Case cases[] = {
        {"empty", {}},
        {"one byte short", Bytes(EepromSize - 1, 0xFF)},
        {"one byte long", Bytes(EepromSize + 1, 0xFF)},
        {"backup with a bad sum", backup},
        {"wrong tag", jobTag},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "unit.z9b";
        WriteFile(path, c.content);
        EepromFile file;
        std::string error;
        EXPECT_FALSE(file.Open(path, SampleImage(), &error)) << c.name;
        // The message has to name the file, since that is what the user needs to find it.
        EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(ReadFile(path), c.content) << c.name << ": a refused file stays as it was";
    }
    TempDir dir;
    // A directory is refused as well, here with no place for the error text, which a caller may
    // leave out.
    std::filesystem::create_directory(dir / "folder");
    EepromFile file;
    EXPECT_FALSE(file.Open(dir / "folder", SampleImage(), nullptr));
}

// ---- On a pseudo-terminal

// Root may open a tty another process holds exclusively; a normal client may not. Dropping the
// capability for the calling thread makes these tests see what a user's tool sees.
class WithoutAdminCapability {
public:
    // These are raw system calls, with pid 0 for the calling thread, so other threads keep their
    // capabilities. Version 3 of the interface describes them in two 32-bit halves, hence the
    // arrays of two. If reading them fails, nothing is changed and active_ stays false.
    WithoutAdminCapability() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, saved_, sizeof reduced);
        // Only the effective set loses the bit. The permitted set keeps it, which is what allows
        // the destructor to raise it again.
        reduced[CAP_SYS_ADMIN / 32].effective &= ~(1u << (CAP_SYS_ADMIN % 32));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    // Has to run on the thread that built the object, because it restores the calling thread's
    // capabilities.
    ~WithoutAdminCapability() {
        if (active_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// A baud rate of 0 turns the pacing off, which tests that are not about timing use to get their
// answers at once.
PtyOptions OnLink(const std::string& link, unsigned baud = 115200) {
    PtyOptions options;
    options.linkPath = link;
    options.baud = baud;
    return options;
}

// The server on its own thread, as z9sim runs it; optionally without the administrator's
// capability, so that the exclusive flag of a pty binds it as it binds a normal user.
class RunningServer : public ServerThread {
public:
    RunningServer(SimUnit& unit, PtyOptions options, bool asNormalUser = false)
        : ServerThread(unit, std::move(options), [asNormalUser] {
              // Capabilities belong to a thread, so the server's must be dropped in this callback,
              // on the server's own thread. The object a test creates for itself covers only the
              // test's thread.
              if (asNormalUser) {
                  // Lives until the server's thread ends.
                  static thread_local std::optional<WithoutAdminCapability> user;
                  user.emplace();
              }
          }) {
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // start is recorded here and the test goes on.
        EXPECT_TRUE(Started()) << StartError();
    }
};

int OpenClient(const std::string& path) {
    // O_NONBLOCK keeps a read from hanging, and O_NOCTTY keeps the port from becoming the test's
    // controlling terminal. When opening fails nothing else is called before the return, so errno
    // still holds the reason for the caller.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        // Raw mode is necessary: by default a terminal echoes input, translates line ends and
        // holds bytes back until a newline, all of which would damage binary frames.
        termios settings{};
        ::tcgetattr(fd, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
    return fd;
}

// Sends the request and collects exactly `length` answer bytes; fails after a generous time.
Bytes Ask(int fd, const Bytes& request, std::size_t length, int timeoutMs = 3000) {
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        return {};
    }
    Bytes answer;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // On timeout, hang-up or error the bytes received so far are returned, so the caller's
    // comparison fails and shows how far the answer got. Polling in slices of 20 ms lets the
    // deadline be checked in between.
    while (answer.size() < length && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN) != 0) {
            std::uint8_t buffer[512];
            // Never takes more than the answer's length, so surplus bytes stay in the terminal and
            // show up in the next exchange.
            const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, length - answer.size()));
            if (n <= 0) {
                break;
            }
            answer.insert(answer.end(), buffer, buffer + n);
        } else if ((p.revents & (POLLHUP | POLLERR)) != 0) {
            break;
        }
    }
    return answer;
}

// The condition is tested at least once and not again after it has been true, so it may have an
// effect such as opening a descriptor that the caller then keeps.
template <typename Predicate>
bool WaitFor(Predicate done, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool IsSymlink(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, so a link whose terminal has gone still counts; stat would
    // follow it and fail.
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

TEST(SimPty, AnswersThroughTheLinkAgainAndAgain) {
    TempDir dir;
    SimUnit unit(PatternImage());
    std::vector<std::string> log;
    unit.OnCommand([&](const std::string& line) { log.push_back(line); });
    const std::string link = dir / "z9";
    {
        // The block ends the server before the checks below. They look at a log that the server's
        // thread fills, and at whether stopping removed the link.
        RunningServer server(unit, OnLink(link));
        ASSERT_TRUE(IsSymlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), server->SlavePath());

        // A client that closes and reopens the port must be served every time.
        for (int session = 0; session < 5; ++session) {
            const int fd = OpenClient(link);
            ASSERT_GE(fd, 0) << "session " << session;
            EXPECT_EQ(Ask(fd, InfoRequest(), InfoAnswerLength), InfoAnswer(unit.Identity()))
                << "session " << session;
            ::close(fd);
        }

        const int fd = OpenClient(link);
        EXPECT_EQ(Ask(fd, ReadRequest(7), ReadAnswerLength), PageAnswer(PatternImage(), 7));
        EXPECT_EQ(Ask(fd, WriteRequest(0x0205, 0x7F), WriteAnswerLength), WriteOk());
        ::close(fd);
    }
    // symlink_status does not follow the link, so one left behind that leads nowhere would still
    // be noticed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)))
        << "stopping removes the link";
    EXPECT_EQ(unit.Memory()[0x205], 0x7F);
    EXPECT_EQ(log, (std::vector<std::string>{"INFO", "INFO", "INFO", "INFO", "INFO", "RDEP 7",
                                             "WREE 0205 7F"}));
}

// What the client can read without the server taking another step. The pty hands written
// bytes over to the reader on its own time, so each read waits up to `waitMs` for them; the
// server is not running meanwhile, so nothing else can come.
Bytes ReadWhileServerWaits(int fd, std::size_t most, int waitMs) {
    Bytes bytes;
    pollfd p{fd, POLLIN, 0};
    // The wait starts anew for each piece, and the loop ends at the first one that brings nothing.
    while (bytes.size() < most && ::poll(&p, 1, waitMs) > 0) {
        std::uint8_t buffer[512];
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, most - bytes.size()));
        if (n <= 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

// Paced, the answer is scheduled byte by byte behind the request's own line time, so nothing of
// it goes out in the server step that completes the request; unpaced, all of it does. Stepping
// the server by hand makes this independent of the machine's speed. The paced time itself is a
// benchmark figure (SimPagePacing in bench/device_bench.cpp).
TEST(SimPty, PacedAnswerWaitsForItsLineTime) {
    struct Case {
        unsigned baud;
        std::size_t sentWithTheRequest;
    };
    const Case cases[] = {{115200, 0}, {0, ReadAnswerLength}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << " baud");
        TempDir dir;
        SimUnit unit(PatternImage());
        bool requestIn = false;
        unit.OnCommand([&](const std::string& line) { requestIn = line == "RDEP 7"; });
        const std::string link = dir / "z9";
        // The server runs without a thread here and moves only when Step is called, so the test
        // decides what has happened before it looks.
        PtyServer server(unit, OnLink(link, c.baud));
        ASSERT_TRUE(server.Start(nullptr));
        const int fd = OpenClient(link);
        ASSERT_GE(fd, 0);
        // The server sees the client first, so that the request is read, its answer scheduled
        // and the bytes due written in one step, at one instant.
        ASSERT_TRUE(server.Step(0));
        const Bytes request = ReadRequest(7);
        ASSERT_EQ(::write(fd, request.data(), request.size()),
                  static_cast<ssize_t>(request.size()));
        // The terminal may hand the request over late, so the server is stepped until the unit has
        // logged the command, and no further: another step could already send paced bytes.
        for (int step = 0; step < 500 && !requestIn; ++step) {
            ASSERT_TRUE(server.Step(10));
        }
        ASSERT_TRUE(requestIn);
        Bytes answer = ReadWhileServerWaits(fd, ReadAnswerLength, 500);
        EXPECT_EQ(answer.size(), c.sentWithTheRequest);

        // Either way the whole answer follows as the server goes on.
        for (int step = 0; step < 500 && answer.size() < ReadAnswerLength; ++step) {
            ASSERT_TRUE(server.Step(10));
            const Bytes more = ReadWhileServerWaits(fd, ReadAnswerLength - answer.size(), 20);
            answer.insert(answer.end(), more.begin(), more.end());
        }
        EXPECT_EQ(answer, PageAnswer(PatternImage(), 7));
        ::close(fd);
    }
}

TEST(SimPty, ExclusiveClientCanReopenAsANormalUser) {
    TempDir dir;
    SimUnit unit;
    const std::string link = dir / "z9";
    RunningServer server(unit, OnLink(link, 0));
    WithoutAdminCapability user;

    for (int session = 0; session < 3; ++session) {
        // What the tool does: exclusive open, advisory lock, and the flag cleared on close.
        const int fd = OpenClient(link);
        ASSERT_GE(fd, 0) << "session " << session << ": " << std::strerror(errno);
        // The flag belongs to the terminal, not to the descriptor, and the server keeps the
        // terminal alive. It must therefore be cleared before closing, or the next session could
        // not open the port.
        ASSERT_EQ(::ioctl(fd, TIOCEXCL), 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        // A process with the administrator's capability would get past the flag, which is why this
        // thread has given it up.
        EXPECT_LT(OpenClient(link), 0) << "held exclusively, as the tool holds it";
        EXPECT_EQ(errno, EBUSY);
        EXPECT_EQ(Ask(fd, InfoRequest(), InfoAnswerLength), InfoAnswer(unit.Identity()));
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
    // A second descriptor on a port the first one released works like the first.
    const int first = OpenClient(link);
    ASSERT_GE(first, 0);
    ::close(first);
    const int second = OpenClient(link);
    ASSERT_GE(second, 0) << std::strerror(errno);
    EXPECT_EQ(Ask(second, InfoRequest(), InfoAnswerLength), InfoAnswer(unit.Identity()));
    ::close(second);
}

TEST(SimPty, MovesToAFreshPtyWhenAClientDiedHoldingItExclusively) {
    TempDir dir;
    SimUnit unit;
    const std::string link = dir / "z9";
    // The server drops the capability as well; otherwise it could still open the blocked terminal
    // itself and would not see it as a client does.
    RunningServer server(unit, OnLink(link, 0), /*asNormalUser=*/true);
    WithoutAdminCapability user;

    const int crashed = OpenClient(link);
    ASSERT_GE(crashed, 0);
    ASSERT_EQ(::ioctl(crashed, TIOCEXCL), 0);
    // Checks the premise first: if a second open succeeds in spite of the flag, the server has
    // nothing to recover from and the test would prove nothing.
    const int rival = OpenClient(link);
    if (rival >= 0) {
        ::close(rival);
        ::close(crashed);
        GTEST_SKIP() << "this process may open exclusive ttys anyway";
    }
    ::close(crashed);  // without TIOCNXCL, as a killed client would

    int fd = -1;
    // The move takes the server some time, so opening is retried. The first descriptor that works
    // ends the wait and is used below.
    ASSERT_TRUE(WaitFor([&] {
        fd = OpenClient(link);
        return fd >= 0;
    })) << "the link should lead to a usable pty again";
    EXPECT_EQ(Ask(fd, InfoRequest(), InfoAnswerLength), InfoAnswer(unit.Identity()));
    // The first terminal is generation 1, so 2 means it was replaced exactly once.
    EXPECT_EQ(server->Generation(), 2u);
    ::close(fd);
}

TEST(SimPty, UnplugsAfterTheNthCommandAndComesBackAsAnotherUnit) {
    TempDir dir;
    SimUnit unit;
    const std::string link = dir / "z9";
    PtyOptions options = OnLink(link, 0);
    // The identify and the read below are the two commands, so the unit disappears right after the
    // page. It returns 300 ms later with another serial number.
    options.unplugAfter = 2;
    options.replugMs = 300;
    options.replugSerial = 0x1234;
    RunningServer server(unit, options);

    const int fd = OpenClient(link);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Ask(fd, InfoRequest(), InfoAnswerLength).size(), InfoAnswerLength);
    EXPECT_EQ(Ask(fd, ReadRequest(2), ReadAnswerLength).size(), ReadAnswerLength)
        << "the last command before the unplug is still answered";
    // The disappearance has to be seen first; without this wait the check for the returning link
    // could be satisfied by the old one.
    ASSERT_TRUE(WaitFor([&] { return !IsSymlink(link); })) << "the link goes with the unit";

    // The open port now reports the loss instead of blocking forever.
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 1000), 1);
    EXPECT_NE(p.revents & POLLHUP, 0);
    std::uint8_t byte = 0;
    // After a hang-up a read may report the end of the data or an error, and both count as a loss.
    EXPECT_LE(::read(fd, &byte, 1), 0);
    ::close(fd);

    ASSERT_TRUE(WaitFor([&] { return IsSymlink(link); })) << "and comes back";
    const int again = OpenClient(link);
    ASSERT_GE(again, 0);
    // Only the serial number is different; firmware and kind are still those of the default unit.
    EXPECT_EQ(Ask(again, InfoRequest(), InfoAnswerLength), InfoAnswer({23, 0x1234, 0x80}));
    EXPECT_EQ(server->Generation(), 2u);
    ::close(again);
}

TEST(SimPty, LinkReplacesOnlyASymbolicLink) {
    TempDir dir;
    SimUnit unit;
    const std::string stale = dir / "stale";
    // The target does not exist, as with a link left over from a run that was killed.
    ASSERT_EQ(::symlink("/nonexistent", stale.c_str()), 0);
    {
        PtyServer server(unit, OnLink(stale));
        ASSERT_TRUE(server.Start(nullptr));
        EXPECT_EQ(std::filesystem::read_symlink(stale), server.SlavePath());
    }

    const std::string regular = dir / "regular";
    WriteFile(regular, Text("keep me"));
    PtyServer server(unit, OnLink(regular));
    std::string error;
    EXPECT_FALSE(server.Start(&error));
    EXPECT_NE(error.find("not a symbolic link"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(regular), Text("keep me"));
    // One entry is expected, the regular file: the first server has removed its link at the end of
    // the block, and the refused start must not leave anything of its own.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / ""),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary link left behind";
}

}  // namespace
}  // namespace z9::sim
