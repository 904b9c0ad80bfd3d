#include "core/panel/text_panel.h"

#include <algorithm>
#include <map>

#include "core/model/layout_tables.h"
#include "core/model/param_types.h"
#include "core/panel/format.h"

namespace z9 {

namespace {

constexpr int Columns = 32;  // grid cells a table may use
constexpr const char* ColumnSeparator = "  ";

// Characters on a terminal: code points, not bytes (German texts carry umlauts).
int DisplayLength(const std::string& utf8) {
    return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

struct Cell {
    int left;
    int right;
    std::string text;
};

bool IsLabel(const ParamRow& row) {
    return TypeOf(row.type()).choice == Choice::Label;
}

// "Label: value unit" for the first row of the given choice, with the label row before it and
// the unit label after it on the same line.
std::string Summary(const PanelModel& model, std::span<const GridCells> placed, Choice choice) {
    const auto& rows = model.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (TypeOf(rows[i].type()).choice != choice) {
            continue;
        }
        if ((model.RowState(static_cast<int>(i)) & RowStateShown) == 0) {
            return {};
        }
        const auto text = [&](std::size_t k) { return PanelCellText(model, rows[k]); };
        const auto sameLine = [&](std::size_t k) {
            return placed[k].firstLine == placed[i].firstLine;
        };
        std::string line;
        if (i > 0 && IsLabel(rows[i - 1]) && sameLine(i - 1)) {
            line = text(i - 1) + ": ";
        }
        line += text(i);
        if (i + 1 < rows.size() && IsLabel(rows[i + 1]) && sameLine(i + 1)) {
            line += ' ';
            line += text(i + 1);
        }
        return line;
    }
    return {};
}

}  // namespace

// Escaped here so that the column widths are those of what the terminal shows.
std::string PanelCellText(const PanelModel& model, const ParamRow& row) {
    std::string text =
        FormatRowValue(row, model.Record(), model.ProcessCode(), model.MetricDisplay());
    text.erase(text.find_last_not_of(' ') + 1);
    return EscapeControls(text);
}

std::string EscapeControls(std::string_view utf8, bool keepBackslashes) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size());
    const auto escape = [&out](unsigned code) {
        out += "\\x";
        out += Hex[code >> 4];
        out += Hex[code & 0xF];
    };
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0u;
        if (c < 0x20 || c == 0x7F) {
            escape(c);
        } else if (c == '\\' && !keepBackslashes) {
            out += "\\\\";
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+0080..U+009F, C1 controls: terminals act on them as on ESC sequences (CSI, OSC).
            escape(next);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::vector<std::string> RenderPanelText(const PanelModel& model) {
    if (model.Rows().empty()) {
        return {"(no panel for this job)"};
    }
    const std::vector<GridCells> placed = GridCellsOf(model.Rows());

    std::vector<std::string> out;
    std::string summary;
    for (const Choice choice : {Choice::MigProcess, Choice::TigProcess, Choice::Gas,
                                Choice::Material, Choice::Diameter}) {
        const std::string part = Summary(model, placed, choice);
        if (!part.empty()) {
            summary += (summary.empty() ? "" : " | ") + part;
        }
    }
    out.push_back(summary);
    out.emplace_back();

    // The shown cells by grid line, each with its text as the panel draws it.
    std::map<int, std::vector<Cell>> lines;
    for (int i = 0; i < model.RowCount(); ++i) {
        const ParamRow& row = model.Rows()[static_cast<std::size_t>(i)];
        const std::uint32_t state = model.RowState(i);
        if (TypeOf(row.type()).shape == ValueShape::Nothing || (state & RowStateShown) == 0) {
            continue;
        }
        std::string text = PanelCellText(model, row);
        if (text.empty()) {
            continue;
        }
        if (state & RowStateGreyed) {
            text.insert(text.begin(), '(');
            text += ')';
        }
        if (state & RowStateModified) {
            text += "*";
        }
        const GridCells& cell = placed[static_cast<std::size_t>(i)];
        const int left = std::clamp(cell.firstColumn, 0, Columns - 1);
        const int right = std::clamp(cell.lastColumn, left, Columns - 1);
        lines[cell.firstLine].push_back({left, right, std::move(text)});
    }

    // Columns as wide as their widest single-column cell; a spanning cell widens its last
    // column when the columns it spans are too narrow together.
    std::vector<int> width(Columns, 0);
    for (const auto& [line, cells] : lines) {
        for (const auto& cell : cells) {
            if (cell.left == cell.right) {
                width[cell.left] = std::max(width[cell.left], DisplayLength(cell.text));
            }
        }
    }
    const int gap = static_cast<int>(std::char_traits<char>::length(ColumnSeparator));
    for (const auto& [line, cells] : lines) {
        for (const auto& cell : cells) {
            // What the spanned columns offer, counted as the line is laid out below.
            int span = width[cell.right];
            for (int c = cell.left; c < cell.right; ++c) {
                span += width[c] + (width[c] > 0 ? gap : 0);
            }
            width[cell.right] += std::max(0, DisplayLength(cell.text) - span);
        }
    }
    std::vector<int> start(Columns + 1, 0);
    for (int c = 0; c < Columns; ++c) {
        start[c + 1] = start[c] + width[c] + (width[c] > 0 ? gap : 0);
    }

    for (auto& [line, cells] : lines) {
        std::sort(cells.begin(), cells.end(),
                  [](const Cell& a, const Cell& b) { return a.left < b.left; });
        std::string text;
        int column = 0;  // characters written so far
        for (const auto& cell : cells) {
            const int at = std::max(start[cell.left], column == 0 ? 0 : column + 1);
            text.append(static_cast<std::size_t>(at - column), ' ');
            text += cell.text;
            column = at + DisplayLength(cell.text);
        }
        out.push_back(text);
    }
    return out;
}

}  // namespace z9
