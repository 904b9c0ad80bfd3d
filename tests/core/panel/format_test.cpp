#include "core/panel/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <locale>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/model/job_record.h"
#include "core/model/layout_tables.h"
#include "core/model/param_types.h"
#include "core/model/texts.h"

#include "support/comma_locale.h"
#include "support/panel_rows.h"
#include "support/records.h"

namespace z9 {
namespace {

using test::SetBytes;
using test::SetText;
using test::ValueRow;

// The jobs use the bytes of the derived-value tests, whose voltages, currents and base values
// were worked out by hand there; the numbers in the comments come from them.

// "IM02 1.0" on an I-Puls job, pulse data for process 0.
const JobRecord& IPulsJob() {
    static const JobRecord record = test::IPulsRecord("Stahl Kehlnaht");
    return record;
}

std::string Format(const ParamRow& row, const JobRecord& record, int process, bool metric = true) {
    return FormatRowValue(row, record, process, metric);
}

class FormatTest : public testing::Test {
protected:
    void SetUp() override {
        saved_ = CurrentLanguage();
        SetLanguage(Language::English);
    }
    void TearDown() override { SetLanguage(saved_); }

private:
    Language saved_ = Language::English;
};

TEST(FormatNumbers, AUnitFollowsNumbersOnly) {
    const struct {
        const char* shown;
        const char* unit;
        const char* text;
    } cases[] = {
        {"7.5", "m/min", "7.5 m/min"},
        {"-1.0", "V", "-1.0 V"},
        {"0", "s", "0 s"},
        {"CV", "m/min", "CV"},
        {"LSP", "V", "LSP"},
        {"-", "s", "-"},
        {"", "s", ""},
        {"7.5", "", "7.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithUnit(c.shown, c.unit), c.text) << c.shown;
    }
}

TEST(FormatNumbers, ExactDecimalTextWithPointAndLeadingMinus) {
    struct Case {
        int value;
        ValueScale scale;
        const char* text;
    };
    const Case cases[] = {
        {0, {1, 1, 0}, "0"},
        {255, {1, 1, 0}, "255"},
        {-98, {1, 1, 0}, "-98"},
        {3, {1, 5, 1}, "0.6"},  // 0.2 x 3, not 0.6000000000000001 rounded some way
        {-1, {1, 5, 1}, "-0.2"},
        {49, {1, 5, 1}, "9.8"},
        {0, {1, 10, 1}, "0.0"},
        {-1, {1, 10, 1}, "-0.1"},
        {250, {1, 50, 2}, "5.00"},
        {1, {1, 50, 2}, "0.02"},
        {-3, {1, 50, 2}, "-0.06"},
        {25, {1, 25, 2}, "1.00"},
        {249, {1, 25, 2}, "9.96"},
        {31, {2, 5, 1}, "12.4"},
        {123, {4, 1, 0}, "492"},
        {-2147483647 - 1, {1, 1, 0}, "-2147483648"},
        {2147483647, {4, 1, 0}, "8589934588"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatScaled(c.value, c.scale), c.text)
            << c.value << " * " << c.scale.num << "/" << c.scale.den;
    }
    EXPECT_EQ(FormatFixed(-5, 3), "-0.005");
    EXPECT_EQ(FormatFixed(12345, 2), "123.45");
}

// Every number type on its stored byte, including the ends of the byte range and the
// corrections around 125.
TEST_F(FormatTest, NumberTypesThroughTheirScale) {
    struct Case {
        int type;
        int v;
        const char* text;
    };
    const Case cases[] = {
        {PT_INTEGER, 0, "0"},
        {PT_INTEGER, 255, "255"},
        {PT_CURRENT_2A, 100, "200"},
        {PT_CURRENT_4A, 191, "764"},
        {PT_VOLTAGE, 3, "0.6"},
        {PT_VOLTAGE, 255, "51.0"},
        {PT_TENTHS, 0, "0.0"},
        {PT_TENTHS, 25, "2.5"},
        {PT_HUNDREDTHS, 250, "5.00"},
        {PT_HUNDREDTHS, 1, "0.02"},
        {PT_HUNDREDTHS_B, 25, "0.50"},
        {PT_VOLT_CORRECTION, 125, "0.0"},
        {PT_VOLT_CORRECTION, 124, "-0.2"},
        {PT_VOLT_CORRECTION, 174, "9.8"},
        {PT_VOLT_CORRECTION, 76, "-9.8"},
        {PT_VOLT_CORRECTION, 0, "-25.0"},
        {PT_STEP_04, 1, "0.4"},
        {PT_STEP_04, 249, "99.6"},
        {PT_WIRE_DIAMETER, 8, "0.8"},
        {PT_WIRE_DIAMETER, 16, "1.6"},
        {PT_WIRE_SPEED, 123, "12.3"},
        {PT_BASE_CURRENT_CORR, 125, "0"},
        {PT_BASE_CURRENT_CORR, 76, "-98"},
        {PT_BASE_CURRENT_CORR, 174, "98"},
        {PT_BASE_TIME_CORR, 125, "0.0"},
        {PT_BASE_TIME_CORR, 124, "-0.1"},
        {PT_BASE_TIME_CORR, 174, "4.9"},
    };
    constexpr int Offset = 100;
    for (const auto& c : cases) {
        JobRecord record = test::MigMagPanelRecord();
        record[Offset] = static_cast<std::uint8_t>(c.v);
        EXPECT_EQ(Format(ValueRow(c.type, Offset, 1, 250), record, ProcessMigMagM), c.text)
            << "type " << c.type << ", byte " << c.v;
    }
}

TEST_F(FormatTest, CharSlopeReadsByte167PlusPhaseNotTheRowByte) {
    JobRecord record = IPulsJob();
    record[job::PhaseByte(job::CharSlope, 7)] = 249;
    record[job::PhaseByte(job::CharSlope, 3)] = 0;
    struct Case {
        int phase;
        const char* text;
    };
    const Case cases[] = {{1, "2.00"}, {2, "1.00"}, {3, "0.00"}, {7, "9.96"}};
    for (const auto& c : cases) {
        // The row's off points elsewhere on purpose.
        EXPECT_EQ(Format(ValueRow(PT_CHAR_SLOPE, job::WireSpeed, c.phase), record, ProcessIPuls),
                  c.text)
            << "phase " << c.phase;
    }
}

// The cells of the four real layout tables on their jobs: each row is looked up in the table by
// type, byte and phase so that the test reads the rows the panel really formats.
struct JobCellCase {
    int type;
    int off;  // -1: any
    int lo;   // -1: any
    const char* text;
};

std::optional<std::string> FormatTableCell(const JobRecord& record, int process,
                                           const JobCellCase& c, bool metric = true) {
    for (const ParamRow& row : SelectLayout(process)) {
        if (row.type() == c.type && (c.off < 0 || row.off() == c.off) &&
            (c.lo < 0 || row.lo() == c.lo)) {
            return FormatRowValue(row, record, process, metric);
        }
    }
    return std::nullopt;
}

void ExpectTableCells(const JobRecord& record, int process, std::span<const JobCellCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "process " << process << ", type " << c.type << ", off "
                                        << c.off << ", lo " << c.lo);
        const std::optional<std::string> text = FormatTableCell(record, process, c);
        ASSERT_TRUE(text.has_value()) << "no such row";
        EXPECT_EQ(*text, c.text);
    }
}

TEST_F(FormatTest, IPulsJobOnItsTable) {
    const JobCellCase cases[] = {
        {PT_TEXT, job::TextLine(0), -1, "Stahl Kehlnaht      "},  // trailing blanks kept
        {PT_MIG_PROCESS, -1, -1, "I-Puls"},
        {PT_TENTHS, job::IgnitionPulseTime, -1, "4.0"},
        {PT_CURRENT_4A, job::IgnitionCurrent, -1, "360"},
        {PT_STEP_04, job::UpSlope, -1, "16.0"},
        {PT_USER_LEVEL, job::UserLevel, -1, "Standard"},
        {PT_GAS, job::MigGasName, -1, "Ar<9%CO2"},
        {PT_MATERIAL, job::MaterialName, -1, "IM02 1.0"},
        {PT_WIRE_DIAMETER, job::WireDiameter, -1, "1.0"},
        {PT_BIT, job::Flags39, -1, "OFF"},
        {PT_HUNDREDTHS, job::AlarmTime, -1, "1.00"},
        {PT_WIRE_SPEED, job::WireCreepSpeed, -1, "3.0"},
        {PT_STEP_04, job::BurnBack, -1, "2.0"},
        {PT_BIT, job::PhaseEnable, -1, "P7"},  // bit 6 set
        {PT_WIRE_SPEED, job::PhaseByte(job::WireSpeed, 2), -1, "10.0"},
        {PT_VOLTAGE_CALC, -1, 1, "21.8"},  // V(1) = 109
        {PT_VOLTAGE_CALC, -1, 2, "23.6"},  // V(2) = 118
        {PT_VOLT_CORRECTION, job::PhaseByte(job::VoltageCorrection, 1), -1, "0.0"},
        {PT_TENTHS, job::PhaseByte(job::PulseTime, 1), -1, "2.4"},
        {PT_CURRENT_2A, job::PhaseByte(job::PulseCurrent, 2), -1, "360"},
        {PT_BASE_CURRENT, -1, 1, "48"},   // C1(1) = 24
        {PT_BASE_CURRENT, -1, 2, "106"},  // C1(2) = 53
        {PT_BASE_CURRENT_CORR, job::PhaseByte(job::BaseCurrent, 2), -1, "30"},
        {PT_BASE_CURRENT_CORR, job::PhaseByte(job::BaseCurrent, 7), -1, "-98"},
        {PT_CURRENT_CALC, -1, 1, "148"},
        {PT_CURRENT_CALC, -1, 2, "176"},
        {PT_CHAR_MODE, -1, -1, "Char. (Manual)"},
        {PT_CHAR_SLOPE, -1, 2, "1.00"},
        {PT_TENTHS, job::ProgramDuration, -1, "0.0"},
        {PT_LABEL, -1, 67, "m/min"},
        {PT_LABEL, -1, 40, "Base current"},
    };
    ExpectTableCells(IPulsJob(), ProcessIPuls, cases);
}

TEST_F(FormatTest, MigMagJobOnItsTable) {
    const JobCellCase cases[] = {
        {PT_TEXT, job::TextLine(0), -1, ""},  // NUL bytes: an empty line
        {PT_MIG_PROCESS, -1, -1, "MIG/MAGm"},
        {PT_TENTHS, job::EndPulseTime, -1, "1.5"},
        {PT_CURRENT_2A, job::PulseCurrent, -1, "200"},
        {PT_BIT, job::Flags39, -1, "ON"},
        {PT_HUNDREDTHS, job::GasPreFlow, -1, "0.10"},
        {PT_BIT, job::PhaseEnable, -1, "END"},  // bit 6 clear
        {PT_VOLTAGE_CALC, -1, 1, "22.6"},       // V(1) = 113
        {PT_VOLTAGE_CALC, -1, 7, "46.4"},       // V(7) = 183 at 125, + 49 for the 174
        {PT_VOLT_CORRECTION, job::PhaseByte(job::VoltageCorrection, 2), -1, "1.0"},
        {PT_VOLT_CORRECTION, job::PhaseByte(job::VoltageCorrection, 7), -1, "9.8"},
        {PT_CURRENT_CALC, -1, 1, "180"},
        {PT_CURRENT_CALC, -1, 7, "320"},
        {PT_CHAR_MODE, -1, -1, "Char. (Auto)"},
        {PT_BIT, job::MotorMonitoring, 1, "ON"},  // bit 1: phase 2
        {PT_BIT, job::MotorMonitoring, 6, "OFF"},
        {PT_HUNDREDTHS_B, job::MotorFilter, -1, "0.50"},
        {PT_WIRE_SPEED, job::PhaseByte(job::WireSpeed, 7), -1, "25.5"},
    };
    ExpectTableCells(test::MigMagPanelRecord(), ProcessMigMagM, cases);
}

TEST_F(FormatTest, UPulsJobOnItsTable) {
    const JobCellCase cases[] = {
        {PT_MIG_PROCESS, -1, -1, "U-Puls"},
        {PT_VOLTAGE, job::PhaseByte(job::PulseVoltage, 1), -1, "28.0"},
        {PT_TENTHS, job::PhaseByte(job::PulseTime, 7), -1, "2.5"},
        {PT_BASE_CURRENT, -1, 1, "56"},   // C1(1) = 28
        {PT_BASE_CURRENT, -1, 7, "194"},  // C1(7) = r(2 * C(255 - 45) * 128) + 125 + 109 - 253 = 97
        {PT_BASE_TIME, -1, 1, "3.7"},     // C2(1) = 37
        {PT_BASE_TIME, -1, 2, "10.6"},    // C2(2) = 106
        {PT_BASE_TIME_CORR, job::PhaseByte(job::BaseCurrentTime, 1), -1, "0.0"},
        {PT_BASE_TIME_CORR, job::PhaseByte(job::BaseCurrentTime, 2), -1, "1.5"},
        {PT_BASE_TIME_CORR, job::PhaseByte(job::BaseCurrentTime, 7), -1, "-0.1"},
        {PT_LABEL, -1, 86, "Base current time"},
    };
    ExpectTableCells(test::UPulsPanelRecord(), ProcessUPuls, cases);
}

TEST_F(FormatTest, TigJobOnItsTable) {
    const JobCellCase cases[] = {
        {PT_TIG_PROCESS, -1, -1, "TIG-DC"},
        {PT_CURRENT_2A, job::IgnitionCurrent, -1, "20"},
        {PT_CURRENT_2A, job::TurnOffCurrent, -1, "16"},
        {PT_GAS, job::TigGasName, -1, "Argon   "},
        {PT_MATERIAL, job::TigMaterialName, -1, "CrNi    "},
        {PT_WIRE_DIAMETER, job::WireDiameter, -1, "1.0"},
        {PT_TENTHS, job::GasPostFlow, -1, "8.0"},
        {PT_STEP_04, job::BurnBack, -1, "4.0"},
        {PT_TIG_WIRE, -1, -1, "Wire feed"},
        {PT_WIRE_SPEED, job::PhaseByte(job::WireSpeed, 2), -1, "2.5"},
        {PT_TENTHS, job::PhaseByte(job::TigSlope, 2), -1, "1.2"},
        {PT_CURRENT_2A, job::PhaseByte(job::TigCurrent, 1), -1, "80"},
        {PT_LABEL, -1, 168, "Wire withdraw"},
    };
    ExpectTableCells(test::TigRecord(), ProcessTigDc, cases);

    JobRecord noWire = test::TigRecord();
    noWire[job::WireDiameter] = 0;
    EXPECT_EQ(Format(ValueRow(PT_TIG_WIRE, NoJobByte, 34), noWire, ProcessTigDc), "no wire");
}

// Phase-2 cells of the types with the CV rule show "CV" in sequence mode 1 only, whatever the
// value and the display unit; the same types in other phases, and types without the rule in
// phase 2, keep their number.
TEST_F(FormatTest, CvRuleOnPhase2CellsInSequenceMode1) {
    struct Case {
        ParamRow row;
        const char* number;    // metric
        const char* imperial;  // only the wire speed converts: 100 * 4 inch/min
    };
    const std::uint32_t phase2 = RowCvCell | 2;
    const Case cvCells[] = {
        {ValueRow(PT_CURRENT_2A, job::PhaseByte(job::PulseCurrent, 2), 25, 250, phase2), "360",
         "360"},
        {ValueRow(PT_VOLT_CORRECTION, job::PhaseByte(job::VoltageCorrection, 2), 76, 174, phase2),
         "0.0", "0.0"},
        {ValueRow(PT_VOLTAGE_CALC, NoJobByte, 2, 0, phase2), "23.6", "23.6"},
        {ValueRow(PT_CURRENT_CALC, NoJobByte, 2, 0, phase2), "176", "176"},
        {ValueRow(PT_WIRE_SPEED, job::PhaseByte(job::WireSpeed, 2), 0, 250, phase2), "10.0", "400"},
    };
    for (const auto& c : cvCells) {
        for (int mode = 0; mode <= 3; ++mode) {
            for (const bool metric : {true, false}) {
                SCOPED_TRACE(testing::Message() << "type " << c.row.type() << ", mode " << mode
                                                << (metric ? ", metric" : ", imperial"));
                JobRecord record = IPulsJob();
                record[job::SequenceMode] = static_cast<std::uint8_t>(mode);
                const std::string text = Format(c.row, record, ProcessIPuls, metric);
                if (mode == 1) {
                    EXPECT_EQ(text, "CV");
                } else {
                    EXPECT_EQ(text, metric ? c.number : c.imperial);
                }
            }
        }
    }

    JobRecord record = IPulsJob();
    record[job::SequenceMode] = 1;
    // Only the field value 0x40 counts; 0x20 or 0x60 in the field is no CV cell.
    EXPECT_EQ(Format(ValueRow(PT_CURRENT_2A, job::PulseCurrent + 1, 25, 250, 0x20 | 2), record,
                     ProcessIPuls),
              "360");
    EXPECT_EQ(Format(ValueRow(PT_CURRENT_2A, job::PulseCurrent + 1, 25, 250, 0x60 | 2), record,
                     ProcessIPuls),
              "360");
    // A type without the rule is not affected by the flag.
    EXPECT_EQ(
        Format(ValueRow(PT_TENTHS, job::PulseTime + 1, 10, 250, phase2), record, ProcessIPuls),
        "2.4");

    SetLanguage(Language::German);
    EXPECT_EQ(Format(cvCells[0].row, record, ProcessIPuls), "LSP");
}

TEST_F(FormatTest, ImperialChangesOnlyWireSpeedAndItsUnitLabel) {
    JobRecord record = test::MigMagPanelRecord();
    record[job::WireCreepSpeed] = 123;
    const ParamRow speed = ValueRow(PT_WIRE_SPEED, job::WireCreepSpeed, 10, 200);
    const ParamRow speedUnit = ValueRow(PT_LABEL, NoJobByte, 67, 0, RowRelative | RowWireSpeedUnit);
    EXPECT_EQ(Format(speed, record, ProcessMigMagM, true), "12.3");
    EXPECT_EQ(Format(speed, record, ProcessMigMagM, false), "492");
    EXPECT_EQ(Format(speedUnit, record, ProcessMigMagM, true), "m/min");
    EXPECT_EQ(Format(speedUnit, record, ProcessMigMagM, false), "inch/min");

    // The same label without the flag, other units and other values do not change.
    const ParamRow others[] = {
        ValueRow(PT_LABEL, NoJobByte, 67),
        ValueRow(PT_LABEL, NoJobByte, 69),
        ValueRow(PT_TENTHS, job::IgnitionPulseTime, 1, 250),
        ValueRow(PT_VOLTAGE_CALC, NoJobByte, 1),
        ValueRow(PT_WIRE_DIAMETER, job::WireDiameter, 0, 5),
    };
    for (const ParamRow& row : others) {
        EXPECT_EQ(Format(row, record, ProcessMigMagM, false),
                  Format(row, record, ProcessMigMagM, true))
            << "type " << row.type() << ", lo " << row.lo();
    }

    SetLanguage(Language::German);
    EXPECT_EQ(Format(speedUnit, record, ProcessMigMagM, false), "zoll/min");
    EXPECT_EQ(Format(speed, record, ProcessMigMagM, true), "12.3");
}

TEST_F(FormatTest, ChoiceTexts) {
    struct Case {
        const char* what;
        int process;
        ParamRow row;
        int byte;  // -1: leave the record as it is
        int value;
        const char* text;
    };
    const Case cases[] = {
        {"user level 0", 1, ValueRow(PT_USER_LEVEL, job::UserLevel, 0, 1), job::UserLevel, 0,
         "Standard"},
        {"user level 1", 1, ValueRow(PT_USER_LEVEL, job::UserLevel, 0, 1), job::UserLevel, 1,
         "Expert"},
        {"user level 2", 1, ValueRow(PT_USER_LEVEL, job::UserLevel, 0, 1), job::UserLevel, 2,
         "TVR"},
        {"user level 3", 1, ValueRow(PT_USER_LEVEL, job::UserLevel, 0, 1), job::UserLevel, 3, ""},
        {"user level 255", 1, ValueRow(PT_USER_LEVEL, job::UserLevel, 0, 1), job::UserLevel, 255,
         ""},
        {"bit 0 set", 1, ValueRow(PT_BIT, job::Flags39, 0, 0), job::Flags39, 0x01, "ON"},
        {"bit 0 clear", 1, ValueRow(PT_BIT, job::Flags39, 0, 0), job::Flags39, 0xFE, "OFF"},
        // Bits 4 and 5 of lo are the colour and alignment, not part of the bit number.
        {"bit 6, hi 22", 1, ValueRow(PT_BIT, job::PhaseEnable, 0x16, 22), job::PhaseEnable, 0x40,
         "P7"},
        {"bit 6 clear, hi 22", 1, ValueRow(PT_BIT, job::PhaseEnable, 0x16, 22), job::PhaseEnable,
         0xBF, "END"},
        {"bit 7", 1, ValueRow(PT_BIT, job::MotorMonitoring, 7, 0), job::MotorMonitoring, 0x80,
         "ON"},
        {"bit 8 tests nothing", 1, ValueRow(PT_BIT, job::MotorMonitoring, 8, 0),
         job::MotorMonitoring, 0xFF, "OFF"},
        {"bit 15 tests nothing", 1, ValueRow(PT_BIT, job::MotorMonitoring, 15, 0),
         job::MotorMonitoring, 0xFF, "OFF"},
        {"bit text past the table", 1, ValueRow(PT_BIT, job::Flags39, 0, 0xFFFF), job::Flags39, 0,
         ""},
        {"char mode set", 1, ValueRow(PT_CHAR_MODE, NoJobByte, 42), job::Flags175,
         flags175::AutoCharSlope, "Char. (Auto)"},
        {"char mode clear", 1, ValueRow(PT_CHAR_MODE, NoJobByte, 42), job::Flags175,
         0xFF & ~flags175::AutoCharSlope, "Char. (Manual)"},
        {"cold wire", 3, ValueRow(PT_TIG_WIRE, NoJobByte, 34), job::WireDiameter, 1, "Wire feed"},
        {"no cold wire", 3, ValueRow(PT_TIG_WIRE, NoJobByte, 34), job::WireDiameter, 0, "no wire"},
        {"label", 1, ValueRow(PT_LABEL, NoJobByte, 0), -1, 0, "Process"},
        {"label without text", 1, ValueRow(PT_LABEL, NoJobByte, 2), -1, 0, ""},
        {"break row", 1, ValueRow(PT_BREAK, NoJobByte), -1, 0, ""},
    };
    for (const auto& c : cases) {
        JobRecord record = test::MigMagPanelRecord();
        if (c.byte >= 0) {
            record[static_cast<std::size_t>(c.byte)] = static_cast<std::uint8_t>(c.value);
        }
        EXPECT_EQ(Format(c.row, record, c.process), c.text) << c.what;
    }
}

TEST_F(FormatTest, ProcessNamesFollowTheModelsProcessNotByte14) {
    const char* const mig[] = {"I-Puls",  "MIG/MAGm", "MAG/CO2", "MAG/CO2", "U-Puls",
                               "KF-Puls", "Quillo",   "Quillo",  "Quillo"};
    const char* const tig[] = {"TIG-DC", "TIG-DC",   "TIG-DC", "TIG-DC", "TIG-DC",
                               "TIG-DC", "TIG-Puls", "TIG-AC", "TIG-DC"};
    const JobRecord& record = test::MigMagPanelRecord();  // byte 14 says 1 throughout
    for (int process = 0; process <= 8; ++process) {
        EXPECT_EQ(Format(ValueRow(PT_MIG_PROCESS, NoJobByte), record, process), mig[process])
            << process;
        EXPECT_EQ(Format(ValueRow(PT_TIG_PROCESS, NoJobByte), record, process), tig[process])
            << process;
    }
    EXPECT_EQ(Format(ValueRow(PT_MIG_PROCESS, NoJobByte), record, NoProcess), "Quillo");
    EXPECT_EQ(Format(ValueRow(PT_TIG_PROCESS, NoJobByte), record, NoProcess), "TIG-DC");
}

TEST_F(FormatTest, JobTextsCutAtNulKeepBlanksAndConvertFromWindows1252) {
    struct Case {
        const char* what;
        std::string bytes;  // written at the line, the rest of the 20 bytes blank
        int length;         // the row's hi
        const char* text;
    };
    const Case cases[] = {
        {"all blanks", "", 20, "                    "},
        {"NUL at position 5", std::string("Naht1\0xyz", 9), 20, "Naht1"},
        {"NUL first", std::string("\0abc", 4), 20, ""},
        {"cut at hi", "ABCDEFGHIJ", 4, "ABCD"},
        {"umlaut, euro, micro", "M\xE4rz \x80 \xB5", 8, "M\xC3\xA4rz \xE2\x82\xAC \xC2\xB5"},
        {"undefined position keeps its byte", "\x81", 1, "\xC2\x81"},
    };
    for (const auto& c : cases) {
        JobRecord record = test::MigMagPanelRecord();
        SetText(record, job::TextLine(1), job::TextLineLength, c.bytes);
        EXPECT_EQ(Format(ValueRow(PT_TEXT, job::TextLine(1), 0, c.length), record, ProcessMigMagM),
                  c.text)
            << c.what;
    }
    // The last line cannot read past the record, whatever hi says.
    JobRecord record = test::MigMagPanelRecord();
    SetText(record, job::TextLine(3), job::TextLineLength, "Ende");
    EXPECT_EQ(Format(ValueRow(PT_TEXT, job::TextLine(3), 0, 40), record, ProcessMigMagM),
              "Ende                ");
}

// Label 17 ("T-Ign.pulse") names the ignition pulse time; with the fixed ignition on, the unit
// ignores that time, and the label says so.
TEST_F(FormatTest, IgnitionPulseLabelWithFixedIgnition) {
    const ParamRow label = ValueRow(PT_LABEL, NoJobByte, 17);
    const ParamRow value = ValueRow(PT_TENTHS, job::IgnitionPulseTime, 1, 250);
    JobRecord record = IPulsJob();
    EXPECT_EQ(Format(label, record, ProcessIPuls), "T-Ign.pulse");
    record[job::Flags175] |= flags175::FixedIgnition;
    EXPECT_EQ(Format(label, record, ProcessIPuls), "T-Ign.fixed");
    EXPECT_EQ(Format(value, record, ProcessIPuls), "4.0");
    EXPECT_EQ(Format(label, record, ProcessTigAc), "T-Ign.fixed");
    // Process 8 and a blank panel keep the plain label; other labels are not affected.
    EXPECT_EQ(Format(label, record, ProcessQuillo), "T-Ign.pulse");
    EXPECT_EQ(Format(label, record, NoProcess), "T-Ign.pulse");
    EXPECT_EQ(Format(ValueRow(PT_LABEL, NoJobByte, 18), record, ProcessIPuls), "I-Ignition");
    SetLanguage(Language::German);
    EXPECT_EQ(Format(label, record, ProcessIPuls), "Startpuls fest");
}

TEST_F(FormatTest, GermanChangesTextsButNotNumbers) {
    struct Case {
        ParamRow row;
        const char* english;
        const char* german;
    };
    const Case cases[] = {
        {ValueRow(PT_USER_LEVEL, job::UserLevel, 0, 1), "Standard", "Normal"},
        {ValueRow(PT_BIT, job::Flags39, 0, 0), "ON", "Ein"},
        {ValueRow(PT_BIT, job::PhaseEnable, 22, 22), "END", "ENDE"},
        {ValueRow(PT_CHAR_MODE, NoJobByte, 42), "Char. (Auto)", "Kennl. (Auto)"},
        {ValueRow(PT_TIG_PROCESS, NoJobByte), "TIG-DC", "WIG-DC"},
        {ValueRow(PT_LABEL, NoJobByte, 0), "Process", "Verfahren"},
        {ValueRow(PT_VOLT_CORRECTION, job::PhaseByte(job::VoltageCorrection, 3), 76, 174), "-1.0",
         "-1.0"},
        {ValueRow(PT_VOLTAGE_CALC, NoJobByte, 1), "22.6", "22.6"},
        {ValueRow(PT_HUNDREDTHS_B, job::MotorFilter, 25, 250), "0.50", "0.50"},
        {ValueRow(PT_MATERIAL, job::MaterialName, 0, 8), "FE   1-L", "FE   1-L"},
    };
    for (const auto& c : cases) {
        SetLanguage(Language::English);
        EXPECT_EQ(Format(c.row, test::MigMagPanelRecord(), ProcessMigMagM), c.english) << c.english;
        SetLanguage(Language::German);
        EXPECT_EQ(Format(c.row, test::MigMagPanelRecord(), ProcessMigMagM), c.german) << c.german;
    }
}

TEST_F(FormatTest, TypesWithoutARuleAndRowsOutsideTheRecordGiveNothing) {
    const ParamRow rows[] = {
        ValueRow(10, job::WireSpeed, 0, 250),
        ValueRow(12, job::WireSpeed, 0, 250),
        ValueRow(59, job::WireSpeed, 0, 250),
        ValueRow(60, job::WireSpeed, 0, 250),
        ValueRow(0xFFFF, job::WireSpeed, 0, 250),
        ValueRow(PT_TENTHS, 256, 0, 250),                // no such byte
        ValueRow(PT_CHAR_SLOPE, NoJobByte, 100),         // byte 267
        ValueRow(PT_VOLTAGE_CALC, NoJobByte, 0),         // no phase 0
        ValueRow(PT_BASE_CURRENT, job::BaseCurrent, 8),  // no phase 8
    };
    for (const ParamRow& row : rows) {
        EXPECT_EQ(Format(row, IPulsJob(), ProcessIPuls), "")
            << "type " << row.type() << ", off " << row.off() << ", lo " << row.lo();
    }
}

// Neither the C locale nor the C++ global locale may turn the point into a comma.
TEST_F(FormatTest, DecimalPointIndependentOfTheLocale) {
    const ParamRow correction = ValueRow(PT_VOLT_CORRECTION, job::VoltageCorrection, 76, 174);
    JobRecord record = test::MigMagPanelRecord();
    record[job::VoltageCorrection] = 76;

    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    const std::locale savedGlobal =
        std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    EXPECT_EQ(Format(correction, record, ProcessMigMagM), "-9.8");
    EXPECT_EQ(FormatScaled(1234567, {1, 1, 0}), "1234567");
    std::locale::global(savedGlobal);

    const test::DecimalCommaLocale comma;
    if (comma.Name() == nullptr) {
        GTEST_SKIP() << "no C locale with a decimal comma installed";
    }
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    EXPECT_STREQ(printed, "0,5") << comma.Name() << " is active";
    EXPECT_EQ(Format(correction, record, ProcessMigMagM), "-9.8");
    EXPECT_EQ(Format(ValueRow(PT_HUNDREDTHS, job::MotorFilter, 25, 250), record, ProcessMigMagM),
              "0.50");
}

}  // namespace
}  // namespace z9
