/*
 * Exercises the gas and material lists from their raw resource bytes to their use in a job record.
 * An entry is parsed from the files, judged by MaterialApplicable, compared by MatchMaterial or
 * FindMaterial, written to a record by ApplyMaterial or ApplyGas, and read back by
 * MaterialFromRecord or GasFromRecord. MakeJob supplies the starting record, while PositionOf and
 * Material look up list entries by name. The tests read the shared lists through const references,
 * so a test that needs an altered entry changes a copy. Several positions and byte values are
 * literals taken from the resources, so reordering or editing those means updating the
 * expectations here.
 */
#include "core/model/gas_material.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/model/derived_values.h"
#include "core/model/resources.h"

namespace z9 {
namespace {

const std::vector<MaterialEntry>& Materials() {
    return Lists().materials;
}

// The result is the distance from the start of the list, the same number that ApplyMaterial stores
// in job::MaterialIndex. Names are compared without their trailing padding, but inner blanks
// count: "FE   1-L" needs all three.
int PositionOf(std::string_view name) {
    const auto& list = Materials();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const MaterialEntry& e) { return NameText(e.name) == name; });
    EXPECT_NE(it, list.end()) << name;
    return static_cast<int>(it - list.begin());
}

const MaterialEntry& Material(std::string_view name) {
    return Materials()[static_cast<std::size_t>(PositionOf(name))];
}

// Both this and NameText drop trailing blanks, so a name of five characters such as "Ar+O2"
// compares equal whether it comes from a record or from a list entry.
std::string NameAt(const JobRecord& record, int offset) {
    return ReadFixedText(record, offset, job::NameLength);
}

// A job as the unit keeps it: initialised, 1.0 mm wire, "FE   1-L" from the list, gas "Ar+O2",
// three phases with wire speeds, and a name in text line 1.
JobRecord MakeJob(int process) {
    // Value initialisation zeroes the bytes not set below. Tests that compare whole records depend
    // on every byte having a known value.
    JobRecord r{};
    r[job::ProcessCode] = static_cast<std::uint8_t>(process);
    // Diameters are held in tenths of a millimetre, so 10 is 1.0 mm and the 12 expected in later
    // tests is 1.2 mm.
    r[job::WireDiameter] = 10;
    r[job::IgnitionPulseTime] = 30;
    r[job::EndPulseTime] = 22;
    r[job::UpSlope] = 100;
    r[job::DownSlope] = 5;
    r[job::IgnitionCurrent] = 100;
    r[job::PhaseEnable] = 0x07;
    for (int p = 1; p <= PhaseCount; ++p) {
        // Phases 1 to 3 get 70, 80 and 90, and any later phase gets 0. This agrees with the three
        // low bits set in the phase enable byte 0x07; the other phase values are filled in for
        // every phase.
        r[job::PhaseByte(job::WireSpeed, p)] = static_cast<std::uint8_t>(p <= 3 ? 60 + 10 * p : 0);
        r[job::PhaseByte(job::VoltageCorrection, p)] = 125;
        r[job::PhaseByte(job::PulseTime, p)] = 22;
        r[job::PhaseByte(job::PulseCurrent, p)] = 185;
        r[job::PhaseByte(job::BaseCurrent, p)] = 7;
        r[job::PhaseByte(job::CharSlope, p)] = 40;
    }
    // A plain assignment that replaces the whole flag byte, so it has to come before the line that
    // adds MaterialFromList for the non-TIG processes.
    r[job::Flags175] = flags175::Initialised;
    WriteFixedText(r, job::TextLine1, job::TextLineLength, "Bracket 3mm");
    // TIG keeps its material and gas names in fields of its own. The early return leaves the
    // characteristic, the base values, the gas code and the list flag at zero, so a TIG job starts
    // without any MIG data.
    if (IsTig(process)) {
        WriteFixedText(r, job::TigMaterialName, job::NameLength, "CrNi 1-L");
        WriteFixedText(r, job::TigGasName, job::NameLength, "99.999Ar");
        r[job::WireDiameter] = 0;  // no cold wire
        r[job::Flags39] = process == ProcessTigAc ? flags39::TigAc : 0;
        return r;
    }
    // Name, characteristic, base values, index 0 and the MaterialFromList flag all describe this
    // one list entry. They have to change together, or the record would claim a list origin that
    // its data does not support.
    const MaterialEntry& fe = Materials()[0];
    WriteFixedText(r, job::MaterialName, job::NameLength, NameText(fe.name));
    std::copy(fe.characteristic.begin(), fe.characteristic.end(), r.begin() + job::MaterialParams);
    r[job::BaseIgnitionCurrent] = fe.ignitionCurrent;
    r[job::BaseIgnitionPulseTime] = fe.ignitionPulseTime;
    r[job::BaseUpSlope] = fe.upSlope;
    r[job::BaseDownSlope] = fe.downSlope;
    r[job::BasePulseCurrent] = fe.pulseCurrent;
    r[job::BaseBaseCurrent] = fe.baseCurrent;
    r[job::BaseEndPulseTime] = fe.pulseTime;
    r[job::BasePulseVoltage] = fe.pulseVoltage;
    r[job::PulseDataFlags] = NoPulseData;
    r[job::MaterialIndex] = 0;
    r[job::Flags175] |= flags175::MaterialFromList;
    r[job::Flags39] = flags39::MigForced;
    WriteFixedText(r, job::MigGasName, job::NameLength, "Ar+O2");
    // Code 4 and index 1 belong to "Ar+O2", the second gas in the list. ApplyEveryListGas later
    // relies on this index being 1 to show that an unlisted code leaves it unchanged.
    r[job::GasCode] = 4;
    r[job::GasIndex] = 1;
    return r;
}

