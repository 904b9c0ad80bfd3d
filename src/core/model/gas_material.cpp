#include "core/model/gas_material.h"

#include <algorithm>
#include <tuple>

#include "core/model/derived_values.h"
#include "core/model/resources.h"

namespace z9 {

namespace {

// Positions in the 32-byte material entry (file layout).
namespace mat {
inline constexpr int Name = 0;
inline constexpr int Characteristic = 8;
inline constexpr int IgnitionCurrent = 14;
inline constexpr int IgnitionPulseTime = 15;
inline constexpr int UpSlope = 16;
inline constexpr int DownSlope = 17;
inline constexpr int PulseCurrent = 18;
inline constexpr int BaseCurrent = 19;
inline constexpr int PulseTime = 20;
inline constexpr int PulseVoltage = 21;
inline constexpr int PulseFlags = 22;
inline constexpr int FrequencyOffset = 23;
inline constexpr int FrequencySlope = 24;
inline constexpr int WireSpeedOffset = 26;
inline constexpr int BaseCurrentOffset = 27;
inline constexpr int BaseCurrentSlope = 28;
inline constexpr int IPulsBaseCurrentOffset = 29;
inline constexpr int IPulsBaseCurrentSlope = 30;
inline constexpr int Permissions = 31;
}  // namespace mat

constexpr std::uint8_t PermissionBits = 0xF0;
// What MaterialFromRecord keeps of byte 165 for each kind of pulse data: the process 0 set
// keeps only its own permission bit, the process 4/5/8 set only theirs.
constexpr std::uint8_t KeepForIPuls = 0x2F;
constexpr std::uint8_t KeepForPulseSet = 0xCF;
constexpr std::uint8_t KeepOtherwise = 0x1F;

bool Has(std::uint8_t value, std::uint8_t bits) {
    return (value & bits) != 0;
}

// The permission bit a process needs in byte 165 / entry byte 31; 0 when no bit permits it.
std::uint8_t PermissionFor(int process) {
    switch (process) {
        case ProcessIPuls:
            return permit::Process0;
        case ProcessMigMagM:
        case ProcessMagCo2:
            return permit::Processes1And2;
        case ProcessUPuls:
            return permit::Process4;
        case ProcessKfPuls:
        case ProcessQuillo:
            return permit::Processes5And8;
        default:
            return 0;
    }
}

// Does the material's pulse data carry the process-0 set for this process?
bool UsesIPulsSet(int process, std::uint8_t pulseFlags) {
    return process == ProcessIPuls && Has(pulseFlags, pulse::ForProcess0);
}

// Does the material's pulse data carry the set of processes 4, 5 and 8 for this process?
bool UsesPulseSet(int process, std::uint8_t pulseFlags) {
    return (process == ProcessUPuls && Has(pulseFlags, pulse::ForProcess4)) ||
           ((process == ProcessKfPuls || process == ProcessQuillo) &&
            Has(pulseFlags, pulse::ForProcess5And8));
}

// The eight base values at 1.0 mm wire, entry bytes 14..21 (job bytes 151..158) in order.
template <typename Entry>
auto BaseValues(Entry& e) {
    return std::tie(e.ignitionCurrent, e.ignitionPulseTime, e.upSlope, e.downSlope, e.pulseCurrent,
                    e.baseCurrent, e.pulseTime, e.pulseVoltage);
}

void CopyName(const EntryName& name, JobRecord& record, int offset) {
    std::copy(name.begin(), name.end(), record.begin() + offset);
}

EntryName NameAt(const JobRecord& record, int offset) {
    EntryName name;
    std::copy_n(record.begin() + offset, name.size(), name.begin());
    return name;
}

}  // namespace

std::string NameText(const EntryName& name) {
    const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
    std::string text(name.begin(), end);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

EntryName MakeName(std::string_view text) {
    EntryName name;
    name.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), name.size()), name.begin());
    return name;
}

