// The job diff as the technician reads it: labels, phase columns, shown values, stray bytes.

#include "core/panel/job_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/model/job_record.h"
#include "core/model/texts.h"

#include "support/records.h"

namespace z9 {
namespace {

using test::SetBytes;
using test::SetText;

// An I-Puls job with pulse data, as the unit holds one.
JobRecord IPulsJob() {
    return test::IPulsRecord("Frame weld A");
}

std::vector<std::string> Lines(const JobRecord& a, const JobRecord& b, bool metric = true) {
    std::vector<std::string> lines;
    for (const auto& difference : DiffJobs(a, b, metric)) {
        lines.push_back(FormatJobDifference(difference));
    }
    return lines;
}

TEST(JobDiff, SameJobHasNoDifferences) {
    EXPECT_TRUE(DiffJobs(IPulsJob(), IPulsJob(), true).empty());
}

// One change per case, each read back the way the panel shows it.
TEST(JobDiff, OneLinePerShownValueWithLabelPhaseAndBothValues) {
    struct Case {
        const char* name;
        int offset;
        int value;
        bool metric;
        const char* line;
    };
    const Case cases[] = {
        {"phase cell, metric", job::WireSpeed + 1, 130, true,
         "Wire feed 1 [P2]: 10.0 -> 13.0 m/min"},
        {"phase cell, imperial", job::WireSpeed + 1, 130, false,
         "Wire feed 1 [P2]: 400 -> 520 inch/min"},
        {"start column", job::WireSpeed, 81, true, "Wire feed 1 [Start]: 8.0 -> 8.1 m/min"},
        {"correction around zero", job::VoltageCorrection, 124, true,
         "Correction (V) [Start]: 0.0 -> -0.2 V"},
        {"choice value", job::Flags39, 1, true, "Water pump: OFF -> ON"},
        {"no phase", job::WireDiameter, 11, true, "Diameter: 1.0 -> 1.1 mm"},
        {"a byte that no row shows", job::IgnitionPulseTime + 2, 0x10, true,
         "byte 9: 0x28 -> 0x10"},
        {"a phase the job does not use", job::WireSpeed + 3, 1, true, "byte 19: 0x00 -> 0x01"},
    };
    for (const auto& c : cases) {
        JobRecord changed = IPulsJob();
        changed[static_cast<std::size_t>(c.offset)] = static_cast<std::uint8_t>(c.value);
        EXPECT_EQ(Lines(IPulsJob(), changed, c.metric), std::vector<std::string>{c.line}) << c.name;
    }
}

// A value only one of the panels shows (another process has other rows): the unit goes with
// the side that shows it and the other side is a bare "-" (never "- ms").
TEST(JobDiff, AValueOnlyOneSideShowsHasItsUnitOnThatSide) {
    JobRecord tig = IPulsJob();
    tig[job::ProcessCode] = ProcessTigDc;
    const auto lines = Lines(IPulsJob(), tig);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Wire feed 1 [P2]: 10.0 m/min -> -"),
              lines.end())
        << testing::PrintToString(lines);
    const auto back = Lines(tig, IPulsJob());
    EXPECT_NE(std::find(back.begin(), back.end(), "Wire feed 1 [P2]: - -> 10.0 m/min"), back.end())
        << testing::PrintToString(back);
    for (const std::string& line : lines) {
        const std::size_t hidden = line.find("-> -");
        EXPECT_TRUE(hidden == std::string::npos || hidden + 4 == line.size()) << line;
    }
}

TEST(JobDiff, SeveralChangesInTableOrderAndTheJobName) {
    JobRecord b = IPulsJob();
    b[job::WireSpeed + 1] = 130;
    b[job::WireSpeed + 6] = 210;
    SetText(b, job::TextLine(0), job::TextLineLength, "Frame weld B");
    EXPECT_EQ(Lines(IPulsJob(), b), (std::vector<std::string>{
                                        "Job name: Frame weld A -> Frame weld B",
                                        "Wire feed 1 [P2]: 10.0 -> 13.0 m/min",
                                        "Wire feed 1 [P7]: 20.0 -> 21.0 m/min",
                                    }));
}

// Another process lays out other rows: the process line, then every value whose text
// differs, matched by name across the two panels.
TEST(JobDiff, ProcessChangeListsTheDifferingValuesAfterIt) {
    JobRecord b = IPulsJob();
    b[job::ProcessCode] = ProcessMigMagM;
    b[job::WireSpeed] = 99;
    const auto lines = Lines(IPulsJob(), b);
    ASSERT_GT(lines.size(), 1u);
    EXPECT_EQ(lines[0], "process: I-Puls -> MIG/MAGm");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Wire feed 1 [Start]: 8.0 -> 9.9 m/min"),
              lines.end())
        << testing::PrintToString(lines);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("byte "); }),
              0);
}

