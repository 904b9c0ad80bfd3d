#include "core/model/derived_values.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "support/records.h"

// Expected numbers below were worked out by hand from the unit's formulas; the arithmetic is
// written next to them. Notation: r(x) = x / 256 rounded half up, C(i) = square-root table,
// ws = wire speed, corr = voltage correction byte.

namespace z9 {
namespace {

using test::IPulsBaseRecord;
using test::MigMagRecord;
using test::SetBytes;
using test::UPulsRecord;

// Lists the bytes that differ, so a failure names the offsets.
std::string Differences(const JobRecord& actual, const JobRecord& expected) {
    std::string text;
    for (int i = 0; i < JobRecordSize; ++i) {
        if (actual[i] != expected[i]) {
            text += "byte " + std::to_string(i) + ": " + std::to_string(actual[i]) + ", expected " +
                    std::to_string(expected[i]) + "\n";
        }
    }
    return text;
}

TEST(DerivedRound256, RoundsHalvesUp) {
    const std::pair<int, int> cases[] = {
        {0, 0},
        {127, 0},
        {128, 1},
        {255, 1},
        {256, 1},
        {384, 2},
        {383, 1},
        {23040, 90},
        {40320, 158},
        {-1, 0},
        {-128, 0},
        {-129, -1},
        {0x7FFFFF80, 0x800000},
    };
    for (const auto& [x, expected] : cases) {
        EXPECT_EQ(Round256(x), expected) << x;
    }
}

TEST(DerivedCurve, IsTheRoundedSquareRootTableWithEntry254Raised) {
    const std::pair<int, int> known[] = {
        {0, 0},   {1, 8},   {2, 11},  {3, 14},   {4, 16},    {5, 18},    {6, 20},    {7, 21},
        {35, 47}, {50, 57}, {80, 72}, {100, 80}, {250, 126}, {253, 127}, {254, 128}, {255, 128},
    };
    for (const auto& [i, expected] : known) {
        EXPECT_EQ(Curve(i), expected) << i;
    }
    for (int i = 0; i < 256; ++i) {
        if (i != 254) {
            EXPECT_EQ(Curve(i), static_cast<int>(std::floor(8.0 * std::sqrt(i) + 0.5))) << i;
        }
        if (i > 0) {
            EXPECT_GE(Curve(i), Curve(i - 1)) << i;
        }
    }
}

TEST(DerivedDiameterIndex, KnownDiametersAndTheRest) {
    const std::pair<int, int> cases[] = {
        {8, 0}, {9, 1}, {10, 2}, {12, 3}, {14, 4}, {16, 5}, {11, 0}, {0, 0}, {15, 0}, {255, 0},
    };
    for (const auto& [diameter, column] : cases) {
        EXPECT_EQ(DiameterIndex(diameter), column) << diameter;
    }
}

TEST(DerivedWireSpeed, SecondWireFeedAveragesBothFeeds) {
    JobRecord record = MigMagRecord();
    SetBytes(record, job::SecondWireSpeed, {60, 70, 51, 0, 250, 3, 255});
    // Without bit 1 the second feed is ignored.
    EXPECT_EQ(WireSpeed(1, record), 80);
    EXPECT_EQ(WireSpeed(3, record), 50);

    record[job::Flags175] |= flags175::SecondWireFeed;
    // (80+60)/2, (70+70)/2, (50+51)/2 truncated, 0, 250, (1+3)/2, (255+255)/2
    const int expected[PhaseCount] = {70, 70, 50, 0, 250, 2, 255};
    for (int p = 1; p <= PhaseCount; ++p) {
        EXPECT_EQ(WireSpeed(p, record), expected[p - 1]) << "phase " << p;
    }
    // The voltage follows the effective speed: C(70) = 67, r(10*32*67 = 21440) = 84,
    // 84 + 125 + 15 + 8 - 125 = 107 (it is 113 at 80 alone).
    EXPECT_EQ(WeldingVoltage(1, record), 107);

    record[job::PhaseByte(job::WireSpeed, 1)] = 100;
    record[job::PhaseByte(job::SecondWireSpeed, 1)] = 51;
    EXPECT_EQ(WireSpeed(1, record), 75);
}

struct PhaseCase {
    int phase;
    int voltage;  // 0.2 V
    int current;  // A
    int slope;    // 0.04 V/100A
};

TEST(DerivedPhaseValues, VoltageCurrentAndSlopeByProcess) {
    struct Case {
        const char* job;
        const JobRecord& (*record)();
        PhaseCase phase;
    };
    const Case cases[] = {
        // Process 1: V = r(d * b2 * C(ws)) + corr + b1 + gas - 125 with d = 10, b2 = 32, b1 = 15,
        // gas 8; I = 2 r(C(ws) * b3 * d) with b3 = 32 (the same product); slope
        // (I/2 + 17500) / I limited to 249. b159 = 0x8A: no averaging even though 0x8A has bit 3.
        {"MIG/MAG", MigMagRecord, {1, 113, 180, 97}},  // ws 80, C 72, 23040 -> 90; 17590/180
        // ws 70, C 67, 21440 -> 84 (remainder 192); corr 130; 17584/168
        {"MIG/MAG", MigMagRecord, {2, 112, 168, 104}},
        // ws 50, C 57, 18240 -> 71 (remainder 64); corr 120; 17571/142
        {"MIG/MAG", MigMagRecord, {3, 89, 142, 123}},
        // ws 0: only corr + b1 + gas - 125; no current, slope 249
        {"MIG/MAG", MigMagRecord, {4, 23, 0, 249}},
        {"MIG/MAG", MigMagRecord, {5, 181, 316, 55}},  // ws 250, C 126, 40320 -> 158; 17658/316
        // ws 1, C 8, 2560 -> 10; 17510/20 = 875 limited to 249
        {"MIG/MAG", MigMagRecord, {6, 33, 20, 249}},
        {"MIG/MAG", MigMagRecord, {7, 183, 320, 55}},  // ws 255, C 128, 40960 -> 160; 17660/320
        // Process 0: V = r(d * b5 * C) + corr + b4 + gas - 125 with b5 = 28, b4 = 23, gas 7;
        // k = r(C * b6 * d) with b6 = 25, averaged with r(ws * b6 * d) (0x18 has bit 3);
        // slope (I/2 + 12500) / I.
        // C 72: 20160 -> 79; k 18000 -> 70, 20000 -> 78, (70+78)/2 = 74
        {"I-Puls", IPulsBaseRecord, {1, 109, 148, 84}},
        // C 80: 22400 -> 88; k 20000 -> 78, 25000 -> 98, 88
        {"I-Puls", IPulsBaseRecord, {2, 118, 176, 71}},
        // C 57: 15960 -> 62; k 14250 -> 56, 12500 -> 49, 105/2 = 52
        {"I-Puls", IPulsBaseRecord, {3, 92, 104, 120}},
        {"I-Puls", IPulsBaseRecord, {4, 30, 0, 249}},  // ws 0: corr + b4 + gas - 125
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.job << ", phase " << c.phase.phase);
        EXPECT_EQ(WeldingVoltage(c.phase.phase, c.record()), c.phase.voltage);
        EXPECT_EQ(WeldingCurrent(c.phase.phase, c.record()), c.phase.current);
        EXPECT_EQ(AutoSlope(c.phase.phase, c.record()), c.phase.slope);
    }
}

TEST(DerivedPhaseValues, CurrentAveragingNeedsBit3RealPulseDataAndProcess0To2) {
    // Phase 3 of the I-Puls job: ws 50, C 57, d 10.
    // m = b6 = 25 (process 0): curve 14250 -> 56, line 12500 -> 49.
    // m = b3 = 28 (others):    curve 15960 -> 62, line 14000 -> 55.
    struct Case {
        int process;
        int flags;
        int current;
    };
    const Case cases[] = {
        {0, 0x18, 104},         // (56+49)/2 = 52
        {0, 0x10, 112},         // bit 3 clear
        {0, NoPulseData, 112},  // 0x8A has bit 3 set but means no pulse data
        {1, 0x18, 116},         // (62+55)/2 = 58
        {2, 0x08, 116},        {1, NoPulseData, 124},
        {4, 0x18, 124},  // not a process that averages
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "process " << c.process << " flags " << c.flags);
        JobRecord record = IPulsBaseRecord();
        record[job::ProcessCode] = static_cast<std::uint8_t>(c.process);
        record[job::PulseDataFlags] = static_cast<std::uint8_t>(c.flags);
        EXPECT_EQ(WeldingCurrent(3, record), c.current);
    }
}

