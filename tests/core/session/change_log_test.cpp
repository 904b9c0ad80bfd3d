// The change record: its line format, its file (permissions, appending, two writers at once),
// and what the unit session's write paths record, including writes that fail.

#include "core/session/change_log.h"

#include "core/files/file_system.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/editing/assign.h"
#include "core/model/texts.h"
#include "core/session/change_text.h"
#include "core/session/unit_session.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/flaky_port.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

// Time, serial, job and operation are fixed so that formatted lines are predictable. The serial
// also picks the log file, so the file tests look up 0x0A3F. The result stays empty unless a test
// sets it.
ChangeEntry Entry(std::string label, std::string before, std::string after,
                  std::vector<ByteChange> bytes = {}) {
    ChangeEntry entry;
    entry.time = "2026-12-15T11:02:03+01:00";
    entry.serial = 0x0A3F;
    entry.job = 5;
    entry.operation = OperationEdit;
    entry.label = std::move(label);
    entry.before = std::move(before);
    entry.after = std::move(after);
    entry.bytes = std::move(bytes);
    return entry;
}

TEST(ChangeLine, FieldsSurviveTheRoundTripOnOneLine) {
    // The texts hold the characters that could break the format: tab, newline, carriage return and
    // backslash. The second ends in a backslash followed by the letter r, the third in a real
    // carriage return and a backslash, so a parser that mixes these up fails.
    const ChangeEntry cases[] = {
        Entry("Wire speed", "5.0", "6.5", {{0x345, 0x32, 0x41}}),
        Entry("Job name", "Stahl\t1.0", "line\nbreak\\r", {{0x100, 0, 0xFF}, {0x101, 9, 10}}),
        Entry("", "", "\r\\"),
    };
    for (const ChangeEntry& entry : cases) {
        SCOPED_TRACE(entry.before);
        const std::string line = FormatChangeLine(entry);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // Nine tabs separate ten fields, empty ones included. A tab left raw inside a text would
        // raise the count and shift the fields after it.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 9) << line;
        EXPECT_EQ(ParseChangeLine(line), entry) << line;
    }
    EXPECT_EQ(FormatChangeLine(cases[0]),
              "2026-12-15T11:02:03+01:00\t0A3F\t5\tedit\tWire speed\t\t5.0\t6.5\t0345:32>41\t");
    EXPECT_FALSE(ParseChangeLine("not\ta\trecord"));
    // Field count and the other fields are well formed; only the '-' where '>' belongs between the
    // old and new byte makes this line invalid.
    EXPECT_FALSE(ParseChangeLine(
        "2026-12-15T11:02:03+01:00\t0A3F\t5\tedit\tx\t\t1\t2\t0345:32-41\t"));  // bytes
}

