#pragma once

// A lived-in EEPROM for the simulated unit: unit settings and counters in pages 0 and 1 and
// fourteen realistic jobs, made with the job model (resources/sample.z9b, built by
// z9sim_make_sample and compiled into the simulator).

#include "core/sim/sim_unit.h"

namespace z9::sim {

Eeprom SampleImage();

}  // namespace z9::sim
