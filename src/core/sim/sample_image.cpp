#include "core/sim/sample_image.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "core/files/tagged_file.h"

namespace z9::resources {
std::span<const std::uint8_t> SampleEeprom();  // resources/sample.z9b
}  // namespace z9::resources

namespace z9::sim {

Eeprom SampleImage() {
    const auto file = resources::SampleEeprom();
    Eeprom image{};
    // The file is part of the build; a damaged one is a build fault, not a run-time condition.
    if (file.size() < image.size() + TaggedTrailerSize ||
        !TaggedTrailerMatches(file.data(), image.size(), file.data() + image.size(),
                              BackupFileTag)) {
        std::abort();
    }
    std::copy_n(file.begin(), image.size(), image.begin());
    return image;
}

}  // namespace z9::sim
