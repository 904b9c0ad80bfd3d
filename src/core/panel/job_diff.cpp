#include "core/panel/job_diff.h"

#include <array>
#include <cstdio>
#include <optional>

#include "core/model/layout_tables.h"
#include "core/model/panel_model.h"
#include "core/model/param_types.h"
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
    if (row.type() == PT_LABEL || row.type() == PT_BREAK) {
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
        return "(empty)";
    }
    for (const auto& row : model.Rows()) {
        if (row.type() == PT_MIG_PROCESS || row.type() == PT_TIG_PROCESS) {
            const std::string text = CellText(row, model, metricDisplay);
            if (!text.empty()) {
                return text;
            }
        }
    }
    return "process " + std::to_string(model.ProcessCode());
}

// The name of the row's panel line: its LineHead, a label or a choice cell that heads its line
// (the characteristic mode before the slopes, the cold wire before the TIG wire speeds).
std::string RowLabel(const PanelModel& model, std::span<const GridCells> placed, std::size_t at,
                     bool metricDisplay) {
    const ParamRow& cell = model.Rows()[at];
    const std::size_t head = LineHead(model.Rows(), placed, at);
    const ParamRow& first = model.Rows()[head];
    if (head != at && first.type() != cell.type()) {
        std::string text = CellText(first, model, metricDisplay);
        if (!text.empty()) {
            return text;
        }
    }
    if (cell.type() == PT_TEXT && cell.off() >= job::TextLine1 &&
        cell.off() < job::TextLine(job::TextLineCount)) {
        return "Text line " +
               std::to_string((cell.off() - job::TextLine1) / job::TextLineLength + 1);
    }
    const ParamTypeInfo* info = FindParamType(cell.type());
    return info != nullptr ? std::string(info->name) : "type " + std::to_string(cell.type());
}

}  // namespace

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

std::vector<JobDifference> DiffJobs(const JobRecord& first, const JobRecord& second,
                                    bool metricDisplay) {
    PanelModel a;
    PanelModel b;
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
        return out;
    }

    // Same process, so both models hold the same table.
    const std::vector<GridCells> placed = GridCellsOf(a.Rows());
    std::array<bool, JobRecordSize> accounted{};
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const ParamRow& row = a.Rows()[i];
        const ParamTypeInfo* info = FindParamType(row.type());
        if (info == nullptr || !IsDiffedCell(row, *info, a, b)) {
            continue;
        }
        const int index = static_cast<int>(i);
        const bool shownA = (a.RowState(index) & RowStateShown) != 0;
        const bool shownB = (b.RowState(index) & RowStateShown) != 0;
        if (!shownA && !shownB) {
            continue;
        }
        const std::string textA = shownA ? CellText(row, a, metricDisplay) : "-";
        const std::string textB = shownB ? CellText(row, b, metricDisplay) : "-";
        if (textA == textB) {
            continue;
        }
        JobDifference value;
        value.kind = JobDifference::Kind::Value;
        value.label = RowLabel(a, placed, i, metricDisplay);
        value.phase = PhaseName(row.phase());
        value.before = textA.empty() ? "\"\"" : textA;
        value.after = textB.empty() ? "\"\"" : textB;
        std::array<bool, JobRecordSize> bytes{};
        MarkRowBytes(row, bytes);
        for (int k = 0; k < JobRecordSize; ++k) {
            if (bytes[static_cast<std::size_t>(k)]) {
                accounted[static_cast<std::size_t>(k)] = true;
                if (value.offset < 0) {
                    value.offset = k;
                }
            }
        }
        out.push_back(value);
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
    std::string line = difference.label;
    if (!difference.phase.empty()) {
        line += " [" + difference.phase + "]";
    }
    return EscapeControls(line + ": " + difference.before + " -> " + difference.after);
}

}  // namespace z9
