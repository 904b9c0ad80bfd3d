#pragma once

// Shared pieces of the z9ctl commands: options, the command table entry, error output.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/image_compare.h"
#include "core/files/tagged_file.h"
#include "core/model/panel_model.h"
#include "core/model/texts.h"
#include "core/session/port_source.h"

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
    OptJson = 1u << 8,
    OptRaw = 1u << 9,
    OptProbe = 1u << 10,
    OptClamp = 1u << 11,
    OptUnitSerial = 1u << 12,
    OptSince = 1u << 13,
    OptNoAutoBackup = 1u << 14,
    OptOnly = 1u << 15,
    OptJobs = 1u << 16,
};
// Every command that talks to the unit.
inline constexpr unsigned OptUnit = OptPort | OptWait;
// Options every command takes besides its own.
inline constexpr unsigned OptEveryCommand = OptLang;

struct Options {
    std::string port;
    bool imperial = false;
    std::string lang;                   // "", "de" or "en"
    std::optional<int> job;             // 1..14
    int waitSeconds = 10;               // how long to wait, in all, for a unit that does not answer
    bool force = false;                 // replace an existing file
    bool dryRun = false;                // show what would change, write nothing
    bool noVerify = false;              // restore: skip reading the unit back
    bool noAutoBackup = false;          // restore: keep no automatic backup of the unit first
    bool json = false;                  // one JSON document on stdout instead of text
    bool raw = false;                   // backup/restore: a plain image, no trailer
    bool probe = false;                 // ports: ask each port whether a Z9 answers
    bool clamp = false;                 // job set: take the nearest allowed value
    std::optional<std::uint16_t> unit;  // log: only this unit's record
    std::string since;                  // log: only records from this local time on
    std::vector<std::string> only;      // job load: only the differing values of these names
    std::vector<int> jobs;              // restore: only these jobs (1..14)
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

// How much z9ctl says besides its results and errors (--quiet, --verbose).
enum class Verbosity { Quiet, Normal, Verbose };
void SetVerbosity(Verbosity value);
Verbosity CurrentVerbosity();

// The language of the causes messages name (a file, a failed command): English unless --lang
// chose one, whatever the environment says, so that scripts read the same words everywhere.
void SetMessageLanguage(Language language);
Language MessageLanguage();

// Messages on stderr, each on a line of its own: a progress line being drawn is cleared first.
void Error(const std::string& text);
// What z9ctl is doing or waiting for; not with --quiet.
void Note(const std::string& text);
// Only with --verbose: which port, which unit, each reconnect.
void Detail(const std::string& text);
// A confirmation of what was done ("backup ... written to ..."), on stdout; not with --quiet.
void Done(const std::string& text);

// One line on stderr, redrawn, while stderr is a terminal and not --quiet; nothing otherwise.
class Progress {
public:
    Progress(const char* what, int total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void Update(int done);
    void Finish();

private:
    const char* what_;
    int total_;
    long long startMs_;
    bool shown_;
    bool drawn_ = false;
};
// Strict decimal: only digits, value within [lo, hi].
std::optional<int> ParseNumber(std::string_view text, int lo, int hi);

// ---- files and pipes: "-" is standard input or output ----

bool IsStdio(const std::string& path);
// True when path names an existing file (never for "-").
bool Exists(const std::string& path);
// Writes bytes to the file (saved safely, see WriteFileReplacing) or to stdout for "-"; on
// failure says "cannot write PATH: reason" and returns false.
bool WriteOutput(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Reads a tagged file of n data bytes and `tag` from the file or stdin ("-"); the check's
// result, with the n data bytes in *data on Ok. Says nothing.
FileCheck ReadTagged(const std::string& path, std::size_t n, std::int32_t tag,
                     std::vector<std::uint8_t>* data);
// Reads exactly n bytes, no trailer (--raw); false after saying why.
bool ReadRaw(const std::string& path, std::size_t n, std::vector<std::uint8_t>& data);

// The command tables of the command groups.
std::vector<Command> UnitCommands();
std::vector<Command> JobCommands();
std::vector<Command> SessionCommands();
std::vector<Command> LogCommands();
std::vector<Command> OverviewCommands();

// ---- the unit ----

// All the waiting one command may do for its unit (--wait, see WaitBudget): its connection
// attempts and the silences of its open line draw on the same budget.
std::shared_ptr<WaitBudget> CommandWait(const Options& options);
// Finds, opens and identifies the unit within the wait, its port bound by it (WaitBoundPort);
// nullopt after saying why not.
std::optional<Connection> ConnectUnit(const std::string& explicitPort,
                                      const std::shared_ptr<WaitBudget>& wait);

// The unit's whole EEPROM, read as backup reads it; nullopt after saying why not.
std::optional<EepromImage> ReadUnitEeprom(const Options& options);

// job show N: the unit's job N, for an operand that names no file.
int ShowUnitJob(const Options& options, int job);

// job show: the panel as text, or with --json as one document (job 0: not from a unit or
// backup slot).
void PrintPanel(const PanelModel& model, const Options& options, int job);

}  // namespace z9::ctl
