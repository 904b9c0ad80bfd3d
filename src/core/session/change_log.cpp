#include "core/session/change_log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "core/files/file_system.h"
#include "core/panel/job_diff.h"

namespace z9 {

namespace {

constexpr int FieldCount = 10;  // a line of an older program; ours may add the pages

std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

std::optional<std::vector<ByteChange>> ParseBytes(std::string_view text) {
    std::vector<ByteChange> bytes;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string one(text.substr(0, end));
        unsigned address = 0;
        unsigned before = 0;
        unsigned after = 0;
        int used = 0;
        if (std::sscanf(one.c_str(), "%4X:%2X>%2X%n", &address, &before, &after, &used) != 3 ||
            used != static_cast<int>(one.size())) {
            return std::nullopt;
        }
        bytes.push_back(
            {address, static_cast<std::uint8_t>(before), static_cast<std::uint8_t>(after)});
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return bytes;
}

std::string PagesText(const std::vector<JobPageBefore>& pages) {
    std::string text;
    for (const JobPageBefore& page : pages) {
        text += (text.empty() ? "" : " ") + std::to_string(page.job) + ':';
        for (const std::uint8_t byte : page.record) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(byte));
            text += hex;
        }
    }
    return text;
}

std::optional<std::vector<JobPageBefore>> ParsePages(std::string_view text) {
    std::vector<JobPageBefore> pages;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view one = text.substr(0, end);
        const std::size_t colon = one.find(':');
        if (colon == std::string_view::npos || one.size() - colon - 1 != 2 * JobRecordSize) {
            return std::nullopt;
        }
        JobPageBefore page;
        const std::string job(one.substr(0, colon));
        char* stop = nullptr;
        page.job = static_cast<int>(std::strtol(job.c_str(), &stop, 10));
        if (job.empty() || *stop != '\0' || page.job < 1 || page.job > JobCount) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < page.record.size(); ++i) {
            const std::string hex(one.substr(colon + 1 + 2 * i, 2));
            page.record[i] = static_cast<std::uint8_t>(std::strtoul(hex.c_str(), &stop, 16));
            if (*stop != '\0' || hex.find_first_of("+- ") != std::string::npos) {
                return std::nullopt;
            }
        }
        pages.push_back(page);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return pages;
}

}  // namespace

std::string ChangeBytesText(const std::vector<ByteChange>& bytes) {
    std::string text;
    for (const ByteChange& byte : bytes) {
        char one[16];
        std::snprintf(one, sizeof one, "%s%04X:%02X>%02X", text.empty() ? "" : " ", byte.address,
                      static_cast<unsigned>(byte.before), static_cast<unsigned>(byte.after));
        text += one;
    }
    return text;
}

std::string ChangeLogFolder(const std::string& dataFolder) {
    return dataFolder.empty() ? std::string() : dataFolder + "/log";
}

bool IsWholeJobOperation(const char* operation) {
    const std::string_view name = operation;
    return name == OperationJobLoad || name == OperationJobCopy || name == OperationJobSwap ||
           name == OperationJobClear;
}

std::string ChangeLogName(std::uint16_t serial) {
    char name[16];
    std::snprintf(name, sizeof name, "Z9_%04X.log", static_cast<unsigned>(serial));
    return name;
}

std::string LocalIsoTime(std::time_t when) {
    const std::tm local = LocalTime(when);
    // The offset from UTC: the local fields read as if they were UTC, less the time itself.
    // (strftime's %z gives a zone name instead on some systems.)
    const long long year = local.tm_year + 1900L - (local.tm_mon < 2 ? 1 : 0);
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long month = local.tm_mon + 1;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + local.tm_mday - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long long days = era * 146097 + dayOfEra - 719468;
    const long long asUtc =
        days * 86400 + local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
    const long long offset = (asUtc - static_cast<long long>(when)) / 60;
    // Real offsets are within a day.
    const int size = static_cast<int>(std::min<long long>(offset < 0 ? -offset : offset, 1439));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', size / 60, size % 60);
    return text;
}

std::string FormatChangeLine(const ChangeEntry& entry) {
    char serial[8];
    std::snprintf(serial, sizeof serial, "%04X", static_cast<unsigned>(entry.serial));
    const std::string job = entry.job > 0 ? std::to_string(entry.job) : "-";
    std::string line = Escaped(entry.time);
    for (const std::string& field :
         {std::string(serial), job, entry.operation, entry.label, entry.phase, entry.before,
          entry.after, ChangeBytesText(entry.bytes), entry.result}) {
        line += '\t';
        line += Escaped(field);
    }
    if (!entry.pages.empty()) {
        // Only then: a line without pages stays as older programs wrote it, and they read it.
        line += '\t' + PagesText(entry.pages);
    }
    return line;
}

