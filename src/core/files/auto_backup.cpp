#include "core/files/auto_backup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <tuple>

#include "core/files/file_system.h"
#include "core/files/job_file.h"
#include "core/files/tagged_file.h"

namespace z9 {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t StampLength = 15;  // "20261215-110203"
// A taken name gets "-2" ... "-1000" before the extension; after that the backup fails.
constexpr long LastNumber = 1000;

std::string Prefix(std::uint16_t serial) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "Z9_%04X_", static_cast<unsigned>(serial));
    return prefix;
}

// The two digits at `at` as a number within [lo, hi], else -1.
int TwoDigits(const std::string& text, std::size_t at, int lo, int hi) {
    const char a = text[at];
    const char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') {
        return -1;
    }
    const int value = (a - '0') * 10 + (b - '0');
    return value >= lo && value <= hi ? value : -1;
}

// Exactly what AutoBackupName writes for some local time: "YYYYMMDD-HHMMSS" (a leap second
// included, as localtime may give one).
bool IsStamp(const std::string& stamp) {
    return stamp.size() == StampLength && stamp.find_first_not_of("0123456789") == 8 &&
           stamp[8] == '-' && stamp.find_first_not_of("0123456789", 9) == std::string::npos &&
           TwoDigits(stamp, 4, 1, 12) >= 0 && TwoDigits(stamp, 6, 1, 31) >= 0 &&
           TwoDigits(stamp, 9, 0, 23) >= 0 && TwoDigits(stamp, 11, 0, 59) >= 0 &&
           TwoDigits(stamp, 13, 0, 60) >= 0;
}

// Orders one unit's names by time, then by the number added for a taken name (none = 1).
// nullopt for any name WriteAutoBackup would not have given a backup of this unit: only those
// may ever be pruned, so a user's own "Z9_0A3F_march-orig.z9b" beside them is safe.
std::optional<std::tuple<std::string, long>> SortKey(const std::string& name,
                                                     const std::string& prefix) {
    const std::string suffix = std::string(".") + BackupFileExtension;
    if (name.size() < prefix.size() + StampLength + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::nullopt;
    }
    const std::string stamp = name.substr(prefix.size(), StampLength);
    const std::string rest = name.substr(prefix.size() + StampLength,
                                         name.size() - prefix.size() - StampLength - suffix.size());
    if (!IsStamp(stamp)) {
        return std::nullopt;
    }
    long number = 1;
    if (!rest.empty()) {
        // "-2" ... "-1000" as std::to_string writes them: no sign, no leading zero.
        if (rest.size() < 2 || rest.size() > 5 || rest[0] != '-' || rest[1] == '0' ||
            rest.find_first_not_of("0123456789", 1) != std::string::npos) {
            return std::nullopt;
        }
        number = std::stol(rest.substr(1));
        if (number < 2 || number > LastNumber) {
            return std::nullopt;
        }
    }
    return std::make_tuple(stamp, number);
}

}  // namespace

std::string AutoBackupName(std::uint16_t serial, const std::tm& local) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return Prefix(serial) + stamp + "." + BackupFileExtension;
}

std::vector<std::string> AutoBackupsOf(const std::string& folder, std::uint16_t serial) {
    const std::string prefix = Prefix(serial);
    std::vector<std::pair<std::tuple<std::string, long>, std::string>> found;
    std::error_code error;
    for (fs::directory_iterator entry(PathFromUtf8(folder), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = Utf8FromPath(entry->path().filename());
        const std::string path = Utf8FromPath(entry->path());
        // The name alone does not make a file ours: a link (even to a backup), a folder, a file
        // of another size or another owner was not written here, and is never pruned.
        std::uintmax_t size = 0;
        if (auto key = SortKey(name, prefix);
            key && IsOwnRegularFile(path, &size) &&
            size == static_cast<std::uintmax_t>(BackupFileLength) + TaggedTrailerSize) {
            found.emplace_back(*key, path);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (auto& [key, path] : found) {
        paths.push_back(std::move(path));
    }
    return paths;
}

std::string WriteAutoBackup(const std::string& folder, std::uint16_t serial,
                            const EepromImage& image, std::time_t now, std::string* why, int keep) {
    // An empty or relative folder would put the unit's contents wherever the program runs.
    if (folder.empty() || !PathFromUtf8(folder).is_absolute()) {
        if (why != nullptr) {
            *why = "no folder for the user's data (" + (folder.empty() ? "none" : folder) + ")";
        }
        return {};
    }
    std::string reason;
    if (!MakePrivateFolder(folder, reason)) {
        if (why != nullptr) {
            *why = reason;
        }
        return {};
    }
    const std::string name = AutoBackupName(serial, LocalTime(now));
    const std::string stem = name.substr(0, name.size() - 1 - std::strlen(BackupFileExtension));
    std::string path;
    // The name is taken first, so no earlier backup is ever replaced; user-only, as the file
    // holds a whole unit.
    for (int number = 1;; ++number) {
        path = Utf8FromPath(PathFromUtf8(folder) /
                            PathFromUtf8(number == 1 ? name
                                                     : stem + "-" + std::to_string(number) + "." +
                                                           BackupFileExtension));
        const NewFile created = CreateNewFile(path, reason);
        if (created == NewFile::Created) {
            break;
        }
        if (created == NewFile::Failed || number >= LastNumber) {
            if (why != nullptr) {
                *why = path + ": " + (created == NewFile::Failed ? reason : "all names taken");
            }
            return {};
        }
    }
    std::error_code ignored;
    if (!WriteTaggedFile(path, image.data(), image.size(), BackupFileTag, &reason)) {
        fs::remove(PathFromUtf8(path), ignored);
        if (why != nullptr) {
            *why = path + ": " + reason;
        }
        return {};
    }
    std::vector<std::string> kept = AutoBackupsOf(folder, serial);
    for (std::size_t index = 0; keep > 0 && index + static_cast<std::size_t>(keep) < kept.size();
         ++index) {
        if (kept[index] != path) {
            fs::remove(PathFromUtf8(kept[index]), ignored);
        }
    }
    return path;
}

}  // namespace z9
