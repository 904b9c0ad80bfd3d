/*
 * Guards the parameter panel's constant layout tables and the parameter types their rows refer to.
 * Sampled rows are compared word by word; whole tables are checked for consistency, then resolved
 * through GridCellsOf into columns and lines and compared with drawn pictures. Resolution walks
 * the rows in order, because a relative row takes its place from the row before it and from the
 * latest anchor row. The type tests check that the facts of a type agree, that raw bytes scale
 * exactly to the printed digits, and which job bytes change what a cell shows.
 */
#include "core/model/layout_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/model/job_record.h"
#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/panel/format.h"

namespace z9 {
namespace {

struct TableInfo {
    LayoutTable table;
    const char* name;
};
constexpr TableInfo AllTables[] = {
    {LayoutTable::IPuls, "I-Puls"},
    {LayoutTable::MigMag, "MIG/MAG"},
    {LayoutTable::UPuls, "U-Puls"},
    {LayoutTable::Tig, "TIG"},
};

// Gives "none" for LayoutTable::None, which AllTables leaves out because it has no rows to check.
const char* NameOf(LayoutTable table) {
    for (const auto& t : AllTables) {
        if (t.table == table) {
            return t.name;
        }
    }
    return "none";
}

// A table row with its resolved grid cells: columns left..right, lines top..bottom.
struct ResolvedRow : ParamRow {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

std::vector<ResolvedRow> ResolvedCopy(LayoutTable table) {
    const auto rows = LayoutRows(table);
    // One entry per row, in the same order, so index i joins a row to its cells.
    const std::vector<GridCells> cells = GridCellsOf(rows);
    std::vector<ResolvedRow> copy;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // In aggregate initialization the base comes first: rows[i] is copied in as the ParamRow
        // part, and the four cell edges follow in the order of the members.
        copy.push_back({rows[i], cells[i].firstColumn, cells[i].lastColumn, cells[i].firstLine,
                        cells[i].lastLine});
    }
    return copy;
}

std::size_t BreakRowIndex(const std::vector<ResolvedRow>& rows) {
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [](const ParamRow& r) { return r.type() == PT_BREAK; });
    // Without a break row the search stops at rows.end() and the result equals rows.size(), so a
    // caller has to compare it with the size before using it as an index.
    return static_cast<std::size_t>(it - rows.begin());
}

// ---------------------------------------------------------------------------------------------
// Table selection

TEST(LayoutTables, SelectionByProcess) {
    struct Case {
        int process;
        LayoutTable table;
        std::size_t rows;
    };
    // Besides the codes 9, NoProcess and -1, two named processes have no layout either. They
    // select an empty span, not a fallback table.
    const Case cases[] = {
        {ProcessIPuls, LayoutTable::IPuls, 112},   {ProcessMigMagM, LayoutTable::MigMag, 112},
        {ProcessMagCo2, LayoutTable::MigMag, 112}, {ProcessTigDc, LayoutTable::Tig, 118},
        {ProcessUPuls, LayoutTable::UPuls, 118},   {ProcessKfPuls, LayoutTable::None, 0},
        {ProcessTigPuls, LayoutTable::Tig, 118},   {ProcessTigAc, LayoutTable::Tig, 118},
        {ProcessQuillo, LayoutTable::None, 0},     {9, LayoutTable::None, 0},
        {NoProcess, LayoutTable::None, 0},         {-1, LayoutTable::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.process);
        EXPECT_EQ(LayoutTableFor(c.process), c.table);
        const auto rows = SelectLayout(c.process);
        EXPECT_EQ(rows.size(), c.rows);
        // Processes that share a family share the one constant table.
        EXPECT_EQ(rows.data(), LayoutRows(c.table).data());
    }
    // Both tables have 112 rows, so the size check above cannot tell them apart; the addresses
    // can.
    EXPECT_NE(SelectLayout(ProcessIPuls).data(), SelectLayout(ProcessMigMagM).data());
}

// ---------------------------------------------------------------------------------------------
// Table contents, word by word

struct ExpectedRow {
    LayoutTable table;
    int index;
    // The placement words: d0 and d1 give the columns, d2 and d3 the lines. In a relative row,
    // non-negative d1 and d3 are a width and a height; in an anchor row they are the last column
    // and line.
    std::int32_t d0, d1, d2, d3;
    std::uint32_t d4;
    int type, off, lo, hi;
    std::uint32_t flags;
};

// Keeps the table below readable: all rows but the break rows carry the full border set, with
// frame marks added to it.
constexpr std::uint32_t B = BorderAll;
constexpr int NoByte = NoJobByte;

TEST(LayoutTables, SampleRowsWordByWord) {
    using enum LayoutTable;
    // The low three bits of the flags are the phase: 0x10021107 in I-Puls row 85 belongs to phase
    // 7, 0x21102 in row 103 to phase 2, and 0x20100 to no phase. Anchor rows such as 0, 4 and 47
    // lack the 0x20000 bit that the relative rows carry.
    const ExpectedRow cases[] = {
        // Text lines: the first is an anchor row spanning columns 0..2, the others stack below.
        {IPuls, 0, 0, 2, 0, 0, B | FrameOpens(1), 15, 176, 1, 20, 0x101000},
        {IPuls, 1, 0, 3, -2, 1, B, 15, 196, 0, 20, 0x21000},
        {IPuls, 3, 0, 3, -2, 1, B | FrameCloses(1), 15, 236, 0, 20, 0x21000},
        // Process anchor and the process value beside it, with the nested frame.
        {IPuls, 4, 0, 0, 5, 5, B | FrameOpens(1), 21, NoByte, 0, 0, 0},
        {IPuls, 5, -2, 2, -1, 1, B | FrameOpens(2), 37, NoByte, 0, 0, 0x23100},
        // Default placement: a line's first cell, then the cells beside it.
        {IPuls, 6, 0, 1, -2, 1, B, 21, NoByte, 17, 0, 0x20100},
        {IPuls, 7, -2, 1, -1, 1, B, 5, 7, 1, 250, 0x21100},
        {IPuls, 16, -2, 1, -1, 1, B | FrameCloses(2), 9, 10, 1, 249, 0x21100},
        {IPuls, 17, -2, 1, -1, 1, B | FrameCloses(1), 21, NoByte, 74, 0, 0x20100},
        // A line left empty above the water pump.
        {IPuls, 27, 0, 1, -3, 1, B | FrameOpens(1), 21, NoByte, 13, 0, 0x22100},
        {IPuls, 43, -2, 1, -1, 1, B, 21, 0, 74, 0, 0x20018},
        // The break row anchors the phase block and has no borders.
        {IPuls, 47, 8, 8, 0, 0, 0, 0, NoByte, 0, 0, 0},
        // Phase header: highlighted labels, the P7/END toggle and a placeholder on byte 0.
        {IPuls, 48, 1, 1, -1, 1, B | FrameOpens(1), 21, NoByte, 59, 1, 0x20000},
        {IPuls, 50, -2, 1, -1, 1, B, 14, 167, 22, 22, 0x27100},
        {IPuls, 51, -2, 1, -1, 1, B | FrameCloses(1), 21, 0, 0, 1, 0x20018},
        {IPuls, 58, -2, 1, -1, 1, B, 16, NoByte, 1, 0, 0x20001},
        {IPuls, 59, -2, 1, -1, 1, B, 16, NoByte, 2, 0, 0x20042},
        {IPuls, 85, -2, 1, -1, 1, B, 44, 94, 76, 174, 0x10021107},
        {IPuls, 92, 0, 1, -2, 1, B, 38, NoByte, 42, 0, 0x21100},
        {IPuls, 103, -2, 1, -1, 1, B, 14, 96, 1, 0, 0x21102},
        {IPuls, 105, 0, 2, -2, 1, B, 21, NoByte, 57, 0, 0x28100},
        {IPuls, 110, -2, 2, -1, 1, B, 7, 103, 25, 250, 0x29100},
        {IPuls, 111, -2, 1, -1, 1, B | FrameCloses(1), 21, NoByte, 72, 0, 0x28100},
        // MIG/MAG: end pulse instead of slopes; placeholder lines in the phase block.
        {MigMag, 15, 0, 1, -2, 1, B, 21, NoByte, 170, 0, 0x20100},
        {MigMag, 16, -2, 1, -1, 1, B | FrameCloses(2), 2, 80, 25, 250, 0x21101},
        {MigMag, 47, 8, 8, 0, 0, 0, 0, NoByte, 0, 0, 0},
        {MigMag, 67, 0, 1, -2, 1, B, 21, 0, 74, 0, 0x20018},
        {MigMag, 92, 0, 1, -2, 1, B, 38, NoByte, 42, 0, 0x21100},
        // U-Puls: six more rows before the break, pulse voltage and base current time.
        {UPuls, 53, 8, 8, 0, 0, 0, 0, NoByte, 0, 0, 0},
        {UPuls, 54, 1, 1, -1, 1, B | FrameOpens(1), 21, NoByte, 59, 1, 0x20000},
        {UPuls, 64, -2, 1, -1, 1, B, 4, 24, 100, 250, 0x21001},
        {UPuls, 94, -2, 1, -1, 1, B, 41, 168, 1, 0, 0x21101},
        {UPuls, 102, -2, 1, -1, 1, B | FrameCloses(2), 21, NoByte, 69, 0, 0x10020100},
        {UPuls, 105, -2, 1, -1, 1, B, 5, 33, 0, 250, 0x21402},
        // TIG: process type 28, cold-wire cells, post flow in 0.1 s, motor limits from 1.0 A.
        {Tig, 5, -2, 2, -1, 1, B | FrameOpens(2), 28, NoByte, 0, 0, 0x22100},
        {Tig, 7, -2, 1, -1, 1, B, 2, 13, 5, 20, 0x21100},
        {Tig, 12, 0, 1, -2, 1, B, 21, 0, 74, 0, 0x20018},
        {Tig, 27, -2, 2, -1, 1, B, 24, 112, 0, 8, 0x23100},
        {Tig, 29, -2, 2, -1, 1, B, 23, 0, 0, 8, 0x223100},
        {Tig, 31, -2, 1, -1, 1, B | FrameCloses(2), 19, 11, 0, 5, 0x8223100},
        {Tig, 42, -2, 1, -1, 1, B, 5, 121, 1, 250, 0x21000},
        {Tig, 50, 0, 1, -2, 1, B, 21, NoByte, 168, 0, 0x220000},
        {Tig, 58, 0, 1, -2, 1, B | FrameOpens(1), 30, NoByte, 34, 0, 0x21000},
        {Tig, 59, -2, 1, -1, 1, B, 33, 16, 0, 250, 0x221001},
        {Tig, 62, -2, 1, -1, 1, B, 21, NoByte, 67, 0, 0x2220000},
        {Tig, 67, -2, 1, -1, 1, B | FrameCloses(2), 21, NoByte, 72, 0, 0x20100},
        {Tig, 69, -2, 1, -1, 1, B, 2, 128, 5, 250, 0x21001},
        {Tig, 112, -2, 1, -1, 1, B, 5, 97, 10, 40, 0x229102},
        {Tig, 117, -2, 1, -1, 1, B | FrameCloses(1), 21, NoByte, 72, 0, 0x228100},
    };
    for (const auto& c : cases) {
        const auto rows = LayoutRows(c.table);
        // Has to stop the test, since the next line indexes the span without a bounds check.
        ASSERT_LT(static_cast<std::size_t>(c.index), rows.size());
        const ParamRow& r = rows[static_cast<std::size_t>(c.index)];
        // All cases share the same expectations, so a failure needs the table and row to be found
        // again.
        SCOPED_TRACE(std::string(NameOf(c.table)) + " row " + std::to_string(c.index));
        EXPECT_EQ(r.placement(), (Placement{c.d0, c.d1, c.d2, c.d3}));
        EXPECT_EQ(r.borders(), c.d4);
        EXPECT_EQ(r.type(), c.type);
        EXPECT_EQ(r.off(), c.off);
        EXPECT_EQ(r.lo(), c.lo);
        EXPECT_EQ(r.hi(), c.hi);
        EXPECT_EQ(r.flags(), c.flags);
    }
}

TEST(LayoutTables, RowAccessorsSplitTheWords) {
    ParamRow row;
    row.SetType(PT_WIRE_SPEED);
    row.SetOff(22);
    row.SetLo(0);
    row.SetHi(250);
    // The phase comes from the low three bits, 7 here. Bits 5 to 7 are zero, so the row is no CV
    // cell.
    row.SetFlags(0x221007);
    EXPECT_EQ(row.type(), PT_WIRE_SPEED);
    EXPECT_EQ(row.off(), 22);
    EXPECT_EQ(row.lo(), 0);
    EXPECT_EQ(row.hi(), 250);
    EXPECT_EQ(row.phase(), 7);
    EXPECT_TRUE(row.HasFlag(RowColdWireOnly));
    EXPECT_FALSE(row.IsCvCell());

    // Rewriting off and hi must leave type and lo as they were, which shows that the setters
    // replace their own half of a word and keep the other.
    row.SetOff(NoJobByte);
    row.SetHi(1);
    EXPECT_EQ(row.type(), PT_WIRE_SPEED);
    EXPECT_EQ(row.off(), NoJobByte);
    EXPECT_EQ(row.lo(), 0);
    EXPECT_EQ(row.hi(), 1);
    // Codes and numbers are 16-bit.
    row.SetLo(0x1FFFF);
    // The setter keeps the low 16 bits: 0x1FFFF becomes 0xFFFF, and the seventeenth bit must not
    // spill into a neighbouring value.
    EXPECT_EQ(row.lo(), 0xFFFF);

    // The CV mark is the whole three-bit field holding 2, not just its middle bit.
    for (const auto& [flags, cv] : {std::pair{0x21042u, true}, std::pair{0x210C2u, false},
                                    std::pair{0x21062u, false}, std::pair{0x20142u, true}}) {
        row.SetFlags(flags);
        // The field is bits 5 to 7. 0x42 gives (0x42 >> 5) & 7 = 2 and is a CV cell; 0xC2 gives 6
        // and 0x62 gives 3, which are not. In 0x20142 the extra bit 8 lies outside the field, so
        // it still counts.
        EXPECT_EQ(row.IsCvCell(), cv) << std::hex << flags;
    }
}

// Consistency a typo in a table would break: every row is checked, not a sample.
TEST(LayoutTables, RowsAreConsistentWithTheirTypes) {
    for (const auto& t : AllTables) {
        SCOPED_TRACE(t.name);
        const auto rows = LayoutRows(t.table);
        // Starts empty for each table, so the last row of one table is not compared with the first
        // row of the next.
        const ParamRow* previous = nullptr;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            const ParamRow& r = rows[i];
            // A bit outside the known set points to a mistyped digit in the hexadecimal flags.
            EXPECT_EQ(r.flags() & ~RowKnownFlags, 0u);
            EXPECT_EQ(r.borders() & ~(BorderAll | FrameOpenMask | FrameCloseMask), 0u);
            EXPECT_EQ(r.borders() & BorderAll, r.type() == PT_BREAK ? 0u : BorderAll);

            const ParamTypeInfo* info = FindParamType(r.type());
            // Stops the test here because info is dereferenced from the next statement on.
            ASSERT_NE(info, nullptr) << "type " << r.type();
            switch (info->byte) {
                case ValueByte::RowOff:
                    // These types read their value at the row's own offset, so the row has to name
                    // a real byte; NoJobByte itself fails the comparison.
                    EXPECT_LT(r.off(), NoJobByte);
                    break;
                case ValueByte::PhaseLo:
                    // Base current and base time also name their byte; it must be the phase's.
                    if (r.off() != NoJobByte) {
                        // Phases count from 1 and lo holds the phase, so byteBase lies one below
                        // the byte of phase 1.
                        EXPECT_EQ(r.off(), info->byteBase + r.lo());
                    }
                    break;
                case ValueByte::None:
                case ValueByte::Fixed:
                    // Labels: only the placeholders name a byte (0).
                    EXPECT_TRUE(r.off() == NoJobByte || (r.type() == PT_LABEL && r.off() == 0));
                    break;
            }
            if (r.type() == PT_LABEL && r.off() == 0) {
                // An exact comparison, not a flag test: a placeholder may carry no phase, no
                // editing flag and no other condition.
                EXPECT_EQ(r.flags(), RowRelative | RowPlaceholder);
            }
            if (r.IsCvCell()) {
                EXPECT_TRUE(info->cvInSequence1);
                // The CV mark is reserved for the P2 column, as in I-Puls row 59, whose flags
                // 0x20042 hold the mark and phase 2.
                EXPECT_EQ(r.phase(), 2);
            }
            // Per-phase values whose lo names the phase.
            switch (r.type()) {
                case PT_VOLTAGE_CALC:
                case PT_CHAR_SLOPE:
                case PT_CURRENT_CALC:
                case PT_BASE_CURRENT:
                case PT_BASE_TIME:
                case PT_BASE_TIME_CORR:
                    EXPECT_EQ(r.lo(), r.phase());
                    break;
                case PT_BIT:
                    if (r.phase() != 0) {
                        // The low four bits of lo select the bit, counted from 0 while phases
                        // count from 1. I-Puls row 103 is an example: lo 1 and phase 2, so 1 & 15
                        // = 2 - 1.
                        EXPECT_EQ(r.lo() & 15, r.phase() - 1);  // motor monitoring bit
                    }
                    break;
                default:
                    break;
            }
            // Neighbouring cells of one per-phase array: phase p at base + p - 1.
            if (previous != nullptr && previous->type() == r.type() && r.type() != PT_BIT &&
                previous->phase() != 0 && r.phase() != 0 && r.off() != NoJobByte) {
                // Comparing off - phase also works when phases are skipped, as between P2 and P7.
                // For the wire speed, phase 1 at byte 16 and phase 7 at byte 22 both give 15.
                // PT_BIT is exempt because its cells may share one byte and differ in the bit.
                EXPECT_EQ(r.off() - r.phase(), previous->off() - previous->phase());
            }
            // Points into the table's own storage, so it stays valid after this iteration.
            previous = &r;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Placement resolution

struct Written {
    // The four placement words as a table row stores them, before resolution.
    std::int32_t d0, d1, d2, d3;
    bool relative;
};
struct Cells {
    std::int32_t left, right, top, bottom;
    // Lets the expectations compare all four edges at once.
    bool operator==(const Cells&) const = default;
};

// GoogleTest uses this operator to print a failed comparison; without it the report would show raw
// bytes instead of columns and lines.
std::ostream& operator<<(std::ostream& out, const Cells& c) {
    return out << "columns " << c.left << ".." << c.right << ", lines " << c.top << ".."
               << c.bottom;
}

// Set on all test rows, anchors included, to show that placement depends on RowRelative alone and
// that editing, CV and phase bits do not disturb it.
constexpr std::uint32_t OtherFlags = RowEditable | RowCvCell | 2;

std::vector<Cells> Resolve(const std::vector<Written>& placements) {
    std::vector<ParamRow> rows;
    for (const auto& p : placements) {
        ParamRow row;
        row.SetPlacement({p.d0, p.d1, p.d2, p.d3});
        row.SetFlags((p.relative ? RowRelative : 0) | OtherFlags);
        rows.push_back(row);
    }
    std::vector<Cells> cells;
    // The whole list is resolved in one call, since a row's place depends on the rows before it.
    for (const GridCells& c : GridCellsOf(rows)) {
        cells.push_back({c.firstColumn, c.lastColumn, c.firstLine, c.lastLine});
    }
    return cells;
}

// A non-negative d0 or d2 in a relative row counts from the anchor, a negative one from the
// previous cell: -1 is the same place, -2 the next, -3 one further. Non-negative d1 and d3 are
// sizes, so 1 ends where it starts; negative ones count from the previous far edge in the same
// way.
TEST(LayoutPlacement, RelativeValuesAgainstThePreviousRowAndTheAnchor) {
    struct Case {
        const char* what;
        std::vector<Written> rows;
        Cells last;
    };
    const Case cases[] = {
        {"the example: after an anchor at column 8, line 0",
         {{8, 8, 0, 0, false}, {1, 1, -1, 1, true}},
         {9, 9, 0, 0}},
        {"-2 in word 0: the column right of the previous cell, -1 in word 2: its line",
         {{0, 0, 5, 5, false}, {0, 4, 1, 1, true}, {-2, 1, -1, 1, true}},
         {4, 4, 6, 6}},
        {"-2 in word 2: the next line, anchor column",
         {{4, 4, 0, 0, false}, {-2, 2, -1, 1, true}, {0, 1, -2, 1, true}},
         {4, 4, 1, 1}},
        {"-3 in word 2: one line lower still",
         {{4, 4, 0, 0, false}, {0, 1, 3, 1, true}, {0, 1, -3, 1, true}},
         {4, 4, 5, 5}},
        {"negative width and height end relative to the previous far edges",
         {{2, 3, 1, 2, false}, {0, -2, 0, -3, true}},
         {2, 4, 1, 4}},
        {"the first row sees column 0, line 0", {{-2, 1, -2, 1, true}}, {1, 1, 1, 1}},
        {"an anchor row's non-negative words are absolute",
         {{8, 8, 0, 0, false}, {4, 6, 2, 3, false}},
         {4, 6, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Checks the last row alone; the rows before it just set up the anchor and the previous
        // cell.
        EXPECT_EQ(Resolve(c.rows).back(), c.last);
    }
}

TEST(LayoutPlacement, AnAnchorRowWithRelativeWordsMovesTheAnchor) {
    // After a cell ending at column 4, line 6, an anchor row one column to the right; a later
    // relative row counts from that new anchor, not from the first one.
    const auto cells = Resolve({
        {1, 1, 5, 5, false},
        {0, 4, 1, 1, true},
        {-2, -3, -1, -1, false},
        {1, 1, 2, 1, true},
    });
    EXPECT_EQ(cells[1], (Cells{1, 4, 6, 6}));
    EXPECT_EQ(cells[2], (Cells{5, 6, 6, 6}));
    EXPECT_EQ(cells[3], (Cells{6, 6, 8, 8}));
}

TEST(LayoutPlacement, EmptyAndResolvedRows) {
    // An empty span resolves nothing, not even the row right behind it: a relative row that
    // resolving would move.
    std::vector<ParamRow> unresolved(1);
    unresolved[0].SetPlacement({-2, -3, -1, -1});
    unresolved[0].SetFlags(RowRelative);
    // The span is empty but its pointer is valid and has a row behind it, so a loop that handled
    // one row before testing the size would return an entry here.
    EXPECT_TRUE(GridCellsOf(std::span<const ParamRow>(unresolved.data(), 0)).empty());

    // Resolved cells written back as anchor rows resolve to themselves.
    const auto table = LayoutRows(LayoutTable::UPuls);
    const std::vector<GridCells> cells = GridCellsOf(table);
    std::vector<ParamRow> anchors(table.begin(), table.end());
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        // Resolved edges are never negative in these tables, so an anchor row reads them as
        // absolute positions.
        anchors[i].SetPlacement(
            {cells[i].firstColumn, cells[i].lastColumn, cells[i].firstLine, cells[i].lastLine});
        // Has to be cleared, otherwise the columns and lines would be added to the anchor again
        // and the last column and line taken for a width and a height.
        anchors[i].SetFlags(anchors[i].flags() & ~RowRelative);
    }
    EXPECT_EQ(GridCellsOf(anchors), cells);
}

// ---------------------------------------------------------------------------------------------
// The four tables after resolution

TEST(LayoutTables, ResolvedTablesFormThePanelGrid) {
    for (const auto& t : AllTables) {
        SCOPED_TRACE(t.name);
        const auto rows = ResolvedCopy(t.table);
        // Kept beside the resolved copy to check that resolving leaves the words of a row
        // unchanged.
        const auto original = LayoutRows(t.table);

        // 13 columns and 14 lines, every cell on its own grid places.
        std::array<std::array<int, 13>, 14> owner;
        // -1 marks a free grid place; a taken one holds the index of the row that covers it.
        for (auto& line : owner) {
            line.fill(-1);
        }
        int maxColumn = 0;
        int maxLine = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            const ResolvedRow& r = rows[i];
            // The cast cuts the comparison down to the ParamRow part, leaving out the added edges.
            EXPECT_EQ(static_cast<const ParamRow&>(r), original[i]);
            // These bounds stop the test on failure, because the edges are used below as indexes
            // into owner, which does no range check of its own.
            ASSERT_GE(r.left, 0);
            ASSERT_GE(r.top, 0);
            ASSERT_LE(r.left, r.right);
            ASSERT_LE(r.top, r.bottom);
            ASSERT_LE(r.right, 12);
            ASSERT_LE(r.bottom, 13);
            maxColumn = std::max(maxColumn, r.right);
            maxLine = std::max(maxLine, r.bottom);
            for (int line = r.top; line <= r.bottom; ++line) {
                for (int column = r.left; column <= r.right; ++column) {
                    // A place that already holds a row index means two cells overlap.
                    EXPECT_EQ(owner[line][column], -1)
                        << "column " << column << ", line " << line << " already taken";
                    owner[line][column] = static_cast<int>(i);
                }
            }
        }
        // The bounds above are upper limits; these two lines show that the last column and the
        // last line are really used.
        EXPECT_EQ(maxColumn, 12);
        EXPECT_EQ(maxLine, 13);
        // Columns 3 and 7 separate the three blocks.
        for (const auto& line : owner) {
            EXPECT_EQ(line[3], -1);
            EXPECT_EQ(line[7], -1);
        }

        // The text lines fill columns 0..2 of lines 0..3.
        for (int i = 0; i < job::TextLineCount; ++i) {
            const ResolvedRow& r = rows[static_cast<std::size_t>(i)];
            EXPECT_EQ(r.type(), PT_TEXT);
            EXPECT_EQ(r.off(), job::TextLine(i));
            EXPECT_EQ((Cells{r.left, r.right, r.top, r.bottom}), (Cells{0, 2, i, i}));
        }

        // The phase block: the break row at column 8, line 0; everything after it lies in
        // columns 8..12, everything before in columns 0..6; phase cells sit under their
        // header (Start, P2, P7/END).
        const std::size_t brk = BreakRowIndex(rows);
        // BreakRowIndex returns rows.size() when it finds nothing, so the rows[brk] accesses below
        // depend on this check.
        ASSERT_LT(brk, rows.size());
        EXPECT_EQ((Cells{rows[brk].left, rows[brk].right, rows[brk].top, rows[brk].bottom}),
                  (Cells{8, 8, 0, 0}));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            const ResolvedRow& r = rows[i];
            // Rows before the break belong to the two left blocks and have no phase column to
            // check.
            if (i < brk) {
                EXPECT_LE(r.right, 6);
                continue;
            }
            EXPECT_GE(r.left, 8);
            if (r.phase() != 0) {
                // Phase 1 goes to column 9 and phase 2 to column 10; the remaining phases share
                // column 11 under the P7/END toggle.
                const int column = r.phase() == 1 ? 9 : r.phase() == 2 ? 10 : 11;
                EXPECT_EQ(r.left, column);
                EXPECT_EQ(r.right, column);
                // The header cells follow the break row in column order, so column 9 is row brk +
                // 1, column 10 is brk + 2 and column 11 is brk + 3. The column must match the
                // header's, not just the constant above.
                EXPECT_EQ(rows[brk + 1 + static_cast<std::size_t>(column - 9)].left, column);
            }
        }
        // The header: "Start" and "P2" highlighted, the P7/END toggle on the phase enable
        // byte, a placeholder.
        EXPECT_EQ(rows[brk + 1].lo(), 59);
        EXPECT_EQ(rows[brk + 1].hi(), 1);
        EXPECT_EQ(rows[brk + 2].lo(), 60);
        EXPECT_EQ(rows[brk + 2].hi(), 1);
        EXPECT_EQ(rows[brk + 3].type(), PT_BIT);
        EXPECT_EQ(rows[brk + 3].off(), job::PhaseEnable);
        EXPECT_TRUE(rows[brk + 3].HasFlag(RowP7Header));
        EXPECT_EQ(rows[brk + 4].off(), 0);
        EXPECT_TRUE(rows[brk + 4].HasFlag(RowPlaceholder));
    }
}

// The resolved tables drawn on the 13 x 14 grid: '#' the first column of a cell, '-' a
// further column of the same cell, 'o' a placeholder, '+' the break row, '.' no cell.
using Picture = std::array<const char*, 14>;

constexpr Picture IPulsPicture = {
    "#--.##-.+###o",  // 0
    "#--.##-.#####",  // 1
    "#--.##-.#####",  // 2
    "#--.###.#####",  // 3
    "........#####",  // 4
    "##-.##..#####",  // 5
    "###.###.#####",  // 6
    "###.###.#####",  // 7
    "###.###.#####",  // 8
    "###.###.#####",  // 9
    "....##o.#####",  // 10
    "....###.#-##.",  // 11
    "........#-###",  // 12
    "........#-#-#",  // 13
};
constexpr Picture MigMagPicture = {
    "#--.##-.+###o",  // 0
    "#--.##-.#####",  // 1
    "#--.##-.#####",  // 2
    "#--.###.#####",  // 3
    "........ooooo",  // 4
    "##-.##..ooooo",  // 5
    "###.###.ooooo",  // 6
    "###.###.ooooo",  // 7
    "###.###.#####",  // 8
    "###.###.#####",  // 9
    "....##o.#####",  // 10
    "....###.#-##.",  // 11
    "........#-###",  // 12
    "........#-#-#",  // 13
};
constexpr Picture UPulsPicture = {
    "#--.##-.+###o",  // 0
    "#--.##-.#####",  // 1
    "#--.##-.#####",  // 2
    "#--.###.ooooo",  // 3
    "........#####",  // 4
    "##-.##..ooooo",  // 5
    "###.###.#####",  // 6
    "###.###.#####",  // 7
    "###.###.#####",  // 8
    "###.###.#####",  // 9
    "###.##o.#####",  // 10
    "###.###.#-##.",  // 11
    "........#-###",  // 12
    "........#-#-#",  // 13
};
constexpr Picture TigPicture = {
    "#--.##-.+###o",  // 0
    "#--.##-.#####",  // 1
    "#--.##-.#####",  // 2
    "#--.###.#####",  // 3
    "........ooooo",  // 4
    "##-.##..ooooo",  // 5
    "###.###.ooooo",  // 6
    "###.###.ooooo",  // 7
    "ooo.###.ooooo",  // 8
    "ooo.###.ooooo",  // 9
    "ooo.##o.#####",  // 10
    "ooo.###.#-##.",  // 11
    "........#-###",  // 12
    "........#-#-#",  // 13
};

// Begins with an empty grid of dots and stamps the rows on it in table order. A later cell would
// overwrite an earlier one, so overlaps are left to the grid test above.
std::array<std::string, 14> Draw(const std::vector<ResolvedRow>& rows) {
    std::array<std::string, 14> lines;
    lines.fill(std::string(13, '.'));
    for (const ResolvedRow& r : rows) {
        // The break row is tested first, so it is drawn as '+' whatever its flags are. The
        // placeholder mark is compared as a whole mask, so a row with just some of its bits is
        // drawn as an ordinary cell.
        const char mark = r.type() == PT_BREAK                             ? '+'
                          : (r.flags() & RowPlaceholder) == RowPlaceholder ? 'o'
                                                                           : '#';
        for (int line = r.top; line <= r.bottom; ++line) {
            for (int column = r.left; column <= r.right; ++column) {
                // Both at() calls throw outside the 13 x 14 grid, so a misplaced cell fails the
                // test instead of writing past the picture.
                lines.at(line).at(column) = column == r.left ? mark : '-';
            }
        }
    }
    return lines;
}

TEST(LayoutTables, ResolvedTablesMatchTheirPictures) {
    const std::pair<LayoutTable, const Picture*> cases[] = {
        {LayoutTable::IPuls, &IPulsPicture},
        {LayoutTable::MigMag, &MigMagPicture},
        {LayoutTable::UPuls, &UPulsPicture},
        {LayoutTable::Tig, &TigPicture},
    };
    for (const auto& [table, picture] : cases) {
        const auto drawn = Draw(ResolvedCopy(table));
        for (std::size_t line = 0; line < drawn.size(); ++line) {
            // Compares a std::string with a C string by content, one line at a time, so a failure
            // names the table and the line that differs.
            EXPECT_EQ(drawn[line], (*picture)[line]) << NameOf(table) << " line " << line;
        }
    }
}

TEST(LayoutTables, FramesOpenBeforeTheyCloseAndNest) {
    for (const auto& t : AllTables) {
        SCOPED_TRACE(t.name);
        const auto rows = ResolvedCopy(t.table);
        // Has one slot more than there are frames so that frame numbers index it directly; slot 0
        // stays unused. A null entry means the frame is closed, otherwise it points to the row
        // that opened it.
        std::array<const ResolvedRow*, FrameCount + 1> open{};  // frames 1..4
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            const ResolvedRow& r = rows[i];
            // Openings are handled before closings, so a single row may open and close the same
            // frame. Going upwards from 1 also lets one row open frame 1 and then frame 2 inside
            // it.
            for (int f = 1; f <= FrameCount; ++f) {
                if (r.borders() & FrameOpens(f)) {
                    EXPECT_EQ(open[f], nullptr) << "frame " << f << " opened twice";
                    // Frame 2 only ever sits inside an open frame 1.
                    if (f == 2) {
                        EXPECT_NE(open[1], nullptr);
                    }
                    open[f] = &r;
                }
            }
            for (int f = 1; f <= FrameCount; ++f) {
                if (r.borders() & FrameCloses(f)) {
                    // Stops the test, because the opener is dereferenced just below.
                    ASSERT_NE(open[f], nullptr) << "frame " << f << " closed but not open";
                    // The frame runs from the opener's top-left to the closer's bottom-right.
                    EXPECT_LE(open[f]->left, r.right);
                    EXPECT_LE(open[f]->top, r.bottom);
                    if (f == 1) {
                        // Frame 1 is looked at before frame 2, so a row closing both would fail
                        // here: frame 2 has to close on an earlier row. In I-Puls row 16 closes
                        // frame 2 and row 17 closes frame 1.
                        EXPECT_EQ(open[2], nullptr) << "frame 1 closed around an open frame 2";
                    }
                    // Frees the number, so a later block of the table can use the same frame
                    // again.
                    open[f] = nullptr;
                }
            }
        }
        for (int f = 1; f <= FrameCount; ++f) {
            // Openers still recorded after the last row have no closing row, so their frame would
            // have no bottom-right corner.
            EXPECT_EQ(open[f], nullptr) << "frame " << f << " left open";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Parameter types

TEST(ParamTypes, EveryCodeOfTheTablesAndNoOther) {
    const int used[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 14, 15, 16, 17,
                        19, 20, 21, 23, 24, 28, 30, 33, 37, 38, 40, 41, 44, 45};
    // Together with the lookups below this rules out extra entries: 29 different codes found in a
    // table of 29 entries leave no room for another.
    EXPECT_EQ(ParamTypeTable().size(), std::size(used));
    for (const int type : used) {
        const ParamTypeInfo* info = FindParamType(type);
        ASSERT_NE(info, nullptr) << type;
        EXPECT_EQ(info->type, type);
        EXPECT_EQ(info->name.substr(0, 3), "PT_");
    }
    // Codes from the gaps in the list, beyond its end and below zero. The lookup has to answer
    // null for them and not return a neighbouring entry.
    for (const int type : {-1, 10, 12, 13, 18, 22, 46, 59, 60, 255, 65535}) {
        EXPECT_EQ(FindParamType(type), nullptr) << type;
    }
    EXPECT_FALSE(CarriesValue(PT_BREAK));
    EXPECT_TRUE(CarriesValue(PT_BASE_TIME_CORR));
    // PT_BREAK has an entry that carries no value, while 60 has no entry at all; both must give
    // false.
    EXPECT_FALSE(CarriesValue(60));
}

// The facts of one entry fit together: a typo in the table breaks one of these.
TEST(ParamTypes, FactsAgreeWithEachOther) {
    // The text checks below load strings by id, so the language is set first and they do not
    // depend on what an earlier test selected.
    SetLanguage(Language::English);
    for (const ParamTypeInfo& info : ParamTypeTable()) {
        SCOPED_TRACE(info.name);
        const bool valueShape =
            info.shape == ValueShape::Number || info.shape == ValueShape::Computed;
        // Comparing two booleans checks both directions: a computed shape needs a derivation, and
        // a derivation is allowed on no other shape.
        EXPECT_EQ(info.shape == ValueShape::Computed, info.derived != Derived::None);
        EXPECT_EQ(valueShape, !info.widestSample.empty());
        // A type with its own imperial scale can print wider values there, so it needs a second
        // sample, and a type without one must not have it.
        EXPECT_EQ(info.imperial.has_value(), !info.widestImperialSample.empty());
        switch (info.editor) {
            case EditorKind::Spin:
                // A spin editor steps a number and stores it again, so the type needs both a
                // numeric shape and a byte to write to.
                EXPECT_TRUE(valueShape && info.StoresByte());
                break;
            case EditorKind::Text:
                EXPECT_EQ(info.shape, ValueShape::Text);
                break;
            case EditorKind::Toggle:
                EXPECT_TRUE(info.choice == Choice::Level || info.choice == Choice::TwoState);
                break;
            case EditorKind::List:
                EXPECT_TRUE(info.choice == Choice::Diameter || info.choice == Choice::MigProcess ||
                            info.choice == Choice::Material || info.choice == Choice::Gas);
                break;
            case EditorKind::None:
                EXPECT_EQ(info.editableWhen, EditableWhen::Flag);
                break;
        }
        if (info.choice == Choice::TwoState) {
            EXPECT_TRUE(info.StoresByte());
            EXPECT_FALSE(LoadText(info.clearText).empty());
            EXPECT_FALSE(LoadText(info.setText).empty());
            if (info.stateBits == StateBits::Mask) {
                // With a mask of 0 no bit could tell the two states apart.
                EXPECT_NE(info.stateMask, 0);
            }
            if (info.stateBits == StateBits::NonZero) {
                // Zero reads as the cleared state here, so writing 0 for "on" would switch the
                // value off.
                EXPECT_NE(info.onValue, 0);
            }
        }
        for (int i = 0; i < info.textCount; ++i) {
            // The texts of a type have consecutive ids from firstText on; a type with a textCount
            // of 0 skips the loop.
            EXPECT_FALSE(LoadText(static_cast<TextId>(info.firstText + i)).empty()) << i;
        }
    }
}

// Shown value * 10^decimals as an exact integer, or fails when the scale does not land on the
// printed precision.
long ShownTimesPrecision(const ParamTypeInfo& info, bool metric, int raw) {
    // Works in integers to avoid rounding. The offset is taken off first, then the value is scaled
    // and moved left by the printed decimals, so the result counts units of the last digit.
    const ValueScale& s = info.ScaleFor(metric);
    long power = 1;
    for (int i = 0; i < s.decimals; ++i) {
        power *= 10;
    }
    const long scaled = static_cast<long>(raw - info.offset) * s.num * power;
    // Any remainder means the display would have to round. A negative value such as 124 - 125
    // works as well, since its remainder is also 0 when the division is exact. The expectation
    // does not stop the function, so it still returns the truncated quotient.
    EXPECT_EQ(scaled % s.den, 0) << info.name << " raw " << raw;
    return scaled / s.den;
}

TEST(ParamTypes, ScalesGiveTheShownValues) {
    struct Case {
        ParamType type;
        bool metric;
        int raw;
        long shown;  // in units of the last printed digit
        int decimals;
    };
    // PT_VOLT_CORRECTION has its zero at raw 125 and steps of 0.2: 124 shows -0.2, which is -2
    // tenths, and 174 shows 49 * 0.2 = 9.8, which is 98. The wire speed 123 shows 12.3 in metric
    // display and 123 * 4 = 492 without decimals in imperial.
    const Case cases[] = {
        {PT_INTEGER, true, 5, 5, 0},
        {PT_CURRENT_2A, true, 25, 50, 0},
        {PT_CURRENT_4A, true, 191, 764, 0},
        {PT_VOLTAGE, true, 3, 6, 1},  // 0.6
        {PT_TENTHS, true, 0, 0, 1},
        {PT_TENTHS, false, 121, 121, 1},  // only the wire speed changes in imperial display
        {PT_HUNDREDTHS, true, 250, 500, 2},
        {PT_HUNDREDTHS_B, true, 25, 50, 2},
        {PT_VOLT_CORRECTION, true, 125, 0, 1},
        {PT_VOLT_CORRECTION, true, 124, -2, 1},
        {PT_VOLT_CORRECTION, true, 174, 98, 1},
        {PT_STEP_04, true, 249, 996, 1},
        {PT_VOLTAGE_CALC, true, 100, 200, 1},
        {PT_CHAR_SLOPE, true, 25, 100, 2},
        {PT_WIRE_DIAMETER, true, 8, 8, 1},
        {PT_CURRENT_CALC, true, 180, 180, 0},
        {PT_WIRE_SPEED, true, 123, 123, 1},
        {PT_WIRE_SPEED, false, 123, 492, 0},
        {PT_BASE_CURRENT, true, 40, 80, 0},
        {PT_BASE_TIME, true, 15, 15, 1},
        {PT_BASE_CURRENT_CORR, true, 125, 0, 0},
        {PT_BASE_CURRENT_CORR, true, 76, -98, 0},
        {PT_BASE_TIME_CORR, true, 124, -1, 1},
    };
    for (const auto& c : cases) {
        const ParamTypeInfo& info = *FindParamType(c.type);
        SCOPED_TRACE(std::string(info.name) + (c.metric ? " metric" : " imperial"));
        EXPECT_EQ(info.ScaleFor(c.metric).decimals, c.decimals);
        EXPECT_EQ(ShownTimesPrecision(info, c.metric, c.raw), c.shown);
    }
}

TEST(ParamTypes, EveryByteValueLandsOnThePrintedPrecision) {
    for (const ParamTypeInfo& info : ParamTypeTable()) {
        // Texts, labels and choices print no scaled number, so their scale has no meaning to
        // check.
        if (info.shape != ValueShape::Number && info.shape != ValueShape::Computed) {
            continue;
        }
        for (const bool metric : {true, false}) {
            for (int raw = 0; raw < 256; ++raw) {
                // The returned value is not needed; the divisibility check inside the function is
                // what this loop runs for all 256 raw values.
                ShownTimesPrecision(info, metric, raw);
            }
        }
    }
}

// The job bytes whose change alters what the cell shows, as the panel formats it. Every byte
// starts at 100 and is set to 0 and to 255 in turn (one clears, the other sets every bit).
std::vector<int> BytesShownBy(const ParamRow& row) {
    JobRecord record;
    // 100 has some bits set and some clear, so setting a byte to 0 and then to 255 turns over
    // whichever single bit a cell may look at. One of the two values alone would miss half of the
    // bits.
    record.fill(100);
    // Process 1 takes no pulse set: the base current and base time show their stored byte.
    const std::string shown = FormatRowValue(row, record, ProcessMigMagM, true);
    std::vector<int> bytes;
    for (int offset = 0; offset < JobRecordSize; ++offset) {
        for (const std::uint8_t value : {0, 255}) {
            // Starts from the untouched record each time, so exactly one byte differs from the
            // baseline.
            JobRecord changed = record;
            changed[static_cast<std::size_t>(offset)] = value;
            if (FormatRowValue(row, changed, ProcessMigMagM, true) != shown) {
                bytes.push_back(offset);
                // One visible change is enough, and stopping here keeps an offset from being
                // listed twice.
                break;
            }
        }
    }
    return bytes;
}

TEST(ParamTypes, BytesReadByTypesThatDoNotUseTheRowOffset) {
    struct Case {
        ParamType type;
        int lo;
        int byte;
    };
    // Phase 1 of the characteristic slope, base current and base time; the fixed bytes of
    // the cold-wire and characteristic-mode cells. The row's own offset points elsewhere.
    const Case cases[] = {
        {PT_CHAR_SLOPE, 1, job::CharSlope},
        {PT_CHAR_SLOPE, 7, job::PhaseByte(job::CharSlope, 7)},
        {PT_BASE_CURRENT, 2, job::PhaseByte(job::BaseCurrent, 2)},
        {PT_BASE_TIME, 1, job::BaseCurrentTime},
        {PT_TIG_WIRE, 34, job::WireDiameter},
        {PT_CHAR_MODE, 42, job::Flags175},
    };
    for (const auto& c : cases) {
        const ParamTypeInfo& info = *FindParamType(c.type);
        SCOPED_TRACE(info.name);
        EXPECT_TRUE(info.StoresByte());
        ParamRow row;
        row.SetType(c.type);
        // Points to a byte none of these types should read. If a formatter used the row's offset
        // after all, the material name would show up in the list, or the expected byte would be
        // missing.
        row.SetOff(job::MaterialName);
        row.SetLo(c.lo);
        // Comparing the whole list shows two things at once: the cell depends on the expected
        // byte, and no other byte of the record changes it.
        EXPECT_EQ(BytesShownBy(row), std::vector<int>{c.byte});
    }
    for (const ParamType type :
         {PT_BREAK, PT_VOLTAGE_CALC, PT_CURRENT_CALC, PT_LABEL, PT_TIG_PROCESS, PT_MIG_PROCESS}) {
        // These types show labels, values computed from other data or the process itself, so there
        // is no single job byte an editor could write back.
        EXPECT_FALSE(FindParamType(type)->StoresByte()) << type;
    }
}

}  // namespace
}  // namespace z9
