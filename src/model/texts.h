#pragma once

// Every text the tool shows comes from a string table addressed by a 16-bit id; there is one
// table per language (resources/strings_en.txt, resources/strings_de.txt, format described at
// the top of each). Texts are returned as UTF-8; printf-style placeholders in them are left to
// the caller.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace z9 {

using TextId = std::uint16_t;
using TextTable = std::unordered_map<TextId, std::string>;

enum class Language { English, German };

// Ids of the menu and dialog texts. The platform names these resources by number (menu 154,
// dialogs 152 and 153); the string tables give their texts ids in the block resource × 100.
inline constexpr TextId TextMenuFile = 15400;        // popup
inline constexpr TextId TextMenuBackup = 15401;      // command 32772
inline constexpr TextId TextMenuRestore = 15402;     // command 32773
inline constexpr TextId TextMenuExit = 15403;        // command 57665, after a separator
inline constexpr TextId TextMenuEdit = 15410;        // popup
inline constexpr TextId TextMenuSaveJob = 15411;     // command 32774
inline constexpr TextId TextMenuLoadJob = 15412;     // command 32775
inline constexpr TextId TextMenuDisplay = 15420;     // popup
inline constexpr TextId TextMenuMetric = 15421;      // command 32776
inline constexpr TextId TextMenuImperial = 15422;    // command 32777
inline constexpr TextId TextConnectCaption = 15200;  // dialog 152
inline constexpr TextId TextConnectPrompt = 15201;
inline constexpr TextId TextConnectAbort = 15202;    // push button 3
inline constexpr TextId TextRestoreCaption = 15300;  // dialog 153
inline constexpr TextId TextRestoreLoading = 15301;

// Fixed ids other parts look up by number.
inline constexpr TextId TextFirstLabel = 60001;     // label index n is 60001 + n
inline constexpr TextId TextFixedIgnition = 60206;  // label 17 while fixed ignition is on
inline constexpr TextId TextFirstToggle = 60300;    // pair base: + hi for "off", + hi + 1 for "on"
inline constexpr TextId TextFirstProcess = 60400;
inline constexpr TextId TextFirstUserLevel = 61227;
inline constexpr TextId TextCv = 61231;
inline constexpr TextId TextFirstWireDiameter = 61235;
inline constexpr TextId TextJobTab = 61241;  // "Job%d"
inline constexpr TextId TextLoadSucceeded = 61243;
inline constexpr TextId TextLoadFailed = 61244;
inline constexpr TextId TextSaveSucceeded = 61245;
inline constexpr TextId TextSaveFailed = 61246;
// A write-back the unit did not keep: "%d" is the number of job bytes that still differ.
inline constexpr TextId TextUnitDidNotKeep = 61250;

// File commands: confirmations, causes and results (61300-61349).

// Connection dialog: what the last attempt found (61350-61369).
// "%s" is the port's path; TextFoundPortsTried wraps one of the others ("%s") with the number
// of ports tried ("%d").
inline constexpr TextId TextFoundNoPort = 61350;
inline constexpr TextId TextFoundNoAnswer = 61351;
inline constexpr TextId TextFoundOtherKind = 61352;  // "0x%02x": the kind it answered with
inline constexpr TextId TextFoundNotZ9 = 61353;
inline constexpr TextId TextFoundBadAnswer = 61354;
inline constexpr TextId TextFoundPortFailed = 61355;
inline constexpr TextId TextFoundBusy = 61356;
inline constexpr TextId TextFoundDenied = 61357;
inline constexpr TextId TextFoundNotFound = 61358;
inline constexpr TextId TextFoundNotSerial = 61359;
inline constexpr TextId TextFoundOpenFailed = 61360;
inline constexpr TextId TextFoundPortsTried = 61361;

// Status bar (61370-61389).

// Editor hints (61390-61409).

// The text of `id` in the current language; empty when the table has no text for it.
std::string LoadText(TextId id);
// The text of `id` in `language`, whatever the current language is.
std::string LoadText(TextId id, Language language);

// The language of this run: taken from the environment on first use and kept, unless a test
// (or a command-line option) overrides it with SetLanguage.
Language CurrentLanguage();
void SetLanguage(Language language);

// German when the first of LC_ALL, LC_MESSAGES and LANG that is set and non-empty names German
// ("de", "de_DE.UTF-8", "de_AT@euro"); English otherwise, including "C" and "POSIX". Empty
// values count as unset, as in POSIX locale lookup.
Language ChooseLanguage(std::string_view lcAll, std::string_view lcMessages, std::string_view lang);
// ChooseLanguage applied to the process environment.
Language LanguageFromEnvironment();

// Parses one string-table file. Lines that do not fit the format are skipped.
TextTable ParseTextTable(std::string_view data);

}  // namespace z9
