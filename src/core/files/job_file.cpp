#include "core/files/job_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/files/tagged_file.h"

namespace z9 {

namespace {

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsForbidden(unsigned char c) {
    static constexpr std::string_view Reserved = "\"/<>|*?:\\";
    return (c >= 0x01 && c <= 0x1F) || c >= 0x7F ||
           Reserved.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string JobName(const JobRecord& record) {
    const auto begin = record.begin() + job::TextLine1;
    const auto end = std::find(begin, begin + job::TextLineLength, std::uint8_t{0});
    std::string name(begin, end);
    while (!name.empty() && IsWhiteSpace(name.back())) {
        name.pop_back();
    }
    return name;
}

std::string MakeFileName(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::string name(text);
    for (char& c : name) {
        if (IsForbidden(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    // A leading dot would hide the file, and "." or ".." name folders.
    for (std::size_t i = 0; i < name.size() && name[i] == '.'; ++i) {
        name[i] = '_';
    }
    return name;
}

std::string WithExtension(const std::string& path, std::string_view extension) {
    const std::string suffix = "." + std::string(extension);
    if (path.size() > suffix.size()) {
        bool same = true;
        for (std::size_t index = 0; index < suffix.size(); ++index) {
            const char have = path[path.size() - suffix.size() + index];
            const char want = suffix[index];
            same = same && std::tolower(static_cast<unsigned char>(have)) ==
                               std::tolower(static_cast<unsigned char>(want));
        }
        const char before = path[path.size() - suffix.size() - 1];
        if (same && before != '/') {
            return path;
        }
    }
    return path + suffix;
}

std::string DefaultBackupName(std::uint16_t serial) {
    char name[16];
    std::snprintf(name, sizeof name, "Z9_%04X.Z9B", static_cast<unsigned>(serial));
    return name;
}

std::string DatedBackupName(std::uint16_t serial, const std::tm& local) {
    char name[48];
    std::snprintf(name, sizeof name, "Z9_%04X_%04d-%02d-%02d_%02d%02d.%s",
                  static_cast<unsigned>(serial), local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, BackupFileExtension);
    return name;
}

bool SaveJobFile(const std::string& path, const JobRecord& record, std::string* why) {
    return WriteTaggedFile(path, record.data(), record.size(), JobFileTag, why);
}

bool LoadJobFile(const std::string& path, JobRecord& record) {
    JobRecord buffer{};
    if (!ReadTaggedFile(path, buffer.data(), buffer.size(), JobFileTag)) {
        return false;
    }
    record = buffer;
    return true;
}

}  // namespace z9
