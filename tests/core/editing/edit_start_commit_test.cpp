#include "core/editing/edit_start_commit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/editing/edit_session.h"
#include "core/editing/edit_value.h"
#include "core/model/derived_values.h"
#include "core/model/gas_material.h"
#include "core/model/texts.h"
#include "core/panel/format.h"

#include "support/jobs.h"
#include "support/panel_rows.h"

namespace z9 {
namespace {

using test::Gas;
using test::GasPosition;
using test::Jobs;
using test::MakeJob;
using test::Material;
using test::PositionOf;
using test::RealJobs;
using test::SetPhases;

// A panel's model with its observer and its edit session (the request and the edited row).
class Panel {
public:
    explicit Panel(JobRecord record) {
        SetLanguage(Language::English);
        model.SetObserver(&recorder);
        model.LoadRecord(&record);
    }

    // The first row of this type on this byte (rows without a byte: `lo`), optionally of this
    // phase.
    int Row(ParamType type, int off, int phase = -1) const {
        return test::FindRow(model, type, off, phase);
    }

    EditStart Start(int row, bool click = false, bool metric = true) {
        EditStartContext context;
        context.metricDisplay = metric;
        context.mouseButtonDown = click;
        return session.Start(model, row, context);
    }
    EditCommit Choose(int row, int selection) {
        request.Choice()->selection = selection;
        return CommitEdit(model, row, request);
    }
    EditCommit Raw(int row, int raw) {
        request.Number()->raw = raw;
        return CommitEdit(model, row, request);
    }
    std::string Shown() const { return EditDisplayText(*request.Number()); }
    std::uint8_t Byte(int offset) const { return model.Record()[static_cast<std::size_t>(offset)]; }
    int Item(std::string_view text) const {
        const auto it =
            std::find(request.Choice()->items.begin(), request.Choice()->items.end(), text);
        return it == request.Choice()->items.end()
                   ? -1
                   : static_cast<int>(it - request.Choice()->items.begin());
    }

