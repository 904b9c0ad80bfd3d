// Builds the simulated unit's sample EEPROM (resources/sample.z9b) with the job model, so that
// every job in it is exactly what the panel would write back: consistent under the rules.
// Run once after changing the jobs below: build/tools/z9sim_make_sample resources/sample.z9b

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/files/tagged_file.h"
#include "core/link/protocol.h"
#include "core/model/gas_material.h"
#include "core/model/job_record.h"
#include "core/model/panel_model.h"

namespace {

using namespace z9;

using Page = std::array<std::uint8_t, PageSize>;
using Phases = std::array<std::uint8_t, PhaseCount>;

const MaterialEntry& Material(std::string_view name, int& position) {
    const auto& list = Lists().materials;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (NameText(list[i].name) == name) {
            position = static_cast<int>(i);
            return list[i];
        }
    }
    std::fprintf(stderr, "no material '%.*s' in the list\n", static_cast<int>(name.size()),
                 name.data());
    std::exit(1);
}

const GasEntry& Gas(std::string_view name) {
    for (const auto& gas : Lists().gases) {
        if (NameText(gas.name) == name) {
            return gas;
        }
    }
    std::fprintf(stderr, "no gas '%.*s' in the list\n", static_cast<int>(name.size()), name.data());
    std::exit(1);
}

// A job made the way a technician makes one on the panel: process, material and gas chosen
// from the lists, then the values set; the model's rules keep the record consistent.
class Job {
public:
    Job(int process, std::string_view name, std::string_view line2 = "") {
        record_.fill(0);
        record_[job::ProcessCode] = static_cast<std::uint8_t>(process);
        // The TIG variant lives in byte 39 as well; loading derives the process from it.
        if (process == ProcessTigPuls) {
            record_[job::Flags39] |= flags39::TigPulse;
        } else if (process == ProcessTigAc) {
            record_[job::Flags39] |= flags39::TigAc;
        }
        WriteFixedText(record_, job::TextLine(0), job::TextLineLength, name);
        WriteFixedText(record_, job::TextLine(1), job::TextLineLength, line2);
        for (int line = 2; line < job::TextLineCount; ++line) {
            WriteFixedText(record_, job::TextLine(line), job::TextLineLength, "");
        }
        Load();  // first initialisation by the rules
        // What a technician sets on every job; the callers change what makes each one its own.
        const bool tig = IsTig(process);
        Set(job::GasPreFlow, tig ? 25 : 10);   // 0.5 s / 0.2 s
        Set(job::GasPostFlow, tig ? 80 : 50);  // 8.0 s (0.1 s steps) / 1.0 s (0.02 s steps)
        Set(job::AlarmTime, 100);              // 2.0 s
        Set(job::WireCreepSpeed, 40);          // 4.0 m/min
        Set(job::BurnBack, tig ? 0 : 8);       // 3.2 mm
        SetBits(job::Flags39, flags39::WaterPump);
        PerPhase(job::ProgramDuration, {10, 0, 0, 0, 0, 0, 5});
    }

    Job& MaterialFromList(std::string_view name) {
        int position = 0;
        const MaterialEntry& entry = Material(name, position);
        if (!model_.ApplyMaterialEntry(entry, position)) {
            std::fprintf(stderr, "material '%.*s' refused\n", static_cast<int>(name.size()),
                         name.data());
            std::exit(1);
        }
        return *this;
    }
    Job& GasFromList(std::string_view name) {
        if (!model_.ApplyGasEntry(Gas(name))) {
            std::fprintf(stderr, "gas refused\n");
            std::exit(1);
        }
        return *this;
    }
    Job& Set(int offset, int value) {
        model_.Record()[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value);
        return *this;
    }
    Job& SetBits(int offset, std::uint8_t bits) {
        model_.Record()[static_cast<std::size_t>(offset)] |= bits;
        return *this;
    }
    Job& PerPhase(int base, const Phases& values) {
        std::copy(values.begin(), values.end(), model_.Record().begin() + base);
        return *this;
    }
    Job& Text(int offset, int length, std::string_view text) {
        WriteFixedText(model_.Record(), offset, length, text);
        return *this;
    }

