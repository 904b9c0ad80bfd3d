/*
 * Turns stored change lines into the text a reader sees, in the current language and display unit.
 * ReadableChanges walks the entries in order and sends each line or run of lines down one of four
 * paths: a line that only reports a result, an older restore, older lines with stored texts, or
 * lines that carry the job pages. In the last case values are not taken from the stored texts but
 * worked out again by comparing each page before and after its bytes. ReadableChangesCsv and
 * ReadableLines then lay out the finished changes, one for a spreadsheet and one for a terminal.
 * No state is kept between calls, and a stored text the code does not recognise is passed through
 * as it was written.
 */
#include "core/session/change_text.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/files/file_system.h"
#include "core/files/job_file.h"
#include "core/model/cp1252.h"
#include "core/model/texts.h"
#include "core/panel/format.h"
#include "core/panel/job_diff.h"
#include "core/panel/text_panel.h"

namespace z9 {

namespace {

// `text` with each "%d" or "%s" replaced by the next of `args`, in order.
std::string Filled(TextId id, std::initializer_list<std::string> args) {
    // The search resumes behind each inserted argument, so a job name that itself contains "%s" is
    // not filled in again. With "Job %d (%s)" and {"4", "A%d"} the result is "Job 4 (A%d)".
    // Arguments beyond the last placeholder are dropped, and placeholders beyond the last argument
    // stay in the text.
    std::string text = LoadText(id);
    std::size_t from = 0;
    for (const std::string& arg : args) {
        const std::size_t d = text.find("%d", from);
        const std::size_t s = text.find("%s", from);
        // npos is the largest size_t, so min picks the placeholder that exists when the other kind
        // is absent, and gives npos when neither is left.
        const std::size_t at = std::min(d, s);
        if (at == std::string::npos) {
            break;
        }
        text.replace(at, 2, arg);
        from = at + arg.size();
    }
    return text;
}

std::string OperationText(const std::string& stored) {
    const struct {
        const char* stored;
        TextId text;
    } known[] = {
        {OperationEdit, TextChangeOpEdit},         {OperationJobLoad, TextChangeOpJobLoad},
        {OperationRestore, TextChangeOpRestore},   {OperationUndo, TextChangeOpUndo},
        {OperationRedo, TextChangeOpRedo},         {OperationCorrection, TextChangeOpCorrection},
        {OperationUnitSide, TextChangeOpUnitSide}, {OperationRevert, TextChangeOpRevert},
        {OperationJobCopy, TextChangeOpJobCopy},   {OperationJobSwap, TextChangeOpJobSwap},
        {OperationJobClear, TextChangeOpJobClear},
    };
    // The record holds fixed English texts, which are compared by content. The translation is
    // loaded at each call, so a change of language takes effect without touching the record.
    for (const auto& one : known) {
        if (stored == one.stored) {
            return LoadText(one.text);
        }
    }
    return stored;  // an operation of a newer program: as it wrote it
}

// Other results, including the empty one that means done, are returned as stored.
std::string ResultText(const std::string& stored) {
    return stored == ResultNotConfirmed ? LoadText(TextChangeNotConfirmed) : stored;
}

// "0x0345", "0x0345-0x0348, 0x0350": addresses once, runs as ranges.
std::string AddressesText(std::vector<unsigned> addresses) {
    // Sorting and dropping duplicates come first because the run search below compares each
    // address with its direct neighbour. Callers may therefore pass addresses in any order and
    // more than once.
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    std::string text;
    // Each pass handles one run and moves i behind its end. For 0x0345, 0x0346, 0x0350 the first
    // pass stops with last = 1 and writes "0x0345-0x0346", the second starts at i = 2 and writes
    // "0x0350".
    for (std::size_t i = 0; i < addresses.size();) {
        std::size_t last = i;
        while (last + 1 < addresses.size() && addresses[last + 1] == addresses[last] + 1) {
            ++last;
        }
        char run[32];
        if (last == i) {
            std::snprintf(run, sizeof run, "0x%04X", addresses[i]);
        } else {
            std::snprintf(run, sizeof run, "0x%04X-0x%04X", addresses[i], addresses[last]);
        }
        text += (text.empty() ? "" : ", ") + std::string(run);
        i = last + 1;
    }
    return text;
}

// A value without old and new texts: the addresses are filled into the name, and bytesOnly makes
// Text() return that name alone.
ReadableValue BytesValue(TextId name, const std::vector<unsigned>& addresses) {
    ReadableValue value;
    value.name = Filled(name, {AddressesText(addresses)});
    value.bytesOnly = true;
    return value;
}

std::string ShownText(const std::string& text) {
    // The panel's "-" for a value it does not show, '""' for an empty text.
    return text == "-" ? LoadText(TextChangeNotShown) : text;
}

ReadableValue ValueOf(std::string label, const std::string& phase, const std::string& before,
                      const std::string& after, std::string unit) {
    ReadableValue value;
    // A choice cell that heads its line is named by one of its own states ("Char. (Manual)"):
    // its states alone say what changed.
    if (label != before && label != after) {
        // With label "Wire feed 1" and phase "P2" the name is "Wire feed 1 [P2]". When the label
        // equals the old or new text the name stays empty, and Text() shows just the two states.
        value.name = phase.empty() ? std::move(label) : label + " [" + phase + "]";
    }
    value.before = ShownText(before);
    value.after = ShownText(after);
    value.unit = std::move(unit);
    return value;
}

// The values of one job going from `before` to `after`, named as its panel names them.
std::vector<ReadableValue> JobValues(int job, const JobRecord& before, const JobRecord& after,
                                     bool metricDisplay) {
    std::vector<ReadableValue> values;
    // Addresses of differing bytes that no listed value explains, gathered over the whole job so
    // that they end up in one value at the end of the list.
    std::vector<unsigned> unshown;
    for (const JobDifference& difference : DiffJobs(before, after, metricDisplay)) {
        switch (difference.kind) {
            case JobDifference::Kind::Process:
                values.push_back(ValueOf(LoadText(TextChangeProcess), "", difference.before,
                                         difference.after, ""));
                break;
            case JobDifference::Kind::Value:
                values.push_back(ValueOf(difference.label, difference.phase, difference.before,
                                         difference.after, difference.unit));
                break;
            case JobDifference::Kind::Byte:
                // Jobs count from 1 here but from 0 in JobByteAddress, hence job - 1. The offset
                // within the record becomes an EEPROM address, the form in which the record names
                // bytes.
                unshown.push_back(JobByteAddress(job - 1, difference.offset));
                break;
        }
    }
    // This scan compares the raw records, so a change with differing bytes does not end up without
    // a value. It may add addresses the loop above has already collected; AddressesText removes
    // the doubles. Two equal records give an empty list.
    if (values.empty()) {
        // Bytes that the panel shows alike before and after (an erased slot's, say).
        for (int offset = 0; offset < JobRecordSize; ++offset) {
            const auto at = static_cast<std::size_t>(offset);
            if (before[at] != after[at]) {
                unshown.push_back(JobByteAddress(job - 1, offset));
            }
        }
    }
    if (!unshown.empty()) {
        values.push_back(BytesValue(TextChangeUnshownBytes, unshown));
    }
    return values;
}

std::string JobText(int job, const std::string& name) {
    if (job <= 0) {
        return LoadText(TextChangeUnit);
    }
    return name.empty() ? Filled(TextChangeJob, {std::to_string(job)})
                        : Filled(TextChangeJobNamed, {std::to_string(job), name});
}

// Fills what is common to every kind of change and leaves jobText, jobName, values and bytes to
// the caller. The job is a separate argument because one entry can be split over several jobs, as
// a restore is.
ReadableChange Header(const ChangeEntry& entry, int job) {
    ReadableChange change;
    change.time = ReadableTime(entry.time);
    change.serial = entry.serial;
    change.job = job;
    change.operation = OperationText(entry.operation);
    change.result = ResultText(entry.result);
    return change;
}

// Lines of an older program, which hold their values as texts: shown as they were written.
ReadableChange FromStoredTexts(const ChangeEntry* first, const ChangeEntry* end) {
    ReadableChange change = Header(*first, first->job);
    // The name is left empty because these lines carry no job page to read it from, so the text is
    // the job number alone.
    change.jobText = JobText(change.job, "");
    for (const ChangeEntry* entry = first; entry != end; ++entry) {
        change.bytes.insert(change.bytes.end(), entry->bytes.begin(), entry->bytes.end());
        std::vector<unsigned> addresses;
        for (const ByteChange& byte : entry->bytes) {
            addresses.push_back(byte.address);
        }
        // Two stored forms describe bare bytes: the label "bytes", or a label starting with "byte
        // " whose old value starts with "0x". The second test on the old value keeps a parameter
        // whose label merely starts with "byte " from being taken for one.
        const bool byteLine = entry->label == "bytes" || (entry->label.rfind("byte ", 0) == 0 &&
                                                          entry->before.rfind("0x", 0) == 0);
        // A byte line without addresses falls through to the next branch and is shown by its
        // stored texts. An entry whose label, old and new text are all empty adds no value, though
        // its bytes were already collected above.
        if (byteLine && !addresses.empty()) {
            change.values.push_back(BytesValue(TextChangeUnshownBytes, addresses));
        } else if (!entry->label.empty() || !entry->before.empty() || !entry->after.empty()) {
            const std::string label =
                entry->label == "process" ? LoadText(TextChangeProcess) : entry->label;
            // The unit is empty because a stored line has no field of its own for it; the texts
            // are used as they stand.
            change.values.push_back(ValueOf(label, entry->phase, entry->before, entry->after, ""));
        }
    }
    return change;
}

// An older program's restore: one line of all its bytes, split by job, named by address (the
// jobs as they were are not in it).
void AppendOldRestore(const ChangeEntry& entry, std::vector<ReadableChange>& out) {
    // Runs from 0 to JobCount, which covers every result of JobOfAddress, so each byte lands in
    // exactly one change. The unit's own bytes come first, then the jobs in ascending order; jobs
    // without bytes are skipped.
    for (int job = 0; job <= JobCount; ++job) {
        ReadableChange change = Header(entry, job);
        std::vector<unsigned> addresses;
        for (const ByteChange& byte : entry.bytes) {
            if (JobOfAddress(byte.address) == job) {
                change.bytes.push_back(byte);
                addresses.push_back(byte.address);
            }
        }
        if (addresses.empty()) {
            continue;
        }
        change.jobText = JobText(job, "");
        change.values.push_back(
            BytesValue(job == 0 ? TextChangeUnitBytes : TextChangeWrittenBytes, addresses));
        out.push_back(std::move(change));
    }
}

// Works on its own copy of the page, so the page before stays available for the comparison. Bytes
// of other jobs are ignored, and if an address occurs twice the later byte wins. The remainder by
// JobRecordSize is the offset within the page, since pages start at multiples of that size.
JobRecord Applied(JobRecord record, int job, const std::vector<ByteChange>& bytes) {
    for (const ByteChange& byte : bytes) {
        if (JobOfAddress(byte.address) == job) {
            record[byte.address % JobRecordSize] = byte.after;
        }
    }
    return record;
}

// The changes of lines that carry the pages their bytes went into: one per page, values
// derived from the page before and after; the unit's own pages by address.
void AppendFromPages(const ChangeEntry& first, const std::vector<ByteChange>& bytes,
                     bool metricDisplay, std::vector<ReadableChange>& out) {
    std::vector<unsigned> unitBytes;
    for (const ByteChange& byte : bytes) {
        if (JobOfAddress(byte.address) == 0) {
            unitBytes.push_back(byte.address);
        }
    }
    // The unit's own pages are not among the stored job pages, so there is nothing to derive
    // values from and the change lists addresses.
    if (!unitBytes.empty()) {
        ReadableChange change = Header(first, 0);
        change.jobText = JobText(0, "");
        change.values.push_back(BytesValue(TextChangeUnitBytes, unitBytes));
        for (const ByteChange& byte : bytes) {
            if (JobOfAddress(byte.address) == 0) {
                change.bytes.push_back(byte);
            }
        }
        out.push_back(std::move(change));
    }
    for (const JobPageBefore& page : first.pages) {
        ReadableChange change = Header(first, page.job);
        const JobRecord after = Applied(page.record, page.job, bytes);
        // The name is read from the page after the bytes went in, so a renamed or newly loaded job
        // appears under its new name. It is converted from CP1252 because the rest of the text is
        // UTF-8.
        change.jobName = Cp1252ToUtf8(JobName(after));
        change.jobText = JobText(page.job, change.jobName);
        change.values = JobValues(page.job, page.record, after, metricDisplay);
        for (const ByteChange& byte : bytes) {
            if (JobOfAddress(byte.address) == page.job) {
                change.bytes.push_back(byte);
            }
        }
        out.push_back(std::move(change));
    }
}

// Lines one pass wrote together: the same time, unit, job, operation, result and page before.
bool SamePass(const ChangeEntry& a, const ChangeEntry& b) {
    // Job 0 is excluded, so each line for the whole unit stays a change of its own. Comparing the
    // pages separates passes that share a timestamp, which is exact only to the second: for 7.5 to
    // 8.0 and then 8.0 to 8.5 within one second, the second line's page before already holds 8.0.
    return a.job > 0 && a.time == b.time && a.serial == b.serial && a.job == b.job &&
           a.operation == b.operation && a.result == b.result && a.pages == b.pages;
}

}  // namespace

std::string ReadableValue::Before() const {
    return WithUnit(before, unit);
}

std::string ReadableValue::After() const {
    return WithUnit(after, unit);
}

std::string ReadableValue::Text() const {
    if (bytesOnly) {
        return name;
    }
    // The unit once, after the new value: "7.5 → 8.0 m/min".
    const bool afterHasUnit = After() != after;
    const std::string change =
        (afterHasUnit ? before : Before()) + " \u2192 " + (afterHasUnit ? After() : after);
    return name.empty() ? change : name + ": " + change;
}

std::string ReadableTime(const std::string& isoTime) {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    char sign = 0;
    int offsetHours = 0;
    int offsetMinutes = 0;
    int used = 0;
    // %n is not counted by sscanf, so nine conversions are a full match. It stores how many
    // characters were read, and comparing that with the length rejects trailing text such as
    // fractions of a second.
    if (std::sscanf(isoTime.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d%n", &year, &month, &day,
                    &hour, &minute, &second, &sign, &offsetHours, &offsetMinutes, &used) != 9 ||
        used != static_cast<int>(isoTime.size()) || (sign != '+' && sign != '-')) {
        return isoTime;
    }
    // Days since 1970-01-01 of the civil date (the proleptic Gregorian calendar).
    const long long y = year - (month <= 2 ? 1 : 0);
    // Integer division truncates towards zero; subtracting 399 first makes it round down for
    // negative years, so y = -1 falls in era -1 and yearOfEra stays within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    // Days since 1 March, with March as month 0. For 3 January the month is 10, so (153 * 10 + 2)
    // / 5 = 306, plus 3 - 1 gives 308.
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    // 146097 is the number of days in 400 Gregorian years, and 719468 the days from 0000-03-01 to
    // 1970-01-01. For 2027-01-03: 5 * 146097 + 26 * 365 + 6 - 0 + 308 - 719468 = 20821.
    const long long days =
        era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
    // The offset is how far the written time is ahead of UTC, so it is subtracted below:
    // 07:15:02+01:00 becomes 06:15:02 UTC. The sign applies to hours and minutes together.
    const long long offset = (sign == '-' ? -1 : 1) * (offsetHours * 3600LL + offsetMinutes * 60LL);
    const auto when =
        static_cast<std::time_t>(days * 86400 + hour * 3600LL + minute * 60LL + second - offset);
    // The moment is shown in the reader's time zone, which may differ from the one the line was
    // recorded in.
    const std::tm local = LocalTime(when);
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
        return isoTime;
    }
    const std::string zone = LocalZoneName(local);
    return zone.empty() ? std::string(text) : text + (" " + zone);
}

