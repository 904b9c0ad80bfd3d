#pragma once

// How a backup image differs from a unit's EEPROM, by page, so that a restore can say before it
// starts (and after it stopped) which jobs it touches.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/link/protocol.h"
#include "core/model/job_record.h"

namespace z9 {

// The whole EEPROM: page p at offset p * PageSize, so offset a is EEPROM address a.
using EepromImage = std::array<std::uint8_t, EepromSize>;

struct ImageComparison {
    int bytes = 0;                           // bytes that differ
    std::array<int, EepromPages> perPage{};  // the same, page by page
    // Pages 0 and 1 hold the unit's own settings, not a job: when they differ, the image most
    // likely comes from another unit.
    bool SettingsDiffer() const { return perPage[0] != 0 || perPage[1] != 0; }
    // Job numbers as the tabs show them (1..JobCount) whose page differs, ascending.
    std::vector<int> Jobs() const;
};

// Compares the addresses from `from` to the end.
ImageComparison CompareImages(const EepromImage& unit, const EepromImage& file, int from = 0);

// A restore of only some parts of `file`: `unit` with the pages of the jobs `jobs` (numbers
// 1..JobCount; others are ignored) taken from `file`, and pages 0 and 1 when `settings`.
EepromImage WithChosenPages(const EepromImage& unit, const EepromImage& file,
                            const std::vector<int>& jobs, bool settings);

// "2, 5, 7": the job numbers, comma-separated.
std::string JobNumbersText(const std::vector<int>& jobs);

// The job number (1..JobCount) whose page holds `address`; 0 for pages 0 and 1.
int JobOfAddress(int address);

}  // namespace z9
