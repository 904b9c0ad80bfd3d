#pragma once

// The text of one panel cell, from the row's parameter type and the job record.

#include <string>

#include "model/job_record.h"
#include "model/layout_tables.h"

namespace z9 {

// The text the cell of `row` shows (UTF-8; job texts are converted from Windows-1252), empty
// when the cell shows nothing. `process` is the panel model's process, `metricDisplay` the
// display-unit setting. Reads only.
std::string FormatRowValue(const ParamRow& row, const JobRecord& record, int process,
                           bool metricDisplay);

}  // namespace z9
