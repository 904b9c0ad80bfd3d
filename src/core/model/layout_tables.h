#pragma once

// The job panel is driven by data: a layout table lists every cell of the panel (texts, labels,
// values, units, column headers) as a parameter row that says where the cell sits, which job
// byte it shows, how that byte is read and under which conditions it is shown, greyed or
// editable. Four constant tables, one per process family; the panel model copies one and the
// layout pass resolves the copy in place.

#include <cstdint>
#include <span>
#include <vector>

#include "core/model/param_types.h"

namespace z9 {

// `off` of a row that shows no stored byte.
inline constexpr int NoJobByte = 255;

// Row flags (word d8). Only these bits occur in the tables.
inline constexpr std::uint32_t RowPhaseMask = 0x7;       // phase 1..7 of a phase cell, 0 = none
inline constexpr std::uint32_t RowSecondFeedOnly = 0x8;  // needs job byte 175 bit 1 set
inline constexpr std::uint32_t RowHiddenWithSecondFeed = 0x10;  // needs job byte 175 bit 1 clear
// Both of the above: a placeholder that keeps its grid place but is never shown.
inline constexpr std::uint32_t RowPlaceholder = RowSecondFeedOnly | RowHiddenWithSecondFeed;
// Three-bit field; the value RowCvCell marks the phase-2 cells that show "CV" and are greyed in
// sequence mode 1.
inline constexpr std::uint32_t RowCvFieldMask = 0xE0;
inline constexpr std::uint32_t RowCvCell = 0x40;
inline constexpr std::uint32_t RowExpert = 0x100;  // hidden (or greyed) at user level 0
// Program-duration cell of P2 and P7, which depends on the sequence mode.
inline constexpr std::uint32_t RowDurationBySequence = 0x400;
inline constexpr std::uint32_t RowEditable = 0x1000;  // rewritten by the editability rule
// Shown once the cold-wire and P7-header tests pass; at user level 0 an expert row with this
// bit is greyed instead of hidden.
inline constexpr std::uint32_t RowStaysShown = 0x2000;
inline constexpr std::uint32_t RowP7Header = 0x4000;          // the P7/END toggle
inline constexpr std::uint32_t RowMotorMonitored = 0x8000;    // needs motor monitoring of its phase
inline constexpr std::uint32_t RowRelative = 0x20000;         // placement relative to the anchor
inline constexpr std::uint32_t RowFirstTextLine = 0x100000;   // no behaviour
inline constexpr std::uint32_t RowColdWireOnly = 0x200000;    // needs job byte 11 non-zero
inline constexpr std::uint32_t RowWireSpeedUnit = 0x2000000;  // "m/min" or "inch/min"
inline constexpr std::uint32_t RowGreyedByFixedDiameter = 0x8000000;
inline constexpr std::uint32_t RowPulseDataOnly = 0x10000000;  // needs pulse data for the process
inline constexpr std::uint32_t RowKnownFlags =
    RowPhaseMask | RowPlaceholder | RowCvFieldMask | RowExpert | RowDurationBySequence |
    RowEditable | RowStaysShown | RowP7Header | RowMotorMonitored | RowRelative | RowFirstTextLine |
    RowColdWireOnly | RowWireSpeedUnit | RowGreyedByFixedDiameter | RowPulseDataOnly;

// Border and frame word (d4). The low nibble is the cell's own single border; the next nibble
// the same sides drawn double because they lie on a frame edge (set by the layout pass, which
// clears the single bit of that side).
inline constexpr std::uint32_t BorderTop = 0x1;
inline constexpr std::uint32_t BorderBottom = 0x2;
inline constexpr std::uint32_t BorderLeft = 0x4;
inline constexpr std::uint32_t BorderRight = 0x8;
inline constexpr std::uint32_t BorderAll = 0xF;
inline constexpr std::uint32_t FrameEdgeTop = 0x10;
inline constexpr std::uint32_t FrameEdgeBottom = 0x20;
inline constexpr std::uint32_t FrameEdgeLeft = 0x40;
inline constexpr std::uint32_t FrameEdgeRight = 0x80;
inline constexpr int FrameCount = 4;  // nested frames 1..4
inline constexpr std::uint32_t FrameOpenMask = 0x0F000000;
inline constexpr std::uint32_t FrameCloseMask = 0xF0000000;
// The row opens (closes) frame 1..4.
constexpr std::uint32_t FrameOpens(int frame) {
    return 1u << (24 + frame - 1);
}
constexpr std::uint32_t FrameCloses(int frame) {
    return 1u << (28 + frame - 1);
}

// One 40-byte row of a layout table: ten 32-bit words.
struct ParamRow {
    // Placement: left column, width, top line, height as the table writes them (negative values
    // are relative to the previous row); after ResolvePlacement left, right, top, bottom grid
    // cells (inclusive); after the pixel layout the row's pixel edges.
    std::int32_t d0 = 0;
    std::int32_t d1 = 0;
    std::int32_t d2 = 0;
    std::int32_t d3 = 0;
    std::uint32_t d4 = 0;  // borders and frames
    std::uint32_t d5 = 0;  // type (low 16 bits), off (high 16 bits)
    std::uint32_t d6 = 0;  // lo (low 16 bits), hi (high 16 bits)
    std::uint32_t d7 = 0;  // reserved
    std::uint32_t d8 = 0;  // flags
    std::uint32_t d9 = 0;  // reserved

