#pragma once

// The ports the desktop program connected on, most recent first, with the unit that answered
// there last, and the port the user chose for the next start: one small text file in the
// program's configuration folder, so that a technician who works through a network address or
// a second adapter picks it again without typing it.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace z9 {

inline constexpr std::size_t RecentPortsKept = 10;
inline constexpr char PortSettingsFileName[] = "ports.txt";

struct RecentPort {
    std::string port;          // a device path or a socket:// / rfc2217:// address
    std::uint16_t serial = 0;  // the unit that answered there last
    std::time_t when = 0;      // when it answered
};

struct PortSettings {
    std::string chosen;              // the port to use; empty: search automatically
    std::vector<RecentPort> recent;  // most recent first
};

// What the file holds. A missing file is no settings; a line that cannot be read is left out
// (a damaged file costs those lines, never the start).
PortSettings ReadPortSettings(const std::string& file);
// Saved safely (the old file stays on failure), its folder made when missing; false with the
// reason in *why.
bool WritePortSettings(const std::string& file, const PortSettings& settings,
                       std::string* why = nullptr);

// `port` answered with `serial` at `when`: it goes first, its older entry goes, and only the
// RecentPortsKept newest stay.
void NoteConnection(PortSettings& settings, const std::string& port, std::uint16_t serial,
                    std::time_t when);

// `text` as a port the program opens, read by the same rules as --port (surrounding blanks
// dropped): a network address as the network port reads it, else a device path. nullopt when
// it names none, with the reason in *why.
std::optional<std::string> CheckPortName(const std::string& text, std::string* why = nullptr);

}  // namespace z9