TEST(ChangeLine, LocalTimeIsIso8601WithTheOffset) {
    const std::string time = LocalIsoTime(0);
    // 19 characters of date and time plus 6 of offset, which puts the sign at index 19 and the
    // offset's colon at 22.
    ASSERT_EQ(time.size(), 25u) << time;
    EXPECT_EQ(time[10], 'T');
    EXPECT_EQ(time[22], ':');
    EXPECT_TRUE(time[19] == '+' || time[19] == '-') << time;
#ifndef _WIN32
    // Zones east and west of Greenwich, and half hours (POSIX TZ counts west as positive).
    const char* const saved = std::getenv("TZ");
    // Copied because the setenv calls below may invalidate the pointer getenv returned; afterwards
    // that pointer is only compared with null.
    const std::string before = saved != nullptr ? saved : "";
    const struct {
        const char* zone;
        const char* expected;
    } zones[] = {
        {"XXX-1", "1970-01-01T01:00:00+01:00"},
        {"XXX+5", "1969-12-31T19:00:00-05:00"},
        {"XXX-5:30", "1970-01-01T05:30:00+05:30"},
    };
    // tzset makes the C library take up the new TZ before the conversion. Second 0 is midnight
    // UTC, so five hours west falls on the previous day and year, 19:00 on 31 December 1969.
    for (const auto& zone : zones) {
        ::setenv("TZ", zone.zone, 1);
        ::tzset();
        EXPECT_EQ(LocalIsoTime(0), zone.expected) << zone.zone;
    }
    // An unset TZ and an empty one mean different things, so an unset variable is removed again
    // rather than set to the empty copy.
    if (saved != nullptr) {
        ::setenv("TZ", before.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
#endif
}

TEST(ChangeLogFile, UserOnlyAndOnlyAppended) {
    test::TempDir dir;
    // None of these nested folders exists yet, so the first Append has to create the whole path.
    const ChangeLog log(dir / "data/Z9Tool/log");
    ASSERT_TRUE(log.Append({Entry("first", "1", "2")}));
    ASSERT_TRUE(log.Append({Entry("second", "2", "3"), Entry("third", "3", "4")}));
    const std::string path = log.PathFor(0x0A3F);
    // The serial appears in the file name as four upper-case hex digits, which gives each unit its
    // own file.
    EXPECT_EQ(path, dir / "data/Z9Tool/log/Z9_0A3F.log");
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(::stat(log.Folder().c_str(), &info), 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
    std::vector<std::string> labels;
    for (const ChangeEntry& entry : ReadChangeLog(path)) {
        labels.push_back(entry.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"first", "second", "third"}));
}

// A job text may hold any byte; Ctrl+Z (0x1A) ends a text-mode read on Windows. Every record
// after it must still be read.
TEST(ChangeLogFile, EveryByteOfATextReadsBack) {
    test::TempDir dir;
    const ChangeLog log(dir / "log");
    ASSERT_TRUE(log.Append({Entry("Text line 1", "AB", std::string("A\x1a\x7f\x01B")),
                            Entry("Gas pre flow", "0.20", "0.30")}));
    const std::vector<ChangeEntry> read = ReadChangeLog(log.PathFor(0x0A3F));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].after, std::string("A\x1a\x7f\x01B"));
    EXPECT_EQ(read[1].label, "Gas pre flow");
}

TEST(ChangeLogFile, UnwritableFolderIsReported) {
    test::TempDir dir;
    std::ofstream(dir / "file") << "x";
    std::string why;
    // "file" is a regular file, so no folder can be created below it. Append has to return false
    // and name the path in its reason.
    EXPECT_FALSE(ChangeLog(dir / "file/log").Append({Entry("x", "1", "2")}, &why));
    EXPECT_NE(why.find("file"), std::string::npos) << why;
}