std::optional<ChangeEntry> ParseChangeLine(std::string_view line) {
    std::vector<std::string> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(Unescaped(line.substr(0, tab)));
        if (tab == std::string_view::npos) {
            break;
        }
        line.remove_prefix(tab + 1);
    }
    if ((fields.size() != FieldCount && fields.size() != FieldCount + 1) || fields[1].size() != 4) {
        return std::nullopt;
    }
    ChangeEntry entry;
    entry.time = fields[0];
    char* end = nullptr;
    entry.serial = static_cast<std::uint16_t>(std::strtoul(fields[1].c_str(), &end, 16));
    if (*end != '\0') {
        return std::nullopt;
    }
    if (fields[2] != "-") {
        entry.job = static_cast<int>(std::strtol(fields[2].c_str(), &end, 10));
        if (*end != '\0' || entry.job < 1) {
            return std::nullopt;
        }
    }
    entry.operation = fields[3];
    entry.label = fields[4];
    entry.phase = fields[5];
    entry.before = fields[6];
    entry.after = fields[7];
    std::optional<std::vector<ByteChange>> bytes = ParseBytes(fields[8]);
    if (!bytes) {
        return std::nullopt;
    }
    entry.bytes = std::move(*bytes);
    entry.result = fields[9];
    if (fields.size() > FieldCount) {
        std::optional<std::vector<JobPageBefore>> pages = ParsePages(fields[10]);
        if (!pages) {
            return std::nullopt;
        }
        entry.pages = std::move(*pages);
    }
    return entry;
}

std::vector<ChangeEntry> JobChangeEntries(const JobRecord& before, const JobRecord& after,
                                          const ChangeEntry& common, bool metricDisplay) {
    ChangeEntry base = common;
    base.pages = {{common.job, before}};
    std::vector<ChangeEntry> entries;
    std::vector<int> firstBytes;  // of each entry, -1 when it names none
    // Bytes no shown value accounts for go on one line of their own, named by their addresses.
    std::array<bool, JobRecordSize> unshown{};
    std::optional<std::size_t> unshownLine;
    for (const JobDifference& difference : DiffJobs(before, after, metricDisplay)) {
        if (difference.kind == JobDifference::Kind::Byte) {
            unshown[static_cast<std::size_t>(difference.offset)] = true;
            continue;
        }
        ChangeEntry entry = base;
        entry.label = difference.label;
        entry.phase = difference.phase;
        entry.before = difference.before;
        entry.after = difference.after;
        entries.push_back(std::move(entry));
        firstBytes.push_back(difference.offset);
    }
    const bool noValue = entries.empty();
    for (int offset = 0; offset < JobRecordSize; ++offset) {
        const auto at = static_cast<std::size_t>(offset);
        if (before[at] == after[at]) {
            continue;
        }
        // The value whose first byte is the nearest at or below; else the first line.
        std::size_t owner = 0;
        int nearest = -1;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (firstBytes[i] <= offset && firstBytes[i] > nearest) {
                owner = i;
                nearest = firstBytes[i];
            }
        }
        // Bytes that normalise to the same panel are recorded all the same, with the others
        // no value shows.
        if (unshown[at] || noValue) {
            if (!unshownLine) {
                unshownLine = entries.size();
                entries.push_back(base);
                firstBytes.push_back(-1);
            }
            owner = *unshownLine;
        }
        entries[owner].bytes.push_back(
            {JobByteAddress(common.job - 1, offset), before[at], after[at]});
    }
    return entries;
}

std::vector<JobPageBefore> JobPagesBefore(const EepromImage& after,
                                          const std::vector<ByteChange>& bytes) {
    std::vector<JobPageBefore> pages;
    for (const ByteChange& byte : bytes) {
        const int job = JobOfAddress(byte.address);
        if (job == 0) {
            continue;
        }
        auto page = std::find_if(pages.begin(), pages.end(),
                                 [job](const JobPageBefore& p) { return p.job == job; });
        if (page == pages.end()) {
            JobPageBefore fresh;
            fresh.job = job;
            std::copy_n(after.begin() + (job - 1 + FirstJobPage) * JobRecordSize, JobRecordSize,
                        fresh.record.begin());
            pages.push_back(fresh);
            page = pages.end() - 1;
        }
        page->record[byte.address % JobRecordSize] = byte.before;
    }
    std::sort(pages.begin(), pages.end(),
              [](const JobPageBefore& a, const JobPageBefore& b) { return a.job < b.job; });
    return pages;
}

