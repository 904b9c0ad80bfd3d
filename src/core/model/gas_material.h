#pragma once

// The gas and material lists the unit knows (resources DEFGAS.BIN and DEFMAT.BIN), and the
// mapping between a list entry and the job record: a MIG job spreads its material over bytes
// 1..6, 136..143, 151..159, 164, 165 and byte 175 bit 6, and its gas over bytes 0, 128..135 and
// 166; a TIG job keeps only a material name (0..7) and a gas name (112..119).
//
// Names are 8-byte Windows-1252 fields, blank-padded, without terminator; they are kept as the
// bytes they are. NameText gives the text the editors compare.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/job_record.h"

namespace z9 {

using EntryName = std::array<std::uint8_t, job::NameLength>;

// The name up to the first NUL with trailing blanks removed.
std::string NameText(const EntryName& name);
// text blank-padded (or cut) to 8 bytes.
EntryName MakeName(std::string_view text);

// ---- Gas list ----

inline constexpr int GasFileSize = 80;  // 8 codes, then 9 names
inline constexpr int GasCount = 9;
inline constexpr int GasCodeCount = 8;  // the ninth name has no code in the file
// The code of a gas a MIG process cannot take ("100%He", the ninth entry); also the code
// GasFromRecord reports for a TIG job.
inline constexpr std::uint8_t NoGasCode = 255;
// ApplyGas refuses higher codes for MIG processes.
inline constexpr std::uint8_t MaxMigGasCode = 250;
// Job byte 166 holds the position of the job's gas code (byte 0) in this table.
inline constexpr std::array<std::uint8_t, GasCodeCount> GasCodeTable = {0, 4, 5, 6, 7, 8, 12, 16};

struct GasEntry {
    EntryName name{};
    std::uint8_t code = NoGasCode;

    bool operator==(const GasEntry&) const = default;
};

// ---- Material list ----

inline constexpr int MaterialEntrySize = 32;
using MaterialBytes = std::array<std::uint8_t, MaterialEntrySize>;

// One material: its name, characteristic, base values at 1.0 mm wire, pulse data and
// permissions. The members lie in file order, one byte each; the comments give the entry byte
// and the MIG job byte it maps to.
struct MaterialEntry {
    EntryName name{};                              // 0..7    -> 136..143 (TIG: 0..7)
    std::array<std::uint8_t, 6> characteristic{};  // 8..13   -> 1..6
    std::uint8_t ignitionCurrent = 0;              // 14      -> 151
    std::uint8_t ignitionPulseTime = 0;            // 15      -> 152
    std::uint8_t upSlope = 0;                      // 16      -> 153
    std::uint8_t downSlope = 0;                    // 17      -> 154
    std::uint8_t pulseCurrent = 0;                 // 18      -> 155
    std::uint8_t baseCurrent = 0;                  // 19      -> 156
    std::uint8_t pulseTime = 0;                    // 20      -> 157 (also the end pulse time)
    std::uint8_t pulseVoltage = 0;                 // 21      -> 158
    // NoPulseData, or the bits of namespace pulse (job_record.h).
    std::uint8_t pulseFlags = 0;  // 22      -> 159
    // Pulse set of processes 4, 5 and 8 (pulse::ForProcess4, pulse::ForProcess5And8); replaces
    // the characteristic in job bytes 1..6.
    struct PulseSet {
        std::uint8_t frequencyOffset = 0;              // 23     -> 1
        std::array<std::uint8_t, 2> frequencySlope{};  // 24..25 -> 2..3, little-endian
        std::uint8_t wireSpeedOffset = 0;              // 26     -> 4
        std::uint8_t baseCurrentOffset = 0;            // 27     -> 5
        std::uint8_t baseCurrentSlope = 0;             // 28     -> 6
        bool operator==(const PulseSet&) const = default;
    } pulseSet;
    // Pulse set of process 0 (pulse::ForProcess0); replaces job bytes 1 and 2.
    struct IPulsSet {
        std::uint8_t baseCurrentOffset = 0;  // 29 -> 1
        std::uint8_t baseCurrentSlope = 0;   // 30 -> 2
        bool operator==(const IPulsSet&) const = default;
    } iPulsSet;
    // The bits of namespace permit (job_record.h); 0 = no restriction.
    std::uint8_t permissions = 0;  // 31 -> 165

