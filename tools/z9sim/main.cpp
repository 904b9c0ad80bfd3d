// z9sim: a simulated Z9 unit on a pseudo-terminal, for trying out and testing the tool without
// the welding unit.

#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX, not C++

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/sim/pty_server.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"

namespace {

using namespace z9::sim;

// Turns the command line into a configured simulated unit and serves it on a pseudo-terminal until
// a stop signal or a failure ends the run. ParseOptions fills one Options value, and main copies
// it into the unit, the optional EEPROM file and log, and the server settings. The unit reports
// EEPROM writes and commands through callbacks, which must be in place before the server runs. The
// signal handler reaches the server through a single global pointer. The exit status is 0 for help
// or a normal end, 1 for a run-time failure and 2 for a usage error.
constexpr const char* HelpText = R"(Usage: z9sim [options]
Simulates a Z9 unit on a pseudo-terminal and serves it until SIGINT or SIGTERM.
Prints the link path as one line once the unit can be opened.

  --link PATH            symbolic link to the unit's port (default $XDG_RUNTIME_DIR/z9sim,
                         else z9sim in a new private folder $TMPDIR/z9sim-XXXXXX or
                         /tmp/z9sim-XXXXXX, removed at the end)
  --eeprom FILE          keep the EEPROM in FILE: a backup file or a raw 4096-byte image;
                         a missing file is created from the sample image (as a backup file
                         when the name ends in .z9b)
  --serial HEX           serial number, 0..FFFF (default 0A3F)
  --firmware N           firmware version byte, 0..255 (default 23, shown as 5.23)
  --kind HEX             unit kind byte, 0..FF (default 80)
  --baud N               line speed for pacing, 8N2 (default 115200; 0: no pacing)
  --latency MS           delay inside the unit before each answer (default 0)
  --drop-every N         lose every Nth answer
  --corrupt-every N      damage the checksum of every Nth answer
  --late-byte-every N    send the last byte of every Nth answer after the client's time-out
  --forget-every N       confirm every Nth command, if it is a write, without keeping the byte
  --delay-ms MS          how late --delay-every / --delay-at answers come (default 300)
  --delay-every N        answer every Nth command --delay-ms late (a unit busy now and then)
  --delay-at K           answer the Kth command only --delay-ms late
  --identify-only        answer identify, but never a read or a write (a stuck unit)
  --unplug-after N       answer N commands, then vanish as if the cable was pulled
  --replug-ms MS         come back this long after the unplug (default 1000)
  --replug-serial HEX    serial number of the unit that comes back (default: the same)
  --log FILE             one line per command received, written at once
  --help                 show this text
)";

// The initial values are the defaults, and the help text repeats them by hand, so change both
// together. An empty string means the option is not in use: no EEPROM file, no log, or the default
// link place.
struct Options {
    std::string link;
    std::string eeprom;
    std::string log;
    z9::DeviceIdentity identity{23, 0x0A3F, z9::UnitKind};
    unsigned baud = 115200;
    unsigned latencyMs = 0;
    // Overrides only the delay and leaves the other fault settings as Faults initialises them.
    Faults faults = [] {
        Faults f;
        f.delayMs = 300;
        return f;
    }();
    unsigned unplugAfter = 0;
    unsigned replugMs = 1000;
    // Optional because 0 is a valid serial number and could not also mean "not given".
    std::optional<std::uint16_t> replugSerial;
    bool help = false;
};

// Thrown while parsing and caught in main, which prints the message and returns 2.
struct UsageError {
    std::string message;
};

// The whole text must be the number: no sign, no blanks, no trailing characters.
unsigned ParseNumber(std::string_view option, std::string_view text, int base, unsigned max) {
    std::string_view digits = text;
    // std::from_chars does not accept a 0x prefix, so it is removed first: "0x1F" becomes "1F" and
    // gives 31. A bare "0x" keeps its prefix and is rejected below, because parsing stops at the
    // x.
    if (base == 16 && digits.size() > 2 && digits[0] == '0' &&
        (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
    }
    unsigned long value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // The end check catches trailing text: "12a" parses as 12 but stops at the a. Overflow of
    // unsigned long is reported through error, and the last test applies the option's own limit,
    // so 300 fails where max is 255.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value > max) {
        char range[64];
        std::snprintf(range, sizeof range, base == 16 ? "0..%X" : "0..%u", max);
        throw UsageError{std::string(option) + ": '" + std::string(text) + "' is not a " +
                         (base == 16 ? "hexadecimal" : "whole") + " number in " + range};
    }
    return static_cast<unsigned>(value);
}

