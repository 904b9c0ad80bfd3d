#include "core/session/job_overview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/files/document_file.h"
#include "core/model/texts.h"
#include "core/panel/job_find.h"
#include "core/session/unit_session.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/flaky_port.h"
#include "support/sample_jobs.h"

namespace z9 {
namespace {

EepromImage SampleEeprom() {
    EepromImage image{};
    const sim::Eeprom sample = sim::SampleImage();
    std::copy(sample.begin(), sample.end(), image.begin());
    return image;
}

std::uint8_t& JobByte(EepromImage& image, int jobIndex, int offset) {
    return image[JobByteAddress(jobIndex, offset)];
}

// The sample unit with job 6 given process 5 (which has no panel), job 8 erased and job 9's
// initialised bit (byte 175, 0x80) cleared.
EepromImage MixedImage() {
    EepromImage image = SampleEeprom();
    JobByte(image, 5, job::ProcessCode) = ProcessKfPuls;
    for (int offset = 0; offset < JobRecordSize; ++offset) {
        JobByte(image, 7, offset) = 0xFF;
    }
    JobByte(image, 8, job::Flags175) &= 0x7F;
    return image;
}

struct ExpectedRow {
    SlotState state;
    const char* name;
    const char* process;
    const char* material;
    const char* gas;
    const char* diameter;
    const char* wireFeed;
};

// Worked out from the sample's bytes: the name is bytes 176..195, the process byte 14 (0
// I-Puls, 1 MIG/MAGm, 2 MAG/CO2, 3 TIG-DC, 4 U-Puls, 6 TIG-Puls, 7 TIG-AC), a MIG job's gas
// bytes 128..135 and material 136..143, a TIG job's material bytes 0..7 and gas 112..119, the
// diameter byte 11 in tenths of a millimetre and the P2 wire feed byte 17 in tenths of m/min.
// Job 10 welds P2 in sequence mode 1 (byte 15): "CV". TIG jobs 11..13 have no cold wire (byte
// 11 is 0), so no material, diameter or wire feed is shown.
const ExpectedRow SampleRows[JobCount] = {
    {SlotState::Job, "Stahl 1.0 MAG", "MIG/MAGm", "FE   1-L", "Ar>9%CO2", "1.0 mm", "7.5 m/min"},
    {SlotState::Job, "Stahl 1.2 CO2", "MAG/CO2", "FE   2-S", "100%CO2", "1.2 mm", "9.5 m/min"},
    {SlotState::Job, "CrNi 1.0 I-Puls", "I-Puls", "IM02 1.0", "Ar+O2", "1.0 mm", "7.0 m/min"},
    {SlotState::Job, "CrNi 1.2 I-Puls", "I-Puls", "IM01 1.2", "Ar+O+CO2", "1.2 mm", "8.5 m/min"},
    {SlotState::Job, "Alu 1.2 U-Puls", "U-Puls", "KU01 1.2", "99.999Ar", "1.2 mm", "9.0 m/min"},
    {SlotState::Job, "AlSi 1.0 U-Puls", "KF-Puls", "", "", "", ""},
    {SlotState::Job, "Stahl 0.8 Blech", "MIG/MAGm", "FE   1-L", "Ar<9%CO2", "0.8 mm", "5.0 m/min"},
    {SlotState::Blank, "", "", "", "", "", ""},
    {SlotState::Uninitialised, "Tandem 1.2 MAG", "MIG/MAGm", "FE   1-L", "Ar>9%CO2", "1.2 mm",
     "11.0 m/min"},
    {SlotState::Job, "Heften CV", "MAG/CO2", "FE   2-S", "100%CO2", "1.0 mm", "CV"},
    {SlotState::Job, "WIG DC 2.4mm", "TIG-DC", "", "Argon 46", "", ""},
    {SlotState::Job, "WIG Puls 1.6mm", "TIG-Puls", "", "Argon 46", "", ""},
    {SlotState::Job, "WIG AC Alu 3.2", "TIG-AC", "", "Argon 50", "", ""},
    {SlotState::Job, "WIG DC Kaltdraht", "TIG-DC", "Stahl", "Argon 46", "1.0 mm", "1.5 m/min"},
};

class JobOverview : public ::testing::Test {
protected:
    JobOverview() { SetLanguage(Language::English); }
    ~JobOverview() override { SetLanguage(Language::English); }
};

TEST_F(JobOverview, RowsOfEverySlotAsThePanelShowsThem) {
    const std::vector<OverviewRow> rows = OverviewRows(MixedImage(), true);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(JobCount));
    for (int job = 0; job < JobCount; ++job) {
        SCOPED_TRACE("job " + std::to_string(job + 1));
        const OverviewRow& row = rows[static_cast<std::size_t>(job)];
        const ExpectedRow& want = SampleRows[job];
        EXPECT_EQ(row.job, job + 1);
        EXPECT_EQ(row.state, want.state);
        EXPECT_EQ(row.name, want.name);
        EXPECT_EQ(row.process, want.process);
        EXPECT_EQ(row.material, want.material);
        EXPECT_EQ(row.gas, want.gas);
        EXPECT_EQ(row.diameter, want.diameter);
        EXPECT_EQ(row.wireFeed, want.wireFeed);
    }
}

// The display unit and the language of the panel: byte 17 = 75 is 75 x 4 = 300 inch/min; the
// TIG processes are "WIG" in German.
TEST_F(JobOverview, RowsFollowDisplayUnitAndLanguage) {
    const EepromImage image = SampleEeprom();
    EXPECT_EQ(OverviewRows(image, false)[0].wireFeed, "300 inch/min");
    SetLanguage(Language::German);
    const std::vector<OverviewRow> rows = OverviewRows(image, true, 1);
    ASSERT_EQ(rows.size(), 1u);  // a job document's one slot
    EXPECT_EQ(OverviewRowOf(JobOfImage(image, 10), 10, true).process, "WIG-DC");
}

struct FindCase {
    const char* text;
    Language language;
    std::vector<std::pair<std::string, std::string>> found;  // name, value
};

// Job 1 of the sample (MIG/MAGm, bytes as above; pre flow byte 120 = 10 in 0.02 s, post flow
// byte 121 = 10 in 0.1 s). Its panel shows phases Start, P2 and P7.
TEST_F(JobOverview, FindMatchesLabelsOfBothLanguagesAndShownValues) {
    const FindCase cases[] = {
        // An English label, any case: the three wire feed cells of the shown phases.
        {"WIRE FEED",
         Language::English,
         {{"Wire feed 1 [Start]", "5.0 m/min"},
          {"Wire feed 1 [P2]", "7.5 m/min"},
          {"Wire feed 1 [P7]", "4.0 m/min"}}},
        // A German label in an English panel: named in English.
        {"gasvorzeit", Language::English, {{"Gas pre flow", "0.20 s"}}},
        // An English label in a German panel: named in German.
        {"pre flow", Language::German, {{"Gasvorzeit", "0.20 s"}}},
        // A value: the gas.
        {"ar>9%", Language::English, {{"Gas", "Ar>9%CO2"}}},
        // "Gas" heads three lines in both languages, in the panel's order (top down).
        {"gas",
         Language::English,
         {{"Gas", "Ar>9%CO2"}, {"Gas pre flow", "0.20 s"}, {"Gas past flow", "1.00 s"}}},
        {"", Language::English, {}},
        {"no such thing", Language::English, {}},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.text);
        SetLanguage(c.language);
        JobRecord record = test::SampleJob(0);
        PanelModel model;
        model.LoadRecord(&record);
        std::vector<std::pair<std::string, std::string>> found;
        for (const FoundCell& cell : FindCells(model, c.text)) {
            EXPECT_GE(cell.row, 0);
            found.emplace_back(cell.name, cell.value);
        }
        EXPECT_EQ(found, c.found);
    }
}