    test::Recorder recorder;
    PanelModel model;
    EditSession session;
    CEditRequest& request = session.Request();
};

// ---- Edit start: the common fill and the gate ----

TEST(EditStartFill, NumberCellRequestAndSnapshot) {
    Panel panel(RealJobs().migMag);
    const int row = panel.Row(PT_TENTHS, job::IgnitionPulseTime);
    EditStartContext context;
    context.cell = {10, 20, 110, 40};  // the row's pixel edges as the layout placed them
    context.originX = 5;
    context.originY = -30;
    panel.request.result = ER_OK;  // left from an earlier edit
    ASSERT_EQ(PrepareEdit(panel.model, row, panel.request, context), EditStart::Open);

    const CEditRequest& r = panel.request;
    EXPECT_EQ(r.rect, (PixelRect{14, -10, 116, 10}));
    EXPECT_EQ(r.kind, EK_SPINEDIT);
    ASSERT_NE(r.Number(), nullptr);
    EXPECT_TRUE(r.Number()->isDecimal);
    EXPECT_FALSE(r.Number()->isSigned);
    EXPECT_EQ(r.result, std::nullopt);
    EXPECT_EQ(r.look.textColor, EditTextColour);
    EXPECT_EQ(r.look.backColor, EditBackColour);
    EXPECT_EQ(r.look.font, PanelFont::Normal);
    EXPECT_EQ(r.Number()->raw, panel.Byte(job::IgnitionPulseTime));
}

TEST(EditStartFill, RefusesRowsWithoutAnEditor) {
    Panel panel(RealJobs().iPuls);
    const JobRecord before = panel.model.Record();
    const int label = 4;  // the "Process" label before the process list
    ASSERT_EQ(panel.model.Rows()[label].type(), PT_LABEL);
    EXPECT_EQ(panel.Start(label), EditStart::Refused);
    EXPECT_EQ(panel.Start(-1), EditStart::Refused);
    EXPECT_EQ(panel.Start(panel.model.RowCount()), EditStart::Refused);

    // Computed cells open no editor even when their state says editable.
    for (ParamType type : {PT_VOLTAGE_CALC, PT_CURRENT_CALC}) {
        const int row = panel.Row(type, 1);
        panel.model.SetRowState(row, RowStateShown | RowStateEditable);
        EXPECT_EQ(panel.Start(row), EditStart::Refused) << type;
        EXPECT_EQ(panel.Raw(row, 7), EditCommit::Refused) << type;
    }
    EXPECT_EQ(panel.model.Record(), before);
    EXPECT_EQ(panel.recorder.dataChanged, 0);
}

TEST(EditStartFill, GreyedRowIsRefusedAndCommitsNothing) {
    Panel panel(RealJobs().iPuls);  // "IM01 1.2" fixes the wire diameter
    const int row = panel.Row(PT_WIRE_DIAMETER, job::WireDiameter);
    EXPECT_EQ(panel.Start(row), EditStart::Refused);
    panel.request.value = EditChoice{0, {"1.6"}};
    EXPECT_EQ(panel.Choose(row, 0), EditCommit::Refused);
    EXPECT_EQ(panel.Byte(job::WireDiameter), 12);
}

// ---- Numbers ----

// Every editable number cell of every job opens with the text its cell shows, in both units,
// and reads its own ends back.
TEST(EditStartNumber, EditorShowsWhatTheCellShows) {
    const Jobs& jobs = RealJobs();
    for (const JobRecord* job : {&jobs.iPuls, &jobs.migMag, &jobs.uPuls, &jobs.tig}) {
        for (bool metric : {true, false}) {
            Panel panel(*job);
            int numbers = 0;
            for (int row = 0; row < panel.model.RowCount(); ++row) {
                const ParamRow cell = panel.model.Rows()[static_cast<std::size_t>(row)];
                if (panel.Start(row, false, metric) != EditStart::Open ||
                    panel.request.kind != EK_SPINEDIT) {
                    continue;
                }
                ++numbers;
                const std::string where =
                    std::string(FindParamType(cell.type())->name) + " row " + std::to_string(row);
                EXPECT_EQ(panel.Shown(), FormatRowValue(cell, panel.model.Record(),
                                                        panel.model.ProcessCode(), metric))
                    << where;
                EditNumber value = *panel.request.Number();
                for (int raw : {value.rawMin, value.rawMin + value.rawRange}) {
                    value.raw = raw;
                    EXPECT_EQ(ReadEditNumber(value, EditDisplayText(value)).raw, raw) << where;
                }
            }
            EXPECT_GT(numbers, 10);
        }
    }
}

TEST(EditStartNumber, ScaleRangeAndSign) {
    struct Case {
        const char* name;
        ParamType type;
        int off;
        std::uint8_t stored;
        bool metric;
        const char* shown;
        const char* lowest;
        const char* highest;
        bool isSigned;
    };
    static const Case cases[] = {
        {"tenths 1..250", PT_TENTHS, job::IgnitionPulseTime, 25, true, "2.5", "0.1", "25.0", false},
        {"volt correction at 125", PT_VOLT_CORRECTION, 24, 125, true, "0.0", "-9.8", "9.8", true},
        {"wire in speed metric", PT_WIRE_SPEED, job::WireCreepSpeed, 50, true, "5.0", "1.0", "20.0",
         false},
        {"wire in speed imperial", PT_WIRE_SPEED, job::WireCreepSpeed, 50, false, "200", "40",
         "800", false},
        {"2 A current", PT_CURRENT_2A, 80, 100, true, "200", "50", "500", false},
        {"base current correction", PT_BASE_CURRENT_CORR, 88, 76, true, "-98", "-98", "98", true},
    };
    for (const Case& c : cases) {
        JobRecord job = RealJobs().iPuls;
        job[static_cast<std::size_t>(c.off)] = c.stored;
        Panel panel(job);
        ASSERT_EQ(panel.Start(panel.Row(c.type, c.off), false, c.metric), EditStart::Open)
            << c.name;
        EXPECT_EQ(panel.Shown(), c.shown) << c.name;
        EditNumber value = *panel.request.Number();
        value.raw = value.rawMin;
        EXPECT_EQ(EditDisplayText(value), c.lowest) << c.name;
        value.raw = value.rawMin + value.rawRange;
        EXPECT_EQ(EditDisplayText(value), c.highest) << c.name;
        EXPECT_EQ(panel.request.Number()->isSigned, c.isSigned) << c.name;
    }
}

TEST(EditStartNumber, BaseTimeCorrectionAndComputedBaseTime) {
    JobRecord job = RealJobs().uPuls;
    job[job::BaseCurrentTime] = 125;
    Panel panel(job);
    ASSERT_EQ(panel.Start(panel.Row(PT_BASE_TIME_CORR, job::BaseCurrentTime)), EditStart::Open);
    EXPECT_EQ(panel.Shown(), "0.0");
    EXPECT_EQ(panel.request.Number()->rawMin, 76);
    EXPECT_EQ(panel.request.Number()->rawRange, 98);
    EXPECT_FLOAT_EQ(panel.request.Number()->decimalBase, -4.9f);

    // Without pulse data the base time itself is edited: its range is the computed one, the
    // stored byte limited to 10..250 (0.1 ms).
    job[job::PulseDataFlags] = NoPulseData;
    Panel plain(job);
    const int row = plain.Row(PT_BASE_TIME, job::BaseCurrentTime);
    ASSERT_EQ(plain.Start(row), EditStart::Open);
    EXPECT_EQ(plain.request.Number()->rawMin, 10);
    EXPECT_EQ(plain.request.Number()->rawRange, 240);
    EXPECT_EQ(plain.request.Number()->raw, 125);
    EXPECT_EQ(plain.Shown(), "12.5");
}

TEST(EditCommitNumber, LiveStepWritesOnceThenSame) {
    Panel panel(RealJobs().migMag);
    const int row = panel.Row(PT_TENTHS, job::IgnitionPulseTime);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    ASSERT_EQ(panel.request.Number()->raw, 80);

    // The spin button as the editor runs it: one step up.
    const std::optional<std::int32_t> stepped = StepEditValue(*panel.request.Number(), +1);
    ASSERT_TRUE(stepped.has_value());
    panel.request.Number()->raw = *stepped;
    EXPECT_EQ(CommitEdit(panel.model, row, panel.request), EditCommit::Written);
    EXPECT_EQ(panel.Byte(job::IgnitionPulseTime), 81);
    EXPECT_EQ(panel.recorder.dataChanged, 1);

    // The final commit after Enter finds the value there already.
    EXPECT_EQ(CommitEdit(panel.model, row, panel.request), EditCommit::Same);
    EXPECT_EQ(panel.recorder.dataChanged, 1);

    // A typed value goes through the same path.
    panel.request.Number()->raw = *ReadEditNumber(*panel.request.Number(), "4.4").raw;
    EXPECT_EQ(CommitEdit(panel.model, row, panel.request), EditCommit::Written);
    EXPECT_EQ(panel.Byte(job::IgnitionPulseTime), 44);
}

TEST(EditCommitNumber, TargetBytesAndRules) {
    // The characteristic slope of phase 2 lives in byte 169 whatever the row's offset says.
    Panel migMag(RealJobs().migMag);
    const int slope = migMag.Row(PT_CHAR_SLOPE, 2);
    ASSERT_EQ(migMag.Start(slope), EditStart::Open);
    EXPECT_EQ(migMag.request.Number()->raw, 40);
    EXPECT_EQ(migMag.Raw(slope, 77), EditCommit::Written);
    EXPECT_EQ(migMag.Byte(169), 77);

    // A value beyond its row's limits comes back clamped by the rules.
    const int speed = migMag.Row(PT_WIRE_SPEED, job::WireCreepSpeed);
    ASSERT_EQ(migMag.Start(speed), EditStart::Open);
    EXPECT_EQ(migMag.Raw(speed, 250), EditCommit::Written);
    EXPECT_EQ(migMag.Byte(job::WireCreepSpeed), 200);
}

// ---- Text ----

TEST(EditStartText, OpensWithTheTrimmedTextInItsLook) {
    JobRecord job = RealJobs().tig;
    WriteFixedText(job, job::TextLine(0), job::TextLineLength, "abc");
    Panel panel(job);
    ASSERT_EQ(panel.Start(panel.Row(PT_TEXT, job::TextLine(0))), EditStart::Open);
    EXPECT_EQ(panel.request.Text()->text, "abc");
    EXPECT_EQ(panel.request.Text()->maxLength, 20);
    EXPECT_EQ(panel.request.kind, EK_EDIT);
    ASSERT_NE(panel.request.Text(), nullptr);
    // The name line (lo 1) is highlighted; every job text is in the fixed-pitch font.
    EXPECT_EQ(panel.request.look.textColor, EditHighlightTextColour);
    EXPECT_EQ(panel.request.look.backColor, EditHighlightBackColour);
    EXPECT_EQ(panel.request.look.font, PanelFont::Second);

    ASSERT_EQ(panel.Start(panel.Row(PT_TEXT, job::TextLine(1))), EditStart::Open);
    EXPECT_EQ(panel.request.look.textColor, EditTextColour);
    EXPECT_EQ(panel.request.look.font, PanelFont::Second);
}

TEST(EditCommitText, PadsConvertsAndRefusesUnencodable) {
    Panel panel(RealJobs().iPuls);
    const int row = panel.Row(PT_TEXT, job::TextLine(1));
    ASSERT_EQ(panel.Start(row), EditStart::Open);

    panel.request.Text()->text = "Ab";
    EXPECT_EQ(CommitEdit(panel.model, row, panel.request), EditCommit::Written);
    const std::string expected = "Ab" + std::string(18, ' ');
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                           panel.model.Record().begin() + job::TextLine(1)));
    EXPECT_EQ(panel.recorder.dataChanged, 1);
    EXPECT_EQ(CommitEdit(panel.model, row, panel.request), EditCommit::Same);

