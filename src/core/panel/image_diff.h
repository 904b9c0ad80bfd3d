#pragma once

// The differences of two EEPROM images as the technician reads them: the unit's own bytes
// (pages below the jobs) by address, then each job's shown values as DiffJobs gives them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/panel/job_diff.h"

namespace z9 {

struct ImageDifference {
    int job = 0;                         // 1..JobCount for a job's value; 0 for a unit byte
    std::optional<JobDifference> value;  // a job's difference
    int address = -1;                    // a unit byte's address (no value)
    int before = 0;
    int after = 0;
};

// Both images hold a whole EEPROM (the unit's pages, then the JobCount job pages).
std::vector<ImageDifference> DiffImages(std::span<const std::uint8_t> first,
                                        std::span<const std::uint8_t> second, bool metricDisplay);

// "address 0x0012: 0x00 -> 0x01" for a unit byte, FormatJobDifference for a job's value.
std::string FormatImageDifference(const ImageDifference& difference);

}  // namespace z9
