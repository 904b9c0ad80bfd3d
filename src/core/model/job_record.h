#pragma once

// The job record: one 256-byte EEPROM page of the unit holding one welding job. Every byte the
// tool reads or writes has a name here; bytes without a name are carried unchanged.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace z9 {

inline constexpr int JobRecordSize = 256;
inline constexpr int JobCount = 14;
inline constexpr int FirstJobPage = 2;  // job index j lives in page j + 2
inline constexpr int PhaseCount = 7;    // 1 "Start", 2..6 "P2".."P6", 7 "P7"/"END"

using JobRecord = std::array<std::uint8_t, JobRecordSize>;

// EEPROM address of byte `offset` of job `jobIndex` (0..13).
constexpr unsigned JobByteAddress(int jobIndex, int offset) {
    return static_cast<unsigned>(jobIndex * JobRecordSize + FirstJobPage * JobRecordSize + offset);
}

// Process codes (job byte 14). 0..8 are valid; the model uses NoProcess for a blank record.
enum Process : int {
    ProcessIPuls = 0,
    ProcessMigMagM = 1,
    ProcessMagCo2 = 2,
    ProcessTigDc = 3,
    ProcessUPuls = 4,
    ProcessKfPuls = 5,
    ProcessTigPuls = 6,
    ProcessTigAc = 7,
    ProcessQuillo = 8,
    NoProcess = 255,
};

enum class ProcessFamily { None, Mig, Tig };

constexpr bool IsValidProcess(int process) {
    return process >= 0 && process <= 8;
}
constexpr ProcessFamily FamilyOf(int process) {
    switch (process) {
        case ProcessTigDc:
        case ProcessTigPuls:
        case ProcessTigAc:
            return ProcessFamily::Tig;
        case ProcessIPuls:
        case ProcessMigMagM:
        case ProcessMagCo2:
        case ProcessUPuls:
        case ProcessKfPuls:
        case ProcessQuillo:
            return ProcessFamily::Mig;
        default:
            return ProcessFamily::None;
    }
}
constexpr bool IsMig(int process) {
    return FamilyOf(process) == ProcessFamily::Mig;
}
constexpr bool IsTig(int process) {
    return FamilyOf(process) == ProcessFamily::Tig;
}

// 0x8A in the pulse-data byte (job byte 159, material entry byte 22): no pulse data.
inline constexpr std::uint8_t NoPulseData = 0x8A;
// Job byte 164 when the material matched no list entry.
inline constexpr std::uint8_t NoMaterialIndex = 127;

