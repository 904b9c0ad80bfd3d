#pragma once

// Data files compiled into the program (see cmake/Embed.cmake), so that the tool needs nothing
// beside its executable.

#include <cstdint>
#include <span>

namespace z9::resources {

std::span<const std::uint8_t> DefGas();          // resources/DEFGAS.BIN, the gas list
std::span<const std::uint8_t> DefMat();          // resources/DEFMAT.BIN, the material list
std::span<const std::uint8_t> StringsEnglish();  // resources/strings_en.txt
std::span<const std::uint8_t> StringsGerman();   // resources/strings_de.txt

}  // namespace z9::resources
