#pragma once

// The edit request: the one record a panel shares between the edit start, the open in-place
// editor and the commit. The edit start says which editor opens, how it looks, where it sits
// and which value it edits; the editor changes the value and stores how it was closed; the
// commit turns the value back into job bytes. Toolkit-free: colours are indices into the
// panel's colour table and the font is one of the two panel fonts.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/editing/edit_value.h"
#include "core/panel/colours.h"
#include "core/panel/layout.h"

namespace z9 {

// Which editor opens.
enum EditKind : std::uint8_t {
    EK_EDIT = 1,      // number or text field
    EK_SPINEDIT = 2,  // number field with spin buttons
    EK_LIST = 4,      // drop-down choice list
};

// How the editor was closed.
enum EditResult : std::uint8_t {
    ER_CANCEL = 0,  // Escape, or Enter without a change
    ER_OK = 1,      // Enter after a change
    ER_CLOSED = 2,  // destroyed from outside
};

// Editor colours: indices into the panel's colour table.
inline constexpr std::uint32_t EditTextColour = colour::Text;
inline constexpr std::uint32_t EditHighlightTextColour = colour::InverseText;
inline constexpr std::uint32_t EditBackColour = colour::EditableBack;
inline constexpr std::uint32_t EditHighlightBackColour = colour::InverseBack;

// How the editor looks. Numbers sit on the right of their field, texts on the left.
struct EditLook {
    std::uint32_t textColor = EditTextColour;  // colour-table index
    std::uint32_t backColor = EditBackColour;  // colour-table index
    PanelFont font = PanelFont::Normal;
    int zoomPercent = 100;  // the panel's zoom: the font is the cell's at that size
};

// A choice list: the item texts (UTF-8) in list order and the chosen position. A selection
// outside the items means no item is chosen.
struct EditChoice {
    std::int32_t selection = 0;
    std::vector<std::string> items;
    std::int32_t itemCount() const { return static_cast<std::int32_t>(items.size()); }
};

struct CEditRequest {
    EditKind kind = EK_EDIT;
    EditLook look;
    PixelRect rect;  // in the panel window's coordinates (the scroll position included)
    std::variant<EditNumber, EditText, EditChoice> value;
    // How the editor closed; stored once, by the first way of closing (a later one keeps it).
    std::optional<EditResult> result;

    // The value, when it is of that sort; nullptr otherwise.
    EditNumber* Number() { return std::get_if<EditNumber>(&value); }
    const EditNumber* Number() const { return std::get_if<EditNumber>(&value); }
    EditText* Text() { return std::get_if<EditText>(&value); }
    const EditText* Text() const { return std::get_if<EditText>(&value); }
    EditChoice* Choice() { return std::get_if<EditChoice>(&value); }
    const EditChoice* Choice() const { return std::get_if<EditChoice>(&value); }
};

}  // namespace z9
