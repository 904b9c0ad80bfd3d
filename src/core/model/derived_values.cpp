#include "core/model/derived_values.h"

#include <algorithm>
#include <initializer_list>

namespace z9 {

namespace {

// floor(8 * sqrt(i) + 0.5) in integers: the n with (2n - 1)^2 < 256 i < (2n + 1)^2 (never equal,
// the left side being odd). Entry 254 is 128 in the unit's table, so it is here.
constexpr std::array<std::uint8_t, 256> MakeCurve() {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int n = 0;
        while ((2 * n + 1) * (2 * n + 1) < 256 * i) {
            ++n;
        }
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n);
    }
    table[254] = 128;
    return table;
}

constexpr std::array<std::uint8_t, 256> CurveTable = MakeCurve();
static_assert(CurveTable[0] == 0 && CurveTable[1] == 8 && CurveTable[2] == 11 &&
              CurveTable[3] == 14 && CurveTable[4] == 16 && CurveTable[5] == 18 &&
              CurveTable[6] == 20 && CurveTable[7] == 21);
static_assert(CurveTable[253] == 127 && CurveTable[254] == 128 && CurveTable[255] == 128);

int B(const JobRecord& record, int offset) {
    return record[static_cast<std::size_t>(offset)];
}

void Set(JobRecord& record, int offset, int value) {
    record[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value);
}

// Job byte of characteristic parameter n (1..6) of the material.
constexpr int Param(int n) {
    return job::MaterialParams + n - 1;
}

bool HasPulseData(const JobRecord& record) {
    return B(record, job::PulseDataFlags) != NoPulseData;
}

bool FlagSet(const JobRecord& record, int offset, std::uint8_t bit) {
    return (B(record, offset) & bit) != 0;
}

// With pulse data for process 0, parameters 1 and 2 hold the base current line.
bool UsesProcess0PulseSet(const JobRecord& record, int process) {
    return process == ProcessIPuls && HasPulseData(record) &&
           FlagSet(record, job::PulseDataFlags, pulse::ForProcess0);
}

// With pulse data for processes 4, 5 and 8, parameters 1..6 hold the frequency line and the
// base current curve.
bool UsesPulseSet(const JobRecord& record, int process) {
    if (!HasPulseData(record)) {
        return false;
    }
    if (process == ProcessUPuls) {
        return FlagSet(record, job::PulseDataFlags, pulse::ForProcess4);
    }
    if (process == ProcessKfPuls || process == ProcessQuillo) {
        return FlagSet(record, job::PulseDataFlags, pulse::ForProcess5And8);
    }
    return false;
}

bool IsOneOf(int value, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// A table value written into a job byte. Above 255 it saturates: keeping only the low 8 bits
// would turn a too-large value into a small one that still passes the row's limits.
int ToByte(int value) {
    return std::min(value, 255);
}

// The unit carries bit 0 of the ignition pulse time over from its source value unscaled.
int KeepBit0(int value, int source) {
    return (value & ~1) | (source & 1);
}

std::span<const std::uint8_t> PhaseValues(const JobRecord& record, int base) {
    return std::span<const std::uint8_t>(record).subspan(static_cast<std::size_t>(base),
                                                         PhaseCount);
}

}  // namespace

int Curve(int i) {
    return CurveTable[static_cast<std::size_t>(std::clamp(i, 0, 255))];
}

int DiameterIndex(int diameter) {
    switch (diameter) {
        case 9:
            return 1;
        case 10:
            return 2;
        case 12:
            return 3;
        case 14:
            return 4;
        case 16:
            return 5;
        default:
            return 0;
    }
}

int WireSpeed(int phase, const JobRecord& record) {
    const int first = B(record, job::PhaseByte(job::WireSpeed, phase));
    if (!FlagSet(record, job::Flags175, flags175::SecondWireFeed)) {
        return first;
    }
    return (first + B(record, job::PhaseByte(job::SecondWireSpeed, phase))) / 2;
}

int WeldingVoltage(int phase, const JobRecord& record) {
    const int c = Curve(WireSpeed(phase, record));
    const int diameter = B(record, job::WireDiameter);
    const int correction = B(record, job::PhaseByte(job::VoltageCorrection, phase));
    const int gas = B(record, job::GasCode);
    // Bytes 1..6 hold the material characteristic; I-Puls keeps its voltage terms in 4 and 5.
    const bool iPuls = B(record, job::ProcessCode) == ProcessIPuls;
    const int slope = B(record, Param(iPuls ? 5 : 2));
    const int offset = B(record, Param(iPuls ? 4 : 1));
    return Round256(diameter * slope * c) + correction + offset + gas - 125;
}