    // Windows-1252 in the job: "ß" is one byte, 0xDF.
    panel.request.Text()->text = "Naht \xC3\x9F";
    EXPECT_EQ(CommitEdit(panel.model, row, panel.request), EditCommit::Written);
    EXPECT_EQ(panel.Byte(job::TextLine(1) + 5), 0xDF);
    EXPECT_EQ(panel.Byte(job::TextLine(1) + 6), ' ');

    // "Ω" has no Windows-1252 byte: refused, the text stays, nothing is replaced.
    const JobRecord before = panel.model.Record();
    panel.request.Text()->text = "Naht \xCE\xA9";
    EXPECT_EQ(CommitEdit(panel.model, row, panel.request), EditCommit::Refused);
    EXPECT_EQ(panel.model.Record(), before);
    EXPECT_EQ(panel.recorder.dataChanged, 2);
}

// ---- Click toggles and two-valued lists ----

// Rows with two values, each read from bits of one byte: a click flips them at once, the list
// offers both. `mask` holds the bits of `byte` that say "set"; `setItem` is the list item for
// set.
TEST(EditStartToggle, TwoValuedRowsFlipOnClickAndByTheirList) {
    JobRecord migMag = RealJobs().migMag;
    migMag[job::PhaseEnable] = 0x3F;  // phases 1..6: the P7/END header is shown
    const JobRecord& tig = RealJobs().tig;
    struct Case {
        const char* name;
        const JobRecord& job;
        ParamType type;
        int find;  // the row's byte, or its `lo` when it has none
        int byte;
        std::uint8_t mask;
        const char* firstItem;
        const char* secondItem;
        int setItem;
        bool highlighted;
    };
    const Case cases[] = {
        {"water pump", migMag, PT_BIT, job::Flags39, job::Flags39, 0x01, "OFF", "ON", 1, false},
        {"P7/END header", migMag, PT_BIT, job::PhaseEnable, job::PhaseEnable, 0x40, "END", "P7", 1,
         true},
        {"motor monitoring P2", migMag, PT_BIT, job::MotorMonitoring, job::MotorMonitoring, 0x02,
         "OFF", "ON", 1, false},
        {"user level", migMag, PT_USER_LEVEL, job::UserLevel, job::UserLevel, 0x01, "Standard",
         "Expert", 1, false},
        {"characteristic mode", migMag, PT_CHAR_MODE, 42, job::Flags175, flags175::AutoCharSlope,
         "Char. (Auto)", "Char. (Manual)", 0, false},
        {"TIG cold wire", tig, PT_TIG_WIRE, 34, job::WireDiameter, 0xFF, "Wire feed", "no wire", 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel panel(c.job);
        const int row = panel.Row(c.type, c.find);
        ASSERT_GE(row, 0);
        const auto isSet = [&] { return (panel.Byte(c.byte) & c.mask) != 0; };
        const bool wasSet = isSet();
        const int setItem = c.setItem;
        const int clearItem = 1 - c.setItem;

        // From the keyboard: a two-item list.
        ASSERT_EQ(panel.Start(row), EditStart::Open);
        EXPECT_EQ(panel.request.Choice()->items,
                  (std::vector<std::string>{c.firstItem, c.secondItem}));
        EXPECT_EQ(panel.request.Choice()->selection, wasSet ? setItem : clearItem);
        EXPECT_EQ(panel.request.kind, EK_LIST);
        EXPECT_EQ(panel.request.kind, EK_LIST);
        EXPECT_EQ(panel.request.look.textColor == EditHighlightTextColour, c.highlighted);

        // By a click: the value flips at once, the owner hears of it, no editor.
        EXPECT_EQ(panel.Start(row, true), EditStart::Toggled);
        EXPECT_EQ(isSet(), !wasSet);
        EXPECT_EQ(panel.recorder.dataChanged, 1);
        EXPECT_EQ(panel.Start(row, true), EditStart::Toggled);
        EXPECT_EQ(isSet(), wasSet);

        // The list's choice sets and clears; the unchanged state is Same.
        ASSERT_EQ(panel.Start(row), EditStart::Open);
        EXPECT_EQ(panel.Choose(row, wasSet ? clearItem : setItem), EditCommit::Written);
        EXPECT_EQ(isSet(), !wasSet);
        EXPECT_EQ(panel.Choose(row, wasSet ? clearItem : setItem), EditCommit::Same);
        EXPECT_EQ(panel.Choose(row, wasSet ? setItem : clearItem), EditCommit::Written);
        EXPECT_EQ(isSet(), wasSet);
        EXPECT_EQ(panel.Choose(row, wasSet ? setItem : clearItem), EditCommit::Same);
        EXPECT_EQ(panel.recorder.dataChanged, 4);
    }
}

// What the two-valued rows do beyond the flip.
TEST(EditStartToggle, UserLevelCharModeAndColdWire) {
    // Automatic slope: the rules computed every phase's slope. "FE   1-L" at 1.0 mm, wire speed
    // 80: k = r(C(80) 72 * b3 32 * 10 = 23040) = 90, I = 180, (90 + 17500) / 180.
    Panel migMag(RealJobs().migMag);
    EXPECT_EQ(migMag.Start(migMag.Row(PT_CHAR_MODE, 42), true), EditStart::Toggled);
    EXPECT_EQ(migMag.Byte(169), 97);

    // TIG offers one user level, so a click opens the list instead of toggling.
    Panel tig(RealJobs().tig);
    const int tigLevel = tig.Row(PT_USER_LEVEL, job::UserLevel);
    ASSERT_EQ(tig.Start(tigLevel, true), EditStart::Open);
    EXPECT_EQ(tig.request.Choice()->items, (std::vector<std::string>{"Standard"}));

    // A click on "no wire" gives the 1.0 mm wire.
    ASSERT_EQ(tig.Byte(job::WireDiameter), 0);
    EXPECT_EQ(tig.Start(tig.Row(PT_TIG_WIRE, 34), true), EditStart::Toggled);
    EXPECT_EQ(tig.Byte(job::WireDiameter), 10);
}

// ---- Wire diameter ----

TEST(EditCommitDiameter, ItemTextGivesTenthsAndTheRulesFollow) {
    JobRecord job = RealJobs().iPuls;
    ASSERT_TRUE(ApplyMaterial(job, Material("FE   1-L"), PositionOf("FE   1-L")));
    job[job::WireDiameter] = 10;
    SetPhases(job, job::VoltageCorrection, 140);
    Panel panel(job);
    const int row = panel.Row(PT_WIRE_DIAMETER, job::WireDiameter);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    EXPECT_EQ(panel.request.Choice()->items,
              (std::vector<std::string>{"0.8", "0.9", "1.0", "1.2", "1.4", "1.6"}));
    EXPECT_EQ(panel.request.Choice()->selection, 2);

    EXPECT_EQ(panel.Choose(row, panel.Item("1.6")), EditCommit::Written);
    EXPECT_EQ(panel.Byte(job::WireDiameter), 16);
    EXPECT_EQ(panel.Byte(job::PhaseByte(job::VoltageCorrection, 3)), 125);
    EXPECT_EQ(panel.Choose(row, panel.Item("0.9")), EditCommit::Written);
    EXPECT_EQ(panel.Byte(job::WireDiameter), 9);

    // A diameter no item shows selects the first item.
    JobRecord odd = panel.model.Record();
    odd[job::WireDiameter] = 11;
    Panel other(odd);
    ASSERT_EQ(other.Start(row), EditStart::Open);
    EXPECT_EQ(other.request.Choice()->selection, 0);
}

// ---- Process list ----

TEST(EditCommitProcess, SwitchRebuildsTheTable) {
    Panel panel(RealJobs().iPuls);
    const int row = panel.Row(PT_MIG_PROCESS, 0);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    EXPECT_EQ(panel.request.Choice()->items,
              (std::vector<std::string>{"I-Puls", "MIG/MAGm", "MAG/CO2"}));
    EXPECT_EQ(panel.request.Choice()->selection, 0);

    EXPECT_EQ(panel.Choose(row, 0), EditCommit::Same);
    EXPECT_EQ(panel.Choose(row, 2), EditCommit::Written);
    EXPECT_EQ(panel.model.ProcessCode(), ProcessMagCo2);
    EXPECT_EQ(panel.Byte(job::ProcessCode), ProcessMagCo2);
    EXPECT_EQ(panel.recorder.layoutChanged, 1);
    EXPECT_EQ(panel.recorder.dataChanged, 1);
    const std::span<const ParamRow> table = SelectLayout(ProcessMagCo2);
    ASSERT_EQ(panel.model.Rows().size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(panel.model.Rows()[i].type(), table[i].type()) << i;
        EXPECT_EQ(panel.model.Rows()[i].off(), table[i].off()) << i;
    }
}

// Escape after a process was chosen live: the job is back, and with it the table of its own
// process.
TEST(EditCommitProcess, CancelBringsBackTheTableOfTheProcess) {
    Panel panel(RealJobs().iPuls);
    const JobRecord before = panel.model.Record();
    const int row = panel.Row(PT_MIG_PROCESS, 0);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    ASSERT_EQ(panel.Choose(row, 1), EditCommit::Written);
    ASSERT_EQ(panel.model.ProcessCode(), ProcessMigMagM);
    panel.request.result = ER_CANCEL;
    EXPECT_EQ(panel.session.Finish(panel.model), EditEnd::Cancelled);
    EXPECT_EQ(panel.model.Record(), before);
    EXPECT_EQ(panel.model.ProcessCode(), ProcessIPuls);
    const std::span<const ParamRow> table = SelectLayout(ProcessIPuls);
    ASSERT_EQ(panel.model.Rows().size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(panel.model.Rows()[i].type(), table[i].type()) << i;
    }
}

// Escape after live steps, while a pass took a byte the unit changed by itself (a letter of
// text line 2) into the model: the job is back as it began, with the unit's letter.
TEST(EditCancel, KeepsTheBytesTakenFromTheUnitMeanwhile) {
    Panel panel(RealJobs().migMag);
    JobRecord expected = panel.model.Record();
    const int row = panel.Row(PT_TENTHS, job::IgnitionPulseTime);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    ASSERT_EQ(panel.Raw(row, panel.Byte(job::IgnitionPulseTime) + 1), EditCommit::Written);
    const int letter = job::TextLine1 + job::TextLineLength + 4;
    ASSERT_NE(panel.Byte(letter), 'q');
    panel.model.Record()[letter] = 'q';
    panel.session.TakeUnitByte(letter, 'q');
    panel.request.result = ER_CANCEL;
    EXPECT_EQ(panel.session.Finish(panel.model), EditEnd::Cancelled);
    expected[letter] = 'q';
    EXPECT_EQ(panel.model.Record(), expected);
    // Without an open edit there is no job as it began to keep it in.
    panel.session.TakeUnitByte(letter, 'r');
    EXPECT_EQ(panel.session.Snapshot()[letter], 'q');
}

// The same while the text line's own editor is open, which still shows the line as it began:
// the user's character goes in, the unit's letter stays where the user left the line alone.
TEST(EditCommitText, KeepsTheUnitsLetterTheEditorStillShowedAsItWas) {
    JobRecord job = RealJobs().tig;
    WriteFixedText(job, job::TextLine(1), job::TextLineLength, "abcdef");
    Panel panel(job);
    const int row = panel.Row(PT_TEXT, job::TextLine(1));
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    ASSERT_EQ(panel.request.Text()->text, "abcdef");
    panel.model.Record()[job::TextLine(1) + 4] = 'q';
    panel.session.TakeUnitByte(job::TextLine(1) + 4, 'q');
    panel.request.Text()->text = "Xbcdef";
    panel.request.result = ER_OK;
    EXPECT_EQ(panel.session.Finish(panel.model), EditEnd::Committed);
    const std::string expected = "Xbcdqf" + std::string(14, ' ');
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                           panel.model.Record().begin() + job::TextLine(1)));
}

