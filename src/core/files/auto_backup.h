#pragma once

// Automatic backups: before a restore overwrites a unit, its EEPROM is kept in a folder of the
// user's data, one file per restore, named with the unit's serial number and the local time.
// Files are never overwritten; the oldest are removed beyond the last AutoBackupKeep per unit.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/files/image_compare.h"

namespace z9 {

inline constexpr int AutoBackupKeep = 20;

// "Z9_0A3F_20261215-110203.z9b" for serial 0x0A3F at 2026-12-15 11:02:03 local time.
std::string AutoBackupName(std::uint16_t serial, const std::tm& local);

// Writes `image` as a backup file into `folder`, an absolute path (made with mode 0700 when
// missing, parents included) under AutoBackupName for `now`; when that name is taken, "-2", "-3",
// ... is added before the extension. Then removes this unit's oldest automatic backups (as
// AutoBackupsOf finds them) beyond `keep`. The path written, or empty with the reason in *why.
std::string WriteAutoBackup(const std::string& folder, std::uint16_t serial,
                            const EepromImage& image, std::time_t now, std::string* why = nullptr,
                            int keep = AutoBackupKeep);

// This unit's automatic backups in `folder`, oldest first: the regular files of the user's own,
// of a backup file's length, under a name WriteAutoBackup gives (AutoBackupName, perhaps with
// "-2" ... "-1000"). Links and everything else are left out, and so never pruned.
std::vector<std::string> AutoBackupsOf(const std::string& folder, std::uint16_t serial);

}  // namespace z9