    constexpr ParamType type() const { return static_cast<ParamType>(d5 & 0xFFFF); }
    constexpr int off() const { return static_cast<int>(d5 >> 16); }
    // Meaning set by the type: limits, bit number, phase, label index, length.
    constexpr int lo() const { return static_cast<int>(d6 & 0xFFFF); }
    constexpr int hi() const { return static_cast<int>(d6 >> 16); }
    constexpr std::uint32_t borders() const { return d4; }
    constexpr std::uint32_t flags() const { return d8; }
    constexpr int phase() const { return static_cast<int>(d8 & RowPhaseMask); }
    constexpr bool HasFlag(std::uint32_t flag) const { return (d8 & flag) != 0; }
    constexpr bool IsCvCell() const { return (d8 & RowCvFieldMask) == RowCvCell; }

    constexpr void SetType(int type) {
        d5 = (d5 & 0xFFFF0000u) | (static_cast<std::uint32_t>(type) & 0xFFFF);
    }
    constexpr void SetOff(int off) { d5 = (d5 & 0xFFFF) | (static_cast<std::uint32_t>(off) << 16); }
    constexpr void SetLo(int lo) {
        d6 = (d6 & 0xFFFF0000u) | (static_cast<std::uint32_t>(lo) & 0xFFFF);
    }
    constexpr void SetHi(int hi) { d6 = (d6 & 0xFFFF) | (static_cast<std::uint32_t>(hi) << 16); }

    constexpr bool operator==(const ParamRow&) const = default;
};
static_assert(sizeof(ParamRow) == 40);

enum class LayoutTable { None, IPuls, MigMag, UPuls, Tig };

// 0 I-Puls; 1, 2 MIG/MAG; 4 U-Puls; 3, 6, 7 TIG; 5, 8, 255 and any other code none.
LayoutTable LayoutTableFor(int process);
// The constant rows of a table (112, 112, 118, 118; none is empty).
std::span<const ParamRow> LayoutRows(LayoutTable table);
// The rows the panel of a record with this process shows; empty without a table.
std::span<const ParamRow> SelectLayout(int process);

// A row's place in the panel grid: inclusive column and line numbers.
struct GridCells {
    int firstColumn = 0;
    int lastColumn = 0;
    int firstLine = 0;
    int lastLine = 0;

    constexpr bool operator==(const GridCells&) const = default;
};

// The grid cells of every row of a table, in row order: each placement resolved against the
// previous row's far edges and the last anchor (a row without RowRelative).
std::vector<GridCells> GridCellsOf(std::span<const ParamRow> rows);

// Resolves the placement of a copied table in place, rows in order: words 0..3 become absolute
// inclusive grid cells (left column, right column, top line, bottom line) and RowRelative is
// cleared. Resolved rows are all absolute, so resolving them again changes nothing.
void ResolvePlacement(std::span<ParamRow> rows);

// The row that heads the panel line of row `at`: walking back in table order over the cells
// left of it on its grid line until a label, so that a unit cell at the end of another block's
// line on the same grid line never names it. `cells` are the grid cells of `rows`
// (GridCellsOf); `at` itself when nothing is left of it.
std::size_t LineHead(std::span<const ParamRow> rows, std::span<const GridCells> cells,
                     std::size_t at);

}  // namespace z9
