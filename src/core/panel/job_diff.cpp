#include "core/panel/job_diff.h"

#include <array>
#include <cstdio>
#include <optional>

#include "core/model/layout_tables.h"
#include "core/model/panel_model.h"
#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/panel/format.h"
#include "core/panel/text_panel.h"

namespace z9 {

namespace {

std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size()
                                                                   : text.find_first_not_of(' '));
    return text;
}

std::string Hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

std::string CellText(const ParamRow& row, const PanelModel& model, bool metricDisplay) {
    return Trimmed(FormatRowValue(row, model.Record(), model.ProcessCode(), metricDisplay));
}

// Marks the job bytes the row's value is read from: the panel's own byte rule, and for a text
// cell the whole field.
void MarkRowBytes(const ParamRow& row, std::array<bool, JobRecordSize>& marked) {
    const std::optional<int> first = StoredByteOffset(row);
    if (!first) {
        return;
    }
    const ParamTypeInfo* info = FindParamType(row.type());
    const int count = info != nullptr && info->shape == ValueShape::Text ? row.hi() : 1;
    for (int i = *first; i < *first + count && i < JobRecordSize; ++i) {
        marked[static_cast<std::size_t>(i)] = true;
    }
}

// A computed cell is a value of the diff only while a panel shows its stored byte as the value
// (base current and base time without a pulse line); otherwise its stored cause is listed.
bool IsDiffedCell(const ParamRow& row, const ParamTypeInfo& info, const PanelModel& a,
                  const PanelModel& b) {
    if (info.shape == ValueShape::Nothing || info.choice == Choice::Label) {
        return false;
    }
    if (info.shape != ValueShape::Computed) {
        return true;
    }
    return ShownByteOffset(row, a.Record(), a.ProcessCode()).has_value() ||
           ShownByteOffset(row, b.Record(), b.ProcessCode()).has_value();
}

// The process as its panel names it, or its code.
std::string ProcessText(const PanelModel& model, bool metricDisplay) {
    if (!IsValidProcess(model.ProcessCode())) {
        return LoadText(TextEmptySlot);  // "(empty)", in the shown language
    }
    for (const auto& row : model.Rows()) {
        const Choice choice = TypeOf(row.type()).choice;
        if (choice == Choice::MigProcess || choice == Choice::TigProcess) {
            std::string text = CellText(row, model, metricDisplay);
            if (!text.empty()) {
                return text;
            }
        }
    }
    return "process " + std::to_string(model.ProcessCode());
}

bool ShowsOwnValue(const ParamRow& row) {
    const ParamTypeInfo& info = TypeOf(row.type());
    return info.shape != ValueShape::Nothing && info.choice != Choice::Label;
}

bool IsTextLine(const ParamRow& row) {
    return TypeOf(row.type()).editor == EditorKind::Text && row.off() >= job::TextLine1 &&
           row.off() < job::TextLine(job::TextLineCount);
}

// A two-state choice cell that heads its line in place of a label.
bool HeadsItself(const PanelModel& model, std::span<const GridCells> placed, std::size_t at) {
    const ParamRow& cell = model.Rows()[at];
    return TypeOf(cell.type()).choice == Choice::TwoState && !cell.HasFlag(RowP7Header) &&
           LineHead(model.Rows(), placed, at) == at;
}

// Such a cell's name: its text in the state that shows the values of its line ("Wire feed",
// not "no wire"), so that the line keeps one name whatever the job holds; its current text
// when the state does not decide.
std::string HeadText(const PanelModel& model, std::size_t at) {
    const ParamRow& cell = model.Rows()[at];
    const ParamTypeInfo& info = TypeOf(cell.type());
    const std::optional<int> offset = StoredByteOffset(cell);
    std::optional<bool> showing;
    for (const bool set : {false, true}) {
        if (!offset || at + 1 >= model.Rows().size()) {
            break;
        }
        JobRecord record = model.Record();
        auto& byte = record[static_cast<std::size_t>(*offset)];
        byte = WithState(info, cell, byte, set);
        PanelModel trial;
        trial.LoadRecord(&record);
        const bool shown = trial.RowCount() == model.RowCount() &&
                           (trial.RowState(static_cast<int>(at) + 1) & RowStateShown) != 0;
        if (shown) {
            showing = showing ? std::nullopt : std::optional<bool>(set);
            if (!showing) {
                break;
            }
        }
    }
    if (showing) {
        return LoadText(static_cast<TextId>(StateTextId(info, cell, *showing)));
    }
    return CellText(cell, model, model.MetricDisplay());
}