// ---- The resource files ----

TEST(GasMaterialFiles, SizesAndBytesFollowTheTables) {
    const auto gas = resources::DefGas();
    const auto mat = resources::DefMat();
    // The sizes come from the layout: 8 code bytes plus 9 names of 8 bytes give 80, and 25
    // materials of 32 bytes give 800. ASSERT stops the test here on a mismatch, since the reads
    // below index right up to the end of the data.
    ASSERT_EQ(gas.size(), 80u);
    ASSERT_EQ(mat.size(), 800u);

    const std::vector<std::uint8_t> codes(gas.begin(), gas.begin() + 8);
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{0, 4, 5, 6, 7, 8, 12, 16}));
    EXPECT_EQ(std::string(gas.begin() + 8, gas.begin() + 16), "99.999Ar");
    EXPECT_EQ(std::string(gas.begin() + 16, gas.begin() + 24), "Ar+O2   ");
    EXPECT_EQ(std::string(gas.begin() + 72, gas.end()), "100%He  ");

    struct Byte {
        int entry;
        int offset;
        std::uint8_t value;
    };
    // Spot checks addressed as entry * 32 + offset. For example, {11, 31} is byte 383, the last
    // byte of "KU01 1.2", and holds the permissions 0xC5 that the rule tests work with.
    const Byte bytes[] = {
        {0, 8, 0x0F},   {0, 21, 0xAF},  {0, 22, 0x8A},  {10, 7, ' '},   {11, 22, 0x60},
        {11, 23, 0x14}, {11, 24, 0xBA}, {11, 25, 0x01}, {11, 31, 0xC5}, {12, 29, 0x22},
        {12, 30, 0xF3}, {12, 31, 0x35}, {21, 31, 0x39}, {24, 17, 0x32}, {24, 27, 0x8F},
    };
    for (const auto& b : bytes) {
        SCOPED_TRACE(testing::Message() << "entry " << b.entry << " byte " << b.offset);
        EXPECT_EQ(mat[static_cast<std::size_t>(b.entry * 32 + b.offset)], b.value);
    }
    EXPECT_EQ(std::string(mat.begin() + 11 * 32, mat.begin() + 11 * 32 + 8), "KU01 1.2");
    EXPECT_EQ(std::string(mat.begin() + 24 * 32, mat.begin() + 24 * 32 + 8), "KU04 1.0");
}

// ---- Loading ----

TEST(GasMaterialLoad, EmbeddedLists) {
    // Loads the shared lists from the embedded resources and reports that both were complete. The
    // other tests call Lists() directly and do not depend on this one having run first.
    EXPECT_TRUE(LoadLists());
    const auto& gases = Lists().gases;
    ASSERT_EQ(gases.size(), 9u);
    const std::pair<const char*, int> expected[] = {
        {"99.999Ar", 0}, {"Ar+O2", 4},   {"Ar+O+CO2", 5}, {"Ar+CO2+O", 6}, {"Ar<9%CO2", 7},
        {"Ar>9%CO2", 8}, {"Ar+He+", 12}, {"100%CO2", 16}, {"100%He", 255},
    };
    for (std::size_t i = 0; i < gases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NameText(gases[i].name), expected[i].first);
        EXPECT_EQ(gases[i].code, expected[i].second);
    }
    EXPECT_EQ(gases[1].name, MakeName("Ar+O2   "));  // blank padding is kept

    // The entry's fields lie where the file has them, and writing it back gives the file.
    const auto& materials = Materials();
    ASSERT_EQ(materials.size(), 25u);
    const auto file = resources::DefMat();
    for (std::size_t i = 0; i < materials.size(); ++i) {
        SCOPED_TRACE(i);
        // Serialising each parsed entry and comparing all 32 bytes catches a field that is lost or
        // put in the wrong place, even where no single value is checked below.
        const MaterialBytes bytes = materials[i].ToBytes();
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin() + i * 32));
    }
    const MaterialEntry& ku01 = materials[11];
    EXPECT_EQ(NameText(ku01.name), "KU01 1.2");
    EXPECT_EQ(ku01.characteristic,
              (std::array<std::uint8_t, 6>{0x00, 0x20, 0x20, 0x17, 0x18, 0x1E}));
    EXPECT_EQ(ku01.ignitionCurrent, 0x64);
    EXPECT_EQ(ku01.downSlope, 0x12);
    EXPECT_EQ(ku01.pulseVoltage, 0xAA);
    EXPECT_EQ(ku01.pulseFlags, 0x60);
    EXPECT_EQ(ku01.pulseSet.frequencyOffset, 0x14);
    EXPECT_EQ(ku01.pulseSet.frequencySlope, (std::array<std::uint8_t, 2>{0xBA, 0x01}));
    EXPECT_EQ(ku01.pulseSet.baseCurrentSlope, 0x80);
    EXPECT_EQ(ku01.permissions, 0xC5);
    EXPECT_EQ(materials[12].iPulsSet.baseCurrentOffset, 0x22);
    EXPECT_EQ(materials[12].iPulsSet.baseCurrentSlope, 0xF3);
}

