#include "core/panel/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/job_record.h"
#include "core/model/layout_tables.h"
#include "core/model/texts.h"
#include "support/panel_rows.h"

namespace z9 {

// Readable failures for the geometry types.
void PrintTo(const PixelRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
void PrintTo(const ColumnEdges& c, std::ostream* os) {
    *os << c.left << ".." << c.right;
}
void PrintTo(const LineEdges& l, std::ostream* os) {
    *os << l.top << ".." << l.bottom;
}
void PrintTo(const PanelSize& s, std::ostream* os) {
    *os << s.width << " x " << s.height;
}

namespace {

// A fixed width per character and font, so every width in the panel is exact arithmetic.
// Records what it was asked to measure.
class FakeMeasurer : public TextMeasurer {
public:
    FakeMeasurer(int normalWidth, int secondWidth, int cellHeight = 18)
        : normal_(normalWidth), second_(secondWidth), cellHeight_(cellHeight) {}

    int TextWidth(std::string_view utf8, PanelFont font) override {
        measured.emplace_back(utf8, font);
        // Count code points, not bytes: German texts carry umlauts.
        const auto chars = std::count_if(utf8.begin(), utf8.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        });
        return static_cast<int>(chars) * (font == PanelFont::Normal ? normal_ : second_);
    }
    int CellHeight() override { return cellHeight_; }

    std::vector<std::pair<std::string, PanelFont>> measured;

private:
    int normal_;
    int second_;
    int cellHeight_;
};

// The fake at a zoom: characters and lines grow exactly with it at every step, as if fonts
// scaled without rounding, so what is left of the layout's own rounding shows.
FakeMeasurer ZoomedMeasurer(int zoom) {
    return FakeMeasurer(8 * zoom / 100, 12 * zoom / 100, 20 * zoom / 100);
}
constexpr std::uint32_t Frame1Open = FrameOpens(1);
constexpr std::uint32_t Frame1Close = FrameCloses(1);
constexpr std::uint32_t Frame2Open = FrameOpens(2);
constexpr std::uint32_t Frame2Close = FrameCloses(2);

// A row on absolute grid cells.
ParamRow Cell(int firstColumn, int lastColumn, int firstLine, int lastLine, int type, int lo,
              int hi, std::uint32_t borders = BorderAll, std::uint32_t flags = 0) {
    ParamRow row = test::ValueRow(type, NoJobByte, lo, hi, flags);
    row.SetPlacement({firstColumn, lastColumn, firstLine, lastLine});
    row.SetBorders(borders);
    return row;
}

// A job text in the panel font (lo bit 1): `width` characters wide.
ParamRow TextCell(int firstColumn, int lastColumn, int line, int width) {
    return Cell(firstColumn, lastColumn, line, line, PT_TEXT, 0x2, width);
}

JobRecord RecordFor(int process) {
    JobRecord record{};
    record[job::ProcessCode] = static_cast<std::uint8_t>(process);
    return record;
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLanguage(Language::English);
        ClearWidthCache();
    }
    void TearDown() override { ClearWidthCache(); }

    PanelSize Layout(const std::vector<ParamRow>& rows, bool metric = true, int process = 0) {
        geometry = LayoutPanel(measurer, rows, RecordFor(process), process, metric);
        grid = geometry.grid;
        return geometry.size;
    }
    std::vector<ParamRow> TableCopy(int process) {
        const auto table = SelectLayout(process);
        return {table.begin(), table.end()};
    }

    FakeMeasurer measurer{7, 9};
    PanelGeometry geometry;
    PanelGrid grid;
};

// ---------------------------------------------------------------------------------------------
// The four tables

constexpr int TableProcesses[] = {ProcessIPuls, ProcessMigMagM, ProcessUPuls, ProcessTigDc};

TEST_F(LayoutTest, EveryTableFillsThirteenColumnsAndFourteenLines) {
    for (const int process : TableProcesses) {
        SCOPED_TRACE(process);
        ClearWidthCache();
        auto rows = TableCopy(process);
        const PanelSize size = Layout(rows, true, process);

        // Line pitch 18 + 4 from y = 7; line 13 ends at 7 + 13 * 22 + 18 = 311.
        for (int k = 0; k < 14; ++k) {
            EXPECT_EQ(grid.lines[k], (LineEdges{7 + 22 * k, 25 + 22 * k})) << "line " << k;
        }
        EXPECT_EQ(size.height, 318);
        EXPECT_EQ(grid.lines[14], LineEdges{});

        EXPECT_EQ(grid.columns[0].left, 8);
        for (int k = 1; k < 13; ++k) {
            EXPECT_EQ(grid.columns[k].left, grid.columns[k - 1].right + 6) << "column " << k;
        }
        // The empty columns between the blocks: 5 wide, blocks 17 apart.
        for (const int k : {3, 7}) {
            EXPECT_EQ(grid.columns[k].right - grid.columns[k].left, 5);
            EXPECT_EQ(grid.columns[k + 1].left - grid.columns[k - 1].right, 17);
        }
        EXPECT_EQ(grid.columns[13], ColumnEdges{});
        EXPECT_EQ(size.width, grid.columns[12].right + 8);

        // Every row sits on grid edges, and the table's rows stay as they are.
        ASSERT_EQ(geometry.rects.size(), rows.size());
        for (const PixelRect& rect : geometry.rects) {
            EXPECT_TRUE(std::any_of(grid.columns.begin(), grid.columns.begin() + 13,
                                    [&](const ColumnEdges& c) { return c.left == rect.left; }));
            EXPECT_TRUE(std::any_of(grid.lines.begin(), grid.lines.begin() + 14,
                                    [&](const LineEdges& l) { return l.bottom == rect.bottom; }));
        }
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), SelectLayout(process).begin()));
    }
}

