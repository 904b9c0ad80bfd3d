#pragma once

// A lived-in EEPROM for the simulated unit: some unit settings and counters in pages 0 and 1,
// and fourteen job slots with MIG/MAG, pulse and TIG jobs, two of them erased.

#include "sim_unit.h"

namespace z9::sim {

// Erased slots (all 0xFF): job indexes, that is EEPROM pages 7 and 12.
inline constexpr int SampleErasedJobs[] = {5, 10};

Eeprom SampleImage();

}  // namespace z9::sim