int WeldingCurrent(int phase, const JobRecord& record) {
    const int process = B(record, job::ProcessCode);
    const int m = B(record, Param(process == ProcessIPuls ? 6 : 3));
    const int diameter = B(record, job::WireDiameter);
    const int speed = WireSpeed(phase, record);
    int k = Round256(Curve(speed) * m * diameter);
    if (HasPulseData(record) && FlagSet(record, job::PulseDataFlags, pulse::LinearCurrent) &&
        IsOneOf(process, {ProcessIPuls, ProcessMigMagM, ProcessMagCo2})) {
        k = (k + Round256(speed * m * diameter)) / 2;
    }
    return 2 * k;
}

int AutoSlope(int phase, const JobRecord& record) {
    const int current = WeldingCurrent(phase, record);
    if (current == 0) {
        return 249;
    }
    const int k = B(record, job::ProcessCode) == ProcessIPuls ? 12500 : 17500;
    return std::clamp((current / 2 + k) / current, 0, 249);
}

int BaseCurrent(int phase, const JobRecord& record, int process, std::optional<int> stored) {
    int v = std::clamp(stored.value_or(B(record, job::PhaseByte(job::BaseCurrent, phase))), 5, 250);
    if (!HasPulseData(record)) {
        return v;
    }
    // With a pulse set the stored byte is a correction around 125 (+-50) on the material's line.
    if (UsesProcess0PulseSet(record, process)) {
        v = std::clamp(v, 75, 175);
        const int result = Round256(WireSpeed(phase, record) * B(record, Param(2))) + v -
                           B(record, Param(1)) - 125;
        return std::clamp(result, 8, 250);
    }
    if (UsesPulseSet(record, process)) {
        v = std::clamp(v, 75, 175);
        const int i = std::clamp(WireSpeed(phase, record) - B(record, Param(4)), 0, 255);
        const int result =
            Round256(Curve(i) * B(record, Param(6)) * 2) + v + B(record, Param(5)) - 253;
        return std::clamp(result, 8, 250);
    }
    return v;
}

int BaseTime(int phase, const JobRecord& record, int process, std::optional<int> stored) {
    const int v = stored.value_or(B(record, job::PhaseByte(job::BaseCurrentTime, phase)));
    if (!UsesPulseSet(record, process)) {
        return std::clamp(v, 10, 250);
    }
    // Pulse frequency in Hz from the material's frequency line (16-bit slope in parameters 2..3).
    const int slope = B(record, Param(2)) + 256 * B(record, Param(3));
    const int f =
        std::clamp(Round256(WireSpeed(phase, record) * slope) + B(record, Param(1)) - 40, 0, 255);
    const int frequency = f + 40;
    // Period in 0.1 ms, less the pulse time, plus the stored correction around 125.
    const int period = (frequency / 2 + 10000) / frequency;
    const int pulseTime = B(record, job::PhaseByte(job::PulseTime, phase));
    return std::clamp(period - pulseTime + v - 125, 10, 250);
}

int TrimmedMean(std::span<const std::uint8_t> values) {
    const int n = static_cast<int>(values.size());
    if (n == 0) {
        return 0;
    }
    int sum = 0;
    for (const std::uint8_t value : values) {
        sum += value;
    }
    if (n < 4) {
        return sum / n;
    }
    const auto [smallest, largest] = std::minmax_element(values.begin(), values.end());
    return (sum - *smallest - *largest) / (n - 2);
}

