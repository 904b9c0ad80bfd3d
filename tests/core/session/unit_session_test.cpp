#include "core/session/unit_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/files/document_file.h"
#include "core/files/job_file.h"
#include "core/model/panel_model.h"
#include "core/model/texts.h"
#include "core/session/slot_operation.h"
#include "core/session/stop_request.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/flaky_port.h"
#include "support/panel_rows.h"
#include "support/records.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

using Log = std::vector<std::string>;
using test::FlakyPort;

std::string Write(unsigned address, std::uint8_t value) {
    char line[32];
    std::snprintf(line, sizeof line, "WREE %04X %02X", address, value);
    return line;
}

std::string Read(int page) {
    return "RDEP " + std::to_string(page);
}

Log Reads(int first, int last) {
    Log lines;
    for (int page = first; page <= last; ++page) {
        lines.push_back(Read(page));
    }
    return lines;
}

// Two units with the sample jobs: A (the one connected first) and B, another serial number
// whose job slots hold A's jobs in reverse order, so that a panel shows which unit it came from.
// The reconnect strategy hands out the connections queued in `next` (nullptr: the user gives
// up); each gets its own port, flaky only where a test says so.
class SessionTest : public ::testing::Test {
protected:
    struct Next {
        sim::SimUnit* unit;  // nullptr: give up
        std::set<int> failingCalls = {};
        int deadFromCall = 0;
    };

    SessionTest() : a_(sim::SampleImage()), b_(sim::SampleImage()) {
        b_.SetIdentity({24, 0x0B00, UnitKind});
        for (int job = 0; job < JobCount; ++job) {
            std::copy_n(a_.Memory().begin() + (JobCount - 1 - job + FirstJobPage) * PageSize,
                        PageSize, b_.Memory().begin() + (job + FirstJobPage) * PageSize);
        }
        a_.OnCommand([this](const std::string& line) { logA_.push_back(line); });
        b_.OnCommand([this](const std::string& line) { logB_.push_back(line); });
    }

    static Connection Connect(sim::SimUnit& unit, std::set<int> failingCalls = {},
                              int deadFromCall = 0) {
        auto port = std::make_unique<FlakyPort>(unit, std::move(failingCalls), deadFromCall);
        TickSource* ticks = &port->Ticks();
        return Connection{std::move(port), unit.Identity(), ticks};
    }

    // A session on unit A with the given failures on its first port.
    UnitSession& Start(std::set<int> failingCalls = {}, int deadFromCall = 0) {
        session_ = std::make_unique<UnitSession>(
            Connect(a_, std::move(failingCalls), deadFromCall), [this] {
                ++reconnects_;
                std::optional<Connection> connection;
                if (!next_.empty()) {
                    const Next n = next_.front();
                    next_.pop_front();
                    if (n.unit != nullptr) {
                        connection = Connect(*n.unit, n.failingCalls, n.deadFromCall);
                    }
                }
                return connection;
            });
        return *session_;
    }

    // Shows job jobIndex and forgets the traffic that took.
    UnitSession& StartOnJob(int jobIndex, std::set<int> failingCalls = {}) {
        UnitSession& session = Start(std::move(failingCalls));
        EXPECT_EQ(session.ShowSelectedJob(jobIndex).outcome, SessionOutcome::Done);
        EXPECT_NE(session.Panel(), nullptr);
        logA_.clear();
        return session;
    }

    std::uint8_t AtA(unsigned address) const { return a_.Memory()[address]; }
    std::string PanelName() const { return JobName(session_->Panel()->Record()); }
    std::string NameOn(const sim::SimUnit& unit, int jobIndex) const {
        JobRecord record;
        std::copy_n(unit.Memory().begin() + (jobIndex + FirstJobPage) * PageSize, PageSize,
                    record.begin());
        return JobName(record);
    }

    sim::SimUnit a_;
    sim::SimUnit b_;
    Log logA_;
    Log logB_;
    std::deque<Next> next_;
    int reconnects_ = 0;
    std::unique_ptr<UnitSession> session_;
};

TEST_F(SessionTest, PassWritesTheDifferingBytesAscendingAndReadsThemBack) {
    UnitSession& session = StartOnJob(5);
    JobRecord& record = session.Panel()->Record();
    // Changed out of order: the pass still writes by ascending offset.
    record[200] = 'z';
    record[176] = 'x';
    record[180] = 'y';
    const WriteBackResult result = session.WriteBackJob();
    EXPECT_EQ(logA_, (Log{Read(7), Write(1792 + 176, 'x'), Write(1792 + 180, 'y'),
                          Write(1792 + 200, 'z'), Read(7)}));
    EXPECT_EQ(result.outcome, SessionOutcome::Done);
    EXPECT_EQ(result.written, 3);
    EXPECT_EQ(AtA(1792 + 180), 'y');
}

// The panel equals the page as read: there is nothing to bring to the unit, so nothing is sent
// (closing the panel of a tab nobody edited costs no command).
TEST_F(SessionTest, UnchangedJobSendsNothing) {
    for (int jobIndex = 0; jobIndex < JobCount; ++jobIndex) {
        SCOPED_TRACE("job index " + std::to_string(jobIndex));
        UnitSession& session = StartOnJob(jobIndex);
        EXPECT_FALSE(session.HasChanges());
        const WriteBackResult result = session.WriteBackJob();
        EXPECT_EQ(logA_, Log{});
        EXPECT_EQ(result.outcome, SessionOutcome::Done);
        EXPECT_EQ(result.written, 0);
    }
}

TEST_F(SessionTest, WithoutPanelNothingIsSent) {
    UnitSession& session = Start();
    const WriteBackResult result = session.WriteBackJob();
    EXPECT_EQ(result.outcome, SessionOutcome::NoPanel);
    EXPECT_TRUE(logA_.empty());
}

TEST_F(SessionTest, TwiceFailedWriteWithTheSameUnitBackGoesOnAndTheConfirmationWritesIt) {
    // Port calls: 1 the show's read, 2 the pass's read, 3 the first byte, 4 and 5 the second.
    UnitSession& session = StartOnJob(5, {4, 5});
    JobRecord& record = session.Panel()->Record();
    record[176] = 'a';
    record[177] = 'b';
    record[178] = 'c';
    next_.push_back({&a_});
    const WriteBackResult first = session.WriteBackJob();
    EXPECT_EQ(reconnects_, 1);
    EXPECT_EQ(first.outcome, SessionOutcome::Done);
    EXPECT_EQ(first.skipped, 1);
    // The confirmation read finds the skipped byte and writes it in the same pass.
    EXPECT_EQ(first.written, 3);
    EXPECT_EQ(logA_, (Log{Read(7), Write(1792 + 176, 'a'), Write(1792 + 178, 'c'), Read(7),
                          Write(1792 + 177, 'b'), Read(7)}));
    EXPECT_EQ(AtA(1792 + 177), 'b');

    logA_.clear();
    const WriteBackResult second = session.WriteBackJob();
    EXPECT_EQ(second.written, 0);
    EXPECT_EQ(logA_, Log{}) << "the confirmation read left nothing to bring";
}