    // The record after the rules, loaded once more so that it is a fixed point of loading.
    Page Build() {
        model_.RunRules(false);
        model_.CopyCurrentRecord(record_.data(), record_.size());
        Load();
        Page page{};
        model_.CopyCurrentRecord(page.data(), page.size());
        return page;
    }

private:
    void Load() {
        JobRecord copy = record_;
        model_.LoadRecord(&copy);
    }

    JobRecord record_{};
    PanelModel model_;
};

Page SteelMag() {
    return Job(ProcessMigMagM, "Stahl 1.0 MAG", "Kehlnaht a3")
        .MaterialFromList("FE   1-L")
        .GasFromList("Ar>9%CO2")
        .Set(job::WireDiameter, 10)
        .PerPhase(job::WireSpeed, {50, 75, 75, 75, 75, 75, 40})
        .PerPhase(job::VoltageCorrection, {125, 128, 125, 125, 125, 125, 120})
        .Set(job::GasPostFlow, 50)
        .Build();
}

Page SteelCo2EndCrater() {
    return Job(ProcessMagCo2, "Stahl 1.2 CO2", "Endkrater")
        .MaterialFromList("FE   2-S")
        .GasFromList("100%CO2")
        .Set(job::WireDiameter, 12)
        .Set(job::EndCrater, 2)
        .PerPhase(job::WireSpeed, {60, 95, 95, 95, 95, 95, 50})
        .PerPhase(job::VoltageCorrection, {130, 132, 125, 125, 125, 125, 118})
        .Build();
}

Page CrNiIPuls10() {
    return Job(ProcessIPuls, "CrNi 1.0 I-Puls", "1.4301 Blech 2mm")
        .MaterialFromList("IM02 1.0")
        .GasFromList("Ar+O2")
        .PerPhase(job::WireSpeed, {55, 70, 70, 70, 70, 70, 45})
        .Build();
}

Page CrNiIPuls12Expert() {
    return Job(ProcessIPuls, "CrNi 1.2 I-Puls", "Rohr, Experte")
        .MaterialFromList("IM01 1.2")
        .GasFromList("Ar+O+CO2")
        .Set(job::UserLevel, 1)
        .PerPhase(job::WireSpeed, {60, 85, 70, 70, 70, 70, 45})
        .Build();
}

Page AluUPuls12() {
    return Job(ProcessUPuls, "Alu 1.2 U-Puls", "AlMg4,5Mn")
        .MaterialFromList("KU01 1.2")
        .GasFromList("99.999Ar")
        .PerPhase(job::WireSpeed, {70, 90, 90, 90, 90, 90, 60})
        .Build();
}

Page AlSiUPuls10() {
    return Job(ProcessUPuls, "AlSi 1.0 U-Puls", "Guss")
        .MaterialFromList("KU02 1.0")
        .GasFromList("Ar+He+")
        .Set(job::EndCrater, 1)
        .PerPhase(job::WireSpeed, {60, 80, 80, 80, 80, 80, 45})
        .Build();
}

// Wire speeds read in whole inch/min steps: 4 inch/min per stored unit, 200 ipm = 50.
Page ThinSheetImperial() {
    return Job(ProcessMigMagM, "Stahl 0.8 Blech", "200 ipm")
        .MaterialFromList("FE   1-L")
        .GasFromList("Ar<9%CO2")
        .Set(job::WireDiameter, 8)
        .PerPhase(job::WireSpeed, {40, 50, 50, 50, 50, 50, 30})
        .Build();
}

Page CuSiBrazing() {
    return Job(ProcessMigMagM, "CuSi 1.0 Loeten", "verzinkt")
        .MaterialFromList("CuSi 1-L")
        .GasFromList("99.999Ar")
        .Set(job::WireDiameter, 10)
        .PerPhase(job::WireSpeed, {40, 55, 55, 55, 55, 55, 30})
        .Build();
}

Page TandemSecondFeed() {
    return Job(ProcessMigMagM, "Tandem 1.2 MAG", "2. Drahtvorschub")
        .MaterialFromList("FE   1-L")
        .GasFromList("Ar>9%CO2")
        .Set(job::WireDiameter, 12)
        .SetBits(job::Flags175, flags175::SecondWireFeed)
        .PerPhase(job::WireSpeed, {80, 110, 110, 110, 110, 110, 60})
        .PerPhase(job::SecondWireSpeed, {60, 90, 90, 90, 90, 90, 40})
        .Build();
}