std::vector<ReadableChange> ReadableChanges(const std::vector<ChangeEntry>& entries,
                                            bool metricDisplay) {
    std::vector<ReadableChange> out;
    // Each branch moves i past what it used. The order of the tests matters: lines for the whole
    // unit without pages are dealt with first, so that FromStoredTexts receives just lines that
    // name a job.
    for (std::size_t i = 0; i < entries.size();) {
        const ChangeEntry& first = entries[i];
        if (first.pages.empty() && first.job == 0 && first.bytes.empty()) {
            // A line that says only how an operation ended.
            ReadableChange change = Header(first, 0);
            change.jobText = JobText(0, "");
            out.push_back(std::move(change));
            ++i;
            continue;
        }
        if (first.pages.empty() && first.job == 0) {
            AppendOldRestore(first, out);
            ++i;
            continue;
        }
        // Only neighbouring lines are joined, which keeps the order of the record. A line for the
        // whole unit that carries pages gets here too and forms a run of one.
        std::size_t next = i + 1;
        while (next < entries.size() && SamePass(first, entries[next])) {
            ++next;
        }
        if (first.pages.empty()) {
            // The end is formed from data() because next may equal the size, where indexing the
            // vector would be undefined.
            out.push_back(FromStoredTexts(&entries[i], entries.data() + next));
        } else {
            // Each line holds just the bytes of its own value, while the page before is the same
            // in all of them. The bytes of the whole run are needed together to build the page
            // after; with one line's bytes the other values would seem unchanged.
            std::vector<ByteChange> bytes;
            for (std::size_t k = i; k < next; ++k) {
                bytes.insert(bytes.end(), entries[k].bytes.begin(), entries[k].bytes.end());
            }
            AppendFromPages(first, bytes, metricDisplay, out);
        }
        i = next;
    }
    return out;
}