MaterialEntry MaterialEntry::FromBytes(const MaterialBytes& b) {
    MaterialEntry e;
    std::copy_n(b.begin() + mat::Name, e.name.size(), e.name.begin());
    std::copy_n(b.begin() + mat::Characteristic, e.characteristic.size(), e.characteristic.begin());
    e.ignitionCurrent = b[mat::IgnitionCurrent];
    e.ignitionPulseTime = b[mat::IgnitionPulseTime];
    e.upSlope = b[mat::UpSlope];
    e.downSlope = b[mat::DownSlope];
    e.pulseCurrent = b[mat::PulseCurrent];
    e.baseCurrent = b[mat::BaseCurrent];
    e.pulseTime = b[mat::PulseTime];
    e.pulseVoltage = b[mat::PulseVoltage];
    e.pulseFlags = b[mat::PulseFlags];
    e.pulseSet.frequencyOffset = b[mat::FrequencyOffset];
    e.pulseSet.frequencySlope = {b[mat::FrequencySlope], b[mat::FrequencySlope + 1]};
    e.pulseSet.wireSpeedOffset = b[mat::WireSpeedOffset];
    e.pulseSet.baseCurrentOffset = b[mat::BaseCurrentOffset];
    e.pulseSet.baseCurrentSlope = b[mat::BaseCurrentSlope];
    e.iPulsSet.baseCurrentOffset = b[mat::IPulsBaseCurrentOffset];
    e.iPulsSet.baseCurrentSlope = b[mat::IPulsBaseCurrentSlope];
    e.permissions = b[mat::Permissions];
    return e;
}

MaterialBytes MaterialEntry::ToBytes() const {
    MaterialBytes b{};
    std::copy(name.begin(), name.end(), b.begin() + mat::Name);
    std::copy(characteristic.begin(), characteristic.end(), b.begin() + mat::Characteristic);
    b[mat::IgnitionCurrent] = ignitionCurrent;
    b[mat::IgnitionPulseTime] = ignitionPulseTime;
    b[mat::UpSlope] = upSlope;
    b[mat::DownSlope] = downSlope;
    b[mat::PulseCurrent] = pulseCurrent;
    b[mat::BaseCurrent] = baseCurrent;
    b[mat::PulseTime] = pulseTime;
    b[mat::PulseVoltage] = pulseVoltage;
    b[mat::PulseFlags] = pulseFlags;
    b[mat::FrequencyOffset] = pulseSet.frequencyOffset;
    b[mat::FrequencySlope] = pulseSet.frequencySlope[0];
    b[mat::FrequencySlope + 1] = pulseSet.frequencySlope[1];
    b[mat::WireSpeedOffset] = pulseSet.wireSpeedOffset;
    b[mat::BaseCurrentOffset] = pulseSet.baseCurrentOffset;
    b[mat::BaseCurrentSlope] = pulseSet.baseCurrentSlope;
    b[mat::IPulsBaseCurrentOffset] = iPulsSet.baseCurrentOffset;
    b[mat::IPulsBaseCurrentSlope] = iPulsSet.baseCurrentSlope;
    b[mat::Permissions] = permissions;
    return b;
}

bool LoadLists(std::span<const std::uint8_t> gasFile, std::span<const std::uint8_t> materialFile,
               GasMaterialLists& lists) {
    lists.gases.clear();
    for (int i = 0; i < GasCount; ++i) {
        const std::size_t nameAt = GasCodeCount + static_cast<std::size_t>(i) * job::NameLength;
        if (nameAt + job::NameLength > gasFile.size()) {
            break;
        }
        GasEntry gas;
        std::copy_n(gasFile.begin() + static_cast<std::ptrdiff_t>(nameAt), gas.name.size(),
                    gas.name.begin());
        gas.code = i < GasCodeCount ? gasFile[static_cast<std::size_t>(i)] : NoGasCode;
        lists.gases.push_back(gas);
    }

    lists.materials.clear();
    for (std::size_t at = 0; at + MaterialEntrySize <= materialFile.size();
         at += MaterialEntrySize) {
        MaterialBytes bytes;
        std::copy_n(materialFile.begin() + static_cast<std::ptrdiff_t>(at), bytes.size(),
                    bytes.begin());
        lists.materials.push_back(MaterialEntry::FromBytes(bytes));
    }

    return gasFile.size() == GasFileSize && !materialFile.empty() &&
           materialFile.size() % MaterialEntrySize == 0;
}