// Normal font 7 px and second font 9 px per character. The text lines (20 characters in the
// second font, 180 px over columns 0..2) and the widest label of each block decide.
TEST_F(LayoutTest, HandCheckedRectanglesOfEachTable) {
    struct Case {
        int process;
        std::size_t row;
        PixelRect rect;
    };
    const Case cases[] = {
        // I-Puls: columns 0..2 after the singles 77 ("T-Ign.pulse"), 35 ("100,0"), 14 ("ms");
        // the process row (56, "MIG/MAGm") adds 3 + 4 to columns 1..2, the text lines 15, 16,
        // 16 to columns 0..2: 92, 54, 34.
        {ProcessIPuls, 0, {8, 7, 200, 25}},
        {ProcessIPuls, 5, {106, 117, 200, 135}},
        {ProcessIPuls, 6, {8, 139, 100, 157}},
        // User block: column 4 "End crater (P7)" 105; the gas name (72) over columns 5..6
        // (35 + 35) adds 1 and 1.
        {ProcessIPuls, 19, {328, 7, 406, 25}},
        {ProcessIPuls, 21, {328, 29, 406, 47}},
        // Phase block: column 8 "Program duration" 112, columns 9..11 "-8,88" 35.
        {ProcessIPuls, 102, {423, 249, 576, 267}},
        {ProcessIPuls, 110, {582, 293, 658, 311}},
        // MIG/MAG: "End pulse current" (119) widens column 0; the process row adds 7 + 7,
        // the text lines 1, 2, 2: 120, 37, 23.
        {ProcessMigMagM, 15, {8, 205, 128, 223}},
        {ProcessMigMagM, 16, {134, 205, 171, 223}},
        {ProcessMigMagM, 5, {134, 117, 200, 135}},
        // U-Puls: "Base current time" (119) widens column 8.
        {ProcessUPuls, 93, {423, 183, 542, 201}},
        {ProcessUPuls, 102, {671, 205, 720, 223}},
        {ProcessUPuls, 5, {134, 117, 200, 135}},
        // TIG: "Turn off current" 112, the TIG process row (56, "TIG-Puls") adds 14 + 14, the
        // text lines 4 each: 116, 39, 25. No correction rows, so columns 10 and 11 are 28.
        {ProcessTigDc, 5, {130, 117, 200, 135}},
        {ProcessTigDc, 10, {130, 161, 169, 179}},
        {ProcessTigDc, 58, {423, 29, 535, 47}},
        {ProcessTigDc, 110, {616, 249, 644, 267}},
        {ProcessTigDc, 116, {582, 293, 644, 311}},
    };
    const std::pair<int, PanelSize> sizes[] = {
        {ProcessIPuls, {721, 318}},
        {ProcessMigMagM, {721, 318}},
        {ProcessUPuls, {728, 318}},
        {ProcessTigDc, {707, 318}},
    };
    for (const auto& [process, size] : sizes) {
        SCOPED_TRACE(process);
        ClearWidthCache();
        auto rows = TableCopy(process);
        EXPECT_EQ(Layout(rows, true, process), size);
        for (const Case& c : cases) {
            if (c.process == process) {
                EXPECT_EQ(geometry.rects[c.row], c.rect) << "row " << c.row;
            }
        }
    }
}