// Loading keeps each whole entry that the data holds and reports separately whether the data was
// complete. A false result therefore does not mean that the lists are empty.
TEST(GasMaterialLoad, DamagedDataReadsOnlyWhatIsThere) {
    const auto gas = resources::DefGas();
    const auto mat = resources::DefMat();
    struct Case {
        std::size_t gasSize;
        std::size_t matSize;
        std::size_t gases;
        std::size_t materials;
        bool complete;
    };
    // The gas count is the number of whole names after the 8 code bytes: 79 bytes leave 71, which
    // is 8 names, and 15 bytes leave 7, which is none. Materials count in whole blocks of 32, so
    // 799 bytes give 24. One block alone is complete, but no blocks, or a remainder as in 833 = 26
    // * 32 + 1, are not.
    const Case cases[] = {
        {80, 800, 9, 25, true},  {80, 32, 9, 1, true},    {79, 800, 8, 25, false},
        {72, 800, 8, 25, false}, {20, 800, 1, 25, false}, {15, 800, 0, 25, false},
        {0, 0, 0, 0, false},     {80, 0, 9, 0, false},    {80, 799, 9, 24, false},
        {80, 31, 9, 0, false},   {81, 833, 9, 26, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gasSize << " / " << c.matSize);
        // Copies of exactly the given size (extended with zeros), so that a read past the end
        // is caught by the sanitizers rather than landing in the rest of the resource.
        std::vector<std::uint8_t> gasCopy(gas.begin(),
                                          gas.begin() + std::min(c.gasSize, gas.size()));
        gasCopy.resize(c.gasSize, 0);
        std::vector<std::uint8_t> matCopy(mat.begin(),
                                          mat.begin() + std::min(c.matSize, mat.size()));
        matCopy.resize(c.matSize, 0);

        // Each list starts with one default entry, so the cases that expect zero entries also
        // prove that the old content is cleared and not appended to.
        GasMaterialLists lists{{GasEntry{}}, {MaterialEntry{}}};  // stale content goes
        EXPECT_EQ(LoadLists(gasCopy, matCopy, lists), c.complete);
        ASSERT_EQ(lists.gases.size(), c.gases);
        ASSERT_EQ(lists.materials.size(), c.materials);
        // Code i lies at byte i of the gas file. With eight gases the last one takes byte 7, which
        // is 16, while a ninth has no byte left for it and gets 255.
        if (c.gases > 0) {
            EXPECT_EQ(NameText(lists.gases[0].name), "99.999Ar");
            // Only the ninth gas has no code in the file.
            EXPECT_EQ(lists.gases.back().code, c.gases == 9 ? 255 : gas[c.gases - 1]);
        }
        if (c.materials > 0) {
            EXPECT_EQ(NameText(lists.materials[0].name), "FE   1-L");
        }
    }
}

// ---- Applicability ----

TEST(GasMaterialRules, MaterialApplicableByProcess) {
    struct Case {
        int process;
        const char* material;
        bool applicable;
    };
    // The high nibble of the permissions selects processes. 0xC5 has bits 7 and 6 set, 0x35 has
    // bits 5 and 4, and the low nibble 5 they share concerns the wire diameter and plays no part
    // here.
    const Case cases[] = {
        {ProcessUPuls, "KU01 1.2", true},     // 0xC5: bit 6
        {ProcessKfPuls, "KU01 1.2", true},    // bit 7
        {ProcessQuillo, "KU01 1.2", true},    //
        {ProcessIPuls, "KU01 1.2", false},    // no bit 5
        {ProcessMigMagM, "KU01 1.2", false},  // no bit 4
        {ProcessUPuls, "IM01 1.2", false},    // 0x35: no bit 6
        {ProcessIPuls, "IM01 1.2", true},     //
        {ProcessMagCo2, "IM01 1.2", true},    // bit 4
        {ProcessUPuls, "FE   1-L", true},     // no pulse data: no restriction
        {ProcessTigDc, "FE   1-L", true},     //
        {ProcessTigAc, "IM05 1.0", true},     //
        {ProcessTigPuls, "KU01 1.2", false},  // TIG takes no pulse data
        {ProcessTigDc, "IM01 1.2", false},    //
        {9, "FE   1-L", false},               // no process
        {NoProcess, "FE   1-L", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.process << " " << c.material);
        JobRecord record = MakeJob(ProcessMigMagM);
        // The process byte is overwritten after the job is built, so every case, including the
        // invalid codes, starts from the same MIG/MAG record and differs in that byte alone.
        record[job::ProcessCode] = static_cast<std::uint8_t>(c.process);
        EXPECT_EQ(MaterialApplicable(record, Material(c.material)), c.applicable);
    }

    // Pulse data with no permission bits at all restricts nothing.
    MaterialEntry unrestricted = Material("KU01 1.2");
    // The pulse flags stay set, so the entry still counts as having pulse data. I-Puls was refused
    // above with 0xC5, and clearing this one byte is enough to have it accepted.
    unrestricted.permissions = 0;
    EXPECT_TRUE(MaterialApplicable(MakeJob(ProcessIPuls), unrestricted));

    // The TIG choice: the eleven classic materials and "IM05 1.0", "IM06 1.0".
    std::set<std::string> tig;
    for (const auto& entry : Materials()) {
        if (MaterialApplicable(MakeJob(ProcessTigDc), entry)) {
            tig.insert(NameText(entry.name));
        }
    }
    EXPECT_EQ(tig,
              (std::set<std::string>{"FE   1-L", "FE   2-S", "CrNi 1-L", "CRNI 2-S", "AL   1-L",
                                     "AL   2-S", "CuSi 1-L", "CuSi 2-S", "AlSi5 -L", "AlSi5 -S",
                                     "Cr-Flux", "IM05 1.0", "IM06 1.0"}));
}

