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
inline constexpr TextId TextFirstProcess = 60400;   // the MIG process names
inline constexpr TextId TextFirstTigProcess = 60406;  // "TIG-DC", "TIG-Puls", "TIG-AC"
inline constexpr TextId TextNoWire = 60140;           // TIG cold wire off
inline constexpr TextId TextWireFeed = 60132;         // TIG cold wire on
inline constexpr TextId TextCharManual = 60152;       // "Char. (Manual)"
inline constexpr TextId TextCharAuto = 60043;         // "Char. (Auto)"
inline constexpr TextId TextInchPerMinute = 60146;    // the wire-speed unit in imperial display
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
inline constexpr TextId TextNothingWritten = 61300;
inline constexpr TextId TextBytesWritten = 61301;
inline constexpr TextId TextJobSavedTo = 61302;
inline constexpr TextId TextJobLoadedVerified = 61303;
inline constexpr TextId TextBackupSavedTo = 61304;
inline constexpr TextId TextRestoreVerified = 61305;
inline constexpr TextId TextCannotWrite = 61306;
inline constexpr TextId TextCannotUse = 61307;
inline constexpr TextId TextNoJobShown = 61308;
inline constexpr TextId TextReplaceExisting = 61309;
inline constexpr TextId TextFileMissing = 61310;
inline constexpr TextId TextFileUnreadable = 61311;
inline constexpr TextId TextFileTooShort = 61312;
inline constexpr TextId TextNotAJobFile = 61313;
inline constexpr TextId TextNotABackup = 61314;
inline constexpr TextId TextFileWrongLength = 61315;
inline constexpr TextId TextFileDamaged = 61316;
inline constexpr TextId TextConfirmLoadOne = 61318;
inline constexpr TextId TextConfirmLoadProcess = 61319;
inline constexpr TextId TextConfirmLoad = 61320;
inline constexpr TextId TextButtonLoad = 61321;
inline constexpr TextId TextButtonCancel = 61322;
inline constexpr TextId TextLoadCaption = 61323;
inline constexpr TextId TextConfirmRestore = 61324;
inline constexpr TextId TextJobsThatChange = 61325;
inline constexpr TextId TextLooksLikeOtherUnit = 61326;
inline constexpr TextId TextBackUpFirst = 61327;
inline constexpr TextId TextButtonRestore = 61328;
inline constexpr TextId TextOnlySettingsChange = 61329;
inline constexpr TextId TextPhaseReading = 61330;
inline constexpr TextId TextPhaseWriting = 61331;
inline constexpr TextId TextPhaseVerifying = 61332;
inline constexpr TextId TextProgressJob = 61333;
inline constexpr TextId TextProgressSettings = 61334;
inline constexpr TextId TextRestoreStoppedAt = 61335;
inline constexpr TextId TextJobNumber = 61336;
inline constexpr TextId TextUnitSettings = 61337;
inline constexpr TextId TextStoppedByUser = 61338;
inline constexpr TextId TextPartlyRestored = 61339;
inline constexpr TextId TextAutoBackupIn = 61340;
inline constexpr TextId TextPageNotRead = 61341;
inline constexpr TextId TextRestoreNotKept = 61342;
inline constexpr TextId TextAutoBackupFailed = 61343;
inline constexpr TextId TextOtherUnitChangeLost = 61344;
inline constexpr TextId TextOtherUnitAnswered = 61345;
inline constexpr TextId TextUnitDidNotAnswer = 61346;
inline constexpr TextId TextJobsList = 61347;
inline constexpr TextId TextJobAlreadyHeld = 61348;
inline constexpr TextId TextButtonReplace = 61349;

// Connection dialog: what the last attempt found (61350-61369).
// "%s" is the port's path; TextFoundPortsTried wraps one of the others ("%s") with the number
// of ports tried ("%d").
inline constexpr TextId TextFoundNoPort = 61350;
inline constexpr TextId TextFoundNoAnswer = 61351;
inline constexpr TextId TextFoundOtherKind = 61352;  // "0x%02x": the kind it answered with
inline constexpr TextId TextFoundNotZ9 = 61353;
inline constexpr TextId TextFoundBadAnswer = 61354;
inline constexpr TextId TextFoundPortFailed = 61355;
// A port that did not open: "%s" the path, "%s" why (one of the open causes below).
inline constexpr TextId TextFoundNotOpened = 61356;
inline constexpr TextId TextFoundPortsTried = 61361;