TEST_F(LayoutTest, TextBlockFrameMarksItsOuterEdges) {
    auto rows = TableCopy(ProcessIPuls);
    Layout(rows);
    // Rows 0..3 stack the job's four text lines inside frame 1: the first has the top, the
    // last the bottom, all of them the left and right sides double.
    EXPECT_EQ(geometry.borders[0],
              Frame1Open | BorderBottom | FrameEdgeTop | FrameEdgeLeft | FrameEdgeRight);
    EXPECT_EQ(geometry.borders[1], BorderTop | BorderBottom | FrameEdgeLeft | FrameEdgeRight);
    EXPECT_EQ(geometry.borders[3],
              Frame1Close | BorderTop | FrameEdgeBottom | FrameEdgeLeft | FrameEdgeRight);
    // The break row keeps no borders.
    EXPECT_EQ(geometry.borders[47], 0u);
}

// ---------------------------------------------------------------------------------------------
// Small tables

TEST_F(LayoutTest, NoRowsGiveAnEmptyPanel) {
    std::vector<ParamRow> rows;
    EXPECT_EQ(Layout(rows), (PanelSize{0, 0}));
    EXPECT_EQ(geometry, PanelGeometry{});
    EXPECT_TRUE(measurer.measured.empty());
}

TEST_F(LayoutTest, RelativeRowFollowsThePreviousCell) {
    measurer = FakeMeasurer(1, 1);
    std::vector<ParamRow> rows = {
        TextCell(4, 4, 6, 20),
        Cell(-2, 1, -1, 1, PT_TEXT, 0x2, 30, BorderAll, RowRelative),
    };
    const PanelSize size = Layout(rows);
    // Column 5, line 6. Columns 0..3 are empty and 5 wide.
    EXPECT_EQ(grid.columns[4], (ColumnEdges{52, 72}));
    EXPECT_EQ(grid.columns[5], (ColumnEdges{78, 108}));
    EXPECT_EQ(geometry.rects[1], (PixelRect{78, 139, 108, 157}));
    EXPECT_EQ(geometry.cells[1], (GridCells{5, 5, 6, 6}));
    EXPECT_EQ(size, (PanelSize{116, 164}));
}

// Three columns of 20, 30 and 40 px under a cell spanning all three.
TEST_F(LayoutTest, SpanningCellSharesWhatItStillNeeds) {
    struct Case {
        int spanWidth;
        int widths[3];
    };
    const Case cases[] = {
        {100, {23, 33, 44}},  // 10 more: 3, 3, 4
        {91, {20, 30, 41}},   // 1 more: all of it in the last column
        {90, {20, 30, 40}},   // exactly enough
        {50, {20, 30, 40}},   // already wide enough
    };
    for (const Case& c : cases) {
        for (const bool spanFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.spanWidth << (spanFirst ? " first" : " last"));
            measurer = FakeMeasurer(1, 1);
            ClearWidthCache();
            std::vector<ParamRow> rows = {TextCell(0, 0, 0, 20), TextCell(1, 1, 0, 30),
                                          TextCell(2, 2, 0, 40)};
            // Narrow cells size their columns first, wherever the wide one stands.
            const ParamRow span = TextCell(0, 2, 1, c.spanWidth);
            rows.insert(spanFirst ? rows.begin() : rows.end(), span);
            Layout(rows);
            int left = 8;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(grid.columns[k], (ColumnEdges{left, left + c.widths[k]})) << k;
                left += c.widths[k] + 6;
            }
            const PixelRect& laid = geometry.rects[spanFirst ? 0 : 3];
            EXPECT_EQ(laid.left, 8);
            EXPECT_EQ(laid.right, grid.columns[2].right);
        }
    }
}

