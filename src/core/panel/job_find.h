#pragma once

// Finding a value on a job's panel by part of its name or of what it shows: "feed" finds every
// wire feed cell, "Gasvorzeit" the gas pre flow in an English panel, "Ar>9%" the gas. Used by
// the desktop's Find and by `z9ctl find`.

#include <string>
#include <string_view>
#include <vector>

#include "core/model/panel_model.h"
#include "core/panel/job_diff.h"

namespace z9 {

struct FoundCell {
    int row = -1;       // the model's row
    std::string name;   // as the panel names it in the current language ("Wire feed 1 [P2]")
    std::string value;  // the shown text, with the unit after it ("7.5 m/min")
};

// The value cells the model's panel shows whose name in English or in German, or whose shown
// text (current language and display unit), contains `text`, without regard to case or runs
// of blanks; in table order. Nothing for an empty text or a blank panel.
std::vector<FoundCell> FindCells(const PanelModel& model, std::string_view text);

// What row `row` (named `name` by RowNames) shows, with the unit after it: "7.5 m/min".
std::string CellTextWithUnit(const PanelModel& model, const RowName& name, int row);

}  // namespace z9