struct ModelCase {
    const char* what;
    const JobRecord& (*record)();
    int process;  // the panel model's process
    int phase;
    std::optional<int> stored;
    int expected;
};

TEST(DerivedBaseCurrent, StoredValueOrPulseCharacteristic) {
    const ModelCase cases[] = {
        // No pulse data: the stored value limited to 5..250.
        {"plain byte 88", MigMagRecord, 1, 1, std::nullopt, 60},
        {"plain 3", MigMagRecord, 1, 1, 3, 5},
        {"plain 251", MigMagRecord, 1, 1, 251, 250},
        // Process 0 set: r(ws * b2) + v - b1 - 125 with b2 = 179, b1 = 32, v in 75..175.
        // ws 80: 14320 -> 56.
        {"I-Puls byte 88", IPulsBaseRecord, 0, 1, std::nullopt, 24},  // 56 + 125 - 157
        {"I-Puls byte 89", IPulsBaseRecord, 0, 2, std::nullopt,
         53},                                            // ws 100: 17900 -> 70; +140-157
        {"I-Puls 0", IPulsBaseRecord, 0, 1, 0, 8},       // 56 + 75 - 157 = -26
        {"I-Puls 255", IPulsBaseRecord, 0, 1, 255, 74},  // 56 + 175 - 157
        {"I-Puls set, model says 1", IPulsBaseRecord, 1, 1, std::nullopt, 125},
        // Processes 4/5/8 set: r(2 * C(ws - b4) * b6) + v + b5 - 253, b4 = 45, b6 = 128, b5 = 109.
        {"U-Puls phase 1", UPulsRecord, 4, 1, std::nullopt, 28},  // C(35) = 47 -> 47 + 125 - 144
        {"U-Puls ws below offset", UPulsRecord, 4, 2, std::nullopt, 8},  // C(0): -19
        {"U-Puls phase 3", UPulsRecord, 4, 3, std::nullopt, 40},         // C(55) = 59
        {"U-Puls 255", UPulsRecord, 4, 3, 255, 90},                      // 59 + 175 - 144
        {"U-Puls 0", UPulsRecord, 4, 3, 0, 8},                           // 59 + 75 - 144 = -10
        {"KF-Puls uses bit 6", UPulsRecord, 5, 1, std::nullopt, 28},
        {"Quillo uses bit 6", UPulsRecord, 8, 1, std::nullopt, 28},
        {"U-Puls set, model says 1", UPulsRecord, 1, 1, 130, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BaseCurrent(c.phase, c.record(), c.process, c.stored), c.expected);
    }

    // The set for processes 5 and 8 alone does not serve process 4.
    JobRecord record = UPulsRecord();
    record[job::PulseDataFlags] = pulse::ForProcess5And8;
    EXPECT_EQ(BaseCurrent(1, record, ProcessUPuls), 125);
    EXPECT_EQ(BaseCurrent(1, record, ProcessKfPuls), 28);
}

