#pragma once

#include "model/job_record.h"

namespace z9 {

// Writes the diameter-dependent parameters of the record (after the wire diameter was edited
// or a material entry was applied).
void ApplyDiameterDefaults(JobRecord& record);

}  // namespace z9