// Every job with gas "Ar>9%CO2": jobs 1 and 9 (bytes 128..135); job 7's "Ar<9%CO2" is not one.
TEST_F(JobOverview, FindInAllJobsListsEverySlotWithTheValue) {
    std::vector<std::pair<int, std::string>> found;
    for (const FoundValue& value : FindInImage(SampleEeprom(), "Ar>9%CO2", true)) {
        found.emplace_back(value.jobIndex, value.cell.name + "=" + value.cell.value);
    }
    EXPECT_EQ(found,
              (std::vector<std::pair<int, std::string>>{{0, "Gas=Ar>9%CO2"}, {8, "Gas=Ar>9%CO2"}}));
}

// The overview's read is a backup's (16 page reads, nothing else); after it the session keeps
// the image up to date from its own reads: a pass's confirming read brings the written job in.
TEST(SessionContents, BackupReadsTheOverviewAndPassesKeepItCurrent) {
    sim::SimUnit unit(sim::SampleImage());
    std::vector<std::string> log;
    unit.OnCommand([&log](const std::string& line) { log.push_back(line); });
    auto port = std::make_unique<test::FlakyPort>(unit, std::set<int>{}, 0);
    TickSource* ticks = &port->Ticks();
    UnitSession session(Connection{std::move(port), unit.Identity(), ticks},
                        [] { return std::optional<Connection>(); });
    EXPECT_FALSE(session.Contents().has_value());
    ASSERT_EQ(session.Backup().outcome, SessionOutcome::Done);
    std::vector<std::string> reads;
    for (int page = 0; page < EepromPages; ++page) {
        reads.push_back("RDEP " + std::to_string(page));
    }
    EXPECT_EQ(log, reads);
    ASSERT_TRUE(session.Contents().has_value());
    EXPECT_EQ(OverviewRows(*session.Contents(), true)[2].name, "CrNi 1.0 I-Puls");

    ASSERT_EQ(session.ShowSelectedJob(2).outcome, SessionOutcome::Done);
    WriteFixedText(session.Panel()->Record(), job::TextLine1, job::TextLineLength, "Renamed");
    log.clear();
    ASSERT_EQ(session.WriteBackJob().outcome, SessionOutcome::Done);
    // One read, the name's changed bytes, the confirming read: nothing more for the overview.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "RDEP 4");
    EXPECT_EQ(log.back(), "RDEP 4");
    EXPECT_EQ(std::count(log.begin(), log.end(), "RDEP 4"), 2);
    EXPECT_EQ(OverviewRows(*session.Contents(), true)[2].name, "Renamed");
    EXPECT_TRUE(
        std::equal(session.Contents()->begin(), session.Contents()->end(), unit.Memory().begin()));
}

