// z9ctl: the command-line client for a Z9 unit, for scripts, fleets and headless service.

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>  // needs windows.h first

#include "core/link/wide_text.h"
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "core/model/texts.h"

namespace z9::ctl {

// Accepts plain decimal digits only: no sign, no blank, no empty text. Nine digits at most keeps
// the sum within a 32-bit int (999999999), so the range can be tested after the loop without
// overflow. "14" runs through 1 and then 1 * 10 + 4 = 14; "007" gives 7.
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

namespace {

// The order of appending is the order of the help listing and of the shell's candidates.
// FindCommand returns a pointer into the caller's copy of this vector, so that copy must outlive
// the use of the command.
std::vector<Command> AllCommands() {
    std::vector<Command> all = UnitCommands();
    for (const auto& command : JobCommands()) {
        all.push_back(command);
    }
    for (const auto& command : SessionCommands()) {
        all.push_back(command);
    }
    for (const auto& command : LogCommands()) {
        all.push_back(command);
    }
    for (const auto& command : OverviewCommands()) {
        all.push_back(command);
    }
    return all;
}

// The command named by the first one or two words; `words` tells how many it took.
const Command* FindCommand(const std::vector<Command>& commands,
                           const std::vector<std::string>& args, std::size_t& words) {
    for (const auto& command : commands) {
        const std::string_view name = command.name;
        // Command names are stored as one string, with a space between the two words of a grouped
        // command. Comparing the first argument alone, then the first two joined, covers both
        // forms. When nothing matches, `words` keeps the value the caller gave it.
        if (!args.empty() && name == args[0]) {
            words = 1;
            return &command;
        }
        if (args.size() >= 2 && name == args[0] + " " + args[1]) {
            words = 2;
            return &command;
        }
    }
    return nullptr;
}

// On stdout when asked for; on stderr as the answer to a command line without a command.
void PrintUsage(const std::vector<Command>& commands, std::FILE* out) {
    std::fprintf(out,
                 "usage: z9ctl [OPTIONS] COMMAND [ARGS]\n"
                 "\n"
                 "Talks to a Z9 welding control unit on its USB serial port, and reads its files.\n"
                 "\n"
                 "commands:\n");
    for (const auto& command : commands) {
        std::fprintf(out, "  %-14s %s\n", command.name, command.summary);
    }
    std::fprintf(out,
                 "\n"
                 "options:\n"
                 "  --port PATH    the unit's serial port; default: $Z9_PORT, else the first USB\n"
                 "                 serial port with a USB device behind it\n"
                 "  --wait SECONDS how long to wait, in all, for a unit that does not answer\n"
                 "                 (identify and reconnects included; default 10)\n"
                 "  --lang de|en   German or English labels and value texts, and the causes\n"
                 "                 messages name (messages are English unless this is given)\n"
                 "  --quiet        no progress, no waiting lines, no confirmations (errors only)\n"
                 "  --verbose      also say which unit answered and each reconnect\n"
                 "  --help         show help (also: z9ctl COMMAND --help)\n"
                 "  --version      show the program version\n"
                 "\n"
                 "A file operand or FILE of - means standard output or input.\n"
                 "\n"
                 "exit status: 0 done, 1 the unit or a file could not be used, 2 usage error\n"
                 "(diff: 0 equal, 1 different, 2 trouble)\n");
}

// True when some command names start with `word` and a space ("job").
bool IsGroup(const std::vector<Command>& commands, const std::string& word) {
    // The added space makes the whole first word count: "jo" is not taken for the group "job", and
    // a command without a second word never forms a group.
    return std::any_of(commands.begin(), commands.end(), [&word](const Command& command) {
        return std::string_view(command.name).starts_with(word + " ");
    });
}

void PrintGroup(const std::vector<Command>& commands, const std::string& word, std::FILE* out) {
    std::fprintf(out, "usage: z9ctl %s COMMAND [ARGS]\n\ncommands:\n", word.c_str());
    for (const auto& command : commands) {
        if (std::string_view(command.name).starts_with(word + " ")) {
            std::fprintf(out, "  %-14s %s\n", command.name, command.summary);
        }
    }
    std::fprintf(out, "\nsee z9ctl %s COMMAND --help\n", word.c_str());
}

// "2026-12-15", "2026-12-15T11", "2026-12-15T11:00" or with seconds: the start of a record's
// time, compared as text.
bool IsLocalTimePrefix(const std::string& text) {
    constexpr std::string_view Shape = "dddd-dd-ddTdd:dd:dd";
    // The four lengths end after the day, the hour, the minute and the second, so a half-written
    // field is refused. This test must also come before the loop, which indexes Shape by position
    // and would run past its 19 characters on a longer text.
    if (text.size() != 10 && text.size() != 13 && text.size() != 16 && text.size() != 19) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A 'd' in Shape asks for a digit; any other character must appear as it is. Only the form
        // is checked, which is what the comparison as text depends on.
        if (Shape[i] == 'd' ? !digit : text[i] != Shape[i]) {
            return false;
        }
    }
    return true;
}

// Stores a flag.
template <bool Options::*flag>
bool SetFlag(const std::string& /*unused*/, Options& options) {
    // Each member passed as the template argument yields an ordinary function, which is what lets
    // flags share the `take` pointer with options that have values. A flag cannot be wrong, so the
    // result is always true.
    options.*flag = true;
    return true;
}

// Every option a command may take, in the order a command's usage line names them: how it is
// written, what its value is called and offers to the shell, and how the value is stored (false
// after saying what is wrong with it).
struct OptionSpec {
    const char* name;
    // Used twice: against a command's mask to see whether the option applies, and in
    // Options::given to remember that it was typed.
    OptionBit bit;
    const char* value;      // the value in a usage line ("PATH"); nullptr for a flag
    const char* completes;  // the values the shell offers, by spaces; "__files__" for a path
    // A plain function pointer, so the lambdas in the table cannot capture anything and must put
    // their result into `options`.
    bool (*take)(const std::string& value, Options& options);
    bool TakesValue() const { return value != nullptr; }
};
// Parser, command help and completion all walk this table, so an entry added here reaches all
// three; a command must still list its bit to accept it, unless the bit is in OptEveryCommand.
const OptionSpec OptionSpecs[] = {
    {"--port", OptPort, "PATH", "__files__",
     [](const std::string& value, Options& options) {
         options.port = value;
         return true;
     }},
    {"--wait", OptWait, "SECONDS", "",
     [](const std::string& value, Options& options) {
         const auto seconds = ParseNumber(value, 0, 3600);
         // This tests whether a number was parsed, not whether it is zero: 0 is a valid wait.
         if (!seconds) {
             Error("--wait takes whole seconds 0..3600");
             return false;
         }
         options.waitSeconds = *seconds;
         return true;
     }},
    {"--force", OptForce, nullptr, "", SetFlag<&Options::force>},
    {"--dry-run", OptDryRun, nullptr, "", SetFlag<&Options::dryRun>},
    {"--no-verify", OptNoVerify, nullptr, "", SetFlag<&Options::noVerify>},
    {"--no-auto-backup", OptNoAutoBackup, nullptr, "", SetFlag<&Options::noAutoBackup>},
    {"--job", OptJob, "N", "",
     [](const std::string& value, Options& options) {
         options.job = ParseNumber(value, 1, 14);
         if (!options.job) {
             Error("--job takes a job number 1..14");
             return false;
         }
         return true;
     }},
    {"--imperial", OptImperial, nullptr, "", SetFlag<&Options::imperial>},
    {"--lang", OptLang, "de|en", "de en",
     [](const std::string& value, Options& options) {
         if (value != "de" && value != "en") {
             Error("--lang takes de or en");
             return false;
         }
         options.lang = value;
         return true;
     }},
    {"--unit", OptUnitSerial, "HEX", "",
     [](const std::string& value, Options& options) {
         char* end = nullptr;
         const unsigned long serial = std::strtoul(value.c_str(), &end, 16);
         // strtoul by itself would accept leading blanks and a sign, so the first character must
         // be a hex digit, and `end` must have reached the end of the text. Four characters at
         // most keep the value within 0xFFFF, so the cast below loses nothing: "1A2F" gives 6703.
         // Reading value[0] relies on Main having refused empty values.
         if (value.size() > 4 || *end != '\0' ||
             !std::isxdigit(static_cast<unsigned char>(value[0]))) {
             Error("--unit takes a serial number, 1 to 4 hex digits");
             return false;
         }
         options.unit = static_cast<std::uint16_t>(serial);
         return true;
     }},
    {"--since", OptSince, "DATE", "",
     [](const std::string& value, Options& options) {
         if (!IsLocalTimePrefix(value)) {
             Error("--since takes a date (2026-12-15) or a local time (2026-12-15T11:00)");
             return false;
         }
         options.since = value;
         return true;
     }},
    {"--only", OptOnly, "NAME", "",
     [](const std::string& value, Options& options) {
         options.only.push_back(value);  // may be given again
         return true;
     }},
    {"--jobs", OptJobs, "N,N...", "",
     [](const std::string& value, Options& options) {
         std::size_t start = 0;
         for (;;) {
             // For "3,7" the first round finds the comma at 1 and parses "3"; the second starts at
             // 2, finds no comma, and substr clips the huge length to the rest, "7". An empty
             // piece, as in "3," or "3,,7", fails in ParseNumber. Numbers are appended as they
             // come, so order and duplicates are kept, and a second --jobs adds to the first.
             const std::size_t comma = value.find(',', start);
             const auto job = ParseNumber(value.substr(start, comma - start), 1, 14);
             if (!job) {
                 Error("--jobs takes job numbers 1..14, separated by commas");
                 return false;
             }
             options.jobs.push_back(*job);
             if (comma == std::string::npos) {
                 return true;
             }
             start = comma + 1;
         }
     }},
    {"--probe", OptProbe, nullptr, "", SetFlag<&Options::probe>},
    {"--raw", OptRaw, nullptr, "", SetFlag<&Options::raw>},
    {"--clamp", OptClamp, nullptr, "", SetFlag<&Options::clamp>},
    {"--json", OptJson, nullptr, "", SetFlag<&Options::json>},
};

bool Accepts(const Command& command, const OptionSpec& spec) {
    // The bits of OptEveryCommand are added to the command's own, so the command tables need not
    // repeat the options that apply everywhere.
    return ((command.options | OptEveryCommand) & spec.bit) != 0;
}

void PrintCommandHelp(const Command& command) {
    std::string options;
    for (const OptionSpec& spec : OptionSpecs) {
        if (Accepts(command, spec)) {
            // An option with a value comes out as " [--job N]", a flag as " [--json]". The leading
            // space belongs to the piece, so the usage line needs no separator after "z9ctl".
            options += std::string(" [") + spec.name + (spec.TakesValue() ? " " : "") +
                       (spec.TakesValue() ? spec.value : "") + "]";
        }
    }
    // The full stop after the summary is added here, so summaries in the tables go without one.
    // The details are printed as they are and must bring their own final newline.
    std::printf("usage: z9ctl%s %s%s%s\n\n%s.\n%s", options.c_str(), command.name,
                *command.operands ? " " : "", command.operands, command.summary, command.details);
}

// The option of that name, or nullptr.
const OptionSpec* FindOption(std::string_view name) {
    // The whole name must match; abbreviations are not recognised, and a "--name=value" word has
    // to be split before the call. The pointer returned leads into the static table and stays
    // valid.
    const auto spec = std::find_if(std::begin(OptionSpecs), std::end(OptionSpecs),
                                   [&](const OptionSpec& o) { return name == o.name; });
    return spec != std::end(OptionSpecs) ? spec : nullptr;
}

// For the shell's completion: the words that may follow `typed` (the words after "z9ctl")
// and begin with `current`, one per line, from the same tables the parser uses. "__files__"
// asks the shell to complete file names.
int Complete(const std::vector<std::string>& typed, const std::string& current) {
    const std::vector<Command> commands = AllCommands();
    std::vector<std::string> candidates;
    const std::string previous = typed.empty() ? "" : typed.back();
    std::vector<std::string> words;  // the typed words that are not options or their values
    // Values of options are skipped so that they are not mistaken for command words: in "--job 3
    // log" the 3 is passed over and "log" is found. A word such as "--job=3" is not in the table
    // as written, so nothing after it is skipped, which is right because it carries its value
    // itself.
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (!typed[i].starts_with("-")) {
            words.push_back(typed[i]);
            continue;
        }
        const OptionSpec* spec = FindOption(typed[i]);
        if (spec != nullptr && spec->TakesValue()) {
            ++i;  // its value
        }
    }
    std::size_t used = 0;
    const Command* command = FindCommand(commands, words, used);
    // An option still waiting for its value comes before everything else, since Main would take
    // the next word as that value even if it began with a dash.
    if (const OptionSpec* option = FindOption(previous);
        option != nullptr && option->TakesValue()) {
        // Its value: the choices it has; a number or a date has none to offer.
        std::string_view values = option->completes;
        // Splits the choices at the spaces: "de en" gives "de", leaves "en", then gives "en" and
        // leaves nothing. An empty list skips the loop and offers no candidates.
        while (!values.empty()) {
            const std::size_t space = values.find(' ');
            candidates.emplace_back(values.substr(0, space));
            values = space == std::string_view::npos ? "" : values.substr(space + 1);
        }
    } else if (current.starts_with("-")) {
        for (const auto& spec : OptionSpecs) {
            // Before a command is known all the options are offered, because they may be typed
            // ahead of it; afterwards just those it accepts.
            if (command == nullptr || Accepts(*command, spec)) {
                candidates.emplace_back(spec.name);
            }
        }
        // Main handles these itself before it looks into the option table, so they have to be
        // named here separately.
        for (const char* global : {"--quiet", "--verbose", "--help"}) {
            candidates.emplace_back(global);
        }
    } else if (command != nullptr) {
        // Once the command is complete, what follows is an operand, for which file names are
        // offered whatever the command expects.
        candidates = {"__files__"};
    } else {
        // The next word of a command name: the first word, or the second after a group word.
        const std::string group = words.empty() ? "" : words.front() + " ";
        for (const auto& command : commands) {
            const std::string_view name = command.name;
            // With no word typed yet, each grouped command yields its group word, so "job" is
            // collected once for every command under it; the printing loop drops the repeats.
            // After one word, the rest of the matching names is offered.
            if (words.empty()) {
                candidates.emplace_back(name.substr(0, name.find(' ')));
            } else if (words.size() == 1 && name.starts_with(group)) {
                candidates.emplace_back(name.substr(group.size()));
            }
        }
        // "help" is answered in Main and is not in the command tables.
        if (words.empty()) {
            candidates.emplace_back("help");
        }
    }
    std::vector<std::string> printed;
    for (const auto& candidate : candidates) {
        // "__files__" is an instruction to the shell and not a word to insert, so it passes even
        // when it does not begin with what the user has typed.
        const bool fits = candidate == "__files__" || candidate.starts_with(current);
        if (fits && std::find(printed.begin(), printed.end(), candidate) == printed.end()) {
            std::printf("%s\n", candidate.c_str());
            printed.push_back(candidate);
        }
    }
    return ExitOk;
}

