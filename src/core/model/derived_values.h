#pragma once

// Values the panel shows but the record does not store, computed exactly as the unit computes
// them: welding voltage and current from the wire speed and the material's characteristic, the
// automatic characteristic slope, the pulse base current and base current time, and the
// diameter-dependent defaults. Everything is 32-bit integer arithmetic with truncating division;
// the unit shows the same numbers only if the rounding is the same, so keep it bit-exact.
//
// Phases are 1..7. Functions that read the process take it from job byte 14, except BaseCurrent
// and BaseTime, which take the panel model's process.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/model/job_record.h"

namespace z9 {

// x / 256 rounded to nearest, halves up, for non-negative x: (x >> 8) + bit 7 of x.
constexpr std::int32_t Round256(std::int32_t x) {
    return (x >> 8) + ((x & 0x80) != 0 ? 1 : 0);
}

// The unit's square-root table: entry i = floor(8 * sqrt(i) + 0.5), except entry 254 = 128.
// i is a byte value 0..255; values outside are taken as the nearest end.
int Curve(int i);

// Wire diameter in tenths of a millimetre -> column of the diameter factor table:
// 9 -> 1, 10 -> 2, 12 -> 3, 14 -> 4, 16 -> 5, anything else (8 included) -> 0.
int DiameterIndex(int diameter);

inline constexpr int DiameterColumns = 6;  // 0.8, 0.9, 1.0, 1.2, 1.4, 1.6 mm
inline constexpr int DiameterRows = 9;
inline constexpr int DiameterColumn10mm = 2;  // the column where the factor is 256

// Rows of the diameter factor table and of DiameterTable, with the job bytes they fill.
namespace drow {
inline constexpr int IgnitionPulseTime = 0;  // G0, byte 7
inline constexpr int EndPulseTime = 1;       // G1, byte 8
inline constexpr int UpSlope = 2;            // G2, byte 9
inline constexpr int DownSlope = 3;          // G3, byte 10
inline constexpr int IgnitionCurrent = 4;    // G4, byte 13
inline constexpr int PulseTime = 5;          // G5, bytes 72..78
inline constexpr int PulseCurrent = 6;       // G6, bytes 80..86
inline constexpr int BaseCurrent = 7;        // G7, bytes 88..94
inline constexpr int PulseVoltage = 8;       // G8, bytes 24..30
}  // namespace drow

using DiameterTableValues = std::array<std::array<std::uint16_t, DiameterColumns>, DiameterRows>;

// Scale factors per diameter; 256 is the value at 1.0 mm.
inline constexpr DiameterTableValues DiameterFactors = {{
    {159, 192, 256, 320, 384, 481},  // G0 ignition pulse time
    {210, 223, 256, 348, 420, 512},  // G1 end pulse time
    {256, 256, 256, 256, 256, 256},  // G2 up slope
    {358, 307, 256, 205, 179, 154},  // G3 down slope
    {192, 225, 256, 289, 353, 417},  // G4 ignition current
    {210, 223, 256, 348, 420, 512},  // G5 pulse time
    {195, 220, 256, 276, 297, 312},  // G6 pulse current
    {179, 218, 256, 333, 435, 550},  // G7 base current
    {243, 251, 256, 269, 282, 294},  // G8 pulse voltage
}};

// Effective wire speed of the phase in 0.1 m/min; with the second wire feed (byte 175 bit 1)
// the mean of both feeds.
int WireSpeed(int phase, const JobRecord& record);

// Welding voltage of the phase in 0.2 V units (parameter type 16). Can be negative for
// nonsense records.
int WeldingVoltage(int phase, const JobRecord& record);

// Welding current of the phase in A (parameter type 20); always even.
int WeldingCurrent(int phase, const JobRecord& record);

// Automatic characteristic slope of the phase in 0.04 V/100A units, 0..249.
int AutoSlope(int phase, const JobRecord& record);

// Base current of the phase in 2 A units (parameter type 40), 5..250 (8..250 with pulse data).
// `stored` defaults to job byte 87 + phase; with pulse data it is a correction around 125.
// `process` is the panel model's process.
int BaseCurrent(int phase, const JobRecord& record, int process,
                std::optional<int> stored = std::nullopt);

// Base current time of the phase in 0.1 ms units (parameter type 41), 10..250. `stored`
// defaults to job byte 167 + phase; with pulse data it is a correction around 125.
// `process` is the panel model's process.
int BaseTime(int phase, const JobRecord& record, int process,
             std::optional<int> stored = std::nullopt);

// Mean of the values; from four values on, the smallest and the largest are left out.
// 0 for no values.
int TrimmedMean(std::span<const std::uint8_t> values);

// The diameter-dependent values of the record for every diameter column. All zero for TIG
// processes, which have no such values.
DiameterTableValues DiameterTable(const JobRecord& record);

// Writes the diameter-dependent parameters of the record (after the wire diameter was edited
// or a material entry was applied). Does nothing unless job byte 14 is a MIG process. Table
// values above 255 are stored as 255; the next rule pass clamps them to the row's limits.
void ApplyDiameterDefaults(JobRecord& record);

}  // namespace z9