TEST_F(LayoutTest, NarrowAndEmptyColumnsAreFivePixelsWide) {
    measurer = FakeMeasurer(1, 1);
    // Column 0 holds 2 px of text, column 1 nothing, the break row in column 2 measures 0.
    std::vector<ParamRow> rows = {TextCell(0, 0, 0, 2), Cell(2, 2, 0, 0, PT_BREAK, 0, 0, 0)};
    const PanelSize size = Layout(rows);
    EXPECT_EQ(grid.columns[0], (ColumnEdges{8, 13}));
    EXPECT_EQ(grid.columns[1], (ColumnEdges{19, 24}));
    EXPECT_EQ(grid.columns[2], (ColumnEdges{30, 35}));
    EXPECT_EQ(size, (PanelSize{43, 32}));
}

TEST_F(LayoutTest, CellsOutsideTheGridAreKeptInIt) {
    measurer = FakeMeasurer(1, 1);
    std::vector<ParamRow> rows = {TextCell(30, 40, 0, 10), TextCell(-5, -5, 40, 10)};
    const PanelSize size = Layout(rows);
    EXPECT_EQ(geometry.rects[0].right, grid.columns[31].right);
    EXPECT_EQ(size.width, grid.columns[31].right + 8);
    EXPECT_EQ(size.height, grid.lines[31].bottom + 7);
}

// Frame 1 around a 2 x 2 block; the single border of each side on the frame becomes double.
TEST_F(LayoutTest, FrameEdgesReplaceTheSingleBordersOnTheFrame) {
    std::vector<ParamRow> rows = {
        Cell(0, 0, 0, 0, PT_BREAK, 0, 0, BorderAll | Frame1Open), Cell(1, 1, 0, 0, PT_BREAK, 0, 0),
        // Sticks out to the right: only its left side lies on the frame.
        Cell(0, 2, 1, 1, PT_BREAK, 0, 0), Cell(0, 0, 1, 1, PT_BREAK, 0, 0),
        Cell(1, 1, 1, 1, PT_BREAK, 0, 0, BorderAll | Frame1Close),
        Cell(0, 1, 2, 2, PT_BREAK, 0, 0, BorderAll | Frame2Close),  // no frame 2 was opened
        Cell(0, 1, 3, 3, PT_BREAK, 0, 0, BorderAll | Frame2Open | Frame2Close),  // not its own
    };
    Layout(rows);
    EXPECT_EQ(geometry.borders[0],
              Frame1Open | BorderBottom | BorderRight | FrameEdgeTop | FrameEdgeLeft);
    EXPECT_EQ(geometry.borders[1], BorderBottom | BorderLeft | FrameEdgeTop | FrameEdgeRight);
    EXPECT_EQ(geometry.borders[2], BorderTop | BorderBottom | BorderRight | FrameEdgeLeft);
    EXPECT_EQ(geometry.borders[3], BorderTop | BorderRight | FrameEdgeBottom | FrameEdgeLeft);
    EXPECT_EQ(geometry.borders[4],
              Frame1Close | BorderTop | BorderLeft | FrameEdgeBottom | FrameEdgeRight);
    EXPECT_EQ(geometry.borders[5], BorderAll | Frame2Close);
    EXPECT_EQ(geometry.borders[6], BorderAll | Frame2Open | Frame2Close);
}