// A write whose two answers were lost has still reached the unit: the confirmation read finds it
// there, and the change record has it, as it has every byte the unit got.
TEST_F(SessionTest, WriteWhoseAnswersWereLostIsRecordedFromTheConfirmationRead) {
    test::TempDir dir;
    auto log = std::make_shared<ChangeLog>(dir / "log");
    sim::Faults faults;
    // Answers counted from the show's read (1): the pass's read (2), the byte's two tries.
    faults.choose = [](unsigned k) {
        sim::CommandFaults fault;
        fault.drop = k == 3 || k == 4;
        return fault;
    };
    a_.SetFaults(faults);
    UnitSession& session = StartOnJob(5);
    session.SetChangeLog(log);
    session.Panel()->Record()[176] = 'q';
    next_.push_back({&a_});
    const WriteBackResult result = session.WriteBackJob();
    EXPECT_EQ(result.outcome, SessionOutcome::Done);
    EXPECT_EQ(AtA(1792 + 176), 'q');
    std::vector<ByteChange> recorded;
    for (const ChangeEntry& entry : ReadChangeLog(log->PathFor(a_.Identity().serial))) {
        EXPECT_EQ(entry.result, "");
        recorded.insert(recorded.end(), entry.bytes.begin(), entry.bytes.end());
    }
    EXPECT_EQ(
        recorded,
        (std::vector<ByteChange>{{1792 + 176, sim::SampleImage()[1792 + 176], std::uint8_t{'q'}}}));
}

// A write the unit confirmed but did not keep, and the unit gone before the pass could read the
// page back: the byte counts as not written, since nothing showed it there.
TEST_F(SessionTest, ConfirmedWriteWithoutAReadBackIsNotTakenAsWritten) {
    sim::Faults faults;
    faults.choose = [](unsigned k) {
        sim::CommandFaults fault;
        fault.forget = k == 3;  // the show's read, the pass's read, then the write
        return fault;
    };
    a_.SetFaults(faults);
    UnitSession& session = Start({}, 4);  // the confirming read never goes out
    ASSERT_EQ(session.ShowSelectedJob(5).outcome, SessionOutcome::Done);
    session.Panel()->Record()[176] = 'q';
    EXPECT_EQ(session.WriteBackJob().outcome, SessionOutcome::GaveUp);
    EXPECT_NE(AtA(1792 + 176), 'q');
    EXPECT_EQ(session.UnwrittenBytes(), 1);
}

// A byte sent with no read since, and the panel then put back as it was (an undo): the unit may
// hold the sent byte, so the panel is still not known to match it.
TEST_F(SessionTest, ByteSentWithoutAReadSinceStaysUnwrittenWhenThePanelGoesBack) {
    UnitSession& session = Start({}, 4);  // the show's read, the pass's read, the write
    ASSERT_EQ(session.ShowSelectedJob(5).outcome, SessionOutcome::Done);
    const JobRecord before = session.Panel()->Record();
    session.Panel()->Record()[176] = 'q';
    EXPECT_EQ(session.WriteBackJob().outcome, SessionOutcome::GaveUp);
    ASSERT_EQ(AtA(1792 + 176), 'q');
    ASSERT_TRUE(session.SetJob(before, OperationUndo));
    EXPECT_EQ(session.WriteBackJob().outcome, SessionOutcome::GaveUp);
    EXPECT_EQ(session.UnwrittenBytes(), 1);
}

// Two values edited and written, then the second undone: the first still differs from the job as
// read and keeps its frame; the undone one has none. A job load is a job read anew: no frames.
TEST_F(SessionTest, UndoKeepsTheFrameOfAValueThatStillDiffersFromTheJobAsRead) {
    UnitSession& session = StartOnJob(5);
    PanelModel& panel = *session.Panel();
    const int name = test::FindRow(panel, PT_TEXT, 176);
    const int line2 = test::FindRow(panel, PT_TEXT, 196);
    const auto framed = [&](int row) {
        return (session.Panel()->RowState(row) & RowStateModified) != 0;
    };
    ASSERT_FALSE(framed(name));
    panel.Record()[176] = 'x';
    panel.RunRules(true);
    const JobRecord firstStep = panel.Record();
    panel.Record()[196] = 'y';
    panel.RunRules(true);
    ASSERT_EQ(session.WriteBackJob().outcome, SessionOutcome::Done);
    ASSERT_TRUE(framed(name));
    ASSERT_TRUE(framed(line2));

    ASSERT_TRUE(session.SetJob(firstStep, OperationUndo));
    EXPECT_TRUE(framed(name));
    EXPECT_FALSE(framed(line2));
    ASSERT_EQ(session.WriteBackJob().outcome, SessionOutcome::Done);
    EXPECT_EQ(AtA(1792 + 196), firstStep[196]);
    EXPECT_TRUE(framed(name)) << "the pass keeps it too";

    ASSERT_TRUE(session.SetJob(firstStep, OperationJobLoad));
    EXPECT_FALSE(framed(name));
}

TEST_F(SessionTest, ReadFailingTwiceWithTheSameUnitBackReadsAgain) {
    UnitSession& session = StartOnJob(5, {2, 3});
    session.Panel()->Record()[190] = 'q';
    next_.push_back({&a_, {1}});  // the new port's first read fails too: reconnect once more
    next_.push_back({&a_});
    const WriteBackResult result = session.WriteBackJob();
    EXPECT_EQ(reconnects_, 2);
    EXPECT_EQ(result.outcome, SessionOutcome::Done);
    EXPECT_EQ(logA_, (Log{Read(7), Write(1792 + 190, 'q'), Read(7)}));
}

