#include "sample_image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace z9::sim {

namespace {

using Page = std::array<std::uint8_t, PageSize>;
using PerPhase = std::array<std::uint8_t, 7>;

// A material list entry as the unit's material list holds it: the parts a job copies.
struct Material {
    std::string_view name;  // 8 characters
    std::uint8_t position;  // in the material list
    std::array<std::uint8_t, 6> characteristic;
    std::array<std::uint8_t, 8> baseValues;
    std::uint8_t pulseFlags;                // 0x8A: no pulse data
    std::array<std::uint8_t, 6> pulseSet;   // processes 4, 5, 8: entry bytes 23..28
    std::array<std::uint8_t, 2> iPulseSet;  // process 0: entry bytes 29..30
    std::uint8_t permissions;
};

constexpr std::uint8_t NoPulseData = 0x8A;

constexpr Material Fe1{"FE   1-L",
                       0,
                       {0x0F, 0x20, 0x20, 0x25, 0x21, 0x18},
                       {0x64, 0x50, 0xE1, 0x05, 0xB9, 0x07, 0x16, 0xAF},
                       NoPulseData,
                       {},
                       {},
                       0};
constexpr Material CuSi1{"CuSi 1-L",
                         6,
                         {0x00, 0x21, 0x18, 0x40, 0x10, 0x14},
                         {0x96, 0x3C, 0xE1, 0x05, 0xA5, 0x19, 0x12, 0x91},
                         NoPulseData,
                         {},
                         {},
                         0};
constexpr Material Ku01{"KU01 1.2",
                        11,
                        {0x00, 0x20, 0x20, 0x17, 0x18, 0x1E},
                        {0x64, 0x1E, 0xE1, 0x12, 0xE1, 0x0C, 0x16, 0xAA},
                        0x60,
                        {0x14, 0xBA, 0x01, 0x28, 0x8A, 0x80},
                        {},
                        0xC5};
constexpr Material Im01{"IM01 1.2",
                        12,
                        {0x00, 0x20, 0x20, 0x17, 0x18, 0x1E},
                        {0x64, 0x1E, 0xE1, 0x19, 0xAF, 0x0C, 0x14, 0xAA},
                        0x18,
                        {},
                        {0x22, 0xF3},
                        0x35};
constexpr Material Ku02{"KU02 1.0",
                        13,
                        {0x00, 0x21, 0x1C, 0x17, 0x1C, 0x19},
                        {0x64, 0x1E, 0xE1, 0x19, 0xB9, 0x0C, 0x14, 0x96},
                        0x60,
                        {0x0A, 0xE6, 0x01, 0x2D, 0x6D, 0x80},
                        {},
                        0xC3};
constexpr Material Im02{"IM02 1.0",
                        14,
                        {0x00, 0x21, 0x1C, 0x17, 0x1C, 0x19},
                        {0x64, 0x1E, 0xE1, 0x19, 0xB9, 0x0C, 0x14, 0xAA},
                        0x18,
                        {},
                        {0x20, 0xB3},
                        0x33};

// Positions in the unit's gas-code table 0, 4, 5, 6, 7, 8, 12, 16.
struct Gas {
    std::string_view name;  // 8 characters
    std::uint8_t code;
    std::uint8_t position;
};
constexpr Gas Argon{"99.999Ar", 0, 0};
constexpr Gas ArO2{"Ar+O2   ", 4, 1};
constexpr Gas ArCo2Low{"Ar<9%CO2", 7, 4};
constexpr Gas ArCo2High{"Ar>9%CO2", 8, 5};
constexpr Gas Co2{"100%CO2 ", 16, 7};

// Job bytes by meaning, so the jobs below read like a settings sheet.
class JobBuilder {
public:
    explicit JobBuilder(std::uint8_t process) {
        bytes_.fill(0);
        Set(14, process);
        Set(31, 0x7F);   // phase mask the rules force
        Set(111, 0x7F);  // bit 7 is always cleared by the rules
        Set(175, 0x80);  // initialised
        EnablePhases(0x03);
        Text(176, 80, "");  // all four text lines blank
    }