// Reads the arguments from left to right, so a repeated option takes its last value. Help does not
// stop the loop, and a bad argument after it is still an error.
Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        // Splits at the first equals sign only, so the value may contain more of them: "--log=a=b"
        // gives the name --log and the value a=b.
        if (const auto equals = arg.find('=');
            arg.starts_with("--") && equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        // Without an inline value this takes the next argument and advances the loop's own index.
        // Call it at most once per option, or it swallows the following argument too.
        auto value = [&]() -> std::string_view {
            if (inlineValue) {
                return *inlineValue;
            }
            if (i + 1 >= argc) {
                throw UsageError{std::string(name) + ": a value is missing"};
            }
            return argv[++i];
        };
        auto decimal = [&](unsigned max) { return ParseNumber(name, value(), 10, max); };
        auto hex = [&](unsigned max) { return ParseNumber(name, value(), 16, max); };

        if (name == "--link") {
            options.link = value();
            // An empty path would later be taken as "no link given" and silently select the
            // default place.
            if (options.link.empty()) {
                throw UsageError{"--link: the path is empty"};
            }
        } else if (name == "--eeprom") {
            options.eeprom = value();
        } else if (name == "--log") {
            options.log = value();
        } else if (name == "--serial") {
            // The limit passed to hex matches the width of the field, so the cast cannot cut off
            // bits.
            options.identity.serial = static_cast<std::uint16_t>(hex(0xFFFF));
        } else if (name == "--firmware") {
            options.identity.firmware = static_cast<std::uint8_t>(decimal(255));
        } else if (name == "--kind") {
            options.identity.kind = static_cast<std::uint8_t>(hex(0xFF));
        } else if (name == "--baud") {
            options.baud = decimal(4'000'000);
        } else if (name == "--latency") {
            options.latencyMs = decimal(60'000);
        } else if (name == "--drop-every") {
            options.faults.dropEvery = decimal(1'000'000);
        } else if (name == "--corrupt-every") {
            options.faults.corruptEvery = decimal(1'000'000);
        } else if (name == "--late-byte-every") {
            options.faults.lateByteEvery = decimal(1'000'000);
        } else if (name == "--forget-every") {
            options.faults.forgetEvery = decimal(1'000'000);
        } else if (name == "--delay-ms") {
            options.faults.delayMs = decimal(60'000);
        } else if (name == "--delay-every") {
            options.faults.delayEvery = decimal(1'000'000);
        } else if (name == "--delay-at") {
            options.faults.delayAt = decimal(1'000'000'000);
        } else if (name == "--identify-only") {
            options.faults.identifyOnly = true;
        } else if (name == "--unplug-after") {
            options.unplugAfter = decimal(1'000'000'000);
        } else if (name == "--replug-ms") {
            options.replugMs = decimal(3'600'000);
        } else if (name == "--replug-serial") {
            options.replugSerial = static_cast<std::uint16_t>(hex(0xFFFF));
        } else {
            throw UsageError{"unknown option '" + std::string(arg) + "' (see --help)"};
        }
    }
    return options;
}

// A signal handler receives no context of its own, so the server is published here. Null means
// there is nothing to stop.
std::atomic<PtyServer*> runningServer{nullptr};

extern "C" void OnStopSignal(int /*unused*/) {
    if (PtyServer* server = runningServer.load(); server != nullptr) {
        server->Stop();
    }
}

int Fatal(const std::string& message) {
    std::fprintf(stderr, "z9sim: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "z9sim: %s\n", error.message.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(HelpText, stdout);
        return 0;
    }

    SimUnit unit(SampleImage());
    unit.SetIdentity(options.identity);
    unit.SetFaults(options.faults);
    unit.SetLatencyMs(options.latencyMs);

    // Lives outside the block below because the write callback keeps a reference to it while the
    // server runs.
    EepromFile file;
    if (!options.eeprom.empty()) {
        std::string error;
        if (!file.Open(options.eeprom, SampleImage(), &error)) {
            return Fatal(error);
        }
        // The file's contents replace the sample image the unit was built with.
        unit.Memory() = file.Image();
        unit.OnEepromWrite(
            [&file, warned = false](std::uint16_t address, std::uint8_t value) mutable {
                // Store stands first in the condition so that later bytes are still tried after a
                // failure; the flag only silences repeated messages.
                if (!file.Store(address, value) && !warned) {
                    warned = true;  // keep simulating; the unit's memory still has the byte
                    std::fprintf(stderr, "z9sim: cannot write %s; EEPROM changes are not kept\n",
                                 file.Path().c_str());
                }
            });
    }

    std::FILE* log = nullptr;
    if (!options.log.empty()) {
        // Mode "w" empties an existing log, so each run starts a new one.
        log = std::fopen(options.log.c_str(), "w");
        if (log == nullptr) {
            return Fatal("cannot open log " + options.log);
        }
        unit.OnCommand([log](const std::string& line) {
            std::fprintf(log, "%s\n", line.c_str());
            std::fflush(log);  // read by tests and by a user's tail -f while we run
        });
    }

    // Declared before the server, so that its folder goes after the server's link.
    std::optional<DefaultLinkPlace> place;
    // The default folder is created only when no link was given; an empty path afterwards signals
    // failure.
    if (options.link.empty()) {
        std::string error;
        place.emplace(&error);
        if (place->Path().empty()) {
            return Fatal(error);
        }
        options.link = place->Path();
    }
    PtyOptions ptyOptions;
    ptyOptions.linkPath = options.link;
    ptyOptions.baud = options.baud;
    ptyOptions.unplugAfter = options.unplugAfter;
    ptyOptions.replugMs = options.replugMs;
    ptyOptions.replugSerial = options.replugSerial;
    PtyServer server(unit, ptyOptions);

    // Set before the handlers are installed, so that the first signal they receive already finds
    // the server.
    runningServer = &server;
    // The braces zero sa_flags, so SA_RESTART is not set and a blocking call that is not restarted
    // can return with EINTR when a stop signal arrives.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Writing to a pipe whose reader has gone would otherwise end the process; now the write
    // returns an error.
    signal(SIGPIPE, SIG_IGN);

    std::string error;
    if (!server.Start(&error)) {
        return Fatal(error);
    }
    // Printed only after Start has succeeded, so a script can wait for this line before opening
    // the port. The flush is needed because stdout to a pipe is normally buffered and would hold
    // the line back during Run.
    std::printf("%s\n", server.LinkPath().c_str());
    std::fflush(stdout);

    const bool ok = server.Run();
    server.Close();
    runningServer = nullptr;
    // Closed only after Run has returned, because the command callback writes to this handle.
    if (log != nullptr) {
        std::fclose(log);
    }
    return ok ? 0 : Fatal(server.Error());
}