TEST(DerivedBaseTime, PulsePeriodLessPulseTimeOrStoredValue) {
    // Pulse set: f = r(ws * 486) + 10 - 40 limited to 0..255, F = f + 40,
    // result (F/2 + 10000)/F - pulse time (25) + v - 125 limited to 10..250.
    const ModelCase cases[] = {
        {"phase 1", UPulsRecord, 4, 1, std::nullopt, 37},   // 38880 -> 152, F 162, 10081/162 = 62
        {"phase 2", UPulsRecord, 4, 2, std::nullopt, 106},  // 19440 -> 76, F 86, 116; v 140
        {"phase 3", UPulsRecord, 4, 3, std::nullopt, 25},   // 48600 -> 190, F 200, 10100/200 = 50
        {"ws 0", UPulsRecord, 4, 4, std::nullopt, 225},     // f = -30 -> 0, F 40, 250
        {"ws 255", UPulsRecord, 4, 7, std::nullopt, 10},    // 484 -> f 255, F 295, 34 - 25 = 9
        {"KF-Puls", UPulsRecord, 5, 1, std::nullopt, 37},
        {"model says 1", UPulsRecord, 1, 2, std::nullopt, 140},
        {"no set: 5", MigMagRecord, 1, 1, 5, 10},
        {"no set: 251", MigMagRecord, 1, 1, 251, 250},
        {"process 0 set is no frequency", IPulsBaseRecord, 0, 1, std::nullopt, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BaseTime(c.phase, c.record(), c.process, c.stored), c.expected);
    }

    // Zero slope and offset 40: F = 40, period (20 + 10000)/40 = 250; less 100 pulse time = 150.
    JobRecord record = UPulsRecord();
    record[job::PulseDataFlags] = pulse::ForProcess4;
    SetBytes(record, job::MaterialParams, {40, 0, 0});
    record[job::PhaseByte(job::PulseTime, 1)] = 100;
    EXPECT_EQ(BaseTime(1, record, ProcessUPuls, 125), 150);
}