// The mirror image of MaterialApplicable: here the material is already in the record and the
// question is which process may be chosen. The answer comes from the record's own pulse flag and
// permission bytes, which ApplyMaterial has to fill first.
TEST(GasMaterialRules, ProcessPermittedByRecordMaterial) {
    JobRecord record = MakeJob(ProcessUPuls);
    ASSERT_TRUE(ApplyMaterial(record, Material("KU01 1.2"), PositionOf("KU01 1.2")));
    const bool permitted[9] = {false, false, false, false, true, true, false, false, true};
    for (int process = 0; process <= 8; ++process) {
        SCOPED_TRACE(process);
        EXPECT_EQ(ProcessPermitted(process, record), permitted[process]);
    }

    // Without pulse data, or without permission flags, every process may be chosen.
    JobRecord noPulse = record;
    // Each copy changes just one of the two bytes, which shows that either condition lifts the
    // restriction without the other.
    noPulse[job::PulseDataFlags] = NoPulseData;
    JobRecord noFlags = record;
    noFlags[job::MaterialPermissions] = 0;
    for (int process = 0; process <= 8; ++process) {
        SCOPED_TRACE(process);
        EXPECT_TRUE(ProcessPermitted(process, noPulse));
        EXPECT_TRUE(ProcessPermitted(process, noFlags));
    }
}

// ---- Matching ----

