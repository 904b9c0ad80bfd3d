/*
 * Turns layout rows into pixel geometry in one pass. LayoutPanel first finds each row's width,
 * from the program-wide cache or by measuring, and clamps its grid cells; from these it sizes the
 * columns, places lines and columns side by side, marks the frame edges and reads off the
 * rectangles. Widths, cells, borders and rectangles all run parallel to the rows, so an index
 * means the same row in each. The zoom helpers scale the fixed lengths, while text sizes come from
 * the measurer alone.
 */
#include "core/panel/layout.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/panel/format.h"

namespace z9 {
namespace {

// The widest of the texts first..last.
int WidestText(TextMeasurer& measurer, TextId first, TextId last, PanelFont font) {
    int widest = 0;
    for (int id = first; id <= last; ++id) {
        widest = std::max(widest, measurer.TextWidth(LoadText(static_cast<TextId>(id)), font));
    }
    return widest;
}

int WidestOfTwo(TextMeasurer& measurer, int a, int b, PanelFont font) {
    return std::max(measurer.TextWidth(LoadText(static_cast<TextId>(a)), font),
                    measurer.TextWidth(LoadText(static_cast<TextId>(b)), font));
}

// A number cell is sized for its widest value, not the current one.
int WidestSample(TextMeasurer& measurer, const ParamTypeInfo& info, PanelFont font) {
    // Both samples count whatever the display setting, so switching between metric and imperial
    // leaves the width as it is. A missing sample counts as 0.
    int widest = info.widestSample.empty() ? 0 : measurer.TextWidth(info.widestSample, font);
    if (!info.widestImperialSample.empty()) {
        widest = std::max(widest, measurer.TextWidth(info.widestImperialSample, font));
    }
    return widest;
}

// Formats and measures every value from 0 to the row's `hi`, as the longest text need not belong
// to the highest value: `hi` 3 means four texts. This is the costliest way to measure a row.
int WidestUserLevel(TextMeasurer& measurer, const ParamRow& row, const JobRecord& record,
                    int process, bool metricDisplay, PanelFont font) {
    const int off = row.off();
    // Without a byte in the record there is nothing to vary, so the text as it stands gives the
    // width.
    if (off < 0 || off >= JobRecordSize) {
        return measurer.TextWidth(FormatRowValue(row, record, process, metricDisplay), font);
    }
    // Each level is formatted from its own job byte; a copy keeps the caller's record intact.
    JobRecord probe = record;
    // The value is written to a single byte; 256 would wrap to 0 and measure the first level
    // again.
    const int last = std::min(row.hi(), 255);
    int widest = 0;
    for (int v = 0; v <= last; ++v) {
        probe[static_cast<std::size_t>(off)] = static_cast<std::uint8_t>(v);
        widest = std::max(
            widest, measurer.TextWidth(FormatRowValue(row, probe, process, metricDisplay), font));
    }
    return widest;
}

// The map is built at the first call and lives until the program ends, so each caller gets the
// same one.
std::unordered_map<WidthCacheKey, int>& WidthCache() {
    static std::unordered_map<WidthCacheKey, int> cache;
    return cache;
}

// Bits 0..15 hold the type, 16..31 `hi`, 32..47 `lo`, 48 the display setting and 49..63 the cell
// height. The casts to 16 bits come before the widening: a `lo` of -1 becomes 0xFFFF, where a
// direct cast would set all the bits above and spoil the fields there.
constexpr WidthCacheKey PackKey(int type, int hi, int lo, bool metricDisplay, int cellHeight) {
    return static_cast<WidthCacheKey>(static_cast<std::uint16_t>(type)) |
           static_cast<WidthCacheKey>(static_cast<std::uint16_t>(hi)) << 16 |
           static_cast<WidthCacheKey>(static_cast<std::uint16_t>(lo)) << 32 |
           static_cast<WidthCacheKey>(metricDisplay ? 1 : 0) << 48 |
           static_cast<WidthCacheKey>(cellHeight & 0x7FFF) << 49;
}

int ClampCell(int cell) {
    return std::clamp(cell, 0, GridCellCount - 1);
}

// Resolved grid cells kept inside the grid tables whatever a table says.
GridCells InsideGrid(const GridCells& resolved) {
    GridCells c{ClampCell(resolved.firstColumn), ClampCell(resolved.lastColumn),
                ClampCell(resolved.firstLine), ClampCell(resolved.lastLine)};
    // A last cell before the first is pulled up to it, so 5..3 becomes 5..5. SizeColumns counts
    // spans from 0 up and would never visit a negative one.
    c.lastColumn = std::max(c.lastColumn, c.firstColumn);
    c.lastLine = std::max(c.lastLine, c.firstLine);
    return c;
}

// Expects `columnWidth` zeroed, `widths` parallel to `cells`, and the cells already inside the
// grid. With columns of 20 and 30, a cell of 60 across both lacks 10, and each column grows by 5.
// The gaps between spanned columns are not counted, so such a cell ends up wider than it needs by
// those gaps.
void SizeColumns(std::span<const GridCells> cells, const std::vector<int>& widths, int maxColumn,
                 std::array<int, GridCellCount>& columnWidth) {
    // Narrow spans first, so that a wide cell only adds what its columns still lack.
    for (int span = 0; span <= maxColumn; ++span) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const GridCells& c = cells[i];
            if (c.lastColumn - c.firstColumn != span) {
                continue;
            }
            // Widths given by earlier cells, of this span too, are taken off first. Zero or less
            // means that the cell already fits, and the loop below does nothing.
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

// Sides of the cells on a frame's edge are drawn double instead of single.
void MarkFrameEdges(std::span<const GroupFrame> frames, std::span<const GridCells> cells,
                    std::vector<std::uint32_t>& borders) {
    // Relies on the opening row coming before the closing row, as GroupFramesOf delivers them.
    for (const GroupFrame& frame : frames) {
        const auto j = static_cast<std::size_t>(frame.openingRow);
        const auto i = static_cast<std::size_t>(frame.closingRow);
        const GridCells& from = cells[j];
        const GridCells& to = cells[i];
        // Only rows between the two in table order are looked at; a cell that lies inside the
        // frame but is listed elsewhere keeps its borders.
        for (std::size_t m = j; m <= i; ++m) {
            const GridCells& c = cells[m];
            // A cell that reaches past the frame's lines gets no left or right mark, and one past
            // its columns no top or bottom mark.
            const bool withinLines = c.firstLine >= from.firstLine && c.lastLine <= to.lastLine;
            const bool withinColumns =
                c.firstColumn >= from.firstColumn && c.lastColumn <= to.lastColumn;
            std::uint32_t& word = borders[m];
            if (withinLines && c.firstColumn == from.firstColumn) {
                // The single border is cleared so that a side has one style. The four tests are
                // independent: a corner cell gets two marks, and a cell that fills the frame gets
                // all four.
                word = (word & ~BorderLeft) | FrameEdgeLeft;
            }
            if (withinLines && c.lastColumn == to.lastColumn) {
                word = (word & ~BorderRight) | FrameEdgeRight;
            }
            if (withinColumns && c.firstLine == from.firstLine) {
                word = (word & ~BorderTop) | FrameEdgeTop;
            }
            if (withinColumns && c.lastLine == to.lastLine) {
                word = (word & ~BorderBottom) | FrameEdgeBottom;
            }
        }
    }
}

}  // namespace

PanelFont RowFont(const ParamRow& row) {
    if (TypeOf(row.type()).shape == ValueShape::Text) {
        return (row.lo() & 0x2) != 0 ? PanelFont::Normal : PanelFont::Second;
    }
    return PanelFont::Normal;
}

int MeasureRowWidth(TextMeasurer& measurer, const ParamRow& row, const JobRecord& record,
                    int process, bool metricDisplay) {
    const PanelFont font = RowFont(row);
    const ParamTypeInfo& info = TypeOf(row.type());
    if (info.shape == ValueShape::Text) {
        // `hi` is the number of characters, each given the room of a "W": 20 characters at 10
        // pixels make 200, whatever the job's text is now.
        return row.hi() * measurer.TextWidth("W", font);
    }
    switch (info.choice) {
        case Choice::Label:
            return measurer.TextWidth(FormatRowValue(row, record, process, metricDisplay), font);
        case Choice::TwoState:
            return WidestOfTwo(measurer, StateTextId(info, row, false),
                               StateTextId(info, row, true), font);
        case Choice::Level:
            return WidestUserLevel(measurer, row, record, process, metricDisplay, font);
        case Choice::TigProcess:
        case Choice::MigProcess:
            // WidestText includes its last id, hence the -1: five texts from id 100 are 100..104.
            return WidestText(measurer, info.firstText,
                              static_cast<TextId>(info.firstText + info.textCount - 1), font);
        default:
            return WidestSample(measurer, info, font);
    }
}

// Rows with equal keys get one width, so a property that changes the width of a kind of row
// belongs in its key. Fields that do not matter are packed as 0 or false, which lets rows that
// differ only there share an entry.
std::optional<WidthCacheKey> WidthCacheKeyOf(const ParamRow& row, bool metricDisplay,
                                             int cellHeight) {
    const int type = row.type();
    switch (TypeOf(type).widthKey) {
        case WidthKey::HiLo:
            return PackKey(type, row.hi(), row.lo(), false, cellHeight);
        case WidthKey::Hi:
            return PackKey(type, row.hi(), 0, false, cellHeight);
        case WidthKey::Type:
            return PackKey(type, 0, 0, false, cellHeight);
        case WidthKey::LoShown:
            // Only this kind keeps the display setting, so it has separate entries for metric and
            // imperial.
            return PackKey(type, 0, row.lo(), metricDisplay, cellHeight);
        case WidthKey::None:
            break;
    }
    // Widths that depend on the record or the process are measured every time.
    return std::nullopt;
}

// Adding 50 before the whole division does the rounding: 2 at 75 % is 200 / 100 = 2, and 7 at 75 %
// is 575 / 100 = 5. This holds for lengths that are not negative.
int ZoomedLength(int length, int zoomPercent) {
    return (length * zoomPercent + 50) / 100;
}

int ClampZoom(int zoomPercent) {
    return std::clamp(zoomPercent, MinZoomPercent, MaxZoomPercent);
}

int StepZoom(int zoomPercent, int direction) {
    const int zoom = ClampZoom(zoomPercent);
    // From 110 the step below is 100, so up gives 125 and down gives 100. From 100 itself down
    // must go a full step, to 75. The final clamp keeps 200 at 200 and 75 at 75.
    const int below = zoom / ZoomStepPercent * ZoomStepPercent;  // the step at or under it
    if (direction > 0) {
        return ClampZoom(below + ZoomStepPercent);
    }
    if (direction < 0) {
        return ClampZoom(below == zoom ? zoom - ZoomStepPercent : below);
    }
    return zoom;
}

PanelMetrics MetricsAt(int zoomPercent) {
    const int z = ClampZoom(zoomPercent);
    PanelMetrics m;
    m.zoomPercent = z;
    m.marginLeft = ZoomedLength(PanelMarginLeft, z);
    m.marginRight = ZoomedLength(PanelMarginRight, z);
    m.marginTop = ZoomedLength(PanelMarginTop, z);
    m.marginBottom = ZoomedLength(PanelMarginBottom, z);
    m.minColumnWidth = ZoomedLength(MinColumnWidth, z);
    // Half the gap is scaled and then doubled, which keeps the gap even so that neighbouring boxes
    // meet exactly. At 75 % the half of 3 becomes 2 and the gap 4; scaling 6 directly would give
    // 5.
    m.boxDx = ZoomedLength(ColumnGap / 2, z);
    m.boxDy = ZoomedLength(LineGap / 2, z);
    m.columnGap = 2 * m.boxDx;
    m.lineGap = 2 * m.boxDy;
    // Rules stay whole pixels: thicker only from twice the size on, so they stay sharp.
    m.lineWidth = std::max(1, z / 100);
    // Depends on the box and rule lengths set above: at 200 % the box reaches 6 and a rule is 2
    // thick, so the mark sits at 4.
    m.markDx = m.boxDx - m.lineWidth;
    m.markDy = m.boxDy - m.lineWidth;
    return m;
}

void ClearWidthCache() {
    WidthCache().clear();
}

PixelRect PanelGeometry::RowRect(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rects.size()) {
        return {};
    }
    return rects[static_cast<std::size_t>(row)];
}

PanelGeometry LayoutPanel(TextMeasurer& measurer, std::span<const ParamRow> rows,
                          const JobRecord& record, int process, bool metricDisplay,
                          int zoomPercent) {
    PanelGeometry geometry;
    // `m` refers to the metrics inside the result, which are therefore filled in even when there
    // are no rows.
    const PanelMetrics& m = geometry.metrics = MetricsAt(zoomPercent);
    if (rows.empty()) {
        return geometry;
    }
    const std::vector<GridCells> resolved = GridCellsOf(rows);

    auto& cache = WidthCache();
    std::vector<int> widths(rows.size());
    std::vector<GridCells>& cells = geometry.cells;
    cells.resize(rows.size());
    // Every line has the font's height, whatever its cells hold.
    const int cellHeight = measurer.CellHeight();
    int maxColumn = 0;
    int maxLine = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ParamRow& row = rows[i];
        const auto key = WidthCacheKeyOf(row, metricDisplay, cellHeight);
        // A row without a key takes the same path as a miss and is measured.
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
        // Clamping comes before the maxima are taken, because these later index the fixed grid
        // arrays.
        cells[i] = InsideGrid(resolved[i]);
        maxColumn = std::max(maxColumn, cells[i].lastColumn);
        maxLine = std::max(maxLine, cells[i].lastLine);
    }

