/*
 * Merges two records of a unit's backups, an index of noted paths and the automatic files in the
 * same folder, into one sorted list. NoteWrittenBackup appends one line per backup; BackupsOfUnit
 * reads those lines from the last to the first, drops what no longer looks like a backup on disk,
 * then adds the automatic files. UnitsWithBackups gathers candidate serials from both places and
 * keeps those for which BackupsOfUnit returns something. Nothing is cached: every query reads the
 * index and the folder again.
 */
#include "core/files/unit_backups.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>

#include "core/files/auto_backup.h"
#include "core/files/file_system.h"
#include "core/files/tagged_file.h"
#include "core/files/text_fields.h"

namespace z9 {
namespace {

namespace fs = std::filesystem;

// 4096 data bytes plus the 12-byte trailer, 4108 in all; comparing sizes rules out other files
// without reading them.
constexpr std::uintmax_t BackupFileSize =
    static_cast<std::uintmax_t>(BackupFileLength) + TaggedTrailerSize;

std::string IndexPath(const std::string& folder) {
    return Utf8FromPath(PathFromUtf8(folder) / BackupIndexFileName);
}

struct Noted {
    std::uint16_t serial = 0;
    std::time_t when = 0;
    std::string path;
};

// The index's lines "0A3F\t1767400000\t/path/Z9_0A3F_2027-01-02_1530.z9b"; what cannot be
// read is left out.
std::vector<Noted> ReadIndex(const std::string& folder) {
    std::vector<Noted> noted;
    std::ifstream in(PathFromUtf8(IndexPath(folder)), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab1 = line.find('\t');
        // Only the first two tabs separate fields, so a path may itself contain tabs.
        const auto tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) {
            continue;
        }
        const auto serial = SerialField(line.substr(0, tab1));
        const auto when = TimeField(line.substr(tab1 + 1, tab2 - tab1 - 1));
        std::string path = line.substr(tab2 + 1);
        if (!serial || !when || path.empty()) {
            continue;
        }
        noted.push_back({*serial, *when, std::move(path)});
    }
    return noted;
}

// The local time an automatic backup's name carries ("Z9_0A3F_20261215-110203...").
std::time_t AutoBackupTime(const std::string& path) {
    const std::string name = Utf8FromPath(PathFromUtf8(path).filename());
    // Offsets below count from here: in "20261215-110203" the year is at 0, the month at 4, the
    // day at 6, and the hour at 9, past the dash. The name must reach at least to the seconds'
    // offset, since substr throws when it starts beyond the end.
    constexpr std::size_t Stamp = 8;  // after "Z9_0A3F_"
    std::tm local{};
    const auto number = [&](std::size_t at, std::size_t digits) {
        return std::atoi(name.substr(Stamp + at, digits).c_str());
    };
    local.tm_year = number(0, 4) - 1900;
    local.tm_mon = number(4, 2) - 1;
    local.tm_mday = number(6, 2);
    local.tm_hour = number(9, 2);
    local.tm_min = number(11, 2);
    local.tm_sec = number(13, 2);
    // Lets mktime work out whether daylight saving time applied; the zero from the initialiser
    // would declare standard time and shift summer stamps.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

UnitBackup::Match Compare(const std::string& path, const EepromImage& unitNow) {
    std::vector<std::uint8_t> data;
    if (CheckTaggedFile(path, BackupFileLength, BackupFileTag, &data) != FileCheck::Ok) {
        return UnitBackup::Match::Unusable;
    }
    return std::equal(data.begin(), data.end(), unitNow.begin()) ? UnitBackup::Match::Equal
                                                                 : UnitBackup::Match::Differs;
}

}  // namespace

bool NoteWrittenBackup(const std::string& folder, std::uint16_t serial, const std::string& path,
                       std::time_t when, std::string* why) {
    // A line break in the path would split the record in two when ReadIndex reads it back.
    if (path.empty() || path.find_first_of("\r\n") != std::string::npos) {
        if (why != nullptr) {
            *why = "a file name that does not fit on a line";
        }
        return false;
    }
    std::string reason;
    if (folder.empty() || !MakePrivateFolder(folder, reason)) {
        if (why != nullptr) {
            *why = folder.empty() ? std::string("no folder for the user's data") : reason;
        }
        return false;
    }
    // Room for four digits, two tabs, a 64-bit number of up to 20 characters and the terminator:
    // 27 bytes.
    char fields[40];
    std::snprintf(fields, sizeof fields, "%04X\t%lld\t", static_cast<unsigned>(serial),
                  static_cast<long long>(when));
    if (!AppendLines(IndexPath(folder), {fields + path + "\n"}, reason)) {
        if (why != nullptr) {
            *why = reason;
        }
        return false;
    }
    return true;
}

std::vector<UnitBackup> BackupsOfUnit(const std::string& folder, std::uint16_t serial,
                                      const EepromImage* unitNow) {
    std::vector<UnitBackup> backups;
    std::set<std::string> seen;
    const std::vector<Noted> noted = ReadIndex(folder);
    // The newest note of a path tells when it was last written there.
    for (std::size_t at = noted.size(); at-- > 0;) {
        const Noted& note = noted[at];
        std::error_code error;
        const fs::path file = PathFromUtf8(note.path);
        // A path enters the set before its file is tested, so older notes of it are skipped even
        // if the file is gone. When file_size fails it returns the largest value, which never
        // equals the backup size.
        if (note.serial != serial || !seen.insert(note.path).second ||
            !fs::is_regular_file(file, error) || fs::file_size(file, error) != BackupFileSize) {
            continue;
        }
        backups.push_back({note.path, note.when, BackupFileSize, false});
    }
    for (const std::string& path : AutoBackupsOf(folder, serial)) {
        // A path already taken from the index keeps its noted time and is not marked automatic.
        if (seen.insert(path).second) {
            backups.push_back({path, AutoBackupTime(path), BackupFileSize, true});
        }
    }
    std::sort(backups.begin(), backups.end(), [](const UnitBackup& a, const UnitBackup& b) {
        // Paths in the list are distinct, so equal times still give a fixed order.
        return a.written != b.written ? a.written > b.written : a.path < b.path;
    });
    if (unitNow != nullptr) {
        for (UnitBackup& backup : backups) {
            backup.match = Compare(backup.path, *unitNow);
        }
    }
    return backups;
}

std::vector<std::uint16_t> UnitsWithBackups(const std::string& folder) {
    std::set<std::uint16_t> candidates;
    for (const Noted& note : ReadIndex(folder)) {
        candidates.insert(note.serial);
    }
    std::error_code error;
    // The error_code overloads keep a missing or unreadable folder from throwing; the loop then
    // just ends.
    for (fs::directory_iterator entry(PathFromUtf8(folder), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = Utf8FromPath(entry->path().filename());
        // The length test comes first so that index 7 exists; "Z9_0A3F_2026" yields the digits at
        // 3 to 6, serial 0x0A3F.
        if (name.size() > 8 && name.compare(0, 3, "Z9_") == 0 && name[7] == '_') {
            if (const auto serial = SerialField(name.substr(3, 4))) {
                candidates.insert(*serial);
            }
        }
    }
    std::vector<std::uint16_t> units;
    for (const std::uint16_t serial : candidates) {
        // A name or an index line alone proves no usable file, hence the full lookup. The set
        // iterates in ascending order, which the result inherits.
        if (!BackupsOfUnit(folder, serial).empty()) {
            units.push_back(serial);
        }
    }
    return units;
}

}  // namespace z9
