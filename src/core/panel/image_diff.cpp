#include "core/panel/image_diff.h"

#include <algorithm>
#include <cstdio>

namespace z9 {

namespace {

JobRecord JobAt(std::span<const std::uint8_t> image, int jobIndex) {
    JobRecord record{};
    std::copy_n(image.begin() + JobByteAddress(jobIndex, 0), JobRecordSize, record.begin());
    return record;
}

}  // namespace

std::vector<ImageDifference> DiffImages(std::span<const std::uint8_t> first,
                                        std::span<const std::uint8_t> second, bool metricDisplay) {
    std::vector<ImageDifference> differences;
    for (int address = 0; address < FirstJobPage * JobRecordSize; ++address) {
        const auto at = static_cast<std::size_t>(address);
        if (first[at] != second[at]) {
            differences.push_back({0, std::nullopt, address, first[at], second[at]});
        }
    }
    for (int job = 0; job < JobCount; ++job) {
        for (auto& difference : DiffJobs(JobAt(first, job), JobAt(second, job), metricDisplay)) {
            differences.push_back({job + 1, std::move(difference)});
        }
    }
    return differences;
}

std::string FormatImageDifference(const ImageDifference& difference) {
    if (difference.value) {
        return FormatJobDifference(*difference.value);
    }
    char line[48];
    std::snprintf(line, sizeof line, "address 0x%04X: 0x%02x -> 0x%02x", difference.address,
                  difference.before, difference.after);
    return line;
}

}  // namespace z9
