#pragma once

// The jobs of the simulator's sample EEPROM: fourteen realistic records as the panel writes
// them.

#include <algorithm>

#include "model/job_record.h"
#include "sample_image.h"

namespace z9::test {

// Job `index` (0..13) of the sample image.
inline JobRecord SampleJob(int index) {
    const sim::Eeprom image = sim::SampleImage();
    JobRecord job{};
    const auto first = image.begin() + (index + FirstJobPage) * JobRecordSize;
    std::copy(first, first + JobRecordSize, job.begin());
    return job;
}

}  // namespace z9::test
