/*
 * Checks the rules for job records against small hand-built records whose expected bytes are
 * worked out by hand. RunRules goes through its steps in one call, so a case cannot run a single
 * step: its record has to be set up so that the other steps leave the watched bytes alone. Most
 * cases therefore start from an initialised record and pass no parameter rows, while the limits
 * test hands in one row and its state. NormaliseOnLoad and ApplyByteRule sit outside that pass and
 * are called directly. Several tests compare whole records, so a stray write to an unrelated byte
 * fails them too.
 */
#include "core/model/rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/model/panel_model.h"

#include "support/jobs.h"
#include "support/panel_rows.h"
#include "support/records.h"

namespace z9 {
namespace {

using test::SetBytes;
using test::SetPhases;
using test::ValueRow;

// An initialised MIG record with every phase byte zero, so that each case sets only what it
// is about.
JobRecord Initialised(int process) {
    // The braces zero the record. Without them its bytes would be indeterminate and the cases
    // would not be repeatable.
    JobRecord r{};
    r[job::ProcessCode] = static_cast<std::uint8_t>(process);
    // With this flag set, step 1 is skipped. Otherwise it would overwrite masks and enable all
    // seven phases before the step under test ran.
    r[job::Flags175] = flags175::Initialised;
    r[job::PulseDataFlags] = NoPulseData;
    // Phases 1 and 2 are the smallest enable mask the rules accept, so a case that leaves this
    // byte alone sees no change in it.
    r[job::PhaseEnable] = 0x03;
    return r;
}

// Empty row and state lists leave step 3 nothing to clamp, so any change comes from the other
// steps. The process is passed separately from byte 14, which lets a test make the two disagree.
void RunWithoutRows(JobRecord& r, int process) {
    RunRules(r, process, {}, {});
}

// ---- Load normalisation ----

TEST(RulesNormaliseOnLoad, TigVariantAgreesInBothPlaces) {
    struct Case {
        int process;
        std::uint8_t flags39;
        int wantProcess;
        std::uint8_t wantFlags39;
    };
    // Bit 0x80 of byte 39 marks AC and 0x10 marks pulse. When byte 14 says TIG DC, a single set
    // bit decides the process: 0x81 turns it into TIG AC. When byte 14 already names AC or pulse,
    // it wins and the bits are rewritten: TIG AC with 0x10 ends with 0x80. The remaining bits are
    // kept, as 0x09 shows.
    static constexpr Case cases[] = {
        {ProcessTigDc, 0x81, ProcessTigAc, 0x81},    // AC bit alone
        {ProcessTigDc, 0x11, ProcessTigPuls, 0x11},  // pulse bit alone
        {ProcessTigDc, 0x91, ProcessTigDc, 0x01},    // both: neither survives
        {ProcessTigDc, 0x09, ProcessTigDc, 0x09},
        {ProcessTigAc, 0x10, ProcessTigAc, 0x80},
        {ProcessTigPuls, 0x80, ProcessTigPuls, 0x10},
        {ProcessIPuls, 0x91, ProcessIPuls, 0x91},  // MIG processes keep their byte 39
        {9, 0x91, 9, 0x91},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.process << " / " << int{c.flags39});
        JobRecord r = BlankRecord();
        r[job::ProcessCode] = static_cast<std::uint8_t>(c.process);
        r[job::Flags39] = c.flags39;
        NormaliseOnLoad(r);
        EXPECT_EQ(r[job::ProcessCode], c.wantProcess);
        EXPECT_EQ(r[job::Flags39], c.wantFlags39);
    }
}

// ---- Step 1: first initialisation ----

TEST(RulesFirstInitialisation, MigRecordGetsItsMasksAndSlopesOnce) {
    // Byte 175 is zero here, so the Initialised flag is clear and step 1 runs.
    JobRecord r{};
    r[job::ProcessCode] = ProcessIPuls;
    r[job::PulseDataFlags] = NoPulseData;
    // The start value 1 tells overwriting from masking: 1 & 0x7E would give 0, so finding 0x7E
    // afterwards proves that the masks were written afresh.
    for (int offset : {job::MigPhaseMask112, job::MigPhaseMask119, job::MotorMonitoring,
                       job::PhaseMask63, job::PhaseMask111}) {
        r[static_cast<std::size_t>(offset)] = 1;
    }
    RunWithoutRows(r, ProcessIPuls);

    EXPECT_NE(r[job::Flags175] & flags175::Initialised, 0);
    EXPECT_EQ(r[job::MigPhaseMask112], 0x7E);
    EXPECT_EQ(r[job::MigPhaseMask119], 0x7E);
    EXPECT_EQ(r[job::MotorMonitoring], 0x7E);
    EXPECT_EQ(r[job::PhaseMask63], 0x7F);
    EXPECT_EQ(r[job::PhaseMask111], 0x7F);
    const std::vector<int> slopes(r.begin() + job::TigSlope, r.begin() + job::TigSlope + 7);
    // The seven slopes lie side by side with phase 1 first: the start phase gets 0, phases 2 to 7
    // get 5.
    EXPECT_EQ(slopes, (std::vector<int>{0, 5, 5, 5, 5, 5, 5}));
    // The enable byte went in as 0. The fixed bits alone would have made it 0x03, so 0x7F can only
    // come from the first initialisation.
    EXPECT_EQ(r[job::PhaseEnable], 0x7F);

    // Once initialised, a record is never initialised again.
    r[job::PhaseEnable] = 0x03;
    // 77 and 0x04 differ from the 5 and 0x7E that step 1 writes, so a second initialisation would
    // show. 0x04 also lies inside the 0x7E mask, so the fixed-bits step does not alter it either.
    r[job::TigSlope + 3] = 77;
    r[job::MotorMonitoring] = 0x04;
    RunWithoutRows(r, ProcessIPuls);
    EXPECT_EQ(r[job::PhaseEnable], 0x03);
    EXPECT_EQ(r[job::TigSlope + 3], 77);
    EXPECT_EQ(r[job::MotorMonitoring], 0x04);
}

// The Initialised flag is clear here too, so step 1 does run, as the enable mask of 0x7F confirms.
// It must leave out the slope defaults that a MIG record gets; the slopes of 20 would reveal a
// write of 0 or 5.
TEST(RulesFirstInitialisation, TigRecordKeepsGasNameAndSlopes) {
    JobRecord r{};
    r[job::ProcessCode] = ProcessTigDc;
    WriteFixedText(r, job::TigGasName, job::NameLength, "99.999Ar");
    for (int p = 1; p <= PhaseCount; ++p) {
        r[static_cast<std::size_t>(job::PhaseByte(job::TigSlope, p))] = 20;
    }
    const JobRecord before = r;
    RunWithoutRows(r, ProcessTigDc);
    EXPECT_EQ(ReadFixedText(r, job::TigGasName, job::NameLength), "99.999Ar");
    EXPECT_TRUE(std::equal(r.begin() + job::TigSlope, r.begin() + job::TigSlope + 7,
                           before.begin() + job::TigSlope));
    EXPECT_EQ(r[job::PhaseEnable], 0x7F);
}

// ---- Step 2: fixed bits ----

TEST(RulesFixedBits, MasksKeepOnlyTheirPhaseBits) {
    JobRecord r = Initialised(ProcessIPuls);
    for (int offset : {job::PhaseMask63, job::MotorMonitoring, job::PhaseMask111,
                       job::MigPhaseMask112, job::MigPhaseMask119, job::PhaseMask31}) {
        r[static_cast<std::size_t>(offset)] = 0xFF;
    }
    // This replaces the 0xFF from the loop. Byte 31 has to reach 0x7F from zero, which shows that
    // its phase bits are set and not merely masked; the other masks start at 0xFF and show that
    // extra bits are removed.
    r[job::PhaseMask31] = 0;
    RunWithoutRows(r, ProcessIPuls);
    EXPECT_EQ(r[job::PhaseMask63], 0x7F);
    EXPECT_EQ(r[job::PhaseMask31], 0x7F);
    EXPECT_EQ(r[job::MotorMonitoring], 0x7E);
    EXPECT_EQ(r[job::PhaseMask111], 0x7F);
    EXPECT_EQ(r[job::MigPhaseMask112], 0x7E);
    EXPECT_EQ(r[job::MigPhaseMask119], 0x7E);
    EXPECT_NE(r[job::Flags39] & flags39::MigForced, 0);
}

TEST(RulesFixedBits, ByFamily) {
    // U-Puls leaves 112/119 alone; TIG clears the edge bits of 151 and never forces byte 39.
    JobRecord u = Initialised(ProcessUPuls);
    u[job::MigPhaseMask112] = 0xFF;
    RunWithoutRows(u, ProcessUPuls);
    EXPECT_EQ(u[job::MigPhaseMask112], 0xFF);
    EXPECT_NE(u[job::Flags39] & flags39::MigForced, 0);

    JobRecord t = Initialised(ProcessTigDc);
    t[job::TigPhaseMask151] = 0xFF;
    t[job::MigPhaseMask112] = 0xFF;
    RunWithoutRows(t, ProcessTigDc);
    EXPECT_EQ(t[job::TigPhaseMask151], 0x7E);
    // Bits 0 and 7 survive here as they do for U-Puls, while I-Puls in the test above has byte 112
    // cut to 0x7E.
    EXPECT_EQ(t[job::MigPhaseMask112], 0xFF);
    EXPECT_EQ(t[job::Flags39] & flags39::MigForced, 0);
}

// The second wire feed flag wins over fixed ignition: both ignition flags go, and so does the
// SecondFeedOff bit of byte 39. The sequence mode byte stays 0 on purpose, because mode 1 would
// clear the second feed and SequenceMode1 flags, as a later test shows. Both bytes are compared
// exactly, so an extra bit fails as well.
TEST(RulesFixedBits, SecondWireFeedTurnsOffFixedIgnition) {
    JobRecord r = Initialised(ProcessMigMagM);
    r[job::Flags39] = flags39::SecondFeedOff;
    r[job::Flags175] |= flags175::SecondWireFeed | flags175::FixedIgnition |
                        flags175::ClearedWithFixedIgnition | flags175::SequenceMode1;
    RunWithoutRows(r, ProcessMigMagM);
    EXPECT_EQ(r[job::Flags39], flags39::MigForced);
    EXPECT_EQ(r[job::Flags175],
              flags175::Initialised | flags175::SecondWireFeed | flags175::SequenceMode1);
}

TEST(RulesFixedBits, PhasesOneAndTwoAlwaysInUse) {
    struct Case {
        std::uint8_t in, out;
    };
    // Bits 0 to 6 stand for phases 1 to 7 and bit 7 for none, so it is dropped: 0x80 becomes 0 and
    // then 0x03. 0x05 has phases 1 and 3, and adding phase 2 gives 0x07. The next-phase bytes are
    // all zero, so chaining adds nothing to these results.
    static constexpr Case cases[] = {{0x00, 0x03}, {0xFF, 0x7F}, {0x80, 0x03}, {0x05, 0x07}};
    for (const Case& c : cases) {
        JobRecord r = Initialised(ProcessIPuls);
        r[job::PhaseEnable] = c.in;
        RunWithoutRows(r, ProcessIPuls);
        EXPECT_EQ(r[job::PhaseEnable], c.out) << int{c.in};
    }
}

TEST(RulesFixedBits, SequenceModeOneChainsStartToP2) {
    // The start's next phase is forced to 2 whatever was stored: none, itself, a later phase or
    // the end marker 8.
    for (std::uint8_t next : {0, 1, 5, 8}) {
        JobRecord r = Initialised(ProcessIPuls);
        r[job::SequenceMode] = 1;
        r[job::NextPhase] = next;
        r[job::Flags175] |= flags175::SequenceMode1 | flags175::SecondWireFeed;
        RunWithoutRows(r, ProcessIPuls);
        EXPECT_EQ(r[job::NextPhase], 2) << int{next};
        EXPECT_EQ(r[job::Flags175] & (flags175::SequenceMode1 | flags175::SecondWireFeed), 0);
    }
}

TEST(RulesFixedBits, PulseDataOnlyForPermittedProcesses) {
    struct Case {
        std::uint8_t flags, permits, want;
    };
    // Each pulse bit needs its own permission: 0x10 that of process 0, 0x20 that of process 4,
    // 0x40 that of processes 5 and 8. With process 4 permitted, 0x78 loses 0x10 and 0x40 and
    // becomes 0x28. The permission for processes 1 and 2 keeps none of the three. NoPulseData
    // passes through unchanged even when nothing is permitted.
    static constexpr Case cases[] = {
        {0x78, 0x00, 0x08},  // nothing permitted: only the linear-current bit stays
        {0x78, permit::Process0, 0x18},
        {0x78, permit::Process4, 0x28},
        {0x78, permit::Processes5And8, 0x48},
        {0x78, permit::Processes1And2, 0x08},
        {0x18, 0x35, 0x18},  // as the list's "IM01 1.2"
        {NoPulseData, 0x00, NoPulseData},
    };
    for (const Case& c : cases) {
        JobRecord r = Initialised(ProcessIPuls);
        r[job::PulseDataFlags] = c.flags;
        r[job::MaterialPermissions] = c.permits;
        RunWithoutRows(r, ProcessIPuls);
        EXPECT_EQ(r[job::PulseDataFlags], c.want) << int{c.flags} << " / " << int{c.permits};
    }
}

TEST(RulesFixedBits, BlankRecordChangesOnlyInFixedBits) {
    JobRecord r = BlankRecord();
    RunWithoutRows(r, NoProcess);
    // The whole record is compared, so a step that writes defaults into a blank record fails here.
    EXPECT_EQ(r, test::BlankRecordAfterRules());
}

// ---- Step 3: row limits ----

TEST(RulesLimits, ClampByTypeOnlyOnEditableRows) {
    constexpr int Byte = 50;  // a byte no other step touches
    struct Case {
        const char* name;
        ParamRow row;
        std::uint32_t state;
        std::uint8_t value, want;
    };
    // A value is clamped when the row has RowEditable and its state is either unknown or shown as
    // editable; greyed and hidden rows keep out-of-range values. The extra 3u in one state shows
    // that its low bits do not hinder the clamping. A user level is limited from above but not
    // raised: 0 stays 0 under a minimum of 2. Corrections and wire diameters are not clamped at
    // all.
    const Case cases[] = {
        {"integer above", ValueRow(PT_INTEGER, Byte, 0, 5, RowEditable), RowStateUnknown, 9, 5},
        {"tenths below", ValueRow(PT_TENTHS, Byte, 10, 250, RowEditable), RowStateUnknown, 3, 10},
        {"tenths above", ValueRow(PT_TENTHS, Byte, 10, 250, RowEditable), RowStateUnknown, 251,
         250},
        {"step 0.4 inside", ValueRow(PT_STEP_04, Byte, 1, 249, RowEditable), RowStateUnknown, 1, 1},
        {"wire speed", ValueRow(PT_WIRE_SPEED, Byte, 10, 200, RowEditable), RowStateUnknown, 5, 10},
        {"user level above", ValueRow(PT_USER_LEVEL, Byte, 0, 1, RowEditable), RowStateUnknown, 3,
         1},
        {"user level only upwards", ValueRow(PT_USER_LEVEL, Byte, 2, 3, RowEditable),
         RowStateUnknown, 0, 0},
        {"correction unclamped", ValueRow(PT_BASE_CURRENT_CORR, Byte, 76, 174, RowEditable),
         RowStateUnknown, 3, 3},
        {"diameter unclamped", ValueRow(PT_WIRE_DIAMETER, Byte, 0, 5, RowEditable), RowStateUnknown,
         12, 12},
        {"editable state", ValueRow(PT_TENTHS, Byte, 10, 250, RowEditable),
         RowStateShown | RowStateEditable | 3u, 3, 10},
        {"greyed state", ValueRow(PT_TENTHS, Byte, 10, 250, RowEditable),
         RowStateShown | RowStateGreyed, 3, 3},
        {"hidden state", ValueRow(PT_TENTHS, Byte, 10, 250, RowEditable), 0, 3, 3},
        {"row not editable", ValueRow(PT_TENTHS, Byte, 10, 250, RowExpert), RowStateUnknown, 3, 3},
    };
    for (const Case& c : cases) {
        JobRecord r = Initialised(ProcessIPuls);
        r[Byte] = c.value;
        // Rows and states are parallel lists: the state at an index belongs to the row at the same
        // index.
        const ParamRow rows[] = {c.row};
        const std::uint32_t states[] = {c.state};
        RunRules(r, ProcessIPuls, rows, states);
        EXPECT_EQ(r[Byte], c.want) << c.name;
    }
}

// ---- Step 4: process 8 ----

TEST(RulesQuillo, PhasesWithoutPulseTimeGetFixedValues) {
    JobRecord r = Initialised(ProcessQuillo);
    // Bit 0x40 needs the permission set on the next line. Without it, step 2 would cut this byte
    // to 0x08 before step 4 looked at the pulse data.
    r[job::PulseDataFlags] = 0x48;
    r[job::MaterialPermissions] = permit::Processes5And8;
    for (int p = 1; p <= PhaseCount; ++p) {
        // Phase 3 alone has a pulse time, so it must keep its values while the six others are
        // filled.
        r[static_cast<std::size_t>(job::PhaseByte(job::PulseTime, p))] = p == 3 ? 40 : 0;
        r[static_cast<std::size_t>(job::PhaseByte(job::BaseCurrent, p))] = 125;
        r[static_cast<std::size_t>(job::PhaseByte(job::VoltageCorrection, p))] = 1;
        r[static_cast<std::size_t>(job::PhaseByte(job::WireSpeed, p))] = 100;
    }
    r[job::MaterialParams + 4] = 200;  // the material's base current line
    r[job::MaterialParams + 5] = 50;
    RunWithoutRows(r, ProcessQuillo);
    // r(2 * C(100 - b4) * b6) + v + b5 - 253 with b4 = 0: C(100) = 80, 8000 -> 31;
    // 31 + 125 + 200 - 253.
    constexpr int ComputedBaseCurrent = 103;
    // The correction goes from 1 to 250 in the filled phases, and in phase 3 it stays 1. As all
    // phases have the same wire speed and base current, one computed value serves for them all.
    for (int p = 1; p <= PhaseCount; ++p) {
        SCOPED_TRACE(p);
        const auto at = [p](int base) { return static_cast<std::size_t>(job::PhaseByte(base, p)); };
        if (p == 3) {
            EXPECT_EQ(r[at(job::VoltageCorrection)], 1);
            continue;
        }
        EXPECT_EQ(r[at(job::VoltageCorrection)], 250);
        // The computed base current, not the stored correction.
        EXPECT_EQ(r[at(job::PulseCurrent)], ComputedBaseCurrent);
        EXPECT_EQ(r[at(job::CharSlope)], 125);
    }

    JobRecord plain = Initialised(ProcessQuillo);
    RunWithoutRows(plain, ProcessQuillo);
    EXPECT_EQ(plain[job::PhaseByte(job::CharSlope, 1)], 10);  // without pulse data
    // Only job byte 14 = 8 fills, whatever the model's process says.
    JobRecord other = Initialised(ProcessKfPuls);
    // Byte 14 names another process while the argument says process 8. A fill would have put 250
    // into the voltage correction, so 0 proves that byte 14 decides.
    RunWithoutRows(other, ProcessQuillo);
    EXPECT_EQ(other[job::VoltageCorrection], 0);
}

// ---- Step 5: phase chaining ----

TEST(RulesPhaseChaining, Cases) {
    struct Case {
        const char* name;
        int process;
        int sequence;
        std::uint8_t enable;
        std::vector<int> next;  // bytes 40..46
        std::uint8_t wantEnable;
        std::vector<int> wantNext;
    };
    // An enabled phase that names another phase enables it, and the gap below is then filled: P2
    // to P5 turns 0x03 into 0x13 and then 0x1F. A disabled phase's next phase is kept but not
    // followed. In mode 3 zeros become 8 even in disabled phases. TIG in mode 2 still enables the
    // phases its chain reaches, 0x1F, although the chain bytes end up as zero.
    const Case cases[] = {
        {"start continues with itself",
         ProcessIPuls,
         0,
         0x03,
         {1, 0, 0, 0, 0, 0, 0},
         0x03,
         {0, 0, 0, 0, 0, 0, 0}},
        {"P2 continues with P5",
         ProcessIPuls,
         0,
         0x03,
         {2, 5, 0, 0, 0, 0, 0},
         0x1F,
         {2, 5, 0, 0, 0, 0, 0}},
        {"disabled phase chains nothing",
         ProcessIPuls,
         0,
         0x03,
         {0, 0, 0, 6, 0, 0, 0},
         0x03,
         {0, 0, 0, 6, 0, 0, 0}},
        {"gaps are filled",
         ProcessIPuls,
         0,
         0x43,
         {0, 0, 0, 0, 0, 0, 0},
         0x7F,
         {0, 0, 0, 0, 0, 0, 0}},
        {"end stays end",
         ProcessIPuls,
         0,
         0x03,
         {8, 8, 9, 0, 0, 0, 0},
         0x03,
         {8, 8, 9, 0, 0, 0, 0}},
        {"mode 3: zero means end",
         ProcessIPuls,
         3,
         0x03,
         {0, 3, 0, 0, 0, 0, 0},
         0x07,
         {8, 3, 8, 8, 8, 8, 8}},
        {"mode 3: self becomes 0",
         ProcessIPuls,
         3,
         0x03,
         {1, 0, 0, 0, 0, 0, 0},
         0x03,
         {0, 8, 8, 8, 8, 8, 8}},
        {"TIG mode 2: no chaining",
         ProcessTigDc,
         2,
         0x03,
         {2, 5, 0, 0, 0, 0, 0},
         0x1F,
         {0, 0, 0, 0, 0, 0, 0}},
        {"MIG mode 2 keeps chains",
         ProcessIPuls,
         2,
         0x03,
         {2, 3, 0, 0, 0, 0, 0},
         0x07,
         {2, 3, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRecord r = Initialised(c.process);
        r[job::SequenceMode] = static_cast<std::uint8_t>(c.sequence);
        r[job::PhaseEnable] = c.enable;
        for (int p = 1; p <= PhaseCount; ++p) {
            r[static_cast<std::size_t>(job::PhaseByte(job::NextPhase, p))] =
                static_cast<std::uint8_t>(c.next[static_cast<std::size_t>(p - 1)]);
            r[static_cast<std::size_t>(job::PhaseByte(job::ProgramDuration, p))] = 30;
        }
        RunWithoutRows(r, c.process);
        EXPECT_EQ(r[job::PhaseEnable], c.wantEnable);
        EXPECT_EQ(std::vector<int>(r.begin() + job::NextPhase, r.begin() + job::NextPhase + 7),
                  c.wantNext);
        // The clearing of durations belongs to TIG in sequence mode 2 alone; MIG in mode 2 and
        // TIG's start phase keep theirs. Phases 2 and 7 are checked as the two ends of the cleared
        // range.
        const bool durationsCleared = IsTig(c.process) && c.sequence == 2;
        EXPECT_EQ(r[job::ProgramDuration], 30);  // the start's duration always stays
        EXPECT_EQ(r[job::PhaseByte(job::ProgramDuration, 2)], durationsCleared ? 0 : 30);
        EXPECT_EQ(r[job::PhaseByte(job::ProgramDuration, 7)], durationsCleared ? 0 : 30);
    }
}

// ---- Step 6: automatic characteristic slope ----

TEST(RulesAutoSlope, WrittenForMigMagClearedForPulseProcesses) {
    JobRecord r = Initialised(ProcessMigMagM);
    r[job::Flags175] |= flags175::AutoCharSlope;
    r[job::WireDiameter] = 10;
    r[job::MaterialParams + 2] = 32;  // b3, the current slope of processes 1 and 2
    for (int p = 1; p <= PhaseCount; ++p) {
        r[static_cast<std::size_t>(job::PhaseByte(job::WireSpeed, p))] =
            static_cast<std::uint8_t>(30 * p);
        // Zero is none of the expected slopes, so a phase that the rule skipped would show.
        r[static_cast<std::size_t>(job::PhaseByte(job::CharSlope, p))] = 0;
    }
    RunWithoutRows(r, ProcessMigMagM);
    // ws = 30 p; k = r(C(ws) * 32 * 10), I = 2k, slope (k + 17500) / I:
    // C 44: 14080 -> 55, 17555/110; C 62: 19840 -> 78, 17578/156; C 76: 24320 -> 95;
    // C 88: 28160 -> 110; C 98: 31360 -> 123; C 107: 34240 -> 134; C 116: 37120 -> 145.
    const std::vector<int> slopes(r.begin() + job::CharSlope, r.begin() + job::CharSlope + 7);
    // The k values are divided by 256 and rounded, 19840 / 256 = 77.5 giving 78, but the final
    // slope is cut off: 17555 / 110 = 159.6 gives 159, and 17645 / 290 = 60.8 gives 60.
    EXPECT_EQ(slopes, (std::vector<int>{159, 112, 92, 80, 71, 65, 60}));
    EXPECT_NE(r[job::Flags175] & flags175::AutoCharSlope, 0);

    struct Case {
        int process;
        std::uint8_t pulse, permits;
        bool keeps;
    };
    // The flag is cleared when the process has its permitted pulse data. U-Puls without pulse data
    // keeps it, and so does process 8 even with pulse data. The permissions matter, because step 2
    // would otherwise remove the pulse bits before step 6 sees them.
    static constexpr Case cases[] = {
        {ProcessUPuls, 0x28, permit::Process4, false},
        {ProcessKfPuls, 0x48, permit::Processes5And8, false},
        {ProcessUPuls, NoPulseData, 0, true},
        {ProcessQuillo, 0x48, permit::Processes5And8, true},
    };
    for (const Case& c : cases) {
        JobRecord q = Initialised(c.process);
        q[job::Flags175] |= flags175::AutoCharSlope;
        q[job::PulseDataFlags] = c.pulse;
        q[job::MaterialPermissions] = c.permits;
        // This sets the pulse time of phase 1 alone. For process 8 the other phases are still
        // filled, which is why the check below looks at the first slope byte and no other.
        q[job::PulseTime] = 20;  // keeps the process-8 fill off byte 168
        const std::uint8_t slope = q[job::CharSlope];
        RunWithoutRows(q, c.process);
        EXPECT_EQ((q[job::Flags175] & flags175::AutoCharSlope) != 0, c.keeps) << c.process;
        EXPECT_EQ(q[job::CharSlope], slope) << c.process;
    }
}

// ---- Per-byte rule ----

TEST(RulesByteRule, WireDiameterAppliesDefaultsAndResetsCorrections) {
    // A list material whose base values are all 20, at 1.2 mm (factor column 3).
    JobRecord r = Initialised(ProcessIPuls);
    r[job::Flags175] |= flags175::MaterialFromList;
    r[job::WireDiameter] = 12;
    for (int offset = job::MaterialBase; offset < job::MaterialBase + job::MaterialBaseCount;
         ++offset) {
        r[static_cast<std::size_t>(offset)] = 20;
    }
    SetPhases(r, job::VoltageCorrection, 140);
    // The expected record is copied before the rule runs and then changed byte by byte, so the
    // comparison also proves that nothing else was touched.
    JobRecord want = r;
    // r(factor * 20): G0 320 -> 25, bit 0 of 20 -> 24; G1 348 -> 27; G2 256 -> 20; G3 205 -> 16;
    // G4 289 -> 23; G5 as G1; G6 276 -> 22; G7 333 -> 26.
    SetBytes(want, job::IgnitionPulseTime, {24, 27, 20, 16});  // bytes 7..10
    // The numbers above are factors in 1/256, multiplied by the base value and rounded: 289 * 20 /
    // 256 = 22.6 gives 23, and 333 * 20 / 256 = 26.02 gives 26.
    want[job::IgnitionCurrent] = 23;
    SetPhases(want, job::PulseTime, 27);
    SetPhases(want, job::PulseCurrent, 22);
    SetPhases(want, job::BaseCurrent, 26);
    // The corrections go from 140 back to 125, since they were made for the previous wire.
    SetPhases(want, job::VoltageCorrection, 125);
    ApplyByteRule(r, ProcessIPuls, job::WireDiameter);
    EXPECT_EQ(r, want);

    // U-Puls keeps the pulse voltage the defaults wrote: r(269 * 150 = 40350) = 158.
    JobRecord u = Initialised(ProcessUPuls);
    u[job::Flags175] |= flags175::MaterialFromList;
    u[job::WireDiameter] = 12;
    u[job::BasePulseVoltage] = 150;
    // A base value of 0 is still applied, so the 33 has to vanish. This shows that the defaults
    // were written and not skipped for lack of data.
    u[job::IgnitionPulseTime] = 33;  // base values 0: the defaults clear it
    JobRecord uWant = u;
    uWant[job::IgnitionPulseTime] = 0;
    // 40350 / 256 = 157.6 rounds to 158. The expected record has no reset to 125 here, unlike the
    // I-Puls record above.
    SetPhases(uWant, job::PulseVoltage, 158);
    ApplyByteRule(u, ProcessUPuls, job::WireDiameter);
    EXPECT_EQ(u, uWant);
}

// The first two calls name a byte without a rule and no byte at all. The third names the wire
// diameter, which does have a rule, so there the missing process alone must stop it.
TEST(RulesByteRule, OtherBytesAndBlankModelChangeNothing) {
    JobRecord r = Initialised(ProcessIPuls);
    r[job::WireDiameter] = 12;
    // A reset of the corrections to 125 would change this 140 and so be noticed.
    r[job::VoltageCorrection] = 140;
    const JobRecord before = r;
    ApplyByteRule(r, ProcessIPuls, job::WireSpeed);
    ApplyByteRule(r, ProcessIPuls, NoJobByte);
    ApplyByteRule(r, NoProcess, job::WireDiameter);
    EXPECT_EQ(r, before);
}

}  // namespace
}  // namespace z9