// Whether the pass loses the unit at its read or at its first write, the unit that answers
// instead receives nothing of the old job; the tab shows that unit's job.
TEST_F(SessionTest, SwappedUnitReceivesNothingAndTheTabShowsItsJob) {
    struct Case {
        const char* name;
        std::set<int> failingCalls;  // 1 is the show's read, 2 the pass's read, 3 the first write
    };
    const Case cases[] = {{"read fails", {2, 3}}, {"write fails", {3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logB_.clear();
        reconnects_ = 0;
        UnitSession& session = StartOnJob(5, c.failingCalls);
        const std::string oldName = PanelName();
        JobRecord& record = session.Panel()->Record();
        record[176] = 'N';
        record[181] = 'M';
        next_.push_back({&b_});
        const WriteBackResult result = session.WriteBackJob();
        EXPECT_EQ(result.outcome, SessionOutcome::DifferentUnit);
        EXPECT_EQ(logB_, Log{Read(7)}) << "only the rebuilt tab's read";
        EXPECT_EQ(session.Identity().serial, 0x0B00);
        ASSERT_NE(session.Panel(), nullptr);
        EXPECT_EQ(PanelName(), NameOn(b_, 5));
        EXPECT_NE(PanelName(), oldName);
    }
}

TEST_F(SessionTest, ShowReadsFromWhicheverUnitAnswers) {
    UnitSession& session = Start({1, 2});
    next_.push_back({&b_, {1}});  // the first read on the new unit fails: reconnect again
    next_.push_back({&b_});
    const ShowResult shown = session.ShowSelectedJob(3);
    EXPECT_EQ(shown.outcome, SessionOutcome::Done);
    EXPECT_TRUE(shown.unitChanged);
    EXPECT_EQ(reconnects_, 2);
    EXPECT_EQ(PanelName(), NameOn(b_, 3));
    EXPECT_EQ(session.JobIndex(), 3);
}

TEST_F(SessionTest, GivingUpLeavesNoPanelAndNoPort) {
    UnitSession& session = Start({1, 2});
    next_.push_back({nullptr});
    EXPECT_EQ(session.ShowSelectedJob(0).outcome, SessionOutcome::GaveUp);
    EXPECT_EQ(session.Panel(), nullptr);
    EXPECT_FALSE(session.IsConnected());

    UnitSession& other = StartOnJob(0, {2, 3});
    other.Panel()->Record()[job::TextLine1] = 'G';
    next_.push_back({nullptr});
    EXPECT_EQ(other.WriteBackJob().outcome, SessionOutcome::GaveUp);
}

// An operation that ends because nobody answers any more says why its last command failed.
TEST_F(SessionTest, GivingUpNamesTheCauseOfTheLastFailedCommand) {
    struct Case {
        const char* name;
        bool pulled;  // the cable is pulled (the writes fail), else the unit falls silent
        LinkError expected;
    };
    const Case cases[] = {
        {"cable pulled", true, LinkError::WriteFailed},
        {"unit silent", false, LinkError::Timeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A session whose unit fails from the first command after the shown job (if any) on,
        // and nobody answers the reconnect.
        const auto failing = [&](bool showFirst) -> UnitSession& {
            a_.SetFaults({});
            UnitSession& session = Start({}, c.pulled ? (showFirst ? 2 : 1) : 0);
            if (showFirst) {
                EXPECT_EQ(session.ShowSelectedJob(0).outcome, SessionOutcome::Done);
                session.Panel()->Record()[job::TextLine1] = 'G';  // a pass with work to do
            }
            if (!c.pulled) {
                a_.SetFaults({.identifyOnly = true});
            }
            next_.push_back({nullptr});
            return session;
        };
        const ShowResult shown = failing(false).ShowSelectedJob(0);
        EXPECT_EQ(shown.outcome, SessionOutcome::GaveUp);
        EXPECT_EQ(shown.cause, c.expected);
        const BackupResult backup = failing(false).Backup();
        EXPECT_EQ(backup.outcome, SessionOutcome::GaveUp);
        EXPECT_EQ(backup.cause, c.expected);
        const WriteBackResult pass = failing(true).WriteBackJob();
        EXPECT_EQ(pass.outcome, SessionOutcome::GaveUp);
        EXPECT_EQ(pass.cause, c.expected);
    }
}

TEST_F(SessionTest, PassRequestedDuringAPassRunsOnceAfterIt) {
    UnitSession& session = StartOnJob(5);
    session.Panel()->Record()[176] = 'a';
    std::vector<SessionOutcome> nested;
    // While the first write is on the line, the job changes again and two more passes are
    // asked for, as queued change notifications would.
    a_.OnCommand([&](const std::string& line) {
        logA_.push_back(line);
        if (line == Write(1792 + 176, 'a')) {
            session.Panel()->Record()[177] = 'b';
            nested.push_back(session.WriteBackJob().outcome);
            nested.push_back(session.WriteBackJob().outcome);
        }
    });
    const WriteBackResult result = session.WriteBackJob();
    EXPECT_EQ(nested, (std::vector{SessionOutcome::Deferred, SessionOutcome::Deferred}));
    // Each pass confirms what it wrote; the second one writes what changed meanwhile.
    EXPECT_EQ(logA_, (Log{Read(7), Write(1792 + 176, 'a'), Read(7), Read(7), Write(1792 + 177, 'b'),
                          Read(7)}));
    EXPECT_EQ(result.passes, 2);
    EXPECT_EQ(result.written, 2);
}

TEST_F(SessionTest, ClosePanelWritesOnceMoreAndDropsThePanel) {
    UnitSession& session = StartOnJob(2);
    session.Panel()->Record()[195] = '!';
    const WriteBackResult result = session.ClosePanel();
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(session.Panel(), nullptr);
    EXPECT_EQ(logA_, (Log{Read(4), Write(JobByteAddress(2, 195), '!'), Read(4)}));
}

TEST_F(SessionTest, SetJobLoadsIntoThePanelForTheNextPass) {
    UnitSession& session = StartOnJob(0);
    JobRecord record = session.Panel()->Record();
    record[job::TextLine1] = 'L';
    EXPECT_TRUE(session.SetJob(record));
    EXPECT_TRUE(logA_.empty()) << "loading writes nothing by itself";
    EXPECT_EQ(session.WriteBackJob().written, 1);
    EXPECT_EQ(logA_, (Log{Read(2), Write(JobByteAddress(0, job::TextLine1), 'L'), Read(2)}));
}

// A unit that confirms writes it does not keep: what the confirmation read finds is written
// again; a difference that survives that is reported with its count, never as done.
TEST_F(SessionTest, ForgottenWritesAreWrittenAgainAndAPersistentDifferenceIsReported) {
    struct Case {
        const char* name;
        bool (*forget)(unsigned k);  // k counts the pass's commands: 1 its read, 2.. the writes
        SessionOutcome outcome;
        int mismatched;
    };
    const Case cases[] = {
        {"forgets the second byte once", [](unsigned k) { return k == 3; }, SessionOutcome::Done,
         0},
        // Writes of A, C, E forgotten; of the three written again, C once more.
        {"forgets every second command", [](unsigned k) { return k % 2 == 0; },
         SessionOutcome::VerifyFailed, 1},
        {"keeps no write", [](unsigned) { return true; }, SessionOutcome::VerifyFailed, 6},
    };
    std::uint8_t base = 'A';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitSession& session = StartOnJob(5);
        const unsigned before = a_.CommandCount();
        sim::Faults faults;
        faults.choose = [&c, before](unsigned k) {
            sim::CommandFaults f;
            f.forget = c.forget(k - before);
            return f;
        };
        a_.SetFaults(faults);
        JobRecord& record = session.Panel()->Record();
        for (int i = 0; i < 6; ++i) {
            record[static_cast<std::size_t>(176 + i)] = static_cast<std::uint8_t>(base + i);
        }
        const WriteBackResult result = session.WriteBackJob();
        a_.SetFaults({});
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.mismatched, c.mismatched);
        int differing = 0;
        for (int i = 0; i < 6; ++i) {
            differing += AtA(JobByteAddress(5, 176 + i)) != base + i ? 1 : 0;
        }
        EXPECT_EQ(differing, c.mismatched) << "the count is what the unit really lacks";
        // The pass's read, the confirmation, and the confirmation of the second round.
        EXPECT_EQ(std::count(logA_.begin(), logA_.end(), Read(7)), 3);
        base = static_cast<std::uint8_t>(base + 8);
    }
}

// Commands per operation against the least the protocol allows for it, counted by hand.
TEST_F(SessionTest, OperationsSendTheLeastTheLineAllows) {
    const auto reads = [this] {
        return std::count_if(logA_.begin(), logA_.end(),
                             [](auto& l) { return l.starts_with("RDEP"); });
    };
    const auto writes = [this] {
        return std::count_if(logA_.begin(), logA_.end(),
                             [](auto& l) { return l.starts_with("WREE"); });
    };
    {
        SCOPED_TRACE("tab switch, nothing edited: the new page's read");
        UnitSession& session = StartOnJob(0);
        EXPECT_EQ(session.ClosePanel().outcome, SessionOutcome::Done);
        EXPECT_EQ(session.ShowSelectedJob(3).outcome, SessionOutcome::Done);
        EXPECT_EQ(logA_, Log{Read(5)});
    }
    {
        SCOPED_TRACE("metric / imperial: the job is in memory");
        UnitSession& session = StartOnJob(0);
        session.ApplyMetricDisplay(false);
        EXPECT_FALSE(session.Panel()->MetricDisplay());
        EXPECT_EQ(logA_, Log{});
    }
    {
        SCOPED_TRACE("five steps through a list and back, then the pass: nothing");
        UnitSession& session = StartOnJob(0);
        const std::uint8_t was = session.Panel()->Record()[job::TextLine1];
        for (int step = 1; step <= 5; ++step) {
            session.Panel()->Record()[job::TextLine1] = static_cast<std::uint8_t>('A' + step);
        }
        session.Panel()->Record()[job::TextLine1] = was;
        EXPECT_FALSE(session.HasChanges());
        EXPECT_EQ(session.WriteBackJob().written, 0);
        EXPECT_EQ(logA_, Log{});
    }
    {
        SCOPED_TRACE("restore of 512 bytes: 16 reads to confirm, 512 writes, 16 to verify");
        UnitSession& session = StartOnJob(0);
        EepromImage image = a_.Memory();
        for (int address = 2 * PageSize; address < 4 * PageSize; ++address) {
            image[static_cast<std::size_t>(address)] ^= 0x01;
        }
        EepromImage contents{};
        ASSERT_TRUE(session.ReadAllPages(contents));  // for the confirmation dialog
        EXPECT_EQ(session.ClosePanel().outcome, SessionOutcome::Done);
        const RestoreResult result = session.RestoreOnto(image, contents);
        EXPECT_EQ(result.outcome, SessionOutcome::Done);
        ASSERT_TRUE(result.readBack.has_value());
        session.ShowSelectedJobFrom(0, JobOfImage(*result.readBack, 0));
        EXPECT_EQ(reads(), 32);
        EXPECT_EQ(writes(), 512);
        EXPECT_EQ(a_.Memory(), image);
        EXPECT_EQ(session.UnitPage(), JobOfImage(image, 0));
    }
}

// While job 1 is shown, the unit itself sets the first letter of the job's name (EEPROM 688);
// the user changes another byte. The pass writes only the user's byte, keeps the unit's, shows it
// in the panel, says so and records it as a change not made by this program.
TEST_F(SessionTest, ByteChangedOnTheUnitIsKeptTakenAndReported) {
    test::TempDir dir;
    auto log = std::make_shared<ChangeLog>(dir / "log");
    UnitSession& session = StartOnJob(0);
    session.SetChangeLog(log);
    const std::string name = PanelName();
    ASSERT_EQ(name, "Stahl 1.0 MAG");
    a_.Memory()[688] = 'Z';
    session.Panel()->Record()[195] = '!';  // the last character of text line 1
    const WriteBackResult result = session.WriteBackJob();
    EXPECT_EQ(logA_, (Log{Read(2), Write(512 + 195, '!'), Read(2)}));
    EXPECT_EQ(result.outcome, SessionOutcome::Done);
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(AtA(688), 'Z');
    EXPECT_EQ(session.Panel()->Record()[176], 'Z');
    EXPECT_EQ(result.takenFromUnit, (std::vector<ByteChange>{{688, 'S', 'Z'}}));
    EXPECT_TRUE(result.replacedOnUnit.empty());
    EXPECT_EQ(TakenFromUnitText(result, true),
              "Job 1 changed on the unit: Job name: Stahl 1.0 MAG -> Ztahl 1.0 MAG");
    EXPECT_EQ(ReplacedOnUnitText(result, true), "");
    const std::vector<ChangeEntry> entries = ReadChangeLog(log->PathFor(a_.Identity().serial));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].operation, OperationUnitSide);
    EXPECT_EQ(entries[0].bytes, (std::vector<ByteChange>{{688, 'S', 'Z'}}));
    EXPECT_EQ(entries[1].operation, OperationEdit);
    EXPECT_EQ(entries[1].before, "Ztahl 1.0 MAG");
    EXPECT_EQ(entries[1].bytes, (std::vector<ByteChange>{{512 + 195, ' ', '!'}}));

    // The next pass, with nothing edited, sends nothing: the panel holds what the unit does.
    logA_.clear();
    a_.Memory()[689] = 'Y';
    EXPECT_EQ(session.ClosePanel().written, 0);
    EXPECT_EQ(logA_, Log{});
    EXPECT_EQ(AtA(689), 'Y');
}

