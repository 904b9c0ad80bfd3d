#pragma once

// Job files (*.z9j) and the names offered for them and for backups (*.z9b). The file layout
// itself is the tagged data file.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "core/model/job_record.h"

namespace z9 {

inline constexpr char JobFileExtension[] = "z9j";
inline constexpr char BackupFileExtension[] = "z9b";

// The job's name: its first text line (bytes 176..195) up to the first NUL, trailing white
// space removed. The bytes are Windows-1252, returned as they are.
std::string JobName(const JobRecord& record);

// A name every file system takes: leading and trailing spaces removed, then each of
// " / < > | * ? : \, every control character 0x01..0x1F and 0x7F, every byte 0x80..0xFF and
// every leading '.' replaced by '_' (no hidden file, no "." or ".."). Spaces, commas,
// semicolons, dots inside the name and all other printable ASCII characters stay. No extension.
std::string MakeFileName(std::string_view text);

// `path` with ".extension" added unless it already ends with it (in any case): a name such as
// "Stahl 1.0 MAG" has a dot but no extension, and without one the open dialog would not list it.
std::string WithExtension(const std::string& path, std::string_view extension);

// "Z9_%04X.Z9B" with the unit's serial number: 0x0A3F gives "Z9_0A3F.Z9B".
std::string DefaultBackupName(std::uint16_t serial);
// The name a backup is offered (desktop) or saved under (z9ctl without a file name): the unit's
// serial number and the local date and time to the minute, so that a second backup of the same
// unit never meets the first: "Z9_0A3F_2027-01-02_1530.z9b".
std::string DatedBackupName(std::uint16_t serial, const std::tm& local);

// The 256 bytes as a job file, saved as WriteTaggedFile saves; false on any error (the file
// that was there stays intact), with the reason in *why when given.
bool SaveJobFile(const std::string& path, const JobRecord& record, std::string* why = nullptr);
// True only for a complete, undamaged job file; record is left unchanged on failure.
bool LoadJobFile(const std::string& path, JobRecord& record);

}  // namespace z9
