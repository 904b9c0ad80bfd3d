#include "core/model/layout_tables.h"

#include <array>
#include <cstddef>

#include "core/model/job_record.h"

namespace z9 {
namespace {

// The tables are written the way the panel reads: one Ln(...) per panel line, one cell per row.
//   L(lo, flags)                  label or unit, string 60001 + lo, no stored byte
//   V(type, off, lo, hi, flags)   value cell of job byte off (NoJobByte: none stored)
//   Placeholder()                 "%" label on byte 0 that keeps a line's shape, never shown
//   Break()                       the anchor of the phase block
// Every cell has all four borders. Unless At() says otherwise, the first cell of a line goes
// to the anchor's column on the next line (0, 1, -2, 1) and every further cell to the next
// column on the same line (-2, 1, -1, 1).
struct Cell {
    ParamRow row;
    bool placed = false;

    constexpr Cell At(int d0, int d1, int d2, int d3) const {
        Cell c = *this;
        c.row.d0 = d0;
        c.row.d1 = d1;
        c.row.d2 = d2;
        c.row.d3 = d3;
        c.placed = true;
        return c;
    }
    constexpr Cell Opens(int frame) const {
        Cell c = *this;
        c.row.d4 |= FrameOpens(frame);
        return c;
    }
    constexpr Cell Closes(int frame) const {
        Cell c = *this;
        c.row.d4 |= FrameCloses(frame);
        return c;
    }
    constexpr Cell NoBorders() const {
        Cell c = *this;
        c.row.d4 &= ~BorderAll;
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

constexpr Cell V(int type, int off, int lo, int hi, std::uint32_t flags) {
    Cell c;
    c.row.d4 = BorderAll;
    c.row.SetType(type);
    c.row.SetOff(off);
    c.row.SetLo(lo);
    c.row.SetHi(hi);
    c.row.d8 = flags;
    return c;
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
    Ln(V(15, 176, 1, 20, 0x101000).At(0, 2, 0, 0).Opens(1)),
    // 1 text line 2
    Ln(V(15, 196, 0, 20, 0x21000).At(0, 3, -2, 1)),
    // 2 text line 3
    Ln(V(15, 216, 0, 20, 0x21000).At(0, 3, -2, 1)),
    // 3 text line 4
    Ln(V(15, 236, 0, 20, 0x21000).At(0, 3, -2, 1).Closes(1)),
    // 4-5 Process
    Ln(L(0, 0).At(0, 0, 5, 5).Opens(1), V(37, NoJobByte, 0, 0, 0x23100).At(-2, 2, -1, 1).Opens(2)),
    // 6-8 T-Ign.pulse
    Ln(L(17, 0x20100), V(5, 7, 1, 250, 0x21100), L(69, 0x20100)),
    // 9-11 I-Ignition
    Ln(L(18, 0x20100), V(3, 13, 5, 191, 0x21100), L(70, 0x20100)),
    // 12-14 UpSlope
    Ln(L(24, 0x20100), V(9, 9, 1, 249, 0x21100), L(74, 0x20100)),
    // 15-17 DownSlope
    Ln(L(25, 0x20100), V(9, 10, 1, 249, 0x21100).Closes(2), L(74, 0x20100).Closes(1)),
    // 18-19 User
    Ln(L(1, 0).At(4, 4, 0, 0).Opens(1), V(11, 12, 0, 1, 0x21000).At(-2, 2, -1, 1).Opens(2)),
    // 20-21 Gas
    Ln(L(116, 0x22100), V(24, 128, 0, 8, 0x23100).At(-2, 2, -1, 1)),
    // 22-23 Material
    Ln(L(90, 0x22100), V(23, 136, 0, 8, 0x23100).At(-2, 2, -1, 1)),
    // 24-26 Diameter
    Ln(L(3, 0x22100), V(19, 11, 0, 5, 0x8023100).Closes(2), L(75, 0x22100).Closes(1)),
    // 27-28 Water pump
    Ln(L(13, 0x22100).At(0, 1, -3, 1).Opens(1), V(14, 39, 0, 0, 0x23100).Opens(2)),
    // 29-31 Alarm time
    Ln(L(15, 0x20100), V(6, 126, 10, 250, 0x21100), L(72, 0x20100)),
    // 32-34 Gas pre flow
    Ln(L(5, 0x20000), V(6, 120, 1, 250, 0x21000), L(72, 0x20000)),
    // 35-37 Gas past flow
    Ln(L(6, 0x20000), V(6, 121, 1, 250, 0x21000), L(72, 0x20000)),
    // 38-40 Wire in speed
    Ln(L(19, 0x20000), V(33, 23, 10, 200, 0x21000), L(67, 0x2020000)),
    // 41-43 End crater (P7)
    Ln(L(29, 0x20100), V(1, 71, 0, 5, 0x21100), Placeholder()),
    // 44-46 Burn back
    Ln(L(28, 0x20000), V(9, 127, 0, 31, 0x21000).Closes(2), L(75, 0x20000).Closes(1)),
    // 47 break: anchor of the phase block
    Ln(Break().At(8, 8, 0, 0).NoBorders()),
    // 48-51 phase header: Start, P2, P7/END, placeholder
    Ln(L(59, 0x20000).Hi(1).At(1, 1, -1, 1).Opens(1), L(60, 0x20000).Hi(1),
       V(14, 167, 22, 22, 0x27100), L(0, 0x20018).Hi(1).Byte(0).Closes(1)),
    // 52-56 Wire feed 1
    Ln(L(34, 0x20000).Opens(1), V(33, 16, 0, 250, 0x21001), V(33, 17, 0, 250, 0x21042),
       V(33, 22, 0, 250, 0x21007), L(67, 0x2020000)),
    // 57-61 Voltage
    Ln(L(36, 0x20000).Opens(2), V(16, NoJobByte, 1, 0, 0x20001), V(16, NoJobByte, 2, 0, 0x20042),
       V(16, NoJobByte, 7, 0, 0x20007), L(68, 0x20000)),
    // 62-66 Correction
    Ln(L(37, 0x20000), V(8, 24, 76, 174, 0x21001), V(8, 25, 76, 174, 0x21042),
       V(8, 30, 76, 174, 0x21007), L(68, 0x20000)),
    // 67-71 Pulse time
    Ln(L(38, 0x20100), V(5, 72, 10, 250, 0x21101), V(5, 73, 10, 250, 0x21102),
       V(5, 78, 10, 250, 0x21107), L(69, 0x20100)),
    // 72-76 Pulse current
    Ln(L(39, 0x20100), V(2, 80, 25, 250, 0x21101), V(2, 81, 25, 250, 0x21102),
       V(2, 86, 25, 250, 0x21107), L(70, 0x20100)),
    // 77-81 Base current
    Ln(L(40, 0x20100), V(40, 88, 1, 0, 0x21101), V(40, 89, 2, 0, 0x21102), V(40, 94, 7, 0, 0x21107),
       L(70, 0x20100)),
    // 82-86 Correction
    Ln(L(37, 0x10020100), V(44, 88, 76, 174, 0x10021101), V(44, 89, 76, 174, 0x10021102),
       V(44, 94, 76, 174, 0x10021107), L(70, 0x10020100)),
    // 87-91 Welding current
    Ln(L(41, 0x20100), V(20, NoJobByte, 1, 0, 0x20101), V(20, NoJobByte, 2, 0, 0x20142),
       V(20, NoJobByte, 7, 0, 0x20107), L(70, 0x20100)),
    // 92-96 characteristic mode and slope
    Ln(V(38, NoJobByte, 42, 0, 0x21100), V(17, NoJobByte, 1, 0, 0x21101),
       V(17, NoJobByte, 2, 0, 0x21102), V(17, NoJobByte, 7, 0, 0x21107), L(71, 0x20100).Closes(2)),
    // 97-101 Program duration
    Ln(L(45, 0x20000).Opens(2), V(5, 32, 0, 250, 0x21001), V(5, 33, 0, 250, 0x21402),
       V(5, 38, 0, 250, 0x21407), L(72, 0x20000).Closes(2)),
    // 102-104 Motor monitoring
    Ln(L(56, 0x20100).At(0, 2, -2, 1), V(14, 96, 1, 0, 0x21102), V(14, 96, 6, 0, 0x21107)),
    // 105-108 Motor limit
    Ln(L(57, 0x28100).At(0, 2, -2, 1), V(5, 97, 5, 40, 0x29102), V(5, 102, 5, 40, 0x29107),
       L(70, 0x28100)),
    // 109-111 Motor filter
    Ln(L(58, 0x28100).At(0, 2, -2, 1), V(7, 103, 25, 250, 0x29100).At(-2, 2, -1, 1),
       L(72, 0x28100).Closes(1)),
};

// MIG/MAG: processes 1 and 2
constexpr Line MigMagLines[] = {
    // 0 text line 1
    Ln(V(15, 176, 1, 20, 0x101000).At(0, 2, 0, 0).Opens(1)),
    // 1 text line 2
    Ln(V(15, 196, 0, 20, 0x21000).At(0, 3, -2, 1)),
    // 2 text line 3
    Ln(V(15, 216, 0, 20, 0x21000).At(0, 3, -2, 1)),
    // 3 text line 4
    Ln(V(15, 236, 0, 20, 0x21000).At(0, 3, -2, 1).Closes(1)),
    // 4-5 Process
    Ln(L(0, 0).At(0, 0, 5, 5).Opens(1), V(37, NoJobByte, 0, 0, 0x23100).At(-2, 2, -1, 1).Opens(2)),
    // 6-8 T-Ign.pulse
    Ln(L(17, 0x20100), V(5, 7, 1, 250, 0x21100), L(69, 0x20100)),
    // 9-11 I-Ignition
    Ln(L(18, 0x20100), V(3, 13, 5, 191, 0x21100), L(70, 0x20100)),
    // 12-14 T-End pulse
    Ln(L(27, 0x20100), V(5, 8, 0, 250, 0x21100), L(69, 0x20100)),
    // 15-17 End pulse current
    Ln(L(170, 0x20100), V(2, 80, 25, 250, 0x21101).Closes(2), L(70, 0x20100).Closes(1)),
    // 18-19 User
    Ln(L(1, 0).At(4, 4, 0, 0).Opens(1), V(11, 12, 0, 1, 0x21000).At(-2, 2, -1, 1).Opens(2)),
    // 20-21 Gas
    Ln(L(116, 0x22100), V(24, 128, 0, 8, 0x23100).At(-2, 2, -1, 1)),
    // 22-23 Material
    Ln(L(90, 0x22100), V(23, 136, 0, 8, 0x23100).At(-2, 2, -1, 1)),
    // 24-26 Diameter
    Ln(L(3, 0x22100), V(19, 11, 0, 5, 0x8023100).Closes(2), L(75, 0x22100).Closes(1)),
    // 27-28 Water pump
    Ln(L(13, 0x22100).At(0, 1, -3, 1).Opens(1), V(14, 39, 0, 0, 0x23100).Opens(2)),
    // 29-31 Alarm time
    Ln(L(15, 0x20100), V(6, 126, 10, 250, 0x21100), L(72, 0x20100)),
    // 32-34 Gas pre flow
    Ln(L(5, 0x20000), V(6, 120, 1, 250, 0x21000), L(72, 0x20000)),
    // 35-37 Gas past flow
    Ln(L(6, 0x20000), V(6, 121, 1, 250, 0x21000), L(72, 0x20000)),
    // 38-40 Wire in speed
    Ln(L(19, 0x20000), V(33, 23, 10, 200, 0x21000), L(67, 0x2020000)),
    // 41-43 End crater (P7)
    Ln(L(29, 0x20100), V(1, 71, 0, 5, 0x21100), Placeholder()),
    // 44-46 Burn back
    Ln(L(28, 0x20000), V(9, 127, 0, 31, 0x21000).Closes(2), L(75, 0x20000).Closes(1)),
    // 47 break: anchor of the phase block
    Ln(Break().At(8, 8, 0, 0).NoBorders()),
    // 48-51 phase header: Start, P2, P7/END, placeholder
    Ln(L(59, 0x20000).Hi(1).At(1, 1, -1, 1).Opens(1), L(60, 0x20000).Hi(1),
       V(14, 167, 22, 22, 0x27100), L(0, 0x20018).Hi(1).Byte(0).Closes(1)),
    // 52-56 Wire feed 1
    Ln(L(34, 0x20000).Opens(1), V(33, 16, 0, 250, 0x21001), V(33, 17, 0, 250, 0x21042),
       V(33, 22, 0, 250, 0x21007), L(67, 0x2020000)),
    // 57-61 Voltage
    Ln(L(36, 0x20000).Opens(2), V(16, NoJobByte, 1, 0, 0x20001), V(16, NoJobByte, 2, 0, 0x20042),
       V(16, NoJobByte, 7, 0, 0x20007), L(68, 0x20000)),
    // 62-66 Correction
    Ln(L(37, 0x20000), V(8, 24, 76, 174, 0x21001), V(8, 25, 76, 174, 0x21042),
       V(8, 30, 76, 174, 0x21007), L(68, 0x20000)),
    // 67-71 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 72-76 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 77-81 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 82-86 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 87-91 Welding current
    Ln(L(41, 0x20100), V(20, NoJobByte, 1, 0, 0x20101), V(20, NoJobByte, 2, 0, 0x20142),
       V(20, NoJobByte, 7, 0, 0x20107), L(70, 0x20100)),
    // 92-96 characteristic mode and slope
    Ln(V(38, NoJobByte, 42, 0, 0x21100), V(17, NoJobByte, 1, 0, 0x21101),
       V(17, NoJobByte, 2, 0, 0x21102), V(17, NoJobByte, 7, 0, 0x21107), L(71, 0x20100).Closes(2)),
    // 97-101 Program duration
    Ln(L(45, 0x20000).Opens(2), V(5, 32, 0, 250, 0x21001), V(5, 33, 0, 250, 0x21402),
       V(5, 38, 0, 250, 0x21407), L(72, 0x20000).Closes(2)),
    // 102-104 Motor monitoring
    Ln(L(56, 0x20100).At(0, 2, -2, 1), V(14, 96, 1, 0, 0x21102), V(14, 96, 6, 0, 0x21107)),
    // 105-108 Motor limit
    Ln(L(57, 0x28100).At(0, 2, -2, 1), V(5, 97, 5, 40, 0x29102), V(5, 102, 5, 40, 0x29107),
       L(70, 0x28100)),
    // 109-111 Motor filter
    Ln(L(58, 0x28100).At(0, 2, -2, 1), V(7, 103, 25, 250, 0x29100).At(-2, 2, -1, 1),
       L(72, 0x28100).Closes(1)),
};

// U-Puls
constexpr Line UPulsLines[] = {
    // 0 text line 1
    Ln(V(15, 176, 1, 20, 0x101000).At(0, 2, 0, 0).Opens(1)),
    // 1 text line 2
    Ln(V(15, 196, 0, 20, 0x21000).At(0, 3, -2, 1)),
    // 2 text line 3
    Ln(V(15, 216, 0, 20, 0x21000).At(0, 3, -2, 1)),
    // 3 text line 4
    Ln(V(15, 236, 0, 20, 0x21000).At(0, 3, -2, 1).Closes(1)),
    // 4-5 Process
    Ln(L(0, 0).At(0, 0, 5, 5).Opens(1), V(37, NoJobByte, 0, 0, 0x23100).At(-2, 2, -1, 1).Opens(2)),
    // 6-8 T-Ign.pulse
    Ln(L(17, 0x20100), V(5, 7, 1, 250, 0x21100), L(69, 0x20100)),
    // 9-11 I-Ignition
    Ln(L(18, 0x20100), V(3, 13, 5, 191, 0x21100), L(70, 0x20100)),
    // 12-14 UpSlope
    Ln(L(24, 0x20100), V(9, 9, 1, 249, 0x21100), L(74, 0x20100)),
    // 15-17 DownSlope
    Ln(L(25, 0x20100), V(9, 10, 1, 249, 0x21100), L(74, 0x20100)),
    // 18-20 T-End pulse
    Ln(L(27, 0x20100), V(5, 8, 0, 250, 0x21100), L(69, 0x20100)),
    // 21-23 End pulse current
    Ln(L(170, 0x20100), V(2, 80, 25, 250, 0x21101).Closes(2), L(70, 0x20100).Closes(1)),
    // 24-25 User
    Ln(L(1, 0).At(4, 4, 0, 0).Opens(1), V(11, 12, 0, 1, 0x21000).At(-2, 2, -1, 1).Opens(2)),
    // 26-27 Gas
    Ln(L(116, 0x22100), V(24, 128, 0, 8, 0x23100).At(-2, 2, -1, 1)),
    // 28-29 Material
    Ln(L(90, 0x22100), V(23, 136, 0, 8, 0x23100).At(-2, 2, -1, 1)),
    // 30-32 Diameter
    Ln(L(3, 0x22100), V(19, 11, 0, 5, 0x8023100).Closes(2), L(75, 0x22100).Closes(1)),
    // 33-34 Water pump
    Ln(L(13, 0x22100).At(0, 1, -3, 1).Opens(1), V(14, 39, 0, 0, 0x23100).Opens(2)),
    // 35-37 Alarm time
    Ln(L(15, 0x20100), V(6, 126, 10, 250, 0x21100), L(72, 0x20100)),
    // 38-40 Gas pre flow
    Ln(L(5, 0x20000), V(6, 120, 1, 250, 0x21000), L(72, 0x20000)),
    // 41-43 Gas past flow
    Ln(L(6, 0x20000), V(6, 121, 1, 250, 0x21000), L(72, 0x20000)),
    // 44-46 Wire in speed
    Ln(L(19, 0x20000), V(33, 23, 10, 200, 0x21000), L(67, 0x2020000)),
    // 47-49 End crater (P7)
    Ln(L(29, 0x20100), V(1, 71, 0, 5, 0x21100), Placeholder()),
    // 50-52 Burn back
    Ln(L(28, 0x20000), V(9, 127, 0, 31, 0x21000).Closes(2), L(75, 0x20000).Closes(1)),
    // 53 break: anchor of the phase block
    Ln(Break().At(8, 8, 0, 0).NoBorders()),
    // 54-57 phase header: Start, P2, P7/END, placeholder
    Ln(L(59, 0x20000).Hi(1).At(1, 1, -1, 1).Opens(1), L(60, 0x20000).Hi(1),
       V(14, 167, 22, 22, 0x27100), L(0, 0x20018).Hi(1).Byte(0).Closes(1)),
    // 58-62 Wire feed 1
    Ln(L(34, 0x20000).Opens(1), V(33, 16, 0, 250, 0x21001), V(33, 17, 0, 250, 0x21042),
       V(33, 22, 0, 250, 0x21007), L(67, 0x2020000)),
    // 63-67 Pulse voltage
    Ln(L(84, 0x20000).Opens(2), V(4, 24, 100, 250, 0x21001), V(4, 25, 100, 250, 0x21002),
       V(4, 30, 100, 250, 0x21007), L(68, 0x20000)),
    // 68-72 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 73-77 Pulse time
    Ln(L(38, 0x20100), V(5, 72, 10, 250, 0x21101), V(5, 73, 10, 250, 0x21102),
       V(5, 78, 10, 250, 0x21107), L(69, 0x20100)),
    // 78-82 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder(), Placeholder(), Placeholder()),
    // 83-87 Base current
    Ln(L(40, 0x20100), V(40, 88, 1, 0, 0x21101), V(40, 89, 2, 0, 0x21102), V(40, 94, 7, 0, 0x21107),
       L(70, 0x20100)),
    // 88-92 Correction
    Ln(L(37, 0x10020100), V(44, 88, 76, 174, 0x10021101), V(44, 89, 76, 174, 0x10021102),
       V(44, 94, 76, 174, 0x10021107), L(70, 0x10020100)),
    // 93-97 Base current time
    Ln(L(86, 0x20100), V(41, 168, 1, 0, 0x21101), V(41, 169, 2, 0, 0x21102),
       V(41, 174, 7, 0, 0x21107), L(69, 0x20100)),
    // 98-102 Correction
    Ln(L(37, 0x10020100), V(45, 168, 1, 0, 0x10021101), V(45, 169, 2, 0, 0x10021102),
       V(45, 174, 7, 0, 0x10021107), L(69, 0x10020100).Closes(2)),
    // 103-107 Program duration
    Ln(L(45, 0x20000).Opens(2), V(5, 32, 0, 250, 0x21001), V(5, 33, 0, 250, 0x21402),
       V(5, 38, 0, 250, 0x21407), L(72, 0x20000).Closes(2)),
    // 108-110 Motor monitoring
    Ln(L(56, 0x20100).At(0, 2, -2, 1), V(14, 96, 1, 0, 0x21102), V(14, 96, 6, 0, 0x21107)),
    // 111-114 Motor limit
    Ln(L(57, 0x28100).At(0, 2, -2, 1), V(5, 97, 5, 40, 0x29102), V(5, 102, 5, 40, 0x29107),
       L(70, 0x28100)),
    // 115-117 Motor filter
    Ln(L(58, 0x28100).At(0, 2, -2, 1), V(7, 103, 25, 250, 0x29100).At(-2, 2, -1, 1),
       L(72, 0x28100).Closes(1)),
};

// TIG: processes 3, 6 and 7
constexpr Line TigLines[] = {
    // 0 text line 1
    Ln(V(15, 176, 1, 20, 0x101000).At(0, 2, 0, 0).Opens(1)),
    // 1 text line 2
    Ln(V(15, 196, 0, 20, 0x21000).At(0, 3, -2, 1)),
    // 2 text line 3
    Ln(V(15, 216, 0, 20, 0x21000).At(0, 3, -2, 1)),
    // 3 text line 4
    Ln(V(15, 236, 0, 20, 0x21000).At(0, 3, -2, 1).Closes(1)),
    // 4-5 Process
    Ln(L(0, 0).At(0, 0, 5, 5).Opens(1), V(28, NoJobByte, 0, 0, 0x22100).At(-2, 2, -1, 1).Opens(2)),
    // 6-8 I-Ignition
    Ln(L(18, 0x20100), V(2, 13, 5, 20, 0x21100), L(70, 0x20100)),
    // 9-11 Turn off current
    Ln(L(136, 0x20100), V(2, 135, 5, 250, 0x21101), L(70, 0x20100)),
    // 12-14 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder()),
    // 15-17 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder()),
    // 18-20 placeholders
    Ln(Placeholder(), Placeholder(), Placeholder()),
    // 21-23 placeholders
    Ln(Placeholder(), Placeholder().Closes(2), Placeholder().Closes(1)),
    // 24-25 User
    Ln(L(1, 0).At(4, 4, 0, 0).Opens(1), V(11, 12, 0, 1, 0x21000).At(-2, 2, -1, 1).Opens(2)),
    // 26-27 Gas
    Ln(L(116, 0x22100), V(24, 112, 0, 8, 0x23100).At(-2, 2, -1, 1)),
    // 28-29 Material
    Ln(L(90, 0x222100), V(23, 0, 0, 8, 0x223100).At(-2, 2, -1, 1)),
    // 30-32 Diameter
    Ln(L(3, 0x222100), V(19, 11, 0, 5, 0x8223100).Closes(2), L(75, 0x222100).Closes(1)),
    // 33-34 Water pump
    Ln(L(13, 0x22100).At(0, 1, -3, 1).Opens(1), V(14, 39, 0, 0, 0x23100).Opens(2)),
    // 35-37 Alarm time
    Ln(L(15, 0x20100), V(6, 126, 10, 250, 0x21100), L(72, 0x20100)),
    // 38-40 Gas pre flow
    Ln(L(5, 0x20000), V(6, 120, 1, 250, 0x21000), L(72, 0x20000)),
    // 41-43 Gas past flow
    Ln(L(6, 0x20000), V(5, 121, 1, 250, 0x21000), L(72, 0x20000)),
    // 44-46 Wire in speed
    Ln(L(19, 0x20000), V(33, 23, 10, 200, 0x21000), L(67, 0x2020000)),
    // 47-49 End crater (P7)
    Ln(L(29, 0x20100), V(1, 71, 0, 5, 0x21100), Placeholder()),
    // 50-52 Wire withdraw
    Ln(L(168, 0x220000), V(9, 127, 0, 31, 0x221000).Closes(2), L(75, 0x220000).Closes(1)),
    // 53 break: anchor of the phase block
    Ln(Break().At(8, 8, 0, 0).NoBorders()),
    // 54-57 phase header: Start, P2, P7/END, placeholder
    Ln(L(59, 0x20000).Hi(1).At(1, 1, -1, 1).Opens(1), L(60, 0x20000).Hi(1),
       V(14, 167, 22, 22, 0x27100), L(0, 0x20018).Hi(1).Byte(0).Closes(1)),
    // 58-62 cold wire and wire feed
    Ln(V(30, NoJobByte, 34, 0, 0x21000).Opens(1), V(33, 16, 0, 250, 0x221001),
       V(33, 17, 0, 250, 0x221042), V(33, 22, 0, 250, 0x221007), L(67, 0x2220000)),
    // 63-67 Slope
    Ln(L(133, 0x20100).Opens(2), V(5, 64, 0, 250, 0x21101), V(5, 65, 0, 250, 0x21102),
       V(5, 70, 0, 250, 0x21107), L(72, 0x20100).Closes(2)),
    // 68-72 TIG/E-Current
    Ln(L(169, 0x20000).Opens(2), V(2, 128, 5, 250, 0x21001), V(2, 129, 5, 250, 0x21042),
       V(2, 134, 5, 250, 0x21007), L(70, 0x20000).Closes(2)),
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
    Ln(L(45, 0x20000).Opens(2), V(5, 32, 0, 250, 0x21001), V(5, 33, 0, 250, 0x21402),
       V(5, 38, 0, 250, 0x21407), L(72, 0x20000).Closes(2)),
    // 108-110 Motor monitoring
    Ln(L(56, 0x220100).At(0, 2, -2, 1), V(14, 96, 1, 0, 0x221102), V(14, 96, 6, 0, 0x221107)),
    // 111-114 Motor limit
    Ln(L(57, 0x228100).At(0, 2, -2, 1), V(5, 97, 10, 40, 0x229102), V(5, 102, 10, 40, 0x229107),
       L(70, 0x228100)),
    // 115-117 Motor filter
    Ln(L(58, 0x228100).At(0, 2, -2, 1), V(7, 103, 25, 250, 0x229100).At(-2, 2, -1, 1),
       L(72, 0x228100).Closes(1)),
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
        GridCells c;
        if (row.HasFlag(RowRelative)) {
            c.firstColumn =
                row.d0 < 0 ? AfterPrevious(previous.lastColumn, row.d0) : anchorColumn + row.d0;
            c.firstLine =
                row.d2 < 0 ? AfterPrevious(previous.lastLine, row.d2) : anchorLine + row.d2;
            // Non-negative width and height count cells.
            c.lastColumn = row.d1 < 0 ? AfterPrevious(previous.lastColumn, row.d1)
                                      : c.firstColumn + row.d1 - 1;
            c.lastLine =
                row.d3 < 0 ? AfterPrevious(previous.lastLine, row.d3) : c.firstLine + row.d3 - 1;
        } else {
            // An anchor row's non-negative words are the cell numbers themselves.
            c.firstColumn = row.d0 < 0 ? AfterPrevious(previous.lastColumn, row.d0) : row.d0;
            c.lastColumn = row.d1 < 0 ? AfterPrevious(previous.lastColumn, row.d1) : row.d1;
            c.firstLine = row.d2 < 0 ? AfterPrevious(previous.lastLine, row.d2) : row.d2;
            c.lastLine = row.d3 < 0 ? AfterPrevious(previous.lastLine, row.d3) : row.d3;
            anchorColumn = c.firstColumn;
            anchorLine = c.firstLine;
        }
        cells.push_back(c);
        previous = c;
    }
    return cells;
}

void ResolvePlacement(std::span<ParamRow> rows) {
    const std::vector<GridCells> cells = GridCellsOf(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].d0 = cells[i].firstColumn;
        rows[i].d1 = cells[i].lastColumn;
        rows[i].d2 = cells[i].firstLine;
        rows[i].d3 = cells[i].lastLine;
        rows[i].d8 &= ~RowRelative;
    }
}

}  // namespace z9
