// The desktop's job overview and Find on the command line: every slot of a unit or a file at a
// glance, and every value that matches a text. A unit is read as a backup reads it.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli.h"
#include "core/files/document_file.h"
#include "core/model/texts.h"
#include "core/panel/text_panel.h"
#include "core/session/cause_texts.h"
#include "core/session/job_overview.h"
#include "json.h"

namespace z9::ctl {

namespace {

// What either command works on. The image starts zeroed and count starts at JobCount, so a unit's
// image needs no count set; a file overrides it. Both are handed on together because the image
// alone does not tell how many of its slots belong to the source.
struct Jobs {
    EepromImage image{};
    int count = JobCount;  // a job file has one
};

// The unit's EEPROM (no operand, or "unit"), or a backup or job file.
std::optional<Jobs> ReadJobs(const Options& options, const std::string& operand) {
    // Failures are printed inside ReadJobs or the functions it calls, so the commands answer
    // nullopt with ExitFailure and add no message of their own.
    Jobs jobs;
    if (operand.empty() || operand == "unit") {
        std::optional<EepromImage> image = ReadUnitEeprom(options);
        if (!image) {
            return std::nullopt;
        }
        jobs.image = *image;
        return jobs;
    }
    DocumentFile document;
    // Passed by address, so the open can change which kind of file the message is about; the text
    // below must therefore use the value left after the call, not JobFileTag.
    std::int32_t causeTag = JobFileTag;
    const FileCheck check = OpenDocumentFile(operand, document, &causeTag);
    if (check != FileCheck::Ok) {
        Error("'" + operand + "': " + FileCheckText(check, causeTag, MessageLanguage()));
        return std::nullopt;
    }
    jobs.image = document.image;
    jobs.count = DocumentJobCount(document.kind);
    return jobs;
}

// Characters on a terminal: code points, not bytes.
std::size_t Width(const std::string& utf8) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them
    // and they are not counted. For C3 84 (one letter) the masks give C0 and 80, hence a width of
    // 1. The cast to unsigned keeps the test independent of whether char is signed.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The name column of the printed table. A job's state breaks out to the common return, and with no
// default label a compiler can warn when a new SlotState is not handled here. Names come from the
// slot, so control characters are escaped before they reach the terminal.
std::string SlotName(const OverviewRow& row) {
    switch (row.state) {
        case SlotState::Blank:
            return LoadText(TextSlotBlank);
        case SlotState::Uninitialised:
            return EscapeControls(row.name) + " " + LoadText(TextSlotUninitialised);
        case SlotState::Job:
            break;
    }
    return EscapeControls(row.name);
}

// The state word for --json. These are fixed literals, unlike the loaded texts of SlotName, so a
// script can compare them whatever language is chosen.
const char* StateName(SlotState state) {
    switch (state) {
        case SlotState::Blank:
            return "blank";
        case SlotState::Uninitialised:
            return "uninitialised";
        case SlotState::Job:
            break;
    }
    return "job";
}

int RunJobs(const Options& options) {
    if (options.operands.size() > 1) {
        Error("jobs takes at most one file, or 'unit'");
        return ExitUsage;
    }
    const std::optional<Jobs> jobs =
        ReadJobs(options, options.operands.empty() ? "" : options.operands[0]);
    if (!jobs) {
        return ExitFailure;
    }
    // The overview takes a metric flag, hence the negated --imperial. The count keeps a job file
    // to its single slot.
    const std::vector<OverviewRow> rows = OverviewRows(jobs->image, !options.imperial, jobs->count);
    if (options.json) {
        std::vector<JsonValue> items;
        // Here the name goes out as stored and the state in a field of its own, whereas the table
        // merges both into one cell through SlotName.
        for (const OverviewRow& row : rows) {
            JsonObject item;
            item.Number("job", row.job)
                .Text("state", StateName(row.state))
                .Text("name", row.name)
                .Text("process", row.process)
                .Text("material", row.material)
                .Text("gas", row.gas)
                .Text("diameter", row.diameter)
                .Text("wireFeed", row.wireFeed);
            items.push_back(item.Json());
        }
        PrintJson(JsonArray(std::move(items)));
        return ExitOk;
    }
    std::vector<std::vector<std::string>> table;
    // The headings are row 0 of the table, so they take part in the width calculation and front()
    // below exists even without any slot. They also fix the number of columns: a row pushed with
    // more cells than this one would index past widths.
    table.push_back({LoadText(TextOverviewJob), LoadText(TextOverviewName),
                     LoadText(TextOverviewProcess), LoadText(TextOverviewMaterial),
                     LoadText(TextOverviewGas), LoadText(TextOverviewDiameter),
                     LoadText(TextOverviewWireFeed)});
    for (const OverviewRow& row : rows) {
        table.push_back({std::to_string(row.job), SlotName(row), row.process,
                         EscapeControls(row.material), EscapeControls(row.gas), row.diameter,
                         row.wireFeed});
    }
    std::vector<std::size_t> widths(table.front().size(), 0);
    for (const auto& line : table) {
        for (std::size_t c = 0; c < line.size(); ++c) {
            widths[c] = std::max(widths[c], Width(line[c]));
        }
    }
    for (const auto& line : table) {
        std::string text;
        for (std::size_t c = 0; c < line.size(); ++c) {
            text += line[c];
            // Padding goes between columns, not after the last. A cell of width 5 in a column of
            // width 12 gets 12 - 5 + 2 = 9 spaces, which leaves a gap of two after the widest
            // cell.
            if (c + 1 < line.size()) {
                text.append(widths[c] - Width(line[c]) + 2, ' ');
            }
        }
        // Empty cells at the end of a row leave padding behind; this cuts it off.
        text.erase(text.find_last_not_of(' ') + 1);
        std::printf("%s\n", text.c_str());
    }
    return ExitOk;
}

// The first operand is the text and the optional second one the source. An empty second operand
// means the unit, as in ReadJobs.
int RunFind(const Options& options) {
    if (options.operands.empty() || options.operands.size() > 2) {
        Error("find takes a text, and at most one file or 'unit'");
        return ExitUsage;
    }
    const std::optional<Jobs> jobs =
        ReadJobs(options, options.operands.size() > 1 ? options.operands[1] : "");
    if (!jobs) {
        return ExitFailure;
    }
    std::vector<FoundValue> found =
        FindInImage(jobs->image, options.operands[0], !options.imperial, jobs->count);
    if (options.job) {
        // jobIndex counts from 0 and --job from 1: --job 3 keeps the matches with jobIndex 2. The
        // filter runs before any output, so it also decides the exit status.
        std::erase_if(found, [&](const FoundValue& v) { return v.jobIndex + 1 != *options.job; });
    }
    if (options.json) {
        std::vector<JsonValue> items;
        for (const FoundValue& value : found) {
            JsonObject item;
            item.Number("job", value.jobIndex + 1)
                .Text("name", value.cell.name)
                .Text("value", value.cell.value);
            items.push_back(item.Json());
        }
        PrintJson(JsonArray(std::move(items)));
    } else {
        for (const FoundValue& value : found) {
            std::printf("%d: %s: %s\n", value.jobIndex + 1, EscapeControls(value.cell.name).c_str(),
                        value.cell.value.c_str());
        }
    }
    // With --json an empty array is still printed, but the status says that nothing matched.
    // Trouble shares this status, so a script tells the two apart by the output.
    return found.empty() ? ExitFailure : ExitOk;
}

}  // namespace

// Each entry ties a command's name, operand text, accepted options, short and long help to its
// function. An option the function reads has to be in the mask too: RunFind looks at options.job,
// so find lists OptJob, while jobs does not.
std::vector<Command> OverviewCommands() {
    return {
        {"jobs", "[FILE|unit]", OptUnit | OptImperial | OptLang | OptJson,
         "list every job slot: name, process, material, gas, wire diameter, wire feed",
         "Reads the unit's 16 pages as backup does (or FILE, a backup or job file) and prints\n"
         "one line per slot with the values its panel shows (the wire feed of phase P2, in\n"
         "inch/min with --imperial). A slot without a process the panel knows is (blank); one\n"
         "the unit never set up is marked (not initialised).\n",
         RunJobs},
        {"find", "TEXT [FILE|unit]", OptUnit | OptImperial | OptLang | OptJob | OptJson,
         "list every value whose name or shown text contains TEXT, in every job",
         "TEXT is matched without regard to case against each shown value's name in English\n"
         "and in German and against the value as shown: 'feed', 'Gasvorzeit', 'Ar>9%CO2'.\n"
         "One line per match: job, name, value. --job N looks in job N only. Reads the unit\n"
         "as backup does, or FILE. Exit status: 0 found, 1 nothing found or trouble.\n",
         RunFind},
    };
}

}  // namespace z9::ctl
