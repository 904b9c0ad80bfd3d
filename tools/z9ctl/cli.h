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
};

struct Options {
    std::string port;
    bool imperial = false;
    std::string lang;                   // "", "de" or "en"
    std::optional<int> job;             // 1..14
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

}  // namespace z9::ctl