// Status bar (61370-61389).
inline constexpr TextId TextStatusUnit = 61370;
inline constexpr TextId TextStatusDemo = 61371;
inline constexpr TextId TextStatusNotConnected = 61372;
inline constexpr TextId TextStatusConnect = 61373;
inline constexpr TextId TextStatusLastWrite = 61374;
inline constexpr TextId TextStatusReconnecting = 61375;
inline constexpr TextId TextDemoTitle = 61376;
inline constexpr TextId TextStatusRestored = 61377;
inline constexpr TextId TextLinkWriteFailed = 61380;
inline constexpr TextId TextLinkTimeout = 61381;
inline constexpr TextId TextLinkReadFailed = 61382;
inline constexpr TextId TextLinkBadChecksum = 61383;
inline constexpr TextId TextLinkBadTag = 61384;
inline constexpr TextId TextLinkWrongKind = 61385;

// Editor hints (61390-61409).
// The range of an open number editor: lowest, highest, unit (when the row has one), step.
inline constexpr TextId TextHintRangeUnitStep = 61390;  // "%s … %s %s, step %s"
inline constexpr TextId TextHintRangeStep = 61391;      // "%s … %s, step %s"
inline constexpr TextId TextHintOneChoice = 61392;
inline constexpr TextId TextHintChoices = 61393;    // "%d choices"
inline constexpr TextId TextHintTextLimit = 61394;  // "up to %d characters"
// A typed number that was not taken as typed: the typed text, then the value set.
inline constexpr TextId TextNoticeAboveMaximum = 61395;
inline constexpr TextId TextNoticeBelowMinimum = 61396;
inline constexpr TextId TextNoticeRounded = 61397;
// Input a text line refused: its length, the character.
inline constexpr TextId TextNoticeTooLong = 61398;
inline constexpr TextId TextNoticeUnstorable = 61399;
// Names of the job's text lines, which have no label on the panel.
inline constexpr TextId TextHintJobName = 61400;
inline constexpr TextId TextHintTextLine = 61401;  // "Text line %d"

// Documents: opening, saving, writing to a unit, comparing (61410-61449).
inline constexpr TextId TextMenuOpen = 61410;
inline constexpr TextId TextMenuSave = 61411;
inline constexpr TextId TextMenuSaveAs = 61412;
inline constexpr TextId TextMenuWriteToUnit = 61413;
inline constexpr TextId TextMenuWriteJobToUnit = 61414;
inline constexpr TextId TextMenuConnectToUnit = 61415;
inline constexpr TextId TextMenuCompareFile = 61416;
inline constexpr TextId TextMenuCompareUnit = 61417;
inline constexpr TextId TextMenuRecent = 61418;
inline constexpr TextId TextConnectOpenFile = 61419;
inline constexpr TextId TextUnsavedChanges = 61420;
inline constexpr TextId TextButtonSave = 61421;
inline constexpr TextId TextButtonDiscard = 61422;
inline constexpr TextId TextStatusBackupFile = 61423;
inline constexpr TextId TextStatusJobFile = 61424;
inline constexpr TextId TextStatusSaved = 61425;
inline constexpr TextId TextChooseSlot = 61426;
inline constexpr TextId TextCompareCaption = 61427;
inline constexpr TextId TextCompareTitle = 61428;
inline constexpr TextId TextCompareThisJob = 61429;
inline constexpr TextId TextCompareAllJobs = 61430;
inline constexpr TextId TextCompareNone = 61431;
inline constexpr TextId TextCompareStop = 61432;
inline constexpr TextId TextUnitName = 61433;
inline constexpr TextId TextNothingOpened = 61434;
inline constexpr TextId TextOpenCaption = 61435;
inline constexpr TextId TextJobHeading = 61436;
// Undo and redo (61440-61449): the menu items, with the step's name ("%s").
inline constexpr TextId TextMenuUndo = 61440;
inline constexpr TextId TextMenuRedo = 61441;
inline constexpr TextId TextMenuUndoStep = 61442;
inline constexpr TextId TextMenuRedoStep = 61443;
inline constexpr TextId TextSeveralValues = 61444;

// The change record's window (61450-61469).
inline constexpr TextId TextMenuChanges = 61450;
inline constexpr TextId TextChangesTitle = 61451;
inline constexpr TextId TextChangesExport = 61452;
inline constexpr TextId TextColumnTime = 61453;
inline constexpr TextId TextColumnJob = 61454;
inline constexpr TextId TextColumnOperation = 61455;
inline constexpr TextId TextColumnParameter = 61456;
inline constexpr TextId TextColumnPhase = 61457;
inline constexpr TextId TextColumnOld = 61458;
inline constexpr TextId TextColumnNew = 61459;
inline constexpr TextId TextColumnBytes = 61460;
inline constexpr TextId TextColumnResult = 61461;
inline constexpr TextId TextChangesNoUnit = 61462;
inline constexpr TextId TextButtonClose = 61463;
inline constexpr TextId TextChangesUnreadable = 61464;