// Two processes recording at once, lines up to a whole restore long: every line arrives whole.
// Two processes appending at once (POSIX fork; the Windows backend appends the same way).
#ifndef _WIN32
TEST(ChangeLogFile, TwoWritersNeverMixALine) {
    test::TempDir dir;
    const ChangeLog log(dir / "log");
    constexpr int Lines = 300;
    // Both start together, when the parent closes the pipe they wait on.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    const auto writer = [&](const char* name) {
        // The read below returns at end of file, which comes only when every copy of the write end
        // is closed. A child that kept its inherited copy would wait for itself forever.
        close(start[1]);
        char ignored;
        (void)!read(start[0], &ignored, 1);
        for (int i = 0; i < Lines; ++i) {
            ChangeEntry entry = Entry(name, std::to_string(i), "");
            // Lengths vary with the index: 1 byte change for i = 0, 98 for 1, 195 for 2, wrapping
            // at EepromSize. The reader recomputes the same formula, so a shortened line is
            // noticed even if it still parses.
            entry.bytes.resize(static_cast<std::size_t>(1 + (i * 97) % EepromSize), {1, 2, 3});
            if (!log.Append({entry})) {
                _exit(1);
            }
        }
        // _exit ends the child without running destructors or exit handlers, so it does not tear
        // down the folder object and test state it inherited. Returning instead would let the
        // child carry on with the fork loop.
        _exit(0);
    };
    pid_t children[2];
    const char* names[2] = {"A", "B"};
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            writer(names[i]);
        }
    }
    close(start[0]);
    // This is the starting signal: once the children have closed their own copies, no write end is
    // left and both reads return.
    close(start[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child exits with 1 when one of its appends fails, so that failure surfaces here and
        // not just as a missing line.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::ifstream in(log.PathFor(0x0A3F));
    int next[2] = {0, 0};  // each writer's lines arrive in its order
    for (std::string line; std::getline(in, line);) {
        const std::optional<ChangeEntry> entry = ParseChangeLine(line);
        ASSERT_TRUE(entry) << "a broken line of " << line.size() << " bytes";
        // The label tells the writers apart. Lines of A and B may interleave freely, but each
        // writer's counter must rise without gaps.
        const int writer = entry->label == "B" ? 1 : 0;
        EXPECT_EQ(entry->before, std::to_string(next[writer]));
        EXPECT_EQ(entry->bytes.size(),
                  static_cast<std::size_t>(1 + (next[writer] * 97) % EepromSize));
        ++next[writer];
    }
    // The loop above cannot notice lines missing from the end; the totals do.
    EXPECT_EQ(next[0], Lines);
    EXPECT_EQ(next[1], Lines);
}

// ---- What the session records ----
#endif

class SessionRecord : public ::testing::Test {
protected:
    // A session on the sample unit recording into the test's folder; the port dies from the
    // deadFromCall-th command on (0: never), and the reconnect gives up.
    UnitSession& Start(int deadFromCall = 0) {
        auto port = std::make_unique<test::FlakyPort>(unit_, std::set<int>{}, deadFromCall);
        TickSource* ticks = &port->Ticks();
        session_ =
            std::make_unique<UnitSession>(Connection{std::move(port), unit_.Identity(), ticks},
                                          [] { return std::optional<Connection>(); });
        session_->SetChangeLog(log_, [this](const std::string& why) { warnings_.push_back(why); });
        return *session_;
    }
    std::vector<ChangeEntry> Recorded() const {
        return ReadChangeLog(log_->PathFor(unit_.Identity().serial));
    }
    // Every byte recorded as written, in order, and whether each is what the unit now holds.
    // (Bytes sent without an answer are listed apart, as not confirmed.)
    std::vector<ByteChange> RecordedBytes() const {
        std::vector<ByteChange> bytes;
        for (const ChangeEntry& entry : Recorded()) {
            if (entry.result.rfind("not confirmed", 0) == 0) {
                continue;
            }
            for (const ByteChange& byte : entry.bytes) {
                EXPECT_EQ(unit_.Memory()[byte.address], byte.after) << byte.address;
                EXPECT_EQ(sim::SampleImage()[byte.address], byte.before) << byte.address;
                bytes.push_back(byte);
            }
        }
        return bytes;
    }
    // The unit's bytes that differ from the sample, as the record should name them.
    std::vector<ByteChange> ChangedBytes() const {
        std::vector<ByteChange> bytes;
        const sim::Eeprom sample = sim::SampleImage();
        for (unsigned address = 0; address < EepromSize; ++address) {
            if (unit_.Memory()[address] != sample[address]) {
                bytes.push_back({address, sample[address], unit_.Memory()[address]});
            }
        }
        return bytes;
    }
    static JobRecord SampleJob(int jobIndex) {
        JobRecord record{};
        std::copy_n(sim::SampleImage().begin() + (jobIndex + FirstJobPage) * PageSize, PageSize,
                    record.begin());
        return record;
    }

    // Declaration order matters: log_ is built from dir_, and session_ comes last so that it is
    // destroyed first, while the unit its port works on and the warnings_ its callback fills still
    // exist.
    test::TempDir dir_;
    sim::SimUnit unit_{sim::SampleImage()};
    std::shared_ptr<ChangeLog> log_ = std::make_shared<ChangeLog>(dir_ / "log");
    std::vector<std::string> warnings_;
    std::unique_ptr<UnitSession> session_;
};

TEST_F(SessionRecord, EditedValueIsOneLineWithItsByte) {
    UnitSession& session = Start();
    ASSERT_EQ(session.ShowSelectedJob(3).outcome, SessionOutcome::Done);
    // A reference to the panel's own record, so the assignment below is the edit itself. The old
    // value has to be copied out before it.
    JobRecord& record = session.Panel()->Record();
    const std::uint8_t old = record[job::GasPreFlow];
    // Picks 10 or 11, whichever differs from the present value. Writing the same value would leave
    // the pass nothing to write.
    record[job::GasPreFlow] = static_cast<std::uint8_t>(old == 10 ? 11 : 10);
    ASSERT_EQ(session.WriteBackJob().written, 1);

    const std::vector<ChangeEntry> entries = Recorded();
    ASSERT_EQ(entries.size(), 1u);
    const ChangeEntry& entry = entries[0];
    EXPECT_EQ(entry.serial, unit_.Identity().serial);
    // The session counts jobs from 0, the record from 1: index 3 is logged as job 4.
    EXPECT_EQ(entry.job, 4);
    EXPECT_EQ(entry.operation, "edit");
    EXPECT_FALSE(entry.label.empty());
    EXPECT_NE(entry.before, entry.after);
    EXPECT_EQ(entry.result, "");
    EXPECT_EQ(entry.bytes, (std::vector<ByteChange>{{JobByteAddress(3, job::GasPreFlow), old,
                                                     record[job::GasPreFlow]}}));
    EXPECT_TRUE(warnings_.empty());
    // A pass with nothing to write records nothing.
    session.WriteBackJob();
    EXPECT_EQ(Recorded().size(), 1u);
}

TEST_F(SessionRecord, JobLoadRecordsEveryChangedValue) {
    UnitSession& session = Start();
    ASSERT_EQ(session.ShowSelectedJob(3).outcome, SessionOutcome::Done);
    // Puts the contents of the job with index 9 into the shown job, index 3. The writes and the
    // entries therefore belong to job 4, the target, and not to the source.
    ASSERT_TRUE(session.SetJob(SampleJob(9)));
    ASSERT_EQ(session.WriteBackJob().outcome, SessionOutcome::Done);
    const std::vector<ChangeEntry> entries = Recorded();
    ASSERT_FALSE(entries.empty());
    for (const ChangeEntry& entry : entries) {
        EXPECT_EQ(entry.operation, "job load") << entry.label;
        EXPECT_EQ(entry.job, 4);
        EXPECT_EQ(entry.result, "");
    }
    EXPECT_EQ(RecordedBytes(), ChangedBytes());
    // The pass after the load is an edit again.
    session.Panel()->Record()[job::GasPreFlow] ^= 1;
    session.WriteBackJob();
    EXPECT_EQ(Recorded().back().operation, "edit");
}

TEST_F(SessionRecord, RestoreIsOneSummaryLineWithItsBytes) {
    UnitSession& session = Start();
    EepromImage image{};
    // Starting from the unit's present memory leaves exactly the three bytes flipped below as
    // differences. They are listed in ascending order, as ChangedBytes() returns them.
    std::copy(unit_.Memory().begin(), unit_.Memory().end(), image.begin());
    for (const int address : {0x105, 0x3FF, 0xA10}) {
        image[static_cast<std::size_t>(address)] ^= 0x5A;
    }
    ASSERT_EQ(session.Restore(image).outcome, SessionOutcome::Done);
    const std::vector<ChangeEntry> entries = Recorded();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].operation, "restore");
    // A restore is not tied to a single job, and 0 cannot be mistaken for one because recorded job
    // numbers start at 1.
    EXPECT_EQ(entries[0].job, 0);
    EXPECT_EQ(entries[0].label, "3 of 3 differing bytes written");
    EXPECT_EQ(entries[0].result, "");
    EXPECT_EQ(RecordedBytes(), ChangedBytes());
}