// Another unit answering a reconnect: the pages read were the first unit's, none of them is
// kept (the overview reads the new unit's).
TEST(SessionContents, AnotherUnitForgetsThePages) {
    sim::SimUnit first(sim::SampleImage());
    sim::SimUnit second(sim::SampleImage());
    second.SetIdentity({24, 0x0B00, UnitKind});
    // Calls 1..16 are the backup's reads; the show's two tries (17, 18) fail.
    auto port = std::make_unique<test::FlakyPort>(first, std::set<int>{17, 18}, 0);
    TickSource* ticks = &port->Ticks();
    UnitSession session(Connection{std::move(port), first.Identity(), ticks}, [&second] {
        auto other = std::make_unique<test::FlakyPort>(second, std::set<int>{}, 0);
        TickSource* otherTicks = &other->Ticks();
        return std::optional<Connection>(
            Connection{std::move(other), second.Identity(), otherTicks});
    });
    ASSERT_EQ(session.Backup().outcome, SessionOutcome::Done);
    ASSERT_TRUE(session.Contents().has_value());
    const ShowResult shown = session.ShowSelectedJob(0);
    ASSERT_TRUE(shown.unitChanged);
    EXPECT_FALSE(session.Contents().has_value());
}

// A restore onto the pages the overview read: its verifying read is what the overview shows.
TEST(SessionContents, RestoreLeavesTheVerifyingRead) {
    sim::SimUnit unit(sim::SampleImage());
    auto port = std::make_unique<test::FlakyPort>(unit, std::set<int>{}, 0);
    TickSource* ticks = &port->Ticks();
    UnitSession session(Connection{std::move(port), unit.Identity(), ticks},
                        [] { return std::optional<Connection>(); });
    const BackupResult before = session.Backup();
    ASSERT_EQ(before.outcome, SessionOutcome::Done);
    EepromImage image = before.image;
    JobRecord job = JobOfImage(image, 13);
    WriteFixedText(job, job::TextLine1, job::TextLineLength, "Restored 14");
    PutJob(image, 13, job);
    ASSERT_EQ(session.RestoreOnto(image, before.image).outcome, SessionOutcome::Done);
    ASSERT_TRUE(session.Contents().has_value());
    EXPECT_EQ(OverviewRows(*session.Contents(), true)[13].name, "Restored 14");
}

}  // namespace
}  // namespace z9