// Job sheets (61470-61489): the menu items (export, print), the page's header, table and footer,
// the results.
inline constexpr TextId TextMenuExportSheet = 61470;
inline constexpr TextId TextSheetJob = 61471;   // "Job %d: %s"
inline constexpr TextId TextSheetPage = 61472;  // "Page %d of %d"
inline constexpr TextId TextColumnValue = 61473;
inline constexpr TextId TextColumnUnit = 61474;
inline constexpr TextId TextSheetFilter = 61475;
inline constexpr TextId TextSheetFailed = 61476;  // "%s": the reason
inline constexpr TextId TextSheetWritten = 61477;
inline constexpr TextId TextMenuPrintSheet = 61478;
inline constexpr TextId TextSheetPrintedOne = 61479;  // "%s": the printer
inline constexpr TextId TextSheetsPrinted = 61480;    // "%d", "%s": how many, the printer
inline constexpr TextId TextPrintFailed = 61481;      // "%s": the printer

// Zoom of the panel (61490-61499).
inline constexpr TextId TextMenuZoomIn = 61490;
inline constexpr TextId TextMenuZoomOut = 61491;
inline constexpr TextId TextMenuZoomReset = 61492;
inline constexpr TextId TextZoomShown = 61493;  // "Zoom %d %%"

// A unit lost and found again (61500-61519): the rules' corrections of a slot without a valid
// job, values not written, another unit answering.
inline constexpr TextId TextCorrectedOnReading = 61500;  // "%d", "%d": job, bytes
inline constexpr TextId TextStatusUnwritten = 61501;     // "%d", "%d": job, bytes
inline constexpr TextId TextUnwrittenValues = 61502;     // "%d", "%s": job, the values
inline constexpr TextId TextWritingUnwritten = 61503;    // "%d", "%d": bytes, job
inline constexpr TextId TextUnwrittenWritten = 61504;    // "%d", "%d": job, bytes
inline constexpr TextId TextStatusOtherUnit = 61505;     // "%04x", "%04x": new, old S/N
inline constexpr TextId TextUndoStepsCleared = 61506;    // "%04x": the old S/N
inline constexpr TextId TextTabKeptUnwritten = 61507;    // "%d": job
inline constexpr TextId TextInterrupted = 61508;
inline constexpr TextId TextRestoreNotChecked = 61509;
inline constexpr TextId TextUnshownBytes = 61510;  // "%d": bytes

// How a session operation ended (61520-61539); a stop by the user is TextStoppedByUser.
inline constexpr TextId TextOutcomeDone = 61520;
inline constexpr TextId TextOutcomeNoPanel = 61521;
inline constexpr TextId TextOutcomeNoJob = 61522;
inline constexpr TextId TextOutcomeDeferred = 61523;
inline constexpr TextId TextOutcomeDifferentUnit = 61524;
inline constexpr TextId TextOutcomeGaveUp = 61525;
inline constexpr TextId TextOutcomeReadFailed = 61526;
inline constexpr TextId TextOutcomeVerifyFailed = 61527;
inline constexpr TextId TextOutcomeWriteFailed = 61528;
inline constexpr TextId TextOutcomeInterrupted = 61529;

// Why a port did not open (61550-61559), and what a search for the unit that found none says.
inline constexpr TextId TextOpenNotFound = 61550;
inline constexpr TextId TextOpenBusy = 61551;
inline constexpr TextId TextOpenNotSerial = 61552;
inline constexpr TextId TextOpenDenied = 61553;
inline constexpr TextId TextOpenFailed = 61554;
inline constexpr TextId TextNoUnitFound = 61555;
inline constexpr TextId TextCannotOpenPort = 61556;  // "%s": the port
inline constexpr TextId TextNoZ9Answered = 61557;
// On Linux a serial port is the group dialout's: how to get in.
inline constexpr TextId TextOpenDeniedDialout = 61558;

// Changes found on the unit by a write-back pass (61540-61549): bytes the unit changed by
// itself and that the panel took, and bytes both changed, where the panel's value was written.
inline constexpr TextId TextTakenFromUnit = 61540;   // "%d", "%s": job, the values
inline constexpr TextId TextReplacedOnUnit = 61541;  // "%d", "%s": job, the values

