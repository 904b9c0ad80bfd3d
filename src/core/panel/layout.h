#pragma once

// The panel layout: turns the grid cells of a copied layout table into pixel rectangles. Every
// cell is made wide enough for the widest text its row can ever show, so later value changes
// redraw into the same rectangles. Text measuring goes through TextMeasurer, so the arithmetic
// is the same on every toolkit and testable with a fake.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/model/job_record.h"
#include "core/model/layout_tables.h"

namespace z9 {

// The panel's two fonts: the proportional panel font ("Arial") and the fixed-pitch second font
// ("Courier New") of the job's text fields. Both have the same cell height.
enum class PanelFont { Normal, Second };

// Measures texts in the panel fonts, in pixels.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Width of `utf8` drawn in `font`.
    virtual int TextWidth(std::string_view utf8, PanelFont font) = 0;
    // Cell height of the panel fonts: the height of every grid line.
    virtual int CellHeight() = 0;
};

// Geometry at 100 %, in pixels.
inline constexpr int PanelMarginLeft = 8;  // x of column 0
inline constexpr int PanelMarginRight = 8;
inline constexpr int PanelMarginTop = 7;  // y of line 0
inline constexpr int PanelMarginBottom = 7;
inline constexpr int ColumnGap = 6;
inline constexpr int LineGap = 4;
inline constexpr int MinColumnWidth = 5;

// The panel's zoom, in percent: fonts and grid are scaled together by laying out again with
// fonts of the zoomed size and every length below zoomed the same way.
inline constexpr int MinZoomPercent = 75;
inline constexpr int MaxZoomPercent = 200;
inline constexpr int ZoomStepPercent = 25;
// `length` pixels at `zoomPercent`, rounded half up.
int ZoomedLength(int length, int zoomPercent);
// The zoom one step in `direction` (+1 larger, -1 smaller) from `zoomPercent`, kept in range;
// a value between the steps goes to the next step in that direction.
int StepZoom(int zoomPercent, int direction);
int ClampZoom(int zoomPercent);

// Every length of a layout and of its drawing at one zoom. A row's box reaches half the gaps
// around its cell, so the boxes of neighbouring cells share their rules at every zoom.
struct PanelMetrics {
    int zoomPercent = 100;
    int marginLeft = PanelMarginLeft;
    int marginRight = PanelMarginRight;
    int marginTop = PanelMarginTop;
    int marginBottom = PanelMarginBottom;
    int columnGap = ColumnGap;
    int lineGap = LineGap;
    int minColumnWidth = MinColumnWidth;
    int boxDx = ColumnGap / 2;  // a row's box around its cell
    int boxDy = LineGap / 2;
    int markDx = 2;  // the modified mark's outer rule lies on the box's rule
    int markDy = 1;
    int lineWidth = 1;  // of every rule, and the engraved text's offset
    constexpr bool operator==(const PanelMetrics&) const = default;
};
PanelMetrics MetricsAt(int zoomPercent);

// Grid cells 0..31 in both directions.
inline constexpr int GridCellCount = 32;

struct ColumnEdges {
    int left = 0;
    int right = 0;
    constexpr bool operator==(const ColumnEdges&) const = default;
};
struct LineEdges {
    int top = 0;
    int bottom = 0;
    constexpr bool operator==(const LineEdges&) const = default;
};

// Pixel edges of every grid column and line, rebuilt by each layout. Entries past the last
// used column (line) are zero.
struct PanelGrid {
    std::array<ColumnEdges, GridCellCount> columns{};
    std::array<LineEdges, GridCellCount> lines{};
    constexpr bool operator==(const PanelGrid&) const = default;
};

struct PanelSize {
    int width = 0;
    int height = 0;
    constexpr bool operator==(const PanelSize&) const = default;
};

// A laid-out row's rectangle (right and bottom are the far edges of its last column and line).
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    constexpr bool operator==(const PixelRect&) const = default;
};

// A group frame: from the opening row's first cell to the closing row's last cell.
struct GroupFrame {
    int openingRow = 0;
    int closingRow = 0;
    constexpr bool operator==(const GroupFrame&) const = default;
};

// What a layout gives the panel, kept apart from the table rows it was made from: one entry per
// row in each of cells, rects and borders.
struct PanelGeometry {
    std::vector<GridCells> cells;  // resolved and kept inside the grid
    std::vector<PixelRect> rects;  // pixel edges: left, top, right, bottom
    // The row's border word with the frame edges marked (bits 4..7; the single border of that
    // side cleared); the frame opening and closing bits stay as the table has them.
    std::vector<std::uint32_t> borders;
    std::vector<GroupFrame> frames;
    PanelGrid grid;
    PanelSize size;
    PanelMetrics metrics;  // the zoom it was laid out at

    // The rectangle of `row`; empty for a row the layout does not have.
    PixelRect RowRect(int row) const;

    bool operator==(const PanelGeometry&) const = default;
};

// The font a row is drawn and measured in: the second font for the job's texts (types 15, 23,
// 24) unless their `lo` bit 1 asks for the panel font; the panel font for everything else.
PanelFont RowFont(const ParamRow& row);

// Width in pixels of the widest text `row` can show, measured in its font. Type 11 measures
// every user level by formatting a copy of `record`; `record` itself is only read.
int MeasureRowWidth(TextMeasurer& measurer, const ParamRow& row, const JobRecord& record,
                    int process, bool metricDisplay);

// Lays out the rows of a layout table: resolves the placement, sizes the grid, marks the frame
// edges and gives each row its pixel rectangle. Without rows the geometry is empty and the
// size (0, 0). Cell numbers outside 0..31 are clamped into the grid. `measurer` measures in the
// fonts of `zoomPercent` (the zoom is clamped into range).
PanelGeometry LayoutPanel(TextMeasurer& measurer, std::span<const ParamRow> rows,
                          const JobRecord& record, int process, bool metricDisplay,
                          int zoomPercent = 100);

// Every frame of `rows` in table order of the closing rows (frames 1..4 of each row in turn).
std::vector<GroupFrame> GroupFramesOf(std::span<const ParamRow> rows);

// The width cache: one for the whole program, shared by every layout. Rows with the same key
// share a measured width; rows without a key (types 0, 11, 19, 28, 30, 37, 38 and types the
// tables do not use) are measured at every layout. Labels (type 21) are keyed per display
// setting, since "m/min" becomes "inch/min". A width is kept per font size (the measurer's cell
// height), so every zoom has its own.
using WidthCacheKey = std::uint64_t;
std::optional<WidthCacheKey> WidthCacheKeyOf(const ParamRow& row, bool metricDisplay,
                                             int cellHeight);
// Empties the cache; the program never does, tests start from a known state with it.
void ClearWidthCache();

}  // namespace z9
