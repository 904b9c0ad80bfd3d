#pragma once

// The differences of two job records as the technician sees them on the panel: one entry per
// shown value whose text differs, labelled as the panel labels it, and the changed bytes that
// no shown value accounts for. Used by the command-line client to compare before loading.

#include <string>
#include <vector>

#include "core/model/job_record.h"

namespace z9 {

struct JobDifference {
    enum class Kind {
        Process,  // the process differs: the panels are not comparable row by row
        Value,    // a shown value differs
        Byte,     // a byte differs that no differing shown value accounts for
    };
    Kind kind = Kind::Value;
    std::string label;   // Value: the label on the row's panel line (or the type name)
    std::string phase;   // Value: "Start", "P2".."P6", "P7" for phase cells, else ""
    std::string before;  // shown text in the first job ("-" when not shown); Byte: "0x12"
    std::string after;   // the same for the second job
    int offset = -1;     // Byte: the job byte; Value: the row's stored byte, or -1
};

// Both records are loaded into a panel model (normalised, rules applied) and the rows of the
// (common) process are walked in table order; values in metric or imperial units. Computed
// cells (voltage, current from the wire speed, base values from a pulse line) are left out:
// their stored cause is listed. A base current or base time cell that shows its stored byte
// (no pulse line) is a value like any other.
// Empty when the panels hold the same bytes.
std::vector<JobDifference> DiffJobs(const JobRecord& first, const JobRecord& second,
                                    bool metricDisplay);

// One line: "Wire speed [P2]: 5.0 -> 6.5", "process: MIG -> TIG", "byte 0x9f: 0x00 -> 0x01";
// control characters escaped as EscapeControls does, for printing on a terminal.
std::string FormatJobDifference(const JobDifference& difference);

// "Start", "P2".."P6", "P7" for phase 1..7; "" otherwise.
std::string PhaseName(int phase);

}  // namespace z9
