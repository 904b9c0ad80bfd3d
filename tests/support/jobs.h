#pragma once

// Realistic jobs for tests, built once from the material and gas lists: one per layout table.

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "core/model/gas_material.h"
#include "core/model/job_record.h"

namespace z9::test {

// ---- Realistic jobs, built once from the material and gas lists ----

inline int PositionOf(std::string_view name) {
    const auto& list = Lists().materials;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const MaterialEntry& e) { return NameText(e.name) == name; });
    EXPECT_NE(it, list.end()) << name;
    return static_cast<int>(it - list.begin());
}

inline const MaterialEntry& Material(std::string_view name) {
    return Lists().materials[static_cast<std::size_t>(PositionOf(name))];
}

inline int GasPosition(std::string_view name) {
    const auto& list = Lists().gases;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const GasEntry& e) { return NameText(e.name) == name; });
    EXPECT_NE(it, list.end()) << name;
    return static_cast<int>(it - list.begin());
}

inline const GasEntry& Gas(std::string_view name) {
    return Lists().gases[static_cast<std::size_t>(GasPosition(name))];
}

inline void SetPhases(JobRecord& r, int base, std::uint8_t value) {
    for (int p = 1; p <= PhaseCount; ++p) {
        r[static_cast<std::size_t>(job::PhaseByte(base, p))] = value;
    }
}

// A job as the unit keeps it: initialised, expert level, three phases in use, every value
// inside its row's limits, material and gas taken from the lists.
inline JobRecord MakeJob(int process, std::string_view material, std::string_view gas) {
    JobRecord r{};
    r[job::ProcessCode] = static_cast<std::uint8_t>(process);
    r[job::UserLevel] = 1;
    r[job::PhaseEnable] = 0x07;
    r[job::Flags175] = flags175::Initialised;
    r[job::IgnitionPulseTime] = 30;
    r[job::EndPulseTime] = 20;
    r[job::UpSlope] = 100;
    r[job::DownSlope] = 50;
    r[job::WireCreepSpeed] = 50;
    r[job::MotorFilter] = 50;
    r[job::GasPreFlow] = 10;
    r[job::GasPostFlow] = 20;
    r[job::AlarmTime] = 50;
    r[job::BurnBack] = 5;
    SetPhases(r, job::WireSpeed, 80);
    SetPhases(r, job::ProgramDuration, 20);
    SetPhases(r, job::NextPhase, 0);
    SetPhases(r, job::PulseTime, 30);
    SetPhases(r, job::PulseCurrent, 100);
    SetPhases(r, job::BaseCurrent, 125);
    for (int offset = 97; offset <= 102; ++offset) {
        r[static_cast<std::size_t>(offset)] = 20;  // motor current limits
    }
    WriteFixedText(r, job::TextLine1, job::TextLineLength, "Bracket 3mm");
    if (IsTig(process)) {
        r[job::IgnitionCurrent] = 10;
        r[job::WireDiameter] = 0;
        SetPhases(r, job::TigSlope, 10);
        SetPhases(r, job::TigCurrent, 50);
        r[job::TurnOffCurrent] = 10;
    } else {
        r[job::IgnitionCurrent] = 50;
        r[job::WireDiameter] = 10;
        SetPhases(r, job::VoltageCorrection, process == ProcessUPuls ? 150 : 125);
        SetPhases(r, job::CharSlope, process == ProcessUPuls ? 125 : 40);
    }
    EXPECT_TRUE(ApplyMaterial(r, Material(material), PositionOf(material))) << material;
    EXPECT_TRUE(ApplyGas(r, Gas(gas))) << gas;
    return r;
}

struct Jobs {
    JobRecord iPuls = MakeJob(ProcessIPuls, "IM01 1.2", "Ar+O2");     // pulse data for process 0
    JobRecord migMag = MakeJob(ProcessMigMagM, "FE   1-L", "Ar+O2");  // no pulse data
    JobRecord uPuls = MakeJob(ProcessUPuls, "KU01 1.2", "Ar+CO2+O");  // pulse data for 4
    JobRecord tig = MakeJob(ProcessTigDc, "CrNi 1-L", "99.999Ar");
};

inline const Jobs& RealJobs() {
    static const Jobs jobs;
    return jobs;
}

}  // namespace z9::test