    JobBuilder& Set(int offset, std::uint8_t value) {
        bytes_[static_cast<std::size_t>(offset)] = value;
        return *this;
    }
    JobBuilder& SetFlags(int offset, std::uint8_t bits) {
        bytes_[static_cast<std::size_t>(offset)] |= bits;
        return *this;
    }
    JobBuilder& Fill(int offset, int count, std::uint8_t value) {
        std::fill_n(bytes_.begin() + offset, count, value);
        return *this;
    }
    JobBuilder& Phases(int base, const PerPhase& values) {
        std::copy(values.begin(), values.end(), bytes_.begin() + base);
        return *this;
    }
    // Blank-padded, no terminator, as the tool writes text fields.
    JobBuilder& Text(int offset, int length, std::string_view text) {
        for (int i = 0; i < length; ++i) {
            const auto index = static_cast<std::size_t>(i);
            Set(offset + i, index < text.size() ? static_cast<std::uint8_t>(text[index]) : ' ');
        }
        return *this;
    }
    JobBuilder& Name(std::string_view line1, std::string_view line2 = "") {
        Text(176, 20, line1);
        return Text(196, 20, line2);
    }
    // Phases 1 and 2 are always in use; each phase continues with the next enabled one, the
    // last one ends the job.
    JobBuilder& EnablePhases(std::uint8_t mask) {
        mask = static_cast<std::uint8_t>((mask | 0x03) & 0x7F);
        Set(167, mask);
        int previous = 0;
        for (int phase = 1; phase <= 7; ++phase) {
            Set(40 + phase - 1, 8);
            if ((mask & (1u << (phase - 1))) != 0) {
                if (previous != 0) {
                    Set(40 + previous - 1, static_cast<std::uint8_t>(phase));
                }
                previous = phase;
            }
        }
        return *this;
    }

    JobBuilder& MigMaterial(const Material& m) {
        Text(136, 8, m.name);
        std::copy(m.characteristic.begin(), m.characteristic.end(), bytes_.begin() + 1);
        std::copy(m.baseValues.begin(), m.baseValues.end(), bytes_.begin() + 151);
        Set(159, m.pulseFlags);
        Set(164, m.position);
        Set(165, m.pulseFlags == NoPulseData ? 0 : m.permissions);
        const std::uint8_t process = bytes_[14];
        if (m.pulseFlags != NoPulseData) {
            if ((m.permissions & 0x0F) != 0) {
                Set(11, static_cast<std::uint8_t>((m.permissions & 0x0F) + 7));  // fixed diameter
            }
            if (process == 0 && (m.pulseFlags & 0x10) != 0) {
                Set(1, m.iPulseSet[0]).Set(2, m.iPulseSet[1]);
            } else if (process == 4 && (m.pulseFlags & 0x20) != 0) {
                std::copy(m.pulseSet.begin(), m.pulseSet.end(), bytes_.begin() + 1);
            }
        }
        return SetFlags(175, 0x40);  // material taken from the list
    }
    JobBuilder& MigGas(const Gas& gas) {
        Text(128, 8, gas.name);
        Set(0, gas.code);
        return Set(166, gas.position);
    }

