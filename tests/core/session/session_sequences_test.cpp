// Random sequences of the session's operations (show, edit and write back, job load, backup,
// restore) against simulated units that drop, delay, damage and forget at random, and that may be
// replaced by another unit, or by none, whenever the session reconnects. After every operation
// the rules that keep the user's data safe are checked: nothing is reported done unless the unit
// (or the image) equals what was asked, a write-back writes only into its own job's slot and
// only to the unit its panel was read from, and a failed restore leaves each byte old or new.
// Every byte a unit stored is in the change record (as written, or as sent without an answer),
// also when a stop is requested (Ctrl+C) at a random byte. Job texts may hold identify answers.
// Between operations the unit changes bytes by itself (its own panel, another program): a pass
// writes no byte the user did not change (in this edit, or in one whose pass did not get
// through), and one reported done leaves the unit's own changes there and in the panel.
// Everything runs on the simulated ports' fake clocks: hundreds of operations take a moment.
// Z9_SEQUENCE_SEEDS=N runs more seeds; Z9_TRACE=1 prints each unit's commands to replay one.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/model/panel_model.h"
#include "core/session/cause_texts.h"
#include "core/session/change_log.h"
#include "core/session/stop_request.h"
#include "core/session/unit_session.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/sample_jobs.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

using test::AsLoaded;
using test::JobOf;

// The port the session holds for one connection: a view of the unit's line that lives as long
// as the unit, so that the unit's clock never runs backwards across reconnects. Opening it
// drops what was waiting, as opening a serial port does.
class ConnectionPort final : public BytePort {
public:
    explicit ConnectionPort(sim::SimulatedPort& line) : line_(line) { line_.DiscardInput(); }
    long Write(const std::uint8_t* data, std::size_t count) override {
        return line_.Write(data, count);
    }
    long Read(std::uint8_t* data, std::size_t count) override { return line_.Read(data, count); }
    void DiscardInput() override { line_.DiscardInput(); }

private:
    sim::SimulatedPort& line_;
};

struct Write {
    unsigned address;
    std::uint8_t value;
    int panelFrom;  // serial number of the unit the shown panel was read from, -1: none
    int operation;  // index of the operation it belongs to
};

// A unit, its line, and every byte it stored.
struct Unit {
    sim::SimUnit sim;
    sim::SimulatedPort line{sim};
    std::vector<Write> writes;

    explicit Unit(const sim::Eeprom& image) : sim(image) {}
    std::uint16_t Serial() const { return sim.Identity().serial; }
};

class SessionSequences : public ::testing::TestWithParam<std::uint32_t> {
protected:
    SessionSequences() : rng_(GetParam()) {
        sim::Eeprom imageB = sim::SampleImage();
        for (int job = 0; job < JobCount; ++job) {
            const JobRecord record = JobOf(sim::SampleImage(), JobCount - 1 - job);
            std::copy(record.begin(), record.end(),
                      imageB.begin() + (job + FirstJobPage) * PageSize);
        }
        a_ = std::make_unique<Unit>(sim::SampleImage());
        b_ = std::make_unique<Unit>(imageB);
        b_->sim.SetIdentity({24, 0x0B00, UnitKind});
        for (Unit* unit : {a_.get(), b_.get()}) {
            unit->sim.OnEepromWrite([this, unit](std::uint16_t address, std::uint8_t value) {
                unit->writes.push_back({address, value, panelFrom_, operation_});
                if (stopAfter_ > 0 && --stopAfter_ == 0) {
                    RequestStop();  // Ctrl+C while this byte is in flight
                }
            });
            ArmFaults(*unit);
            Trace(*unit);
        }
    }

    int FaultPercent() const {
        constexpr int percents[] = {3, 10, 25};
        return percents[GetParam() % 3];
    }