// The label of the row's panel line: its LineHead, a label or a choice cell that heads its
// line (the characteristic mode before the slopes, the cold wire before the TIG wire speeds),
// which then names itself too. The P7 toggle in the phase header names itself by its "P7";
// text lines are "Job name" and "Text line N".
std::string LineLabel(const PanelModel& model, std::span<const GridCells> placed, std::size_t at) {
    const ParamRow& cell = model.Rows()[at];
    if (IsTextLine(cell)) {
        // The first line is the job's name.
        const int line = (cell.off() - job::TextLine1) / job::TextLineLength + 1;
        if (line == 1) {
            return LoadText(TextHintJobName);
        }
        std::string text = LoadText(TextHintTextLine);
        const std::size_t at = text.find("%d");
        return at == std::string::npos ? text : text.replace(at, 2, std::to_string(line));
    }
    const ParamTypeInfo& info = TypeOf(cell.type());
    if (cell.HasFlag(RowP7Header) && info.choice == Choice::TwoState) {
        return LoadText(static_cast<TextId>(StateTextId(info, cell, true)));
    }
    const std::size_t head = LineHead(model.Rows(), placed, at);
    const ParamRow& first = model.Rows()[head];
    if (HeadsItself(model, placed, head)) {
        return HeadText(model, head);
    }
    if (head != at && first.type() != cell.type()) {
        std::string text = CellText(first, model, model.MetricDisplay());
        if (!text.empty()) {
            return text;
        }
    }
    return std::string(info.name);
}

// The unit cell after the row's values on its grid line, while the panel shows it.
std::string UnitAfter(const PanelModel& model, std::span<const GridCells> placed, std::size_t at,
                      bool shownOnly) {
    const auto& rows = model.Rows();
    if (rows[at].HasFlag(RowP7Header)) {
        return {};
    }
    for (std::size_t k = at + 1; k < rows.size(); ++k) {
        if (placed[k].firstLine != placed[at].firstLine ||
            placed[k].firstColumn <= placed[k - 1].lastColumn) {
            return {};
        }
        if (TypeOf(rows[k].type()).choice == Choice::Label) {
            const bool shown = (model.RowState(static_cast<int>(k)) & RowStateShown) != 0;
            return shown || !shownOnly ? CellText(rows[k], model, model.MetricDisplay())
                                       : std::string();
        }
    }
    return {};
}

}  // namespace

std::string RowName::Text() const {
    return phase.empty() ? label : label + " [" + phase + "]";
}

std::vector<RowName> RowNames(const PanelModel& model) {
    const std::vector<GridCells> placed = GridCellsOf(model.Rows());
    const std::size_t count = model.Rows().size();
    std::vector<RowName> names(count);
    std::vector<std::string> qualifier(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ParamRow& row = model.Rows()[i];
        if (!ShowsOwnValue(row)) {
            continue;
        }
        names[i].label = LineLabel(model, placed, i);
        names[i].phase = PhaseName(row.phase());
        if (!HeadsItself(model, placed, i)) {
            names[i].unit = UnitAfter(model, placed, i, true);
            // The unit tells rows of one label apart even while it is not shown.
            qualifier[i] = UnitAfter(model, placed, i, false);
        }
        names[i].key = names[i].label + '\t' + names[i].phase + '\t' + qualifier[i];
    }
    // Rows of the same label and phase: first by their units, then by their order.
    const auto same = [&names](std::size_t a, std::size_t b) {
        return !names[b].label.empty() && names[a].label == names[b].label &&
               names[a].phase == names[b].phase;
    };
    std::vector<RowName> out = names;
    for (std::size_t i = 0; i < count; ++i) {
        if (names[i].label.empty()) {
            continue;
        }
        int twins = 0;
        int sameUnit = 0;
        int place = 1;
        for (std::size_t k = 0; k < count; ++k) {
            if (k != i && same(i, k)) {
                ++twins;
                sameUnit += qualifier[k] == qualifier[i] ? 1 : 0;
                place += k < i && qualifier[k] == qualifier[i] ? 1 : 0;
            }
        }
        if (twins == 0) {
            continue;
        }
        if (!qualifier[i].empty()) {
            out[i].label += " (" + qualifier[i] + ")";
        }
        if (sameUnit > 0 || qualifier[i].empty()) {
            out[i].label += " #" + std::to_string(place);
        }
    }
    return out;
}

