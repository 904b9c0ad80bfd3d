/*
 * Drives a PanelModel through its public calls: a test loads a job record, changes bytes in the
 * live record, and checks the record, the row state words and the notifications that a Recorder
 * collects. Looks are read from state words the model caches, so a changed byte shows in them
 * after AfterRowEdit, RunRules or another call that refreshes them. Rows are found by type and
 * byte or phase, which needs a loaded table. Where a test counts the repaints or notices of an
 * edit, it attaches the recorder after loading, so that the load's own repaint is not counted.
 */
#include "core/model/panel_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/model/gas_material.h"
#include "core/model/rules.h"

#include "support/jobs.h"
#include "support/panel_rows.h"
#include "support/records.h"

namespace z9 {
namespace {

using test::FindRow;
using test::Gas;
using test::Jobs;
using test::MakeJob;
using test::Material;
using test::PositionOf;
using test::RealJobs;
using test::Recorder;
using test::SetPhases;

// The record is taken by value because LoadRecord writes through its pointer when it normalises a
// TIG job; the shared jobs from RealJobs must not change under the next test.
void Load(PanelModel& model, JobRecord record) {
    model.LoadRecord(&record);
}

// Shown / greyed / editable as the state word caches them.
enum class Look { Hidden, Greyed, Editable, Shown };

// The order of the checks is the priority: a row that is not shown is Hidden whatever its other
// bits say, and greyed wins over editable. Shown is what remains, a visible row that is neither
// greyed nor editable, such as a base current computed from pulse data.
Look LookOf(const PanelModel& model, int row) {
    const std::uint32_t word = model.RowState(row);
    if ((word & RowStateShown) == 0) {
        return Look::Hidden;
    }
    if ((word & RowStateGreyed) != 0) {
        return Look::Greyed;
    }
    return (word & RowStateEditable) != 0 ? Look::Editable : Look::Shown;
}

// Row indices come out ascending. The tests compare this vector directly with a repaint list, so
// the order counts as well as the contents.
std::vector<int> ValueRows(const PanelModel& model) {
    std::vector<int> rows;
    for (int i = 0; i < model.RowCount(); ++i) {
        if (CarriesValue(model.Rows()[static_cast<std::size_t>(i)].type())) {
            rows.push_back(i);
        }
    }
    return rows;
}

// Changes a byte the way an edit does: write, then the model's after-edit rules.
void Edit(PanelModel& model, int offset, std::uint8_t value, int row = -1) {
    // The byte goes straight into the live record, past any limit; rules, state words and repaints
    // catch up in AfterRowEdit.
    model.Record()[static_cast<std::size_t>(offset)] = value;
    model.AfterRowEdit(row);
}

// ---- Construction, loading, copying out ----

TEST(PanelModelLoad, NewModelIsBlank) {
    PanelModel model;
    EXPECT_EQ(model.ProcessCode(), NoProcess);
    EXPECT_EQ(model.Record(), BlankRecord());
    EXPECT_EQ(model.RowCount(), 0);
    // State words can be read without a table: the first and the last possible row both answer
    // unknown while RowCount is 0.
    EXPECT_EQ(model.RowState(0), RowStateUnknown);
    EXPECT_EQ(model.RowState(MaxPanelRows - 1), RowStateUnknown);
    EXPECT_EQ(model.MaterialCopy().Get(), nullptr);
    EXPECT_EQ(model.GasCopy().Get(), nullptr);
}

TEST(PanelModelLoad, TableByProcess) {
    struct Case {
        int process;
        int rows;
    };
    // Codes 0 to 8 are all accepted. 5 and 8 load without a table, so a row count of 0 does not
    // mean that the load was refused.
    static constexpr Case cases[] = {{0, 112}, {1, 112}, {2, 112}, {3, 118}, {4, 118},
                                     {5, 0},   {6, 118}, {7, 118}, {8, 0}};
    for (const Case& c : cases) {
        PanelModel model;
        JobRecord r = RealJobs().migMag;
        r[job::ProcessCode] = static_cast<std::uint8_t>(c.process);
        // Byte 39 can override the process code of a TIG job, see
        // TigVariantFromByte39NormalisesCallersBuffer. With the byte cleared, the code written
        // above is the one that stays.
        r[job::Flags39] = 0;
        const std::uint64_t generation = model.TableGeneration();
        Load(model, r);
        EXPECT_EQ(model.ProcessCode(), c.process);
        EXPECT_EQ(model.RowCount(), c.rows) << c.process;
        // The generation moves on for an empty table too. Only inequality is checked, so the size
        // of the step is left open.
        EXPECT_NE(model.TableGeneration(), generation);
    }
}

TEST(PanelModelLoad, InvalidProcessBlanksButKeepsLoadedCopy) {
    // 9 is the first code past the valid range 0 to 8; 0xFF is the top of the byte.
    for (std::uint8_t code : {9, 0xFF}) {
        PanelModel model;
        Load(model, RealJobs().iPuls);
        // Held by value, so that a refused load that overwrote the model's reference copy would
        // show up in the comparison below.
        const JobRecord loaded = model.LoadedCopy();
        JobRecord bad = RealJobs().iPuls;
        bad[job::ProcessCode] = code;
        Load(model, bad);
        EXPECT_EQ(model.ProcessCode(), NoProcess);
        // The rules run on the blank record too, but only its fixed bits change.
        EXPECT_EQ(model.Record(), test::BlankRecordAfterRules());
        EXPECT_EQ(model.RowCount(), 0);
        EXPECT_EQ(model.LoadedCopy(), loaded);
    }
    PanelModel model;
    Load(model, RealJobs().tig);
    // A null pointer ends like an invalid code: the model becomes blank and the TIG table loaded
    // just before is dropped.
    model.LoadRecord(nullptr);
    EXPECT_EQ(model.ProcessCode(), NoProcess);
    EXPECT_EQ(model.RowCount(), 0);
}

TEST(PanelModelLoad, ProcessesWithoutTableStayLoadedAndRunFixedRules) {
    for (int process : {ProcessKfPuls, ProcessQuillo}) {
        JobRecord r = RealJobs().migMag;
        r[job::ProcessCode] = static_cast<std::uint8_t>(process);
        r[job::Flags175] = 0;  // not initialised yet
        // One above the 250 to which LimitsClampEveryEditableRowAfterLoad sees this byte limited.
        // Limits work through table rows, so here the value must survive.
        r[job::WireSpeed] = 251;
        PanelModel model;
        Load(model, r);
        EXPECT_EQ(model.ProcessCode(), process);
        EXPECT_NE(model.Record()[job::Flags175] & flags175::Initialised, 0);
        // 0x7F has bits 0 to 6 set, one for each of the seven phases. This rule and the
        // initialised flag need no table rows.
        EXPECT_EQ(model.Record()[job::PhaseMask31], 0x7F);
        EXPECT_EQ(model.Record()[job::WireSpeed], 251);  // no rows, no limits
    }
}

TEST(PanelModelLoad, TigVariantFromByte39NormalisesCallersBuffer) {
    struct Case {
        std::uint8_t flags39;
        int process;
        std::uint8_t wantFlags39;
    };
    // Bits 7 and 4 of byte 39 select the variant. 0x81 carries bit 7 alone and gives AC, 0x11
    // carries bit 4 alone and gives pulse. 0x91 carries both, which is no valid choice: the job
    // becomes DC and both bits are cleared, leaving 0x01.
    static constexpr Case cases[] = {
        {0x81, ProcessTigAc, 0x81},
        {0x11, ProcessTigPuls, 0x11},
        {0x91, ProcessTigDc, 0x01},
    };
    for (const Case& c : cases) {
        JobRecord r = RealJobs().tig;
        r[job::Flags39] = c.flags39;
        PanelModel model;
        // Called directly rather than through Load, which hands over its own copy; the corrections
        // written back to the buffer would be lost there.
        model.LoadRecord(&r);
        EXPECT_EQ(model.ProcessCode(), c.process);
        EXPECT_EQ(r[job::ProcessCode], c.process);  // in the caller's buffer as well
        EXPECT_EQ(r[job::Flags39], c.wantFlags39);
        // The reference copy is taken after normalising, so it agrees with the caller's buffer
        // rather than with the raw byte.
        EXPECT_EQ(model.LoadedCopy()[job::Flags39], c.wantFlags39);
        EXPECT_EQ(model.RowCount(), 118);
    }
}

TEST(PanelModelLoad, LimitsClampEveryEditableRowAfterLoad) {
    JobRecord r = RealJobs().iPuls;
    // Wire speed and user level start above their upper limits, creep speed and pulse time below
    // their lower ones, so both directions are covered.
    r[job::WireSpeed] = 251;
    r[job::WireCreepSpeed] = 5;
    r[job::UserLevel] = 3;
    r[job::PhaseByte(job::PulseTime, 7)] = 2;  // P7 is not in use, still clamped
    PanelModel model;
    Load(model, r);
    EXPECT_EQ(model.Record()[job::WireSpeed], 250);
    EXPECT_EQ(model.Record()[job::WireCreepSpeed], 10);
    EXPECT_EQ(model.Record()[job::UserLevel], 1);
    EXPECT_EQ(model.Record()[job::PhaseByte(job::PulseTime, 7)], 10);
    EXPECT_EQ(model.LoadedCopy()[job::WireSpeed], 251);  // the reference stays as loaded
}

TEST(PanelModelLoad, CopyCurrentRecordNeedsRoomForAllBytes) {
    PanelModel model;
    Load(model, RealJobs().uPuls);
    // The buffer is longer than a record and filled with a marker byte, so that a partial copy or
    // a write past the record can be seen.
    std::vector<std::uint8_t> buffer(300, 0xAB);
    // One byte too few refuses the copy as a whole; the marker in buffer[0] shows that nothing was
    // written before the size check.
    EXPECT_FALSE(model.CopyCurrentRecord(buffer.data(), JobRecordSize - 1));
    EXPECT_EQ(buffer[0], 0xAB);
    EXPECT_FALSE(model.CopyCurrentRecord(nullptr, JobRecordSize));
    ASSERT_TRUE(model.CopyCurrentRecord(buffer.data(), buffer.size()));
    EXPECT_TRUE(std::equal(model.Record().begin(), model.Record().end(), buffer.begin()));
    // The size passed was 300, yet the byte right behind the record is untouched: the model copies
    // exactly one record, not as much as fits.
    EXPECT_EQ(buffer[JobRecordSize], 0xAB);
}

// ---- State words ----

TEST(PanelModelState, LoadRepaintsEveryValueRowOnceThenNothing) {
    PanelModel model;
    Recorder recorder;
    // Attached before loading, because here the repaint caused by the load is the thing under
    // test.
    model.SetObserver(&recorder);
    Load(model, RealJobs().iPuls);
    ASSERT_EQ(recorder.repaints.size(), 1u);
    // A load starts from unknown state words, so each row that carries a value counts as changed
    // and they arrive together in one notification.
    EXPECT_EQ(recorder.repaints[0], ValueRows(model));
    EXPECT_EQ(recorder.dataChanged, 0);

    model.RepaintChangedRows();
    // The observer is called even when nothing changed, with an empty list. The number of repaints
    // therefore counts passes, not changes.
    ASSERT_EQ(recorder.repaints.size(), 2u);
    EXPECT_TRUE(recorder.repaints[1].empty());
    // A break carries no value and is left out of repaint lists; its word is still set, to 0,
    // which reads as not shown.
    const int breakRow = FindRow(model, PT_BREAK, 0);
    EXPECT_EQ(model.RowState(breakRow), 0u);
}

TEST(PanelModelState, WireSpeedChangeRepaintsItsDerivedCells) {
    PanelModel model;
    Recorder recorder;
    Load(model, RealJobs().migMag);
    model.SetObserver(&recorder);
    const int speed = FindRow(model, PT_WIRE_SPEED, job::WireSpeed);
    Edit(model, job::WireSpeed, 120, speed);
    ASSERT_EQ(recorder.repaints.size(), 1u);
    const std::vector<int>& changed = recorder.repaints[0];
    const auto has = [&](int row) {
        return std::find(changed.begin(), changed.end(), row) != changed.end();
    };
    EXPECT_TRUE(has(speed));
    EXPECT_TRUE(has(FindRow(model, PT_VOLTAGE_CALC, 1)));
    EXPECT_TRUE(has(FindRow(model, PT_CURRENT_CALC, 1)));
    // Voltage and current of phase 1 follow the phase 1 wire speed, but the wire speed cell of
    // phase 2 shows its own byte and must stay out of the list.
    EXPECT_FALSE(has(FindRow(model, PT_WIRE_SPEED, job::PhaseByte(job::WireSpeed, 2))));
    EXPECT_NE(model.RowState(speed) & RowStateModified, 0u);
    EXPECT_EQ(recorder.dataChanged, 0);  // the caller notifies after AfterRowEdit
}

// A computed cell is drawn again whenever its number changes, also by a multiple of 256: the
// welding current of a MIG/MAG job going from 0 A to 256 A as its wire feed goes from 0.0 to
// 16.1 m/min (user level Expert).
TEST(PanelModelState, CurrentThatChangesBy256IsDrawnAgain) {
    PanelModel model;
    Recorder recorder;
    JobRecord record = RealJobs().migMag;
    record[job::UserLevel] = 1;
    record[job::WireSpeed] = 0;
    Load(model, record);
    model.SetObserver(&recorder);
    const int speed = FindRow(model, PT_WIRE_SPEED, job::WireSpeed);
    const int current = FindRow(model, PT_CURRENT_CALC, 1);
    const ParamRow& currentRow = model.Rows()[static_cast<std::size_t>(current)];
    // 0 and 256 have the same low 8 bits, so a state word that kept just those would not notice
    // the change. The two assertions make sure the test really hits this pair.
    ASSERT_EQ(ComputedValue(currentRow, model.Record(), model.ProcessCode()), 0);
    // With the values of this job, diameter 10 and factor 32, C(161) = 102 and 102 * 32 * 10 =
    // 32640, which is 127.5 * 256 and rounds up to 128. The current is twice that, 256 A.
    Edit(model, job::WireSpeed, 161, speed);
    ASSERT_EQ(ComputedValue(currentRow, model.Record(), model.ProcessCode()), 256);
    ASSERT_EQ(recorder.repaints.size(), 1u);
    const std::vector<int>& changed = recorder.repaints[0];
    EXPECT_NE(std::find(changed.begin(), changed.end(), current), changed.end());
}

// A setting byte decides how its rows look; editing it through its own row changes them.
TEST(PanelModelState, SettingsDecideTheLookOfTheirRows) {
    // Local copies with the starting state set explicitly; the cases below hold references to
    // them, so they must outlive the loop.
    JobRecord novice = RealJobs().iPuls;
    novice[job::UserLevel] = 0;
    JobRecord autoSlope = RealJobs().migMag;
    autoSlope[job::Flags175] |= flags175::AutoCharSlope;
    struct RowLook {
        ParamType type;
        int find;  // the row's byte, or its `lo` when it has none
        Look before, after;
    };
    struct Case {
        const char* name;
        const JobRecord& job;
        ParamType settingType;
        int settingFind;
        int byte;
        std::uint8_t value;
        std::vector<RowLook> rows;
    };
    // User level 1 reveals the ignition time and releases the gas row, which was visible but
    // greyed. Writing a wire diameter into the TIG job brings up its material, wire speed and
    // motor monitoring rows. With automatic slope the slope cell is visible but cannot be edited
    // until the mode is switched off.
    const Case cases[] = {
        {"user level 0 -> 1",
         novice,
         PT_USER_LEVEL,
         job::UserLevel,
         job::UserLevel,
         1,
         {{PT_TENTHS, job::IgnitionPulseTime, Look::Hidden, Look::Editable},  // expert
          {PT_GAS, job::MigGasName, Look::Greyed, Look::Editable},            // expert, stays shown
          {PT_USER_LEVEL, job::UserLevel, Look::Editable, Look::Editable}}},
        {"TIG cold wire on",
         RealJobs().tig,
         PT_TIG_WIRE,
         34,
         job::WireDiameter,
         10,
         {{PT_MATERIAL, job::TigMaterialName, Look::Hidden, Look::Editable},
          {PT_WIRE_SPEED, job::WireSpeed, Look::Hidden, Look::Editable},
          {PT_BIT, job::MotorMonitoring, Look::Hidden, Look::Editable},
          {PT_TIG_WIRE, 34, Look::Editable, Look::Editable}}},
        {"automatic slope off",
         autoSlope,
         PT_CHAR_MODE,
         NoJobByte,
         job::Flags175,
         static_cast<std::uint8_t>(autoSlope[job::Flags175] & ~flags175::AutoCharSlope),
         {{PT_CHAR_SLOPE, 1, Look::Shown, Look::Editable}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelModel model;
        Load(model, c.job);
        for (const RowLook& r : c.rows) {
            EXPECT_EQ(LookOf(model, FindRow(model, r.type, r.find)), r.before) << r.type;
        }
        const int setting = FindRow(model, c.settingType, c.settingFind);
        // A single edit has to be enough: no further RunRules call follows before the new looks
        // are read.
        Edit(model, c.byte, c.value, setting);
        for (const RowLook& r : c.rows) {
            EXPECT_EQ(LookOf(model, FindRow(model, r.type, r.find)), r.after) << r.type;
        }
        // This also holds for the slope mode row, which has no job byte of its own and takes its
        // value from a flag bit.
        EXPECT_NE(model.RowState(setting) & RowStateModified, 0u);
    }
}

TEST(PanelModelState, ExpertRowsAtUserLevelZero) {
    PanelModel model;
    JobRecord r = RealJobs().iPuls;
    r[job::UserLevel] = 0;
    Load(model, r);
    EXPECT_FALSE(model.IsVisible(FindRow(model, PT_BIT, job::PhaseEnable)));  // P6 not in use
}

TEST(PanelModelState, AutomaticSlopeComputesTheSlopes) {
    PanelModel model;
    JobRecord r = RealJobs().migMag;
    r[job::Flags175] |= flags175::AutoCharSlope;
    // The rule writes its result into the record during the load; 17590 / 180 is 97.7 and is
    // truncated to 97.
    Load(model, r);
    // "FE   1-L" at 1.0 mm, wire speed 80: k = r(C(80) 72 * b3 32 * 10 = 23040) = 90, I = 180,
    // slope (90 + 17500) / 180.
    EXPECT_EQ(model.Record()[job::CharSlope], 97);
}

// Limits go by the looks cached at the last repaint. While the pulse time row is hidden, its byte
// 2 is left alone. The edit that raises the user level still applies the limits with the old looks
// and only then repaints the row as editable, so it takes one more rule pass to lift the 2 to the
// minimum of 10. Swapping limits and repaint inside the model would break the expectations in the
// middle.
TEST(PanelModelState, LimitsAfterAnEditFollowTheLastRepaint) {
    PanelModel model;
    JobRecord r = RealJobs().iPuls;
    r[job::UserLevel] = 0;
    Load(model, r);
    const int pulseTime = FindRow(model, PT_TENTHS, job::PulseTime);  // expert, hidden
    ASSERT_EQ(LookOf(model, pulseTime), Look::Hidden);

    // A hidden row keeps an out-of-range byte through an edit elsewhere ...
    Edit(model, job::PulseTime, 2, FindRow(model, PT_WIRE_SPEED, job::WireSpeed));
    EXPECT_EQ(model.Record()[job::PulseTime], 2);
    // ... until it has been shown as editable and the next rule pass runs.
    Edit(model, job::UserLevel, 1, FindRow(model, PT_USER_LEVEL, job::UserLevel));
    EXPECT_EQ(model.Record()[job::PulseTime], 2);
    model.RunRules(true);
    EXPECT_EQ(model.Record()[job::PulseTime], 10);
}

TEST(PanelModelState, PulseDataDecidesBaseCurrentOrCorrection) {
    const Jobs& jobs = RealJobs();
    JobRecord iPulsPlain = jobs.iPuls;
    iPulsPlain[job::PulseDataFlags] = NoPulseData;
    JobRecord uPulsPlain = jobs.uPuls;
    uPulsPlain[job::PulseDataFlags] = NoPulseData;
    // Pulse data for process 0 only: a U-Puls job has none of its own.
    JobRecord uPulsForeign = jobs.uPuls;
    // The record does have pulse data, but not for the process of the job. The model has to test
    // the bit of that process; testing for any data would turn the base current into a correction
    // here.
    uPulsForeign[job::PulseDataFlags] = pulse::ForProcess0;
    uPulsForeign[job::MaterialPermissions] = permit::Process0;

    // Base and correction are two rows over the same job byte, and the pulse data decides which of
    // them edits it.
    struct Expect {
        const char* name;
        const JobRecord& record;
        ParamType base, correction;
        int byte;
        bool pulse;
    };
    const Expect cases[] = {
        {"I-Puls, IM01", jobs.iPuls, PT_BASE_CURRENT, PT_BASE_CURRENT_CORR, job::BaseCurrent, true},
        {"I-Puls, none", iPulsPlain, PT_BASE_CURRENT, PT_BASE_CURRENT_CORR, job::BaseCurrent,
         false},
        {"U-Puls current, KU01", jobs.uPuls, PT_BASE_CURRENT, PT_BASE_CURRENT_CORR,
         job::BaseCurrent, true},
        {"U-Puls time, KU01", jobs.uPuls, PT_BASE_TIME, PT_BASE_TIME_CORR, job::BaseCurrentTime,
         true},
        {"U-Puls time, none", uPulsPlain, PT_BASE_TIME, PT_BASE_TIME_CORR, job::BaseCurrentTime,
         false},
        {"U-Puls, data for I-Puls", uPulsForeign, PT_BASE_CURRENT, PT_BASE_CURRENT_CORR,
         job::BaseCurrent, false},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.name);
        PanelModel model;
        Load(model, c.record);
        for (int phase : {1, 2}) {
            const int byte = job::PhaseByte(c.byte, phase);
            const int base = FindRow(model, c.base, byte);
            const int correction = FindRow(model, c.correction, byte);
            // With pulse data the byte holds a correction, so the base row merely displays a
            // result and the correction row takes the input. Without it the base row edits the
            // byte directly and the correction row disappears.
            EXPECT_EQ(LookOf(model, base), c.pulse ? Look::Shown : Look::Editable);
            EXPECT_EQ(LookOf(model, correction), c.pulse ? Look::Editable : Look::Hidden);
        }
    }
}

TEST(PanelModelState, P7EndHeaderAndColumn) {
    struct Case {
        const char* name;
        std::uint8_t enable;
        std::uint8_t endCrater;
        bool headerShown;
        bool headerGreyed;
        bool headerSaysP7;  // bit 6 in the header's value key
        bool columnShown;
    };
    // Bit p - 1 of the enable byte stands for phase p: 0x03 is P1 and P2, 0x23 adds P6 and 0x63
    // adds P7 as well. With P6 as the last phase the header appears as END without the P7 column.
    // End crater mode 3 shows the column although P7 is not enabled, and greys the header.
    static constexpr Case cases[] = {
        {"start and P2 only", 0x03, 0, false, false, false, false},
        {"P6 in use: END", 0x23, 0, true, false, false, false},
        {"P7 in use", 0x63, 0, true, false, true, true},
        {"end crater shows P7", 0x03, 3, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRecord r = RealJobs().migMag;
        r[job::PhaseEnable] = c.enable;
        r[job::EndCrater] = c.endCrater;
        PanelModel model;
        Load(model, r);
        const int header = FindRow(model, PT_BIT, job::PhaseEnable);
        const int p7Speed = FindRow(model, PT_WIRE_SPEED, job::PhaseByte(job::WireSpeed, 7));
        EXPECT_EQ(model.IsVisible(header), c.headerShown);
        if (c.headerShown) {
            EXPECT_EQ(LookOf(model, header), c.headerGreyed ? Look::Greyed : Look::Editable);
        }
        // The state word carries bit 6 of the enable byte, so switching P7 on or off changes the
        // word and the header is drawn again when its text goes from END to P7 or back.
        EXPECT_EQ((model.RowState(header) & 0x40) != 0, c.headerSaysP7);
        EXPECT_EQ(model.IsVisible(p7Speed), c.columnShown);
    }
}

TEST(PanelModelState, CvCellsInSequenceModeOne) {
    PanelModel model;
    JobRecord r = RealJobs().migMag;
    r[job::SequenceMode] = 1;
    Load(model, r);
    const int p2Speed = FindRow(model, PT_WIRE_SPEED, job::PhaseByte(job::WireSpeed, 2));
    const int p2Voltage = FindRow(model, PT_VOLTAGE_CALC, 2);
    EXPECT_EQ(LookOf(model, p2Speed), Look::Greyed);
    EXPECT_EQ(LookOf(model, p2Voltage), Look::Greyed);
    // Written straight into the record without a rule pass, so the cached look stays greyed for
    // the next check.
    model.Record()[job::PhaseByte(job::WireSpeed, 2)] = 150;
    // In sequence mode 1 this cell does not show its byte, and Differs compares what is shown, so
    // the new 150 is no difference.
    EXPECT_FALSE(model.Differs(p2Speed, model.LoadedCopy()));

    model.Record()[job::SequenceMode] = 0;
    // The pass refreshes the looks after the change of mode. The cell shows its byte again, and
    // the 150 written earlier now counts as modified against the loaded copy.
    model.RunRules(true);
    EXPECT_EQ(LookOf(model, p2Speed), Look::Editable);
    EXPECT_NE(model.RowState(p2Speed) & RowStateModified, 0u);
}

TEST(PanelModelState, ProgramDurationBySequenceMode) {
    struct Case {
        const char* name;
        int sequence;
        std::uint8_t mask63;
        std::uint8_t endCrater;
        Look p2, p7;
    };
    // Mode 0 ignores byte 63. Mode 2 hides the durations after phase 1, except that end crater
    // mode 2 keeps P7. Mode 3 greys a phase whose bit is set: 0x02 is P2, 0x40 is P7. End crater
    // mode 2 releases P7 there as well, even with its bit set.
    static constexpr Case cases[] = {
        {"mode 0", 0, 0x7F, 0, Look::Editable, Look::Editable},
        {"mode 2 hides", 2, 0x00, 0, Look::Hidden, Look::Hidden},
        {"mode 2, end crater keeps P7", 2, 0x00, 2, Look::Hidden, Look::Editable},
        {"mode 3 greys by byte 63", 3, 0x02, 0, Look::Greyed, Look::Editable},
        {"mode 3, bit clear", 3, 0x40, 0, Look::Editable, Look::Greyed},
        {"mode 3, end crater", 3, 0x40, 2, Look::Editable, Look::Editable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRecord r = RealJobs().migMag;
        // With all seven phases enabled, a hidden duration can only come from the sequence mode,
        // not from an unused phase.
        r[job::PhaseEnable] = 0x7F;
        r[job::SequenceMode] = static_cast<std::uint8_t>(c.sequence);
        r[job::PhaseMask63] = c.mask63;
        r[job::EndCrater] = c.endCrater;
        PanelModel model;
        Load(model, r);
        const auto duration = [&](int p) {
            return FindRow(model, PT_TENTHS, job::PhaseByte(job::ProgramDuration, p));
        };
        EXPECT_EQ(LookOf(model, duration(2)), c.p2);
        EXPECT_EQ(LookOf(model, duration(7)), c.p7);
        // Phase 1 keeps an editable duration in each of the cases, whatever the mode and byte 63
        // say.
        EXPECT_EQ(LookOf(model, duration(1)), Look::Editable);
    }
}

TEST(PanelModelState, SecondWireFeedPlaceholdersNeverShown) {
    const Jobs& jobs = RealJobs();
    for (const JobRecord* base : {&jobs.iPuls, &jobs.migMag, &jobs.uPuls, &jobs.tig}) {
        // Run with the flag both ways, because switching the second wire feed on must not bring
        // the placeholder rows to light.
        for (bool secondFeed : {false, true}) {
            JobRecord r = *base;
            if (secondFeed) {
                r[job::Flags175] |= flags175::SecondWireFeed;
            }
            PanelModel model;
            Load(model, r);
            int placeholders = 0;
            for (int i = 0; i < model.RowCount(); ++i) {
                const ParamRow& row = model.Rows()[static_cast<std::size_t>(i)];
                // Comparing with the whole mask demands each bit of RowPlaceholder, so a row that
                // shares just part of it is not counted.
                if ((row.flags() & RowPlaceholder) == RowPlaceholder) {
                    ++placeholders;
                    EXPECT_EQ(LookOf(model, i), Look::Hidden) << (*base)[job::ProcessCode];
                }
            }
            // Without this check the loop would pass unnoticed on a table that has no such rows.
            EXPECT_GT(placeholders, 0);
        }
    }
}

TEST(PanelModelState, MotorMonitoringRows) {
    struct Case {
        std::uint8_t mask;
        Look p2Limit, p7Limit, filter;
    };
    // Bit p - 1 again stands for phase p: 0x02 opens the limit of P2 and 0x40 that of P7. The
    // filter row appears with either of them, but not with bit 0 alone.
    static constexpr Case cases[] = {
        {0x00, Look::Hidden, Look::Hidden, Look::Hidden},
        {0x01, Look::Hidden, Look::Hidden, Look::Hidden},  // phase 1 has no monitoring
        {0x02, Look::Editable, Look::Hidden, Look::Editable},
        {0x40, Look::Hidden, Look::Editable, Look::Editable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.mask});
        JobRecord r = RealJobs().uPuls;
        r[job::MotorMonitoring] = c.mask;
        // P7 has to be in use, otherwise its limit row could be hidden for that reason instead of
        // the monitoring mask.
        r[job::PhaseEnable] = 0x7F;
        PanelModel model;
        Load(model, r);
        EXPECT_EQ(LookOf(model, FindRow(model, PT_TENTHS, 97)), c.p2Limit);
        EXPECT_EQ(LookOf(model, FindRow(model, PT_TENTHS, 102)), c.p7Limit);
        EXPECT_EQ(LookOf(model, FindRow(model, PT_HUNDREDTHS_B, job::MotorFilter)), c.filter);
    }
}

TEST(PanelModelState, FixedDiameterGreysDiameter) {
    PanelModel model;
    Load(model, RealJobs().iPuls);  // IM01 fixes 1.2 mm
    const int diameter = FindRow(model, PT_WIRE_DIAMETER, job::WireDiameter);
    EXPECT_EQ(LookOf(model, diameter), Look::Greyed);
    // Reloading the same model checks that the greying is worked out anew. The row is looked up
    // again because a different process brings a different table.
    Load(model, RealJobs().migMag);
    EXPECT_EQ(LookOf(model, FindRow(model, PT_WIRE_DIAMETER, job::WireDiameter)), Look::Editable);
}

// ---- Differs ----

TEST(PanelModelDiffers, ComparesWhatTheRowShows) {
    PanelModel model;
    JobRecord r = RealJobs().migMag;
    WriteFixedText(r, job::TextLine(1), job::TextLineLength, "Line two");
    Load(model, r);
    // Taken after the load, when rules and limits have already run. Copies of the raw input record
    // could differ in bytes the load corrected.
    const JobRecord& shown = model.Record();
    struct Case {
        const char* name;
        int row;
        void (*change)(JobRecord&);
        bool differs;
    };
    // The calculated and slope rows are found by phase number, the others by their byte. A change
    // counts when it alters what the row displays: a wire speed alters the voltage derived from
    // it, while a neighbouring bit in byte 39 does not touch the water pump row.
    const Case cases[] = {
        {"same record", FindRow(model, PT_WIRE_SPEED, job::WireSpeed), [](JobRecord&) {}, false},
        {"wire speed byte", FindRow(model, PT_WIRE_SPEED, job::WireSpeed),
         [](JobRecord& o) { o[job::WireSpeed] ^= 1; }, true},
        {"derived voltage", FindRow(model, PT_VOLTAGE_CALC, 1),
         [](JobRecord& o) { o[job::WireSpeed] += 20; }, true},
        {"other bit of byte 39", FindRow(model, PT_BIT, job::Flags39),
         [](JobRecord& o) { o[job::Flags39] ^= 0x02; }, false},
        {"water pump bit", FindRow(model, PT_BIT, job::Flags39),
         [](JobRecord& o) { o[job::Flags39] ^= flags39::WaterPump; }, true},
        {"text cut at NUL", FindRow(model, PT_TEXT, job::TextLine(1)),
         [](JobRecord& o) {
             // "Line two" has 8 characters, so offset 8 is the first byte behind it. A NUL there
             // ends the text, and the x after it must not be compared.
             o[job::TextLine(1) + 8] = 0;
             o[job::TextLine(1) + 9] = 'x';
         },
         false},
        {"text case", FindRow(model, PT_TEXT, job::TextLine(1)),
         [](JobRecord& o) { o[job::TextLine(1)] = 'l'; }, true},
        {"slope of phase 2", FindRow(model, PT_CHAR_SLOPE, 2),
         [](JobRecord& o) { o[job::PhaseByte(job::CharSlope, 2)] += 1; }, true},
        {"slope of phase 1 vs 2", FindRow(model, PT_CHAR_SLOPE, 1),
         [](JobRecord& o) { o[job::PhaseByte(job::CharSlope, 2)] += 1; }, false},
        {"process", FindRow(model, PT_MIG_PROCESS, NoJobByte),
         [](JobRecord& o) { o[job::ProcessCode] = ProcessMagCo2; }, true},
        {"char mode", FindRow(model, PT_CHAR_MODE, NoJobByte),
         [](JobRecord& o) { o[job::Flags175] ^= flags175::AutoCharSlope; }, true},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so changes do not add up from one to the next.
        JobRecord other = shown;
        c.change(other);
        EXPECT_EQ(model.Differs(c.row, other), c.differs) << c.name;
    }
}

// ---- Material and gas, process change ----

TEST(PanelModelEdit, WireDiameterEditResetsVoltageCorrections) {
    PanelModel model;
    // The material must leave the diameter free; one that fixes it, like IM01, greys the row.
    JobRecord r = MakeJob(ProcessIPuls, "FE   1-L", "Ar+O2");
    // Away from the neutral 125, so that the reset shows in each phase.
    SetPhases(r, job::VoltageCorrection, 140);
    Load(model, r);
    const int diameter = FindRow(model, PT_WIRE_DIAMETER, job::WireDiameter);
    Edit(model, job::WireDiameter, 12, diameter);
    for (int p = 1; p <= PhaseCount; ++p) {
        EXPECT_EQ(model.Record()[job::PhaseByte(job::VoltageCorrection, p)], 125) << p;
    }
}

TEST(PanelModelEdit, ApplyMaterialAndGasNotifyOnce) {
    PanelModel model;
    Load(model, RealJobs().migMag);
    Recorder recorder;
    model.SetObserver(&recorder);

    ASSERT_TRUE(model.ApplyMaterialEntry(Material("AL   1-L"), PositionOf("AL   1-L")));
    EXPECT_EQ(ReadFixedText(model.Record(), job::MaterialName, job::NameLength), "AL   1-L");
    // Applying an entry notifies by itself, unlike AfterRowEdit, which leaves that to its caller.
    EXPECT_EQ(recorder.dataChanged, 1);
    ASSERT_EQ(recorder.repaints.size(), 1u);
    EXPECT_EQ(recorder.repaints[0], ValueRows(model));  // the states were reset

    ASSERT_TRUE(model.ApplyGasEntry(Gas("100%CO2")));
    EXPECT_EQ(model.Record()[job::GasCode], 16);
    EXPECT_EQ(recorder.dataChanged, 2);
    EXPECT_EQ(recorder.repaints.size(), 2u);
}

TEST(PanelModelEdit, RefusedApplicationsChangeNothing) {
    struct Case {
        const char* name;
        const JobRecord* job;  // nullptr: blank model
        bool material;
        const char* entry;
    };
    // Four grounds for refusal: no job loaded, for a material and for a gas, and an entry that
    // does not suit the process, again for each kind.
    const Case cases[] = {
        {"material on blank", nullptr, true, "FE   1-L"},
        {"gas on blank", nullptr, false, "Ar+O2"},
        {"pulse material on TIG", &RealJobs().tig, true, "KU01 1.2"},
        {"helium on MIG", &RealJobs().migMag, false, "100%He"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelModel model;
        if (c.job != nullptr) {
            Load(model, *c.job);
        }
        // Brings the state words up to date before the recorder is attached, so that anything
        // recorded later comes from the refused call.
        model.RepaintChangedRows();
        Recorder recorder;
        model.SetObserver(&recorder);
        const JobRecord before = model.Record();
        const bool applied = c.material
                                 ? model.ApplyMaterialEntry(Material(c.entry), PositionOf(c.entry))
                                 : model.ApplyGasEntry(Gas(c.entry));
        EXPECT_FALSE(applied);
        EXPECT_EQ(model.Record(), before);
        EXPECT_EQ(recorder.dataChanged, 0);
        EXPECT_TRUE(recorder.repaints.empty());
        if (model.RowCount() > 0) {
            // Applying an entry resets the state words; finding them still known shows that the
            // refusal comes before that reset. A blank model has no rows to check.
            EXPECT_NE(model.RowState(0), RowStateUnknown);
        }
    }
}

TEST(PanelModelEdit, ChangeProcessSwitchesTable) {
    PanelModel model;
    Load(model, RealJobs().iPuls);
    const std::uint64_t generation = model.TableGeneration();
    Recorder recorder;
    model.SetObserver(&recorder);
    // Choosing the current process again is refused just like the invalid code 9, without a layout
    // notice or a new table generation.
    EXPECT_FALSE(model.ChangeProcess(ProcessIPuls));
    EXPECT_FALSE(model.ChangeProcess(9));
    EXPECT_EQ(recorder.layoutChanged, 0);
    EXPECT_EQ(model.TableGeneration(), generation);

    ASSERT_TRUE(model.ChangeProcess(ProcessMagCo2));
    EXPECT_EQ(model.ProcessCode(), ProcessMagCo2);
    EXPECT_EQ(model.Record()[job::ProcessCode], ProcessMagCo2);
    EXPECT_EQ(model.RowCount(), 112);
    // I-Puls and MAG tables both have 112 rows, so the count cannot tell them apart; the type of
    // row 67 can.
    EXPECT_EQ(model.Rows()[67].type(), PT_LABEL);  // the MIG/MAG table's placeholders
    EXPECT_NE(model.TableGeneration(), generation);
    // The old words belong to other rows and are discarded. ChangeProcess announces the new layout
    // but does not repaint, so they stay unknown until the next pass.
    EXPECT_EQ(model.RowState(5), RowStateUnknown);
    EXPECT_EQ(recorder.layoutChanged, 1);
    EXPECT_EQ(recorder.dataChanged, 0);
    // The material stays in the record across the change, although IM01 was chosen for the
    // previous process.
    EXPECT_EQ(ReadFixedText(model.Record(), job::MaterialName, job::NameLength), "IM01 1.2");
}

TEST(PanelModelLists, CopiesAreOwnedAndReplaceable) {
    PanelModel model;
    // Make returns a reference into the model's own copy, so the erase below shows through Get
    // while the source list keeps its full size.
    auto& materials = model.MaterialCopy().Make(Lists().materials);
    EXPECT_EQ(materials, Lists().materials);
    materials.erase(materials.begin());
    ASSERT_NE(model.MaterialCopy().Get(), nullptr);
    EXPECT_EQ(model.MaterialCopy().Get()->size(), Lists().materials.size() - 1);
    // Calling Make again discards the edited copy and starts over from the source, without a Free
    // in between.
    EXPECT_EQ(model.MaterialCopy().Make(Lists().materials).size(),
              Lists().materials.size());  // fresh copy
    model.MaterialCopy().Free();
    EXPECT_EQ(model.MaterialCopy().Get(), nullptr);

    const std::vector<GasEntry> none;
    EXPECT_TRUE(model.GasCopy().Make(none).empty());
    // Get tells two states apart: null means no copy was made or it was freed, while a pointer to
    // an empty list means the source had no entries.
    ASSERT_NE(model.GasCopy().Get(), nullptr);  // an empty copy is still a copy
    EXPECT_EQ(model.GasCopy().Make(Lists().gases), Lists().gases);
    model.GasCopy().Free();
    EXPECT_EQ(model.GasCopy().Get(), nullptr);
}

}  // namespace
}  // namespace z9