TEST_F(LayoutTest, NestedFramesBothMarkTheSharedCell) {
    std::vector<ParamRow> rows = {
        Cell(0, 0, 0, 0, PT_BREAK, 0, 0, BorderAll | Frame1Open),
        Cell(1, 1, 0, 0, PT_BREAK, 0, 0, BorderAll | Frame2Open),
        Cell(1, 1, 1, 1, PT_BREAK, 0, 0, BorderAll | Frame2Close | Frame1Close),
    };
    Layout(rows);
    // Frame 2 is column 1 alone; frame 1 covers columns 0..1, lines 0..1.
    EXPECT_EQ(geometry.borders[1],
              Frame2Open | BorderBottom | FrameEdgeTop | FrameEdgeLeft | FrameEdgeRight);
    EXPECT_EQ(geometry.borders[2], Frame2Close | Frame1Close | BorderTop | FrameEdgeBottom |
                                       FrameEdgeLeft | FrameEdgeRight);
}

// ---------------------------------------------------------------------------------------------
// Measuring

TEST_F(LayoutTest, MeasureRowWidthByType) {
    struct Case {
        int type;
        int lo;
        int hi;
        int width;  // 7 px per character in the panel font, 9 in the second font
    };
    const Case cases[] = {
        {PT_BREAK, 0, 0, 0},
        {PT_INTEGER, 0, 5, 21},               // "888"
        {PT_CURRENT_2A, 25, 250, 21},         // "888"
        {PT_CURRENT_4A, 5, 191, 28},          // "1000"
        {PT_VOLTAGE, 100, 250, 28},           // "88,8"
        {PT_TENTHS, 1, 250, 28},              // "88,8"
        {PT_HUNDREDTHS, 10, 250, 28},         // "88,8"
        {PT_HUNDREDTHS_B, 25, 250, 28},       // "88,8"
        {PT_VOLT_CORRECTION, 76, 174, 35},    // "-8,88"
        {PT_STEP_04, 0, 31, 35},              // "100,0"
        {PT_USER_LEVEL, 0, 1, 56},            // "Standard", "Expert"
        {PT_USER_LEVEL, 0, 2, 56},            // ... "TVR"
        {PT_BIT, 1, 0, 21},                   // "OFF", "ON"
        {PT_BIT, 22, 22, 21},                 // "END", "P7"
        {PT_TEXT, 1, 20, 180},                // 20 x "W" in the second font
        {PT_TEXT, 2, 20, 140},                // ... in the panel font
        {PT_VOLTAGE_CALC, 1, 0, 28},          // "88,8"
        {PT_CHAR_SLOPE, 1, 0, 28},            // "8,88"
        {PT_WIRE_DIAMETER, 0, 5, 21},         // "8,8"
        {PT_CURRENT_CALC, 1, 0, 28},          // "1000"
        {PT_LABEL, 45, 0, 112},               // "Program duration"
        {PT_MATERIAL, 0, 8, 72},              // 8 x "W" in the second font
        {PT_GAS, 2, 8, 56},                   // ... in the panel font
        {PT_TIG_PROCESS, 0, 0, 56},           // "TIG-Puls"
        {PT_TIG_WIRE, 34, 0, 63},             // "Wire feed"
        {PT_WIRE_SPEED, 0, 250, 28},          // "88,8"
        {PT_MIG_PROCESS, 0, 0, 56},           // "MIG/MAGm"
        {PT_CHAR_MODE, 42, 0, 98},            // "Char. (Manual)"
        {PT_BASE_CURRENT, 1, 0, 28},          // "1000"
        {PT_BASE_TIME, 1, 0, 28},             // "88,8"
        {PT_BASE_CURRENT_CORR, 76, 174, 35},  // "-8,88"
        {PT_BASE_TIME_CORR, 1, 0, 28},        // "-8.8"
        {12, 0, 0, 0},                        // no type of the tables
    };
    JobRecord record = RecordFor(ProcessIPuls);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " lo " << c.lo << " hi " << c.hi);
        ParamRow row = Cell(0, 0, 0, 0, c.type, c.lo, c.hi);
        if (c.type == PT_USER_LEVEL) {
            row.SetOff(job::UserLevel);
        }
        EXPECT_EQ(MeasureRowWidth(measurer, row, record, ProcessIPuls, true), c.width);
    }
}

