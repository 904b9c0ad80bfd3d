// The rules on every record the tool meets in practice: the fourteen sample jobs, erased pages
// and zeroed pages, each under every process. Nothing may crash, and a record that went
// through the rules once must come out of a second pass unchanged, since the rules run after
// every load and every change and the unit would otherwise be written to for nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/model/job_record.h"
#include "core/model/panel_model.h"
#include "core/model/rules.h"

#include "support/sample_jobs.h"

namespace z9 {
namespace {

struct NamedRecord {
    std::string name;
    JobRecord record;
};

// Processes put into byte 14: every valid one and the blank record's.
constexpr int Processes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, NoProcess};

std::vector<NamedRecord> SampleJobs() {
    std::vector<NamedRecord> jobs;
    for (int j = 0; j < JobCount; ++j) {
        jobs.push_back({"sample job " + std::to_string(j), test::SampleJob(j)});
    }
    return jobs;
}

// The sample jobs as stored, then every sample job, an erased and a zeroed page with each
// process in byte 14.
std::vector<NamedRecord> AllRecords() {
    std::vector<NamedRecord> records = SampleJobs();
    std::vector<NamedRecord> pages = records;
    JobRecord erased;
    erased.fill(0xFF);
    pages.push_back({"erased page", erased});
    pages.push_back({"zero page", JobRecord{}});
    for (const NamedRecord& page : pages) {
        for (const int process : Processes) {
            NamedRecord r = page;
            r.name += ", process " + std::to_string(process);
            r.record[job::ProcessCode] = static_cast<std::uint8_t>(process);
            records.push_back(r);
        }
    }
    return records;
}

// Byte offsets where two records differ, for a readable failure.
std::string Differences(const JobRecord& a, const JobRecord& b) {
    std::string text;
    for (int i = 0; i < JobRecordSize; ++i) {
        if (a[i] != b[i]) {
            text += " [" + std::to_string(i) + "] " + std::to_string(a[i]) + "->" +
                    std::to_string(b[i]);
        }
    }
    return text.empty() ? " none" : text;
}

// The enabled phases (byte 167) form one run from phase 1 that always holds phases 1 and 2.
bool PhasesFormOneRun(std::uint8_t enabled) {
    const unsigned run = enabled + 1u;  // a run 0b0..01..1 plus one is a power of two
    return (enabled & 0x03) == 0x03 && (run & (run - 1)) == 0;
}

// The model holds `settled`, which no further rule pass may change: a pass as after every
// change, a pass through the rules' own entry point with the model's rows and state words, and
// a reload, as when a written job is read back from the unit (the normalisation and the rules
// with every limit applied again).
void ExpectStable(PanelModel& model, const JobRecord& settled) {
    model.RunRules(true);
    EXPECT_EQ(model.Record(), settled) << "further pass:" << Differences(settled, model.Record());

    JobRecord direct = settled;
    std::vector<std::uint32_t> states;
    for (int row = 0; row < model.RowCount(); ++row) {
        states.push_back(model.RowState(row));
    }
    RunRules(direct, model.ProcessCode(), model.Rows(), states);
    EXPECT_EQ(direct, settled) << "direct pass:" << Differences(settled, direct);

    JobRecord again = settled;
    PanelModel reloaded;
    reloaded.LoadRecord(&again);
    EXPECT_EQ(again, settled) << "normalisation:" << Differences(settled, again);
    EXPECT_EQ(reloaded.Record(), settled) << "reload:" << Differences(settled, reloaded.Record());
}

TEST(RulesRobustness, EveryRecordLoadsAndASecondPassChangesNothing) {
    for (const NamedRecord& r : AllRecords()) {
        SCOPED_TRACE(r.name);
        JobRecord record = r.record;
        PanelModel model;
        model.LoadRecord(&record);
        const JobRecord once = model.Record();
        EXPECT_EQ(once[job::PhaseMask31], 0x7F);
        EXPECT_TRUE(PhasesFormOneRun(once[job::PhaseEnable])) << int{once[job::PhaseEnable]};
        if (model.ProcessCode() != NoProcess) {
            EXPECT_NE(once[job::Flags175] & flags175::Initialised, 0);
        }

        ExpectStable(model, once);
    }
}

// Phase chaining is one ordered pass over the phases: each phase is judged by the next-phase
// byte and enable mask as they are when its turn comes, and the run of enabled phases is
// filled in only at the end. A phase that the fill enables (or a chain that points back to an
// earlier phase) is therefore judged only by the next pass. The rules run after every load and
// change, so the record settles one pass later; these cases pin that down, and the pass after
// it must change nothing.
TEST(RulesRobustness, PhaseChainingSettlesOnePassLater) {
    struct Case {
        const char* name;
        std::uint8_t sequenceMode;
        std::uint8_t enabled;  // byte 167 before the first pass
        int phase;             // whose next-phase byte is set
        std::uint8_t next;
        std::uint8_t enabledOnce, nextOnce;    // after the first pass
        std::uint8_t enabledTwice, nextTwice;  // after the second and every later pass
    };
    static constexpr Case cases[] = {
        // Phase 3 is enabled by the fill after its turn; its chain to phase 6 counts next time.
        {"filled phase chains on", 0, 0x0B, 3, 6, 0x0F, 6, 0x3F, 6},
        // The same phase continuing with itself loses its next phase only next time.
        {"filled phase chains to itself", 0, 0x0B, 3, 3, 0x0F, 3, 0x0F, 0},
        // Sequence mode 3 ends a chain with 8, judged by the byte as it was before the step
        // cleared it: "continues with itself" becomes "none" first and "the end" next time.
        {"self chain in sequence mode 3", 3, 0x03, 1, 1, 0x03, 0, 0x03, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRecord r{};
        r[job::ProcessCode] = ProcessMigMagM;
        r[job::Flags175] = flags175::Initialised;
        r[job::PulseDataFlags] = NoPulseData;
        r[job::SequenceMode] = c.sequenceMode;
        for (int p = 1; p <= PhaseCount; ++p) {
            // Every other phase ends its chain, so only the case's phase matters.
            r[job::PhaseByte(job::NextPhase, p)] = c.sequenceMode == 3 ? 8 : 0;
        }
        r[job::PhaseEnable] = c.enabled;
        const int nextByte = job::PhaseByte(job::NextPhase, c.phase);
        r[nextByte] = c.next;

        RunRules(r, ProcessMigMagM, {}, {});
        EXPECT_EQ(r[job::PhaseEnable], c.enabledOnce);
        EXPECT_EQ(r[nextByte], c.nextOnce);
        RunRules(r, ProcessMigMagM, {}, {});
        EXPECT_EQ(r[job::PhaseEnable], c.enabledTwice);
        EXPECT_EQ(r[nextByte], c.nextTwice);
        const JobRecord settled = r;
        RunRules(r, ProcessMigMagM, {}, {});
        EXPECT_EQ(r, settled) << Differences(settled, r);
    }
}

// ---- Random records ----

// Is every chain of the record settled, as one more pass of phase chaining sees it? An enabled
// phase that continues with itself or with a phase not in use, or (sequence mode 3) a
// next-phase byte of 0, is changed by that pass.
bool ChainsSettled(const JobRecord& r) {
    const auto enabled = [&r](int phase) { return (r[job::PhaseEnable] >> (phase - 1) & 1) != 0; };
    for (int p = 1; p <= PhaseCount; ++p) {
        const int n = r[job::PhaseByte(job::NextPhase, p)];
        if (enabled(p) && n >= 1 && n <= PhaseCount && (n == p || !enabled(n))) {
            return false;
        }
        if (r[job::SequenceMode] == 3 && n == 0) {
            return false;
        }
    }
    return true;
}

// A record of random bytes, with the bytes the rules branch on drawn mostly from the values
// that mean something: a valid process, sequence modes 0..3, next phases 0..9, no pulse data
// half of the time. Raw engine output only: its sequence is the same on every platform.
JobRecord RandomRecord(std::mt19937& engine) {
    const auto below = [&engine](unsigned n) { return static_cast<std::uint8_t>(engine() % n); };
    const auto mostly = [&](unsigned n) { return below(8) != 0 ? below(n) : below(256); };
    JobRecord r;
    for (std::uint8_t& byte : r) {
        byte = below(256);
    }
    r[job::ProcessCode] = mostly(9);
    r[job::SequenceMode] = mostly(4);
    for (int p = 1; p <= PhaseCount; ++p) {
        r[job::PhaseByte(job::NextPhase, p)] = mostly(10);
    }
    if (below(2) == 0) {
        r[job::PulseDataFlags] = NoPulseData;
    }
    return r;
}

// Every loaded record is stable under the rules: a further pass, a pass through the rules' own
// entry point and a reload change nothing. The one exception is phase chaining, which settles
// one pass per chain link later (see PhaseChainingSettlesOnePassLater): while a chain is not
// settled, a pass may change the next-phase bytes and the enable mask, and nothing else.
TEST(RulesRobustness, RandomRecordsAreStableAfterLoading) {
    constexpr std::uint32_t Seed = 20261215;
    constexpr int Records = 4000;
    std::mt19937 engine(Seed);
    int unsettled = 0;
    for (int i = 0; i < Records; ++i) {
        const JobRecord input = RandomRecord(engine);
        SCOPED_TRACE(testing::Message() << "seed " << Seed << ", record " << i);
        JobRecord record = input;
        PanelModel model;
        model.LoadRecord(&record);
        JobRecord settled = model.Record();

        if (!ChainsSettled(settled)) {
            ++unsettled;
            // Each pass settles at least one more link; seven phases bound the chains.
            for (int pass = 0; pass < PhaseCount && !ChainsSettled(settled); ++pass) {
                const JobRecord before = settled;
                model.RunRules(true);
                settled = model.Record();
                for (int k = 0; k < JobRecordSize; ++k) {
                    const bool chainByte = k == job::PhaseEnable ||
                                           (k >= job::NextPhase && k < job::NextPhase + PhaseCount);
                    if (!chainByte) {
                        ASSERT_EQ(settled[k], before[k]) << "pass " << pass + 2 << ", byte " << k;
                    }
                }
            }
            ASSERT_TRUE(ChainsSettled(settled))
                << "chains unsettled after " << PhaseCount << " more passes";
        }

        ExpectStable(model, settled);
        if (HasFailure()) {
            return;  // one record is enough to read
        }
    }
    // The draw must reach the chaining cases, or the exception above is never exercised.
    EXPECT_GT(unsettled, Records / 100);
}

// The simulator's sample jobs are exactly what the panel would write back: loading one changes
// no byte. Tests elsewhere compare with them directly on the strength of this.
TEST(RulesRobustness, SampleJobsAreFixedPointsOfLoading) {
    for (int j = 0; j < JobCount; ++j) {
        EXPECT_EQ(test::AsLoaded(test::SampleJob(j)), test::SampleJob(j)) << "sample job " << j;
    }
}

}  // namespace
}  // namespace z9
