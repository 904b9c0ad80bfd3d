// Setting a value by name: the row the name finds, the value as its editor reads it, and the
// refusals that leave the job as it was.

#include "core/editing/assign.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/job_record.h"
#include "core/model/texts.h"
#include "core/panel/format.h"

#include "support/records.h"

namespace z9 {
namespace {

// An expert I-Puls job: every row of the panel is shown.
JobRecord ExpertJob() {
    JobRecord record = test::IPulsRecord("Frame weld A");
    record[job::UserLevel] = 1;
    return record;
}

std::string Byte(const JobRecord& record, int offset) {
    return std::to_string(record[static_cast<std::size_t>(offset)]);
}

TEST(Assign, SetsTheNamedValueAsItsEditorWould) {
    struct Case {
        const char* name;
        const char* value;
        bool clamp;
        int offset;          // the byte that takes the value
        const char* stored;  // its value afterwards
        const char* said;    // what the result says ("" for nothing)
    };
    const Case cases[] = {
        {"Wire feed 1 [P2]", "13", false, job::PhaseByte(job::WireSpeed, 2), "130", ""},
        {"  wire FEED 1  [p2] ", "13.0", false, job::PhaseByte(job::WireSpeed, 2), "130", ""},
        {"Drahtvorschub1 [P7]", "5.5", false, job::PhaseByte(job::WireSpeed, 7), "55", ""},
        {"Wire feed 1 [Start]", "8.55", false, job::WireSpeed, "86", "8.55 rounded to 8.6"},
        {"Wire feed 1 [P2]", "99", true, job::PhaseByte(job::WireSpeed, 2), "250",
         "99 is above the maximum: 25.0 set"},
        {"Correction (V) [Start]", "-0.2", false, job::VoltageCorrection, "124", ""},
        // Bit 0 of byte 39, which holds 8 besides.
        {"Water pump", "on", false, job::Flags39, "9", ""},
        {"Wasserpumpe", "Ein", false, job::Flags39, "9", ""},
        {"User", "standard", false, job::UserLevel, "0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        PanelModel model;
        JobRecord record = ExpertJob();
        model.LoadRecord(&record);
        AssignOptions options;
        options.clamp = c.clamp;
        const AssignResult result = AssignValue(model, c.name, c.value, options);
        ASSERT_TRUE(result.done) << result.reason;
        EXPECT_EQ(result.reason, c.said);
        EXPECT_EQ(Byte(model.Record(), c.offset), c.stored);
    }
}

TEST(Assign, RefusalsSayWhyAndChangeNothing) {
    struct Case {
        const char* name;
        const char* value;
        const char* reason;
    };
    const Case cases[] = {
        {"Wire feed 9", "1", "no value is named 'Wire feed 9' (names: "},
        {"Wire feed 1", "1",
         "'Wire feed 1' names several values: Wire feed 1 [Start], Wire feed 1 [P2], Wire feed "
         "1 [P7]"},
        {"Wire feed 1 [P2]", "30", "'Wire feed 1 [P2]': 25.0 is the maximum"},
        {"Wire feed 1 [P2]", "-1", "'Wire feed 1 [P2]': 0.0 is the minimum"},
        {"Wire feed 1 [P2]", "8,5", "'Wire feed 1 [P2]': '8,5' is not a number"},
        {"Voltage [P2]", "20", "'Voltage [P2]' cannot be changed in this job"},
        {"Water pump", "maybe", "'Water pump': no choice 'maybe' (choices: OFF, ON)"},
        {"Text line 2", "Rohr \xe2\x86\x92 Blech",
         "'Text line 2': '\xe2\x86\x92' cannot be stored in the Z9"},
        {"Text line 2", "123456789012345678901",
         "'Text line 2': Only 20 characters fit in this line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        PanelModel model;
        JobRecord record = ExpertJob();
        model.LoadRecord(&record);
        const JobRecord before = model.Record();
        const AssignResult result = AssignValue(model, c.name, c.value, {});
        EXPECT_FALSE(result.done);
        EXPECT_TRUE(result.reason.starts_with(c.reason)) << result.reason;
        EXPECT_TRUE(model.Record() == before);
    }
}

// A row the job does not show is named but refused; the standard user level hides the
// expert rows.
TEST(Assign, ARowThatIsNotShownIsRefused) {
    PanelModel model;
    JobRecord record = test::IPulsRecord("Frame weld A");
    model.LoadRecord(&record);
    const AssignResult result = AssignValue(model, "Alarm time", "3", {});
    EXPECT_FALSE(result.done);
    EXPECT_EQ(result.reason, "'Alarm time' is not shown in this job");
}

// The text line takes the text padded with blanks; the material carries its side effects
// (diameter and pulse data), as the panel's list does.
TEST(Assign, TextsAndListsGoThroughTheEditCommit) {
    PanelModel model;
    JobRecord record = ExpertJob();
    model.LoadRecord(&record);
    ASSERT_TRUE(AssignValue(model, "Text line 2", "Rohr", {}).done);
    EXPECT_EQ(FormatRowValue(model.Rows()[1], model.Record(), model.ProcessCode(), true),
              "Rohr                ");
    const AssignResult material = AssignValue(model, "material", "IM01 1.2", {});
    ASSERT_TRUE(material.done) << material.reason;
    EXPECT_EQ(model.Record()[job::WireDiameter], 12) << "the material fixes the diameter";
}

// A line headed by a two-state choice is named by the text that heads its values, and found
// by either state's text.
TEST(Assign, AChoiceThatHeadsItsLineIsFoundByEitherText) {
    for (const char* name : {"Char. (Manual)", "char. (auto)", "Kennl. (Manuell)"}) {
        SCOPED_TRACE(name);
        PanelModel model;
        JobRecord record = ExpertJob();
        model.LoadRecord(&record);
        const NamedRows found = FindNamedRows(model, name);
        ASSERT_EQ(found.rows.size(), 1u);
        EXPECT_EQ(found.candidates, std::vector<std::string>{"Char. (Manual)"});
        EXPECT_EQ(FindNamedRows(model, std::string(name) + " [P2]").rows.size(), 1u);
    }
}

}  // namespace
}  // namespace z9