DiameterTableValues DiameterTable(const JobRecord& record) {
    DiameterTableValues table{};
    const int process = B(record, job::ProcessCode);
    if (IsTig(process)) {
        return table;
    }
    const auto& factors = DiameterFactors;

    if (FlagSet(record, job::Flags175, flags175::MaterialFromList)) {
        // The material's base values are the values at 1.0 mm.
        std::array<int, DiameterRows> base{};
        base[drow::IgnitionPulseTime] = B(record, job::BaseIgnitionPulseTime);
        base[drow::EndPulseTime] = B(record, job::BaseEndPulseTime);
        base[drow::UpSlope] = B(record, job::BaseUpSlope);
        base[drow::DownSlope] = B(record, job::BaseDownSlope);
        base[drow::IgnitionCurrent] = B(record, job::BaseIgnitionCurrent);
        base[drow::PulseTime] = B(record, job::BaseEndPulseTime);
        base[drow::PulseCurrent] = B(record, job::BasePulseCurrent);
        base[drow::BaseCurrent] = B(record, job::BaseBaseCurrent);
        base[drow::PulseVoltage] = B(record, job::BasePulseVoltage);
        // A material with pulse data made for one fixed diameter is not scaled.
        const bool fixedDiameter = HasPulseData(record) && (B(record, job::MaterialPermissions) &
                                                            permit::FixedDiameterMask) != 0;
        for (int row = 0; row < DiameterRows; ++row) {
            for (int col = 0; col < DiameterColumns; ++col) {
                int value = fixedDiameter ? base[row] : Round256(factors[row][col] * base[row]);
                if (row == drow::IgnitionPulseTime) {
                    value = KeepBit0(value, base[row]);
                }
                table[row][col] = static_cast<std::uint16_t>(value);
            }
        }
        return table;
    }

    // Own values: rescale the record's values from its current diameter to every column.
    const int x = DiameterIndex(B(record, job::WireDiameter));
    const bool pulseFamily =
        IsOneOf(process, {ProcessIPuls, ProcessUPuls, ProcessKfPuls, ProcessQuillo});
    auto fill = [&](int row, int value) {
        for (int col = 0; col < DiameterColumns; ++col) {
            table[row][col] =
                static_cast<std::uint16_t>(factors[row][col] * value / factors[row][x]);
        }
    };
    fill(drow::IgnitionPulseTime, B(record, job::IgnitionPulseTime));
    for (auto& value : table[drow::IgnitionPulseTime]) {
        value = static_cast<std::uint16_t>(KeepBit0(value, B(record, job::IgnitionPulseTime)));
    }
    fill(drow::EndPulseTime, B(record, job::EndPulseTime));
    fill(drow::IgnitionCurrent, B(record, job::IgnitionCurrent));
    if (pulseFamily) {
        if (process == ProcessIPuls || process == ProcessUPuls) {
            fill(drow::UpSlope, B(record, job::UpSlope));
        }
        fill(drow::DownSlope, B(record, job::DownSlope));
        fill(drow::PulseTime, TrimmedMean(PhaseValues(record, job::PulseTime)));
        if (process == ProcessIPuls) {
            fill(drow::PulseCurrent, TrimmedMean(PhaseValues(record, job::PulseCurrent)));
        }
        if (process != ProcessIPuls) {
            fill(drow::PulseVoltage, TrimmedMean(PhaseValues(record, job::PulseVoltage)));
        }
        fill(drow::BaseCurrent, TrimmedMean(PhaseValues(record, job::BaseCurrent)));
    }
    return table;
}

void ApplyDiameterDefaults(JobRecord& record) {
    const int process = B(record, job::ProcessCode);
    if (!IsMig(process)) {
        return;
    }
    const DiameterTableValues table = DiameterTable(record);
    const int x = DiameterIndex(B(record, job::WireDiameter));
    auto value = [&](int row) { return ToByte(table[row][x]); };

    if (process == ProcessKfPuls) {
        Set(record, job::UpSlope, 0);
    }
    Set(record, job::IgnitionPulseTime, value(drow::IgnitionPulseTime));
    Set(record, job::EndPulseTime, value(drow::EndPulseTime));
    Set(record, job::IgnitionCurrent, value(drow::IgnitionCurrent));
    if (process == ProcessQuillo || FlagSet(record, job::Flags175, flags175::FixedIgnition)) {
        Set(record, job::IgnitionCurrent, 5);
        Set(record, job::IgnitionPulseTime, 140);
    }
    if (IsOneOf(process, {ProcessIPuls, ProcessUPuls, ProcessKfPuls, ProcessQuillo})) {
        if (process == ProcessIPuls || process == ProcessUPuls) {
            Set(record, job::UpSlope, value(drow::UpSlope));
        }
        Set(record, job::DownSlope, value(drow::DownSlope));
        for (int p = 1; p <= PhaseCount; ++p) {
            Set(record, job::PhaseByte(job::PulseTime, p), value(drow::PulseTime));
            if (process != ProcessUPuls) {
                Set(record, job::PhaseByte(job::PulseCurrent, p), value(drow::PulseCurrent));
            }
            if (process != ProcessIPuls) {
                Set(record, job::PhaseByte(job::PulseVoltage, p), value(drow::PulseVoltage));
            }
            Set(record, job::PhaseByte(job::BaseCurrent, p), value(drow::BaseCurrent));
        }
    }
    if (IsOneOf(process, {ProcessIPuls, ProcessMigMagM, ProcessMagCo2})) {
        for (int p = 1; p <= PhaseCount; ++p) {
            Set(record, job::PhaseByte(job::VoltageCorrection, p), 125);
        }
        if (FlagSet(record, job::Flags175, flags175::AutoCharSlope)) {
            for (int p = 1; p <= PhaseCount; ++p) {
                Set(record, job::PhaseByte(job::CharSlope, p), AutoSlope(p, record));
            }
        }
    }
    // With a pulse set the base current and base current time bytes are corrections around 125;
    // a changed diameter starts them from no correction.
    if (UsesProcess0PulseSet(record, process) || UsesPulseSet(record, process)) {
        for (int p = 1; p <= PhaseCount; ++p) {
            Set(record, job::PhaseByte(job::BaseCurrent, p), 125);
        }
    }
    if (UsesPulseSet(record, process)) {
        for (int p = 1; p <= PhaseCount; ++p) {
            Set(record, job::PhaseByte(job::BaseCurrentTime, p), 125);
        }
    }
}

}  // namespace z9