TEST(DerivedTrimmedMean, DropsExtremesFromFourValuesOn) {
    struct Case {
        std::vector<std::uint8_t> values;
        int mean;
    };
    const Case cases[] = {
        {{10, 20, 30, 40, 50, 60, 70}, 40},
        {{1, 2, 3}, 2},
        {{1, 2}, 1},  // 3/2 truncated
        {{7}, 7},
        {{1, 100, 3, 4}, 3},                  // (108 - 1 - 100)/2
        {{24, 20, 22, 100, 26, 28, 30}, 26},  // (250 - 20 - 100)/5
        {{255, 255, 255, 255, 255, 255, 255}, 255},
        {{}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimmedMean(c.values), c.mean) << testing::PrintToString(c.values);
    }
}

using Row = std::array<std::uint16_t, DiameterColumns>;

TEST(DerivedDiameterTable, MaterialBaseValuesScaledPerDiameter) {
    const DiameterTableValues table = DiameterTable(MigMagRecord());
    // Round256(factor * base); column 2 is the base value itself.
    EXPECT_EQ(table[drow::IgnitionPulseTime], (Row{50, 60, 80, 100, 120, 150}));  // 80
    EXPECT_EQ(table[drow::EndPulseTime], (Row{18, 19, 22, 30, 36, 44}));          // 22
    EXPECT_EQ(table[drow::PulseTime], table[drow::EndPulseTime]);                 // also 157
    EXPECT_EQ(table[drow::BaseCurrent], (Row{5, 6, 7, 9, 12, 15}));  // 7: 1253 -> 5 ...
    EXPECT_EQ(table[drow::IgnitionCurrent][3], 113);                 // 289 * 100 = 28900
    EXPECT_EQ(table[drow::PulseVoltage][5], 201);                    // 294 * 175 = 51450

    // Bit 0 of the ignition pulse time comes from the base value, not from the scaling:
    // 81 scales to 50, 61, 81, 101, 122, 152.
    JobRecord odd = MigMagRecord();
    odd[job::BaseIgnitionPulseTime] = 81;
    EXPECT_EQ(DiameterTable(odd)[drow::IgnitionPulseTime], (Row{51, 61, 81, 101, 123, 153}));
}