TEST(GasMaterialMatch, ComparesWhatTheProcessUses) {
    using Change = void (*)(MaterialEntry&);
    struct Case {
        const char* what;
        const char* material;
        Change change;
        int process;
        int result;
    };
    // Permissions are compared in one direction only. 0x45 drops bit 7 from the list's 0xC5 and
    // still matches, 0xE5 adds bit 5 and does not. 0xC3 keeps the process bits but changes the low
    // nibble from 5 to 3, and that nibble has to be equal.
    const Case cases[] = {
        {"same", "KU01 1.2", [](MaterialEntry&) {}, ProcessUPuls, MatchFull},
        {"renamed", "KU01 1.2", [](MaterialEntry& e) { e.name = MakeName("Mine"); }, ProcessUPuls,
         MatchData},
        {"pulse set", "KU01 1.2", [](MaterialEntry& e) { e.pulseSet.frequencySlope[1] = 2; },
         ProcessUPuls, MatchNone},
        {"characteristic beside the pulse set", "KU01 1.2",
         [](MaterialEntry& e) { e.characteristic.fill(0); }, ProcessUPuls, MatchFull},
        {"fewer permissions", "KU01 1.2", [](MaterialEntry& e) { e.permissions = 0x45; },
         ProcessUPuls, MatchFull},
        {"a permission the list lacks", "KU01 1.2", [](MaterialEntry& e) { e.permissions = 0xE5; },
         ProcessUPuls, MatchNone},
        {"fixed diameter", "KU01 1.2", [](MaterialEntry& e) { e.permissions = 0xC3; }, ProcessUPuls,
         MatchNone},
        {"pulse flags", "KU01 1.2", [](MaterialEntry& e) { e.pulseFlags = 0x68; }, ProcessUPuls,
         MatchNone},
        {"pulse voltage, U-Puls", "KU01 1.2", [](MaterialEntry& e) { e.pulseVoltage = 1; },
         ProcessUPuls, MatchNone},
        {"pulse current, U-Puls", "KU01 1.2", [](MaterialEntry& e) { e.pulseCurrent = 1; },
         ProcessUPuls, MatchFull},
        {"up slope, KF-Puls", "KU01 1.2", [](MaterialEntry& e) { e.upSlope = 1; }, ProcessKfPuls,
         MatchFull},
        {"down slope, KF-Puls", "KU01 1.2", [](MaterialEntry& e) { e.downSlope = 1; },
         ProcessKfPuls, MatchNone},
        {"I-Puls set", "IM01 1.2", [](MaterialEntry& e) { e.iPulsSet.baseCurrentSlope = 1; },
         ProcessIPuls, MatchNone},
        {"characteristic beside the I-Puls set", "IM01 1.2",
         [](MaterialEntry& e) { e.characteristic[0] = 9; }, ProcessIPuls, MatchFull},
        {"pulse current, I-Puls", "IM01 1.2", [](MaterialEntry& e) { e.pulseCurrent = 1; },
         ProcessIPuls, MatchNone},
        {"pulse voltage, I-Puls", "IM01 1.2", [](MaterialEntry& e) { e.pulseVoltage = 1; },
         ProcessIPuls, MatchFull},
        {"characteristic, MIG/MAG", "IM01 1.2", [](MaterialEntry& e) { e.characteristic[5] = 9; },
         ProcessMigMagM, MatchNone},
        {"down slope, MIG/MAG", "FE   1-L", [](MaterialEntry& e) { e.downSlope = 1; },
         ProcessMigMagM, MatchFull},
        {"ignition pulse time, MIG/MAG", "FE   1-L",
         [](MaterialEntry& e) { e.ignitionPulseTime = 1; }, ProcessMagCo2, MatchNone},
        {"no pulse data ignores permissions", "FE   1-L",
         [](MaterialEntry& e) { e.permissions = 0xFF; }, ProcessIPuls, MatchFull},
        {"TIG compares names", "FE   1-L", [](MaterialEntry& e) { e.characteristic.fill(1); },
         ProcessTigDc, MatchFull},
        {"TIG name", "FE   1-L", [](MaterialEntry& e) { e.name = MakeName("FE 1-L"); },
         ProcessTigPuls, MatchNone},
        {"data only", "KU01 1.2", [](MaterialEntry&) {}, NoProcess, MatchData},
        {"data only ignores names", "KU01 1.2", [](MaterialEntry& e) { e.name = MakeName("x"); },
         NoProcess, MatchData},
        {"data only sees every byte", "KU01 1.2", [](MaterialEntry& e) { e.upSlope = 1; },
         NoProcess, MatchNone},
        {"data only with pulse data sees the sets", "KU01 1.2",
         [](MaterialEntry& e) { e.iPulsSet.baseCurrentOffset = 1; }, NoProcess, MatchNone},
        {"data only without pulse data stops at byte 22", "FE   1-L",
         [](MaterialEntry& e) { e.permissions = 0x10; }, NoProcess, MatchData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MaterialEntry& listEntry = Material(c.material);
        MaterialEntry changed = listEntry;
        c.change(changed);
        // Argument order matters: the entry under test comes first and the list entry second.
        // Swapping them would reverse the permission check, so that fewer permissions failed and
        // extra ones passed.
        EXPECT_EQ(MatchMaterial(c.process, changed, listEntry), c.result);
    }
}

// FindMaterial takes the entry by reference. A full match overwrites it with the list's version,
// while a mere data match only reports the position, so callers need to expect their entry to
// change.
TEST(GasMaterialMatch, FindMaterialPrefersTheFullMatch) {
    // MIG/MAG compares the characteristic and bytes 14..15 only, so "FE   1-L" (position 0)
    // has the same data as "FE   2-S"; the full match further down still wins.
    MaterialEntry entry = Material("FE   2-S");
    entry.downSlope = 0x33;  // not compared for MIG/MAG; the full match brings the list's value
    MaterialPosition found = FindMaterial(ProcessMigMagM, entry);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.position, 1);
    EXPECT_EQ(entry, Material("FE   2-S"));

    // Without a full match: the first data match, entry unchanged.
    MaterialEntry renamed = Material("FE   2-S");
    // With the name changed no full match is possible, so the walk falls back to the first entry
    // with equal data. That is position 0, although the data was copied from position 1.
    renamed.name = MakeName("MyFE");
    const MaterialEntry before = renamed;
    found = FindMaterial(ProcessMigMagM, renamed);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.position, 0);
    EXPECT_EQ(renamed, before);

    // For I-Puls the down slope differs between the two, so the data match is the entry itself.
    MaterialEntry iPuls = Material("FE   2-S");
    iPuls.name = MakeName("MyFE");
    found = FindMaterial(ProcessIPuls, iPuls);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.position, 1);

    MaterialEntry unknown = Material("KU01 1.2");
    // The list has 0x28 here. U-Puls compares the pulse set, so a difference of one is enough to
    // leave neither a full nor a data match.
    unknown.pulseSet.wireSpeedOffset = 0x29;
    found = FindMaterial(ProcessUPuls, unknown);
    EXPECT_FALSE(found.found);
    EXPECT_EQ(found.position, NoMaterialIndex);

    // The same walk on a caller's list.
    const std::vector<MaterialEntry> own = {Material("IM01 1.2"), Material("KU01 1.2")};
    MaterialEntry ku01 = Material("KU01 1.2");
    found = FindMaterial(own, ProcessUPuls, ku01);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.position, 1);
}

// ---- Material in the record ----