// The unit changed a text by itself while the user's change of the same text waits for its
// pass: the panel is told to draw that row again, though its state word (texts carry no key,
// and the row was marked changed already) stays as it was.
TEST_F(SessionTest, TextChangedOnTheUnitIsDrawnAgain) {
    struct Repaints final : PanelModelObserver {
        std::set<int> rows;
        void OnDataChanged() override {}
        void OnRowsChanged(std::span<const int> changed) override {
            rows.insert(changed.begin(), changed.end());
        }
        void OnLayoutChanged() override {}
    } repaints;
    UnitSession& session = StartOnJob(0);
    PanelModel& panel = *session.Panel();
    const auto line2 = std::find_if(panel.Rows().begin(), panel.Rows().end(),
                                    [](const ParamRow& row) { return row.off() == 196; });
    ASSERT_NE(line2, panel.Rows().end());
    const int row = static_cast<int>(line2 - panel.Rows().begin());
    panel.Record()[196] = 'X';  // the user's first character of text line 2
    panel.RepaintChangedRows();
    panel.SetObserver(&repaints);
    a_.Memory()[512 + 202] = 'q';  // the unit's seventh
    EXPECT_EQ(session.WriteBackJob().outcome, SessionOutcome::Done);
    EXPECT_EQ(panel.Record()[202], 'q');
    EXPECT_EQ(repaints.rows.count(row), 1u) << "text line 2 is not drawn again";
    panel.SetObserver(nullptr);
}