TEST(EditCommitProcess, UnlistedProcessChoosesNothing) {
    // U-Puls is not in the list: the list opens with no item chosen, and closing it from
    // outside leaves the process alone.
    JobRecord job = RealJobs().uPuls;
    ASSERT_TRUE(ApplyMaterial(job, Material("FE   1-L"), PositionOf("FE   1-L")));
    Panel panel(job);
    const int row = panel.Row(PT_MIG_PROCESS, 0);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    EXPECT_EQ(panel.request.Choice()->itemCount(), 3);
    EXPECT_EQ(panel.request.Choice()->selection, -1);
    panel.request.result = ER_CLOSED;
    EXPECT_EQ(panel.session.Finish(panel.model), EditEnd::Committed);
    EXPECT_EQ(panel.model.ProcessCode(), ProcessUPuls);

    // A material that permits only the pulse processes leaves an empty list.
    Panel restricted(RealJobs().uPuls);
    ASSERT_EQ(restricted.Start(row), EditStart::Open);
    EXPECT_TRUE(restricted.request.Choice()->items.empty());
    EXPECT_EQ(restricted.Choose(row, 0), EditCommit::Same);
}

TEST(EditCommitProcess, OwnMaterialAboveOneByteSaturates) {
    // Own values (not from the list) at 0.8 mm: the ignition pulse time scaled to 1.0 mm is
    // beyond a byte, so its low byte would be a much smaller value.
    JobRecord job = RealJobs().iPuls;
    job[job::Flags175] &= static_cast<std::uint8_t>(~flags175::MaterialFromList);
    job[job::PulseDataFlags] = NoPulseData;
    job[job::MaterialPermissions] = 0;
    job[job::WireDiameter] = 8;
    job[job::IgnitionPulseTime] = 250;
    job[job::IgnitionCurrent] = 60;
    Panel panel(job);

    const int row = panel.Row(PT_MIG_PROCESS, 0);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    EXPECT_EQ(panel.Choose(row, 1), EditCommit::Written);
    EXPECT_EQ(panel.model.ProcessCode(), ProcessMigMagM);
    EXPECT_NE(panel.Byte(job::Flags175) & flags175::MaterialFromList, 0);
    // From 0.8 to 1.0 mm: 256 * 250 / 159 = 402 (its low byte would be 146);
    // 256 * 60 / 192 = 80 fits.
    EXPECT_EQ(panel.Byte(job::BaseIgnitionPulseTime), 255);
    EXPECT_EQ(panel.Byte(job::BaseIgnitionCurrent), 80);
}

