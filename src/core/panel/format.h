#pragma once

// The text of one panel cell, from the row's parameter type and the job record, and the number
// formatting that every view of a job value shares (panel, editors, command-line client).

#include <cstdint>
#include <string>

#include "core/model/job_record.h"
#include "core/model/layout_tables.h"
#include "core/model/param_types.h"

namespace z9 {

// `units` in units of 10^-decimals as a decimal text: "%d" for 0 decimals, else the digits with a
// point and exactly `decimals` digits after it ("-0.2", "5.00"). A leading minus for negative
// values, never a plus. The point does not depend on the C locale. `decimals` is clamped to
// 0..9.
std::string FormatFixed(std::int64_t units, int decimals);

// value * scale.num / scale.den with scale.decimals digits, as "%d", "%.1f" or "%.2f" print it
// but always with a point. Every scale of the type table gives exact multiples of the precision
// (checked where the table is built), so nothing is ever rounded.
std::string FormatScaled(int value, const ValueScale& scale);

// A stored byte (or derived value) of `type` as its cell shows it: (value - offset) through the
// scale of the display setting. Only meaningful for the Number and Computed shapes.
std::string FormatTypeValue(const ParamTypeInfo& type, int value, bool metricDisplay);

// Whether a shown value is a number ("7.5", "-1.0"), which its unit follows; a cell that shows
// "CV" / "LSP" or nothing has none.
bool ShowsNumber(const std::string& shown);
// "7.5 m/min" for a number, the text alone otherwise.
std::string WithUnit(const std::string& shown, const std::string& unit);

// The text the cell of `row` shows (UTF-8; job texts are converted from Windows-1252), empty
// when the cell shows nothing. `process` is the panel model's process, `metricDisplay` the
// display-unit setting. Reads only.
std::string FormatRowValue(const ParamRow& row, const JobRecord& record, int process,
                           bool metricDisplay);

}  // namespace z9
