#pragma once

// The panel's colour table, by index. The drawing and the editors ask for colours by these
// numbers; each front end maps them to its own system colours when it draws.

#include <cstdint>

// Colour-table indices of the panel.
namespace z9::colour {

inline constexpr std::uint32_t Text = 65;           // text, cell borders, group frames
inline constexpr std::uint32_t InverseText = 66;    // text of inverse cells
inline constexpr std::uint32_t EditableBack = 67;   // visible editable value cells
inline constexpr std::uint32_t InverseBack = 68;    // background of inverse cells
inline constexpr std::uint32_t PanelBack = 69;      // the panel and every other cell
inline constexpr std::uint32_t GreyText = 71;       // text of inactive rows
inline constexpr std::uint32_t GreyHighlight = 72;  // light edge under inactive text
inline constexpr std::uint32_t ModifiedMark = 75;   // pure blue frame of a modified value
inline constexpr std::uint32_t FindMark = 76;       // frame of a value Find matched
}  // namespace z9::colour