// Help, keys, the About box, counts and message titles (61750-61829).
inline constexpr TextId TextMenuHelp = 61750;
inline constexpr TextId TextMenuGuide = 61751;
inline constexpr TextId TextMenuKeys = 61752;
inline constexpr TextId TextMenuLegend = 61753;
inline constexpr TextId TextMenuAbout = 61754;
inline constexpr TextId TextGuideTitle = 61755;
inline constexpr TextId TextKeysTitle = 61756;
inline constexpr TextId TextLegendTitle = 61757;
inline constexpr TextId TextAboutTitle = 61758;
inline constexpr TextId TextGuide = 61759;  // Markdown
inline constexpr TextId TextKeys = 61760;   // Markdown
// The legend: its heading, then one line per colour or frame of the panel.
inline constexpr TextId TextLegendIntro = 61761;
inline constexpr TextId TextLegendEditable = 61762;
inline constexpr TextId TextLegendShown = 61763;
inline constexpr TextId TextLegendHeading = 61764;
inline constexpr TextId TextLegendGreyed = 61765;
inline constexpr TextId TextLegendChanged = 61766;
inline constexpr TextId TextLegendHover = 61767;
inline constexpr TextId TextLegendSample = 61768;  // the sample cell's text
inline constexpr TextId TextAboutVersion = 61770;  // "%s" x 3: program, built-with and run-time Qt
inline constexpr TextId TextAboutLicence = 61771;
inline constexpr TextId TextAboutQtLicence = 61772;
inline constexpr TextId TextAboutQtSource = 61773;  // "%s": where Qt's releases are
inline constexpr TextId TextMenuRememberUnit = 61780;
// A count of bytes, for the "%s" of the texts below: one and any other number.
inline constexpr TextId TextByteCountOne = 61781;
inline constexpr TextId TextByteCountOther = 61782;
inline constexpr TextId TextWrittenCount = 61783;
inline constexpr TextId TextJobLoadedVerifiedCount = 61784;  // "%d", "%s": job, bytes
inline constexpr TextId TextRestoreVerifiedCount = 61785;
inline constexpr TextId TextPartlyRestoredCount = 61786;   // "%s", "%s", "%s": written, left, where
inline constexpr TextId TextStatusLastWriteCount = 61787;  // "%d", "%s", "%s": job, bytes, time
inline constexpr TextId TextStatusRestoredCount = 61788;   // "%s", "%s": bytes, time
inline constexpr TextId TextUnwrittenWrittenCount = 61789;  // "%d", "%s": job, bytes
inline constexpr TextId TextRestoreCancelled = 61790;       // the verdict of a restore stopped
// Edit > Save / Load Job while a file is shown: no unit, so no direction.
inline constexpr TextId TextMenuSaveJobFile = 61791;
inline constexpr TextId TextMenuLoadJobFile = 61792;
inline constexpr TextId TextSheetWhichJobs = 61793;
// The file dialogs' filters, before their patterns.
inline constexpr TextId TextFilterZ9Files = 61794;
inline constexpr TextId TextFilterBackups = 61795;
inline constexpr TextId TextFilterJobs = 61796;
// Bytes that did not reach the unit, or that it did not keep, counted with their plural.
inline constexpr TextId TextStatusUnwrittenCount = 61797;     // "%d", "%s": job, bytes
inline constexpr TextId TextWritingUnwrittenCount = 61798;    // "%d", "%s": job, bytes
inline constexpr TextId TextUnshownBytesCount = 61799;        // "%s": bytes
inline constexpr TextId TextCorrectedOnReadingCount = 61800;  // "%d", "%s": job, bytes
inline constexpr TextId TextUnitDidNotKeepCount = 61801;      // "%s": bytes
inline constexpr TextId TextRestoreNotKeptCount = 61802;      // "%s", "%d": bytes, address

// The text of `id` in the current language; empty when the table has no text for it.
std::string LoadText(TextId id);
// The text of `id` in `language`, whatever the current language is.
std::string LoadText(TextId id, Language language);

// `count` things in the current language: the text `one` for exactly one, `other` for any
// other number (0 too), its "%d" filled: CountText(1, TextByteCountOne, TextByteCountOther) is
// "1 byte", with 2 "2 bytes".
std::string CountText(int count, TextId one, TextId other);
// "1 byte", "2 bytes" ("1 Byte", "2 Bytes").
std::string ByteCountText(int count);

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
