#pragma once

// The edit request: the one record a panel shares between the edit start, the open in-place
// editor and the commit. The edit start says where the editor sits, how it looks and which value
// it edits; the editor changes the value part and stores how it was closed; the commit turns the
// value back into job bytes. Toolkit-free: colours are indices into the panel's colour table,
// the font is one of the two panel fonts, and the styles keep the desktop controls' values for
// the front end to translate.

#include <cstdint>
#include <string>
#include <vector>

#include "core/panel/colours.h"
#include "core/panel/layout.h"

namespace z9 {

// Editor kind (`kind`, low 4 bits).
inline constexpr std::uint32_t EK_EDIT = 1;      // number or text field
inline constexpr std::uint32_t EK_SPINEDIT = 2;  // number field with spin buttons
inline constexpr std::uint32_t EK_LIST = 4;      // drop-down choice list
inline constexpr std::uint32_t EditKindMask = 0x0F;

// How the editor was closed (`result`).
inline constexpr std::uint32_t ER_CANCEL = 0;  // Escape, or Enter without a change
inline constexpr std::uint32_t ER_OK = 1;      // Enter after a change
inline constexpr std::uint32_t ER_CLOSED = 2;  // destroyed from outside

// Parts of the request that are present (`validMask`).
inline constexpr std::uint32_t ERM_TEXTCOLOR = 0x01;
inline constexpr std::uint32_t ERM_BACKCOLOR = 0x02;
inline constexpr std::uint32_t ERM_FONT = 0x04;
inline constexpr std::uint32_t ERM_FORMAT = 0x10;
inline constexpr std::uint32_t ERM_VALUE = 0x20;
inline constexpr std::uint32_t ERM_RECT = 0x40;
// Set by the editor when it stores its result; a later closing path must not overwrite it.
inline constexpr std::uint32_t ERM_DONE = 0x80000000;

// Value format (`format`): the value class in the low 16 bits, then the flags.
inline constexpr std::uint32_t EditValueClassMask = 0xFFFF;
inline constexpr std::uint32_t EditClassText = 0;
inline constexpr std::uint32_t EF_NUMBER = 1;
inline constexpr std::uint32_t EF_DECIMAL = 0x10000;  // decimalBase/decimalStep, `decimals` digits
inline constexpr std::uint32_t EF_SIGNED = 0x80000;   // a sign may be typed
inline constexpr std::uint32_t EditMappingMask = 0xF00000;
// Shown value = base + (raw - rawMin) * step; every number request uses this mapping.
inline constexpr std::uint32_t EF_SCALED = 0x100000;

// Window styles of the editor control (`style`), with the desktop controls' values.
namespace editstyle {
inline constexpr std::uint32_t Child = 0x40000000;
inline constexpr std::uint32_t Visible = 0x10000000;
inline constexpr std::uint32_t Border = 0x00800000;
inline constexpr std::uint32_t VScroll = 0x00200000;
inline constexpr std::uint32_t RightAligned = 0x0002;  // number fields
inline constexpr std::uint32_t DropDownList = 0x0003;  // lists: choose only, no typing
inline constexpr std::uint32_t HasStrings = 0x0200;
}  // namespace editstyle

// Editor colours: indices into the panel's colour table.
inline constexpr std::uint32_t EditTextColour = colour::Text;
inline constexpr std::uint32_t EditHighlightTextColour = colour::InverseText;
inline constexpr std::uint32_t EditBackColour = colour::EditableBack;
inline constexpr std::uint32_t EditHighlightBackColour = colour::InverseBack;

struct CEditRequest {
    std::uint32_t textColor = 0;  // colour-table index
    std::uint32_t backColor = 0;  // colour-table index
    PanelFont font = PanelFont::Normal;
    PixelRect rect;  // in the panel window's coordinates (the scroll position included)
    std::uint32_t kind = 0;
    std::uint32_t style = 0;
    std::uint32_t format = 0;
    std::uint32_t validMask = 0;
    std::uint32_t result = ER_CANCEL;

    // Numbers. Integers use base and step; with EF_DECIMAL decimalBase and decimalStep hold them
    // in single precision, the precision the typed text is mapped back with.
    std::int32_t base = 0;  // shown for raw = rawMin
    std::int32_t step = 0;  // shown increment per raw unit
    float decimalBase = 0.0f;
    float decimalStep = 0.0f;
    std::int32_t rawMin = 0;
    std::int32_t rawRange = 0;  // the largest raw value is rawMin + rawRange
    std::int32_t raw = 0;
    std::int32_t decimals = 0;

    // Lists: the item texts (UTF-8) in list order and the chosen position. A selection outside
    // the items means no item is chosen.
    std::int32_t selection = 0;
    std::vector<std::string> items;
    std::int32_t itemCount() const { return static_cast<std::int32_t>(items.size()); }

    // Text (UTF-8); maxLength in characters, 0 = no limit.
    std::int32_t maxLength = 0;
    std::string text;
};

}  // namespace z9
