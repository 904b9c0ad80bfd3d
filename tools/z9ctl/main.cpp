// z9ctl: the command-line client for a Z9 unit, for scripts, fleets and headless service.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/discovery.h"
#include "link/protocol.h"

namespace {

using namespace z9;

constexpr int ExitOk = 0;
constexpr int ExitUnitError = 1;  // no unit, port unusable, no or bad answer
constexpr int ExitUsage = 2;

// Each device command gets two tries before it counts as failed, as everywhere in the tool.
constexpr int Tries = 2;

struct Options {
    std::string port;
    bool help = false;
    std::vector<std::string> args;  // command and its operands
};

struct Command {
    const char* name;
    const char* operands;
    const char* summary;
    const char* details;
    int (*run)(const Options&);
};

void Error(const std::string& text) {
    std::fprintf(stderr, "z9ctl: %s\n", text.c_str());
}

// The unit on its open port, identified.
struct Unit {
    SerialPort port;
    DeviceIdentity identity;
};

std::string PortLabel(const std::string& path) {
    return path.empty() ? "the unit's port" : path;
}

std::optional<Unit> Connect(const Options& options) {
    const std::string explicitPort = ExplicitPort(options.port);
    OpenError why = OpenError::None;
    SerialPort port = OpenUnitPort(explicitPort, &why);
    if (!port.IsOpen()) {
        if (why == OpenError::NoUnit) {
            Error("no unit found (connect the unit, or name its port with --port PATH or Z9_PORT)");
        } else {
            Error("cannot open " + PortLabel(explicitPort) + ": " + OpenErrorText(why));
        }
        return std::nullopt;
    }
    Unit unit{std::move(port), {}};
    for (int attempt = 0; attempt < Tries; ++attempt) {
        if (Identify(unit.port, unit.identity)) {
            return unit;
        }
        if (LastLinkError() == LinkError::WrongKind) {
            break;  // a foreign device does not become a Z9 on the second try
        }
    }
    Error(unit.port.Path() + ": " + LinkErrorText(LastLinkError()));
    return std::nullopt;
}

bool ReadPageWithRetry(Unit& unit, int page, std::uint8_t* data) {
    for (int attempt = 0; attempt < Tries; ++attempt) {
        if (ReadPage(unit.port, static_cast<std::uint8_t>(page), data)) {
            return true;
        }
    }
    Error("reading page " + std::to_string(page) + ": " + LinkErrorText(LastLinkError()));
    return false;
}

// Strict decimal: the whole text must be digits and the value within [lo, hi].
std::optional<int> ParseNumber(std::string_view text, int lo, int hi) {
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value < lo || value > hi) {
        return std::nullopt;
    }
    return value;
}

int RunInfo(const Options& options) {
    if (options.args.size() != 1) {
        Error("info takes no operands");
        return ExitUsage;
    }
    auto unit = Connect(options);
    if (!unit) {
        return ExitUnitError;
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
    if (options.args.size() != 2) {
        Error("read-page needs one page number (0..15)");
        return ExitUsage;
    }
    const auto page = ParseNumber(options.args[1], 0, EepromPages - 1);
    if (!page) {
        Error("bad page number '" + options.args[1] + "' (0..15)");
        return ExitUsage;
    }
    auto unit = Connect(options);
    if (!unit) {
        return ExitUnitError;
    }
    std::uint8_t data[PageSize];
    if (!ReadPageWithRetry(*unit, *page, data)) {
        return ExitUnitError;
    }
    PrintHexDump(data, *page * PageSize);
    return ExitOk;
}

const Command Commands[] = {
    {"info", "", "show the unit's serial number and firmware version",
     "Prints one line, for example: Z9 S/N 0a3f firmware 5.23\n", RunInfo},
    {"read-page", "P", "print EEPROM page P (0..15) as a hex dump",
     "Pages 2..15 hold jobs 1..14; pages 0 and 1 hold the unit's own data.\n"
     "Each line shows the EEPROM address, 16 bytes in hex and as text.\n",
     RunReadPage},
};

const Command* FindCommand(std::string_view name) {
    for (const auto& command : Commands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

void PrintUsage() {
    std::printf(
        "usage: z9ctl [--port PATH] COMMAND [ARGS]\n"
        "\n"
        "Talks to a Z9 welding control unit on its USB serial port.\n"
        "\n"
        "commands:\n");
    for (const auto& command : Commands) {
        std::printf("  %-12s %s\n", command.name, command.summary);
    }
    std::printf(
        "\n"
        "options:\n"
        "  --port PATH  the unit's serial port; default: $Z9_PORT, else the first USB\n"
        "               serial port with a USB device behind it\n"
        "  --help       show help (also: z9ctl COMMAND --help)\n"
        "  --version    show the program version\n"
        "\n"
        "exit status: 0 done, 1 the unit could not be reached or answered wrongly,\n"
        "2 usage error\n");
}

void PrintCommandHelp(const Command& command) {
    std::printf("usage: z9ctl [--port PATH] %s%s%s\n\n%s.\n%s", command.name,
                *command.operands ? " " : "", command.operands, command.summary, command.details);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            std::printf("z9ctl %s\n", Z9_VERSION);
            return ExitOk;
        } else if (arg == "--port" || arg.starts_with("--port=")) {
            if (arg == "--port") {
                if (i + 1 >= argc) {
                    Error("--port needs a path");
                    return ExitUsage;
                }
                options.port = argv[++i];
            } else {
                options.port = std::string(arg.substr(7));
            }
            if (options.port.empty()) {
                Error("--port needs a path");
                return ExitUsage;
            }
        } else if (arg.starts_with("-") && arg.size() > 1 &&
                   !(arg.size() > 1 && arg[1] >= '0' && arg[1] <= '9')) {
            Error("unknown option '" + std::string(arg) + "' (see z9ctl --help)");
            return ExitUsage;
        } else {
            options.args.emplace_back(arg);
        }
    }
    if (options.args.empty()) {
        PrintUsage();
        return options.help ? ExitOk : ExitUsage;
    }
    if (options.args[0] == "help") {
        const Command* command = options.args.size() > 1 ? FindCommand(options.args[1]) : nullptr;
        command ? PrintCommandHelp(*command) : PrintUsage();
        return ExitOk;
    }
    const Command* command = FindCommand(options.args[0]);
    if (command == nullptr) {
        Error("unknown command '" + options.args[0] + "' (see z9ctl --help)");
        return ExitUsage;
    }
    if (options.help) {
        PrintCommandHelp(*command);
        return ExitOk;
    }
    return command->run(options);
}
