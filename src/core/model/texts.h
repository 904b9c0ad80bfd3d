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

// File commands: confirmations, causes and results (61300-61349).
inline constexpr TextId TextNothingWritten = 61300;
inline constexpr TextId TextJobSavedTo = 61302;
inline constexpr TextId TextBackupSavedTo = 61304;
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
inline constexpr TextId TextAutoBackupIn = 61340;
inline constexpr TextId TextPageNotRead = 61341;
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
inline constexpr TextId TextStatusReconnecting = 61375;
inline constexpr TextId TextDemoTitle = 61376;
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
inline constexpr TextId TextUnwrittenValues = 61502;     // "%d", "%s": job, the values
inline constexpr TextId TextStatusOtherUnit = 61505;     // "%04x", "%04x": new, old S/N
inline constexpr TextId TextUndoStepsCleared = 61506;    // "%04x": the old S/N
inline constexpr TextId TextTabKeptUnwritten = 61507;    // "%d": job
inline constexpr TextId TextInterrupted = 61508;
inline constexpr TextId TextRestoreNotChecked = 61509;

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

// The port picker of the connection dialog and the list of a unit's backups (61700-61749).
inline constexpr TextId TextMenuUnitBackups = 61700;
inline constexpr TextId TextBackupsCaption = 61701;  // "%04x": serial
inline constexpr TextId TextBackupsWritten = 61702;
inline constexpr TextId TextBackupsSize = 61703;
inline constexpr TextId TextBackupsKind = 61704;
inline constexpr TextId TextBackupsEqual = 61705;
inline constexpr TextId TextBackupsFile = 61706;
inline constexpr TextId TextBackupAutomatic = 61707;
inline constexpr TextId TextBackupManual = 61708;
inline constexpr TextId TextBackupEqualYes = 61709;
inline constexpr TextId TextBackupEqualNo = 61710;
inline constexpr TextId TextBackupDamaged = 61711;
inline constexpr TextId TextBackupNotCompared = 61712;
inline constexpr TextId TextBackupsOpen = 61713;
inline constexpr TextId TextBackupsCompare = 61714;
inline constexpr TextId TextBackupsRestore = 61715;
inline constexpr TextId TextBackupsUnit = 61716;
inline constexpr TextId TextNoBackupsOfUnit = 61717;  // "%04x": serial
inline constexpr TextId TextBackupsClose = 61719;
inline constexpr TextId TextPickerPort = 61720;
inline constexpr TextId TextPickerAutomatic = 61721;
inline constexpr TextId TextPickerLastUnit = 61722;  // "%s", "%04x": port, serial
inline constexpr TextId TextPickerSerial = 61723;  // "%s": the adapter's serial
inline constexpr TextId TextPickerEntryHint = 61724;
inline constexpr TextId TextPickerNotAPort = 61725;  // "%s": why
inline constexpr TextId TextPickerOther = 61726;
inline constexpr TextId TextPickerTrying = 61727;  // "%s": the port
inline constexpr TextId TextBackupsNotConnected = 61728;
// The change record read by people and its CSV export (61870-61919).
inline constexpr TextId TextChangeOpEdit = 61870;
inline constexpr TextId TextChangeOpJobLoad = 61871;
inline constexpr TextId TextChangeOpRestore = 61872;
inline constexpr TextId TextChangeOpUndo = 61873;
inline constexpr TextId TextChangeOpRedo = 61874;
inline constexpr TextId TextChangeOpCorrection = 61875;
inline constexpr TextId TextChangeOpUnitSide = 61876;
inline constexpr TextId TextChangeOpRevert = 61877;
inline constexpr TextId TextChangeJobNamed = 61878;      // "%d", "%s": job, its name
inline constexpr TextId TextChangeJob = 61879;           // "%d": job
inline constexpr TextId TextChangeUnit = 61880;          // the unit's own pages
inline constexpr TextId TextChangeUnitBytes = 61881;     // "%s": addresses
inline constexpr TextId TextChangeUnshownBytes = 61882;  // "%s": addresses
inline constexpr TextId TextChangeWrittenBytes = 61883;  // "%s": addresses
inline constexpr TextId TextChangeNotShown = 61884;
inline constexpr TextId TextChangeProcess = 61885;
inline constexpr TextId TextChangeNotConfirmed = 61886;
inline constexpr TextId TextChangesExportTitle = 61887;
inline constexpr TextId TextChangesSeparator = 61888;
inline constexpr TextId TextChangesComma = 61889;
inline constexpr TextId TextChangesSemicolon = 61890;
inline constexpr TextId TextChangesExported = 61891;     // "%s": file
inline constexpr TextId TextChangesNotExported = 61892;  // "%s", "%s": file, why
inline constexpr TextId TextColumnChange = 61893;
inline constexpr TextId TextColumnJobName = 61894;
inline constexpr TextId TextChangesCsvFiles = 61895;
inline constexpr TextId TextColumnSerial = 61896;
inline constexpr TextId TextChangeOpJobCopy = 61897;
inline constexpr TextId TextChangeOpJobSwap = 61898;
inline constexpr TextId TextChangeOpJobClear = 61899;
// Slot operations (Edit > Copy Job to Slot, Swap Jobs, Clear Slot) and the confirmations whose
// changes are ticked (61650-61699).
inline constexpr TextId TextMenuCopyToSlot = 61650;
inline constexpr TextId TextMenuSwapJobs = 61651;
inline constexpr TextId TextMenuClearSlot = 61652;
inline constexpr TextId TextChooseCopySlot = 61653;  // "%d", "%s": the shown job
inline constexpr TextId TextChooseSwapSlot = 61654;  // "%d", "%s": the shown job
inline constexpr TextId TextConfirmCopy = 61655;     // target job, its name, source job, its name
inline constexpr TextId TextConfirmSwap = 61656;     // both jobs with their names
inline constexpr TextId TextConfirmClear = 61657;    // "%d", "%s"
inline constexpr TextId TextButtonCopy = 61658;
inline constexpr TextId TextButtonSwap = 61659;
inline constexpr TextId TextButtonClear = 61660;
inline constexpr TextId TextSlotsChanged = 61661;
inline constexpr TextId TextSlotsFailed = 61662;
inline constexpr TextId TextJobChoice = 61663;         // a choice of several slots: job, the change
inline constexpr TextId TextRestoreJobChoice = 61664;  // a restore's job: number, name
inline constexpr TextId TextSettingsChoice = 61665;    // "%s": the byte count
inline constexpr TextId TextRulesAdd = 61666;
inline constexpr TextId TextOnlyTicked = 61667;
// A slot that holds no job (erased, or an unknown process), in place of its name.
inline constexpr TextId TextEmptySlot = 61668;
inline constexpr TextId TextRestoreEmptyChoice = 61669;  // "%d": the job
// The job overview and Find (61600-61649).
inline constexpr TextId TextMenuOverview = 61600;
inline constexpr TextId TextOverviewJob = 61601;  // the columns, in order
inline constexpr TextId TextOverviewName = 61602;
inline constexpr TextId TextOverviewProcess = 61603;
inline constexpr TextId TextOverviewMaterial = 61604;
inline constexpr TextId TextOverviewGas = 61605;
inline constexpr TextId TextOverviewDiameter = 61606;
inline constexpr TextId TextOverviewWireFeed = 61607;
inline constexpr TextId TextSlotBlank = 61608;
inline constexpr TextId TextSlotUninitialised = 61609;
inline constexpr TextId TextMenuOpenSlot = 61610;
inline constexpr TextId TextMenuFind = 61611;
inline constexpr TextId TextMenuFindNext = 61612;
inline constexpr TextId TextMenuFindPrevious = 61613;
inline constexpr TextId TextFindAllJobs = 61614;
inline constexpr TextId TextFindPosition = 61615;  // "%d", "%d": this match, of all
inline constexpr TextId TextFindNoMatch = 61616;
inline constexpr TextId TextFindCaption = 61617;
inline constexpr TextId TextFindParameter = 61618;
inline constexpr TextId TextFindValue = 61619;
inline constexpr TextId TextOverviewUnread = 61620;
inline constexpr TextId TextOverviewOtherUnit = 61621;
inline constexpr TextId TextFindAllCount = 61622;  // "%d", "%d": matches, jobs
// A value cell (61830-61869): its context menu, why it is greyed (each saying what makes it
// editable), what its modified frame means.
inline constexpr TextId TextCellEdit = 61830;
inline constexpr TextId TextCellCopy = 61831;
inline constexpr TextId TextCellUndo = 61832;
inline constexpr TextId TextCellCompare = 61833;
inline constexpr TextId TextGreyedSetTo = 61834;  // "%s", "%s": the setting, the value it needs
inline constexpr TextId TextGreyedBySequence = 61835;
inline constexpr TextId TextGreyedByMaterial = 61836;  // "%s": the material's label
inline constexpr TextId TextGreyedNextPhaseOn = 61837;
inline constexpr TextId TextGreyedPreviousPhaseOff = 61838;
inline constexpr TextId TextGreyedSwitchTo = 61839;  // "%s": the wire mode that uses the value
inline constexpr TextId TextFrameChanged = 61840;
inline constexpr TextId TextFrameDiffers = 61841;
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
inline constexpr TextId TextLegendFound = 61769;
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
std::string ByteCountText(int count, Language language);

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

// Text as a search compares it: without regard to case or runs of blanks (ASCII letters and
// the German umlauts fold to lower case, blanks at either end go).
std::string FoldCase(std::string_view text);

// Sets the text language for its lifetime (texts of both languages looked up in turn).
class LanguageScope {
public:
    explicit LanguageScope(Language language) : previous_(CurrentLanguage()) {
        SetLanguage(language);
    }
    ~LanguageScope() { SetLanguage(previous_); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    Language previous_;
};

// Parses one string-table file. Lines that do not fit the format are skipped.
TextTable ParseTextTable(std::string_view data);

}  // namespace z9
