#pragma once

// The fields of the program's small line-based files (the recent ports, the list of backups
// written): a unit's serial number as four hexadecimal digits and a time as decimal seconds.

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace z9 {

// "0A3F" (or "0a3f") -> 0x0A3F; nullopt for anything but four hexadecimal digits.
inline std::optional<std::uint16_t> SerialField(const std::string& text) {
    if (text.size() != 4 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// "1767400000" -> that time; nullopt for anything but 1..19 decimal digits.
inline std::optional<std::time_t> TimeField(const std::string& text) {
    if (text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<std::time_t>(std::strtoll(text.c_str(), nullptr, 10));
}

}  // namespace z9