// ---- Material list ----

TEST(EditStartMaterial, OffersWhatTheProcessTakesAndSelectsTheJobsMaterial) {
    Panel panel(RealJobs().iPuls);
    const int row = panel.Row(PT_MATERIAL, job::MaterialName);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    const std::vector<MaterialEntry>* copy = panel.model.MaterialCopy().Get();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(static_cast<int>(copy->size()), panel.request.Choice()->itemCount());
    for (const MaterialEntry& entry : *copy) {
        EXPECT_TRUE(MaterialApplicable(panel.model.Record(), entry)) << NameText(entry.name);
    }
    EXPECT_EQ(panel.Item("KU01 1.2"), -1);  // U-Puls and KF-Puls only
    EXPECT_EQ(panel.request.Choice()->selection, panel.Item("IM01 1.2"));
    EXPECT_EQ(panel.request.look.font, PanelFont::Second);
    EXPECT_EQ(panel.Choose(row, panel.request.Choice()->selection), EditCommit::Same);
    EXPECT_EQ(panel.recorder.dataChanged, 0);
}

// Escape after a material was chosen live: the material before is drawn again, although the
// row's state word keys no text (and the row was changed since loading both times).
TEST(EditCommitMaterial, CancelDrawsTheOldMaterialAgain) {
    Panel panel(RealJobs().iPuls);
    const int row = panel.Row(PT_MATERIAL, job::MaterialName);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    ASSERT_EQ(panel.Choose(row, panel.Item("IM02 1.0")), EditCommit::Written);
    panel.request.result = ER_OK;
    ASSERT_EQ(panel.session.Finish(panel.model), EditEnd::Committed);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    panel.model.SetObserver(&panel.recorder);
    // A third material: changed since loading, as IM02 is.
    int third = 0;
    while (panel.request.Choice()->items[static_cast<std::size_t>(third)].rfind("IM0", 0) == 0) {
        ++third;
    }
    ASSERT_EQ(panel.Choose(row, third), EditCommit::Written);
    panel.recorder.repaints.clear();
    panel.request.result = ER_CANCEL;
    EXPECT_EQ(panel.session.Finish(panel.model), EditEnd::Cancelled);
    EXPECT_EQ(ReadFixedText(panel.model.Record(), job::MaterialName, 8), "IM02 1.0");
    ASSERT_FALSE(panel.recorder.repaints.empty());
    const std::vector<int>& redrawn = panel.recorder.repaints.back();
    EXPECT_NE(std::find(redrawn.begin(), redrawn.end(), row), redrawn.end());
}

