#include "core/panel/layout.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/texts.h"
#include "core/panel/format.h"

namespace z9 {
namespace {

// Texts the job panel can show in types without a stored byte or with a fixed text choice.
inline constexpr TextId TextLastTigProcess = 60408;
inline constexpr TextId TextLastMigProcess = 60405;

// Number cells are sized for their widest value, not the current one. The decimal comma is
// measured as it stands: the point the values print with is narrower.
std::string_view SampleText(int type) {
    switch (type) {
        case PT_INTEGER:
        case PT_CURRENT_2A:
            return "888";
        case PT_CURRENT_4A:
        case PT_CURRENT_CALC:
        case PT_BASE_CURRENT:
            return "1000";
        case PT_VOLTAGE:
        case PT_TENTHS:
        case PT_HUNDREDTHS:
        case PT_HUNDREDTHS_B:
        case PT_VOLTAGE_CALC:
        case PT_WIRE_SPEED:
        case PT_BASE_TIME:
            return "88,8";
        case PT_VOLT_CORRECTION:
        case PT_BASE_CURRENT_CORR:
            return "-8,88";
        case PT_STEP_04:
            return "100,0";
        case PT_CHAR_SLOPE:
            return "8,88";
        case PT_WIRE_DIAMETER:
            return "8,8";
        case PT_BASE_TIME_CORR:
            return "-8.8";
        default:
            return {};
    }
}

// The widest of the texts first..last.
int WidestText(TextMeasurer& measurer, TextId first, TextId last, PanelFont font) {
    int widest = 0;
    for (int id = first; id <= last; ++id) {
        widest = std::max(widest, measurer.TextWidth(LoadText(static_cast<TextId>(id)), font));
    }
    return widest;
}

int WidestOfTwo(TextMeasurer& measurer, TextId a, TextId b, PanelFont font) {
    return std::max(measurer.TextWidth(LoadText(a), font), measurer.TextWidth(LoadText(b), font));
}

int WidestUserLevel(TextMeasurer& measurer, const ParamRow& row, const JobRecord& record,
                    int process, bool metricDisplay, PanelFont font) {
    const int off = row.off();
    if (off < 0 || off >= JobRecordSize) {
        return measurer.TextWidth(FormatRowValue(row, record, process, metricDisplay), font);
    }
    // Each level is formatted from its own job byte; a copy keeps the caller's record intact.
    JobRecord probe = record;
    const int last = std::min(row.hi(), 255);
    int widest = 0;
    for (int v = 0; v <= last; ++v) {
        probe[static_cast<std::size_t>(off)] = static_cast<std::uint8_t>(v);
        widest = std::max(
            widest, measurer.TextWidth(FormatRowValue(row, probe, process, metricDisplay), font));
    }
    return widest;
}

std::unordered_map<WidthCacheKey, int>& WidthCache() {
    static std::unordered_map<WidthCacheKey, int> cache;
    return cache;
}

constexpr WidthCacheKey PackKey(int type, int hi, int lo, bool metricDisplay) {
    return static_cast<WidthCacheKey>(static_cast<std::uint16_t>(type)) |
           static_cast<WidthCacheKey>(static_cast<std::uint16_t>(hi)) << 16 |
           static_cast<WidthCacheKey>(static_cast<std::uint16_t>(lo)) << 32 |
           static_cast<WidthCacheKey>(metricDisplay ? 1 : 0) << 48;
}

struct Cells {
    int firstColumn;
    int lastColumn;
    int firstLine;
    int lastLine;
};

int ClampCell(int cell) {
    return std::clamp(cell, 0, GridCellCount - 1);
}

// The row's resolved grid cells, kept inside the grid tables whatever a table says.
Cells CellsOf(const ParamRow& row) {
    Cells c{ClampCell(row.d0), ClampCell(row.d1), ClampCell(row.d2), ClampCell(row.d3)};
    c.lastColumn = std::max(c.lastColumn, c.firstColumn);
    c.lastLine = std::max(c.lastLine, c.firstLine);
    return c;
}

void SizeColumns(std::span<const Cells> cells, const std::vector<int>& widths, int maxColumn,
                 std::array<int, GridCellCount>& columnWidth) {
    // Narrow spans first, so that a wide cell only adds what its columns still lack.
    for (int span = 0; span <= maxColumn; ++span) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Cells& c = cells[i];
            if (c.lastColumn - c.firstColumn != span) {
                continue;
            }
            int need = widths[i];
            for (int k = c.firstColumn; k <= c.lastColumn; ++k) {
                need -= columnWidth[static_cast<std::size_t>(k)];
            }
            // The last column takes the remainder: 10 over 3 columns is 3, 3, 4.
            int remaining = span + 1;
            for (int k = c.firstColumn; k <= c.lastColumn && need > 0; ++k, --remaining) {
                const int share = need / remaining;
                columnWidth[static_cast<std::size_t>(k)] += share;
                need -= share;
            }
        }
    }
}