std::string PhaseName(int phase) {
    if (phase == 1) {
        return "Start";
    }
    if (phase >= 2 && phase <= PhaseCount) {
        std::string name = "P";
        name += std::to_string(phase);
        return name;
    }
    return {};
}

namespace {

bool Shown(const PanelModel& model, std::size_t row) {
    return row < model.Rows().size() && (model.RowState(static_cast<int>(row)) & RowStateShown);
}

// A value line for the row of each model (nullopt: the model has no such row), named as the
// panel that shows it names it; nullopt when both show the same text.
std::optional<JobDifference> ValueDifference(const PanelModel& a, std::optional<std::size_t> rowA,
                                             const std::vector<RowName>& namesA,
                                             const PanelModel& b, std::optional<std::size_t> rowB,
                                             const std::vector<RowName>& namesB) {
    const bool shownA = rowA && Shown(a, *rowA);
    const bool shownB = rowB && Shown(b, *rowB);
    if (!shownA && !shownB) {
        return std::nullopt;
    }
    const std::string textA = shownA ? CellText(a.Rows()[*rowA], a, a.MetricDisplay()) : NotShown;
    const std::string textB = shownB ? CellText(b.Rows()[*rowB], b, b.MetricDisplay()) : NotShown;
    if (textA == textB) {
        return std::nullopt;
    }
    // Named as the panel that shows the value names it; a line headed by a choice cell as the
    // panel that shows the line's values ("Wire feed" before the TIG wire speeds, not "no wire").
    bool fromA = rowA && (!rowB || shownA);
    if (rowA && rowB && namesA[*rowA].label != namesB[*rowB].label) {
        fromA = Shown(a, *rowA + 1) || !Shown(b, *rowB + 1);
    }
    const RowName& name = fromA ? namesA[*rowA] : namesB[*rowB];
    JobDifference value;
    value.kind = JobDifference::Kind::Value;
    value.label = name.label;
    value.phase = name.phase;
    value.unit = name.unit;
    value.before = textA.empty() ? "\"\"" : textA;
    value.after = textB.empty() ? "\"\"" : textB;
    return value;
}

// After a process change: every value whose text differs, the first panel's rows in table
// order, then the rows only the second panel has, matched by name.
void AppendValuesAcrossProcesses(const PanelModel& a, const PanelModel& b,
                                 std::vector<JobDifference>& out) {
    const std::vector<RowName> namesA = RowNames(a);
    const std::vector<RowName> namesB = RowNames(b);
    const auto find = [](const std::vector<RowName>& names, const RowName& name) {
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (!names[k].label.empty() && names[k].key == name.key) {
                return std::optional<std::size_t>(k);
            }
        }
        return std::optional<std::size_t>();
    };
    const auto diffed = [](const PanelModel& model, std::size_t row) {
        const ParamRow& cell = model.Rows()[row];
        const ParamTypeInfo* info = FindParamType(cell.type());
        return info != nullptr && info->choice != Choice::MigProcess &&
               info->choice != Choice::TigProcess && IsDiffedCell(cell, *info, model, model);
    };
    for (std::size_t i = 0; i < namesA.size(); ++i) {
        if (namesA[i].label.empty() || !diffed(a, i)) {
            continue;
        }
        if (auto value = ValueDifference(a, i, namesA, b, find(namesB, namesA[i]), namesB)) {
            out.push_back(std::move(*value));
        }
    }
    for (std::size_t k = 0; k < namesB.size(); ++k) {
        if (namesB[k].label.empty() || !diffed(b, k) || find(namesA, namesB[k])) {
            continue;
        }
        if (auto value = ValueDifference(a, std::nullopt, namesA, b, k, namesB)) {
            out.push_back(std::move(*value));
        }
    }
}

}  // namespace