TEST(EditCommitMaterial, ChoiceIsWrittenAndRefusalsChangeNothing) {
    Panel panel(RealJobs().iPuls);
    const int row = panel.Row(PT_MATERIAL, job::MaterialName);
    ASSERT_EQ(panel.Start(row), EditStart::Open);

    EXPECT_EQ(panel.Choose(row, panel.Item("IM02 1.0")), EditCommit::Written);
    EXPECT_EQ(ReadFixedText(panel.model.Record(), job::MaterialName, 8), "IM02 1.0");
    EXPECT_EQ(panel.Byte(job::MaterialIndex), PositionOf("IM02 1.0"));
    EXPECT_EQ(panel.Byte(job::WireDiameter), 10);  // the material's fixed diameter
    // ApplyMaterialEntry notifies, and so does the change path.
    EXPECT_EQ(panel.recorder.dataChanged, 2);

    // An entry the process cannot take is refused even if it reaches the copy.
    const JobRecord before = panel.model.Record();
    panel.model.MaterialCopy().Get()->push_back(Material("KU01 1.2"));
    EXPECT_EQ(panel.Choose(row, static_cast<int>(panel.model.MaterialCopy().Get()->size()) - 1),
              EditCommit::Refused);
    // Without a copy there is nothing to commit.
    panel.model.MaterialCopy().Free();
    EXPECT_EQ(panel.Choose(row, 0), EditCommit::Same);
    EXPECT_EQ(panel.model.Record(), before);
}

