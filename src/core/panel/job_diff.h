#pragma once

// The differences of two job records as the technician sees them on the panel: one entry per
// shown value whose text differs, labelled as the panel labels it, and the changed bytes that
// no shown value accounts for. Used by the command-line client and the desktop's load
// confirmation. The row names here are also those of the editor hints and of `job set`.

#include <string>
#include <vector>

#include "core/model/job_record.h"
#include "core/model/panel_model.h"

namespace z9 {

// How diff lines and `job set` name a value: the label of its panel line, its phase column and
// the unit cell after it.
struct RowName {
    // The label cell that heads the row's line, or the choice cell that heads it ("Char.
    // (Manual)"); text lines are "Job name" and "Text line N". Where another row of the table has
    // the same label and phase, the unit is added in parentheses ("Correction (A)"), and where that
    // does not tell them apart either, "#2", "#3" by table order.
    std::string label;
    std::string phase;  // "Start", "P2".."P6", "P7" for phase cells, else ""
    std::string unit;   // the unit the panel shows after the value ("m/min"), else ""
    // The label before qualifying, the phase and the unit cell's text even while hidden: the
    // same value in the panels of other processes has the same key.
    std::string key;

    // "Wire feed 1 [P2]", or the label alone without a phase.
    std::string Text() const;
};

// The names of every row of the model's table, in table order, as the model's panel shows
// them (texts in the current language). Rows that show no value of their own (labels, units,
// anchors) have an empty label.
std::vector<RowName> RowNames(const PanelModel& model);

// The text of a value one of the two panels does not show.
inline constexpr char NotShown[] = "-";

struct JobDifference {
    enum class Kind {
        Process,  // the process differs: the panels are not comparable row by row
        Value,    // a shown value differs
        Byte,     // a byte differs that no differing shown value accounts for
    };
    Kind kind = Kind::Value;
    std::string label;   // Value: RowName::label; Process: "process"
    std::string phase;   // Value: RowName::phase
    std::string unit;    // Value: RowName::unit
    std::string before;  // shown text in the first job (NotShown when not shown); Byte: "0x12"
    std::string after;   // the same for the second job
    int offset = -1;     // Byte: the job byte; Value: the row's stored byte, or -1
    int row = -1;        // Value of two jobs of one process: the row in their table, else -1
};

// Both records are loaded into a panel model (normalised, rules applied) and the rows of the
// (common) process are walked in table order; values in metric or imperial units. When the
// processes differ, the process line comes first, then every value whose shown text differs,
// matched by name (the rows of the first job's panel, then those only the second one has);
// no byte lines, as the panels hold other rows. Computed
// cells (voltage, current from the wire speed, base values from a pulse line) are left out:
// their stored cause is listed. A base current or base time cell that shows its stored byte
// (no pulse line) is a value like any other.
// Empty when the panels hold the same bytes.
std::vector<JobDifference> DiffJobs(const JobRecord& first, const JobRecord& second,
                                    bool metricDisplay);

// A job that takes only some differences of another: `from` with the differences marked in
// `chosen` (parallel to `differences`, as DiffJobs(from, to) gave them) taken from `to`, and
// the rules applied as on loading. A process difference stands for the whole job: chosen, the
// result is `to` (the values of the other panel follow it); not chosen, nothing is taken. A
// value takes its stored bytes (a two-state cell only its bits); changed bits of a byte that no
// listed value shows go with the values that share the byte.
struct ChosenJob {
    JobRecord record{};
    // What the rules make of the choice beyond it: every difference of `record` from `from`
    // that is not a chosen one as chosen (a value they changed too, or set otherwise).
    std::vector<JobDifference> added;
};
ChosenJob ApplyChosenDifferences(const JobRecord& from, const JobRecord& to,
                                 const std::vector<JobDifference>& differences,
                                 const std::vector<bool>& chosen, bool metricDisplay);

// One line: "Wire feed 1 [P2]: 5.0 -> 6.5 m/min", "Time [P3]: 0.5 s -> -" (the unit with the
// side that shows the value), "process: MIG -> TIG", "byte 9: 0x00 -> 0x01";
// control characters escaped as EscapeControls does, for printing on a terminal.
std::string FormatJobDifference(const JobDifference& difference);

// "Start", "P2".."P6", "P7" for phase 1..7; "" otherwise.
std::string PhaseName(int phase);

}  // namespace z9
