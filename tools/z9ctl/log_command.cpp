// z9ctl log: the change record of the units this user wrote to, with either program, oldest
// first, from the files the core's ChangeLog appends to.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "core/files/file_system.h"
#include "core/link/protocol.h"
#include "core/session/change_log.h"
#include "core/session/change_text.h"
#include "json.h"

namespace z9::ctl {

namespace {

namespace fs = std::filesystem;

// The record files to read: the one unit's, or every unit's in the folder.
std::vector<std::string> RecordFiles(const std::string& folder, const Options& options) {
    // With --unit the path is built from the serial number alone and the folder is not searched,
    // so whether that unit has a record at all first shows when the file is read.
    if (options.unit) {
        return {ChangeLog(folder).PathFor(*options.unit)};
    }
    std::vector<std::string> files;
    std::error_code error;
    // With the error code passed in, a folder that does not exist yet gives an empty range instead
    // of an exception, so a user without any records gets an empty log and not a failure.
    for (const auto& item : fs::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        // The name made for serial 0 supplies the expected length, which relies on names being
        // equally long for every serial number. Length, prefix and suffix are tested, but not the
        // characters between them.
        if (name.size() == ChangeLogName(0).size() && name.starts_with("Z9_") &&
            name.ends_with(".log")) {
            files.push_back(item.path().string());
        }
    }
    // Directory order is unspecified. Sorting the paths fixes the order in which records with
    // equal times appear, because the later sort by time is stable.
    std::sort(files.begin(), files.end());
    return files;
}

// Addresses and values become JSON numbers, unlike the stored address:old>new text. The result is
// put into the record with Raw, so it stays a nested array and is not quoted as a string.
JsonValue BytesJson(const std::vector<ByteChange>& bytes) {
    std::vector<JsonValue> items;
    items.reserve(bytes.size());
    for (const ByteChange& byte : bytes) {
        items.push_back(JsonObject()
                            .Number("address", byte.address)
                            .Number("old", byte.before)
                            .Number("new", byte.after)
                            .Json());
    }
    return JsonArray(items);
}

// Reads every chosen file completely, then filters, then merges by time, and prints last. Since
// nothing is printed before all the files are read, a failure leaves standard output empty rather
// than cut short.
int RunLog(const Options& options) {
    if (!options.operands.empty()) {
        Error("log takes no operands");
        return ExitUsage;
    }
    const std::string folder = ChangeLogFolder(UserDataFolder());
    if (folder.empty()) {
        Error("no data folder: neither XDG_DATA_HOME nor HOME is set");
        return ExitFailure;
    }
    std::vector<ChangeEntry> entries;
    for (const std::string& file : RecordFiles(folder, options)) {
        std::string why;
        std::vector<ChangeEntry> read = ReadChangeLog(file, &why);
        // ReadChangeLog reports failure through the text and not through its result, so the text
        // must be declared anew for each file. One unreadable file ends the command, even if
        // others were read.
        if (!why.empty()) {
            Error("cannot read " + why);
            return ExitFailure;
        }
        entries.insert(entries.end(), read.begin(), read.end());
    }
    // Times are compared as text, which works because ISO times run from the largest unit to the
    // smallest. A prefix sorts before anything longer that starts with it: since "2026-12-15"
    // keeps "2026-12-15T00:00:00" and drops "2026-12-14T23:59:59". The job is tested here for JSON
    // alone; the readable output needs a restore's records whole and filters after they are
    // converted.
    std::erase_if(entries, [&options](const ChangeEntry& entry) {
        return (options.json && options.job && entry.job != *options.job) ||
               (!options.since.empty() && entry.time < options.since);
    });
    // Oldest first across units too, as each file is.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ChangeEntry& a, const ChangeEntry& b) { return a.time < b.time; });
    if (options.json) {
        std::vector<JsonValue> items;
        for (const ChangeEntry& entry : entries) {
            JsonObject item;
            item.Text("time", entry.time).Text("serial", SerialNumberText(entry.serial));
            // A job number of 0 stands for a record that belongs to no single job and is written
            // as null, so a script cannot take it for a job.
            entry.job > 0 ? item.Number("job", entry.job) : item.Null("job");
            item.Text("operation", entry.operation)
                .Text("label", entry.label)
                .Text("phase", entry.phase)
                .Text("old", entry.before)
                .Text("new", entry.after)
                .Raw("bytes", BytesJson(entry.bytes))
                .Text("result", entry.result);
            items.push_back(item.Json());
        }
        PrintJson(JsonArray(items));
        return ExitOk;
    }
    // As people read it: a restore's part for the job asked for is that job's too.
    for (const ReadableChange& change : ReadableChanges(entries, !options.imperial)) {
        // This test uses the job of the converted change, not that of the stored entry, which is
        // why the filter above leaves these entries in when --json is absent.
        if (options.job && change.job != *options.job) {
            continue;
        }
        for (const std::string& line : ReadableLines(change)) {
            std::printf("%s\n", line.c_str());
        }
    }
    return ExitOk;
}

}  // namespace

// The option bits listed here are what Main checks before it calls RunLog, so a new option read in
// RunLog has to be added to them too.
std::vector<Command> LogCommands() {
    return {
        {"log", "", OptJob | OptJson | OptUnitSerial | OptSince | OptImperial,
         "print the record of the values written to units",
         "Every value z9ctl or z9tool wrote to a unit is recorded in the unit's file\n"
         "Z9_<S/N>.log in $XDG_DATA_HOME/Z9Tool/log (else ~/.local/share/Z9Tool/log), with\n"
         "the time, the bytes written and the job as it was. Printed oldest first, one change\n"
         "a line: local time, unit, job number and name, operation; below it each value as\n"
         "the panel shows it (\"Wire feed 1 [P2]: 7.5 \u2192 8.0 m/min\"), bytes no shown value\n"
         "holds by address, and, for an operation that did not complete, why. --json gives\n"
         "the lines as stored (ISO times, address:old>new bytes).\n"
         "\n"
         "  --imperial    wire speeds in inch/min\n"
         "  --unit HEX    only this unit (its serial number)\n"
         "  --job N       only job N\n"
         "  --since DATE  only from DATE on (2026-12-15 or 2026-12-15T11:00, local time)\n"
         "  --json        one JSON array of records\n",
         RunLog},
    };
}

}  // namespace z9::ctl