void MarkFrameEdges(std::span<ParamRow> rows, std::span<const Cells> cells) {
    for (const GroupFrame& frame : GroupFramesOf(rows)) {
        const std::size_t j = static_cast<std::size_t>(frame.openingRow);
        const std::size_t i = static_cast<std::size_t>(frame.closingRow);
        const Cells& from = cells[j];
        const Cells& to = cells[i];
        for (std::size_t m = j; m <= i; ++m) {
            const Cells& c = cells[m];
            const bool withinLines = c.firstLine >= from.firstLine && c.lastLine <= to.lastLine;
            const bool withinColumns =
                c.firstColumn >= from.firstColumn && c.lastColumn <= to.lastColumn;
            std::uint32_t& d4 = rows[m].d4;
            if (withinLines && c.firstColumn == from.firstColumn) {
                d4 = (d4 & ~BorderLeft) | FrameEdgeLeft;
            }
            if (withinLines && c.lastColumn == to.lastColumn) {
                d4 = (d4 & ~BorderRight) | FrameEdgeRight;
            }
            if (withinColumns && c.firstLine == from.firstLine) {
                d4 = (d4 & ~BorderTop) | FrameEdgeTop;
            }
            if (withinColumns && c.lastLine == to.lastLine) {
                d4 = (d4 & ~BorderBottom) | FrameEdgeBottom;
            }
        }
    }
}

}  // namespace

PanelFont RowFont(const ParamRow& row) {
    switch (row.type()) {
        case PT_TEXT:
        case PT_MATERIAL:
        case PT_GAS:
            return (row.lo() & 0x2) != 0 ? PanelFont::Normal : PanelFont::Second;
        default:
            return PanelFont::Normal;
    }
}

int MeasureRowWidth(TextMeasurer& measurer, const ParamRow& row, const JobRecord& record,
                    int process, bool metricDisplay) {
    const PanelFont font = RowFont(row);
    switch (row.type()) {
        case PT_TEXT:
        case PT_MATERIAL:
        case PT_GAS:
            return row.hi() * measurer.TextWidth("W", font);
        case PT_LABEL:
            return measurer.TextWidth(FormatRowValue(row, record, process, metricDisplay), font);
        case PT_BIT:
            return WidestOfTwo(measurer, static_cast<TextId>(TextFirstToggle + row.hi()),
                               static_cast<TextId>(TextFirstToggle + row.hi() + 1), font);
        case PT_USER_LEVEL:
            return WidestUserLevel(measurer, row, record, process, metricDisplay, font);
        case PT_TIG_PROCESS:
            return WidestText(measurer, TextFirstTigProcess, TextLastTigProcess, font);
        case PT_TIG_WIRE:
            return WidestOfTwo(measurer, TextNoWire, TextWireFeed, font);
        case PT_MIG_PROCESS:
            return WidestText(measurer, TextFirstProcess, TextLastMigProcess, font);
        case PT_CHAR_MODE:
            return WidestOfTwo(measurer, TextCharManual, TextCharAuto, font);
        case PT_WIRE_SPEED:
            // Imperial speeds print as whole inch/min up to "1000", wider than the metric sample;
            // the width is cached once for both settings, so it must hold either.
            return std::max(measurer.TextWidth(SampleText(PT_WIRE_SPEED), font),
                            measurer.TextWidth("1000", font));
        default: {
            const std::string_view sample = SampleText(row.type());
            return sample.empty() ? 0 : measurer.TextWidth(sample, font);
        }
    }
}

