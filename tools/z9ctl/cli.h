#pragma once

// Shared pieces of the z9ctl commands: options, the command table entry, error output.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace z9::ctl {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;  // the unit or a file could not be used
inline constexpr int ExitUsage = 2;

// Options a command may accept, as bits.
enum OptionBit : unsigned {
    OptPort = 1u << 0,
    OptImperial = 1u << 1,
    OptLang = 1u << 2,
    OptJob = 1u << 3,
    OptWait = 1u << 4,
    OptForce = 1u << 5,
    OptDryRun = 1u << 6,
    OptNoVerify = 1u << 7,
};
// Every command that talks to the unit.
inline constexpr unsigned OptUnit = OptPort | OptWait;

struct Options {
    std::string port;
    bool imperial = false;
    std::string lang;                   // "", "de" or "en"
    std::optional<int> job;             // 1..14
    int waitSeconds = 10;               // how long to wait for the unit after two failed tries
    bool force = false;                 // replace an existing file
    bool dryRun = false;                // show what would change, write nothing
    bool noVerify = false;              // restore: skip reading the unit back
    unsigned given = 0;                 // OptionBits that appeared on the command line
    std::vector<std::string> operands;  // after the command's words
};

struct Command {
    const char* name;  // one or two words, e.g. "info" or "job show"
    const char* operands;
    unsigned options;  // OptionBits it accepts
    const char* summary;
    const char* details;
    int (*run)(const Options&);
};

void Error(const std::string& text);
// Strict decimal: only digits, value within [lo, hi].
std::optional<int> ParseNumber(std::string_view text, int lo, int hi);

// The command tables of the command groups.
std::vector<Command> UnitCommands();
std::vector<Command> JobCommands();
std::vector<Command> SessionCommands();

// job show N: the unit's job N, for an operand that names no file.
int ShowUnitJob(const Options& options, int job);

}  // namespace z9::ctl