// The unit stops answering after `answered` commands: only what it confirmed is recorded as
// written, and a line says the operation failed.
TEST_F(SessionRecord, FailedWritesAreNotRecordedAsWritten) {
    struct Case {
        const char* what;
        int deadFromCall;  // the show's read is call 1, the pass's read call 2
        bool restore;
        const char* result;
    };
    const Case cases[] = {
        {"pass, nothing written", 3, false, "failed: unit not answering"},
        {"pass, one byte written", 4, false, "failed: unit not answering"},
        {"restore, two bytes written", 19, true, "failed: writing to the unit failed at 0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session_.reset();
        unit_.Memory() = sim::SampleImage();
        std::filesystem::remove_all(dir_ / "log");
        UnitSession& session = Start(c.deadFromCall);
        if (c.restore) {
            EepromImage image{};
            std::copy(unit_.Memory().begin(), unit_.Memory().end(), image.begin());
            for (int address = 0x100; address < 0x110; ++address) {
                image[static_cast<std::size_t>(address)] ^= 0xFF;
            }
            // 16 reads (calls 1..16), two writes, then dead.
            EXPECT_EQ(session.Restore(image).outcome, SessionOutcome::WriteFailed);
        } else {
            ASSERT_EQ(session.ShowSelectedJob(3).outcome, SessionOutcome::Done);
            ASSERT_TRUE(session.SetJob(SampleJob(9)));
            EXPECT_EQ(session.WriteBackJob().outcome, SessionOutcome::GaveUp);
        }
        const std::vector<ChangeEntry> entries = Recorded();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.back().result.rfind(c.result, 0), 0u) << entries.back().result;
        EXPECT_EQ(RecordedBytes(), ChangedBytes());
        // The write that went unanswered may have reached the unit: it is named as such.
        std::size_t unconfirmed = 0;
        for (const ChangeEntry& entry : entries) {
            if (entry.result == "not confirmed: the unit may or may not hold these bytes") {
                unconfirmed += entry.bytes.size();
            }
        }
        EXPECT_EQ(unconfirmed, 1u);
    }
}

