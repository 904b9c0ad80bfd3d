#pragma once

// Setting a value by name, as a script says it: "Wire feed 1 [P2]=8.5", "Gas=Ar>9%CO2". The
// row is found by the name diff prints for it, the value text is read the way its editor reads
// typed text or chooses a list item, and the edit runs through the panel's own edit start and
// commit, so that the rules, derived values and list side effects apply as on the panel.

#include <string>
#include <string_view>
#include <vector>

#include "core/model/panel_model.h"

namespace z9 {

// The rows a name stands for.
struct NamedRows {
    std::vector<int> rows;                // one row: found; several: ambiguous
    std::vector<std::string> candidates;  // names the panel offers that come close, or all
};

// The rows named `name`: the label as the panel shows it in English or German (without regard
// to case), with the phase in brackets where the row has phases ("Wire feed 1 [P2]"). A line
// headed by a two-state choice is also found by its other state's text. `candidates` lists the
// names of the table's value rows that contain the name's label, else every value row's name.
NamedRows FindNamedRows(const PanelModel& model, std::string_view name);

struct AssignOptions {
    bool clamp = false;         // a number beyond the range takes the nearest end instead
    bool metricDisplay = true;  // wire speeds typed in m/min, else inch/min
};

struct AssignResult {
    bool done = false;   // the job holds the value (written, or it held it already)
    std::string reason;  // refused: why ("25.0 is the maximum"); done: "" or what was
                         // adjusted ("8.55 is between steps: 8.6 taken")
};

// Sets the value of the row `name` names to `value`: a number in the shown unit, a list item's
// text (without regard to case) or a text line. A refusal leaves the model's job unchanged.
AssignResult AssignValue(PanelModel& model, std::string_view name, std::string_view value,
                         const AssignOptions& options);

}  // namespace z9
