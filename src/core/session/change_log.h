#pragma once

// The change record: every value written to a unit, by the desktop program or z9ctl, as one
// tab-separated UTF-8 line in the unit's own file "Z9_<S/N>.log" in the user's data folder.
// The file is created for the user only and only ever appended to, each line with a single
// write(2) on a descriptor opened with O_APPEND, so two programs recording at once never mix
// their lines.
//
// A line's fields, in order: local time (ISO 8601 with the offset), the unit's serial number
// (4 hex digits), the job (1..14, "-" for the whole unit), the operation ("edit", "job load",
// "job copy", "job swap", "job clear", "restore", "undo", "redo", "corrected by the rules on
// reading", "changed on the unit, not by this program"), the parameter's label, its phase, the old
// and the new value as shown, the bytes written ("0345:12>13", address:old>new in hex, separated by
// spaces) and the result ("" when everything asked for was written, else what went wrong).
// Backslash, tab, newline and carriage return inside a field are written as \\, \t, \n and \r.
// A line may carry an eleventh field: the job pages its bytes apply to, as they were before
// ("5:<512 hex digits>", separated by spaces), from which the readable form names the job and its
// values in the reader's language and unit; lines of older programs lack it.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/image_compare.h"
#include "core/model/job_record.h"

namespace z9 {

// Where the change record lives inside a data folder (the desktop passes Qt's, z9ctl the
// same folder from UserDataFolder in core/files/file_system.h).
std::string ChangeLogFolder(const std::string& dataFolder);
// "Z9_0A3F.log".
std::string ChangeLogName(std::uint16_t serial);

struct ByteChange {
    unsigned address = 0;
    std::uint8_t before = 0;
    std::uint8_t after = 0;
    bool operator==(const ByteChange&) const = default;
};

// A job page as it was before a line's bytes went in.
struct JobPageBefore {
    int job = 0;  // 1..14
    JobRecord record{};
    bool operator==(const JobPageBefore&) const = default;
};

struct ChangeEntry {
    std::string time;  // ISO 8601, local, with the offset: "2026-12-15T11:02:03+01:00"
    std::uint16_t serial = 0;
    int job = 0;  // 1..14; 0 for the whole unit
    std::string operation;
    std::string label;
    std::string phase;
    std::string before;
    std::string after;
    std::vector<ByteChange> bytes;
    std::string result;                // empty: done
    std::vector<JobPageBefore> pages;  // empty in lines of older programs
    bool operator==(const ChangeEntry&) const = default;
};

inline constexpr const char* OperationEdit = "edit";
inline constexpr const char* OperationJobLoad = "job load";
inline constexpr const char* OperationRestore = "restore";
inline constexpr const char* OperationUndo = "undo";
inline constexpr const char* OperationRedo = "redo";
// A slot operation: a job copied into the slot, two slots swapped, a slot cleared.
inline constexpr const char* OperationJobCopy = "job copy";
inline constexpr const char* OperationJobSwap = "job swap";
inline constexpr const char* OperationJobClear = "job clear";
// Operations that put a whole record into the slot, as a job load does.
bool IsWholeJobOperation(const char* operation);
// Bytes of an erased or unknown record that the rules set when the job was read, written with
// the next pass.
inline constexpr const char* OperationCorrection = "corrected by the rules on reading";
// Bytes the unit changed by itself (at its own panel, or another program) and that a pass
// found and took into the panel: nothing was written, the bytes are the unit's change.
inline constexpr const char* OperationUnitSide = "changed on the unit, not by this program";
// An edit whose value had already gone to the unit, put back by Escape in the editor.
inline constexpr const char* OperationRevert = "edit taken back (Escape)";
// The result of a line whose bytes were sent without an answer that no later read settled.
inline constexpr const char* ResultNotConfirmed =
    "not confirmed: the unit may or may not hold these bytes";

// "0345:12>13 0346:00>01": bytes as a line holds them.
std::string ChangeBytesText(const std::vector<ByteChange>& bytes);

// "2026-12-15T11:02:03+01:00" for `when` in the local time zone.
std::string LocalIsoTime(std::time_t when);

// One line without its newline, and back; nullopt for a line that is not a record.
std::string FormatChangeLine(const ChangeEntry& entry);
std::optional<ChangeEntry> ParseChangeLine(std::string_view line);

// The lines for one job page going from `before` to `after` on the unit, each a copy of
// `common` (time, unit, job 1..14, operation, result): one per value that differs as the panel
// shows it, with its label, phase, old and new text (see DiffJobs), and the bytes changed for
// it (a value owns the bytes from its first byte up to the next listed value's). Bytes no
// shown value accounts for get lines of their own.
std::vector<ChangeEntry> JobChangeEntries(const JobRecord& before, const JobRecord& after,
                                          const ChangeEntry& common, bool metricDisplay);

// The job (1..14) whose page holds EEPROM `address`; 0 for the unit's own pages 0 and 1.
inline int JobOfAddress(unsigned address) {
    const int job = static_cast<int>(address / JobRecordSize) - FirstJobPage + 1;
    return job >= 1 && job <= JobCount ? job : 0;
}

// The job pages that `bytes` (addresses in the whole EEPROM) change, as they were before: the
// pages of `after` with each byte's old value put back. Pages 0 and 1 are no job's.
std::vector<JobPageBefore> JobPagesBefore(const EepromImage& after,
                                          const std::vector<ByteChange>& bytes);

// The recorder the unit session writes through; it only appends.
class ChangeLog {
public:
    // Files go into `folder` (made with mode 0700 when missing, parents included).
    explicit ChangeLog(std::string folder) : folder_(std::move(folder)) {}

    const std::string& Folder() const { return folder_; }
    std::string PathFor(std::uint16_t serial) const;
    // Appends one line per entry to the file of entry.serial (created with mode 0600). False
    // with the reason in *why when a line could not be written whole; the rest are still tried.
    bool Append(const std::vector<ChangeEntry>& entries, std::string* why = nullptr) const;

private:
    std::string folder_;
};

// Rows for a spreadsheet: UTF-8 with its byte order mark first (spreadsheets take a file
// without one for the system's 8-bit code page), fields separated by `separator` (',' or ';',
// the one a spreadsheet of the user's locale splits at), quoted as RFC 4180 where they hold a
// separator, a quote or a line break, lines ended by CR LF; formula-like cells as below.
std::string SpreadsheetCsv(const std::vector<std::vector<std::string>>& rows, char separator);
// "-8,5" for "-8.5": a plain number as a spreadsheet of a decimal-comma locale reads it (not
// as a text or a date); any other text as it is.
std::string WithDecimalComma(std::string text);

// The records as CSV (RFC 4180: a header line, fields quoted where they hold a comma, a quote
// or a line break, lines ended by CR LF), for a spreadsheet or a quality system. `header`
// names the ten fields in the order a line holds them. A cell that a spreadsheet would run as
// a formula (first character = + - @, tab, CR or LF) starts with an apostrophe; plain numbers
// ("-0.5") and a lone "-" stay as they are. The record file itself is never changed so.
std::string ChangeRecordCsv(const std::vector<ChangeEntry>& entries,
                            const std::vector<std::string>& header);

// The records of the unit's file, oldest first; lines that are not records are skipped.
// Empty (and *why set) when the file cannot be read; a missing file is no record, no error.
std::vector<ChangeEntry> ReadChangeLog(const std::string& path, std::string* why = nullptr);

}  // namespace z9