TEST_F(SessionRecord, RecordTroubleNeverStopsTheWrite) {
    std::ofstream(dir_ / "file") << "x";
    log_ = std::make_shared<ChangeLog>(dir_ / "file/log");
    UnitSession& session = Start();
    ASSERT_EQ(session.ShowSelectedJob(0).outcome, SessionOutcome::Done);
    session.Panel()->Record()[job::GasPreFlow] ^= 1;
    const WriteBackResult result = session.WriteBackJob();
    EXPECT_EQ(result.outcome, SessionOutcome::Done);
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(warnings_.size(), 1u);
}

// Slots a unit fresh from the factory or a damaged one may hold. Showing one lets the rules
// correct bytes no shown value accounts for; closing it writes them. Every byte the unit gets
// is recorded, the corrections as such, and a pass that stops part-way records what arrived.
TEST_F(SessionRecord, BlankAndUnknownSlotsAreWrittenAndRecordedWhole) {
    struct Case {
        const char* what;
        int fill;     // every byte of job 5; -1: the sample's job
        int process;  // byte 14 then; -1: as filled
        int deadFromCall;
    };
    const Case cases[] = {
        {"erased", 0xFF, -1, 0},
        {"zeroed", 0x00, -1, 0},
        {"process 9", -1, 9, 0},
        {"process 183", -1, 183, 0},
        {"erased, unit gone", 0xFF, -1, 5},  // the show's read, the pass's read, two writes
        {"process 183, unit gone", -1, 183, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session_.reset();
        std::filesystem::remove_all(dir_ / "log");
        unit_.Memory() = sim::SampleImage();
        const unsigned first = JobByteAddress(4, 0);
        if (c.fill >= 0) {
            std::fill_n(unit_.Memory().begin() + first, PageSize,
                        static_cast<std::uint8_t>(c.fill));
        }
        if (c.process >= 0) {
            unit_.Memory()[first + job::ProcessCode] = static_cast<std::uint8_t>(c.process);
        }
        const sim::Eeprom before = unit_.Memory();
        UnitSession& session = Start(c.deadFromCall);
        ASSERT_EQ(session.ShowSelectedJob(4).outcome, SessionOutcome::Done);
        const int corrections = session.PendingCorrections();
        const WriteBackResult closed = session.ClosePanel();
        EXPECT_EQ(closed.outcome,
                  c.deadFromCall == 0 ? SessionOutcome::Done : SessionOutcome::GaveUp);

        std::vector<ByteChange> recorded;
        std::size_t unanswered = 0;  // sent as the unit went: named as not confirmed
        for (const ChangeEntry& entry : Recorded()) {
            if (entry.result.rfind("not confirmed", 0) == 0) {
                unanswered += entry.bytes.size();
                continue;
            }
            if (!entry.bytes.empty()) {
                EXPECT_EQ(entry.operation, "corrected by the rules on reading") << entry.label;
            }
            recorded.insert(recorded.end(), entry.bytes.begin(), entry.bytes.end());
        }
        EXPECT_EQ(unanswered, c.deadFromCall == 0 ? 0u : 1u);
        std::vector<ByteChange> changed;
        for (unsigned address = 0; address < EepromSize; ++address) {
            if (unit_.Memory()[address] != before[address]) {
                EXPECT_EQ(address / PageSize, 6u) << "outside job 5: " << address;
                changed.push_back({address, before[address], unit_.Memory()[address]});
            }
        }
        EXPECT_EQ(recorded, changed);
        EXPECT_EQ(closed.written, static_cast<int>(changed.size()));
        EXPECT_EQ(closed.corrected, closed.written);
        if (c.deadFromCall == 0) {
            EXPECT_EQ(closed.written, corrections);
            EXPECT_GT(corrections, 0);
        } else {
            EXPECT_EQ(Recorded().back().result.rfind("failed: unit not answering", 0), 0u);
        }
    }
}

// The bytes an erased job gets from the rules, as a unit showed them (job 5, page 6).
TEST_F(SessionRecord, ErasedJobGetsItsSevenCorrections) {
    const unsigned first = JobByteAddress(4, 0);
    std::fill_n(unit_.Memory().begin() + first, PageSize, std::uint8_t{0xFF});
    UnitSession& session = Start();
    ASSERT_EQ(session.ShowSelectedJob(4).outcome, SessionOutcome::Done);
    ASSERT_EQ(session.ClosePanel().outcome, SessionOutcome::Done);
    std::vector<unsigned> addresses;
    for (const ChangeEntry& entry : Recorded()) {
        for (const ByteChange& byte : entry.bytes) {
            addresses.push_back(byte.address);
        }
    }
    EXPECT_EQ(addresses, (std::vector<unsigned>{0x61F, 0x627, 0x63F, 0x660, 0x66F, 0x6A7, 0x6AF}));
}

// A job saved from a slot with an unknown process and loaded back: the rules' view of it is
// written, as a job load.
TEST_F(SessionRecord, JobLoadOntoAnUnknownProcessIsRecorded) {
    const unsigned first = JobByteAddress(2, 0);
    unit_.Memory()[first + job::ProcessCode] = 183;
    const sim::Eeprom before = unit_.Memory();
    UnitSession& session = Start();
    ASSERT_EQ(session.ShowSelectedJob(2).outcome, SessionOutcome::Done);
    const JobRecord saved = session.Panel()->Record();
    ASSERT_TRUE(session.SetJob(saved));
    ASSERT_EQ(session.WriteBackJob().outcome, SessionOutcome::Done);
    std::size_t bytes = 0;
    for (const ChangeEntry& entry : Recorded()) {
        EXPECT_EQ(entry.operation, "job load");
        for (const ByteChange& byte : entry.bytes) {
            EXPECT_EQ(byte.before, before[byte.address]);
            EXPECT_EQ(byte.after, unit_.Memory()[byte.address]);
            ++bytes;
        }
    }
    std::size_t changed = 0;
    for (unsigned address = 0; address < EepromSize; ++address) {
        changed += unit_.Memory()[address] != before[address] ? 1 : 0;
    }
    EXPECT_EQ(bytes, changed);
    EXPECT_GT(changed, 0u);
}

// ---- The record as people read it, from what the session recorded ----

// The readable changes, each header without its time (it is the clock's).
std::vector<std::vector<std::string>> WithoutTimes(const std::vector<ChangeEntry>& entries) {
    std::vector<std::vector<std::string>> out;
    for (const ReadableChange& change : ReadableChanges(entries, true)) {
        std::vector<std::string> lines = ReadableLines(change);
        lines[0].erase(0, lines[0].find("  S/N"));
        out.push_back(std::move(lines));
    }
    return out;
}

using Readable = std::vector<std::vector<std::string>>;

// The sample's job 2 is "Stahl 1.2 CO2" (MAG), its Wire feed 1 in P2 is 9.5 m/min (byte 0x11
// holds 95); job 4 is "CrNi 1.2 I-Puls" (expert, material IM01 1.2).
TEST_F(SessionRecord, ReadableEditNamesTheJobAndTheValueWithItsUnit) {
    UnitSession& session = Start();
    ASSERT_EQ(session.ShowSelectedJob(1).outcome, SessionOutcome::Done);
    ASSERT_EQ(session.Panel()->Record()[0x11], 95);
    session.Panel()->Record()[0x11] = 80;
    ASSERT_EQ(session.WriteBackJob().written, 1);
    EXPECT_EQ(WithoutTimes(Recorded()), (Readable{{"  S/N 0a3f  Job 2 (Stahl 1.2 CO2)  Edit",
                                                   "  Wire feed 1 [P2]: 9.5 \u2192 8.0 m/min"}}));
    SetLanguage(Language::German);
    EXPECT_EQ(WithoutTimes(Recorded()),
              (Readable{{"  S/N 0a3f  Job 2 (Stahl 1.2 CO2)  Bearbeitung",
                         "  Drahtvorschub1 [P2]: 9.5 \u2192 8.0 m/min"}}));
    SetLanguage(Language::English);
}

// A list step with side effects is one change with every value it changed; the material's
// bytes no cell shows are named once, by their addresses (job 4 is page 5: 0x0500..).
TEST_F(SessionRecord, ReadableListStepListsEveryValueItChanged) {
    UnitSession& session = Start();
    ASSERT_EQ(session.ShowSelectedJob(3).outcome, SessionOutcome::Done);
    ASSERT_TRUE(AssignValue(*session.Panel(), "Material", "IM02 1.0", {}).done);
    ASSERT_EQ(session.WriteBackJob().outcome, SessionOutcome::Done);
    // IM02's pulse current byte is 185 (370 A), IM01's 175 (350 A); its wire is 1.0 mm.
    EXPECT_EQ(
        WithoutTimes(Recorded()),
        (Readable{
            {"  S/N 0a3f  Job 4 (CrNi 1.2 I-Puls)  Edit", "  Material: IM01 1.2 \u2192 IM02 1.0",
             "  Diameter: 1.2 \u2192 1.0 mm", "  Pulse current [Start]: 350 \u2192 370 A",
             "  Pulse current [P2]: 350 \u2192 370 A", "  Pulse current [P7]: 350 \u2192 370 A",
             "  Bytes no shown value holds (0x0501-0x0503, 0x0505-0x0506, "
             "0x0552-0x0555, 0x059B, 0x05A4-0x05A5)"}}));
}

// A choice cell that heads its line is named by its own state ("Char. (Manual)"): its change
// says the two states, not the name twice.
TEST_F(SessionRecord, ReadableChoiceThatNamesItsLineSaysItsStates) {
    UnitSession& session = Start();
    ASSERT_EQ(session.ShowSelectedJob(3).outcome, SessionOutcome::Done);
    ASSERT_TRUE(AssignValue(*session.Panel(), "Char. (Manual)", "Char. (Auto)", {}).done);
    ASSERT_EQ(session.WriteBackJob().outcome, SessionOutcome::Done);
    const Readable shown = WithoutTimes(Recorded());
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_GE(shown[0].size(), 2u);
    EXPECT_EQ(shown[0][1], "  Char. (Manual) \u2192 Char. (Auto)");
}

// A restore is a change per job it wrote, with that job's values, and one for the unit's own
// pages, named by address: no line of hex bytes. A byte no shown value holds is named once.
TEST_F(SessionRecord, ReadableRestoreListsItsJobsAndValues) {
    UnitSession& session = Start();
    EepromImage image{};
    std::copy(unit_.Memory().begin(), unit_.Memory().end(), image.begin());
    image[0x0010] ^= 0x01;
    image[0x0311] = 80;  // job 2, Wire feed 1 [P2]
    image[0x0316] = 70;  // job 2, Wire feed 1 [P7], 5.0 m/min in the sample
    image[0x0312] = 70;  // job 2, phase 3's wire feed: the panel shows Start, P2 and P7 only
    ASSERT_EQ(session.Restore(image).outcome, SessionOutcome::Done);
    EXPECT_EQ(WithoutTimes(Recorded()),
              (Readable{{"  S/N 0a3f  Unit  Restore", "  Unit settings (0x0010)"},
                        {"  S/N 0a3f  Job 2 (Stahl 1.2 CO2)  Restore",
                         "  Wire feed 1 [P2]: 9.5 \u2192 8.0 m/min",
                         "  Wire feed 1 [P7]: 5.0 \u2192 7.0 m/min",
                         "  Bytes no shown value holds (0x0312)"}}));
}

#ifndef _WIN32  // the Windows folder is the system's known folder
TEST(ChangeLogFolders, DataFolderFollowsXdgDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string restore = saved != nullptr ? saved : "";
    setenv("XDG_DATA_HOME", "/tmp/data", 1);
    EXPECT_EQ(ChangeLogFolder(UserDataFolder()), "/tmp/data/Z9Tool/log");
    setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as Qt does
    EXPECT_NE(UserDataFolder(), "relative/Z9Tool");
    saved != nullptr ? setenv("XDG_DATA_HOME", restore.c_str(), 1) : unsetenv("XDG_DATA_HOME");
}
#endif

}  // namespace
}  // namespace z9