    bool operator==(const MaterialEntry&) const = default;

    static MaterialEntry FromBytes(const MaterialBytes& bytes);
    MaterialBytes ToBytes() const;
};

// ---- Loading ----

struct GasMaterialLists {
    std::vector<GasEntry> gases;
    std::vector<MaterialEntry> materials;
};

// Builds the lists from the two files' bytes: the gas list from the 8 codes and the 9 names
// (the ninth gets NoGasCode), the material list from size / 32 entries. Damaged data never
// reads out of bounds: a short gas file yields only the gases whose name is complete, a partial
// last material entry is dropped. Returns false unless both files had their exact format
// (80 bytes; a non-zero multiple of 32), but fills `lists` in either case.
bool LoadLists(std::span<const std::uint8_t> gasFile, std::span<const std::uint8_t> materialFile,
               GasMaterialLists& lists);

// The process-wide lists, built once from the embedded DEFGAS.BIN and DEFMAT.BIN on first use
// and alive for the whole run.
const GasMaterialLists& Lists();
// Builds the process-wide lists at start-up; false when an embedded file was damaged (the lists
// then hold what could be read).
bool LoadLists();

// ---- Material and the job record ----

// May the entry be chosen for the record's process (job byte 14)? TIG takes only entries
// without pulse data; MIG entries with pulse data and permissions need the process's bit.
bool MaterialApplicable(const JobRecord& record, const MaterialEntry& entry);

// Does the record's current material (bytes 159, 165) permit the process? Offers processes in
// the process choice; TIG processes are refused once the material restricts them.
bool ProcessPermitted(int process, const JobRecord& record);

inline constexpr int MatchNone = 0;
inline constexpr int MatchData = 1;  // same data, different name
inline constexpr int MatchFull = 2;  // same data and name

// Compares the entry `a` taken from a record (or chosen by the user) with the list entry `b` as
// far as the process uses the data: MatchNone, MatchData or MatchFull. TIG compares names only;
// process NoProcess compares the data only and never gives MatchFull.
int MatchMaterial(int process, const MaterialEntry& a, const MaterialEntry& b);

struct MaterialPosition {
    bool found = false;
    std::uint8_t position = NoMaterialIndex;
};

// Walks the list: the first full match replaces `entry` and is returned; failing that the first
// data match is returned with `entry` unchanged; otherwise not found and NoMaterialIndex.
// Only the first 127 positions are searched: byte 164 reads 127 as "none".
MaterialPosition FindMaterial(std::span<const MaterialEntry> list, int process,
                              MaterialEntry& entry);
// The same on the process-wide material list.
MaterialPosition FindMaterial(int process, MaterialEntry& entry);

struct RecordMaterial {
    MaterialEntry entry;
    std::uint8_t position = NoMaterialIndex;  // list position, NoMaterialIndex = none
};

// The record's current material as an entry and its position in the list (job byte 164 is not
// consulted). On a full match the entry is the list's own.
RecordMaterial MaterialFromRecord(std::span<const MaterialEntry> list, const JobRecord& record);
RecordMaterial MaterialFromRecord(const JobRecord& record);

// Writes the entry into the record and records `position` in byte 164; for MIG processes it
// also fixes the diameter the material demands and applies the diameter defaults. Returns false
// and leaves the record unchanged when the entry is not applicable.
bool ApplyMaterial(JobRecord& record, const MaterialEntry& entry, int position);

// ---- Gas and the job record ----

// The record's gas: TIG its name with NoGasCode, MIG its name and code (byte 0); nothing for a
// record without a valid process.
std::optional<GasEntry> GasFromRecord(const JobRecord& record);

// Writes the gas into the record. MIG takes codes up to MaxMigGasCode (name, byte 0, and
// byte 166 when the code is in GasCodeTable); TIG takes the name of any gas. Returns false and
// leaves the record unchanged otherwise.
bool ApplyGas(JobRecord& record, const GasEntry& entry);

}  // namespace z9