std::string ReadableChangesCsv(const std::vector<ReadableChange>& changes, char separator) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header;
    // The order here must match the order of the cells in the row lambda below, as nothing else
    // ties a column to its heading.
    for (const TextId id : {TextColumnTime, TextColumnSerial, TextColumnJob, TextColumnJobName,
                            TextColumnOperation, TextColumnParameter, TextColumnOld, TextColumnNew,
                            TextColumnUnit, TextColumnResult, TextColumnBytes}) {
        header.push_back(LoadText(id));
    }
    rows.push_back(std::move(header));
    for (const ReadableChange& change : changes) {
        char serial[8];
        std::snprintf(serial, sizeof serial, "%04X", static_cast<unsigned>(change.serial));
        const std::string job = change.job > 0 ? std::to_string(change.job) : "-";
        std::string bytes = ChangeBytesText(change.bytes);
        // Values as the locale's spreadsheet reads numbers; names and texts as they are.
        const auto number = [separator](const std::string& text) {
            // With ';' the value "7.5" is written as "7,5". The unit has a column of its own, so
            // before and after are used without it and can still be read as numbers.
            return separator == ';' ? WithDecimalComma(text) : text;
        };
        const auto row = [&](const std::string& parameter, const ReadableValue* value) {
            rows.push_back({change.time, serial, job, change.jobName, change.operation, parameter,
                            value != nullptr ? number(value->before) : "",
                            value != nullptr ? number(value->after) : "",
                            value != nullptr ? value->unit : "", change.result,
                            std::exchange(bytes, std::string())});
        };
        for (const ReadableValue& value : change.values) {
            row(value.name, &value);
        }
        // A change without values, such as a line that only reports a result, still gets one row,
        // with the job text in the parameter column; otherwise its result and bytes would be
        // missing from the export.
        if (change.values.empty()) {
            row(change.jobText, nullptr);
        }
    }
    return SpreadsheetCsv(rows, separator);
}

std::vector<std::string> ReadableLines(const ReadableChange& change) {
    char serial[8];
    std::snprintf(serial, sizeof serial, "%04x", static_cast<unsigned>(change.serial));
    std::vector<std::string> lines;
    // Job names and stored texts can contain control characters. Each line is escaped as a whole
    // before it is added, so a line break inside a name cannot split it on the terminal.
    lines.push_back(EscapeControls(change.time + "  S/N " + serial + "  " + change.jobText + "  " +
                                   change.operation));
    for (const ReadableValue& value : change.values) {
        lines.push_back("  " + EscapeControls(value.Text()));
    }
    if (!change.result.empty()) {
        lines.push_back("  " + EscapeControls(change.result));
    }
    return lines;
}

}  // namespace z9