// Offsets of the job bytes. A per-phase array holds phase p (1..7) at base + p - 1.
namespace job {

// MIG: gas code of the selected gas; TIG: bytes 0..7 are the material name.
inline constexpr int GasCode = 0;
inline constexpr int TigMaterialName = 0;
inline constexpr int TigMaterialNameLength = 8;
// MIG: the material's six characteristic parameters, bytes 1..6.
inline constexpr int MaterialParams = 1;
inline constexpr int MaterialParamCount = 6;
inline constexpr int IgnitionPulseTime = 7;
inline constexpr int EndPulseTime = 8;
inline constexpr int UpSlope = 9;
inline constexpr int DownSlope = 10;
// Tenths of a millimetre (8, 9, 10, 12, 14, 16); TIG: 0 = no cold wire.
inline constexpr int WireDiameter = 11;
inline constexpr int UserLevel = 12;  // 0 standard, 1 expert
inline constexpr int IgnitionCurrent = 13;
inline constexpr int ProcessCode = 14;
inline constexpr int SequenceMode = 15;  // 0..3
inline constexpr int WireSpeed = 16;     // per phase
inline constexpr int WireCreepSpeed = 23;
inline constexpr int VoltageCorrection = 24;  // per phase; process 4: pulse voltage
inline constexpr int PulseVoltage = 24;
inline constexpr int PhaseMask31 = 31;      // forced to 0x7F
inline constexpr int ProgramDuration = 32;  // per phase
inline constexpr int Flags39 = 39;
inline constexpr int NextPhase = 40;  // per phase: 1..7 a phase, 8 the end
inline constexpr int PhaseMask63 = 63;
inline constexpr int TigSlope = 64;  // per phase; MIG: initialised to 0, 5, 5, 5, 5, 5, 5
inline constexpr int EndCrater = 71;
inline constexpr int PulseTime = 72;        // per phase
inline constexpr int PulseCurrent = 80;     // per phase; processes 1, 2, 4: byte 80 only
inline constexpr int BaseCurrent = 88;      // per phase
inline constexpr int MotorMonitoring = 96;  // bit p - 1 for phase p
inline constexpr int MotorLimitBase = 95;   // phases 2..7 at 95 + p, bytes 97..102
inline constexpr int MotorFilter = 103;
inline constexpr int PhaseMask111 = 111;  // bit 7 forced off
inline constexpr int TigGasName = 112;    // TIG: 8 characters
inline constexpr int MigPhaseMask112 = 112;
inline constexpr int MigPhaseMask119 = 119;
inline constexpr int GasPreFlow = 120;
inline constexpr int GasPostFlow = 121;
inline constexpr int AlarmTime = 126;
inline constexpr int BurnBack = 127;    // TIG: wire withdraw
inline constexpr int MigGasName = 128;  // MIG: 8 characters
inline constexpr int TigCurrent = 128;  // TIG: per phase, bytes 128..134
inline constexpr int TurnOffCurrent = 135;
inline constexpr int MaterialName = 136;     // MIG: 8 characters
inline constexpr int SecondWireSpeed = 144;  // per phase
// MIG: the material's base values at 1.0 mm wire, bytes 151..158.
inline constexpr int MaterialBase = 151;
inline constexpr int MaterialBaseCount = 8;
inline constexpr int BaseIgnitionCurrent = 151;
inline constexpr int BaseIgnitionPulseTime = 152;
inline constexpr int BaseUpSlope = 153;
inline constexpr int BaseDownSlope = 154;
inline constexpr int BasePulseCurrent = 155;
inline constexpr int BaseBaseCurrent = 156;
inline constexpr int BaseEndPulseTime = 157;  // also the pulse time
inline constexpr int BasePulseVoltage = 158;
inline constexpr int TigPhaseMask151 = 151;  // TIG: bits 0 and 7 forced off
inline constexpr int PulseDataFlags = 159;   // NoPulseData or the flags below
inline constexpr int MaterialIndex = 164;    // list position or NoMaterialIndex
inline constexpr int MaterialPermissions = 165;
inline constexpr int GasIndex = 166;     // position of the gas code in the gas-code table
inline constexpr int PhaseEnable = 167;  // bit p - 1 = phase p in use
inline constexpr int CharSlope = 168;    // per phase; process 4: base current time
inline constexpr int BaseCurrentTime = 168;
inline constexpr int Flags175 = 175;
inline constexpr int TextLine1 = 176;  // the job's name
inline constexpr int TextLineLength = 20;
inline constexpr int TextLineCount = 4;
inline constexpr int NameLength = 8;  // gas and material names

constexpr int TextLine(int line) {
    return TextLine1 + line * TextLineLength;
}  // line 0..3
constexpr int PhaseByte(int base, int phase) {
    return base + phase - 1;
}

}  // namespace job

// Bits of job byte 39.
namespace flags39 {
inline constexpr std::uint8_t WaterPump = 0x01;
inline constexpr std::uint8_t MigForced = 0x08;
inline constexpr std::uint8_t TigPulse = 0x10;
inline constexpr std::uint8_t SecondFeedOff = 0x20;
inline constexpr std::uint8_t TigAc = 0x80;
}  // namespace flags39

// Bits of job byte 159 when it is not NoPulseData.
namespace pulse {
inline constexpr std::uint8_t LinearCurrent = 0x08;
inline constexpr std::uint8_t ForProcess0 = 0x10;
inline constexpr std::uint8_t ForProcess4 = 0x20;
inline constexpr std::uint8_t ForProcess5And8 = 0x40;
}  // namespace pulse

// Bits of job byte 165 (material permissions); the low nibble fixes the wire diameter.
namespace permit {
inline constexpr std::uint8_t FixedDiameterMask = 0x0F;
inline constexpr std::uint8_t Processes1And2 = 0x10;
inline constexpr std::uint8_t Process0 = 0x20;
inline constexpr std::uint8_t Process4 = 0x40;
inline constexpr std::uint8_t Processes5And8 = 0x80;
}  // namespace permit

// Bits of job byte 175.
namespace flags175 {
inline constexpr std::uint8_t SequenceMode1 = 0x01;  // cleared in sequence mode 1
inline constexpr std::uint8_t SecondWireFeed = 0x02;
inline constexpr std::uint8_t FixedIgnition = 0x04;
inline constexpr std::uint8_t AutoCharSlope = 0x08;
inline constexpr std::uint8_t ClearedWithFixedIgnition = 0x20;
inline constexpr std::uint8_t MaterialFromList = 0x40;
inline constexpr std::uint8_t Initialised = 0x80;
}  // namespace flags175

// 256 bytes of 0xFF: an erased page, shown as an empty panel (process NoProcess).
JobRecord BlankRecord();

// A fixed-length text field: the characters up to the first NUL, trailing blanks removed.
// The bytes are Windows-1252, returned as they are.
std::string ReadFixedText(const JobRecord& record, int offset, int length);
// Writes text blank-padded to length, without terminator; longer text is cut.
void WriteFixedText(JobRecord& record, int offset, int length, std::string_view text);

}  // namespace z9