namespace {

struct EmbeddedLists {
    GasMaterialLists lists;
    bool complete = false;
};

const EmbeddedLists& Embedded() {
    static const EmbeddedLists embedded = [] {
        EmbeddedLists e;
        e.complete = LoadLists(resources::DefGas(), resources::DefMat(), e.lists);
        return e;
    }();
    return embedded;
}

}  // namespace

const GasMaterialLists& Lists() {
    return Embedded().lists;
}

bool LoadLists() {
    return Embedded().complete;
}

bool MaterialApplicable(const JobRecord& record, const MaterialEntry& entry) {
    const int process = record[job::ProcessCode];
    if (IsTig(process)) {
        return entry.pulseFlags == NoPulseData;
    }
    if (!IsValidProcess(process)) {
        return false;
    }
    if (entry.pulseFlags == NoPulseData || entry.permissions == 0) {
        return true;
    }
    return Has(entry.permissions, PermissionFor(process));
}

bool ProcessPermitted(int process, const JobRecord& record) {
    const std::uint8_t permissions = record[job::MaterialPermissions];
    if (record[job::PulseDataFlags] == NoPulseData || permissions == 0) {
        return true;
    }
    return Has(permissions, PermissionFor(process));
}

int MatchMaterial(int process, const MaterialEntry& a, const MaterialEntry& b) {
    if (IsTig(process)) {
        return a.name == b.name ? MatchFull : MatchNone;
    }
    if (process == NoProcess) {
        if (a.characteristic != b.characteristic || BaseValues(a) != BaseValues(b) ||
            a.pulseFlags != b.pulseFlags) {
            return MatchNone;
        }
        if (a.pulseFlags != NoPulseData && (a.pulseSet != b.pulseSet || a.iPulsSet != b.iPulsSet ||
                                            a.permissions != b.permissions)) {
            return MatchNone;
        }
        return MatchData;
    }

    const bool pulseData = a.pulseFlags != NoPulseData;
    bool same = true;
    if (pulseData) {
        const std::uint8_t wanted = a.permissions & PermissionBits;
        same = (b.permissions & wanted) == wanted &&
               (a.permissions & permit::FixedDiameterMask) ==
                   (b.permissions & permit::FixedDiameterMask) &&
               a.pulseFlags == b.pulseFlags;
    }
    if (pulseData && UsesIPulsSet(process, a.pulseFlags)) {
        same = same && a.iPulsSet == b.iPulsSet;
    } else if (pulseData && UsesPulseSet(process, a.pulseFlags)) {
        same = same && a.pulseSet == b.pulseSet;
    } else {
        same = same && a.characteristic == b.characteristic;
    }

    // Only the base values the process uses.
    same = same && a.ignitionCurrent == b.ignitionCurrent &&
           a.ignitionPulseTime == b.ignitionPulseTime;
    const bool pulsed = process == ProcessIPuls || process == ProcessUPuls ||
                        process == ProcessKfPuls || process == ProcessQuillo;
    if (pulsed) {
        same = same && a.downSlope == b.downSlope && a.baseCurrent == b.baseCurrent &&
               a.pulseTime == b.pulseTime;
    }
    if (process == ProcessIPuls || process == ProcessUPuls) {
        same = same && a.upSlope == b.upSlope;
    }
    if (process == ProcessIPuls) {
        same = same && a.pulseCurrent == b.pulseCurrent;
    }
    if (pulsed && process != ProcessIPuls) {
        same = same && a.pulseVoltage == b.pulseVoltage;
    }

    if (!same) {
        return MatchNone;
    }
    return a.name == b.name ? MatchFull : MatchData;
}

