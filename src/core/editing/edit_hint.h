#pragma once

// What the tool says about an edit, in words: the range, step and unit while an editor is open,
// and why a typed value was changed or refused. Built from the edit request, the panel row and
// the string table, without a toolkit, so that every front end words it the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/editing/edit_request.h"
#include "core/editing/edit_value.h"
#include "core/model/panel_model.h"

namespace z9 {

// How the panel names a row: the label at the head of its panel line, the phase of its column
// and the unit at the end of the line, each as shown (current language, display unit).
struct RowNaming {
    std::string label;  // "Wire feed 1", "Job name"; "" when the line has none
    std::string phase;  // "Start", "P2".."P7" for phase cells; "" otherwise
    std::string unit;   // "m/min", "inch/min", "s"; "" when the line has none
};

// The naming of `row` of the model's panel; all empty for a row outside the table.
RowNaming NameRow(const PanelModel& model, int row);

// "Wire feed 1 [P2]"; the label alone without a phase, the phase alone without a label.
std::string RowTitle(const RowNaming& naming);

// Why the greyed `row` cannot be changed now, saying what makes it editable (derived from the
// rule that greys it, PanelModel::GreyedBy): "Set User to Expert to change this value"; empty
// for a row that is not greyed.
std::string GreyedHint(const PanelModel& model, int row);

// What the modified frame of `row` means, one line per cause that holds: "Changed since it was
// read" (it differs from the job as read), "Differs from the compared job" (from the model's
// reference); empty for a row without the frame.
std::string FrameHint(const PanelModel& model, int row);

// The hint while the editor of `request` is open:
//   numbers "Wire feed 1 [P2]: 0.0 … 25.0 m/min, step 0.1" (range in the shown decimals),
//   lists   "Gas: 12 choices",
//   texts   "Job name: up to 20 characters" (the title alone without a limit).
std::string EditHint(const RowNaming& naming, const CEditRequest& request);

// What committing the typed `fieldText` does to it, when that is worth saying: "99 is above
// the maximum: 25.0 set", "0.1 is below the minimum: 0.5 set" or "301 rounded to 300"; empty
// when the text is taken as typed (or gives no value).
std::string ClampNotice(const EditNumber& value, std::string_view fieldText);

// A text line is full: "Only 20 characters fit in this line".
std::string TooLongNotice(std::int32_t maxLength);

// The first character of `utf8` the unit cannot store (no Windows-1252 byte); nullopt when
// every one fits. Malformed UTF-8 gives U+FFFD.
std::optional<char32_t> FirstUnstorable(std::string_view utf8);

// "'Ω' cannot be stored in the Z9".
std::string UnstorableNotice(char32_t c);

}  // namespace z9