// Options and words may be mixed freely: the loop stores options and collects the words, and the
// command is looked up when all of them are known. Whether an option applies can therefore be
// judged only at the end. The result is the program's exit status.
int Main(int argc, char** argv) {
    // At least three arguments are needed so that the last one is the word being completed and not
    // "__complete" itself. With exactly three, the range of typed words is empty.
    if (argc >= 3 && std::string_view(argv[1]) == "__complete") {
        // z9ctl __complete WORD... CURRENT (the bash completion's hook; not in --help)
        return Complete(std::vector<std::string>(argv + 2, argv + argc - 1), argv[argc - 1]);
    }
    Options options;
    bool help = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // Help is only noted here, because the command it is about may come later on the line.
            help = true;
            continue;
        }
        if (arg == "--quiet" || arg == "-q" || arg == "--verbose" || arg == "-v") {
            const bool quiet = arg == "--quiet" || arg == "-q";
            // Repeating the same choice is allowed; only the opposite one is refused. With -q and
            // then -v the verbosity is already Quiet while `quiet` is false, so the two sides
            // differ and the error is given.
            if (CurrentVerbosity() != Verbosity::Normal &&
                (CurrentVerbosity() == Verbosity::Quiet) != quiet) {
                Error("--quiet and --verbose exclude each other");
                return ExitUsage;
            }
            SetVerbosity(quiet ? Verbosity::Quiet : Verbosity::Verbose);
            continue;
        }
        // Answers at once: arguments after it are not looked at, while an error in one before it
        // has already ended the program.
        if (arg == "--version") {
            std::printf("z9ctl %s\n", Z9_VERSION);
            return ExitOk;
        }
        // A single dash at the front does not make an option here, so "-" passes through as the
        // operand for standard input or output.
        if (!arg.starts_with("--")) {
            args.push_back(arg);
            continue;
        }
        // The value is split off at the first '=', so it may contain further ones. Without any,
        // find returns npos and substr yields the whole argument as the name.
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const OptionSpec* spec = FindOption(name);
        if (spec == nullptr) {
            Error("unknown option '" + arg + "' (see z9ctl --help)");
            return ExitUsage;
        }
        std::string value;
        if (spec->TakesValue()) {
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                // The next argument is taken whatever it looks like, so "--port --help" makes
                // "--help" the port. The increment keeps the loop from reading it again as an
                // argument of its own.
                value = argv[++i];
            }
            // Catches "--job=", an empty argument and an option at the end of the line alike, so a
            // `take` function is never handed an empty value.
            if (value.empty()) {
                Error(name + " needs a value");
                return ExitUsage;
            }
        } else if (equals != std::string::npos) {
            Error(name + " takes no value");
            return ExitUsage;
        }
        if (!spec->take(value, options)) {
            return ExitUsage;
        }
        options.given |= spec->bit;
    }

    // Neither language is set without --lang, so messages then stay English and the labels keep
    // the language they start with. The table has let through no other value than de or en.
    if (options.given & OptLang) {
        const Language language = options.lang == "de" ? Language::German : Language::English;
        SetLanguage(language);
        SetMessageLanguage(language);
    }

    const std::vector<Command> commands = AllCommands();
    if (args.empty()) {
        PrintUsage(commands, help ? stdout : stderr);
        return help ? ExitOk : ExitUsage;
    }
    std::size_t words = 0;
    // An unknown name after "help", or none, falls back to the general usage and still counts as
    // success. FindCommand copes with an empty list of words.
    if (args[0] == "help") {
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        const Command* command = FindCommand(commands, rest, words);
        command ? PrintCommandHelp(*command) : PrintUsage(commands, stdout);
        return ExitOk;
    }
    const Command* command = FindCommand(commands, args, words);
    if (command == nullptr && IsGroup(commands, args[0])) {
        // "z9ctl job": the group's commands, as a usage error unless help was asked for.
        PrintGroup(commands, args[0], help ? stdout : stderr);
        // "z9ctl job --help" succeeds, but a second word that names no command in the group is a
        // usage error even with --help, although the list then goes to standard output.
        return help && args.size() == 1 ? ExitOk : ExitUsage;
    }
    if (command == nullptr) {
        Error("unknown command '" + args[0] + "' (see z9ctl --help)");
        return ExitUsage;
    }
    // Comes before the check on which options apply, so a user can ask for a command's help with
    // an option on the line that it does not take.
    if (help) {
        PrintCommandHelp(*command);
        return ExitOk;
    }
    for (const auto& spec : OptionSpecs) {
        // Reports the first misplaced option in the table's order, not in the order typed.
        // Refusing it here means a command need not check for options it would ignore.
        if ((options.given & spec.bit) && !Accepts(*command, spec)) {
            Error(std::string(spec.name) + " does not apply to '" + command->name + "'");
            return ExitUsage;
        }
    }
    // Drops the one or two words that named the command: with "job", a second name word and
    // "a.bin", `words` is 2 and the operands are just "a.bin".
    options.operands.assign(args.begin() + static_cast<long>(words), args.end());
    return command->run(options);
}

}  // namespace
}  // namespace z9::ctl

int main(int argc, char** argv) {
#ifdef _WIN32
    // Files go through standard input and output byte for byte, never as text.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    // Paths are UTF-8 everywhere in the program: the arguments are taken from the wide command
    // line rather than in the system's code page, and the console is told to show UTF-8.
    SetConsoleOutputCP(CP_UTF8);
    // Kept apart from argc because the wide command line is split anew and has its own count. If
    // that fails, the arguments main received are used instead.
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> args;
        for (int i = 0; i < count; ++i) {
            args.push_back(z9::Utf8FromWide(wide[i]));
        }
        // CommandLineToArgvW returns one block that the caller must free. The texts have been
        // converted into strings of their own by now, so nothing refers to it any more.
        LocalFree(wide);
        std::vector<char*> pointers;
        // The pointers are collected in a second loop, after the vector has its final size:
        // growing it moves the strings, and the characters of a short string move with it. `args`
        // must stay alive and unchanged while Main runs.
        for (std::string& arg : args) {
            pointers.push_back(arg.data());
        }
        // Ends the array as C does for argv; `count` does not include this entry.
        pointers.push_back(nullptr);
        return z9::ctl::Main(count, pointers.data());
    }
#endif
    return z9::ctl::Main(argc, argv);
}