MaterialPosition FindMaterial(std::span<const MaterialEntry> list, int process,
                              MaterialEntry& entry) {
    std::optional<std::size_t> firstDataMatch;
    // Positions beyond 126 would read as "none" in byte 164.
    const std::size_t count = std::min<std::size_t>(list.size(), NoMaterialIndex);
    for (std::size_t i = 0; i < count; ++i) {
        const int match = MatchMaterial(process, entry, list[i]);
        if (match == MatchFull) {
            entry = list[i];
            return {true, static_cast<std::uint8_t>(i)};
        }
        if (match == MatchData && !firstDataMatch) {
            firstDataMatch = i;
        }
    }
    if (firstDataMatch) {
        return {true, static_cast<std::uint8_t>(*firstDataMatch)};
    }
    return {};
}

MaterialPosition FindMaterial(int process, MaterialEntry& entry) {
    return FindMaterial(Lists().materials, process, entry);
}

RecordMaterial MaterialFromRecord(std::span<const MaterialEntry> list, const JobRecord& record) {
    const int process = record[job::ProcessCode];
    MaterialEntry e;

    if (IsTig(process)) {
        e.name = NameAt(record, job::TigMaterialName);
    } else if (IsMig(process)) {
        e.name = NameAt(record, job::MaterialName);
        std::copy_n(record.begin() + job::MaterialParams, e.characteristic.size(),
                    e.characteristic.begin());

        if (Has(record[job::Flags175], flags175::MaterialFromList)) {
            BaseValues(e) =
                std::tie(record[job::BaseIgnitionCurrent], record[job::BaseIgnitionPulseTime],
                         record[job::BaseUpSlope], record[job::BaseDownSlope],
                         record[job::BasePulseCurrent], record[job::BaseBaseCurrent],
                         record[job::BaseEndPulseTime], record[job::BasePulseVoltage]);
            const std::uint8_t flags = record[job::PulseDataFlags];
            e.pulseFlags = flags;
            if (flags != NoPulseData) {
                const std::uint8_t permissions = record[job::MaterialPermissions];
                // The record holds the pulse set in place of the characteristic bytes.
                if (UsesIPulsSet(process, flags)) {
                    e.characteristic[0] = 0;
                    e.characteristic[1] = 0;
                    e.iPulsSet.baseCurrentOffset = record[job::MaterialParams];
                    e.iPulsSet.baseCurrentSlope = record[job::MaterialParams + 1];
                    e.permissions = permissions & KeepForIPuls;
                } else if (UsesPulseSet(process, flags)) {
                    e.characteristic.fill(0);
                    e.pulseSet.frequencyOffset = record[job::MaterialParams];
                    e.pulseSet.frequencySlope = {record[job::MaterialParams + 1],
                                                 record[job::MaterialParams + 2]};
                    e.pulseSet.wireSpeedOffset = record[job::MaterialParams + 3];
                    e.pulseSet.baseCurrentOffset = record[job::MaterialParams + 4];
                    e.pulseSet.baseCurrentSlope = record[job::MaterialParams + 5];
                    e.permissions = permissions & KeepForPulseSet;
                } else {
                    e.permissions = permissions & KeepOtherwise;
                }
            }
        } else {
            // Own values: express them at 1.0 mm wire, as the list does. A value above 255
            // (a thin wire with a large value) is kept at 255 rather than wrapped: a process
            // change writes this entry back into the record.
            const DiameterTableValues table = DiameterTable(record);
            const auto at10mm = [&table](int row) {
                return static_cast<std::uint8_t>(
                    std::min<int>(table[row][DiameterColumn10mm], 255));
            };
            e.ignitionCurrent = at10mm(drow::IgnitionCurrent);
            e.ignitionPulseTime = at10mm(drow::IgnitionPulseTime);
            e.upSlope = at10mm(drow::UpSlope);
            e.downSlope = at10mm(drow::DownSlope);
            e.pulseCurrent = at10mm(drow::PulseCurrent);
            e.baseCurrent = at10mm(drow::BaseCurrent);
            e.pulseTime = at10mm(drow::PulseTime);
            e.pulseVoltage = at10mm(drow::PulseVoltage);
        }
    }

    const MaterialPosition found = FindMaterial(list, process, e);
    return {e, found.position};
}