Page TackingCv() {
    return Job(ProcessMagCo2, "Heften CV", "Betriebsart 1")
        .MaterialFromList("FE   2-S")
        .GasFromList("100%CO2")
        .Set(job::WireDiameter, 10)
        .Set(job::SequenceMode, 1)
        .PerPhase(job::WireSpeed, {45, 60, 60, 60, 60, 60, 35})
        .Build();
}

Page TigDc() {
    return Job(ProcessTigDc, "WIG DC 2.4mm", "Elektrode WL15")
        .Text(job::TigMaterialName, job::NameLength, "CrNi")
        .Text(job::TigGasName, job::NameLength, "Argon 46")
        .PerPhase(job::TigCurrent, {30, 70, 70, 70, 70, 70, 10})
        .Build();
}

Page TigPulse() {
    return Job(ProcessTigPuls, "WIG Puls 1.6mm", "Betriebsart 3")
        .Text(job::TigMaterialName, job::NameLength, "CrNi")
        .Text(job::TigGasName, job::NameLength, "Argon 46")
        .Set(job::SequenceMode, 3)
        .PerPhase(job::TigCurrent, {25, 45, 45, 45, 45, 45, 10})
        .Build();
}

Page TigAcAluminium() {
    return Job(ProcessTigAc, "WIG AC Alu 3.2", "Betriebsart 2")
        .Text(job::TigMaterialName, job::NameLength, "AlMg3")
        .Text(job::TigGasName, job::NameLength, "Argon 50")
        .Set(job::SequenceMode, 2)
        .PerPhase(job::TigCurrent, {40, 110, 110, 110, 110, 110, 20})
        .Set(job::GasPostFlow, 120)
        .Build();
}

Page TigColdWire() {
    return Job(ProcessTigDc, "WIG DC Kaltdraht", "Draht 1.0")
        .Text(job::TigMaterialName, job::NameLength, "Stahl")
        .Text(job::TigGasName, job::NameLength, "Argon 46")
        .Set(job::WireDiameter, 10)
        .PerPhase(job::WireSpeed, {0, 15, 15, 15, 15, 15, 0})
        .Set(job::WireCreepSpeed, 20)
        .PerPhase(job::TigCurrent, {35, 80, 80, 80, 80, 80, 15})
        .Build();
}

void PutLe16(std::uint8_t* at, unsigned value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

Page Erased() {
    Page page;
    page.fill(0xFF);
    return page;
}

// The tool never interprets pages 0 and 1, it only backs them up; these bytes only need to look
// like a unit that has been in use: settings first, then counters, unused bytes erased.
Page UnitSettings() {
    Page page = Erased();
    page[0] = 0;                        // language: German
    page[1] = 3;                        // job selected on the front panel
    page[2] = 9;                        // display contrast
    page[3] = 1;                        // key click
    PutLe32(&page[4], 1834 * 60 + 17);  // arc time in minutes
    PutLe32(&page[8], 412587);          // ignitions
    PutLe16(&page[12], 2211);           // power-ups
    constexpr std::string_view model = "Z9 SIM 400";
    std::copy(model.begin(), model.end(), page.begin() + 16);
    return page;
}

// Ignitions per job slot, then arc hours per job slot, 16 bits each.
Page JobCounters() {
    Page page = Erased();
    for (unsigned job = 0; job < 14; ++job) {
        PutLe16(&page[2 * job], (job * 7919u + 311u) % 60000u);
        PutLe16(&page[32 + 2 * job], (job * 131u + 17u) % 900u);
    }
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: z9sim_make_sample OUT.z9b\n");
        return 2;
    }
    const Page pages[EepromPages] = {
        UnitSettings(),      JobCounters(), SteelMag(),    SteelCo2EndCrater(), CrNiIPuls10(),
        CrNiIPuls12Expert(), AluUPuls12(),  AlSiUPuls10(), ThinSheetImperial(), CuSiBrazing(),
        TandemSecondFeed(),  TackingCv(),   TigDc(),       TigPulse(),          TigAcAluminium(),
        TigColdWire(),
    };
    std::array<std::uint8_t, EepromSize> image{};
    for (int p = 0; p < EepromPages; ++p) {
        std::copy(pages[p].begin(), pages[p].end(), image.begin() + p * PageSize);
    }
    if (!WriteTaggedFile(argv[1], image.data(), image.size(), BackupFileTag)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
