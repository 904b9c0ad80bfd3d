#pragma once

// The job panel as plain text, for the command-line client and for tests: the same layout the
// window uses, measured in characters instead of pixels.

#include <string>
#include <vector>

#include "model/panel_model.h"

namespace z9 {

// A summary (process, gas, material, wire diameter), a blank line, then one line per panel
// line with the shown cells at their columns. Greyed values are in parentheses, modified ones
// carry a trailing '*'. Lays the model out (on a copy of its rows).
std::vector<std::string> RenderPanelText(const PanelModel& model);

}  // namespace z9