TEST(EditCommitMaterial, RenamedMaterialIsMarkedAndCanBeChosenBack) {
    JobRecord job = RealJobs().migMag;
    WriteFixedText(job, job::MaterialName, job::NameLength, "MYSTEEL");
    Panel panel(job);
    const int row = panel.Row(PT_MATERIAL, job::MaterialName);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    const int own = panel.request.Choice()->itemCount() - 1;
    EXPECT_EQ(panel.request.Choice()->items.back(), "MYSTEEL*");
    EXPECT_EQ(panel.request.Choice()->selection, own);
    EXPECT_EQ(panel.Choose(row, own), EditCommit::Same);

    EXPECT_EQ(panel.Choose(row, panel.Item("FE   1-L")), EditCommit::Written);
    EXPECT_EQ(ReadFixedText(panel.model.Record(), job::MaterialName, 8), "FE   1-L");
    // Back to the marked entry: found by its data, written with its own name.
    EXPECT_EQ(panel.Choose(row, own), EditCommit::Written);
    EXPECT_EQ(ReadFixedText(panel.model.Record(), job::MaterialName, 8), "MYSTEEL");
    EXPECT_EQ(panel.Byte(job::MaterialIndex), PositionOf("FE   1-L"));
}

TEST(EditCommitMaterial, OwnValuesEntryIsNeverWrittenBack) {
    // A material of the job's own values: only its pulse-data byte (0, not 0x8A) already tells
    // it from every list entry, so the marked entry is found by no data lookup.
    JobRecord job = RealJobs().migMag;
    job[job::Flags175] &= static_cast<std::uint8_t>(~flags175::MaterialFromList);
    job[job::WireDiameter] = 8;
    job[job::IgnitionPulseTime] = 250;
    Panel panel(job);
    const int row = panel.Row(PT_MATERIAL, job::MaterialName);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    const int own = panel.request.Choice()->itemCount() - 1;
    EXPECT_EQ(panel.request.Choice()->items.back(), "*");
    EXPECT_EQ(panel.request.Choice()->selection, own);
    EXPECT_EQ(panel.Choose(row, own), EditCommit::Same);

    EXPECT_EQ(panel.Choose(row, panel.Item("CrNi 1-L")), EditCommit::Written);
    const JobRecord chosen = panel.model.Record();
    EXPECT_EQ(panel.Choose(row, own), EditCommit::Refused);
    EXPECT_EQ(panel.model.Record(), chosen);
}

// ---- Gas list ----

TEST(EditCommitGas, MigAndTigTakeWhatTheyCan) {
    Panel mig(RealJobs().iPuls);
    const int row = mig.Row(PT_GAS, job::MigGasName);
    ASSERT_EQ(mig.Start(row), EditStart::Open);
    EXPECT_EQ(mig.request.Choice()->itemCount(), GasCount);
    EXPECT_EQ(mig.request.Choice()->selection, GasPosition("Ar+O2"));
    EXPECT_EQ(mig.Choose(row, GasPosition("Ar+O2")), EditCommit::Same);

    EXPECT_EQ(mig.Choose(row, GasPosition("100%CO2")), EditCommit::Written);
    EXPECT_EQ(ReadFixedText(mig.model.Record(), job::MigGasName, 8), "100%CO2");
    EXPECT_EQ(mig.Byte(job::GasCode), 16);
    EXPECT_EQ(mig.Byte(job::GasIndex), 7);
    const JobRecord before = mig.model.Record();
    EXPECT_EQ(mig.Choose(row, GasPosition("100%He")), EditCommit::Refused);
    EXPECT_EQ(mig.model.Record(), before);

    Panel tig(RealJobs().tig);
    const int tigRow = tig.Row(PT_GAS, job::TigGasName);
    ASSERT_EQ(tig.Start(tigRow), EditStart::Open);
    EXPECT_EQ(tig.Choose(tigRow, GasPosition("100%He")), EditCommit::Written);
    EXPECT_EQ(ReadFixedText(tig.model.Record(), job::TigGasName, 8), "100%He");
}

