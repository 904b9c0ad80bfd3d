#pragma once

// The job panel as plain text, for the command-line client and for tests: the same layout the
// window uses, measured in characters instead of pixels.

#include <string>
#include <string_view>
#include <vector>

#include "core/model/panel_model.h"

namespace z9 {

// A summary (process, gas, material, wire diameter), a blank line, then one line per panel
// line with the shown cells at their columns. Greyed values are in parentheses, modified ones
// carry a trailing '*'. Cell texts are escaped with EscapeControls. Lays the model out (on a
// copy of its rows).
std::vector<std::string> RenderPanelText(const PanelModel& model);

// The text of `row`'s cell as a reader gets it: formatted for the model's display unit, without
// the blanks that pad fixed-length names and text lines, escaped with EscapeControls.
std::string PanelCellText(const PanelModel& model, const ParamRow& row);

// UTF-8 text safe to print on a terminal: the control characters a job's text may carry (bytes
// 0x00..0x1F and 0x7F, and the C1 controls U+0080..U+009F that Windows-1252 bytes 0x81, 0x8D,
// 0x8F, 0x90, 0x9D become) are written as "\x1b", and a backslash as "\\", so that every
// escape is unambiguous. All other text is kept as it is. Messages keep their backslashes
// (keepBackslashes): a Windows path must read as the user typed it.
std::string EscapeControls(std::string_view utf8, bool keepBackslashes = false);

}  // namespace z9
