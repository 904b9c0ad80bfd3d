// The commands that read job and backup files and show them as the panel would.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "cli.h"
#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "core/link/protocol.h"
#include "core/model/cp1252.h"
#include "core/model/panel_model.h"
#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/panel/format.h"
#include "core/panel/job_diff.h"
#include "core/panel/text_panel.h"
#include "core/session/cause_texts.h"
#include "json.h"

namespace z9::ctl {

namespace {

// The job of a job file, or job N of a backup file; "-" reads standard input.
std::optional<JobRecord> ReadJob(const std::string& path, std::optional<int> job) {
    const std::string name = IsStdio(path) ? "standard input" : "'" + path + "'";
    std::vector<std::uint8_t> data;
    // A job number makes this a backup read only: a plain job file given with --job fails the
    // check here and is not tried as a job file.
    if (job) {
        const FileCheck check = ReadTagged(path, BackupFileLength, BackupFileTag, &data);
        if (check != FileCheck::Ok) {
            Error(name + ": " + FileCheckText(check, BackupFileTag, MessageLanguage()));
            return std::nullopt;
        }
        JobRecord record;
        // Each job starts on a page of its own, so job 1 is at page FirstJobPage and job 3 two
        // pages later. Only the first JobRecordSize bytes of the page are taken. The number is not
        // checked here: callers must pass one within 1..14, or the iterator leaves the data.
        const auto first = data.begin() + (FirstJobPage + *job - 1) * PageSize;
        std::copy(first, first + JobRecordSize, record.begin());
        return record;
    }
    const FileCheck asJob = ReadTagged(path, JobFileLength, JobFileTag, &data);
    if (asJob == FileCheck::Ok) {
        // std::copy checks no bounds, so JobFileLength must not exceed the size of a JobRecord.
        JobRecord record{};
        std::copy(data.begin(), data.end(), record.begin());
        return record;
    }
    // This read only chooses the message, hence no buffer. The result kept in asJob is what gets
    // reported when the file is no backup either.
    if (ReadTagged(path, BackupFileLength, BackupFileTag, nullptr) == FileCheck::Ok) {
        Error(name + " is a backup file: choose one of its jobs with --job N");
    } else {
        Error(name + ": " + FileCheckText(asJob, JobFileTag, MessageLanguage()));
    }
    return std::nullopt;
}

// The record as the panel holds it after loading: normalised, rules applied.
void LoadIntoModel(PanelModel& model, JobRecord record) {
    // The record came by value, so whatever the model writes through this pointer stays out of the
    // caller's copy.
    model.LoadRecord(&record);
}

// Settles what the operand means before reading anything: a job of the unit goes to ShowUnitJob,
// everything else to ReadJob as a path or standard input. Malformed operands end with ExitUsage,
// unreadable files with ExitFailure.
int RunShow(const Options& options) {
    if (options.operands.size() != 1) {
        Error("job show needs one file");
        return ExitUsage;
    }
    // "unit:N" always means the unit's job N; a bare 1..14 does too unless such a file exists.
    const std::string& operand = options.operands[0];
    const bool unitForm = operand.starts_with("unit:");
    // "unit:3" and "3" both give 3; "unit:15" and "15" give nothing. Only the prefixed form is
    // refused at once, as "15" may still be a file's name.
    const auto unitJob = ParseNumber(unitForm ? operand.substr(5) : operand, 1, JobCount);
    if (unitForm && !unitJob) {
        Error("bad job number in '" + operand + "' (1..14)");
        return ExitUsage;
    }
    const bool exists = IsStdio(operand) || Exists(operand);
    // A bare number out of range, such as "0" or "15", that names no file is reported as a bad job
    // number; otherwise ReadJob would take it for a path.
    if (!unitForm && !unitJob && !exists && ParseNumber(operand, 0, 999999999)) {
        Error("bad job number '" + operand + "' (1..14)");
        return ExitUsage;
    }
    if (unitJob && (unitForm || !exists)) {
        // The operand has already named the job, so a second number from --job is refused.
        if (options.job) {
            Error("--job applies to backup files only");
            return ExitUsage;
        }
        return ShowUnitJob(options, *unitJob);
    }
    const auto record = ReadJob(operand, options.job);
    if (!record) {
        return ExitFailure;
    }
    PanelModel model;
    model.SetMetricDisplay(!options.imperial);
    LoadIntoModel(model, *record);
    // Without --job the number is 0, which PrintPanel writes as null in JSON.
    PrintPanel(model, options, options.job.value_or(0));
    return ExitOk;
}

int RunNormalise(const Options& options) {
    if (options.operands.size() != 2) {
        Error("job normalise needs an input and an output file");
        return ExitUsage;
    }
    const std::string& path = options.operands[1];
    // Checked before the input is read, so a refusal costs no work. Exists is false for "-", so
    // standard output needs no --force.
    if (!options.force && Exists(path)) {
        Error(path + " exists (use --force to replace it)");
        return ExitFailure;
    }
    const auto record = ReadJob(options.operands[0], options.job);
    if (!record) {
        return ExitFailure;
    }
    PanelModel model;
    // The model does the normalising: the record goes in as read and comes out as the panel holds
    // it. The output is tagged as a job file even when the input was a backup.
    LoadIntoModel(model, *record);
    JobRecord out{};
    model.CopyCurrentRecord(out.data(), out.size());
    return WriteOutput(path, TaggedBytes(out.data(), out.size(), JobFileTag)) ? ExitOk
                                                                              : ExitFailure;
}

// The shown value rows, named as diff names them.
JsonValue RowsJson(const PanelModel& model) {
    // names, Rows() and RowState share one index, so RowNames must not return more entries than
    // there are rows.
    const std::vector<RowName> names = RowNames(model);
    std::vector<JsonValue> rows;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::uint32_t state = model.RowState(static_cast<int>(i));
        if (names[i].label.empty() || (state & RowStateShown) == 0) {
            continue;
        }
        std::string value = FormatRowValue(model.Rows()[i], model.Record(), model.ProcessCode(),
                                           model.MetricDisplay());
        // Drops the padding: "12.5  " is cut from index 4. For a blank value find_last_not_of
        // gives npos, and npos + 1 wraps to 0, which erases it all.
        value.erase(value.find_last_not_of(' ') + 1);
        rows.push_back(JsonObject()
                           .Text("label", names[i].label)
                           .Text("phase", names[i].phase)
                           .Text("value", value)
                           .Text("unit", names[i].unit)
                           .Flag("editable", (state & RowStateEditable) != 0)
                           .Flag("greyed", (state & RowStateGreyed) != 0)
                           .Json());
    }
    return JsonArray(rows);
}

// The process as its panel names it.
std::string ProcessName(const PanelModel& model) {
    // The first row whose type chooses a MIG or TIG process gives the name, whether or not that
    // row is shown; with no such row the name is empty.
    for (std::size_t i = 0; i < model.Rows().size(); ++i) {
        const Choice choice = TypeOf(model.Rows()[i].type()).choice;
        if (choice == Choice::MigProcess || choice == Choice::TigProcess) {
            return FormatRowValue(model.Rows()[i], model.Record(), model.ProcessCode(),
                                  model.MetricDisplay());
        }
    }
    return {};
}

}  // namespace

