#include "core/model/layout_tables.h"

#include <array>
#include <cstddef>

#include "core/model/job_record.h"

namespace z9 {
namespace {

// The tables are written the way the panel reads: one Ln(...) per panel line, one cell per row.
//   L(lo, flags)                  label or unit, text TextFirstLabel + lo, no stored byte
//   V(type, off, lo, hi, flags)   value cell of job byte off (NoJobByte: none stored)
//   Placeholder()                 "%" label on byte 0 that keeps a line's shape, never shown
//   Break()                       the anchor of the phase block
// Every cell has all four borders. Unless At() says otherwise, the first cell of a line goes
// to the anchor's column on the next line (0, 1, -2, 1) and every further cell to the next
// column on the same line (-2, 1, -1, 1).
struct Cell {
    ParamRow row;
    bool placed = false;

    constexpr Cell At(int left, int right, int top, int bottom) const {
        Cell c = *this;
        c.row.SetPlacement({left, right, top, bottom});
        c.placed = true;
        return c;
    }
    constexpr Cell Opens(int frame) const {
        Cell c = *this;
        c.row.SetBorders(row.borders() | FrameOpens(frame));
        return c;
    }
    constexpr Cell Closes(int frame) const {
        Cell c = *this;
        c.row.SetBorders(row.borders() | FrameCloses(frame));
        return c;
    }
    constexpr Cell NoBorders() const {
        Cell c = *this;
        c.row.SetBorders(row.borders() & ~BorderAll);
        return c;
    }
    constexpr Cell Hi(int hi) const {
        Cell c = *this;
        c.row.SetHi(hi);
        return c;
    }
    constexpr Cell Byte(int off) const {
        Cell c = *this;
        c.row.SetOff(off);
        return c;
    }
};

constexpr Cell V(ParamType type, int off, int lo, int hi, std::uint32_t flags) {
    Cell c;
    c.row.SetBorders(BorderAll);
    c.row.SetType(type);
    c.row.SetOff(off);
    c.row.SetLo(lo);
    c.row.SetHi(hi);
    c.row.SetFlags(flags);
    return c;
}
// The phase of a phase cell, in the flags.
constexpr std::uint32_t Phase(int phase) {
    return static_cast<std::uint32_t>(phase) & RowPhaseMask;
}
constexpr Cell L(int lo, std::uint32_t flags) {
    return V(PT_LABEL, NoJobByte, lo, 0, flags);
}
constexpr Cell Placeholder() {
    return L(74, RowRelative | RowPlaceholder).Byte(0);
}
constexpr Cell Break() {
    return V(PT_BREAK, NoJobByte, 0, 0, 0);
}

inline constexpr std::size_t MaxCellsPerLine = 5;

struct Line {
    std::array<Cell, MaxCellsPerLine> cells{};
    std::size_t count = 0;
};

template <typename... Cells>
constexpr Line Ln(Cells... cells) {
    static_assert(sizeof...(Cells) >= 1 && sizeof...(Cells) <= MaxCellsPerLine);
    return Line{{cells...}, sizeof...(Cells)};
}

template <std::size_t Lines>
constexpr std::size_t CountRows(const Line (&lines)[Lines]) {
    std::size_t n = 0;
    for (const Line& line : lines) {
        n += line.count;
    }
    return n;
}

template <std::size_t Rows, std::size_t Lines>
constexpr std::array<ParamRow, Rows> Flatten(const Line (&lines)[Lines]) {
    std::array<ParamRow, Rows> rows{};
    std::size_t n = 0;
    for (const Line& line : lines) {
        for (std::size_t i = 0; i < line.count; ++i) {
            Cell cell = line.cells[i];
            if (!cell.placed) {
                cell = i == 0 ? cell.At(0, 1, -2, 1) : cell.At(-2, 1, -1, 1);
            }
            rows[n++] = cell.row;
        }
    }
    return rows;
}

// I-Puls
constexpr Line IPulsLines[] = {
    // 0 text line 1
    Ln(V(PT_TEXT, 176, 1, 20, RowEditable | RowFirstTextLine).At(0, 2, 0, 0).Opens(1)),
    // 1 text line 2
    Ln(V(PT_TEXT, 196, 0, 20, RowRelative | RowEditable).At(0, 3, -2, 1)),
    // 2 text line 3
    Ln(V(PT_TEXT, 216, 0, 20, RowRelative | RowEditable).At(0, 3, -2, 1)),
    // 3 text line 4
    Ln(V(PT_TEXT, 236, 0, 20, RowRelative | RowEditable).At(0, 3, -2, 1).Closes(1)),
    // 4-5 Process
    Ln(L(0, 0).At(0, 0, 5, 5).Opens(1),
       V(PT_MIG_PROCESS, NoJobByte, 0, 0, RowRelative | RowExpert | RowEditable | RowStaysShown)
           .At(-2, 2, -1, 1)
           .Opens(2)),
    // 6-8 T-Ign.pulse
    Ln(L(17, RowRelative | RowExpert),
       V(PT_TENTHS, 7, 1, 250, RowRelative | RowExpert | RowEditable),
       L(69, RowRelative | RowExpert)),
    // 9-11 I-Ignition
    Ln(L(18, RowRelative | RowExpert),
       V(PT_CURRENT_4A, 13, 5, 191, RowRelative | RowExpert | RowEditable),
       L(70, RowRelative | RowExpert)),
    // 12-14 UpSlope
    Ln(L(24, RowRelative | RowExpert),
       V(PT_STEP_04, 9, 1, 249, RowRelative | RowExpert | RowEditable),
       L(74, RowRelative | RowExpert)),
    // 15-17 DownSlope
    Ln(L(25, RowRelative | RowExpert),
       V(PT_STEP_04, 10, 1, 249, RowRelative | RowExpert | RowEditable).Closes(2),
       L(74, RowRelative | RowExpert).Closes(1)),
    // 18-19 User
    Ln(L(1, 0).At(4, 4, 0, 0).Opens(1),
       V(PT_USER_LEVEL, 12, 0, 1, RowRelative | RowEditable).At(-2, 2, -1, 1).Opens(2)),
    // 20-21 Gas
    Ln(L(116, RowRelative | RowExpert | RowStaysShown),
       V(PT_GAS, 128, 0, 8, RowRelative | RowExpert | RowEditable | RowStaysShown)
           .At(-2, 2, -1, 1)),
    // 22-23 Material
    Ln(L(90, RowRelative | RowExpert | RowStaysShown),
       V(PT_MATERIAL, 136, 0, 8, RowRelative | RowExpert | RowEditable | RowStaysShown)
           .At(-2, 2, -1, 1)),
    // 24-26 Diameter
    Ln(L(3, RowRelative | RowExpert | RowStaysShown),
       V(PT_WIRE_DIAMETER, 11, 0, 5,
         RowRelative | RowExpert | RowEditable | RowStaysShown | RowGreyedByFixedDiameter)
           .Closes(2),
       L(75, RowRelative | RowExpert | RowStaysShown).Closes(1)),
    // 27-28 Water pump
    Ln(L(13, RowRelative | RowExpert | RowStaysShown).At(0, 1, -3, 1).Opens(1),
       V(PT_BIT, 39, 0, 0, RowRelative | RowExpert | RowEditable | RowStaysShown).Opens(2)),
    // 29-31 Alarm time
    Ln(L(15, RowRelative | RowExpert),
       V(PT_HUNDREDTHS, 126, 10, 250, RowRelative | RowExpert | RowEditable),
       L(72, RowRelative | RowExpert)),
    // 32-34 Gas pre flow
    Ln(L(5, RowRelative), V(PT_HUNDREDTHS, 120, 1, 250, RowRelative | RowEditable),
       L(72, RowRelative)),
    // 35-37 Gas past flow
    Ln(L(6, RowRelative), V(PT_HUNDREDTHS, 121, 1, 250, RowRelative | RowEditable),
       L(72, RowRelative)),
    // 38-40 Wire in speed
    Ln(L(19, RowRelative), V(PT_WIRE_SPEED, 23, 10, 200, RowRelative | RowEditable),
       L(67, RowRelative | RowWireSpeedUnit)),
    // 41-43 End crater (P7)
    Ln(L(29, RowRelative | RowExpert),
       V(PT_INTEGER, 71, 0, 5, RowRelative | RowExpert | RowEditable), Placeholder()),
    // 44-46 Burn back
    Ln(L(28, RowRelative), V(PT_STEP_04, 127, 0, 31, RowRelative | RowEditable).Closes(2),
       L(75, RowRelative).Closes(1)),
    // 47 break: anchor of the phase block
    Ln(Break().At(8, 8, 0, 0).NoBorders()),
    // 48-51 phase header: Start, P2, P7/END, placeholder
    Ln(L(59, RowRelative).Hi(1).At(1, 1, -1, 1).Opens(1), L(60, RowRelative).Hi(1),
       V(PT_BIT, 167, 22, 22, RowRelative | RowExpert | RowEditable | RowStaysShown | RowP7Header),
       L(0, RowRelative | RowPlaceholder).Hi(1).Byte(0).Closes(1)),
    // 52-56 Wire feed 1
    Ln(L(34, RowRelative).Opens(1),
       V(PT_WIRE_SPEED, 16, 0, 250, RowRelative | RowEditable | Phase(1)),
       V(PT_WIRE_SPEED, 17, 0, 250, RowRelative | RowCvCell | RowEditable | Phase(2)),
       V(PT_WIRE_SPEED, 22, 0, 250, RowRelative | RowEditable | Phase(7)),
       L(67, RowRelative | RowWireSpeedUnit)),
    // 57-61 Voltage
    Ln(L(36, RowRelative).Opens(2), V(PT_VOLTAGE_CALC, NoJobByte, 1, 0, RowRelative | Phase(1)),
       V(PT_VOLTAGE_CALC, NoJobByte, 2, 0, RowRelative | RowCvCell | Phase(2)),
       V(PT_VOLTAGE_CALC, NoJobByte, 7, 0, RowRelative | Phase(7)), L(68, RowRelative)),
    // 62-66 Correction
    Ln(L(37, RowRelative), V(PT_VOLT_CORRECTION, 24, 76, 174, RowRelative | RowEditable | Phase(1)),
       V(PT_VOLT_CORRECTION, 25, 76, 174, RowRelative | RowCvCell | RowEditable | Phase(2)),
       V(PT_VOLT_CORRECTION, 30, 76, 174, RowRelative | RowEditable | Phase(7)),
       L(68, RowRelative)),
    // 67-71 Pulse time
    Ln(L(38, RowRelative | RowExpert),
       V(PT_TENTHS, 72, 10, 250, RowRelative | RowExpert | RowEditable | Phase(1)),
       V(PT_TENTHS, 73, 10, 250, RowRelative | RowExpert | RowEditable | Phase(2)),
       V(PT_TENTHS, 78, 10, 250, RowRelative | RowExpert | RowEditable | Phase(7)),
       L(69, RowRelative | RowExpert)),
    // 72-76 Pulse current
    Ln(L(39, RowRelative | RowExpert),
       V(PT_CURRENT_2A, 80, 25, 250, RowRelative | RowExpert | RowEditable | Phase(1)),
       V(PT_CURRENT_2A, 81, 25, 250, RowRelative | RowExpert | RowEditable | Phase(2)),
       V(PT_CURRENT_2A, 86, 25, 250, RowRelative | RowExpert | RowEditable | Phase(7)),
       L(70, RowRelative | RowExpert)),
    // 77-81 Base current
    Ln(L(40, RowRelative | RowExpert),
       V(PT_BASE_CURRENT, 88, 1, 0, RowRelative | RowExpert | RowEditable | Phase(1)),
       V(PT_BASE_CURRENT, 89, 2, 0, RowRelative | RowExpert | RowEditable | Phase(2)),
       V(PT_BASE_CURRENT, 94, 7, 0, RowRelative | RowExpert | RowEditable | Phase(7)),
       L(70, RowRelative | RowExpert)),
    // 82-86 Correction
    Ln(L(37, RowRelative | RowExpert | RowPulseDataOnly),
       V(PT_BASE_CURRENT_CORR, 88, 76, 174,
         RowRelative | RowExpert | RowEditable | RowPulseDataOnly | Phase(1)),
       V(PT_BASE_CURRENT_CORR, 89, 76, 174,
         RowRelative | RowExpert | RowEditable | RowPulseDataOnly | Phase(2)),
       V(PT_BASE_CURRENT_CORR, 94, 76, 174,
         RowRelative | RowExpert | RowEditable | RowPulseDataOnly | Phase(7)),
       L(70, RowRelative | RowExpert | RowPulseDataOnly)),
    // 87-91 Welding current
    Ln(L(41, RowRelative | RowExpert),
       V(PT_CURRENT_CALC, NoJobByte, 1, 0, RowRelative | RowExpert | Phase(1)),
       V(PT_CURRENT_CALC, NoJobByte, 2, 0, RowRelative | RowCvCell | RowExpert | Phase(2)),
       V(PT_CURRENT_CALC, NoJobByte, 7, 0, RowRelative | RowExpert | Phase(7)),
       L(70, RowRelative | RowExpert)),
    // 92-96 characteristic mode and slope
    Ln(V(PT_CHAR_MODE, NoJobByte, 42, 0, RowRelative | RowExpert | RowEditable),
       V(PT_CHAR_SLOPE, NoJobByte, 1, 0, RowRelative | RowExpert | RowEditable | Phase(1)),
       V(PT_CHAR_SLOPE, NoJobByte, 2, 0, RowRelative | RowExpert | RowEditable | Phase(2)),
       V(PT_CHAR_SLOPE, NoJobByte, 7, 0, RowRelative | RowExpert | RowEditable | Phase(7)),
       L(71, RowRelative | RowExpert).Closes(2)),
    // 97-101 Program duration
    Ln(L(45, RowRelative).Opens(2), V(PT_TENTHS, 32, 0, 250, RowRelative | RowEditable | Phase(1)),
       V(PT_TENTHS, 33, 0, 250, RowRelative | RowDurationBySequence | RowEditable | Phase(2)),
       V(PT_TENTHS, 38, 0, 250, RowRelative | RowDurationBySequence | RowEditable | Phase(7)),
       L(72, RowRelative).Closes(2)),
    // 102-104 Motor monitoring
    Ln(L(56, RowRelative | RowExpert).At(0, 2, -2, 1),
       V(PT_BIT, 96, 1, 0, RowRelative | RowExpert | RowEditable | Phase(2)),
       V(PT_BIT, 96, 6, 0, RowRelative | RowExpert | RowEditable | Phase(7))),
    // 105-108 Motor limit
    Ln(L(57, RowRelative | RowExpert | RowMotorMonitored).At(0, 2, -2, 1),
       V(PT_TENTHS, 97, 5, 40,
         RowRelative | RowExpert | RowEditable | RowMotorMonitored | Phase(2)),
       V(PT_TENTHS, 102, 5, 40,
         RowRelative | RowExpert | RowEditable | RowMotorMonitored | Phase(7)),
       L(70, RowRelative | RowExpert | RowMotorMonitored)),
    // 109-111 Motor filter
    Ln(L(58, RowRelative | RowExpert | RowMotorMonitored).At(0, 2, -2, 1),
       V(PT_HUNDREDTHS_B, 103, 25, 250, RowRelative | RowExpert | RowEditable | RowMotorMonitored)
           .At(-2, 2, -1, 1),
       L(72, RowRelative | RowExpert | RowMotorMonitored).Closes(1)),
};

// MIG/MAG: processes 1 and 2
constexpr Line MigMagLines[] = {
    // 0 text line 1
    Ln(V(PT_TEXT, 176, 1, 20, RowEditable | RowFirstTextLine).At(0, 2, 0, 0).Opens(1)),
    // 1 text line 2
    Ln(V(PT_TEXT, 196, 0, 20, RowRelative | RowEditable).At(0, 3, -2, 1)),
    // 2 text line 3
    Ln(V(PT_TEXT, 216, 0, 20, RowRelative | RowEditable).At(0, 3, -2, 1)),
    // 3 text line 4
    Ln(V(PT_TEXT, 236, 0, 20, RowRelative | RowEditable).At(0, 3, -2, 1).Closes(1)),
    // 4-5 Process
    Ln(L(0, 0).At(0, 0, 5, 5).Opens(1),
       V(PT_MIG_PROCESS, NoJobByte, 0, 0, RowRelative | RowExpert | RowEditable | RowStaysShown)
           .At(-2, 2, -1, 1)
           .Opens(2)),
    // 6-8 T-Ign.pulse
    Ln(L(17, RowRelative | RowExpert),
       V(PT_TENTHS, 7, 1, 250, RowRelative | RowExpert | RowEditable),
       L(69, RowRelative | RowExpert)),
    // 9-11 I-Ignition
    Ln(L(18, RowRelative | RowExpert),
       V(PT_CURRENT_4A, 13, 5, 191, RowRelative | RowExpert | RowEditable),
       L(70, RowRelative | RowExpert)),
    // 12-14 T-End pulse
    Ln(L(27, RowRelative | RowExpert),
       V(PT_TENTHS, 8, 0, 250, RowRelative | RowExpert | RowEditable),
       L(69, RowRelative | RowExpert)),
    // 15-17 End pulse current
    Ln(L(170, RowRelative | RowExpert),
       V(PT_CURRENT_2A, 80, 25, 250, RowRelative | RowExpert | RowEditable | Phase(1)).Closes(2),
       L(70, RowRelative | RowExpert).Closes(1)),
    // 18-19 User
    Ln(L(1, 0).At(4, 4, 0, 0).Opens(1),
       V(PT_USER_LEVEL, 12, 0, 1, RowRelative | RowEditable).At(-2, 2, -1, 1).Opens(2)),
    // 20-21 Gas
    Ln(L(116, RowRelative | RowExpert | RowStaysShown),
       V(PT_GAS, 128, 0, 8, RowRelative | RowExpert | RowEditable | RowStaysShown)
           .At(-2, 2, -1, 1)),
    // 22-23 Material
    Ln(L(90, RowRelative | RowExpert | RowStaysShown),
       V(PT_MATERIAL, 136, 0, 8, RowRelative | RowExpert | RowEditable | RowStaysShown)
           .At(-2, 2, -1, 1)),
    // 24-26 Diameter
    Ln(L(3, RowRelative | RowExpert | RowStaysShown),
       V(PT_WIRE_DIAMETER, 11, 0, 5,
         RowRelative | RowExpert | RowEditable | RowStaysShown | RowGreyedByFixedDiameter)
           .Closes(2),
       L(75, RowRelative | RowExpert | RowStaysShown).Closes(1)),
    // 27-28 Water pump
    Ln(L(13, RowRelative | RowExpert | RowStaysShown).At(0, 1, -3, 1).Opens(1),
       V(PT_BIT, 39, 0, 0, RowRelative | RowExpert | RowEditable | RowStaysShown).Opens(2)),
    // 29-31 Alarm time
    Ln(L(15, RowRelative | RowExpert),
       V(PT_HUNDREDTHS, 126, 10, 250, RowRelative | RowExpert | RowEditable),
       L(72, RowRelative | RowExpert)),
    // 32-34 Gas pre flow
    Ln(L(5, RowRelative), V(PT_HUNDREDTHS, 120, 1, 250, RowRelative | RowEditable),
       L(72, RowRelative)),
    // 35-37 Gas past flow
    Ln(L(6, RowRelative), V(PT_HUNDREDTHS, 121, 1, 250, RowRelative | RowEditable),
       L(72, RowRelative)),
    // 38-40 Wire in speed
    Ln(L(19, RowRelative), V(PT_WIRE_SPEED, 23, 10, 200, RowRelative | RowEditable),
       L(67, RowRelative | RowWireSpeedUnit)),
    // 41-43 End crater (P7)
    Ln(L(29, RowRelative | RowExpert),
       V(PT_INTEGER, 71, 0, 5, RowRelative | RowExpert | RowEditable), Placeholder()),
    // 44-46 Burn back
    Ln(L(28, RowRelative), V(PT_STEP_04, 127, 0, 31, RowRelative | RowEditable).Closes(2),
       L(75, RowRelative).Closes(1)),
    // 47 break: anchor of the phase block
    Ln(Break().At(8, 8, 0, 0).NoBorders()),
    // 48-51 phase header: Start, P2, P7/END, placeholder
    Ln(L(59, RowRelative).Hi(1).At(1, 1, -1, 1).Opens(1), L(60, RowRelative).Hi(1),
       V(PT_BIT, 167, 22, 22, RowRelative | RowExpert | RowEditable | RowStaysShown | RowP7Header),
       L(0, RowRelative | RowPlaceholder).Hi(1).Byte(0).Closes(1)),
    // 52-56 Wire feed 1
    Ln(L(34, RowRelative).Opens(1),
       V(PT_WIRE_SPEED, 16, 0, 250, RowRelative | RowEditable | Phase(1)),
       V(PT_WIRE_SPEED, 17, 0, 250, RowRelative | RowCvCell | RowEditable | Phase(2)),
       V(PT_WIRE_SPEED, 22, 0, 250, RowRelative | RowEditable | Phase(7)),
       L(67, RowRelative | RowWireSpeedUnit)),
    // 57-61 Voltage
    Ln(L(36, RowRelative).Opens(2), V(PT_VOLTAGE_CALC, NoJobByte, 1, 0, RowRelative | Phase(1)),
       V(PT_VOLTAGE_CALC, NoJobByte, 2, 0, RowRelative | RowCvCell | Phase(2)),
       V(PT_VOLTAGE_CALC, NoJobByte, 7, 0, RowRelative | Phase(7)), L(68, RowRelative)),
    // 62-66 Correction
    Ln(L(37, RowRelative), V(PT_VOLT_CORRECTION, 24, 76, 174, RowRelative | RowEditable | Phase(1)),
       V(PT_VOLT_CORRECTION, 25, 76, 174, RowRelative | RowCvCell | RowEditable | Phase(2)),
       V(PT_VOLT_CORRECTION, 30, 76, 174, RowRelative | RowEditable | Phase(7)),
       L(68, RowRelative)),
    // 67-71 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 72-76 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 77-81 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 82-86 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 87-91 Welding current
    Ln(L(41, RowRelative | RowExpert),
       V(PT_CURRENT_CALC, NoJobByte, 1, 0, RowRelative | RowExpert | Phase(1)),
       V(PT_CURRENT_CALC, NoJobByte, 2, 0, RowRelative | RowCvCell | RowExpert | Phase(2)),
       V(PT_CURRENT_CALC, NoJobByte, 7, 0, RowRelative | RowExpert | Phase(7)),
       L(70, RowRelative | RowExpert)),
    // 92-96 characteristic mode and slope
    Ln(V(PT_CHAR_MODE, NoJobByte, 42, 0, RowRelative | RowExpert | RowEditable),
       V(PT_CHAR_SLOPE, NoJobByte, 1, 0, RowRelative | RowExpert | RowEditable | Phase(1)),
       V(PT_CHAR_SLOPE, NoJobByte, 2, 0, RowRelative | RowExpert | RowEditable | Phase(2)),
       V(PT_CHAR_SLOPE, NoJobByte, 7, 0, RowRelative | RowExpert | RowEditable | Phase(7)),
       L(71, RowRelative | RowExpert).Closes(2)),
    // 97-101 Program duration
    Ln(L(45, RowRelative).Opens(2), V(PT_TENTHS, 32, 0, 250, RowRelative | RowEditable | Phase(1)),
       V(PT_TENTHS, 33, 0, 250, RowRelative | RowDurationBySequence | RowEditable | Phase(2)),
       V(PT_TENTHS, 38, 0, 250, RowRelative | RowDurationBySequence | RowEditable | Phase(7)),
       L(72, RowRelative).Closes(2)),
    // 102-104 Motor monitoring
    Ln(L(56, RowRelative | RowExpert).At(0, 2, -2, 1),
       V(PT_BIT, 96, 1, 0, RowRelative | RowExpert | RowEditable | Phase(2)),
       V(PT_BIT, 96, 6, 0, RowRelative | RowExpert | RowEditable | Phase(7))),
    // 105-108 Motor limit
    Ln(L(57, RowRelative | RowExpert | RowMotorMonitored).At(0, 2, -2, 1),
       V(PT_TENTHS, 97, 5, 40,
         RowRelative | RowExpert | RowEditable | RowMotorMonitored | Phase(2)),
       V(PT_TENTHS, 102, 5, 40,
         RowRelative | RowExpert | RowEditable | RowMotorMonitored | Phase(7)),
       L(70, RowRelative | RowExpert | RowMotorMonitored)),
    // 109-111 Motor filter
    Ln(L(58, RowRelative | RowExpert | RowMotorMonitored).At(0, 2, -2, 1),
       V(PT_HUNDREDTHS_B, 103, 25, 250, RowRelative | RowExpert | RowEditable | RowMotorMonitored)
           .At(-2, 2, -1, 1),
       L(72, RowRelative | RowExpert | RowMotorMonitored).Closes(1)),
};

// U-Puls
constexpr Line UPulsLines[] = {
    // 0 text line 1
    Ln(V(PT_TEXT, 176, 1, 20, RowEditable | RowFirstTextLine).At(0, 2, 0, 0).Opens(1)),
    // 1 text line 2
    Ln(V(PT_TEXT, 196, 0, 20, RowRelative | RowEditable).At(0, 3, -2, 1)),
    // 2 text line 3
    Ln(V(PT_TEXT, 216, 0, 20, RowRelative | RowEditable).At(0, 3, -2, 1)),
    // 3 text line 4
    Ln(V(PT_TEXT, 236, 0, 20, RowRelative | RowEditable).At(0, 3, -2, 1).Closes(1)),
    // 4-5 Process
    Ln(L(0, 0).At(0, 0, 5, 5).Opens(1),
       V(PT_MIG_PROCESS, NoJobByte, 0, 0, RowRelative | RowExpert | RowEditable | RowStaysShown)
           .At(-2, 2, -1, 1)
           .Opens(2)),
    // 6-8 T-Ign.pulse
    Ln(L(17, RowRelative | RowExpert),
       V(PT_TENTHS, 7, 1, 250, RowRelative | RowExpert | RowEditable),
       L(69, RowRelative | RowExpert)),
    // 9-11 I-Ignition
    Ln(L(18, RowRelative | RowExpert),
       V(PT_CURRENT_4A, 13, 5, 191, RowRelative | RowExpert | RowEditable),
       L(70, RowRelative | RowExpert)),
    // 12-14 UpSlope
    Ln(L(24, RowRelative | RowExpert),
       V(PT_STEP_04, 9, 1, 249, RowRelative | RowExpert | RowEditable),
       L(74, RowRelative | RowExpert)),
    // 15-17 DownSlope
    Ln(L(25, RowRelative | RowExpert),
       V(PT_STEP_04, 10, 1, 249, RowRelative | RowExpert | RowEditable),
       L(74, RowRelative | RowExpert)),
    // 18-20 T-End pulse
    Ln(L(27, RowRelative | RowExpert),
       V(PT_TENTHS, 8, 0, 250, RowRelative | RowExpert | RowEditable),
       L(69, RowRelative | RowExpert)),
    // 21-23 End pulse current
    Ln(L(170, RowRelative | RowExpert),
       V(PT_CURRENT_2A, 80, 25, 250, RowRelative | RowExpert | RowEditable | Phase(1)).Closes(2),
       L(70, RowRelative | RowExpert).Closes(1)),
    // 24-25 User
    Ln(L(1, 0).At(4, 4, 0, 0).Opens(1),
       V(PT_USER_LEVEL, 12, 0, 1, RowRelative | RowEditable).At(-2, 2, -1, 1).Opens(2)),
    // 26-27 Gas
    Ln(L(116, RowRelative | RowExpert | RowStaysShown),
       V(PT_GAS, 128, 0, 8, RowRelative | RowExpert | RowEditable | RowStaysShown)
           .At(-2, 2, -1, 1)),
    // 28-29 Material
    Ln(L(90, RowRelative | RowExpert | RowStaysShown),
       V(PT_MATERIAL, 136, 0, 8, RowRelative | RowExpert | RowEditable | RowStaysShown)
           .At(-2, 2, -1, 1)),
    // 30-32 Diameter
    Ln(L(3, RowRelative | RowExpert | RowStaysShown),
       V(PT_WIRE_DIAMETER, 11, 0, 5,
         RowRelative | RowExpert | RowEditable | RowStaysShown | RowGreyedByFixedDiameter)
           .Closes(2),
       L(75, RowRelative | RowExpert | RowStaysShown).Closes(1)),
    // 33-34 Water pump
    Ln(L(13, RowRelative | RowExpert | RowStaysShown).At(0, 1, -3, 1).Opens(1),
       V(PT_BIT, 39, 0, 0, RowRelative | RowExpert | RowEditable | RowStaysShown).Opens(2)),
    // 35-37 Alarm time
    Ln(L(15, RowRelative | RowExpert),
       V(PT_HUNDREDTHS, 126, 10, 250, RowRelative | RowExpert | RowEditable),
       L(72, RowRelative | RowExpert)),
    // 38-40 Gas pre flow
    Ln(L(5, RowRelative), V(PT_HUNDREDTHS, 120, 1, 250, RowRelative | RowEditable),
       L(72, RowRelative)),
    // 41-43 Gas past flow
    Ln(L(6, RowRelative), V(PT_HUNDREDTHS, 121, 1, 250, RowRelative | RowEditable),
       L(72, RowRelative)),
    // 44-46 Wire in speed
    Ln(L(19, RowRelative), V(PT_WIRE_SPEED, 23, 10, 200, RowRelative | RowEditable),
       L(67, RowRelative | RowWireSpeedUnit)),
    // 47-49 End crater (P7)
    Ln(L(29, RowRelative | RowExpert),
       V(PT_INTEGER, 71, 0, 5, RowRelative | RowExpert | RowEditable), Placeholder()),
    // 50-52 Burn back
    Ln(L(28, RowRelative), V(PT_STEP_04, 127, 0, 31, RowRelative | RowEditable).Closes(2),
       L(75, RowRelative).Closes(1)),
    // 53 break: anchor of the phase block
    Ln(Break().At(8, 8, 0, 0).NoBorders()),
    // 54-57 phase header: Start, P2, P7/END, placeholder
    Ln(L(59, RowRelative).Hi(1).At(1, 1, -1, 1).Opens(1), L(60, RowRelative).Hi(1),
       V(PT_BIT, 167, 22, 22, RowRelative | RowExpert | RowEditable | RowStaysShown | RowP7Header),
       L(0, RowRelative | RowPlaceholder).Hi(1).Byte(0).Closes(1)),
    // 58-62 Wire feed 1
    Ln(L(34, RowRelative).Opens(1),
       V(PT_WIRE_SPEED, 16, 0, 250, RowRelative | RowEditable | Phase(1)),
       V(PT_WIRE_SPEED, 17, 0, 250, RowRelative | RowCvCell | RowEditable | Phase(2)),
       V(PT_WIRE_SPEED, 22, 0, 250, RowRelative | RowEditable | Phase(7)),
       L(67, RowRelative | RowWireSpeedUnit)),
    // 63-67 Pulse voltage
    Ln(L(84, RowRelative).Opens(2),
       V(PT_VOLTAGE, 24, 100, 250, RowRelative | RowEditable | Phase(1)),
       V(PT_VOLTAGE, 25, 100, 250, RowRelative | RowEditable | Phase(2)),
       V(PT_VOLTAGE, 30, 100, 250, RowRelative | RowEditable | Phase(7)), L(68, RowRelative)),
    // 68-72 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 73-77 Pulse time
    Ln(L(38, RowRelative | RowExpert),
       V(PT_TENTHS, 72, 10, 250, RowRelative | RowExpert | RowEditable | Phase(1)),
       V(PT_TENTHS, 73, 10, 250, RowRelative | RowExpert | RowEditable | Phase(2)),
       V(PT_TENTHS, 78, 10, 250, RowRelative | RowExpert | RowEditable | Phase(7)),
       L(69, RowRelative | RowExpert)),
    // 78-82 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 83-87 Base current
    Ln(L(40, RowRelative | RowExpert),
       V(PT_BASE_CURRENT, 88, 1, 0, RowRelative | RowExpert | RowEditable | Phase(1)),
       V(PT_BASE_CURRENT, 89, 2, 0, RowRelative | RowExpert | RowEditable | Phase(2)),
       V(PT_BASE_CURRENT, 94, 7, 0, RowRelative | RowExpert | RowEditable | Phase(7)),
       L(70, RowRelative | RowExpert)),
    // 88-92 Correction
    Ln(L(37, RowRelative | RowExpert | RowPulseDataOnly),
       V(PT_BASE_CURRENT_CORR, 88, 76, 174,
         RowRelative | RowExpert | RowEditable | RowPulseDataOnly | Phase(1)),
       V(PT_BASE_CURRENT_CORR, 89, 76, 174,
         RowRelative | RowExpert | RowEditable | RowPulseDataOnly | Phase(2)),
       V(PT_BASE_CURRENT_CORR, 94, 76, 174,
         RowRelative | RowExpert | RowEditable | RowPulseDataOnly | Phase(7)),
       L(70, RowRelative | RowExpert | RowPulseDataOnly)),
    // 93-97 Base current time
    Ln(L(86, RowRelative | RowExpert),
       V(PT_BASE_TIME, 168, 1, 0, RowRelative | RowExpert | RowEditable | Phase(1)),
       V(PT_BASE_TIME, 169, 2, 0, RowRelative | RowExpert | RowEditable | Phase(2)),
       V(PT_BASE_TIME, 174, 7, 0, RowRelative | RowExpert | RowEditable | Phase(7)),
       L(69, RowRelative | RowExpert)),
    // 98-102 Correction
    Ln(L(37, RowRelative | RowExpert | RowPulseDataOnly),
       V(PT_BASE_TIME_CORR, 168, 1, 0,
         RowRelative | RowExpert | RowEditable | RowPulseDataOnly | Phase(1)),
       V(PT_BASE_TIME_CORR, 169, 2, 0,
         RowRelative | RowExpert | RowEditable | RowPulseDataOnly | Phase(2)),
       V(PT_BASE_TIME_CORR, 174, 7, 0,
         RowRelative | RowExpert | RowEditable | RowPulseDataOnly | Phase(7)),
       L(69, RowRelative | RowExpert | RowPulseDataOnly).Closes(2)),
    // 103-107 Program duration
    Ln(L(45, RowRelative).Opens(2), V(PT_TENTHS, 32, 0, 250, RowRelative | RowEditable | Phase(1)),
       V(PT_TENTHS, 33, 0, 250, RowRelative | RowDurationBySequence | RowEditable | Phase(2)),
       V(PT_TENTHS, 38, 0, 250, RowRelative | RowDurationBySequence | RowEditable | Phase(7)),
       L(72, RowRelative).Closes(2)),
    // 108-110 Motor monitoring
    Ln(L(56, RowRelative | RowExpert).At(0, 2, -2, 1),
       V(PT_BIT, 96, 1, 0, RowRelative | RowExpert | RowEditable | Phase(2)),
       V(PT_BIT, 96, 6, 0, RowRelative | RowExpert | RowEditable | Phase(7))),
    // 111-114 Motor limit
    Ln(L(57, RowRelative | RowExpert | RowMotorMonitored).At(0, 2, -2, 1),
       V(PT_TENTHS, 97, 5, 40,
         RowRelative | RowExpert | RowEditable | RowMotorMonitored | Phase(2)),
       V(PT_TENTHS, 102, 5, 40,
         RowRelative | RowExpert | RowEditable | RowMotorMonitored | Phase(7)),
       L(70, RowRelative | RowExpert | RowMotorMonitored)),
    // 115-117 Motor filter
    Ln(L(58, RowRelative | RowExpert | RowMotorMonitored).At(0, 2, -2, 1),
       V(PT_HUNDREDTHS_B, 103, 25, 250, RowRelative | RowExpert | RowEditable | RowMotorMonitored)
           .At(-2, 2, -1, 1),
       L(72, RowRelative | RowExpert | RowMotorMonitored).Closes(1)),
};

// TIG: processes 3, 6 and 7
constexpr Line TigLines[] = {
    // 0 text line 1
    Ln(V(PT_TEXT, 176, 1, 20, RowEditable | RowFirstTextLine).At(0, 2, 0, 0).Opens(1)),
    // 1 text line 2
    Ln(V(PT_TEXT, 196, 0, 20, RowRelative | RowEditable).At(0, 3, -2, 1)),
    // 2 text line 3
    Ln(V(PT_TEXT, 216, 0, 20, RowRelative | RowEditable).At(0, 3, -2, 1)),
    // 3 text line 4
    Ln(V(PT_TEXT, 236, 0, 20, RowRelative | RowEditable).At(0, 3, -2, 1).Closes(1)),
    // 4-5 Process
    Ln(L(0, 0).At(0, 0, 5, 5).Opens(1),
       V(PT_TIG_PROCESS, NoJobByte, 0, 0, RowRelative | RowExpert | RowStaysShown)
           .At(-2, 2, -1, 1)
           .Opens(2)),
    // 6-8 I-Ignition
    Ln(L(18, RowRelative | RowExpert),
       V(PT_CURRENT_2A, 13, 5, 20, RowRelative | RowExpert | RowEditable),
       L(70, RowRelative | RowExpert)),
    // 9-11 Turn off current
    Ln(L(136, RowRelative | RowExpert),
       V(PT_CURRENT_2A, 135, 5, 250, RowRelative | RowExpert | RowEditable | Phase(1)),
       L(70, RowRelative | RowExpert)),
    // 12-14 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder()),
    // 15-17 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder()),
    // 18-20 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder()),
    // 21-23 placeholders
    Ln(Placeholder(), Placeholder().Closes(2), Placeholder().Closes(1)),
    // 24-25 User
    Ln(L(1, 0).At(4, 4, 0, 0).Opens(1),
       V(PT_USER_LEVEL, 12, 0, 1, RowRelative | RowEditable).At(-2, 2, -1, 1).Opens(2)),
    // 26-27 Gas
    Ln(L(116, RowRelative | RowExpert | RowStaysShown),
       V(PT_GAS, 112, 0, 8, RowRelative | RowExpert | RowEditable | RowStaysShown)
           .At(-2, 2, -1, 1)),
    // 28-29 Material
    Ln(L(90, RowRelative | RowExpert | RowStaysShown | RowColdWireOnly),
       V(PT_MATERIAL, 0, 0, 8,
         RowRelative | RowExpert | RowEditable | RowStaysShown | RowColdWireOnly)
           .At(-2, 2, -1, 1)),
    // 30-32 Diameter
    Ln(L(3, RowRelative | RowExpert | RowStaysShown | RowColdWireOnly),
       V(PT_WIRE_DIAMETER, 11, 0, 5,
         RowRelative | RowExpert | RowEditable | RowStaysShown | RowColdWireOnly |
             RowGreyedByFixedDiameter)
           .Closes(2),
       L(75, RowRelative | RowExpert | RowStaysShown | RowColdWireOnly).Closes(1)),
    // 33-34 Water pump
    Ln(L(13, RowRelative | RowExpert | RowStaysShown).At(0, 1, -3, 1).Opens(1),
       V(PT_BIT, 39, 0, 0, RowRelative | RowExpert | RowEditable | RowStaysShown).Opens(2)),
    // 35-37 Alarm time
    Ln(L(15, RowRelative | RowExpert),
       V(PT_HUNDREDTHS, 126, 10, 250, RowRelative | RowExpert | RowEditable),
       L(72, RowRelative | RowExpert)),
    // 38-40 Gas pre flow
    Ln(L(5, RowRelative), V(PT_HUNDREDTHS, 120, 1, 250, RowRelative | RowEditable),
       L(72, RowRelative)),
    // 41-43 Gas past flow
    Ln(L(6, RowRelative), V(PT_TENTHS, 121, 1, 250, RowRelative | RowEditable), L(72, RowRelative)),
    // 44-46 Wire in speed
    Ln(L(19, RowRelative), V(PT_WIRE_SPEED, 23, 10, 200, RowRelative | RowEditable),
       L(67, RowRelative | RowWireSpeedUnit)),
    // 47-49 End crater (P7)
    Ln(L(29, RowRelative | RowExpert),
       V(PT_INTEGER, 71, 0, 5, RowRelative | RowExpert | RowEditable), Placeholder()),
    // 50-52 Wire withdraw
    Ln(L(168, RowRelative | RowColdWireOnly),
       V(PT_STEP_04, 127, 0, 31, RowRelative | RowEditable | RowColdWireOnly).Closes(2),
       L(75, RowRelative | RowColdWireOnly).Closes(1)),
    // 53 break: anchor of the phase block
    Ln(Break().At(8, 8, 0, 0).NoBorders()),
    // 54-57 phase header: Start, P2, P7/END, placeholder
    Ln(L(59, RowRelative).Hi(1).At(1, 1, -1, 1).Opens(1), L(60, RowRelative).Hi(1),
       V(PT_BIT, 167, 22, 22, RowRelative | RowExpert | RowEditable | RowStaysShown | RowP7Header),
       L(0, RowRelative | RowPlaceholder).Hi(1).Byte(0).Closes(1)),
    // 58-62 cold wire and wire feed
    Ln(V(PT_TIG_WIRE, NoJobByte, 34, 0, RowRelative | RowEditable).Opens(1),
       V(PT_WIRE_SPEED, 16, 0, 250, RowRelative | RowEditable | RowColdWireOnly | Phase(1)),
       V(PT_WIRE_SPEED, 17, 0, 250,
         RowRelative | RowCvCell | RowEditable | RowColdWireOnly | Phase(2)),
       V(PT_WIRE_SPEED, 22, 0, 250, RowRelative | RowEditable | RowColdWireOnly | Phase(7)),
       L(67, RowRelative | RowColdWireOnly | RowWireSpeedUnit)),
    // 63-67 Slope
    Ln(L(133, RowRelative | RowExpert).Opens(2),
       V(PT_TENTHS, 64, 0, 250, RowRelative | RowExpert | RowEditable | Phase(1)),
       V(PT_TENTHS, 65, 0, 250, RowRelative | RowExpert | RowEditable | Phase(2)),
       V(PT_TENTHS, 70, 0, 250, RowRelative | RowExpert | RowEditable | Phase(7)),
       L(72, RowRelative | RowExpert).Closes(2)),
    // 68-72 TIG/E-Current
    Ln(L(169, RowRelative).Opens(2),
       V(PT_CURRENT_2A, 128, 5, 250, RowRelative | RowEditable | Phase(1)),
       V(PT_CURRENT_2A, 129, 5, 250, RowRelative | RowCvCell | RowEditable | Phase(2)),
       V(PT_CURRENT_2A, 134, 5, 250, RowRelative | RowEditable | Phase(7)),
       L(70, RowRelative).Closes(2)),
    // 73-77 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 78-82 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 83-87 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 88-92 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 93-97 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 98-102 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 103-107 Program duration
    Ln(L(45, RowRelative).Opens(2), V(PT_TENTHS, 32, 0, 250, RowRelative | RowEditable | Phase(1)),
       V(PT_TENTHS, 33, 0, 250, RowRelative | RowDurationBySequence | RowEditable | Phase(2)),
       V(PT_TENTHS, 38, 0, 250, RowRelative | RowDurationBySequence | RowEditable | Phase(7)),
       L(72, RowRelative).Closes(2)),
    // 108-110 Motor monitoring
    Ln(L(56, RowRelative | RowExpert | RowColdWireOnly).At(0, 2, -2, 1),
       V(PT_BIT, 96, 1, 0, RowRelative | RowExpert | RowEditable | RowColdWireOnly | Phase(2)),
       V(PT_BIT, 96, 6, 0, RowRelative | RowExpert | RowEditable | RowColdWireOnly | Phase(7))),
    // 111-114 Motor limit
    Ln(L(57, RowRelative | RowExpert | RowMotorMonitored | RowColdWireOnly).At(0, 2, -2, 1),
       V(PT_TENTHS, 97, 10, 40,
         RowRelative | RowExpert | RowEditable | RowMotorMonitored | RowColdWireOnly | Phase(2)),
       V(PT_TENTHS, 102, 10, 40,
         RowRelative | RowExpert | RowEditable | RowMotorMonitored | RowColdWireOnly | Phase(7)),
       L(70, RowRelative | RowExpert | RowMotorMonitored | RowColdWireOnly)),
    // 115-117 Motor filter
    Ln(L(58, RowRelative | RowExpert | RowMotorMonitored | RowColdWireOnly).At(0, 2, -2, 1),
       V(PT_HUNDREDTHS_B, 103, 25, 250,
         RowRelative | RowExpert | RowEditable | RowMotorMonitored | RowColdWireOnly)
           .At(-2, 2, -1, 1),
       L(72, RowRelative | RowExpert | RowMotorMonitored | RowColdWireOnly).Closes(1)),
};

constexpr auto IPulsRows = Flatten<CountRows(IPulsLines)>(IPulsLines);
constexpr auto MigMagRows = Flatten<CountRows(MigMagLines)>(MigMagLines);
constexpr auto UPulsRows = Flatten<CountRows(UPulsLines)>(UPulsLines);
constexpr auto TigRows = Flatten<CountRows(TigLines)>(TigLines);
static_assert(IPulsRows.size() == 112 && MigMagRows.size() == 112);
static_assert(UPulsRows.size() == 118 && TigRows.size() == 118);

// Resolves one coordinate written as -k against the previous row's far edge: -1 is that edge,
// -2 the next column or line, -3 the one after.
constexpr std::int32_t AfterPrevious(std::int32_t previousEdge, std::int32_t value) {
    return previousEdge - value - 1;
}

}  // namespace

LayoutTable LayoutTableFor(int process) {
    switch (process) {
        case ProcessIPuls:
            return LayoutTable::IPuls;
        case ProcessMigMagM:
        case ProcessMagCo2:
            return LayoutTable::MigMag;
        case ProcessUPuls:
            return LayoutTable::UPuls;
        case ProcessTigDc:
        case ProcessTigPuls:
        case ProcessTigAc:
            return LayoutTable::Tig;
        default:
            return LayoutTable::None;
    }
}

std::span<const ParamRow> LayoutRows(LayoutTable table) {
    switch (table) {
        case LayoutTable::IPuls:
            return IPulsRows;
        case LayoutTable::MigMag:
            return MigMagRows;
        case LayoutTable::UPuls:
            return UPulsRows;
        case LayoutTable::Tig:
            return TigRows;
        case LayoutTable::None:
            break;
    }
    return {};
}

std::span<const ParamRow> SelectLayout(int process) {
    return LayoutRows(LayoutTableFor(process));
}

std::size_t LineHead(std::span<const ParamRow> rows, std::span<const GridCells> cells,
                     std::size_t at) {
    std::size_t head = at;
    while (head > 0 && TypeOf(rows[head].type()).choice != Choice::Label) {
        const GridCells& before = cells[head - 1];
        if (before.firstLine != cells[at].firstLine ||
            before.lastColumn >= cells[head].firstColumn) {
            break;
        }
        --head;
    }
    return head;
}

std::vector<GridCells> GridCellsOf(std::span<const ParamRow> rows) {
    std::vector<GridCells> cells;
    cells.reserve(rows.size());
    // The first row sees a previous cell and an anchor at column 0, line 0.
    GridCells previous;
    std::int32_t anchorColumn = 0;
    std::int32_t anchorLine = 0;
    for (const ParamRow& row : rows) {
        const Placement& p = row.placement();
        GridCells c;
        if (row.HasFlag(RowRelative)) {
            c.firstColumn =
                p.left < 0 ? AfterPrevious(previous.lastColumn, p.left) : anchorColumn + p.left;
            c.firstLine = p.top < 0 ? AfterPrevious(previous.lastLine, p.top) : anchorLine + p.top;
            // Non-negative width and height count cells.
            c.lastColumn = p.right < 0 ? AfterPrevious(previous.lastColumn, p.right)
                                       : c.firstColumn + p.right - 1;
            c.lastLine = p.bottom < 0 ? AfterPrevious(previous.lastLine, p.bottom)
                                      : c.firstLine + p.bottom - 1;
        } else {
            // An anchor row's non-negative words are the cell numbers themselves.
            c.firstColumn = p.left < 0 ? AfterPrevious(previous.lastColumn, p.left) : p.left;
            c.lastColumn = p.right < 0 ? AfterPrevious(previous.lastColumn, p.right) : p.right;
            c.firstLine = p.top < 0 ? AfterPrevious(previous.lastLine, p.top) : p.top;
            c.lastLine = p.bottom < 0 ? AfterPrevious(previous.lastLine, p.bottom) : p.bottom;
            anchorColumn = c.firstColumn;
            anchorLine = c.firstLine;
        }
        cells.push_back(c);
        previous = c;
    }
    return cells;
}

}  // namespace z9