namespace {

// "-5", "+3", "0.5", "-0,25": a number and nothing else, which a spreadsheet reads as that
// number and never as a formula.
bool IsPlainNumber(std::string_view text) {
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        text.remove_prefix(1);
    }
    const std::size_t point = text.find_first_of(".,");
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view("0") : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return digits(whole) && digits(fraction);
}

// A cell that a spreadsheet would take for a formula ("=HYPERLINK(...)" in a job's name, "@",
// "+", "-", or a tab or line break first) gets a leading apostrophe, which spreadsheets take as
// "this is text". A plain number and a lone "-" (the whole unit's job) cannot run anything and
// are left as they are, so that values stay numbers.
std::string SpreadsheetText(const std::string& field) {
    if (field.empty() || std::string_view("=+-@\t\r\n").find(field[0]) == std::string::npos ||
        field == "-" || IsPlainNumber(field)) {
        return field;
    }
    return "'" + field;
}

void AppendCsvField(std::string& out, const std::string& cell, char separator) {
    const std::string field = SpreadsheetText(cell);
    if (field.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

void AppendCsvLine(std::string& out, const std::vector<std::string>& fields, char separator) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        AppendCsvField(out, fields[i], separator);
    }
    out += "\r\n";
}

}  // namespace

std::string SpreadsheetCsv(const std::vector<std::vector<std::string>>& rows, char separator) {
    std::string out = "\xEF\xBB\xBF";
    for (const std::vector<std::string>& row : rows) {
        AppendCsvLine(out, row, separator);
    }
    return out;
}

std::string WithDecimalComma(std::string text) {
    if (IsPlainNumber(text)) {
        std::replace(text.begin(), text.end(), '.', ',');
    }
    return text;
}

std::string ChangeRecordCsv(const std::vector<ChangeEntry>& entries,
                            const std::vector<std::string>& header) {
    std::string out;
    AppendCsvLine(out, header, ',');
    for (const ChangeEntry& entry : entries) {
        char serial[8];
        std::snprintf(serial, sizeof serial, "%04X", unsigned{entry.serial});
        AppendCsvLine(out,
                      {entry.time, serial, entry.job > 0 ? std::to_string(entry.job) : "-",
                       entry.operation, entry.label, entry.phase, entry.before, entry.after,
                       ChangeBytesText(entry.bytes), entry.result},
                      ',');
    }
    return out;
}

std::string ChangeLog::PathFor(std::uint16_t serial) const {
    return folder_ + "/" + ChangeLogName(serial);
}

bool ChangeLog::Append(const std::vector<ChangeEntry>& entries, std::string* why) const {
    if (entries.empty()) {
        return true;
    }
    if (folder_.empty()) {
        if (why != nullptr) {
            *why = "no data folder for the change record";
        }
        return false;
    }
    std::string problem;
    if (!MakePrivateFolder(folder_, problem)) {
        if (why != nullptr) {
            *why = problem;
        }
        return false;
    }
    // One file per unit; the lines of each go in one append each.
    bool ok = true;
    for (std::size_t first = 0; first < entries.size();) {
        const std::uint16_t serial = entries[first].serial;
        std::vector<std::string> lines;
        std::size_t next = first;
        for (; next < entries.size() && entries[next].serial == serial; ++next) {
            lines.push_back(FormatChangeLine(entries[next]) + "\n");
        }
        if (!AppendLines(PathFor(serial), lines, problem)) {
            ok = false;
            if (why != nullptr) {
                *why = PathFor(serial) + ": " + problem;
            }
        }
        first = next;
    }
    return ok;
}

std::vector<ChangeEntry> ReadChangeLog(const std::string& path, std::string* why) {
    std::vector<ChangeEntry> entries;
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) {
        return entries;  // nothing written to this unit yet
    }
    // Binary: a text-mode read on Windows would end at a Ctrl+Z byte that a job's text put
    // into a line, and lose every record after it.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why != nullptr) {
            *why = path + ": " + std::strerror(errno);
        }
        return entries;
    }
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();  // a line ended by an editor on Windows
        }
        if (std::optional<ChangeEntry> entry = ParseChangeLine(line)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

}  // namespace z9