TEST(GasMaterialRecord, ApplyKu01ToUPuls) {
    // The untouched copy is kept so that the last loop can show which bytes ApplyMaterial must
    // leave alone.
    const JobRecord before = MakeJob(ProcessUPuls);
    JobRecord record = before;
    const int position = PositionOf("KU01 1.2");
    ASSERT_TRUE(ApplyMaterial(record, Material("KU01 1.2"), position));

    EXPECT_EQ(NameAt(record, job::MaterialName), "KU01 1.2");
    EXPECT_EQ(record[job::WireDiameter], 12);  // fixed by the low nibble 5
    EXPECT_EQ(record[job::MaterialPermissions], 0xC5);
    EXPECT_EQ(record[job::PulseDataFlags], 0x60);
    const std::vector<std::uint8_t> params(record.begin() + 1, record.begin() + 7);
    // For U-Puls these six bytes carry the pulse set, starting with frequency offset 0x14 and
    // slope 0xBA, 0x01, and not the entry's characteristic 0x00, 0x20, 0x20 and so on. Their
    // meaning in a record thus depends on the process and the pulse flag.
    EXPECT_EQ(params, (std::vector<std::uint8_t>{0x14, 0xBA, 0x01, 0x28, 0x8A, 0x80}));
    const std::vector<std::uint8_t> base(record.begin() + 151, record.begin() + 159);
    EXPECT_EQ(base, (std::vector<std::uint8_t>{0x64, 0x1E, 0xE1, 0x12, 0xE1, 0x0C, 0x16, 0xAA}));
    EXPECT_EQ(record[job::MaterialIndex], position);
    EXPECT_TRUE(record[job::Flags175] & flags175::MaterialFromList);

    // The diameter defaults followed: a material that fixes the diameter gives its base values
    // unscaled, and U-Puls with pulse data puts the base current and time at the centre 125.
    EXPECT_EQ(record[job::IgnitionPulseTime], 0x1E);
    EXPECT_EQ(record[job::EndPulseTime], 0x16);
    EXPECT_EQ(record[job::IgnitionCurrent], 0x64);
    // The slopes show that the working values are really replaced: the job started with 100 and 5
    // and now has 225 and 18.
    EXPECT_EQ(record[job::UpSlope], 0xE1);
    EXPECT_EQ(record[job::DownSlope], 0x12);
    for (int p = 1; p <= PhaseCount; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(record[job::PhaseByte(job::PulseTime, p)], 0x16);
        EXPECT_EQ(record[job::PhaseByte(job::PulseVoltage, p)], 0xAA);
        EXPECT_EQ(record[job::PhaseByte(job::BaseCurrent, p)], 125);
        EXPECT_EQ(record[job::PhaseByte(job::BaseCurrentTime, p)], 125);
    }
    // Gas, wire speeds and texts are not the material's business.
    for (int offset : {0, 16, 17, 18, 128, 166, 176, 186}) {
        EXPECT_EQ(record[offset], before[offset]) << offset;
    }
}

TEST(GasMaterialRecord, ApplyIPulsSetAndPlainMaterial) {
    JobRecord iPuls = MakeJob(ProcessIPuls);
    ASSERT_TRUE(ApplyMaterial(iPuls, Material("IM01 1.2"), PositionOf("IM01 1.2")));
    const std::vector<std::uint8_t> params(iPuls.begin() + 1, iPuls.begin() + 7);
    // I-Puls replaces only the first two characteristic bytes with its base current offset 0x22
    // and slope 0xF3. The other four remain those of the characteristic.
    EXPECT_EQ(params, (std::vector<std::uint8_t>{0x22, 0xF3, 0x20, 0x17, 0x18, 0x1E}));
    EXPECT_EQ(iPuls[job::MaterialPermissions], 0x35);
    EXPECT_EQ(iPuls[job::WireDiameter], 12);

    // Without pulse data byte 165 is cleared and the diameter stays the user's.
    JobRecord mig = MakeJob(ProcessMigMagM);
    // Set beforehand so that the zero expected below proves that the byte is cleared. A leftover
    // 0x35 would describe a material that is no longer in the record.
    mig[job::MaterialPermissions] = 0x35;
    mig[job::WireDiameter] = 14;
    ASSERT_TRUE(ApplyMaterial(mig, Material("AL   2-S"), PositionOf("AL   2-S")));
    EXPECT_EQ(NameAt(mig, job::MaterialName), "AL   2-S");
    EXPECT_EQ(mig[job::MaterialPermissions], 0);
    EXPECT_EQ(mig[job::PulseDataFlags], NoPulseData);
    EXPECT_EQ(mig[job::WireDiameter], 14);
    EXPECT_EQ(mig[job::MaterialParams], 0x26);
    EXPECT_EQ(mig[job::MaterialIndex], 5);
}

// For TIG, only the name, the index and the list flag change. Comparing the whole record with a
// hand-built expectation also catches a stray write to any other byte.
TEST(GasMaterialRecord, ApplyToTigKeepsOnlyTheName) {
    JobRecord record = MakeJob(ProcessTigPuls);
    // MakeJob leaves this flag clear for TIG, so it is set here to make its removal by
    // ApplyMaterial visible.
    record[job::Flags175] |= flags175::MaterialFromList;
    JobRecord expected = record;
    ASSERT_TRUE(ApplyMaterial(record, Material("AlSi5 -S"), 9));
    WriteFixedText(expected, job::TigMaterialName, job::NameLength, "AlSi5 -S");
    expected[job::MaterialIndex] = 9;
    expected[job::Flags175] &= static_cast<std::uint8_t>(~flags175::MaterialFromList);
    EXPECT_EQ(record, expected);
}

// ApplyMaterial has to decide before it writes anything. Callers can then treat a false result as
// "nothing happened" and need no copy to restore from.
TEST(GasMaterialRecord, RefusedMaterialLeavesTheRecordAlone) {
    struct Case {
        int process;
        const char* material;
    };
    const Case cases[] = {
        {ProcessIPuls, "KU01 1.2"},
        {ProcessUPuls, "IM01 1.2"},
        {ProcessTigDc, "KU04 1.0"},
        {9, "FE   1-L"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.process << " " << c.material);
        JobRecord record = MakeJob(ProcessMigMagM);
        record[job::ProcessCode] = static_cast<std::uint8_t>(c.process);
        const JobRecord before = record;
        EXPECT_FALSE(ApplyMaterial(record, Material(c.material), PositionOf(c.material)));
        EXPECT_EQ(record, before);
    }
    JobRecord blank = BlankRecord();
    EXPECT_FALSE(ApplyMaterial(blank, Material("FE   1-L"), 0));
    EXPECT_EQ(blank, BlankRecord());
}