// The unit switched the shown job to another process by itself: the panel takes the new layout,
// holds the unit's bytes as they are, and only the user's byte is written.
TEST_F(SessionTest, ProcessChangedOnTheUnitGivesThePanelItsLayoutAndWritesOnlyTheUsersByte) {
    UnitSession& session = StartOnJob(0);
    const int process = session.Panel()->ProcessCode();
    const std::uint8_t other = process == 1 ? 2 : 1;  // both MIG processes with a panel
    a_.Memory()[512 + job::ProcessCode] = other;
    session.Panel()->Record()[195] = '!';
    const WriteBackResult result = session.WriteBackJob();
    EXPECT_EQ(logA_, (Log{Read(2), Write(512 + 195, '!'), Read(2)}));
    EXPECT_EQ(result.outcome, SessionOutcome::Done);
    EXPECT_EQ(session.Panel()->ProcessCode(), other);
    JobRecord onUnit{};
    std::copy_n(a_.Memory().begin() + 512, PageSize, onUnit.begin());
    EXPECT_EQ(session.Panel()->Record(), onUnit);
}

// Both the unit and the user changed the same byte: the user's value is written, and the result
// says the unit's value was replaced.
TEST_F(SessionTest, ByteChangedOnBothSidesGetsTheUsersValueAndIsSaid) {
    UnitSession& session = StartOnJob(0);
    a_.Memory()[688] = 'Z';
    session.Panel()->Record()[176] = 'Q';
    const WriteBackResult result = session.WriteBackJob();
    EXPECT_EQ(logA_, (Log{Read(2), Write(688, 'Q'), Read(2)}));
    EXPECT_EQ(AtA(688), 'Q');
    EXPECT_TRUE(result.takenFromUnit.empty());
    EXPECT_EQ(result.replacedOnUnit, (std::vector<ByteChange>{{688, 'Z', 'Q'}}));
    EXPECT_EQ(
        ReplacedOnUnitText(result, true),
        "Job 1: the unit's own change was replaced: Job name: Ztahl 1.0 MAG -> Qtahl 1.0 MAG");
    SetLanguage(Language::German);
    EXPECT_EQ(ReplacedOnUnitText(result, true),
              "Job 1: die Änderung an der Z9 wurde überschrieben: Jobname: Ztahl 1.0 MAG -> Qtahl "
              "1.0 MAG");
    SetLanguage(Language::English);
}

// A job load puts the whole file into the slot, also where the unit changed a byte since it was
// read and the file holds the value as read.
TEST_F(SessionTest, JobLoadPutsTheWholeRecordOverTheUnitsChanges) {
    UnitSession& session = StartOnJob(0);
    const JobRecord file = session.Panel()->Record();
    a_.Memory()[688] = 'Z';
    ASSERT_TRUE(session.SetJob(file, OperationJobLoad));
    const WriteBackResult result = session.WriteBackJob();
    EXPECT_EQ(logA_, (Log{Read(2), Write(688, 'S'), Read(2)}));
    EXPECT_EQ(result.replacedOnUnit, (std::vector<ByteChange>{{688, 'Z', 'S'}}));
}

// A job copied into the slot but not written yet, then undone: the job as read is back, and
// only what differs from the base goes to the unit; the unit's own change of a byte the copy
// never reached stays the unit's.
TEST_F(SessionTest, UndoOfAnUnwrittenJobLoadWritesOnlyWhatDiffersFromTheBase) {
    UnitSession& session = StartOnJob(0);
    const JobRecord asRead = session.Panel()->Record();
    JobRecord other = asRead;
    other[176] = 'K';
    ASSERT_TRUE(session.SetJob(other, OperationJobCopy));
    JobRecord undone = asRead;
    undone[195] = '!';  // and one edit of the user's after the undo
    ASSERT_TRUE(session.SetJob(undone, OperationUndo));
    a_.Memory()[689] = 'Y';
    const WriteBackResult result = session.WriteBackJob();
    EXPECT_EQ(logA_, (Log{Read(2), Write(512 + 195, '!'), Read(2)}));
    EXPECT_EQ(AtA(689), 'Y');
    EXPECT_EQ(result.takenFromUnit, (std::vector<ByteChange>{{689, 't', 'Y'}}));
}

// A job load the unit did not keep all of: the next pass writes what the unit still lacks and
// the user's edit, and takes what the unit changed by itself since the load's read.
TEST_F(SessionTest, PassAfterAJobLoadTheUnitDidNotKeepWritesOverNoLaterUnitChange) {
    UnitSession& session = StartOnJob(0);
    JobRecord file = session.Panel()->Record();
    file[180] = 'K';
    ASSERT_TRUE(session.SetJob(file, OperationJobLoad));
    sim::Faults faults;
    faults.choose = [](unsigned) { return sim::CommandFaults{.forget = true}; };
    a_.SetFaults(faults);
    ASSERT_EQ(session.WriteBackJob().outcome, SessionOutcome::VerifyFailed);
    a_.SetFaults({});
    a_.Memory()[689] = 'Y';
    session.Panel()->Record()[195] = '!';
    logA_.clear();
    const WriteBackResult result = session.WriteBackJob();
    EXPECT_EQ(logA_, (Log{Read(2), Write(512 + 180, 'K'), Write(512 + 195, '!'), Read(2)}));
    EXPECT_EQ(AtA(689), 'Y');
    EXPECT_EQ(result.takenFromUnit, (std::vector<ByteChange>{{689, 't', 'Y'}}));
}