void PrintPanel(const PanelModel& model, const Options& options, int job) {
    if (!options.json) {
        for (const auto& line : RenderPanelText(model)) {
            std::printf("%s\n", line.c_str());
        }
        return;
    }
    JsonObject document;
    // Both branches write the key, so "job" is always present, and first, because the object keeps
    // insertion order.
    job > 0 ? document.Number("job", job) : document.Null("job");
    // The name must be converted before Text sees it: a lone CP1252 byte such as 0xFC is not valid
    // UTF-8 and would become U+FFFD.
    PrintJson(document.Text("name", Cp1252ToUtf8(JobName(model.Record())))
                  .Text("process", ProcessName(model))
                  .Number("processCode", model.ProcessCode())
                  .Raw("rows", RowsJson(model))
                  .Json());
}

std::vector<Command> JobCommands() {
    // The fields follow the order of Command. Only job show takes OptUnit, since job normalise
    // never talks to the unit.
    return {
        {"job show", "FILE|N|-", OptImperial | OptLang | OptJob | OptUnit | OptJson,
         "show a job file, job N of a backup, or job N of the unit as the panel shows it",
         "Loads the job exactly as the panel does (normalised, rules applied) and prints\n"
         "one line per panel line with the shown cells in grid order. Greyed values are in\n"
         "parentheses, values that the rules changed on loading are marked with '*'.\n"
         "--imperial shows wire speeds in inch/min, --lang chooses German or English.\n"
         "The operand unit:N (or a bare N = 1..14 when no file of that name exists) shows\n"
         "job N read from the unit. --json writes the job number, name, process and the\n"
         "shown values (label, phase, value, unit, editable, greyed) as one document.\n",
         RunShow},
        {"job normalise", "IN OUT", OptJob | OptForce,
         "write a job as the panel would write it back to the unit",
         "Reads IN (a job file, or job N of a backup with --job N), loads it as the panel\n"
         "does and writes the resulting record to the job file OUT. An existing OUT is\n"
         "replaced only with --force.\n",
         RunNormalise},
    };
}

}  // namespace z9::ctl
