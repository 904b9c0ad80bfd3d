#include "core/files/image_compare.h"

#include <algorithm>
#include <cstddef>

namespace z9 {

std::vector<int> ImageComparison::Jobs() const {
    std::vector<int> jobs;
    for (int page = FirstJobPage; page < EepromPages; ++page) {
        if (perPage[static_cast<std::size_t>(page)] != 0) {
            jobs.push_back(page - FirstJobPage + 1);
        }
    }
    return jobs;
}

ImageComparison CompareImages(const EepromImage& unit, const EepromImage& file, int from) {
    ImageComparison comparison;
    for (int address = from < 0 ? 0 : from; address < EepromSize; ++address) {
        const auto at = static_cast<std::size_t>(address);
        if (unit[at] != file[at]) {
            ++comparison.bytes;
            ++comparison.perPage[at / PageSize];
        }
    }
    return comparison;
}

EepromImage WithChosenPages(const EepromImage& unit, const EepromImage& file,
                            const std::vector<int>& jobs, bool settings) {
    EepromImage chosen = unit;
    const auto take = [&](int page) {
        const auto first = static_cast<std::ptrdiff_t>(page) * PageSize;
        std::copy_n(file.begin() + first, PageSize, chosen.begin() + first);
    };
    if (settings) {
        for (int page = 0; page < FirstJobPage; ++page) {
            take(page);
        }
    }
    for (const int job : jobs) {
        if (job >= 1 && job <= JobCount) {
            take(job - 1 + FirstJobPage);
        }
    }
    return chosen;
}

std::string JobNumbersText(const std::vector<int>& jobs) {
    std::string text;
    for (const int job : jobs) {
        if (!text.empty()) {
            text += ", ";
        }
        text += std::to_string(job);
    }
    return text;
}

int JobOfAddress(int address) {
    const int page = address / PageSize;
    return page < FirstJobPage ? 0 : page - FirstJobPage + 1;
}

}  // namespace z9
