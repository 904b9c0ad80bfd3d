#pragma once

// Job records for tests, built byte by byte as the unit stores them.

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/model/job_record.h"

namespace z9::test {

inline void SetBytes(JobRecord& record, int offset, std::initializer_list<int> values) {
    for (const int value : values) {
        record[static_cast<std::size_t>(offset++)] = static_cast<std::uint8_t>(value);
    }
}

// Writes the characters without terminator and pads with blanks, as the unit stores text.
inline void SetText(JobRecord& record, int offset, int length, std::string_view bytes) {
    for (int i = 0; i < length; ++i) {
        record[static_cast<std::size_t>(offset + i)] =
            static_cast<std::uint8_t>(i < static_cast<int>(bytes.size()) ? bytes[i] : ' ');
    }
}

// The blank record (all 0xFF) after one rule pass: only the fixed bits change.
inline JobRecord BlankRecordAfterRules() {
    JobRecord want = BlankRecord();
    want[job::PhaseMask63] = 0x7F;
    want[job::PhaseMask31] = 0x7F;
    want[job::MotorMonitoring] = 0x7E;
    want[job::PhaseMask111] = 0x7F;
    want[job::PhaseEnable] = 0x7F;
    want[job::Flags39] = 0xDF;   // second wire feed in use: bit 5 off
    want[job::Flags175] = 0xDB;  // ... and fixed ignition with its companion bit
    return want;
}

// ---- Hand-made jobs: the bytes the derived-value tests worked out by hand ----
// Each is built once; the variants add the bytes their own tests need to a base job.

// Steel wire "FE   1-L" from the material list on a MIG/MAG job, 1.0 mm, gas "Ar>9%CO2", no
// pulse data.
inline const JobRecord& MigMagRecord() {
    static const JobRecord record = [] {
        JobRecord r{};
        r[job::ProcessCode] = ProcessMigMagM;
        r[job::GasCode] = 8;
        SetBytes(r, job::MaterialParams, {15, 32, 32, 37, 33, 24});  // 0F 20 20 25 21 18
        r[job::WireDiameter] = 10;
        SetBytes(r, job::IgnitionPulseTime, {60, 15, 40, 40});  // bytes 7..10
        r[job::IgnitionCurrent] = 90;
        SetBytes(r, job::WireSpeed, {80, 70, 50, 0, 250, 1, 255});
        SetBytes(r, job::VoltageCorrection, {125, 130, 120, 125, 125, 125, 125});
        SetBytes(r, job::PulseTime, {30, 30, 30, 30, 30, 30, 30});
        SetBytes(r, job::PulseCurrent, {100, 100, 100, 100, 100, 100, 100});
        SetBytes(r, job::BaseCurrent, {60, 60, 60, 60, 60, 60, 60});
        SetBytes(r, job::CharSlope, {50, 50, 50, 50, 50, 50, 50});
        SetBytes(r, job::MaterialBase, {100, 80, 225, 5, 185, 7, 22, 175});  // 64 50 E1 05 ...
        r[job::PulseDataFlags] = NoPulseData;
        r[job::MaterialIndex] = 0;
        r[job::MaterialPermissions] = 0;
        r[job::Flags175] = flags175::Initialised | flags175::MaterialFromList;
        return r;
    }();
    return record;
}

// MigMagRecord as a panel shows it: names, water pump, motor monitoring of P2, phases 1..6,
// automatic slope, and the largest voltage correction (174) in P7.
inline const JobRecord& MigMagPanelRecord() {
    static const JobRecord record = [] {
        JobRecord r = MigMagRecord();
        r[job::PhaseByte(job::VoltageCorrection, 7)] = 174;
        r[job::Flags39] = flags39::WaterPump;
        r[job::MotorMonitoring] = 0x02;
        r[job::MotorFilter] = 25;
        r[job::GasPreFlow] = 5;
        SetText(r, job::MigGasName, job::NameLength, "Ar>9%CO2");
        SetText(r, job::MaterialName, job::NameLength, "FE   1-L");
        r[job::PhaseEnable] = 0x3F;
        r[job::Flags175] |= flags175::AutoCharSlope;
        return r;
    }();
    return record;
}

// "IM02 1.0" on an I-Puls job: pulse data for process 0 (0x10) with current averaging (0x08),
// permitted for processes 0, 1, 2 and fixed to 1.0 mm (0x33). Gas "Ar<9%CO2".
inline const JobRecord& IPulsBaseRecord() {
    static const JobRecord record = [] {
        JobRecord r{};
        r[job::ProcessCode] = ProcessIPuls;
        r[job::GasCode] = 7;
        // Entry bytes 8..13 (00 21 1C 17 1C 19) with 1 and 2 from the pulse set (20 B3).
        SetBytes(r, job::MaterialParams, {32, 179, 28, 23, 28, 25});
        r[job::WireDiameter] = 10;
        SetBytes(r, job::IgnitionPulseTime, {40, 15, 40, 40});
        r[job::IgnitionCurrent] = 90;
        SetBytes(r, job::WireSpeed, {80, 100, 50, 0, 120, 150, 200});
        SetBytes(r, job::VoltageCorrection, {125, 125, 125, 125, 125, 125, 125});
        SetBytes(r, job::PulseTime, {24, 24, 24, 24, 24, 24, 24});
        SetBytes(r, job::PulseCurrent, {180, 180, 180, 180, 180, 180, 180});
        SetBytes(r, job::BaseCurrent, {125, 140, 125, 125, 125, 125, 125});
        SetBytes(r, job::CharSlope, {50, 50, 50, 50, 50, 50, 50});
        SetBytes(r, job::MaterialBase, {100, 30, 225, 25, 185, 12, 20, 170});  // 64 1E E1 19 ...
        r[job::PulseDataFlags] = 0x18;
        r[job::MaterialIndex] = 14;
        r[job::MaterialPermissions] = 0x33;
        r[job::Flags175] = flags175::Initialised | flags175::MaterialFromList;
        return r;
    }();
    return record;
}

// IPulsBaseRecord as a panel shows it, with text line 1 `name`: names, creep speed, alarm time,
// burn back, every phase in use, a P2 slope of 25 and a P7 base current correction of 76
// (-98 A).
inline JobRecord IPulsRecord(std::string_view name) {
    JobRecord r = IPulsBaseRecord();
    r[job::WireCreepSpeed] = 30;
    r[job::PhaseByte(job::BaseCurrent, 7)] = 76;
    r[job::PhaseByte(job::CharSlope, 2)] = 25;
    r[job::AlarmTime] = 50;
    r[job::BurnBack] = 5;
    SetText(r, job::MigGasName, job::NameLength, "Ar<9%CO2");
    SetText(r, job::MaterialName, job::NameLength, "IM02 1.0");
    r[job::PhaseEnable] = 0x7F;
    SetText(r, job::TextLine(0), job::TextLineLength, name);
    return r;
}

// "KU02 1.0" on a U-Puls job: pulse set for processes 4, 5 and 8 (0x60), fixed to 1.0 mm.
// Pulse set: frequency offset 10, slope 0x01E6 = 486, wire-speed offset 45, base current
// offset 109, slope 128.
inline const JobRecord& UPulsRecord() {
    static const JobRecord record = [] {
        JobRecord r{};
        r[job::ProcessCode] = ProcessUPuls;
        r[job::GasCode] = 7;
        SetBytes(r, job::MaterialParams, {10, 0xE6, 0x01, 45, 109, 128});
        r[job::WireDiameter] = 10;
        SetBytes(r, job::IgnitionPulseTime, {40, 15, 50, 40});
        r[job::IgnitionCurrent] = 90;
        SetBytes(r, job::WireSpeed, {80, 40, 100, 0, 120, 150, 255});
        SetBytes(r, job::PulseVoltage, {140, 140, 140, 140, 140, 140, 140});
        SetBytes(r, job::PulseTime, {25, 25, 25, 25, 25, 25, 25});
        SetBytes(r, job::PulseCurrent, {90, 90, 90, 90, 90, 90, 90});
        SetBytes(r, job::BaseCurrent, {125, 125, 125, 125, 125, 125, 125});
        SetBytes(r, job::BaseCurrentTime, {125, 140, 125, 125, 125, 125, 125});
        SetBytes(r, job::MaterialBase, {100, 30, 225, 25, 185, 12, 20, 150});  // 64 1E E1 19 ...
        r[job::PulseDataFlags] = 0x60;
        r[job::MaterialIndex] = 13;
        r[job::MaterialPermissions] = 0xC3;
        r[job::Flags175] = flags175::Initialised | flags175::MaterialFromList;
        return r;
    }();
    return record;
}

// UPulsRecord with a P7 base time correction just below zero (124: -0.1 ms).
inline const JobRecord& UPulsPanelRecord() {
    static const JobRecord record = [] {
        JobRecord r = UPulsRecord();
        r[job::PhaseByte(job::BaseCurrentTime, 7)] = 124;
        return r;
    }();
    return record;
}

// A TIG-DC job with cold wire: the material name sits at byte 0, the gas name at 112.
inline const JobRecord& TigRecord() {
    static const JobRecord record = [] {
        JobRecord r{};
        SetText(r, job::TigMaterialName, job::TigMaterialNameLength, "CrNi");
        r[job::WireDiameter] = 10;
        r[job::ProcessCode] = ProcessTigDc;
        r[job::IgnitionCurrent] = 10;
        SetBytes(r, job::WireSpeed, {20, 25, 0, 0, 0, 0, 15});
        SetBytes(r, job::TigSlope, {5, 12, 0, 0, 0, 0, 30});
        SetBytes(r, job::TigCurrent, {40, 60, 0, 0, 0, 0, 20});
        r[job::TurnOffCurrent] = 8;
        r[job::GasPostFlow] = 80;
        r[job::BurnBack] = 10;
        SetText(r, job::TigGasName, job::NameLength, "Argon");
        r[job::PulseDataFlags] = NoPulseData;
        r[job::PhaseEnable] = 0x03;
        r[job::Flags175] = flags175::Initialised;
        return r;
    }();
    return record;
}

}  // namespace z9::test
