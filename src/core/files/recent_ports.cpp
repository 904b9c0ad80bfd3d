/*
 * Keeps the chosen port and the recently used ones in a text file of tab-separated lines.
 * ReadPortSettings and WritePortSettings convert between that file and PortSettings, while
 * NoteConnection changes the settings in memory only, so they must be written afterwards to last.
 * The list holds each port once, newest first, and reading and noting both keep to that and to
 * RecentPortsKept. CheckPortName vets typed text before it is used as a port.
 */
#include "core/files/recent_ports.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/files/file_system.h"
#include "core/files/tagged_file.h"
#include "core/files/text_fields.h"
#include "core/link/discovery.h"
#include "core/link/net_port.h"

namespace z9 {
namespace {

constexpr char Header[] = "# Z9Tool ports: the chosen one, then those used, newest first";
constexpr char ChosenKey[] = "chosen";
constexpr char UsedKey[] = "used";

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A port is kept on one line: a name with a line break (or a tab, the separator) is none.
bool FitsOnLine(const std::string& port) {
    return !port.empty() && port.find_first_of("\t\r\n") == std::string::npos;
}

// "used\t0A3F\t1767400000\t/dev/ttyUSB0"
std::optional<RecentPort> UsedLine(const std::string& rest) {
    // In "0A3F\t1767400000\t/dev/ttyUSB0" the tabs are at 4 and 15, so the serial is the first 4
    // characters, the time the 10 between the tabs, and the port starts at 16. A further tab ends
    // up in the port and makes FitsOnLine refuse the line.
    const auto tab1 = rest.find('\t');
    const auto tab2 = tab1 == std::string::npos ? tab1 : rest.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) {
        return std::nullopt;
    }
    const auto serial = SerialField(rest.substr(0, tab1));
    const auto when = TimeField(rest.substr(tab1 + 1, tab2 - tab1 - 1));
    RecentPort entry;
    entry.port = rest.substr(tab2 + 1);
    if (!serial || !when || !FitsOnLine(entry.port)) {
        return std::nullopt;
    }
    entry.serial = *serial;
    entry.when = *when;
    return entry;
}

}  // namespace

PortSettings ReadPortSettings(const std::string& file) {
    PortSettings settings;
    // If the file cannot be opened, the first getline fails and the settings stay empty.
    std::ifstream in(PathFromUtf8(file), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The stream is binary, so the '\r' of a Windows line end is still there and would
        // otherwise become part of the port.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto tab = line.find('\t');
        if (line.empty() || line.front() == '#' || tab == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, tab);
        const std::string rest = line.substr(tab + 1);
        // With several chosen lines the last one that fits wins.
        if (key == ChosenKey && FitsOnLine(rest)) {
            settings.chosen = rest;
        } else if (key == UsedKey && settings.recent.size() < RecentPortsKept) {
            // Lines run newest first, so the first entry for a port is kept and later ones are
            // dropped. Unreadable lines do not count towards RecentPortsKept.
            if (auto entry = UsedLine(rest);
                entry &&
                std::none_of(settings.recent.begin(), settings.recent.end(),
                             [&](const RecentPort& kept) { return kept.port == entry->port; })) {
                settings.recent.push_back(std::move(*entry));
            }
        }
    }
    return settings;
}

bool WritePortSettings(const std::string& file, const PortSettings& settings, std::string* why) {
    std::string text = std::string(Header) + "\n";
    // An empty choice writes no line, and reading then gives an empty chosen again, which means
    // automatic search.
    if (FitsOnLine(settings.chosen)) {
        text += std::string(ChosenKey) + "\t" + settings.chosen + "\n";
    }
    for (const RecentPort& entry : settings.recent) {
        if (!FitsOnLine(entry.port)) {
            continue;
        }
        // Only the serial and the time go through this buffer: at most 4 hex digits, 20 characters
        // of number, two tabs and the NUL. The port has no length limit and is appended as a
        // string.
        char fields[48];
        std::snprintf(fields, sizeof fields, "%04X\t%lld\t", static_cast<unsigned>(entry.serial),
                      static_cast<long long>(entry.when));
        text += std::string(UsedKey) + "\t" + fields + entry.port + "\n";
    }
    std::error_code error;
    const std::filesystem::path folder = PathFromUtf8(file).parent_path();
    if (!folder.empty()) {
        // The error is not looked at here: without the folder the write below fails and gives the
        // reason.
        std::filesystem::create_directories(folder, error);
    }
    return WriteFileReplacing(file, std::vector<std::uint8_t>(text.begin(), text.end()), why);
}

void NoteConnection(PortSettings& settings, const std::string& port, std::uint16_t serial,
                    std::time_t when) {
    if (!FitsOnLine(port)) {
        return;
    }
    auto& recent = settings.recent;
    // The old entry goes before the new one is added, so reconnecting on a known port in a full
    // list of 10 pushes nothing out. A new port makes 11, and the oldest is cut off.
    recent.erase(std::remove_if(recent.begin(), recent.end(),
                                [&](const RecentPort& entry) { return entry.port == port; }),
                 recent.end());
    recent.insert(recent.begin(), RecentPort{port, serial, when});
    if (recent.size() > RecentPortsKept) {
        recent.resize(RecentPortsKept);
    }
}

std::optional<std::string> CheckPortName(const std::string& text, std::string* why) {
    const std::string port = Trimmed(text);
    if (port.empty() || !FitsOnLine(port)) {
        if (why != nullptr) {
            *why = "no port named";
        }
        return std::nullopt;
    }
    if (IsNetUrl(port)) {
        // ParseNetUrl gives the reason itself. Its result serves only as a check; the trimmed text
        // is what is returned.
        if (!ParseNetUrl(port, why)) {
            return std::nullopt;
        }
        return port;
    }
    ExplicitPortSource source(port);
    // The name is resolved only to see that it leads to some path. The caller gets the name as
    // typed, not that path.
    if (PortPathFromName(source.PortName(port)).empty()) {
        if (why != nullptr) {
            *why = port + ": not a port name";
        }
        return std::nullopt;
    }
    return port;
}

}  // namespace z9