// A slot cleared to a blank record has no process: "(empty)" in the reader's language.
TEST(JobDiff, ABlankSlotsProcessIsEmptyInEitherLanguage) {
    const JobRecord blank = BlankRecord();
    EXPECT_EQ(Lines(IPulsJob(), blank).at(0), "process: I-Puls -> (empty)");
    const LanguageScope german(Language::German);
    EXPECT_TRUE(Lines(IPulsJob(), blank).at(0).ends_with(": I-Puls -> (leer)"))
        << Lines(IPulsJob(), blank).at(0);
}

// Names that stay the same whatever the job holds: a choice that heads its line is named by
// the text under which the line's values show, and rows of one label and phase carry their
// unit.
TEST(JobDiff, NamesAreTheSameInBothJobs) {
    JobRecord noWire = test::TigRecord();
    noWire[job::WireDiameter] = 0;  // "no wire": the wire speeds are not shown
    JobRecord wire = test::TigRecord();
    const auto lines = Lines(noWire, wire);
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_FALSE(line.starts_with("no wire")) << line;
        EXPECT_FALSE(line.starts_with("PT_")) << line;
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Wire feed: no wire -> Wire feed"), lines.end())
        << testing::PrintToString(lines);
}

// One byte of a job changed; the diff must show it as one value of the row that shows the byte.
struct ShownValueCase {
    const char* name;
    const JobRecord& job;
    int offset;
    int value;
    const char* phase;
    const char* before;
    const char* after;
};

void ExpectOneShownValue(const ShownValueCase& c) {
    SCOPED_TRACE(c.name);
    JobRecord changed = c.job;
    changed[static_cast<std::size_t>(c.offset)] = static_cast<std::uint8_t>(c.value);
    const auto differences = DiffJobs(c.job, changed, true);
    ASSERT_EQ(differences.size(), 1u) << testing::PrintToString(Lines(c.job, changed));
    EXPECT_EQ(differences[0].kind, JobDifference::Kind::Value);
    EXPECT_EQ(differences[0].offset, c.offset);
    EXPECT_EQ(differences[0].phase, c.phase);
    EXPECT_EQ(differences[0].before, c.before);
    EXPECT_EQ(differences[0].after, c.after);
}

// Phase cells whose byte is not the row's offset: the characteristic slope (167 + phase) and
// the pulse corrections (87 + phase, 167 + phase). The shown value accounts for its byte; a
// wrong byte rule would list the change as a stray byte next to it, or in place of it.
TEST(JobDiff, PhaseCellsAccountForTheirOwnByte) {
    JobRecord expert = IPulsJob();
    expert[job::UserLevel] = 1;  // the slope and correction rows are expert rows
    JobRecord uPuls = expert;
    uPuls[job::ProcessCode] = ProcessUPuls;
    uPuls[job::PulseDataFlags] = pulse::ForProcess4;
    uPuls[job::MaterialPermissions] = permit::Process4;
    const ShownValueCase cases[] = {
        // 0.04 V/100A steps: 25 -> 1.00, 30 -> 1.20; 50 -> 2.00.
        {"slope P2", expert, job::PhaseByte(job::CharSlope, 2), 30, "P2", "1.00", "1.20"},
        {"slope start", expert, job::CharSlope, 30, "Start", "2.00", "1.20"},
        {"slope P7", expert, job::PhaseByte(job::CharSlope, 7), 75, "P7", "2.00", "3.00"},
        // 2 A around 125: 140 -> 30, 130 -> 10.
        {"base current correction P2", expert, job::PhaseByte(job::BaseCurrent, 2), 130, "P2", "30",
         "10"},
        {"base current correction start", expert, job::BaseCurrent, 100, "Start", "0", "-50"},
        // 0.1 ms around 125: 25 -> -10.0, 130 -> 0.5.
        {"base time correction P2", uPuls, job::PhaseByte(job::BaseCurrentTime, 2), 130, "P2",
         "-10.0", "0.5"},
    };
    for (const auto& c : cases) {
        ExpectOneShownValue(c);
    }
}

