// The commands that talk to the unit.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "core/link/discovery.h"
#include "core/link/net_port.h"
#include "core/link/port_info.h"
#include "core/link/protocol.h"
#include "core/session/cause_texts.h"
#include "core/session/port_source.h"
#include "json.h"

namespace z9::ctl {

namespace {

// Each device command gets two tries before it counts as failed, as everywhere in the tool.
constexpr int Tries = 2;

// The unit on its open port (serial or network), identified, and the command's wait. These
// commands do not wait for a lost unit to come back, but --wait still bounds their identify and
// every wait on the line.
struct Unit {
    Connection connection;
    std::shared_ptr<WaitBudget> wait;
};

// Returns empty when no unit could be opened. Callers then return ExitFailure without a message of
// their own. The budget is made first because ConnectUnit needs it, and it is moved into the Unit
// only in the return, after that use, so later retries work on the same budget as the identify.
std::optional<Unit> Connect(const Options& options) {
    std::shared_ptr<WaitBudget> wait = CommandWait(options);
    std::optional<Connection> connection = ConnectUnit(ExplicitPort(options.port), wait);
    if (!connection) {
        return std::nullopt;
    }
    return Unit{std::move(*connection), std::move(wait)};
}

// The caller must pass a page already checked to be in range, since the cast to one byte would
// silently cut a larger number, and a buffer with room for a whole page. On false the error has
// been printed and the buffer must not be used.
bool ReadPageWithRetry(Unit& unit, int page, std::uint8_t* data) {
    LinkResult read = LinkError::None;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        read = ReadPage(*unit.connection.port, static_cast<std::uint8_t>(page), data);
        if (read) {
            return true;
        }
        unit.wait->RunFromNow();  // the waiting starts with the first failure
    }
    // Reached only when both tries have failed. Each try overwrites the result, so the text gives
    // the reason of the last one.
    Error("reading page " + std::to_string(page) + ": " +
          LinkErrorText(read.Error(), MessageLanguage()));
    return false;
}

// Operands are checked before Connect, so a usage mistake never opens the port.
int RunInfo(const Options& options) {
    if (!options.operands.empty()) {
        Error("info takes no operands");
        return ExitUsage;
    }
    auto unit = Connect(options);
    if (!unit) {
        return ExitFailure;
    }
    const std::string serial = SerialNumberText(unit->connection.identity.serial);
    const std::string firmware = FirmwareVersionText(unit->connection.identity.firmware);
    // The JSON form also carries the unit's kind and the port it was found on, which the plain
    // line leaves out.
    if (options.json) {
        PrintJson(JsonObject()
                      .Text("serial", serial)
                      .Text("firmware", firmware)
                      .Number("kind", unit->connection.identity.kind)
                      .Text("port", unit->connection.location)
                      .Json());
        return ExitOk;
    }
    std::printf("Z9 S/N %s firmware %s\n", serial.c_str(), firmware.c_str());
    return ExitOk;
}

// Reads a full page from data in rows of 16, so PageSize has to be a multiple of 16 or the last
// row would run past the buffer.
void PrintHexDump(const std::uint8_t* data, int baseAddress) {
    for (int row = 0; row < PageSize; row += 16) {
        // With a four-digit address a row takes 5 characters for the address, 49 for the hex, 3
        // before the text, 16 of text, the closing bar and the terminator: 75 in all. A wider row
        // needs this size checked again, as the text part is written without a bounds check.
        char line[96];
        int at = std::snprintf(line, sizeof line, "%04x ", baseAddress + row);
        for (int i = 0; i < 16; ++i) {
            at += std::snprintf(line + at, sizeof line - at, "%s%02x", i == 8 ? "  " : " ",
                                data[row + i]);
        }
        at += std::snprintf(line + at, sizeof line - at, "  |");
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t c = data[row + i];
            // Only printable ASCII is shown as itself. Control bytes, 0x7F and above become dots,
            // so EEPROM contents cannot upset the terminal.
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
    // Tests for a missing value, not for zero: page 0 is valid.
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
    // Page P starts at P * PageSize, so the addresses shown count from the start of the EEPROM,
    // not of the page.
    PrintHexDump(data, *page * PageSize);
    return ExitOk;
}

// The candidates: the port named by --port or Z9_PORT alone, else every USB serial port.
std::vector<PortDescription> Candidates(const Options& options) {
    const std::string explicitPort = ExplicitPort(options.port);
    if (explicitPort.empty()) {
        return DescribeUsbSerialPorts();
    }
    // A network port has no USB adapter to look up, so only its path is set.
    if (IsNetUrl(explicitPort)) {
        PortDescription remote;
        remote.path = explicitPort;
        return {remote};
    }
    ExplicitPortSource source(explicitPort);
    const std::string path = source.PortName(explicitPort);
    const std::filesystem::path asPath(path);
    PortDescription description;
    // Only a path directly under /dev is looked up, by its bare name: /dev/ttyUSB0 becomes
    // ttyUSB0. Anything else is listed by path alone.
    if (asPath.parent_path() == "/dev") {
        description = DescribePort(asPath.filename().string());
    }
    // Set after the lookup, which replaces the whole description. If no path came back, the name
    // as given is listed.
    description.path = path.empty() ? explicitPort : path;
    return {description};
}

std::string DescriptionText(const PortDescription& port) {
    std::string text = port.path;
    if (!port.vendorId.empty()) {
        text += "  " + port.vendorId + ":" + port.productId;
        // The space goes in only when both parts are present, so a lone manufacturer or product
        // gets no stray blank.
        const std::string name = port.manufacturer +
                                 (port.manufacturer.empty() || port.product.empty() ? "" : " ") +
                                 port.product;
        if (!name.empty()) {
            text += "  " + name;
        }
        if (!port.serial.empty()) {
            text += "  serial " + port.serial;
        }
    }
    if (!port.driver.empty()) {
        text += "  driver " + port.driver;
    }
    return text;
}

// "Z9 S/N 0a3f firmware 5.23", or why no Z9 answered on the port. All the probes of one command
// share its wait.
std::string ProbeText(const std::string& path, WaitBudget& wait) {
    // OpenSerialConnection gets only a limit, not the budget, so the time it takes is measured
    // here and charged to the shared wait afterwards, whether or not a unit was found.
    const std::uint32_t start = wait.Ticks().Now();
    const PortSearch<Connection> search = OpenSerialConnection(path, Tries, wait.Limit());
    wait.Spend(static_cast<int>(wait.Ticks().Now() - start));
    if (search.found) {
        return "Z9 S/N " + SerialNumberText(search.found->identity.serial) + " firmware " +
               FirmwareVersionText(search.found->identity.firmware);
    }
    return "no Z9: " + (search.failures.empty()
                            ? std::string("not a usable port")
                            : PortFailuresText(search.failures, MessageLanguage()));
}

int RunPorts(const Options& options) {
    if (!options.operands.empty()) {
        Error("ports takes no operands");
        return ExitUsage;
    }
    const auto ports = Candidates(options);
    const std::shared_ptr<WaitBudget> wait = CommandWait(options);
    // An empty list is only a note: the loop below does nothing and the command still succeeds.
    if (ports.empty()) {
        Note("no USB serial port found (connect the unit, or name its port with --port PATH)");
    }
    for (const auto& port : ports) {
        std::string line = DescriptionText(port);
        if (options.probe) {
            // A failed probe only changes this text, not the exit code, and the remaining ports
            // are still tried.
            line += "\n  " + ProbeText(port.path, *wait);
        }
        std::printf("%s\n", line.c_str());
    }
    return ExitOk;
}

}  // namespace

// The page range in the help texts is written out, while RunReadPage checks against EepromPages,
// so a change to one needs the other.
std::vector<Command> UnitCommands() {
    return {
        {"info", "", OptUnit | OptJson, "show the unit's serial number and firmware version",
         "Prints one line, for example: Z9 S/N 0a3f firmware 5.23\n"
         "--json: "
         "{\"serial\":\"0a3f\",\"firmware\":\"5.23\",\"kind\":128,\"port\":\"/dev/ttyUSB0\"}\n",
         RunInfo},
        {"read-page", "P", OptUnit, "print EEPROM page P (0..15) as a hex dump",
         "Pages 2..15 hold jobs 1..14; pages 0 and 1 hold the unit's own data.\n"
         "Each line shows the EEPROM address, 16 bytes in hex and as text.\n",
         RunReadPage},
        {"ports", "", OptUnit | OptProbe,
         "list the serial ports a unit is looked for on, with their USB adapters",
         "One line per candidate port, in the order the unit is looked for: the path, the USB\n"
         "vendor:product, the adapter's name and serial number, and the driver. --port (or\n"
         "Z9_PORT) lists only that port. --probe asks each port whether a Z9 answers and adds\n"
         "a line with its serial number and firmware, or why none answered.\n",
         RunPorts},
    };
}

}  // namespace z9::ctl