TEST(DerivedDiameterTable, FixedDiameterPulseMaterialIsNotScaled) {
    const DiameterTableValues table = DiameterTable(IPulsBaseRecord());
    const std::pair<int, int> rows[] = {
        {drow::IgnitionPulseTime, 30}, {drow::EndPulseTime, 20},     {drow::UpSlope, 225},
        {drow::DownSlope, 25},         {drow::IgnitionCurrent, 100}, {drow::PulseTime, 20},
        {drow::PulseCurrent, 185},     {drow::BaseCurrent, 12},      {drow::PulseVoltage, 170},
    };
    for (const auto& [row, base] : rows) {
        Row same;
        same.fill(static_cast<std::uint16_t>(base));
        EXPECT_EQ(table[row], same) << "row " << row;
    }

    // Without pulse data the fixed-diameter nibble does not stop the scaling: base 30 gives
    // r(159 * 30 = 4770) = 19 -> bit 0 of 30 -> 18; 5760 -> 23 -> 22; 30; 9600 -> 38;
    // 11520 -> 45 -> 44; 14430 -> 56.
    JobRecord plain = IPulsBaseRecord();
    plain[job::PulseDataFlags] = NoPulseData;
    EXPECT_EQ(DiameterTable(plain)[drow::IgnitionPulseTime], (Row{18, 22, 30, 38, 44, 56}));
}

TEST(DerivedDiameterTable, OwnValuesRescaledFromTheCurrentDiameter) {
    // I-Puls with its own values at 1.2 mm (column 3): F[i] * v / F[3].
    JobRecord record = IPulsBaseRecord();
    record[job::Flags175] &= static_cast<std::uint8_t>(~flags175::MaterialFromList);
    record[job::WireDiameter] = 12;
    SetBytes(record, job::IgnitionPulseTime, {41, 30, 20, 15});
    record[job::IgnitionCurrent] = 60;
    SetBytes(record, job::PulseTime, {24, 20, 22, 100, 26, 28, 30});  // trimmed mean 26
    SetBytes(record, job::PulseCurrent, {200, 200, 200, 200, 200, 200, 200});
    SetBytes(record, job::BaseCurrent, {30, 30, 30, 30, 30, 30, 30});

    const DiameterTableValues table = DiameterTable(record);
    // 159*41/320 = 20 -> bit 0 of 41 -> 21; 24 -> 25; 32 -> 33; 41; 49; 61.
    EXPECT_EQ(table[drow::IgnitionPulseTime], (Row{21, 25, 33, 41, 49, 61}));
    EXPECT_EQ(table[drow::EndPulseTime], (Row{18, 19, 22, 30, 36, 44}));  // 6300/348 ...
    EXPECT_EQ(table[drow::UpSlope], (Row{20, 20, 20, 20, 20, 20}));
    EXPECT_EQ(table[drow::DownSlope], (Row{26, 22, 18, 15, 13, 11}));  // 5370/205 ...
    EXPECT_EQ(table[drow::IgnitionCurrent], (Row{39, 46, 53, 60, 73, 86}));
    EXPECT_EQ(table[drow::PulseTime], (Row{15, 16, 19, 26, 31, 38}));
    EXPECT_EQ(table[drow::PulseCurrent], (Row{141, 159, 185, 200, 215, 226}));
    EXPECT_EQ(table[drow::BaseCurrent], (Row{16, 19, 23, 30, 39, 49}));
    EXPECT_EQ(table[drow::PulseVoltage], Row{});  // only for processes 4, 5, 8

    // U-Puls: up slope as for I-Puls, pulse voltage instead of pulse current.
    record[job::ProcessCode] = ProcessUPuls;
    SetBytes(record, job::PulseVoltage, {140, 140, 140, 140, 140, 140, 140});
    const DiameterTableValues uPuls = DiameterTable(record);
    EXPECT_EQ(uPuls[drow::UpSlope], (Row{20, 20, 20, 20, 20, 20}));
    EXPECT_EQ(uPuls[drow::PulseCurrent], Row{});
    EXPECT_EQ(uPuls[drow::PulseVoltage][3], 140);
    EXPECT_EQ(uPuls[drow::PulseVoltage][0], 126);  // 243 * 140 / 269 = 126.5

    // MIG/MAG: only the ignition values and the end pulse time.
    record[job::ProcessCode] = ProcessMigMagM;
    const DiameterTableValues migMag = DiameterTable(record);
    EXPECT_EQ(migMag[drow::IgnitionCurrent][3], 60);
    for (const int row : {drow::UpSlope, drow::DownSlope, drow::PulseTime, drow::PulseCurrent,
                          drow::BaseCurrent, drow::PulseVoltage}) {
        EXPECT_EQ(migMag[row], Row{}) << "row " << row;
    }

    // TIG processes have no diameter table.
    record[job::ProcessCode] = ProcessTigDc;
    EXPECT_EQ(DiameterTable(record), DiameterTableValues{});
}