TEST(EditStartGas, JobsOwnGasIsFoundOrAppended) {
    struct Case {
        const char* name;
        const char* jobName;
        std::uint8_t code;
        const char* selected;
        bool appended;
    };
    static const Case cases[] = {
        {"other case", "AR+O2", 4, "Ar+O2", false},
        {"unknown gas", "MIXGAS", 3, "MIXGAS", true},
        {"known name, other code", "Ar+O2", 5, "Ar+O2", true},
    };
    for (const Case& c : cases) {
        JobRecord job = RealJobs().migMag;
        WriteFixedText(job, job::MigGasName, job::NameLength, c.jobName);
        job[job::GasCode] = c.code;
        Panel panel(job);
        const int row = panel.Row(PT_GAS, job::MigGasName);
        ASSERT_EQ(panel.Start(row), EditStart::Open) << c.name;
        EXPECT_EQ(panel.request.Choice()->itemCount(), GasCount + (c.appended ? 1 : 0)) << c.name;
        EXPECT_EQ(panel.request.Choice()
                      ->items[static_cast<std::size_t>(panel.request.Choice()->selection)],
                  c.selected)
            << c.name;
        EXPECT_EQ(panel.Choose(row, panel.request.Choice()->selection), EditCommit::Same) << c.name;
    }
}

// ---- Ending an edit: cancel and the reopen contract ----

TEST(EditCommitFinish, CancelRestoresTheSnapshotAndAnnouncesItOnlyAfterLiveChanges) {
    Panel panel(RealJobs().uPuls);
    const int row = panel.Row(PT_VOLTAGE, 24);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    const JobRecord before = panel.model.Record();
    // The open edit names its row and holds the job as it began.
    EXPECT_EQ(panel.session.Row(), row);
    EXPECT_EQ(panel.session.Snapshot(), before);
    for (int raw : {151, 152, 153}) {
        EXPECT_EQ(panel.Raw(row, raw), EditCommit::Written);
    }
    ASSERT_EQ(panel.recorder.dataChanged, 3);
    panel.recorder.repaints.clear();
    panel.request.result = ER_CANCEL;
    EXPECT_EQ(panel.session.Finish(panel.model), EditEnd::Cancelled);
    EXPECT_EQ(panel.model.Record(), before);
    // The restored row is repainted, without the modified mark of the live values.
    ASSERT_FALSE(panel.recorder.repaints.empty());
    const auto& repainted = panel.recorder.repaints.back();
    EXPECT_NE(std::find(repainted.begin(), repainted.end(), row), repainted.end());
    EXPECT_EQ(panel.model.RowState(row) & RowStateModified, 0u);
    // The live values went to the unit: the restored job must follow them there at once.
    EXPECT_EQ(panel.recorder.dataChanged, 4);

    // Nothing applied live: nothing to put back, no pass.
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    panel.request.result = ER_CANCEL;
    EXPECT_EQ(panel.session.Finish(panel.model), EditEnd::Cancelled);
    EXPECT_EQ(panel.recorder.dataChanged, 4);
    // The edit is over: nothing more to finish or change.
    EXPECT_EQ(panel.session.Finish(panel.model), EditEnd::None);
    EXPECT_EQ(panel.session.Change(panel.model), EditCommit::Refused);
}

TEST(EditCommitFinish, AcceptedNotifiesRefusedReopens) {
    Panel panel(RealJobs().tig);
    const int row = panel.Row(PT_TEXT, job::TextLine(2));
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    panel.request.Text()->text = "Root pass";
    panel.request.result = ER_OK;
    EXPECT_EQ(panel.session.Finish(panel.model), EditEnd::Committed);
    EXPECT_EQ(ReadFixedText(panel.model.Record(), job::TextLine(2), 20), "Root pass");
    EXPECT_EQ(panel.recorder.dataChanged, 1);  // one notice for the closing commit

    // Refused: the job stays, the panel opens the editor again on the unchanged job.
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    panel.request.Text()->text = "\xE2\x82\xAC 5 \xE2\x86\x92";  // "€" has a byte, "→" has none
    panel.request.result = ER_CLOSED;
    EXPECT_EQ(panel.session.Finish(panel.model), EditEnd::Reopen);
    EXPECT_EQ(panel.recorder.dataChanged, 1);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    EXPECT_EQ(panel.request.Text()->text, "Root pass");
}

TEST(EditCommitFinish, GasTheJobCannotRetakeDoesNotTrapTheEditor) {
    // A MIG job on "100%He": ApplyGas would refuse it, but closing the unchanged list must not
    // reopen it again and again.
    JobRecord job = RealJobs().migMag;
    WriteFixedText(job, job::MigGasName, job::NameLength, "100%He");
    job[job::GasCode] = NoGasCode;
    Panel panel(job);
    const int row = panel.Row(PT_GAS, job::MigGasName);
    ASSERT_EQ(panel.Start(row), EditStart::Open);
    EXPECT_EQ(panel.request.Choice()->selection, GasPosition("100%He"));
    panel.request.result = ER_CLOSED;
    EXPECT_EQ(panel.session.Finish(panel.model), EditEnd::Committed);
    EXPECT_EQ(panel.model.Record(), panel.session.Snapshot());
}

}  // namespace
}  // namespace z9