TEST_F(SessionTest, BackupWithAReadFailingTwiceAndTheSameUnitBackIsComplete) {
    UnitSession& session = Start({5, 6});  // page 4, both tries
    next_.push_back({&a_});
    const BackupResult backup = session.Backup();
    EXPECT_EQ(backup.outcome, SessionOutcome::Done);
    EXPECT_EQ(backup.image, a_.Memory());
    Log expected = Reads(0, 3);
    const Log rest = Reads(4, 15);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(logA_, expected);
}

TEST_F(SessionTest, BackupEndsWithoutImageWhenAnotherUnitAnswers) {
    UnitSession& session = StartOnJob(4, {7, 8});  // after the show: page 5 of the backup
    next_.push_back({&b_});
    const BackupResult backup = session.Backup();
    EXPECT_EQ(backup.outcome, SessionOutcome::DifferentUnit);
    EXPECT_EQ(logA_, Reads(0, 4));
    EXPECT_EQ(logB_, Log{Read(6)}) << "only the rebuilt tab's read";
    EXPECT_EQ(PanelName(), NameOn(b_, 4));
}

TEST_F(SessionTest, RestoreOntoTheUnchangedUnitSendsOnlyTheReads) {
    UnitSession& session = Start();
    std::vector<int> progress;
    const RestoreResult result =
        session.Restore(a_.Memory(), [&](int address) { progress.push_back(address); });
    EXPECT_EQ(result.outcome, SessionOutcome::Done);
    EXPECT_EQ(result.Code(), 1);
    EXPECT_EQ(result.written, 0);
    EXPECT_EQ(logA_, Reads(0, 15));
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(EepromSize));
    EXPECT_EQ(progress.back(), EepromSize - 1);
}

TEST_F(SessionTest, RestoreWritesOnlyDifferingBytesAscending) {
    UnitSession& session = Start();
    EepromImage image = a_.Memory();
    image[3000] ^= 0x5A;
    image[5] ^= 0x01;
    const RestoreResult result = session.Restore(image);
    Log expected = Reads(0, 15);
    expected.push_back(Write(5, image[5]));
    expected.push_back(Write(3000, image[3000]));
    // Only the pages written to are read back.
    expected.push_back(Read(0));
    expected.push_back(Read(11));
    EXPECT_EQ(logA_, expected);
    EXPECT_EQ(result.outcome, SessionOutcome::Done);
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(a_.Memory(), image);
}

// A unit that confirms a write it does not keep: the read-back finds the byte missing and it is
// written once more; only a byte the unit keeps refusing fails the restore.
TEST_F(SessionTest, RestoreReadsBackWhatTheUnitKept) {
    struct Case {
        const char* name;
        std::set<unsigned> forgotten;  // commands: 1..16 the reads, 17 and 18 the two writes,
                                       // 19 the read-back, 20 the second write of 701, 21 its read
        SessionOutcome outcome;
        int mismatched;
    };
    const Case cases[] = {
        {"forgets once", {18}, SessionOutcome::Done, 0},
        {"forgets twice", {18, 20}, SessionOutcome::VerifyFailed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a_.Memory() = sim::SampleImage();
        UnitSession& session = Start();
        const unsigned before = a_.CommandCount();
        EepromImage image = a_.Memory();
        image[700] ^= 0x5A;
        image[701] ^= 0x5A;
        sim::Faults faults;
        faults.choose = [&c, before](unsigned k) {
            return sim::CommandFaults{.forget = c.forgotten.contains(k - before)};
        };
        a_.SetFaults(faults);
        logA_.clear();
        const RestoreResult result = session.Restore(image);
        a_.SetFaults({});
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.written, 2);
        EXPECT_EQ(result.rewritten, 1);
        EXPECT_EQ(result.mismatched, c.mismatched);
        EXPECT_EQ(result.failedAddress, c.mismatched > 0 ? 701 : -1);
        Log expected = Reads(0, 15);
        for (const std::string& line : {Write(700, image[700]), Write(701, image[701]), Read(2),
                                        Write(701, image[701]), Read(2)}) {
            expected.push_back(line);
        }
        Log sent = logA_;
        for (std::string& line : sent) {
            line = line.substr(0, line.find(" !"));  // the fault marks
        }
        EXPECT_EQ(sent, expected);
    }
}

// The pages the caller read for its confirmation are the unit's contents: nothing is read before
// writing; all 16 pages are read back, and a byte the unit changed meanwhile (here in a page
// nothing else was written to) is written once more.
// Contents read just now (z9ctl reads, keeps its automatic backup and restores at once): only
// the page written to is read back, as after the restore's own read.
TEST_F(SessionTest, RestoreOntoContentsJustReadReadsBackOnlyThePagesWritten) {
    UnitSession& session = Start();
    const EepromImage read = a_.Memory();
    EepromImage image = read;
    image[JobByteAddress(1, 180)] ^= 0x11;  // job index 1: page 3
    const RestoreResult result =
        session.RestoreOnto(image, read, {}, true, UnitSession::ContentsRead::JustNow);
    EXPECT_EQ(logA_, (Log{Write(JobByteAddress(1, 180), image[JobByteAddress(1, 180)]), Read(3)}));
    EXPECT_EQ(result.outcome, SessionOutcome::Done);
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(a_.Memory(), image);
}

TEST_F(SessionTest, RestoreOntoContentsAlreadyReadReadsOnlyToVerify) {
    UnitSession& session = Start();
    const EepromImage read = a_.Memory();
    EepromImage image = read;
    image[JobByteAddress(1, 180)] ^= 0x11;
    // Changed at the unit after the caller's read.
    ASSERT_NE(read[JobByteAddress(9, 190)], 'Z');
    a_.Memory()[JobByteAddress(9, 190)] = 'Z';
    const RestoreResult result = session.RestoreOnto(image, read);
    Log expected = {Write(JobByteAddress(1, 180), image[JobByteAddress(1, 180)])};
    const Log verify = Reads(0, 15);
    expected.insert(expected.end(), verify.begin(), verify.end());
    expected.push_back(Write(JobByteAddress(9, 190), image[JobByteAddress(9, 190)]));
    expected.push_back(Read(11));
    EXPECT_EQ(logA_, expected);
    EXPECT_EQ(result.outcome, SessionOutcome::Done);
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(result.rewritten, 1);
    EXPECT_EQ(a_.Memory(), image);
    ASSERT_TRUE(result.readBack.has_value());
    EXPECT_EQ(*result.readBack, image);
    // The shown job from the verifying read: no command.
    logA_.clear();
    ASSERT_EQ(session.ShowSelectedJobFrom(1, JobOfImage(*result.readBack, 1)).outcome,
              SessionOutcome::Done);
    EXPECT_EQ(logA_, Log{});
    EXPECT_EQ(session.Panel()->Record()[180], image[JobByteAddress(1, 180)]);
}