std::vector<JobDifference> DiffJobs(const JobRecord& first, const JobRecord& second,
                                    bool metricDisplay) {
    PanelModel a;
    PanelModel b;
    a.SetMetricDisplay(metricDisplay);
    b.SetMetricDisplay(metricDisplay);
    JobRecord loadA = first;
    JobRecord loadB = second;
    a.LoadRecord(&loadA);
    b.LoadRecord(&loadB);

    std::vector<JobDifference> out;
    if (a.Record() == b.Record()) {
        return out;
    }
    if (a.ProcessCode() != b.ProcessCode()) {
        JobDifference process;
        process.kind = JobDifference::Kind::Process;
        process.label = "process";
        process.before = ProcessText(a, metricDisplay);
        process.after = ProcessText(b, metricDisplay);
        process.offset = job::ProcessCode;
        out.push_back(process);
        AppendValuesAcrossProcesses(a, b, out);
        return out;
    }

    // Same process, so both models hold the same table.
    const std::vector<RowName> namesA = RowNames(a);
    const std::vector<RowName> namesB = RowNames(b);
    std::array<bool, JobRecordSize> accounted{};
    for (std::size_t i = 0; i < namesA.size(); ++i) {
        const ParamRow& row = a.Rows()[i];
        const ParamTypeInfo* info = FindParamType(row.type());
        if (info == nullptr || !IsDiffedCell(row, *info, a, b)) {
            continue;
        }
        std::optional<JobDifference> value = ValueDifference(a, i, namesA, b, i, namesB);
        if (!value) {
            continue;
        }
        value->row = static_cast<int>(i);
        std::array<bool, JobRecordSize> bytes{};
        MarkRowBytes(row, bytes);
        for (int k = 0; k < JobRecordSize; ++k) {
            if (bytes[static_cast<std::size_t>(k)]) {
                accounted[static_cast<std::size_t>(k)] = true;
                if (value->offset < 0) {
                    value->offset = k;
                }
            }
        }
        out.push_back(std::move(*value));
    }
    for (int k = 0; k < JobRecordSize; ++k) {
        const auto at = static_cast<std::size_t>(k);
        if (a.Record()[at] != b.Record()[at] && !accounted[at]) {
            JobDifference byte;
            byte.kind = JobDifference::Kind::Byte;
            byte.offset = k;
            byte.before = Hex(a.Record()[at]);
            byte.after = Hex(b.Record()[at]);
            out.push_back(byte);
        }
    }
    return out;
}

namespace {

// The bits of each job byte the row's value is stored in.
void MarkRowBits(const ParamRow& row, std::array<std::uint8_t, JobRecordSize>& bits) {
    std::array<bool, JobRecordSize> bytes{};
    MarkRowBytes(row, bytes);
    const ParamTypeInfo& info = TypeOf(row.type());
    const std::uint8_t mask = info.choice == Choice::TwoState ? StateMask(info, row) : 0xFF;
    for (std::size_t k = 0; k < JobRecordSize; ++k) {
        if (bytes[k]) {
            bits[k] = static_cast<std::uint8_t>(bits[k] | mask);
        }
    }
}

bool SameDifference(const JobDifference& a, const JobDifference& b) {
    return a.kind == b.kind && a.label == b.label && a.phase == b.phase && a.after == b.after &&
           (a.kind != JobDifference::Kind::Byte || a.offset == b.offset);
}

}  // namespace