TEST(DerivedApplyDiameterDefaults, MigMagAtNewDiameter) {
    JobRecord record = MigMagRecord();
    record[job::WireDiameter] = 12;  // column 3
    record[job::Flags175] |= flags175::AutoCharSlope;
    JobRecord expected = record;
    ApplyDiameterDefaults(record);

    expected[job::IgnitionPulseTime] = 100;  // r(320 * 80)
    expected[job::EndPulseTime] = 30;        // r(348 * 22 = 7656)
    expected[job::IgnitionCurrent] = 113;    // r(289 * 100 = 28900)
    SetBytes(expected, job::VoltageCorrection, {125, 125, 125, 125, 125, 125, 125});
    // Automatic slope at d = 12: k = r(C * 32 * 12); (k + 17500) / 2k.
    // 27648 -> 108: 81; 25728 -> 101: 87; 21888 -> 86: 102; ws 0: 249; 48384 -> 189: 46;
    // 3072 -> 12: 729 -> 249; 49152 -> 192: 46.
    SetBytes(expected, job::CharSlope, {81, 87, 102, 249, 46, 249, 46});
    EXPECT_EQ(Differences(record, expected), "");

    // Fixed ignition overrides the ignition values.
    JobRecord fixed = MigMagRecord();
    fixed[job::Flags175] |= flags175::FixedIgnition;
    ApplyDiameterDefaults(fixed);
    EXPECT_EQ(fixed[job::IgnitionCurrent], 5);
    EXPECT_EQ(fixed[job::IgnitionPulseTime], 140);
    EXPECT_EQ(fixed[job::EndPulseTime], 22);
    EXPECT_EQ(fixed[job::PhaseByte(job::CharSlope, 1)], 50);  // no automatic slope
}