// Without pulse data the base current and base time cells show their stored byte (limited to
// 5..250 and 10..250) and the corrections are hidden: a change is a shown value, not a stray
// byte.
TEST(JobDiff, BaseValuesWithoutPulseDataAreShownValues) {
    JobRecord plain = IPulsJob();
    plain[job::UserLevel] = 1;
    plain[job::PulseDataFlags] = NoPulseData;
    JobRecord uPlain = plain;
    uPlain[job::ProcessCode] = ProcessUPuls;
    const ShownValueCase cases[] = {
        // 2 A steps: 140 -> 280, 130 -> 260; 0.1 ms: 25 -> 2.5, 130 -> 13.0.
        {"base current P2", plain, job::PhaseByte(job::BaseCurrent, 2), 130, "P2", "280", "260"},
        {"base time P2", uPlain, job::PhaseByte(job::BaseCurrentTime, 2), 130, "P2", "2.5", "13.0"},
    };
    for (const auto& c : cases) {
        ExpectOneShownValue(c);
    }
}

// With a pulse line the base current is computed and its correction shows the byte: the
// computed cell is left out, the correction accounts for the byte.
TEST(JobDiff, BaseCurrentFromAPulseLineIsListedByItsCorrectionOnly) {
    JobRecord expert = IPulsJob();
    expert[job::UserLevel] = 1;
    JobRecord changed = expert;
    changed[job::PhaseByte(job::BaseCurrent, 2)] = 130;
    EXPECT_EQ(Lines(expert, changed), std::vector<std::string>{"Correction (A) [P2]: 30 -> 10 A"});
}

// A value is named by the cell that heads its own line, never by a unit cell that ends another
// block's line on the same grid line ("m/min" of "Wire in speed" beside the slopes, "Gas"
// beside the TIG wire speeds).
TEST(JobDiff, ValuesAreNamedByTheHeadOfTheirOwnLine) {
    JobRecord expert = IPulsJob();
    expert[job::UserLevel] = 1;
    JobRecord tig = expert;
    tig[job::ProcessCode] = ProcessTigDc;
    tig[job::PulseDataFlags] = NoPulseData;
    struct Case {
        const char* name;
        const JobRecord& job;
        int offset;
        int value;
        const char* line;
    };
    const Case cases[] = {
        // 0.04 V/100A steps: 25 -> 1.00, 30 -> 1.20.
        {"slope", expert, job::PhaseByte(job::CharSlope, 2), 30,
         "Char. (Manual) [P2]: 1.00 -> 1.20 V/100A"},
        // The cold wire cell heads the TIG wire speeds (diameter 1.0: "Wire feed").
        {"TIG wire speed", tig, job::PhaseByte(job::WireSpeed, 2), 130,
         "Wire feed [P2]: 10.0 -> 13.0 m/min"},
        {"a label with a unit after it", expert, job::WireCreepSpeed, 40,
         "Wire in speed: 3.0 -> 4.0 m/min"},
        {"a label with no unit", expert, job::Flags39, 1, "Water pump: OFF -> ON"},
    };
    for (const auto& c : cases) {
        JobRecord changed = c.job;
        changed[static_cast<std::size_t>(c.offset)] = static_cast<std::uint8_t>(c.value);
        EXPECT_EQ(Lines(c.job, changed), std::vector<std::string>{c.line}) << c.name;
    }
}

// Rules applied on loading count, as the panel would hold the job: a byte that the rules force
// back is no difference.
TEST(JobDiff, ComparesTheJobsAsThePanelHoldsThem) {
    JobRecord b = IPulsJob();
    b[job::PhaseMask31] = 0x00;  // forced to 0x7F on loading
    EXPECT_TRUE(DiffJobs(IPulsJob(), b, true).empty());
}

// ---- Taking only some of the differences ----

std::vector<std::string> FormattedLines(const std::vector<JobDifference>& differences) {
    std::vector<std::string> lines;
    for (const auto& difference : differences) {
        lines.push_back(FormatJobDifference(difference));
    }
    return lines;
}