    PanelGrid& grid = geometry.grid;
    int top = m.marginTop;
    for (int k = 0; k <= maxLine; ++k) {
        grid.lines[static_cast<std::size_t>(k)] = {top, top + cellHeight};
        top += cellHeight + m.lineGap;
    }

    std::array<int, GridCellCount> columnWidth{};
    SizeColumns(cells, widths, maxColumn, columnWidth);
    int left = m.marginLeft;
    for (int k = 0; k <= maxColumn; ++k) {
        // Empty columns between the blocks keep a small gap.
        const int width = std::max(columnWidth[static_cast<std::size_t>(k)], m.minColumnWidth);
        grid.columns[static_cast<std::size_t>(k)] = {left, left + width};
        left += width + m.columnGap;
    }

    geometry.frames = GroupFramesOf(rows);
    geometry.borders.reserve(rows.size());
    for (const ParamRow& row : rows) {
        // The words are copied, so the marks set below leave the table rows unchanged.
        geometry.borders.push_back(row.borders());
    }
    MarkFrameEdges(geometry.frames, cells, geometry.borders);

    geometry.rects.reserve(rows.size());
    for (const GridCells& c : cells) {
        // A cell across several columns or lines also covers the gaps between them: over 8..48 and
        // 54..59 it is 51 wide.
        geometry.rects.push_back({grid.columns[static_cast<std::size_t>(c.firstColumn)].left,
                                  grid.lines[static_cast<std::size_t>(c.firstLine)].top,
                                  grid.columns[static_cast<std::size_t>(c.lastColumn)].right,
                                  grid.lines[static_cast<std::size_t>(c.lastLine)].bottom});
    }
    // Taken from the far edges, not from the running `left` and `top`, which already include one
    // more gap.
    geometry.size = {grid.columns[static_cast<std::size_t>(maxColumn)].right + m.marginRight,
                     grid.lines[static_cast<std::size_t>(maxLine)].bottom + m.marginBottom};
    return geometry;
}

std::vector<GroupFrame> GroupFramesOf(std::span<const ParamRow> rows) {
    std::vector<GroupFrame> frames;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (int frame = 1; frame <= FrameCount; ++frame) {
            if ((rows[i].borders() & FrameCloses(frame)) == 0) {
                continue;
            }
            // The nearest earlier opening of the same frame; a close without one draws nothing.
            for (std::size_t j = i; j-- > 0;) {
                // The search starts at the row before the closing one, so a row cannot close a
                // frame that it opens itself.
                if ((rows[j].borders() & FrameOpens(frame)) != 0) {
                    // An opening is not used up: if row 2 opens a frame and rows 5 and 8 close it,
                    // the result is 2..5 and 2..8.
                    frames.push_back({static_cast<int>(j), static_cast<int>(i)});
                    break;
                }
            }
        }
    }
    return frames;
}

}  // namespace z9
