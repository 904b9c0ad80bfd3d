#pragma once

// The backups the program wrote, by unit, so that they can be found again: a manual backup,
// saved wherever the user chose, is noted in an index file in the automatic backups' folder
// when it is written; the automatic backups are found in that folder by their names.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/files/image_compare.h"

namespace z9 {

inline constexpr char BackupIndexFileName[] = "written-backups.txt";

struct UnitBackup {
    enum class Match { NotCompared, Equal, Differs, Unusable };

    std::string path;
    std::time_t written = 0;  // when the program wrote it
    std::uintmax_t size = 0;  // bytes
    bool automatic = false;   // made before a restore
    Match match = Match::NotCompared;
};

// Notes that a backup of `serial` was written to `path` (absolute) at `when`, in the index in
// `folder` (made when missing). False with the reason in *why.
bool NoteWrittenBackup(const std::string& folder, std::uint16_t serial, const std::string& path,
                       std::time_t when, std::string* why = nullptr);

// Every backup of `serial` the program wrote that is still there: the noted ones that are
// still files of a backup's length, and the automatic ones in `folder` (AutoBackupsOf); newest
// first, then by path. With `unitNow` each file is read and compared with it (Unusable: it is
// no intact backup any more); else NotCompared.
std::vector<UnitBackup> BackupsOfUnit(const std::string& folder, std::uint16_t serial,
                                      const EepromImage* unitNow = nullptr);

// The serial numbers that have a backup in BackupsOfUnit, ascending.
std::vector<std::uint16_t> UnitsWithBackups(const std::string& folder);

}  // namespace z9
