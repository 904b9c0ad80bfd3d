#pragma once

// The consistency rules: the unit accepts only job records whose bytes agree with each other
// (chained phases enabled, fixed mask bits, values inside their row's limits, pulse data the
// material permits). The tool enforces this itself after every load and change. The rules
// change bytes silently and never report.

#include <cstdint>
#include <span>

#include "core/model/job_record.h"
#include "core/model/layout_tables.h"

namespace z9 {

// The TIG variant lives in byte 14 and in byte 39 bits 4 and 7; an incoming record is made to
// agree: process 3 with exactly one of the bits becomes 6 (bit 4) or 7 (bit 7), otherwise both
// bits are cleared; processes 6 and 7 get their bit pair written.
void NormaliseOnLoad(JobRecord& record);

// Writes the byte-39 bit pair of a TIG process (3: neither, 6: bit 4, 7: bit 7). Other
// processes leave the record unchanged.
void WriteTigVariant(JobRecord& record, int process);

// The rule for the job byte `offset` after an edit of a row showing it: the wire diameter
// applies the diameter defaults and, for processes 0..2, resets the voltage corrections.
// Nothing for the blank record (process NoProcess) and for every other byte.
void ApplyByteRule(JobRecord& record, int process, int offset);

// The general rule pass (steps 1..6): first initialisation, fixed bits, row limits, the
// process-8 fill, phase chaining and the automatic characteristic slope. `process` is the panel
// model's process; `rows` and `states` (one word per row) select the rows whose limits apply:
// flagged RowEditable with the editable state bit (0x2000000) in their word. Rows without a
// word count as not editable.
void RunRules(JobRecord& record, int process, std::span<const ParamRow> rows,
              std::span<const std::uint32_t> states);

}  // namespace z9