TEST_F(SessionTest, UnplugDuringRestoreStopsWithTheLowerBytesRestored) {
    // 16 reads, the first write, then the port is gone.
    UnitSession& session = Start({}, 18);
    const sim::Eeprom before = a_.Memory();
    EepromImage image = before;
    for (const int address : {100, 600, 3000}) {
        image[address] ^= 0xFF;
    }
    int lastProgress = -1;
    const RestoreResult result =
        session.Restore(image, [&](int address) { lastProgress = address; });
    EXPECT_EQ(result.outcome, SessionOutcome::WriteFailed);
    EXPECT_EQ(result.cause, LinkError::WriteFailed);
    EXPECT_EQ(result.Code(), 0);
    EXPECT_EQ(result.failedAddress, 600);
    EXPECT_EQ(lastProgress, 600);
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(reconnects_, 0) << "a restore never reconnects";
    EXPECT_EQ(a_.Memory()[100], image[100]);
    EXPECT_EQ(a_.Memory()[600], before[600]);
    EXPECT_EQ(a_.Memory()[3000], before[3000]);
    // What the message names: two bytes left, in jobs 1 (page 2) and 10 (page 11).
    EXPECT_EQ(result.remaining.bytes, 2);
    EXPECT_EQ(result.remaining.Jobs(), (std::vector<int>{1, 10}));
}

// Stopped by the user between two bytes: what is below is restored, the rest is named, and a
// stop while reading writes nothing. The read-back runs once writing is done.
TEST_F(SessionTest, RestoreStopsWhereTheMonitorSaysAndNamesWhatIsLeft) {
    UnitSession& session = Start();
    const sim::Eeprom before = a_.Memory();
    EepromImage image = before;
    for (const int address : {100, 600, 601, 3000}) {
        image[address] ^= 0xFF;
    }
    std::vector<RestorePhase> phases;
    RestoreResult result = session.RestoreMonitored(image, [&](RestorePhase phase, int address) {
        if (phases.empty() || phases.back() != phase) {
            phases.push_back(phase);
        }
        return address != 601;
    });
    EXPECT_EQ(result.outcome, SessionOutcome::Cancelled);
    EXPECT_EQ(result.failedAddress, 601);
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(result.remaining.bytes, 2);
    EXPECT_EQ(result.remaining.Jobs(), (std::vector<int>{1, 10}));
    EXPECT_EQ(result.remaining.perPage[2], 1);
    EXPECT_EQ(a_.Memory()[600], image[600]);
    EXPECT_EQ(a_.Memory()[601], before[601]);
    EXPECT_EQ(phases, (std::vector<RestorePhase>{RestorePhase::Reading, RestorePhase::Writing}));

    logA_.clear();
    result = session.RestoreMonitored(image, [](RestorePhase phase, int address) {
        return phase != RestorePhase::Reading || address < 5 * PageSize;
    });
    EXPECT_EQ(result.outcome, SessionOutcome::Cancelled);
    EXPECT_EQ(result.written, 0);
    EXPECT_EQ(logA_, Reads(0, 4));

    phases.clear();
    result = session.RestoreMonitored(image, [&](RestorePhase phase, int) {
        if (phases.empty() || phases.back() != phase) {
            phases.push_back(phase);
        }
        return phase != RestorePhase::Verifying;  // too late to stop: it is all written
    });
    EXPECT_EQ(result.outcome, SessionOutcome::Done);
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(phases, (std::vector<RestorePhase>{RestorePhase::Reading, RestorePhase::Writing,
                                                 RestorePhase::Verifying}));
    EXPECT_EQ(a_.Memory(), image);
}

// A restore stopped part-way reads back what it wrote: a byte below the stop that the unit did
// not keep is named as not restored, not claimed.
TEST_F(SessionTest, StoppedRestoreSaysWhatTheReadBackFound) {
    sim::Faults faults;
    faults.choose = [](unsigned k) {
        sim::CommandFaults fault;
        fault.forget = k == 17;  // after the 16 reads: the first write (address 100)
        return fault;
    };
    a_.SetFaults(faults);
    UnitSession& session = Start();
    const sim::Eeprom before = a_.Memory();
    EepromImage image = before;
    for (const int address : {100, 600, 601, 3000}) {
        image[address] ^= 0xFF;
    }
    const RestoreResult result =
        session.RestoreMonitored(image, [](RestorePhase phase, int address) {
            return phase != RestorePhase::Writing || address != 601;
        });
    EXPECT_EQ(result.outcome, SessionOutcome::Cancelled);
    EXPECT_EQ(result.written, 2);
    EXPECT_TRUE(result.checked);
    EXPECT_EQ(a_.Memory()[100], before[100]);
    // 100 (forgotten), 601 and 3000: pages 0, 2 and 11.
    EXPECT_EQ(result.remaining.bytes, 3);
    EXPECT_EQ(result.remaining.perPage[0], 1);
    EXPECT_EQ(result.remaining.perPage[2], 1);
    EXPECT_EQ(result.remaining.perPage[11], 1);
    EXPECT_TRUE(result.pagesWritten[0] && result.pagesWritten[2] && !result.pagesWritten[11]);
}