RecordMaterial MaterialFromRecord(const JobRecord& record) {
    return MaterialFromRecord(Lists().materials, record);
}

bool ApplyMaterial(JobRecord& record, const MaterialEntry& entry, int position) {
    if (!MaterialApplicable(record, entry)) {
        return false;
    }
    const int process = record[job::ProcessCode];
    const auto index = static_cast<std::uint8_t>(position);

    if (IsTig(process)) {
        CopyName(entry.name, record, job::TigMaterialName);
        record[job::MaterialIndex] = index;
        record[job::Flags175] &= static_cast<std::uint8_t>(~flags175::MaterialFromList);
        return true;
    }

    CopyName(entry.name, record, job::MaterialName);
    std::copy(entry.characteristic.begin(), entry.characteristic.end(),
              record.begin() + job::MaterialParams);
    std::tie(record[job::BaseIgnitionCurrent], record[job::BaseIgnitionPulseTime],
             record[job::BaseUpSlope], record[job::BaseDownSlope], record[job::BasePulseCurrent],
             record[job::BaseBaseCurrent], record[job::BaseEndPulseTime],
             record[job::BasePulseVoltage]) = BaseValues(entry);
    record[job::PulseDataFlags] = entry.pulseFlags;
    record[job::MaterialPermissions] = 0;

    if (entry.pulseFlags != NoPulseData) {
        record[job::MaterialPermissions] = entry.permissions;
        const std::uint8_t fixedDiameter = entry.permissions & permit::FixedDiameterMask;
        if (fixedDiameter != 0) {
            record[job::WireDiameter] = static_cast<std::uint8_t>(fixedDiameter + 7);
        }
        if (UsesIPulsSet(process, entry.pulseFlags)) {
            record[job::MaterialParams] = entry.iPulsSet.baseCurrentOffset;
            record[job::MaterialParams + 1] = entry.iPulsSet.baseCurrentSlope;
        } else if (UsesPulseSet(process, entry.pulseFlags)) {
            record[job::MaterialParams] = entry.pulseSet.frequencyOffset;
            record[job::MaterialParams + 1] = entry.pulseSet.frequencySlope[0];
            record[job::MaterialParams + 2] = entry.pulseSet.frequencySlope[1];
            record[job::MaterialParams + 3] = entry.pulseSet.wireSpeedOffset;
            record[job::MaterialParams + 4] = entry.pulseSet.baseCurrentOffset;
            record[job::MaterialParams + 5] = entry.pulseSet.baseCurrentSlope;
        }
    }

    record[job::MaterialIndex] = index;
    record[job::Flags175] |= flags175::MaterialFromList;
    ApplyDiameterDefaults(record);
    return true;
}

std::optional<GasEntry> GasFromRecord(const JobRecord& record) {
    const int process = record[job::ProcessCode];
    if (IsTig(process)) {
        return GasEntry{NameAt(record, job::TigGasName), NoGasCode};
    }
    if (IsMig(process)) {
        return GasEntry{NameAt(record, job::MigGasName), record[job::GasCode]};
    }
    return std::nullopt;
}

bool ApplyGas(JobRecord& record, const GasEntry& entry) {
    const int process = record[job::ProcessCode];
    if (IsMig(process) && entry.code <= MaxMigGasCode) {
        CopyName(entry.name, record, job::MigGasName);
        record[job::GasCode] = entry.code;
        const auto code = std::find(GasCodeTable.begin(), GasCodeTable.end(), entry.code);
        if (code != GasCodeTable.end()) {
            record[job::GasIndex] = static_cast<std::uint8_t>(code - GasCodeTable.begin());
        }
        return true;
    }
    if (IsTig(process)) {
        CopyName(entry.name, record, job::TigGasName);
        return true;
    }
    return false;
}

}  // namespace z9