std::optional<WidthCacheKey> WidthCacheKeyOf(const ParamRow& row, bool metricDisplay) {
    const int type = row.type();
    switch (type) {
        case PT_INTEGER:
        case PT_CURRENT_2A:
        case PT_CURRENT_4A:
        case PT_VOLTAGE:
        case PT_TENTHS:
        case PT_HUNDREDTHS:
        case PT_HUNDREDTHS_B:
        case PT_VOLT_CORRECTION:
        case PT_STEP_04:
        case PT_WIRE_SPEED:
            return PackKey(type, row.hi(), row.lo(), false);
        case PT_BIT:
        case PT_TEXT:
        case PT_MATERIAL:
        case PT_GAS:
            return PackKey(type, row.hi(), 0, false);
        case PT_VOLTAGE_CALC:
        case PT_CHAR_SLOPE:
        case PT_CURRENT_CALC:
        case PT_BASE_CURRENT:
        case PT_BASE_TIME:
        case PT_BASE_CURRENT_CORR:
        case PT_BASE_TIME_CORR:
            return PackKey(type, 0, 0, false);
        case PT_LABEL:
            return PackKey(type, 0, row.lo(), metricDisplay);
        default:
            // Widths that depend on the record or the process are measured every time.
            return std::nullopt;
    }
}

void ClearWidthCache() {
    WidthCache().clear();
}

PanelSize LayoutPanel(TextMeasurer& measurer, std::span<ParamRow> rows, const JobRecord& record,
                      int process, bool metricDisplay, PanelGrid& grid) {
    if (rows.empty()) {
        return {};
    }
    ResolvePlacement(rows);

    auto& cache = WidthCache();
    std::vector<int> widths(rows.size());
    std::vector<Cells> cells(rows.size());
    int maxColumn = 0;
    int maxLine = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ParamRow& row = rows[i];
        const auto key = WidthCacheKeyOf(row, metricDisplay);
        const auto hit = key ? cache.find(*key) : cache.end();
        if (hit != cache.end()) {
            widths[i] = hit->second;
        } else {
            widths[i] = MeasureRowWidth(measurer, row, record, process, metricDisplay);
            // A zero width is never kept: the text may be missing only for now.
            if (key && widths[i] != 0) {
                cache.emplace(*key, widths[i]);
            }
        }
        cells[i] = CellsOf(row);
        maxColumn = std::max(maxColumn, cells[i].lastColumn);
        maxLine = std::max(maxLine, cells[i].lastLine);
    }

    grid = PanelGrid{};
    // Every line has the font's height, whatever its cells hold.
    const int cellHeight = measurer.CellHeight();
    int top = PanelMarginTop;
    for (int k = 0; k <= maxLine; ++k) {
        grid.lines[static_cast<std::size_t>(k)] = {top, top + cellHeight};
        top += cellHeight + LineGap;
    }

    std::array<int, GridCellCount> columnWidth{};
    SizeColumns(cells, widths, maxColumn, columnWidth);
    int left = PanelMarginLeft;
    for (int k = 0; k <= maxColumn; ++k) {
        // Empty columns between the blocks keep a small gap.
        const int width = std::max(columnWidth[static_cast<std::size_t>(k)], MinColumnWidth);
        grid.columns[static_cast<std::size_t>(k)] = {left, left + width};
        left += width + ColumnGap;
    }

    MarkFrameEdges(rows, cells);

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Cells& c = cells[i];
        rows[i].d0 = grid.columns[static_cast<std::size_t>(c.firstColumn)].left;
        rows[i].d1 = grid.columns[static_cast<std::size_t>(c.lastColumn)].right;
        rows[i].d2 = grid.lines[static_cast<std::size_t>(c.firstLine)].top;
        rows[i].d3 = grid.lines[static_cast<std::size_t>(c.lastLine)].bottom;
    }
    return {grid.columns[static_cast<std::size_t>(maxColumn)].right + PanelMarginRight,
            grid.lines[static_cast<std::size_t>(maxLine)].bottom + PanelMarginBottom};
}

std::vector<GroupFrame> GroupFramesOf(std::span<const ParamRow> rows) {
    std::vector<GroupFrame> frames;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (int frame = 1; frame <= FrameCount; ++frame) {
            if ((rows[i].d4 & FrameCloses(frame)) == 0) {
                continue;
            }
            // The nearest earlier opening of the same frame; a close without one draws nothing.
            for (std::size_t j = i; j-- > 0;) {
                if ((rows[j].d4 & FrameOpens(frame)) != 0) {
                    frames.push_back({static_cast<int>(j), static_cast<int>(i)});
                    break;
                }
            }
        }
    }
    return frames;
}

}  // namespace z9
