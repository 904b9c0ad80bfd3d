#pragma once

// The jobs of the simulator's sample EEPROM: fourteen realistic records as the panel writes
// them.

#include <algorithm>

#include "core/model/job_record.h"
#include "core/model/panel_model.h"
#include "core/sim/sample_image.h"

namespace z9::test {

// Job `jobIndex` (0..13) of an EEPROM image.
inline JobRecord JobOf(const sim::Eeprom& image, int jobIndex) {
    JobRecord job{};
    const auto first = image.begin() + (jobIndex + FirstJobPage) * JobRecordSize;
    std::copy(first, first + JobRecordSize, job.begin());
    return job;
}

// Job `index` (0..13) of the sample image.
inline JobRecord SampleJob(int index) {
    return JobOf(sim::SampleImage(), index);
}

// The record as a panel holds it after reading it from a unit: normalised, rules applied.
inline JobRecord AsLoaded(JobRecord record) {
    PanelModel model;
    model.LoadRecord(&record);
    return model.Record();
}

}  // namespace z9::test
