#include "panel/job_diff.h"

#include <array>
#include <cstdio>

#include "model/layout_tables.h"
#include "model/panel_model.h"
#include "model/param_types.h"
#include "panel/format.h"
#include "panel/text_panel.h"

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

// Marks the job bytes the row's value is read from.
void MarkRowBytes(const ParamRow& row, std::array<bool, JobRecordSize>& marked) {
    const ParamTypeInfo* info = FindParamType(row.type());
    if (info == nullptr) {
        return;
    }
    int first = -1;
    int count = 1;
    switch (info->byte) {
        case ValueByte::None:
            return;
        case ValueByte::RowOff:
            first = row.off();
            if (info->shape == ValueShape::Text) {
                count = row.hi();
            }
            break;
        case ValueByte::PhaseLo:
            first = info->byteBase + row.lo();
            break;
        case ValueByte::Fixed:
            first = info->byteBase;
            break;
    }
    for (int i = first; i >= 0 && i < first + count && i < JobRecordSize; ++i) {
        marked[static_cast<std::size_t>(i)] = true;
    }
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

// The label of the row's line: the nearest label cell left of it, else the first one on it.
std::string RowLabel(const PanelModel& model, const std::vector<ParamRow>& placed, std::size_t at,
                     bool metricDisplay) {
    const ParamRow& cell = placed[at];
    int best = -1;
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const ParamRow& candidate = placed[k];
        if (candidate.type() != PT_LABEL || candidate.d2 != cell.d2 || candidate.d0 > cell.d0) {
            continue;
        }
        if (best < 0 || candidate.d0 >= placed[static_cast<std::size_t>(best)].d0) {
            if (!CellText(model.Rows()[k], model, metricDisplay).empty()) {
                best = static_cast<int>(k);
            }
        }
    }
    if (best >= 0) {
        return CellText(model.Rows()[static_cast<std::size_t>(best)], model, metricDisplay);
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
    std::vector<ParamRow> placed = a.Rows();
    ResolvePlacement(placed);
    std::array<bool, JobRecordSize> accounted{};
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const ParamRow& row = a.Rows()[i];
        const ParamTypeInfo* info = FindParamType(row.type());
        if (info == nullptr || row.type() == PT_LABEL || row.type() == PT_BREAK ||
            info->shape == ValueShape::Computed) {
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
