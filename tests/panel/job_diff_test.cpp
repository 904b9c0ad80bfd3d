// The job diff as the technician reads it: labels, phase columns, shown values, stray bytes.

#include "panel/job_diff.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "model/job_record.h"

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
        {"phase cell, metric", job::WireSpeed + 1, 130, true, "Wire feed 1 [P2]: 10.0 -> 13.0"},
        {"phase cell, imperial", job::WireSpeed + 1, 130, false, "Wire feed 1 [P2]: 400 -> 520"},
        {"start column", job::WireSpeed, 81, true, "Wire feed 1 [Start]: 8.0 -> 8.1"},
        {"correction around zero", job::VoltageCorrection, 124, true,
         "Correction [Start]: 0.0 -> -0.2"},
        {"choice value", job::Flags39, 1, true, "Water pump: OFF -> ON"},
        {"no phase", job::WireDiameter, 11, true, "Diameter: 1.0 -> 1.1"},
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

TEST(JobDiff, SeveralChangesInTableOrderAndTextLinesByNumber) {
    JobRecord b = IPulsJob();
    b[job::WireSpeed + 1] = 130;
    b[job::WireSpeed + 6] = 210;
    SetText(b, job::TextLine(0), job::TextLineLength, "Frame weld B");
    EXPECT_EQ(Lines(IPulsJob(), b), (std::vector<std::string>{
                                        "Text line 1: Frame weld A -> Frame weld B",
                                        "Wire feed 1 [P2]: 10.0 -> 13.0",
                                        "Wire feed 1 [P7]: 20.0 -> 21.0",
                                    }));
}

TEST(JobDiff, ProcessChangeIsOneLine) {
    JobRecord b = IPulsJob();
    b[job::ProcessCode] = ProcessMigMagM;
    b[job::WireSpeed] = 99;
    const auto differences = DiffJobs(IPulsJob(), b, true);
    ASSERT_EQ(differences.size(), 1u);
    EXPECT_EQ(differences[0].kind, JobDifference::Kind::Process);
    EXPECT_EQ(FormatJobDifference(differences[0]), "process: I-Puls -> MIG/MAGm");
}

// Rules applied on loading count, as the panel would hold the job: a byte that the rules force
// back is no difference.
TEST(JobDiff, ComparesTheJobsAsThePanelHoldsThem) {
    JobRecord b = IPulsJob();
    b[job::PhaseMask31] = 0x00;  // forced to 0x7F on loading
    EXPECT_TRUE(DiffJobs(IPulsJob(), b, true).empty());
}

}  // namespace
}  // namespace z9