// Three values differ; two are ticked: exactly those two are taken, and the rules add nothing.
TEST(ChosenDifferences, TwoOfThreeValuesAreTakenAndNoMore) {
    JobRecord b = IPulsJob();
    b[job::WireSpeed + 1] = 130;
    b[job::WireSpeed + 6] = 210;
    SetText(b, job::TextLine(0), job::TextLineLength, "Frame weld B");
    const std::vector<JobDifference> differences = DiffJobs(IPulsJob(), b, true);
    ASSERT_EQ(differences.size(), 3u);  // name, P2, P7
    const ChosenJob chosen =
        ApplyChosenDifferences(IPulsJob(), b, differences, {true, false, true}, true);
    JobRecord expected = IPulsJob();
    expected[job::WireSpeed + 6] = 210;
    SetText(expected, job::TextLine(0), job::TextLineLength, "Frame weld B");
    EXPECT_TRUE(DiffJobs(expected, chosen.record, true).empty())
        << testing::PrintToString(Lines(expected, chosen.record));
    EXPECT_EQ(chosen.record[job::WireSpeed + 1], 100);  // 10.0 m/min, as before
    EXPECT_TRUE(chosen.added.empty()) << testing::PrintToString(FormattedLines(chosen.added));
    // None ticked: the job stays; all ticked: the other job.
    EXPECT_TRUE(DiffJobs(IPulsJob(),
                         ApplyChosenDifferences(IPulsJob(), b, differences, {}, true).record, true)
                    .empty());
    EXPECT_TRUE(
        DiffJobs(
            b, ApplyChosenDifferences(IPulsJob(), b, differences, {true, true, true}, true).record,
            true)
            .empty());
}

// The rules run on the result and what they change beyond the ticked values is listed: P3
// continuing with phase 5 puts phases 4 and 5 in use, even though the phase enable byte (a
// byte no value shows) was left unticked.
TEST(ChosenDifferences, WhatTheRulesAddIsListed) {
    JobRecord a = IPulsJob();
    a[job::PhaseEnable] = 0x07;  // phases 1..3
    a[job::PhaseByte(job::NextPhase, 3)] = 0;
    JobRecord b = a;
    b[job::PhaseByte(job::NextPhase, 3)] = 5;
    b[job::PhaseEnable] = 0x1F;  // and the rules' consequence, as the other job holds it
    const std::vector<JobDifference> differences = DiffJobs(a, b, true);
    std::vector<bool> chosen(differences.size(), false);
    std::size_t next = differences.size();
    for (std::size_t i = 0; i < differences.size(); ++i) {
        if (differences[i].offset == job::PhaseByte(job::NextPhase, 3)) {
            next = i;
        }
    }
    ASSERT_LT(next, differences.size()) << testing::PrintToString(FormattedLines(differences));
    chosen[next] = true;
    const ChosenJob result = ApplyChosenDifferences(a, b, differences, chosen, true);
    EXPECT_EQ(result.record[job::PhaseByte(job::NextPhase, 3)], 5);
    EXPECT_EQ(result.record[job::PhaseEnable], 0x1F);
    // Everything but the ticked value is the rules' doing, and it is what the other job shows.
    std::vector<JobDifference> unticked;
    for (std::size_t i = 0; i < differences.size(); ++i) {
        if (i != next) {
            unticked.push_back(differences[i]);
        }
    }
    ASSERT_FALSE(unticked.empty());
    EXPECT_EQ(FormattedLines(result.added), FormattedLines(unticked));
}

// A process change stands for the whole job: ticked, the slot gets the other job; unticked,
// nothing.
TEST(ChosenDifferences, AProcessChangeIsTheWholeJob) {
    JobRecord b = IPulsJob();
    b[job::ProcessCode] = ProcessMigMagM;
    b[job::WireSpeed] = 99;
    const std::vector<JobDifference> differences = DiffJobs(IPulsJob(), b, true);
    ASSERT_EQ(differences.front().kind, JobDifference::Kind::Process);
    ASSERT_GT(differences.size(), 1u);  // the values listed after it
    std::vector<bool> chosen(differences.size(), false);
    chosen[0] = true;
    const ChosenJob whole = ApplyChosenDifferences(IPulsJob(), b, differences, chosen, true);
    EXPECT_EQ(whole.record[job::ProcessCode], ProcessMigMagM);
    EXPECT_TRUE(DiffJobs(b, whole.record, true).empty());
    // The values listed after the process go with it: nothing is the rules' addition.
    EXPECT_TRUE(whole.added.empty()) << testing::PrintToString(FormattedLines(whole.added));
    chosen[0] = false;
    EXPECT_TRUE(DiffJobs(IPulsJob(),
                         ApplyChosenDifferences(IPulsJob(), b, differences, chosen, true).record,
                         true)
                    .empty());
}

}  // namespace
}  // namespace z9