    int Draw(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // One command in thirty, ten or four suffers a fault, by seed; identify is spared while
    // connecting, as in the field a lost identify only costs the attempt its time-out.
    void ArmFaults(Unit& unit) {
        sim::Faults faults;
        faults.choose = [this](unsigned) {
            sim::CommandFaults f;
            if (paused_ || Draw(1, 100) > FaultPercent()) {
                return f;
            }
            switch (Draw(0, 4)) {
                case 0:
                    f.drop = true;
                    break;
                case 1:
                    f.corrupt = true;
                    break;
                case 2:
                    f.lateByte = true;
                    break;
                case 3:
                    f.delayMs = static_cast<std::uint32_t>(Draw(260, 700));
                    break;
                default:
                    f.forget = true;
                    break;
            }
            return f;
        };
        unit.sim.SetFaults(faults);
    }

    void Trace(Unit& unit) {
        unit.sim.OnCommand([&unit](const std::string& line) {
            if (std::getenv("Z9_TRACE") != nullptr) {
                std::fprintf(stderr, "%04X %s\n", unit.Serial(), line.c_str());
            }
        });
    }

    std::optional<Connection> Connect(Unit& unit) {
        paused_ = true;
        auto port = std::make_unique<ConnectionPort>(unit.line);
        DeviceIdentity identity;
        const bool ok = Identify(*port, identity, unit.line.Ticks()).Ok();
        paused_ = false;
        if (!ok) {
            return std::nullopt;
        }
        return Connection{std::move(port), identity, &unit.line.Ticks()};
    }

    // Most reconnects find the same unit again; some another unit, some none at all.
    std::optional<Connection> Reconnect() {
        const int draw = Draw(1, 20);
        if (draw <= 2) {
            return std::nullopt;
        }
        return Connect(draw <= 4 ? *b_ : *a_);
    }

    Unit* Connected() {
        if (!session_->IsConnected()) {
            return nullptr;
        }
        return session_->Identity().serial == a_->Serial() ? a_.get() : b_.get();
    }

    // After another unit answered, the tab shows its job; or, when that unit was lost too while
    // its job was read and nobody came back, nothing at all.
    void ExpectShownJobIsTheNewUnits(const char* what) {
        if (!session_->IsConnected()) {
            EXPECT_EQ(session_->Panel(), nullptr) << what;
            panelFrom_ = -1;
            return;
        }
        ExpectShownJobIsTheUnits(what);
    }

    void ExpectShownJobIsTheUnits(const char* what) {
        touched_.fill(false);  // a job read afresh: nothing of the user's is pending
        wholeJobPending_ = false;
        Unit* unit = Connected();
        ASSERT_NE(unit, nullptr) << what;
        ASSERT_NE(session_->Panel(), nullptr) << what;
        EXPECT_EQ(session_->Panel()->Record(),
                  AsLoaded(JobOf(unit->sim.Memory(), session_->JobIndex())))
            << what << ": the panel shows the job of the unit it came from";
        panelFrom_ = unit->Serial();
    }

    // A write-back's outcome against what the units hold and received. `mine`: the offsets the
    // user changed, which are never taken from the unit; `writable`: where a write may go (a
    // write anywhere else breaks the rule): `mine`, or every byte while a whole job loaded has
    // not got through; nullptr for either: any.
    void CheckWriteBack(const WriteBackResult& result, JobRecord panel, int jobIndex,
                        const std::array<bool, JobRecordSize>* mine,
                        const std::array<bool, JobRecordSize>* writable) {
        for (Unit* unit : {a_.get(), b_.get()}) {
            for (const Write& write : unit->writes) {
                if (write.operation != operation_) {
                    continue;
                }
                EXPECT_EQ(write.panelFrom, unit->Serial()) << "another unit's job written";
                EXPECT_EQ(write.address / PageSize, static_cast<unsigned>(jobIndex + FirstJobPage))
                    << "a byte outside the job's slot";
                EXPECT_EQ(write.value, panel[write.address % PageSize]);
                EXPECT_TRUE(writable == nullptr || (*writable)[write.address % PageSize])
                    << "offset " << write.address % PageSize
                    << " was written, but the user did not change it";
            }
        }
        if (result.outcome == SessionOutcome::Done ||
            result.outcome == SessionOutcome::VerifyFailed) {
            // The panel took the unit's own changes: compare with it as it is now.
            ASSERT_NE(session_->Panel(), nullptr);
            for (const ByteChange& taken : result.takenFromUnit) {
                EXPECT_TRUE(mine == nullptr || !(*mine)[taken.address % PageSize])
                    << "a byte the user changed was taken from the unit";
            }
            panel = session_->Panel()->Record();
        }
        switch (result.outcome) {
            case SessionOutcome::Done: {
                Unit* unit = Connected();
                ASSERT_NE(unit, nullptr);
                // Without a change of the user's the pass sends nothing, not even a read: what
                // the unit changed by itself is not known yet.
                if (mine == nullptr || std::find(mine->begin(), mine->end(), true) != mine->end()) {
                    EXPECT_EQ(JobOf(unit->sim.Memory(), jobIndex), panel)
                        << "a write-back reported done, yet the unit differs";
                }
                break;
            }
            case SessionOutcome::VerifyFailed: {
                Unit* unit = Connected();
                ASSERT_NE(unit, nullptr);
                const JobRecord onUnit = JobOf(unit->sim.Memory(), jobIndex);
                int differing = 0;
                for (int i = 0; i < PageSize; ++i) {
                    differing +=
                        onUnit[static_cast<std::size_t>(i)] != panel[static_cast<std::size_t>(i)];
                }
                EXPECT_EQ(result.mismatched, differing);
                EXPECT_GT(differing, 0);
                break;
            }
            case SessionOutcome::DifferentUnit:
                ExpectShownJobIsTheNewUnits("after another unit answered");
                break;
            case SessionOutcome::GaveUp:
                EXPECT_FALSE(session_->IsConnected());
                break;
            case SessionOutcome::Interrupted:
                EXPECT_TRUE(StopRequested());
                EXPECT_NE(session_->Panel(), nullptr);
                break;
            default:
                ADD_FAILURE() << SessionOutcomeText(result.outcome);
        }
    }

    void ShowJob() {
        const int job = Draw(0, JobCount - 1);
        const ShowResult shown = session_->ShowSelectedJob(job);
        if (shown.outcome == SessionOutcome::Done) {
            ExpectShownJobIsTheUnits("show");
        } else {
            EXPECT_EQ(shown.outcome, SessionOutcome::GaveUp);
            EXPECT_EQ(session_->Panel(), nullptr);
            panelFrom_ = -1;
        }
    }

    // An edit of the job's text lines, or a whole job from a file, then the write-back.
    void ChangeAndWriteBack(bool wholeJob) {
        if (session_->Panel() == nullptr) {
            return;
        }
        JobRecord record = session_->Panel()->Record();
        if (wholeJob) {
            record = JobOf(sim::SampleImage(), Draw(0, JobCount - 1));
        } else if (Draw(1, 4) == 1) {
            // A text that holds a whole identify answer: a page answer that comes late must
            // not pass for identify's while the line is brought back in step.
            std::uint8_t frame[InfoAnswerLength] = {'Z', '9',  '_',  'I',      'N', 'F', 'O',
                                                    23,  0x3F, 0x0A, UnitKind, 0,   0};
            SetChecksum(frame, sizeof frame);
            const int at = Draw(job::TextLine1, JobRecordSize - InfoAnswerLength);
            std::copy(std::begin(frame), std::end(frame), record.begin() + at);
        } else {
            for (int i = Draw(1, 6); i > 0; --i) {
                record[static_cast<std::size_t>(Draw(job::TextLine1, JobRecordSize - 1))] =
                    static_cast<std::uint8_t>(Draw('A', 'Z'));
            }
        }
        // What the session knew of the unit before: the bytes the user changes are where the
        // panel leaves it.
        const JobRecord base = session_->UnitPage();
        ASSERT_TRUE(session_->SetJob(record, wholeJob ? OperationJobLoad : OperationEdit));
        const JobRecord panel = session_->Panel()->Record();
        // The bytes the user's edits touched and a read has not yet found on the unit since
        // the job was read: a whole job loaded is the user's in every byte until a pass gets
        // it through.
        wholeJobPending_ = wholeJobPending_ || wholeJob;
        for (std::size_t i = 0; i < JobRecordSize; ++i) {
            touched_[i] = touched_[i] || panel[i] != base[i];
        }
        const std::array<bool, JobRecordSize> mine = touched_;
        std::array<bool, JobRecordSize> writable = touched_;
        if (wholeJobPending_) {
            writable.fill(true);
        }
        const int jobIndex = session_->JobIndex();
        const WriteBackResult result = session_->WriteBackJob();
        if (result.outcome == SessionOutcome::Done) {
            touched_.fill(false);
            wholeJobPending_ = false;
        } else if (session_->Panel() != nullptr) {
            // A byte the unit was read to hold as the user wants it is through, a whole job's
            // too: what the unit changes there afterwards is the unit's.
            for (std::size_t i = 0; i < JobRecordSize; ++i) {
                touched_[i] = touched_[i] && session_->UnitPage()[i] != panel[i];
            }
        }
        CheckWriteBack(result, panel, jobIndex, &mine, &writable);
        if (session_->Panel() == nullptr) {
            panelFrom_ = -1;
        }
    }

    // The unit changes a few bytes by itself: mostly in the shown job's texts, sometimes in
    // another page.
    void ChangeOnTheUnit() {
        Unit* unit = Connected();
        if (unit == nullptr) {
            return;
        }
        const int page = session_->Panel() != nullptr && Draw(0, 3) > 0
                             ? session_->JobIndex() + FirstJobPage
                             : Draw(FirstJobPage, EepromPages - 1);
        for (int i = Draw(1, 3); i > 0; --i) {
            unit->sim.Memory()[static_cast<std::size_t>(page * PageSize +
                                                        Draw(job::TextLine1, JobRecordSize - 1))] =
                static_cast<std::uint8_t>(Draw('a', 'z'));
        }
    }

    void Backup() {
        const BackupResult backup = session_->Backup();
        if (backup.outcome == SessionOutcome::Done) {
            Unit* unit = Connected();
            ASSERT_NE(unit, nullptr);
            for (int page = 0; page < EepromPages; ++page) {
                EXPECT_TRUE(std::equal(backup.image.begin() + page * PageSize,
                                       backup.image.begin() + (page + 1) * PageSize,
                                       unit->sim.Memory().begin() + page * PageSize))
                    << "page " << page << " of the image is not the unit's";
            }
        } else if (backup.outcome == SessionOutcome::DifferentUnit) {
            if (session_->JobIndex() >= 0) {  // else no job was ever shown
                ExpectShownJobIsTheNewUnits("backup ended by another unit");
            }
        } else {
            EXPECT_EQ(backup.outcome, SessionOutcome::GaveUp);
        }
    }

    void Restore() {
        Unit* unit = Connected();
        if (unit == nullptr) {
            return;  // restore never reconnects
        }
        const sim::Eeprom before = unit->sim.Memory();
        EepromImage file = before;
        for (int i = Draw(1, 30); i > 0; --i) {
            file[static_cast<std::size_t>(Draw(0, EepromSize - 1))] ^=
                static_cast<std::uint8_t>(Draw(1, 255));
        }
        const RestoreResult result = session_->Restore(file);
        const sim::Eeprom& after = unit->sim.Memory();
        if (result.outcome == SessionOutcome::Done) {
            EXPECT_EQ(after, file) << "a restore reported done leaves the unit equal to the file";
        } else {
            for (std::size_t at = 0; at < after.size(); ++at) {
                EXPECT_TRUE(after[at] == before[at] || after[at] == file[at])
                    << "address " << at << " is neither the unit's old byte nor the file's";
            }
        }
        Unit* other = unit == a_.get() ? b_.get() : a_.get();
        for (const Write& write : other->writes) {
            EXPECT_NE(write.operation, operation_) << "a restore reached another unit";
        }
        // The panel, if any, is no longer what the unit holds: show the job again.
        if (session_->Panel() != nullptr) {
            session_->ShowSelectedJob();
            if (session_->Panel() != nullptr) {
                ExpectShownJobIsTheUnits("after a restore");
            }
        }
    }

    // Every byte the units stored during this operation is in their change record.
    void ExpectStoredBytesRecorded() {
        for (Unit* unit : {a_.get(), b_.get()}) {
            std::vector<ByteChange> recorded;
            for (const ChangeEntry& entry : ReadChangeLog(log_->PathFor(unit->Serial()))) {
                recorded.insert(recorded.end(), entry.bytes.begin(), entry.bytes.end());
            }
            for (const Write& write : unit->writes) {
                if (write.operation != operation_) {
                    continue;
                }
                const auto same = [&write](const ByteChange& byte) {
                    return byte.address == write.address && byte.after == write.value;
                };
                EXPECT_TRUE(std::any_of(recorded.begin(), recorded.end(), same))
                    << "address " << write.address << " of " << unit->Serial()
                    << " is not in the change record";
            }
        }
    }

    std::mt19937 rng_;
    test::TempDir dir_;
    std::shared_ptr<ChangeLog> log_ = std::make_shared<ChangeLog>(dir_ / "log");
    int stopAfter_ = 0;  // stored bytes until a stop is requested; 0: none
    std::unique_ptr<Unit> a_;
    std::unique_ptr<Unit> b_;
    std::unique_ptr<UnitSession> session_;
    bool paused_ = false;
    int panelFrom_ = -1;
    std::array<bool, JobRecordSize> touched_{};  // of the shown job, by offset
    bool wholeJobPending_ = false;
    int operation_ = 0;
};

TEST_P(SessionSequences, NoFalseSuccessAndNoMixedJobs) {
    auto first = Connect(*a_);
    ASSERT_TRUE(first.has_value());
    session_ = std::make_unique<UnitSession>(std::move(*first), [this] { return Reconnect(); });
    session_->SetChangeLog(
        log_, [](const std::string& why) { ADD_FAILURE() << "not recorded: " << why; });
    std::string trail;
    for (operation_ = 1; operation_ <= 24; ++operation_) {
        const int kind = Draw(0, 6);
        trail += " " + std::to_string(kind);
        if (std::getenv("Z9_TRACE") != nullptr) {
            std::fprintf(stderr, "-- operation %d: %d\n", operation_, kind);
        }
        SCOPED_TRACE("seed " + std::to_string(GetParam()) + ", operations" + trail);
        stopAfter_ = Draw(1, 8) == 1 ? Draw(1, 12) : 0;
        switch (kind) {
            case 0:
                ShowJob();
                break;
            case 1:
            case 2:
                ChangeAndWriteBack(false);
                break;
            case 3:
                ChangeAndWriteBack(true);
                break;
            case 4:
                Backup();
                break;
            case 5:
                Restore();
                break;
            default:
                ChangeOnTheUnit();
                break;
        }
        ExpectStoredBytesRecorded();
        stopAfter_ = 0;
        ClearStopRequest();
        if (HasFatalFailure()) {
            return;
        }
        if (!session_->IsConnected() && Draw(0, 1) == 0) {
            ShowJob();  // the user tries again
        }
    }
}

// Z9_SEQUENCE_SEEDS=N runs seeds 1..N (400 by default, a fraction of a second).
std::uint32_t SeedCount() {
    const char* text = std::getenv("Z9_SEQUENCE_SEEDS");
    return text != nullptr && std::atoi(text) > 0 ? static_cast<std::uint32_t>(std::atoi(text))
                                                  : 400u;
}

INSTANTIATE_TEST_SUITE_P(Seeds, SessionSequences, ::testing::Range(1u, SeedCount() + 1));

}  // namespace
}  // namespace z9
