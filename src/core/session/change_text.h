#pragma once

// The change record as people read it, in the current language and display unit, derived from
// the lines as stored (which keep ISO times and bytes): the Changes window, its CSV export and
// `z9ctl log` all show this form.

#include <cstdint>
#include <string>
#include <vector>

#include "core/session/change_log.h"

namespace z9 {

// One changed value: "Wire feed 1 [P2]: 7.5 → 8.0 m/min".
struct ReadableValue {
    std::string name;    // "Wire feed 1 [P2]", "Process", "Unit settings (0x0010)"; empty
                         // for a choice cell that names its line by its own state
    std::string before;  // as the panel shows it; "not shown" when it did not show the value
    std::string after;
    std::string unit;        // "m/min", or empty
    bool bytesOnly = false;  // bytes no shown value holds: the name says it all

    std::string Before() const;  // with the unit: "7.5 m/min"
    std::string After() const;
    std::string Text() const;
};

// One operation on one job (or on the unit's own settings), as one or more stored lines hold it.
struct ReadableChange {
    std::string time;  // local, with the system's zone name: "2027-01-03 07:15:02 CET"
    std::uint16_t serial = 0;
    int job = 0;          // 1..14; 0: the unit's own pages
    std::string jobName;  // the job's name as it was, UTF-8; empty when not known
    std::string jobText;  // "Job 4 (Stahl 1.2 CO2)", "Job 4", or the unit's settings
    std::string operation;
    std::vector<ReadableValue> values;
    std::string result;             // empty: done
    std::vector<ByteChange> bytes;  // every byte the lines recorded, as stored
};

// "2027-01-03 07:15:02 CET" for a stored "2027-01-03T06:15:02+00:00"; a text that is not such
// a time is returned as it is.
std::string ReadableTime(const std::string& isoTime);

// The stored lines, oldest first, as changes: the lines of one pass over a job are one change;
// a restore is one change per job it wrote (and one for the unit's settings). Values are
// named and formatted as the panel shows them, in metric or imperial units.
std::vector<ReadableChange> ReadableChanges(const std::vector<ChangeEntry>& entries,
                                            bool metricDisplay);

// The changes for a spreadsheet (SpreadsheetCsv), one row per value after a header in the
// current language: time, S/N, job, job name, operation, parameter, old, new, unit, result,
// and the bytes as stored (on a change's first row). With ';' as `separator` old and new values
// that are plain numbers get a decimal comma: the locales whose spreadsheets split at ';' read
// numbers so.
std::string ReadableChangesCsv(const std::vector<ReadableChange>& changes, char separator);

// "2027-01-03 07:15:02 CET  S/N 0a3f  Job 2 (Stahl 1.2 CO2)  Edit", then one line per value
// indented by two blanks, and the result if any; control characters escaped for a terminal.
std::vector<std::string> ReadableLines(const ReadableChange& change);

}  // namespace z9