// A wire speed cell is cached once for both display settings, so it must hold the widest
// imperial value ("1000" inch/min) as well as the metric sample, whatever the font.
TEST_F(LayoutTest, WireSpeedCellHoldsImperialValues) {
    class NarrowComma : public TextMeasurer {
    public:
        int TextWidth(std::string_view utf8, PanelFont) override {
            int width = 0;
            for (char c : utf8) {
                width += c == ',' ? 3 : 7;
            }
            return width;
        }
        int CellHeight() override { return 18; }
    } narrowComma;
    const ParamRow row = Cell(0, 0, 0, 0, PT_WIRE_SPEED, 0, 250);
    EXPECT_EQ(MeasureRowWidth(narrowComma, row, RecordFor(ProcessMigMagM), ProcessMigMagM, true),
              narrowComma.TextWidth("1000", PanelFont::Normal));
}

// The widest text decides, not the current one, and the job byte is probed on a copy.
TEST_F(LayoutTest, UserLevelIsMeasuredForEveryLevel) {
    JobRecord record = RecordFor(ProcessIPuls);
    record[job::UserLevel] = 1;  // "Expert" is shown, "Standard" is wider
    ParamRow row = Cell(0, 0, 0, 0, PT_USER_LEVEL, 0, 2);
    row.SetOff(job::UserLevel);
    EXPECT_EQ(MeasureRowWidth(measurer, row, record, ProcessIPuls, true), 56);
    std::vector<std::string> texts;
    for (const auto& m : measurer.measured) {
        texts.push_back(m.first);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Standard", "Expert", "TVR"}));
    EXPECT_EQ(record[job::UserLevel], 1);
}

TEST_F(LayoutTest, RowFontFollowsTheTextTypes) {
    EXPECT_EQ(RowFont(Cell(0, 0, 0, 0, PT_TEXT, 1, 20)), PanelFont::Second);
    EXPECT_EQ(RowFont(Cell(0, 0, 0, 0, PT_GAS, 0, 8)), PanelFont::Second);
    EXPECT_EQ(RowFont(Cell(0, 0, 0, 0, PT_MATERIAL, 2, 8)), PanelFont::Normal);
    // Only the text types look at lo bit 1.
    EXPECT_EQ(RowFont(Cell(0, 0, 0, 0, PT_LABEL, 0, 0)), PanelFont::Normal);
    EXPECT_EQ(RowFont(Cell(0, 0, 0, 0, PT_INTEGER, 0, 5)), PanelFont::Normal);
}

// ---------------------------------------------------------------------------------------------
// Width cache

TEST_F(LayoutTest, SecondLayoutMeasuresOnlyRowsWithoutKey) {
    for (const int process : TableProcesses) {
        SCOPED_TRACE(process);
        ClearWidthCache();
        Layout(TableCopy(process), true, process);
        const PanelGeometry first = geometry;
        measurer.measured.clear();

        Layout(TableCopy(process), true, process);
        EXPECT_EQ(geometry, first);
        // Left to measure: the user level (type 11), the process names (37 or 28), the TIG
        // cold wire (30), the characteristic mode of I-Puls and MIG/MAG (38) and the sample of
        // the diameter (19).
        std::vector<std::string> expected = {LoadText(TextFirstUserLevel),
                                             LoadText(TextFirstUserLevel + 1), "8,8"};
        if (process == ProcessTigDc) {
            for (const TextId id : {60406, 60407, 60408, 60140, 60132}) {
                expected.push_back(LoadText(id));
            }
        } else {
            for (const TextId id : {60400, 60401, 60402, 60403, 60404, 60405}) {
                expected.push_back(LoadText(id));
            }
        }
        if (process == ProcessIPuls || process == ProcessMigMagM) {
            expected.push_back(LoadText(60152));
            expected.push_back(LoadText(60043));
        }
        std::vector<std::string> texts;
        for (const auto& m : measurer.measured) {
            texts.push_back(m.first);
        }
        std::sort(texts.begin(), texts.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(texts, expected);
    }
}

TEST_F(LayoutTest, RowsWithTheSameKeyAreMeasuredOnce) {
    struct Case {
        const char* what;
        ParamRow a;
        ParamRow b;
        bool shared;
    };
    ParamRow otherByte = Cell(0, 0, 1, 1, PT_TENTHS, 1, 250);
    otherByte.SetOff(job::GasPreFlow);
    const Case cases[] = {
        {"value, other byte", Cell(0, 0, 0, 0, PT_TENTHS, 1, 250), otherByte, true},
        {"value, other limits", Cell(0, 0, 0, 0, PT_TENTHS, 1, 250),
         Cell(0, 0, 1, 1, PT_TENTHS, 0, 250), false},
        {"toggle, other bit", Cell(0, 0, 0, 0, PT_BIT, 1, 0), Cell(0, 0, 1, 1, PT_BIT, 6, 0), true},
        {"toggle, other texts", Cell(0, 0, 0, 0, PT_BIT, 1, 0), Cell(0, 0, 1, 1, PT_BIT, 1, 22),
         false},
        {"computed, other phase", Cell(0, 0, 0, 0, PT_CURRENT_CALC, 1, 0),
         Cell(0, 0, 1, 1, PT_CURRENT_CALC, 7, 0), true},
        {"label, other alignment", Cell(0, 0, 0, 0, PT_LABEL, 69, 0),
         Cell(0, 0, 1, 1, PT_LABEL, 69, 1), true},
        {"label, other text", Cell(0, 0, 0, 0, PT_LABEL, 69, 0), Cell(0, 0, 1, 1, PT_LABEL, 70, 0),
         false},
        {"no key", Cell(0, 0, 0, 0, PT_MIG_PROCESS, 0, 0), Cell(0, 0, 1, 1, PT_MIG_PROCESS, 0, 0),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearWidthCache();
        std::vector<ParamRow> rows = {c.a};
        Layout(rows);
        const auto afterFirst = measurer.measured.size();
        rows = {c.b};
        Layout(rows);
        EXPECT_EQ(measurer.measured.size() == afterFirst, c.shared);
    }
}

TEST_F(LayoutTest, MetricAndImperialUnitLabelsAreCachedApart) {
    const ParamRow unit = Cell(0, 0, 0, 0, PT_LABEL, 67, 0, BorderAll, RowWireSpeedUnit);
    struct Step {
        bool metric;
        int width;      // "m/min" or "inch/min"
        bool measures;  // not yet in the cache
    };
    const Step steps[] = {
        {true, 35, true}, {false, 56, true}, {true, 35, false}, {false, 56, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.metric ? "metric" : "imperial");
        measurer.measured.clear();
        std::vector<ParamRow> rows = {unit};
        Layout(rows, s.metric);
        EXPECT_EQ(grid.columns[0], (ColumnEdges{8, 8 + s.width}));
        EXPECT_EQ(measurer.measured.empty(), !s.measures);
    }
}

TEST_F(LayoutTest, ZeroWidthIsNotCached) {
    // A toggle whose texts do not exist measures 0 now, and is measured again next time.
    const ParamRow missing = Cell(0, 0, 0, 0, PT_BIT, 0, 90);
    for (int pass = 0; pass < 2; ++pass) {
        measurer.measured.clear();
        std::vector<ParamRow> rows = {missing};
        Layout(rows);
        EXPECT_EQ(measurer.measured.size(), 2u) << pass;
    }
}

// ---------------------------------------------------------------------------------------------
// Zoom

TEST(Zoom, StepsStayInRangeAndSnapToTheSteps) {
    struct Case {
        int from;
        int direction;
        int to;
    };
    for (const Case c : {Case{100, 1, 125}, Case{100, -1, 75}, Case{75, -1, 75}, Case{200, 1, 200},
                         Case{175, 1, 200}, Case{110, 1, 125}, Case{110, -1, 100}, Case{40, 1, 100},
                         Case{900, -1, 175}, Case{150, 0, 150}}) {
        EXPECT_EQ(StepZoom(c.from, c.direction), c.to) << c.from << " " << c.direction;
    }
}

// At every zoom the boxes of neighbouring cells still share their rules, and the modified
// mark's outer rule lies on the box's, as at 100 %.
TEST(Zoom, MetricsKeepTheBoxesTogether) {
    EXPECT_EQ(MetricsAt(100), PanelMetrics{});
    for (int zoom = MinZoomPercent; zoom <= MaxZoomPercent; zoom += ZoomStepPercent) {
        SCOPED_TRACE(zoom);
        const PanelMetrics m = MetricsAt(zoom);
        EXPECT_EQ(m.zoomPercent, zoom);
        EXPECT_EQ(m.columnGap, 2 * m.boxDx);
        EXPECT_EQ(m.lineGap, 2 * m.boxDy);
        EXPECT_EQ(m.markDx + m.lineWidth, m.boxDx);
        EXPECT_EQ(m.markDy + m.lineWidth, m.boxDy);
        EXPECT_GE(m.markDy, 1);
        // A group frame's outer rule stays inside the panel.
        EXPECT_GE(m.marginLeft - m.boxDx - 2 * m.lineWidth, 0);
        EXPECT_GE(m.marginTop - m.boxDy - 2 * m.lineWidth, 0);
    }
    EXPECT_EQ(MetricsAt(200).lineWidth, 2);
    EXPECT_EQ(MetricsAt(175).lineWidth, 1);
    EXPECT_EQ(MetricsAt(20), MetricsAt(MinZoomPercent));
}

// Fonts and grid grow together: every table's panel grows with the zoom, to within the
// rounding of the zoomed lengths (a pixel per gap and per column of the 13 columns and 14
// lines), and exactly at 200 %.
TEST_F(LayoutTest, ZoomGrowsEveryTableProportionally) {
    for (const int process : TableProcesses) {
        auto rows = TableCopy(process);
        FakeMeasurer plain = ZoomedMeasurer(100);
        const PanelGeometry base = LayoutPanel(plain, rows, RecordFor(process), process, true);
        for (int zoom = MinZoomPercent; zoom <= MaxZoomPercent; zoom += ZoomStepPercent) {
            SCOPED_TRACE(testing::Message() << process << " at " << zoom);
            FakeMeasurer zoomed = ZoomedMeasurer(zoom);
            const PanelGeometry g =
                LayoutPanel(zoomed, rows, RecordFor(process), process, true, zoom);
            EXPECT_EQ(g.metrics, MetricsAt(zoom));
            EXPECT_NEAR(g.size.width, base.size.width * zoom / 100.0, 2 * 13);
            EXPECT_NEAR(g.size.height, base.size.height * zoom / 100.0, 14 + 2);
            if (zoom == 200) {
                EXPECT_EQ(g.size.width, 2 * base.size.width);
                EXPECT_EQ(g.size.height, 2 * base.size.height);
            }
            // Every cell is still as wide as its widest text in the zoomed font.
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const PixelRect r = g.rects[i];
                EXPECT_GE(r.right - r.left,
                          MeasureRowWidth(zoomed, rows[i], RecordFor(process), process, true))
                    << i;
            }
        }
    }
}

// A width measured at one size is never taken for another: after a layout at 100 % the layout
// at 200 % is the same as on an empty cache.
TEST_F(LayoutTest, WidthCacheKeepsEachSizeApart) {
    auto rows = TableCopy(ProcessMigMagM);
    FakeMeasurer large = ZoomedMeasurer(200);
    const PanelGeometry fresh =
        LayoutPanel(large, rows, RecordFor(ProcessMigMagM), ProcessMigMagM, true, 200);
    ClearWidthCache();
    Layout(rows, true, ProcessMigMagM);
    const PanelGeometry after =
        LayoutPanel(large, rows, RecordFor(ProcessMigMagM), ProcessMigMagM, true, 200);
    EXPECT_EQ(after, fresh);
    EXPECT_NE(WidthCacheKeyOf(rows[0], true, 18), WidthCacheKeyOf(rows[0], true, 36));
}

}  // namespace
}  // namespace z9
