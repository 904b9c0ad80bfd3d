#pragma once

// Job records for tests, built byte by byte as the unit stores them.

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "model/job_record.h"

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

// "IM02 1.0" on an I-Puls job with pulse data for process 0; the bytes of the derived-value
// tests, whose voltages, currents and base values were worked out by hand there.
inline JobRecord IPulsRecord(std::string_view name) {
    JobRecord r{};
    r[job::ProcessCode] = ProcessIPuls;
    r[job::GasCode] = 7;
    SetBytes(r, job::MaterialParams, {32, 179, 28, 23, 28, 25});
    r[job::WireDiameter] = 10;
    SetBytes(r, job::IgnitionPulseTime, {40, 15, 40, 40});
    r[job::IgnitionCurrent] = 90;
    SetBytes(r, job::WireSpeed, {80, 100, 50, 0, 120, 150, 200});
    r[job::WireCreepSpeed] = 30;
    SetBytes(r, job::VoltageCorrection, {125, 125, 125, 125, 125, 125, 125});
    SetBytes(r, job::PulseTime, {24, 24, 24, 24, 24, 24, 24});
    SetBytes(r, job::PulseCurrent, {180, 180, 180, 180, 180, 180, 180});
    SetBytes(r, job::BaseCurrent, {125, 140, 125, 125, 125, 125, 76});
    SetBytes(r, job::CharSlope, {50, 25, 50, 50, 50, 50, 50});
    r[job::AlarmTime] = 50;
    r[job::BurnBack] = 5;
    SetText(r, job::MigGasName, job::NameLength, "Ar<9%CO2");
    SetText(r, job::MaterialName, job::NameLength, "IM02 1.0");
    SetBytes(r, job::MaterialBase, {100, 30, 225, 25, 185, 12, 20, 170});
    r[job::PulseDataFlags] = 0x18;
    r[job::MaterialIndex] = 14;
    r[job::MaterialPermissions] = 0x33;
    r[job::PhaseEnable] = 0x7F;
    r[job::Flags175] = flags175::Initialised | flags175::MaterialFromList;
    SetText(r, job::TextLine(0), job::TextLineLength, name);
    return r;
}

}  // namespace z9::test