// A stop requested from outside (Ctrl+C, a kill) ends a pass or a restore after the byte in
// flight; what reached the unit is recorded, with a line that says it was interrupted there.
TEST_F(SessionTest, RequestedStopEndsAfterTheByteInFlightAndIsRecorded) {
    struct Case {
        const char* what;
        bool restore;
        const char* result;  // of the record's last line
    };
    const Case cases[] = {
        {"pass", false, "failed: interrupted; 2 bytes written"},
        {"restore", true, "failed: interrupted at 0x0259"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        auto log = std::make_shared<ChangeLog>(dir / "log");
        a_.Memory() = sim::SampleImage();
        const sim::Eeprom before = a_.Memory();
        int writes = 0;
        a_.OnEepromWrite([&writes](std::uint16_t, std::uint8_t) {
            if (++writes == 2) {
                RequestStop();  // the second byte is in flight
            }
        });
        UnitSession& session = StartOnJob(0);
        session.SetChangeLog(log);
        EepromImage image = before;
        for (const int address : {0x220, 0x230, 0x259, 0x300}) {
            image[static_cast<std::size_t>(address)] ^= 0x0F;
        }
        if (c.restore) {
            const RestoreResult result = session.Restore(image);
            EXPECT_EQ(result.outcome, SessionOutcome::Interrupted);
            EXPECT_EQ(result.failedAddress, 0x259);
            EXPECT_EQ(result.written, 2);
            EXPECT_TRUE(result.checked);
            EXPECT_EQ(result.remaining.bytes, 2);
        } else {
            JobRecord& record = session.Panel()->Record();
            for (const int offset : {0x20, 0x30, 0x59}) {
                record[static_cast<std::size_t>(offset)] =
                    image[static_cast<std::size_t>(0x200 + offset)];
            }
            const WriteBackResult result = session.WriteBackJob();
            EXPECT_EQ(result.outcome, SessionOutcome::Interrupted);
            EXPECT_EQ(result.written, 2);
            EXPECT_GT(session.UnwrittenBytes(), 0);
        }
        ClearStopRequest();
        a_.OnEepromWrite({});
        std::vector<ByteChange> recorded;
        const std::vector<ChangeEntry> entries = ReadChangeLog(log->PathFor(a_.Identity().serial));
        ASSERT_FALSE(entries.empty());
        for (const ChangeEntry& entry : entries) {
            recorded.insert(recorded.end(), entry.bytes.begin(), entry.bytes.end());
        }
        EXPECT_EQ(entries.back().result, c.result);
        EXPECT_EQ(recorded, (std::vector<ByteChange>{{0x220, before[0x220], image[0x220]},
                                                     {0x230, before[0x230], image[0x230]}}));
        EXPECT_EQ(a_.Memory()[0x259], before[0x259]);
    }
}

TEST_F(SessionTest, RestoreWhoseReadFailsTwiceWritesNothing) {
    UnitSession& session = Start({4, 5});  // page 3, both tries
    EepromImage image = a_.Memory();
    image[0] ^= 1;
    const RestoreResult result = session.Restore(image);
    EXPECT_EQ(result.outcome, SessionOutcome::ReadFailed);
    EXPECT_EQ(result.cause, LinkError::WriteFailed);  // the read's request did not go out
    EXPECT_EQ(result.failedPage, 3);
    EXPECT_EQ(reconnects_, 0);
    EXPECT_EQ(logA_, Reads(0, 2));
    EXPECT_NE(a_.Memory()[0], image[0]);
}

TEST(OpenSerialConnection, NamesWhyThePortDidNotOpen) {
    const PortSearch<Connection> search = OpenSerialConnection("/nonexistent/z9-port");
    EXPECT_FALSE(search.found.has_value());
    ASSERT_EQ(search.failures.size(), 1u);
    EXPECT_EQ(search.failures[0].openError, OpenError::NotFound);
#ifdef _WIN32
    EXPECT_EQ(search.failures[0].systemError, 3);  // ERROR_PATH_NOT_FOUND
#else
    EXPECT_EQ(search.failures[0].systemError, ENOENT);
#endif
}

// ---- Slot operations ----

TEST(SlotOperation, PlansTheRecordsEachSlotGets) {
    JobRecord three{};
    three[job::ProcessCode] = 3;
    JobRecord nine{};
    nine[job::ProcessCode] = 1;
    const auto copy = PlanSlotWrites({SlotOperation::Copy, 3, 9}, three, nine);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].job, 9);
    EXPECT_EQ(copy[0].before, nine);
    EXPECT_EQ(copy[0].after, three);
    const auto swap = PlanSlotWrites({SlotOperation::Swap, 3, 9}, three, nine);
    ASSERT_EQ(swap.size(), 2u);
    EXPECT_EQ(swap[0].job, 3);
    EXPECT_EQ(swap[0].after, nine);
    EXPECT_EQ(swap[1].job, 9);
    EXPECT_EQ(swap[1].after, three);
    const auto clear = PlanSlotWrites({SlotOperation::Clear, 3, 0}, three, nine);
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_EQ(clear[0].job, 3);
    EXPECT_EQ(clear[0].after, BlankRecord());
    EXPECT_TRUE(PlanSlotWrites({SlotOperation::Copy, 4, 4}, three, three).empty());
    EXPECT_TRUE(PlanSlotWrites({SlotOperation::Swap, 4, 4}, three, three).empty());
    EXPECT_STREQ(SlotOperationName(SlotOperation::Swap), "job swap");
    std::string why;
    EXPECT_FALSE(CheckSlotRequest({SlotOperation::Copy, 3, 15}, &why));
    EXPECT_EQ(why, "bad job number 15 (1..14)");
    EXPECT_TRUE(CheckSlotRequest({SlotOperation::Clear, 14, 0}));
}

// A slot operation goes through the job load's write path: the slot gets the record as the
// rules leave it, only differing bytes are written and read back, and the record names the
// operation. A cleared slot is the blank record after the rules' fixed bits.
TEST_F(SessionTest, SlotWritesGoThroughTheJobLoadAndAreRecorded) {
    test::TempDir dir;
    auto log = std::make_shared<ChangeLog>(dir / "log");
    UnitSession& session = Start();
    session.SetChangeLog(log);
    const auto page = [this](int job) {
        JobRecord record{};
        std::copy_n(a_.Memory().begin() + (job - 1 + FirstJobPage) * PageSize, PageSize,
                    record.begin());
        return record;
    };
    const JobRecord three = page(3);
    for (const SlotWrite& write : PlanSlotWrites({SlotOperation::Copy, 3, 9}, three, page(9))) {
        ASSERT_EQ(session.ShowSelectedJob(write.job - 1).outcome, SessionOutcome::Done);
        ASSERT_TRUE(session.SetJob(write.after, OperationJobCopy));
        EXPECT_EQ(session.WriteBackJob().outcome, SessionOutcome::Done);
    }
    EXPECT_EQ(page(9), three);
    logA_.clear();
    for (const SlotWrite& write : PlanSlotWrites({SlotOperation::Clear, 5, 0}, page(5), {})) {
        ASSERT_EQ(session.ShowSelectedJob(write.job - 1).outcome, SessionOutcome::Done);
        ASSERT_TRUE(session.SetJob(write.after, OperationJobClear));
        EXPECT_EQ(session.WriteBackJob().outcome, SessionOutcome::Done);
    }
    EXPECT_EQ(page(5), test::BlankRecordAfterRules());
    const auto writes = std::count_if(logA_.begin(), logA_.end(),
                                      [](const std::string& l) { return l.starts_with("WREE"); });
    int differing = 0;
    for (int k = 0; k < JobRecordSize; ++k) {
        differing += sim::SampleImage()[(4 + FirstJobPage) * PageSize + k] !=
                             test::BlankRecordAfterRules()[static_cast<std::size_t>(k)]
                         ? 1
                         : 0;
    }
    EXPECT_EQ(writes, differing);
    std::set<std::string> operations;
    std::set<int> jobs;
    for (const ChangeEntry& entry : ReadChangeLog(log->PathFor(a_.Identity().serial))) {
        operations.insert(entry.operation);
        jobs.insert(entry.job);
    }
    EXPECT_EQ(operations, (std::set<std::string>{"job copy", "job clear"}));
    EXPECT_EQ(jobs, (std::set<int>{5, 9}));
}

}  // namespace
}  // namespace z9
