/*
 * Serves page reads from, and byte writes to, its own copy of an EEPROM image, so edits change
 * only that copy until the owner takes it through Image.
 */
#include "core/session/image_source.h"

#include <algorithm>
#include <utility>

namespace z9 {

ImageJobSource::ImageJobSource(const EepromImage& image, const DeviceIdentity& identity,
                               std::string location)
    : image_(image), identity_(identity), location_(std::move(location)) {}

LinkResult ImageJobSource::ReadPage(int page, std::uint8_t* data) {
    if (page < 0 || page >= EepromPages) {
        return LinkError::Timeout;
    }
    // A null data makes this a mere range check of the page.
    if (data != nullptr) {
        const auto first = image_.begin() + page * PageSize;
        std::copy(first, first + PageSize, data);
    }
    return {};
}

LinkResult ImageJobSource::WriteByte(unsigned address, std::uint8_t value) {
    if (address >= static_cast<unsigned>(EepromSize)) {
        return LinkError::Timeout;
    }
    image_[address] = value;
    return {};
}

}  // namespace z9