// A record holds less than a full entry; U-Puls, for one, has no room for the characteristic.
// Equality over the whole entry therefore shows that the remaining fields come from the matching
// list entry.
TEST(GasMaterialRecord, MaterialFromRecordRoundTrip) {
    // Every material applied to every process that may take it reads back as that very entry.
    for (int process = 0; process <= 8; ++process) {
        for (std::size_t i = 0; i < Materials().size(); ++i) {
            const MaterialEntry& entry = Materials()[i];
            JobRecord record = MakeJob(process);
            if (!MaterialApplicable(record, entry)) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << process << " " << NameText(entry.name));
            ASSERT_TRUE(ApplyMaterial(record, entry, static_cast<int>(i)));
            const RecordMaterial read = MaterialFromRecord(record);
            EXPECT_EQ(read.position, i);
            EXPECT_EQ(read.entry, entry);
        }
    }
}

// When no list entry matches, the result is built from the record alone. Fields that the record
// cannot hold for its process read 0, and the position is NoMaterialIndex.
TEST(GasMaterialRecord, MaterialFromRecordWithoutListEntry) {
    // U-Puls: the record holds the pulse set in bytes 1..6 and keeps only its own permissions.
    JobRecord uPuls = MakeJob(ProcessUPuls);
    ASSERT_TRUE(ApplyMaterial(uPuls, Material("KU01 1.2"), PositionOf("KU01 1.2")));
    uPuls[job::MaterialParams + 3] = 0x29;  // a changed wire-speed offset matches nothing
    RecordMaterial read = MaterialFromRecord(uPuls);
    EXPECT_EQ(read.position, NoMaterialIndex);
    EXPECT_EQ(NameText(read.entry.name), "KU01 1.2");
    EXPECT_EQ(read.entry.characteristic, (std::array<std::uint8_t, 6>{}));
    EXPECT_EQ(read.entry.pulseSet.frequencySlope, (std::array<std::uint8_t, 2>{0xBA, 0x01}));
    EXPECT_EQ(read.entry.pulseSet.wireSpeedOffset, 0x29);
    EXPECT_EQ(read.entry.pulseFlags, 0x60);
    // The mask 0xCF removes bits 5 and 4, the I-Puls and MIG/MAG permissions, and keeps the low
    // nibble for the diameter. 0xC5 has neither bit, so it comes through whole.
    EXPECT_EQ(read.entry.permissions, 0xC5 & 0xCF);

    // I-Puls: the set comes from bytes 1 and 2, whose characteristic places read 0.
    JobRecord iPuls = MakeJob(ProcessIPuls);
    ASSERT_TRUE(ApplyMaterial(iPuls, Material("IM01 1.2"), PositionOf("IM01 1.2")));
    iPuls[job::BaseIgnitionCurrent] = 0x65;
    read = MaterialFromRecord(iPuls);
    EXPECT_EQ(read.position, NoMaterialIndex);
    EXPECT_EQ(read.entry.iPulsSet.baseCurrentOffset, 0x22);
    EXPECT_EQ(read.entry.iPulsSet.baseCurrentSlope, 0xF3);
    EXPECT_EQ(read.entry.characteristic,
              (std::array<std::uint8_t, 6>{0, 0, 0x20, 0x17, 0x18, 0x1E}));
    // The mask 0x2F keeps bit 5 and the low nibble, so 0x35 becomes 0x25. The MIG/MAG permission
    // in bit 4 is lost because an I-Puls record does not vouch for it.
    EXPECT_EQ(read.entry.permissions, 0x35 & 0x2F);

    // Own values (not from the list) are expressed at 1.0 mm wire; at 1.2 mm the ignition
    // current 100 becomes 100 * 256 / 289.
    JobRecord own = MakeJob(ProcessMigMagM);
    // Clearing the flag marks the values as the user's own. They are then scaled from the wire in
    // use, and the position stays NoMaterialIndex even though the name is still that of a list
    // entry.
    own[job::Flags175] &= static_cast<std::uint8_t>(~flags175::MaterialFromList);
    own[job::WireDiameter] = 12;
    read = MaterialFromRecord(own);
    EXPECT_EQ(read.position, NoMaterialIndex);
    EXPECT_EQ(NameText(read.entry.name), "FE   1-L");
    EXPECT_EQ(read.entry.characteristic, Material("FE   1-L").characteristic);
    // Integer division: 25600 / 289 gives 88, with the fraction cut off.
    EXPECT_EQ(read.entry.ignitionCurrent, 100 * 256 / 289);
    EXPECT_EQ(read.entry.pulseFlags, 0);
    EXPECT_EQ(read.entry.permissions, 0);

    // TIG: only the name, which the first eleven entries carry.
    JobRecord tig = MakeJob(ProcessTigDc);
    read = MaterialFromRecord(tig);
    EXPECT_EQ(read.position, PositionOf("CrNi 1-L"));
    EXPECT_EQ(read.entry, Material("CrNi 1-L"));
    WriteFixedText(tig, job::TigMaterialName, job::NameLength, "Ti");
    read = MaterialFromRecord(tig);
    EXPECT_EQ(read.position, NoMaterialIndex);
    // An unknown TIG name leaves an entry that is default in everything but its name, as a TIG
    // record has no material data to add.
    MaterialEntry nameOnly;
    nameOnly.name = MakeName("Ti");
    EXPECT_EQ(read.entry, nameOnly);

    EXPECT_EQ(MaterialFromRecord(BlankRecord()).position, NoMaterialIndex);
}