    Page Build() const { return bytes_; }

private:
    Page bytes_;
};

// What every MIG job of this unit has in common; the callers set what makes each one its own.
JobBuilder MigJob(std::uint8_t process, std::string_view name, const Material& material,
                  const Gas& gas, std::uint8_t wireTenths) {
    JobBuilder job(process);
    job.Name(name)
        .Set(11, wireTenths)
        .MigMaterial(material)
        .MigGas(gas)
        .Set(7, 30)   // ignition pulse 3.0 ms
        .Set(8, 20)   // end pulse 2.0 ms
        .Set(9, 40)   // up slope
        .Set(10, 60)  // down slope
        .Set(12, 0)   // standard user level
        .Set(13, 25)  // ignition current 100 A
        .Set(23, 40)  // wire creep 4.0 m/min
        .Phases(32, {10, 0, 0, 0, 0, 0, 5})
        .Set(39, 0x08 | 0x01)  // MIG bit, water pump on
        .Phases(64, {0, 5, 5, 5, 5, 5, 5})
        .Phases(72, {20, 20, 20, 20, 20, 20, 20})
        .Set(96, 0x7E)    // motor monitoring phases 2..7
        .Fill(97, 6, 25)  // motor current limit 2.5 A, phases 2..7
        .Set(103, 50)     // motor filter 1.0 s
        .Set(112, 0x7F)
        .Set(119, 0x7F)
        .Set(120, 10)  // gas pre-flow 0.2 s
        .Set(121, 50)  // gas post-flow 1.0 s
        .Set(126, 100)
        .Set(127, 8)           // burn back
        .SetFlags(175, 0x08);  // automatic characteristic slope
    return job;
}

JobBuilder TigJob(std::uint8_t process, std::string_view name, std::string_view material,
                  std::string_view gas) {
    JobBuilder job(process);
    job.Name(name)
        .Text(0, 8, material)
        .Set(11, 0)   // no cold wire
        .Set(12, 1)   // expert level
        .Set(13, 10)  // ignition current 20 A
        .Set(39, 0x01)
        .Phases(32, {5, 0, 0, 0, 0, 0, 0})
        .Phases(64, {10, 20, 20, 20, 20, 20, 30})  // slopes
        .Phases(72, {50, 50, 50, 50, 50, 50, 50})
        .Fill(97, 6, 20)
        .Set(103, 50)
        .Text(112, 8, gas)
        .Set(120, 25)  // pre-flow 0.5 s
        .Set(121, 80)  // post-flow 8.0 s
        .Set(126, 100)
        .Phases(128, {30, 60, 60, 60, 60, 60, 10})  // TIG current, 2 A steps
        .Set(135, 5)                                // turn-off current 10 A
        .Set(151, 0x7E)
        .Set(159, NoPulseData)
        .Set(164, 127);
    return job;
}

Page SteelShortArc() {
    return MigJob(1, "Stahl 1.0 ArCO2", Fe1, ArCo2High, 10)
        .Name("Stahl 1.0 ArCO2", "Kehlnaht 3mm")
        .Phases(16, {50, 75, 75, 75, 75, 75, 40})
        .Phases(24, {125, 128, 125, 125, 125, 125, 120})
        .Phases(168, {60, 60, 60, 60, 60, 60, 60})
        .Phases(88, {40, 40, 40, 40, 40, 40, 40})
        .Set(80, 60)
        .Build();
}

Page SteelCo2() {
    return MigJob(2, "Stahl 1.2 CO2", Fe1, Co2, 12)
        .EnablePhases(0x43)  // with end crater
        .Set(71, 2)
        .Phases(16, {60, 95, 95, 95, 95, 95, 50})
        .Phases(24, {130, 132, 125, 125, 125, 125, 118})
        .Phases(168, {75, 75, 75, 75, 75, 75, 75})
        .Phases(88, {45, 45, 45, 45, 45, 45, 45})
        .Set(80, 70)
        .Build();
}

Page CrNiIPuls10() {
    return MigJob(0, "CrNi 1.0 I-Puls", Im02, ArO2, 10)
        .Phases(16, {55, 70, 70, 70, 70, 70, 45})
        .Phases(24, {125, 125, 125, 125, 125, 125, 125})
        .Phases(72, {18, 18, 18, 18, 18, 18, 18})
        .Phases(80, {200, 210, 210, 210, 210, 210, 180})
        .Phases(88, {125, 125, 125, 125, 125, 125, 125})
        .Phases(168, {50, 50, 50, 50, 50, 50, 50})
        .Build();
}

Page CrNiIPuls12() {
    return MigJob(0, "CrNi 1.2 I-Puls", Im01, ArO2, 12)
        .Name("CrNi 1.2 I-Puls", "Rohr 1.4301")
        .EnablePhases(0x07)  // start, main and a cooler third phase
        .Phases(16, {60, 85, 70, 70, 70, 70, 45})
        .Phases(24, {125, 125, 122, 125, 125, 125, 125})
        .Phases(32, {10, 0, 30, 0, 0, 0, 5})
        .Phases(72, {20, 20, 22, 20, 20, 20, 20})
        .Phases(80, {220, 230, 200, 230, 230, 230, 180})
        .Phases(88, {125, 125, 120, 125, 125, 125, 125})
        .Phases(168, {55, 55, 55, 55, 55, 55, 55})
        .Set(12, 1)
        .Build();
}

Page AluUPuls12() {
    return MigJob(4, "Alu 1.2 U-Puls", Ku01, Argon, 12)
        .Phases(16, {70, 90, 90, 90, 90, 90, 60})
        .Phases(24, {150, 160, 160, 160, 160, 160, 140})  // pulse voltage 0.2 V
        .Phases(88, {125, 125, 125, 125, 125, 125, 125})
        .Phases(168, {125, 125, 125, 125, 125, 125, 125})  // base time correction
        .Set(80, 90)
        .Set(127, 4)
        .Build();
}

Page AlSiUPuls10() {
    return MigJob(4, "AlSi 1.0 U-Puls", Ku02, Argon, 10)
        .EnablePhases(0x43)
        .Set(71, 1)
        .Phases(16, {60, 80, 80, 80, 80, 80, 45})
        .Phases(24, {140, 150, 150, 150, 150, 150, 130})
        .Phases(88, {125, 125, 125, 125, 125, 125, 125})
        .Phases(168, {125, 125, 125, 125, 125, 125, 125})
        .Set(80, 85)
        .Build();
}

Page ThinSheet() {
    return MigJob(1, "Stahl 0.8 Blech", Fe1, ArCo2Low, 8)
        .Name("Stahl 0.8 Blech", "Karosserie")
        .Phases(16, {30, 45, 45, 45, 45, 45, 25})
        .Phases(24, {120, 122, 125, 125, 125, 125, 118})
        .Phases(168, {40, 40, 40, 40, 40, 40, 40})
        .Phases(88, {30, 30, 30, 30, 30, 30, 30})
        .Set(80, 40)
        .Set(13, 15)
        .Build();
}

Page CuSiBrazing() {
    return MigJob(1, "CuSi 1.0 Loeten", CuSi1, Argon, 10)
        .Name("CuSi 1.0 Loeten", "verzinkt")
        .Phases(16, {40, 55, 55, 55, 55, 55, 30})
        .Phases(24, {118, 120, 125, 125, 125, 125, 115})
        .Phases(168, {45, 45, 45, 45, 45, 45, 45})
        .Phases(88, {35, 35, 35, 35, 35, 35, 35})
        .Set(80, 45)
        .Build();
}

Page TigDc() {
    return TigJob(3, "WIG DC 2.4mm", "CrNi    ", "Argon 46")
        .Name("WIG DC 2.4mm", "Elektrode WL15")
        .Phases(128, {30, 70, 70, 70, 70, 70, 10})
        .Build();
}

Page TigPulse() {
    return TigJob(6, "WIG Puls 1.6mm", "CrNi    ", "Argon 46")
        .SetFlags(39, 0x10)  // TIG pulse
        .Phases(72, {40, 40, 40, 40, 40, 40, 40})
        .Phases(80, {60, 90, 90, 90, 90, 90, 40})
        .Phases(128, {25, 45, 45, 45, 45, 45, 10})
        .Build();
}

Page TigAcAluminium() {
    return TigJob(7, "WIG AC Alu 3.2", "AlMg3   ", "Argon 50")
        .SetFlags(39, 0x80)  // TIG AC
        .EnablePhases(0x43)
        .Phases(64, {10, 25, 25, 25, 25, 25, 40})
        .Phases(128, {40, 110, 110, 110, 110, 110, 20})
        .Set(121, 120)  // aluminium wants a long post-flow
        .Build();
}

Page TigColdWire() {
    return TigJob(3, "WIG DC Kaltdraht", "Stahl   ", "Argon 46")
        .Set(11, 10)  // cold wire 1.0 mm
        .Phases(16, {0, 15, 15, 15, 15, 15, 0})
        .Set(23, 20)
        .Set(96, 0x7E)
        .Phases(128, {35, 80, 80, 80, 80, 80, 15})
        .Build();
}

Page Erased() {
    Page page;
    page.fill(0xFF);
    return page;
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

Eeprom SampleImage() {
    const Page pages[EepromPages] = {
        UnitSettings(), JobCounters(), SteelShortArc(),  SteelCo2(),
        CrNiIPuls10(),  CrNiIPuls12(), AluUPuls12(),
        Erased(),  // job 5
        TigDc(),        TigPulse(),    TigAcAluminium(), AlSiUPuls10(),
        Erased(),  // job 10
        ThinSheet(),    TigColdWire(), CuSiBrazing(),
    };
    Eeprom image{};
    for (int p = 0; p < EepromPages; ++p) {
        std::copy(pages[p].begin(), pages[p].end(), image.begin() + p * PageSize);
    }
    return image;
}

}  // namespace z9::sim