ChosenJob ApplyChosenDifferences(const JobRecord& from, const JobRecord& to,
                                 const std::vector<JobDifference>& differences,
                                 const std::vector<bool>& chosen, bool metricDisplay) {
    const auto isChosen = [&chosen](std::size_t i) { return i < chosen.size() && chosen[i]; };
    // Both as a panel holds them: the bytes the differences were found in.
    PanelModel a;
    PanelModel b;
    JobRecord loadA = from;
    JobRecord loadB = to;
    a.LoadRecord(&loadA);
    b.LoadRecord(&loadB);
    JobRecord result = a.Record();
    const bool wholeJob =
        !differences.empty() && differences.front().kind == JobDifference::Kind::Process;
    if (wholeJob) {
        if (isChosen(0)) {
            result = b.Record();
        }
    } else {
        // Per byte: the bits each value owns, and whether a chosen one owns them.
        std::array<std::uint8_t, JobRecordSize> owned{};
        std::array<std::uint8_t, JobRecordSize> taken{};
        std::array<bool, JobRecordSize> shared{};
        for (std::size_t i = 0; i < differences.size(); ++i) {
            const JobDifference& difference = differences[i];
            std::array<std::uint8_t, JobRecordSize> bits{};
            if (difference.kind == JobDifference::Kind::Byte && difference.offset >= 0 &&
                difference.offset < JobRecordSize) {
                bits[static_cast<std::size_t>(difference.offset)] = 0xFF;
            } else if (difference.row >= 0 && difference.row < a.RowCount()) {
                MarkRowBits(a.Rows()[static_cast<std::size_t>(difference.row)], bits);
            }
            for (std::size_t k = 0; k < JobRecordSize; ++k) {
                owned[k] = static_cast<std::uint8_t>(owned[k] | bits[k]);
                if (isChosen(i)) {
                    taken[k] = static_cast<std::uint8_t>(taken[k] | bits[k]);
                    shared[k] = shared[k] || bits[k] != 0;
                }
            }
        }
        for (std::size_t k = 0; k < JobRecordSize; ++k) {
            // Changed bits no value shows belong to the byte's values: they go with a chosen one.
            const auto mask =
                static_cast<std::uint8_t>(taken[k] | (shared[k] ? ~owned[k] & 0xFF : 0));
            result[k] = static_cast<std::uint8_t>((result[k] & ~mask) | (b.Record()[k] & mask));
        }
    }
    PanelModel ruled;
    ruled.LoadRecord(&result);
    ChosenJob out;
    out.record = ruled.Record();
    for (JobDifference& difference : DiffJobs(from, out.record, metricDisplay)) {
        bool asChosen = false;
        for (std::size_t i = 0; i < differences.size() && !asChosen; ++i) {
            // After a chosen process change every value listed goes with it.
            asChosen = (isChosen(i) || (wholeJob && isChosen(0))) &&
                       SameDifference(differences[i], difference);
        }
        if (!asChosen) {
            out.added.push_back(std::move(difference));
        }
    }
    return out;
}

std::string FormatJobDifference(const JobDifference& difference) {
    // Labels and values may be a job's own texts: escaped, the line is safe on a terminal.
    switch (difference.kind) {
        case JobDifference::Kind::Process:
            return EscapeControls("process: " + difference.before + " -> " + difference.after);
        case JobDifference::Kind::Byte: {
            char text[16];
            std::snprintf(text, sizeof text, "byte %d", difference.offset);
            return std::string(text) + ": " + difference.before + " -> " + difference.after;
        }
        case JobDifference::Kind::Value:
            break;
    }
    const RowName name{difference.label, difference.phase, difference.unit, {}};
    std::string line = name.Text() + ": ";
    if (ShowsNumber(difference.before) && ShowsNumber(difference.after)) {
        line += difference.before + " -> " + WithUnit(difference.after, difference.unit);
    } else {
        // A side that shows no number (a value only one side shows, "CV") has no unit:
        // "0.5 s -> -", "4.5 m/min -> CV".
        line += WithUnit(difference.before, difference.unit) + " -> " +
                WithUnit(difference.after, difference.unit);
    }
    return EscapeControls(line);
}

}  // namespace z9