// ---- Gas in the record ----

TEST(GasMaterialRecord, GasFromRecord) {
    // The gas name comes from the field that belongs to the process, MIG or TIG. A TIG record has
    // no gas code, so the result carries NoGasCode, and without a valid process there is no result
    // at all.
    const auto mig = GasFromRecord(MakeJob(ProcessUPuls));
    ASSERT_TRUE(mig.has_value());
    EXPECT_EQ(mig->name, MakeName("Ar+O2"));
    EXPECT_EQ(mig->code, 4);

    const auto tig = GasFromRecord(MakeJob(ProcessTigAc));
    ASSERT_TRUE(tig.has_value());
    EXPECT_EQ(tig->name, MakeName("99.999Ar"));
    EXPECT_EQ(tig->code, NoGasCode);

    EXPECT_FALSE(GasFromRecord(BlankRecord()).has_value());
    JobRecord invalid = MakeJob(ProcessMigMagM);
    invalid[job::ProcessCode] = 9;
    EXPECT_FALSE(GasFromRecord(invalid).has_value());
}

// Applies each gas to one MIG-type job and one TIG job. The first stores name, code and table
// position together and may refuse the gas; the second stores the name alone and accepts all nine.
TEST(GasMaterialRecord, ApplyEveryListGas) {
    const auto& gases = Lists().gases;
    for (std::size_t i = 0; i < gases.size(); ++i) {
        SCOPED_TRACE(NameText(gases[i].name));
        const bool helium = i == 8;

        const JobRecord migBefore = MakeJob(ProcessIPuls);
        JobRecord mig = migBefore;
        EXPECT_EQ(ApplyGas(mig, gases[i]), !helium);
        if (helium) {
            EXPECT_EQ(mig, migBefore);  // a MIG process cannot weld with helium
        } else {
            EXPECT_EQ(NameAt(mig, job::MigGasName), NameText(gases[i].name));
            EXPECT_EQ(mig[job::GasCode], gases[i].code);
            EXPECT_EQ(mig[job::GasIndex], i);
            // Reading the gas back gives the list entry again, which includes the blank padding of
            // the name, because the raw eight bytes are compared.
            EXPECT_EQ(GasFromRecord(mig), gases[i]);
        }

        JobRecord tig = MakeJob(ProcessTigDc);
        JobRecord expected = tig;
        EXPECT_TRUE(ApplyGas(tig, gases[i]));
        WriteFixedText(expected, job::TigGasName, job::NameLength, NameText(gases[i].name));
        EXPECT_EQ(tig, expected);  // TIG keeps no code
    }

    // A code outside the table is stored, but the table position stays as it was.
    JobRecord mig = MakeJob(ProcessMagCo2);
    EXPECT_TRUE(ApplyGas(mig, GasEntry{MakeName("Mix 3"), 3}));
    EXPECT_EQ(mig[job::GasCode], 3);
    EXPECT_EQ(mig[job::GasIndex], 1);
    // Being absent from the table is not what decides: 3 is absent too and was accepted just
    // above. 251 is refused, as helium's 255 was.
    EXPECT_FALSE(ApplyGas(mig, GasEntry{MakeName("Mix 251"), 251}));

    JobRecord blank = BlankRecord();
    EXPECT_FALSE(ApplyGas(blank, gases[0]));
    EXPECT_EQ(blank, BlankRecord());
}

// MakeName pads with blanks to eight characters and cuts off anything beyond. NameText goes the
// other way: it ends at a zero byte, so the 'x' after it is ignored, and it drops trailing blanks
// but keeps a leading one.
TEST(GasMaterialNames, TextOfAName) {
    EXPECT_EQ(NameText(MakeName("Ar+O2")), "Ar+O2");
    EXPECT_EQ(MakeName("Ar+O2"), (EntryName{'A', 'r', '+', 'O', '2', ' ', ' ', ' '}));
    EXPECT_EQ(MakeName("123456789"), MakeName("12345678"));
    EXPECT_EQ(NameText(EntryName{'A', 'r', 0, 'x', ' ', ' ', ' ', ' '}), "Ar");
    EXPECT_EQ(NameText(EntryName{' ', 'A', ' ', ' ', ' ', ' ', ' ', ' '}), " A");
    // Bytes above 0x7F pass through unchanged, with no conversion of the character set. The escape
    // in the literal ends before 'r' because that is not a hex digit; a following letter from a to
    // f would be read as part of it.
    EXPECT_EQ(NameText(EntryName{0xC4, 'r', ' ', ' ', ' ', ' ', ' ', ' '}), "\xC4r");
}

}  // namespace
}  // namespace z9