TEST(DerivedApplyDiameterDefaults, PulseProcessesWithPulseSet) {
    // The materials fix the diameter: their base values unscaled (pulse time 20, pulse current
    // 185, pulse voltage 150), every phase alike. With a pulse set the base current bytes (and
    // for processes 4, 5 and 8 the base current time bytes) become corrections: 125 rather than
    // the table's 12. 0 in the table: the byte stays as it was.
    struct Case {
        const char* name;
        const JobRecord& (*record)();
        int process;
        std::array<int, 4> bytes7To10;  // ignition pulse time, end pulse time, up and down slope
        int ignitionCurrent;
        int pulseCurrent;
        int pulseVoltage;
        int baseCurrentTime;
    };
    const Case cases[] = {
        {"I-Puls with the process 0 set",
         IPulsBaseRecord,
         ProcessIPuls,
         {30, 20, 225, 25},
         100,
         185,
         0,
         0},
        // No pulse current.
        {"U-Puls", UPulsRecord, ProcessUPuls, {30, 20, 225, 25}, 100, 0, 150, 125},
        // Up slope 0.
        {"KF-Puls", UPulsRecord, ProcessKfPuls, {30, 20, 0, 25}, 100, 185, 150, 125},
        // Fixed ignition always (current 5, pulse time 140), up slope kept at 50.
        {"Quillo", UPulsRecord, ProcessQuillo, {140, 20, 50, 25}, 5, 185, 150, 125},
    };
    for (const auto& c : cases) {
        JobRecord record = c.record();
        record[job::ProcessCode] = static_cast<std::uint8_t>(c.process);
        JobRecord expected = record;
        for (int i = 0; i < 4; ++i) {
            expected[static_cast<std::size_t>(job::IgnitionPulseTime + i)] =
                static_cast<std::uint8_t>(c.bytes7To10[static_cast<std::size_t>(i)]);
        }
        expected[job::IgnitionCurrent] = static_cast<std::uint8_t>(c.ignitionCurrent);
        for (int p = 1; p <= PhaseCount; ++p) {
            const auto at = [p](int base) {
                return static_cast<std::size_t>(job::PhaseByte(base, p));
            };
            expected[at(job::PulseTime)] = 20;
            expected[at(job::BaseCurrent)] = 125;
            for (const auto& [base, value] : {std::pair{job::PulseCurrent, c.pulseCurrent},
                                              std::pair{job::PulseVoltage, c.pulseVoltage},
                                              std::pair{job::BaseCurrentTime, c.baseCurrentTime}}) {
                if (value != 0) {
                    expected[at(base)] = static_cast<std::uint8_t>(value);
                }
            }
        }
        ApplyDiameterDefaults(record);
        EXPECT_EQ(Differences(record, expected), "") << c.name;
    }
}

TEST(DerivedApplyDiameterDefaults, TooLargeTableValuesSaturate) {
    // Material base values scaled to 1.6 mm exceed a byte: ignition current
    // r(417 * 200 = 83400) = 326 and base current r(550 * 200 = 110000) = 430. Their low
    // 8 bits (70 and 174) would look like plausible settings; 255 is left for the limits.
    JobRecord record = MigMagRecord();
    record[job::ProcessCode] = ProcessIPuls;
    record[job::WireDiameter] = 16;
    record[job::BaseIgnitionCurrent] = 200;
    record[job::BaseBaseCurrent] = 200;
    ASSERT_EQ(DiameterTable(record)[drow::IgnitionCurrent][5], 326);
    ASSERT_EQ(DiameterTable(record)[drow::BaseCurrent][5], 430);
    ApplyDiameterDefaults(record);
    EXPECT_EQ(record[job::IgnitionCurrent], 255);
    for (int p = 1; p <= PhaseCount; ++p) {
        EXPECT_EQ(record[job::PhaseByte(job::BaseCurrent, p)], 255) << "phase " << p;
    }
    EXPECT_EQ(record[job::PhaseByte(job::PulseCurrent, 1)], 225);  // r(312 * 185), in range
}

TEST(DerivedApplyDiameterDefaults, LeavesTigAndInvalidRecordsAlone) {
    JobRecord tig = MigMagRecord();
    for (const int process : {ProcessTigDc, ProcessTigPuls, ProcessTigAc}) {
        tig[job::ProcessCode] = static_cast<std::uint8_t>(process);
        const JobRecord before = tig;
        ApplyDiameterDefaults(tig);
        EXPECT_EQ(Differences(tig, before), "") << "process " << process;
    }
    JobRecord blank = BlankRecord();
    ApplyDiameterDefaults(blank);
    EXPECT_EQ(Differences(blank, BlankRecord()), "");
}

}  // namespace
}  // namespace z9
