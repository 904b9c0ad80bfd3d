/*
 * Makes the bytes of a job record agree with each other by rewriting them in place. Loading
 * settles which TIG variant the record holds, an edited byte can trigger its own follow-up, and
 * the general pass then runs six steps in a fixed order. The steps share no state but the record,
 * so each one sees what the earlier ones wrote. Some steps go by the process the caller passes,
 * others by the process code in the record.
 */
#include "core/model/rules.h"

#include <algorithm>

#include "core/model/derived_values.h"
#include "core/model/panel_model.h"
#include "core/model/param_types.h"

namespace z9 {

namespace {

constexpr std::uint8_t AllPhases = 0x7F;      // phases 1..7
constexpr std::uint8_t AlwaysInUse = 0x03;    // phases 1 and 2
constexpr std::uint8_t EndOfSequence = 8;     // next-phase value "end"
constexpr std::uint8_t ZeroCorrection = 125;  // corrections are stored around 125
constexpr std::uint8_t InitialMigSlope = 5;
// Process 8 without a pulse time: pulse voltage byte and base time without pulse data.
constexpr std::uint8_t QuilloVoltage = 250;
constexpr std::uint8_t QuilloBaseTime = 10;

// Phase p has bit p - 1 in the phase masks, so Bit(0) is phase 1, Bit(6) is phase 7 and Bit(7)
// belongs to no phase. n must be 0..7; from 8 on the cast would leave 0.
constexpr std::uint8_t Bit(int n) {
    return static_cast<std::uint8_t>(1u << n);
}

// The offset is not range-checked here, so callers must pass one inside the record.
void SetBits(JobRecord& record, int offset, std::uint8_t bits) {
    record[static_cast<std::size_t>(offset)] |= bits;
}

void ClearBits(JobRecord& record, int offset, std::uint8_t bits) {
    record[static_cast<std::size_t>(offset)] &= static_cast<std::uint8_t>(~bits);
}

// A mask byte that was ever set becomes "all phases"; an empty one stays empty.
void SaturateMask(JobRecord& record, int offset) {
    // FixedBits trims the result later in the same pass: a motor monitoring byte of 0x04 becomes
    // 0xFF here and ends as 0x7E, phases 2 to 7.
    std::uint8_t& byte = record[static_cast<std::size_t>(offset)];
    byte = byte != 0 ? 0xFF : 0x00;
}

bool IsIPulsOrMigMag(int process) {
    return process == ProcessIPuls || process == ProcessMigMagM || process == ProcessMagCo2;
}

// Runs once per record: the Initialised bit is stored in the record itself, so later passes return
// at once and keep what the user has changed since.
void FirstInitialisation(JobRecord& record, int process) {
    if ((record[job::Flags175] & flags175::Initialised) != 0) {
        return;
    }
    record[job::PhaseEnable] = AllPhases;
    if (!IsTig(process)) {
        SaturateMask(record, job::MigPhaseMask112);
        SaturateMask(record, job::MigPhaseMask119);
        for (int phase = 1; phase <= PhaseCount; ++phase) {
            record[job::PhaseByte(job::TigSlope, phase)] = InitialMigSlope;
        }
        record[job::TigSlope] = 0;
    }
    SaturateMask(record, job::MotorMonitoring);
    SaturateMask(record, job::PhaseMask63);
    SaturateMask(record, job::PhaseMask111);
    SetBits(record, job::Flags175, flags175::Initialised);
}

// Unlike the first initialisation this is repeated on every pass, so an edit cannot leave a forced
// bit in the wrong state for long.
void FixedBits(JobRecord& record, int process) {
    ClearBits(record, job::PhaseMask63, Bit(7));
    record[job::PhaseMask31] = AllPhases;
    ClearBits(record, job::MotorMonitoring, Bit(0) | Bit(7));

    if (IsTig(process)) {
        ClearBits(record, job::TigPhaseMask151, Bit(0) | Bit(7));
    } else {
        if (IsIPulsOrMigMag(process)) {
            ClearBits(record, job::MigPhaseMask112, Bit(0) | Bit(7));
            ClearBits(record, job::MigPhaseMask119, Bit(0) | Bit(7));
        }
        SetBits(record, job::Flags39, flags39::MigForced);
        // With a second wire feed in use, its "off" bit and the fixed ignition bits may not stay
        // set beside it.
        if ((record[job::Flags175] & flags175::SecondWireFeed) != 0) {
            ClearBits(record, job::Flags39, flags39::SecondFeedOff);
            ClearBits(record, job::Flags175,
                      flags175::FixedIgnition | flags175::ClearedWithFixedIgnition);
        }
    }

    ClearBits(record, job::PhaseMask111, Bit(7));
    // Phases 1 and 2 always run; bit 7 names no phase.
    record[job::PhaseEnable] =
        static_cast<std::uint8_t>((record[job::PhaseEnable] & AllPhases) | AlwaysInUse);

    // Sequence mode 1 forces the first next-phase byte to 2 and excludes both flags cleared here.
    if (record[job::SequenceMode] == 1) {
        record[job::NextPhase] = 2;
        ClearBits(record, job::Flags175, flags175::SequenceMode1 | flags175::SecondWireFeed);
    }

    // Pulse data survives only for the processes the material permits.
    std::uint8_t& data = record[job::PulseDataFlags];
    // Permissions can take pulse data bits away but never add them; bits outside the three process
    // groups stay as they are.
    if (data != NoPulseData) {
        const std::uint8_t permits = record[job::MaterialPermissions];
        if ((permits & permit::Process0) == 0) {
            data &= static_cast<std::uint8_t>(~pulse::ForProcess0);
        }
        if ((permits & permit::Processes5And8) == 0) {
            data &= static_cast<std::uint8_t>(~pulse::ForProcess5And8);
        }
        if ((permits & permit::Process4) == 0) {
            data &= static_cast<std::uint8_t>(~pulse::ForProcess4);
        }
    }
}

void ClampToRowLimits(JobRecord& record, std::span<const ParamRow> rows,
                      std::span<const std::uint32_t> states) {
    // Rows beyond the end of the state words are left out, which makes them count as not editable.
    const std::size_t count = std::min(rows.size(), states.size());
    for (std::size_t i = 0; i < count; ++i) {
        const ParamRow& row = rows[i];
        // Both the table flag and the current state bit are needed, so a byte whose row is locked
        // at the moment keeps its value even outside the limits.
        if (!row.HasFlag(RowEditable) || (states[i] & RowStateEditable) == 0) {
            continue;
        }
        // The row's own offset is used, and rows that point outside the record are skipped before
        // the byte is touched.
        const int offset = row.off();
        if (offset < 0 || offset >= JobRecordSize) {
            continue;
        }
        std::uint8_t& byte = record[static_cast<std::size_t>(offset)];
        // With limits 10..200, LoHi turns 5 into 10 and 230 into 200, while Hi leaves the 5 alone.
        // If several rows share a byte they apply in row order, so the last one decides.
        switch (TypeOf(row.type()).clamp) {
            case RowClamp::LoHi:
                if (byte < row.lo()) {
                    byte = static_cast<std::uint8_t>(row.lo());
                } else if (byte > row.hi()) {
                    byte = static_cast<std::uint8_t>(row.hi());
                }
                break;
            case RowClamp::Hi:
                if (byte > row.hi()) {
                    byte = static_cast<std::uint8_t>(row.hi());
                }
                break;
            case RowClamp::None:
                break;
        }
    }
}

// Process 8 runs phases without a pulse time on fixed values.
void FillQuilloPhases(JobRecord& record, int process) {
    // The record's process code decides whether the fill applies; the process argument is merely
    // handed on to BaseCurrent.
    if (record[job::ProcessCode] != ProcessQuillo) {
        return;
    }
    for (int phase = 1; phase <= PhaseCount; ++phase) {
        if (record[job::PhaseByte(job::PulseTime, phase)] != 0) {
            continue;
        }
        record[job::PhaseByte(job::VoltageCorrection, phase)] = QuilloVoltage;
        record[job::PhaseByte(job::PulseCurrent, phase)] =
            static_cast<std::uint8_t>(BaseCurrent(phase, record, process));
        // For these phases the slope byte carries the base time: a plain value without pulse data,
        // otherwise a correction, where 125 means no change.
        record[job::PhaseByte(job::CharSlope, phase)] =
            record[job::PulseDataFlags] == NoPulseData ? QuilloBaseTime : ZeroCorrection;
    }
}

// Enables each phase that an enabled phase continues with, settles the next-phase bytes for the
// sequence mode, then closes gaps in the enabled run.
void ChainPhases(JobRecord& record, int process) {
    const int sequence = record[job::SequenceMode];
    const auto enabled = [&record](int phase) {
        return (record[job::PhaseEnable] & Bit(phase - 1)) != 0;
    };
    int highest = 0;
    for (int p = 1; p <= PhaseCount; ++p) {
        std::uint8_t& next = record[job::PhaseByte(job::NextPhase, p)];
        // A copy of the byte as read, so the tests below do not see what this turn writes through
        // `next`. Values of 0 or above 7 name no phase and enable nothing.
        const int n = next;
        if (enabled(p) && n >= 1 && n <= PhaseCount) {
            if (n == p) {
                next = 0;  // a phase may not continue with itself
            } else if (!enabled(n)) {
                // A later phase enabled here is met again further on in this loop, so its own link
                // is followed too.
                SetBits(record, job::PhaseEnable, Bit(n - 1));
            }
        }
        if (sequence == 3 && n == 0) {
            next = EndOfSequence;
        }
        // TIG in sequence mode 2 keeps no links, and of the program durations only that of phase 1
        // survives.
        if (IsTig(process) && sequence == 2) {
            next = 0;
            if (p >= 2) {
                record[job::PhaseByte(job::ProgramDuration, p)] = 0;
            }
        }
        // Tested after the link handling. An earlier phase enabled by a link needs no second look,
        // as it lies below `highest` anyway.
        if (enabled(p)) {
            highest = p;
        }
    }
    // The enabled phases form one unbroken run from phase 1.
    for (int p = 2; p <= highest; ++p) {
        // With phases 1 and 2 enabled (0x03) and phase 2 continuing with 5, the loop above gives
        // 0x13 and `highest` 5; filling in phases 3 and 4 gives 0x1F.
        SetBits(record, job::PhaseEnable, Bit(p - 1));
    }
}

// While the flag is set, processes 0..2 get their slope bytes recomputed on every pass, replacing
// any value stored there. The two other pulse processes named below lose the flag once pulse data
// exists, and their slope bytes stay.
void AutomaticSlope(JobRecord& record) {
    if ((record[job::Flags175] & flags175::AutoCharSlope) == 0) {
        return;
    }
    const int process = record[job::ProcessCode];
    if (IsIPulsOrMigMag(process)) {
        for (int phase = 1; phase <= PhaseCount; ++phase) {
            record[job::PhaseByte(job::CharSlope, phase)] =
                static_cast<std::uint8_t>(AutoSlope(phase, record));
        }
    } else if ((process == ProcessUPuls || process == ProcessKfPuls) &&
               record[job::PulseDataFlags] != NoPulseData) {
        ClearBits(record, job::Flags175, flags175::AutoCharSlope);
    }
}

}  // namespace

void WriteTigVariant(JobRecord& record, int process) {
    switch (process) {
        case ProcessTigDc:
            // Just the two variant bits change, so the other flags in this byte keep their values.
            ClearBits(record, job::Flags39, flags39::TigPulse | flags39::TigAc);
            break;
        case ProcessTigPuls:
            ClearBits(record, job::Flags39, flags39::TigAc);
            SetBits(record, job::Flags39, flags39::TigPulse);
            break;
        case ProcessTigAc:
            ClearBits(record, job::Flags39, flags39::TigPulse);
            SetBits(record, job::Flags39, flags39::TigAc);
            break;
        default:
            break;
    }
}

void NormaliseOnLoad(JobRecord& record) {
    // A reference into the record: assigning to it changes the stored process code, and the second
    // test below sees the new value.
    std::uint8_t& process = record[job::ProcessCode];
    if (process == ProcessTigDc) {
        const bool ac = (record[job::Flags39] & flags39::TigAc) != 0;
        const bool pulsed = (record[job::Flags39] & flags39::TigPulse) != 0;
        // Process 3 with the AC bit alone becomes 7. Both bits together are ambiguous, so they are
        // cleared and the process stays 3.
        if (ac && !pulsed) {
            process = ProcessTigAc;
        } else if (!ac && pulsed) {
            process = ProcessTigPuls;
        } else {
            WriteTigVariant(record, ProcessTigDc);
        }
    }
    // Here the process code wins over the bits, which are rewritten to match it.
    if (process == ProcessTigAc || process == ProcessTigPuls) {
        WriteTigVariant(record, process);
    }
}

void ApplyByteRule(JobRecord& record, int process, int offset) {
    if (process == NoProcess || offset != job::WireDiameter) {
        return;
    }
    // The defaults go first, so the corrections end at 125 whatever the defaults put there.
    ApplyDiameterDefaults(record);
    if (IsIPulsOrMigMag(record[job::ProcessCode])) {
        for (int phase = 1; phase <= PhaseCount; ++phase) {
            record[job::PhaseByte(job::VoltageCorrection, phase)] = ZeroCorrection;
        }
    }
}

void RunRules(JobRecord& record, int process, std::span<const ParamRow> rows,
              std::span<const std::uint32_t> states) {
    // The order matters. Initialisation fills masks that FixedBits trims, and FixedBits enables
    // phases 1 and 2 before chaining. The process-8 fill follows the clamp, so row limits do not
    // alter its values in this pass. The slope comes last, computed from the settled record.
    FirstInitialisation(record, process);
    FixedBits(record, process);
    ClampToRowLimits(record, rows, states);
    FillQuilloPhases(record, process);
    ChainPhases(record, process);
    AutomaticSlope(record);
}

}  // namespace z9
