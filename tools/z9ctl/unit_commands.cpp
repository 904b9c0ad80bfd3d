// The commands that talk to the unit.

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "core/link/discovery.h"
#include "core/link/protocol.h"

namespace z9::ctl {

namespace {

// Each device command gets two tries before it counts as failed, as everywhere in the tool.
constexpr int Tries = 2;

// The unit on its open port, identified.
using Unit = IdentifiedPort;

std::optional<Unit> Connect(const Options& options) {
    PortSearch<IdentifiedPort> search = OpenIdentifiedPort(ExplicitPort(options.port), Tries);
    if (!search.found) {
        Error(PortFailuresText(search.failures));
    }
    return std::move(search.found);
}

bool ReadPageWithRetry(Unit& unit, int page, std::uint8_t* data) {
    LinkResult read = LinkError::None;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        read = ReadPage(unit.port, static_cast<std::uint8_t>(page), data);
        if (read) {
            return true;
        }
    }
    Error("reading page " + std::to_string(page) + ": " + read.Text());
    return false;
}

int RunInfo(const Options& options) {
    if (!options.operands.empty()) {
        Error("info takes no operands");
        return ExitUsage;
    }
    auto unit = Connect(options);
    if (!unit) {
        return ExitFailure;
    }
    std::printf("Z9 S/N %04x firmware %s\n", unit->identity.serial,
                FirmwareVersionText(unit->identity.firmware).c_str());
    return ExitOk;
}

void PrintHexDump(const std::uint8_t* data, int baseAddress) {
    for (int row = 0; row < PageSize; row += 16) {
        char line[96];
        int at = std::snprintf(line, sizeof line, "%04x ", baseAddress + row);
        for (int i = 0; i < 16; ++i) {
            at += std::snprintf(line + at, sizeof line - at, "%s%02x", i == 8 ? "  " : " ",
                                data[row + i]);
        }
        at += std::snprintf(line + at, sizeof line - at, "  |");
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t c = data[row + i];
            line[at++] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
        }
        line[at++] = '|';
        line[at] = '\0';
        std::puts(line);
    }
}

int RunReadPage(const Options& options) {
    if (options.operands.size() != 1) {
        Error("read-page needs one page number (0..15)");
        return ExitUsage;
    }
    const auto page = ParseNumber(options.operands[0], 0, EepromPages - 1);
    if (!page) {
        Error("bad page number '" + options.operands[0] + "' (0..15)");
        return ExitUsage;
    }
    auto unit = Connect(options);
    if (!unit) {
        return ExitFailure;
    }
    std::uint8_t data[PageSize];
    if (!ReadPageWithRetry(*unit, *page, data)) {
        return ExitFailure;
    }
    PrintHexDump(data, *page * PageSize);
    return ExitOk;
}

}  // namespace

std::vector<Command> UnitCommands() {
    return {
        {"info", "", OptPort, "show the unit's serial number and firmware version",
         "Prints one line, for example: Z9 S/N 0a3f firmware 5.23\n", RunInfo},
        {"read-page", "P", OptPort, "print EEPROM page P (0..15) as a hex dump",
         "Pages 2..15 hold jobs 1..14; pages 0 and 1 hold the unit's own data.\n"
         "Each line shows the EEPROM address, 16 bytes in hex and as text.\n",
         RunReadPage},
    };
}

}  // namespace z9::ctl
