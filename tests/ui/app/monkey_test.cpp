// A randomised user on the real main window: seeded runs of clicks, keys and wheel turns on
// the tabs, the job panel and its editors, and of the menu's commands with their prompts
// answered, against simulated units whose slots hold records of every kind, with lost, late
// and damaged answers, forgotten writes, a pulled cable and other units plugged in. The units
// also change bytes by themselves (their own panel, another program): between steps, in the
// shown job or another, or in the middle of a pass.
//
// After every step the window must still tell the truth:
//   - the unit holds what the panel shows, or the window says that it does not;
//   - a byte the unit changed by itself is never written over with its old value (the tool's
//     older view): only the user's changes are written; once the session has read the unit's
//     byte, the panel shows it;
//   - every byte a unit stored is in the change record;
//   - no byte outside the shown job's page changed, unless a restore or a job load aimed there;
//   - no modal dialog is left open without a way out, and the window is usable again, naming
//     the unit it works with (or "Not connected" with a way back);
//   - the panel's image, and the window on the screen, show the model's current values;
//   - what a message says was saved or verified is so; an unchanged document is its file; a
//     comparison lists and marks what differs; no undo step of another unit is offered.
// Each failure names the seed, the step and the steps that led there, for a replay; a crash
// names them too.
//
// Environment: Z9_MONKEY_SEED=N replays one seed; Z9_MONKEY_SEEDS=A-B (or a count) runs more;
// Z9_MONKEY_STEPS=N steps per seed; Z9_MONKEY_TRACE=1 prints every step.

#include <QtTest/qtestspontaneevent.h>
#include <unistd.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/editing/edit_hint.h"
#include "core/files/document_file.h"
#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "core/model/job_record.h"
#include "core/model/panel_model.h"
#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/panel/job_diff.h"
#include "core/panel/row_drawing.h"
#include "core/session/change_log.h"
#include "core/session/image_source.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/recording_asker.h"
#include "ui/app/changes_window.h"
#include "ui/app/comparison_window.h"
#include "ui/app/connection_dialog.h"
#include "ui/app/history_commands.h"
#include "ui/app/main_frame.h"
#include "ui/app/restore_dialog.h"
#include "ui/app/status_line.h"
#include "ui/app/unit_commands.h"
#include "ui/editors/editor_kit.h"
#include "ui/panel/panel_canvas.h"
#include "ui/panel/panel_view.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro and Clang through __has_feature, so both are probed
// and lead to the one switch. It selects the smaller step count and the sanitizer's death callback
// further down.
#define Z9_MONKEY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Z9_MONKEY_SANITIZED 1
#endif
#endif
#ifdef Z9_MONKEY_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

using namespace z9;
using namespace z9::qt;

namespace {

// ---- Actions and checks held back while a fault they hit is being fixed ----
// Each flag keeps the monkey away from one fault it found, so that the rest keeps running
// while that fault is being fixed (true); false once it is fixed.

// "Open file..." in a connection dialog that a command runs: the file opens inside a later
// dialog of the same command, whose session is then destroyed under it (use after free).
constexpr bool HoldBackOpenFileInConnectionDialog = false;
// A status message that stays (the zoom, say) hides "Not connected" and the Connect button.
constexpr bool HoldBackStatusMessageCheck = false;
// The open document opened again with unsaved changes and Save chosen: the file is read before
// it is saved, so the window shows the old contents as unchanged.
constexpr bool HoldBackReopenModifiedDocument = false;
// Job sheets of all jobs read the unit without bringing the window up to date: after a lost
// unit the status bar says "Not connected" (or the old unit) while another is connected.
constexpr bool HoldBackAllJobSheetsOfAUnit = false;
// Backup Z9 with an editor open and the unit lost during the backup: the edit's queued
// write-back runs inside the backup's connection dialog, another unit answers it, and the
// backup goes on from that unit as if it were the same: one file with pages of two units.
constexpr bool HoldBackBackupWithOpenEditor = false;
// Escape in the process list after a choice there, with the panel scrolled (zoom 150 %): the
// record goes back, but the panel keeps the chosen process's layout.
constexpr bool HoldBackEscapeAfterProcessChoice = false;

// ---- Seeds and sizes ----

#ifdef Z9_MONKEY_SANITIZED
constexpr int DefaultSteps = 100;
#else
// A build with AddressSanitizer takes 100 steps a seed, any other 250. Z9_MONKEY_STEPS overrides
// either, so a replay has to name its step count and not rely on the default of the build at hand.
constexpr int DefaultSteps = 250;
#endif
// Used when neither Z9_MONKEY_SEED nor Z9_MONKEY_SEEDS is set. A fixed list makes a plain run the
// same each time, so that a new failure points at a change in the code and not at a new seed.
constexpr unsigned DefaultSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
// A step that takes longer than this (wall time) hangs: the watch breaks it off.
constexpr qint64 StepLimitMs = 60000;
// A modal dialog the monkey expects but that has not gone after this long has no way out.
constexpr qint64 ModalLimitMs = 20000;

using Rng = std::mt19937;

// A hash of two numbers with no state of its own: the same pair gives the same result at any time
// and on any thread. Choices made outside the normal order of the steps use it, because a draw
// from the generator there would shift every later draw of the seed. Unsigned arithmetic wraps by
// definition, so overflow is harmless.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Lets the effects of a step run out before anything is checked. One round can queue events for
// the next, hence several. processEvents leaves objects given to deleteLater alone when no event
// loop is returned to, so their deletion is asked for separately; without it closed editors and
// dialogs would still be found.
void Settle() {
    for (int i = 0; i < 12; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Upper-case and padded with zeros to at least the given digits: Hex(0xA3F, 4) is "0A3F". A value
// that needs more digits is not cut, and the buffer has room for the eight digits of a 32-bit
// number.
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// ---- What a crash leaves behind: the seed and step, written without allocating ----

char crashContext[512] = "";
// The connection dialog's Abort (which would end the program) ran.
std::atomic<bool> abortCalled{false};
// The handler that was installed before the test's own filter. It is a global because the filter
// is a lambda without captures, as Qt wants a plain function pointer, and still has to pass
// messages on.
QtMessageHandler previousHandler = nullptr;

// Runs in a signal handler or as the sanitizer dies, so it must not allocate or take locks: it
// calls write on descriptor 2 and strlen on a buffer that Run filled before the step began. The
// results are named just to satisfy compilers that warn about an ignored write.
void WriteCrashContext() {
    const char head[] = "\nmonkey: died at ";
    [[maybe_unused]] const ssize_t a = write(2, head, sizeof head - 1);
    [[maybe_unused]] const ssize_t b = write(2, crashContext, std::strlen(crashContext));
    [[maybe_unused]] const ssize_t c = write(2, "\n", 1);
}

// Puts the default action back before raising the signal again, so that the process still dies of
// the original signal and whoever started it sees that. Without the reset the raised signal would
// come back here.
extern "C" void OnFatalSignal(int signal) {
    WriteCrashContext();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// ---- The units and their cables ----

struct Unit {
    // The short name used in the log and the failures; the window knows the unit by its serial
    // number instead.
    std::string name;
    // The simulated unit with its memory and identity. It lives as long as the run, while ports
    // come and go with each connection, so bytes stored over one cable are still there for the
    // next.
    sim::SimUnit sim;
    // Every change of a byte the unit stored (address << 16 | old << 8 | new), counted.
    std::map<unsigned, int> stored;
    // The fake time the newest port of the unit reached, so that a new port's clock goes on
    // from there (the unit's own times never go backwards).
    std::atomic<std::uint32_t> clockMs{0};
    // Shared with the port that Attempt made last. An older port keeps its own flag, so after a
    // new connection this one no longer reaches it.
    std::shared_ptr<std::atomic<bool>> cable;  // pulled: of its newest connection
    // OnStored is told just the address and the new byte, so the old byte has to come from here.
    // Anything that changes the memory without OnStored must update this copy too, or the next
    // store is recorded with a wrong old value.
    sim::Eeprom shadow;                        // the memory before the write being stored
    // Carries the key from OnStored to OnCommand for the same request. OnCommand clears it, so the
    // answer to a later command is not charged to this byte.
    unsigned lastStored = 0;  // the change the command being answered stored (0: none)
    // Of `stored`: how often the answer to the write was lost, damaged or late.
    std::map<unsigned, int> answerLost;
    // Both counters cover one step: Run logs them and sets them back to zero.
    int commands = 0;   // requests received
    int faultsHit = 0;  // of them, with a fault
    // The shadow starts as a copy of the same image as the simulation, which gives the first store
    // of any byte a correct old value.
    explicit Unit(std::string n, const sim::Eeprom& image)
        : name(std::move(n)), sim(image), shadow(image) {}
};

// A simulated port on a cable that can be pulled: from then on every command fails.
class CablePort final : public BytePort {
public:
    // The new port's clock starts one second after the newest time an earlier port of this unit
    // reached: if that port ended at 5000 ms, this one begins at 6000 ms. The step forward keeps
    // the unit's time from running backwards across connections.
    CablePort(Unit& unit, std::shared_ptr<std::atomic<bool>> pulled)
        : unit_(unit), inner_(unit.sim, unit.clockMs.load() + 1000), pulled_(std::move(pulled)) {}
    // Hands the time reached back to the unit for its next port, but only forwards. The signed
    // difference copes with a clock that wraps: now 0x10 against 0xFFFFFFF0 gives 32, which counts
    // as later. A failed exchange reloads the other value and the loop compares again, so two
    // ports closing together leave the later time.
    ~CablePort() override {
        const std::uint32_t now = inner_.Clock().Now();
        std::uint32_t was = unit_.clockMs.load();
        while (static_cast<std::int32_t>(now - was) > 0 &&
               !unit_.clockMs.compare_exchange_weak(was, now)) {
        }
    }
    // The cable is tested before each transfer, so a pull takes effect in the middle of a command:
    // a request may have gone out whole and its answer then fails in Read.
    long Write(const std::uint8_t* data, std::size_t count) override {
        if (pulled_->load()) {
            return -1;
        }
        // Done at the first write and not in the constructor, so that a port that is made and
        // thrown away unused leaves the unit's line as it was.
        if (!used_) {
            // Plugged in anew: what was on its way on the old line is gone.
            used_ = true;
            unit_.sim.ResetLine();
        }
        return inner_.Write(data, count);
    }
    long Read(std::uint8_t* data, std::size_t count) override {
        return pulled_->load() ? -1 : inner_.Read(data, count);
    }
    void DiscardInput() override {
        if (!pulled_->load()) {
            inner_.DiscardInput();
        }
    }
    // The address stays valid when the owning pointer is moved, since the port itself does not
    // move. It dies with the port, so whoever holds it must let go of it no later than the port.
    TickSource& Ticks() { return inner_.Ticks(); }

private:
    // A plain reference: the units must outlive every port, also one held by an attempt still
    // running on its thread. TearDown waits for those attempts for this reason.
    Unit& unit_;
    sim::SimulatedPort inner_;
    std::shared_ptr<std::atomic<bool>> pulled_;
    bool used_ = false;
};

// ---- Records of every kind ----

JobRecord SampleJobOf(const sim::Eeprom& image, int job) {
    // The job counts from 0 and its page lies FirstJobPage pages further on. Despite its name it
    // reads any memory image: the checks call it with a unit's live memory to get the job as the
    // unit holds it now. The result is a copy, so it does not follow later writes.
    JobRecord record{};
    std::copy_n(image.begin() + (job + FirstJobPage) * PageSize, PageSize, record.begin());
    return record;
}

// A slot's record: a job of the sample (every process), a blank slot, an uninitialised one, a
// process code the unit does not know, random bytes, or a job with any user level.
JobRecord AnyRecord(Rng& rng, const sim::Eeprom& sample, std::string* kind) {
    // Five of the ten outcomes spoil or vary the record, the other five keep the sample's job. The
    // base job is drawn even when it is overwritten afterwards, so the generator advances by the
    // same two draws before the cases part.
    const int pick = static_cast<int>(rng() % 10);
    JobRecord record = SampleJobOf(sample, static_cast<int>(rng() % JobCount));
    switch (pick) {
        case 0:
            record.fill(0xFF);
            *kind = "blank";
            break;
        case 1:
            record.fill(0x00);
            *kind = "zeros";
            break;
        case 2:
            // 9 + rng() % 247 covers 9 to 255, so the codes below 9 do not come up here.
            record[job::ProcessCode] = static_cast<std::uint8_t>(9 + rng() % 247);
            *kind = "process " + std::to_string(record[job::ProcessCode]);
            break;
        case 3:
            // Every byte is free, so rules that tie values together are mostly broken at once. The
            // window must still show and correct such a record without disagreeing with itself.
            for (auto& byte : record) {
                byte = static_cast<std::uint8_t>(rng());
            }
            *kind = "random";
            break;
        case 4:
            // One time in four any byte at all, otherwise 0, 1 or 2.
            record[job::UserLevel] = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : rng() % 3);
            // Up to three more bytes are spoiled anywhere in the record, possibly the user level
            // just set. The text for the log is made after this and therefore names the level that
            // the record really ends up with.
            for (int i = static_cast<int>(rng() % 4); i > 0; --i) {
                record[rng() % JobRecordSize] = static_cast<std::uint8_t>(rng());
            }
            *kind = "sample, user " + std::to_string(record[job::UserLevel]);
            break;
        default:
            *kind = "sample process " + std::to_string(record[job::ProcessCode]);
            break;
    }
    return record;
}

// ---- The monkey ----

enum class Aim { Shown, Restore, DocumentToUnit, JobToSlot };

// One seeded run. Run prepares units, files and the window, then repeats step, settling and checks
// until the steps are used up or a check fails. Commands block inside Step while their prompts and
// dialogs run: Answers replies to the prompts, and Watch, driven by a timer in those nested event
// loops, deals with real dialogs. The simulated units report each stored byte and each command to
// OnStored and OnCommand, which judge a write at once by what the step said it aims at.
class Monkey {
public:
    // The generator is seeded once and then shared by the records, the files, the steps and the
    // prompt answers. One extra draw anywhere changes everything after it, so old seeds lead
    // elsewhere after such an edit.
    Monkey(unsigned seed, int steps, bool trace) : seed_(seed), steps_(steps), trace_(trace) {
        rng_.seed(seed);
    }

    // Runs the seed; false when a check failed (the failures say which).
    bool Run();
    // Counts the steps whose checks passed; the final exit is not among them.
    int CleanSteps() const { return cleanSteps_; }
    const std::vector<std::string>& Failures() const { return failures_; }

private:
    // ---- Set-up ----
    void MakeUnits();
    void MakeFiles();
    void StartWindow();
    void TearDown();
    AttemptResult Attempt();

    // ---- Steps ----
    void Step();
    void Log(const std::string& what);
    void Fail(const std::string& kind, const std::string& detail);
    // Plain arithmetic on the generator's numbers: the same in every build, for replays.
    bool Chance(double p) { return static_cast<double>(rng_() % 1000000) < p * 1000000; }
    // Gives 0 to n - 1. For an empty range it gives 0 without drawing, so callers must still test
    // for an empty list before they use the result as an index.
    int Pick(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    QWidget* KeyTarget() const;
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Type(const QString& text);
    void ClickAt(QWidget* widget, QPoint point, Qt::MouseButton button = Qt::LeftButton);
    void Wheel(QWidget* widget, QPoint point, int delta, Qt::KeyboardModifiers modifiers);
    void ActivateFrame();
    // A menu command as a click on its item does it: nothing when the item is greyed.
    void Command(TextId item);
    std::vector<int> VisibleEditableRows();
    std::string RowName(int row);
    std::string State();

    void ClickTab();
    void WheelTabs();
    void ClickCell(bool anyPoint);
    void HoverAndType();
    void EditorAction();
    void NumberEditorKeys(QLineEdit* field, QWidget* spin);
    void ListEditorAction(QComboBox* list);
    void PanelKeys();
    void WheelPanel();
    void UndoRedo();
    void Zoom();
    void Units();
    void FileCommand();
    void DocumentCommand();
    void FaultCommand();
    void CableCommand();
    void MiscCommand();
    void MouseOddities();
    void Windows();
    void UnitChangesByItself();
    bool ChangeByItself(Unit& unit, int page);
    QString ChooseFile(FileChoice choice);
    QString CraftedBackup();
    QString AnyExistingFile();

    // ---- Checks ----
    void Watch();
    void OnStored(Unit& unit, std::uint16_t address, std::uint8_t value);
    void OnCommand(Unit& unit, const std::string& line);
    void CheckAfterStep();
    void CheckPanelAgainstUnit();
    void CheckChangeRecord();
    void CheckPanelImage();
    void CheckScreen();
    void CheckWindowUsable();
    void CheckDocument();
    void CheckComparison();
    void CheckVerifiedClaims();
    void CheckHistoryOwner();
    void CheckOwnChangeWrite(Unit& unit, unsigned address, std::uint8_t value);
    void ForgetOwnChangesShown(const PanelModel& shown, const JobRecord& snapshot);
    void NoteComparison(bool fromFile);
    bool SaidNotWritten() const;
    Unit* UnitBySerial(unsigned serial);
    Unit* ConnectedUnit();
    // A restore's confirmation was answered with these ticks: what it writes is the file's
    // ticked parts over the unit as it is now.
    void NoteRestoreChoice(const std::vector<bool>& ticked);

    unsigned seed_;
    int steps_;
    bool trace_;
    Rng rng_;
    // Stays -1 during the set-up, so log lines from there begin with "[-1]".
    int step_ = -1;
    int cleanSteps_ = 0;
    // Set by the first failure and not cleared again. It ends the loop in Run and keeps the
    // remaining checks from reporting consequences of the same fault.
    bool failed_ = false;
    std::vector<std::string> failures_;
    // Kept in full whether or not tracing is on, because Fail quotes its last lines.
    std::vector<std::string> history_;  // what each step did

    QTemporaryDir dir_;
    // Declared before the asker and the window and so destroyed after them: ports held by the
    // window refer to these units. The vector holds pointers, so a unit keeps its address while
    // others are added; the simulation's callbacks depend on that.
    std::vector<std::unique_ptr<Unit>> units_;
    // Shared with the window. The monkey keeps its own hold so that the record can still be
    // checked after the window has closed and been destroyed.
    std::shared_ptr<ChangeLog> changeLog_;
    // The user's answers to the window's questions, at random.
    class Answers final : public test::RecordingAsker {
    public:
        // Draws its answers from the monkey's own generator, so a replay gets the same answers as
        // long as it asks the same questions in the same order.
        explicit Answers(Monkey& monkey) : m_(monkey) {}

        // Collected and not shown, so nothing blocks. The checks later read these texts as claims
        // of the window: that something was not written, that a backup was saved, that a restore
        // was verified.
        void Message(const QString& text, MessageKind) override { m_.messages_.push_back(text); }
        // The monkey's ChooseFile has no case for a change record; treating it as a job to save
        // sends it down the branch for saving instead of the one that picks a file to open.
        QString ChooseFile(FileChoice choice, const QString&) override {
            return m_.ChooseFile(choice == FileChoice::SaveRecord ? FileChoice::SaveJob : choice);
        }
        // The confirmation is changed in place, as ticking boxes in the real dialog would: first
        // the option, then the list of parts, then yes or no.
        bool Confirm(Confirmation& confirmation) override {
            if (!confirmation.option.isEmpty() && m_.Chance(0.3)) {
                confirmation.optionChecked = !confirmation.optionChecked;
            }
            // A job's values, or a restore's parts, left out now and then.
            for (ConfirmChoice& choice : confirmation.choices) {
                // Boxes are just unticked here, never ticked, so a part the window proposed as off
                // stays off.
                if (m_.Chance(0.15)) {
                    choice.checked = false;
                }
            }
            const bool yes = m_.Chance(0.75);
            // The choice must be noted before this returns, because the writing starts afterwards
            // and the unit's contents of this moment are gone then. A list added by the rules is
            // not a restore's list of parts and is left out.
            if (yes && !confirmation.addedByRules && !confirmation.choices.empty()) {
                m_.NoteRestoreChoice(confirmation.Ticked());
            }
            m_.Log(std::string("  confirm ") + (yes ? "yes" : "no") + ": " +
                   confirmation.text.left(60).toStdString());
            return yes;
        }
        SaveChoice AskSave(const QString&) override {
            const int answer = m_.Pick(3);
            m_.Log("  unsaved changes: " + std::string(answer == 0   ? "save"
                                                       : answer == 1 ? "discard"
                                                                     : "cancel"));
            return answer == 0   ? SaveChoice::Save
                   : answer == 1 ? SaveChoice::Discard
                                 : SaveChoice::Cancel;
        }
        // Gives 0 to JobCount. Slots count from 1, and OnStored accepts no write for 0. The slot
        // is kept so that OnStored can tell whether a byte of this job landed where the user sent
        // it.
        int ChooseSlot(int, const QString&) override {
            const int slot = m_.Pick(JobCount + 1);
            m_.aimSlot_ = slot;
            m_.Log("  slot " + std::to_string(slot));
            return slot;
        }
        // Leaves aimSlot_ alone: the commands that ask this run with the ordinary aim, so their
        // writes are still held to the shown job's page.
        int ChooseOtherSlot(const QString&, const QString&, int) override {
            const int slot = m_.Pick(JobCount + 1);
            m_.Log("  other slot " + std::to_string(slot));
            return slot;
        }
        SheetJobs AskSheetJobs(const QString& caption, bool thisJob) override {
            int answer = m_.Pick(3);
            // With the flag set, "all" becomes "this job" while a unit is shown. The draw has
            // already been made, so the flag does not shift the rest of the seed.
            if (answer == 1 && HoldBackAllJobSheetsOfAUnit && !m_.frame_->Bench().IsDocument()) {
                answer = 0;
            }
            m_.Log(std::string("  sheets: ") + (answer == 0   ? "this job"
                                                : answer == 1 ? "all"
                                                              : "cancel"));
            // The answer is stored in the recording base class before its method is called, which
            // also gets the question itself.
            sheetJobs = answer == 0   ? SheetJobs::ThisJob
                        : answer == 1 ? SheetJobs::AllJobs
                                      : SheetJobs::Cancel;
            return RecordingAsker::AskSheetJobs(caption, thisJob);
        }
        // A new number for each print keeps one output from replacing another. Half the time the
        // dialog counts as cancelled after the printer was set up, as a user may do.
        bool ChoosePrinter(QPrinter& printer, const QString&) override {
            // Printed to a file, as a printer without paper.
            printer.setOutputFileName(
                m_.dir_.filePath(QStringLiteral("print%1.pdf").arg(++m_.fileCounter_)));
            return m_.Chance(0.5);
        }
        void Quit() override { m_.Log("  program ends"); }
        // Runs the real dialog through the base class, with a hook that plays a user who loses
        // patience. Once the writing reaches the chosen address, Escape goes to the dialog,
        // provided its Cancel button is enabled. With an address of 300, progress at 299 does
        // nothing and at 300 or beyond it cancels; -1 leaves the restore to finish.
        RestoreResult RunRestore(UnitSession& session, const EepromImage& image,
                                 const EepromImage& unitContents) override {
            // Copied into the hook by value: the hook then does not depend on the monkey's member,
            // which the next restore command sets anew.
            const int at = m_.cancelRestoreAt_;
            onRestoreDialog = [at](RestoreDialog& dialog) {
                dialog.onProgress = [&dialog, at](RestorePhase phase, int address) {
                    if (at >= 0 && phase == RestorePhase::Writing && address >= at &&
                        dialog.CancelButton()->isEnabled()) {
                        QTest::keyClick(&dialog, Qt::Key_Escape);
                    }
                };
            };
            return RecordingAsker::RunRestore(session, image, unitContents);
        }

    private:
        Monkey& m_;
    };
    // Declared before frame_ and so destroyed after it, because the window is built with a pointer
    // to this object.
    Answers asker_{*this};
    std::unique_ptr<CMainFrame> frame_;

    // The cable: which unit an attempt finds (none: the dialog is left with Escape). Read on
    // the attempts' thread.
    std::mutex plugMutex_;
    // Guarded by plugMutex_: the user interface's thread changes it in CableCommand while Attempt
    // may be reading it on another.
    Unit* plugged_ = nullptr;

    // What the step's command aims at: the shown job, or other pages on purpose.
    Aim aim_ = Aim::Shown;
    // Counts from 1 like the slots the user sees; 0 means that no slot has been chosen, and then
    // any stored byte is a failure.
    int aimSlot_ = 0;
    // While set, a connection dialog that nothing else explains is accepted, since a dropped or
    // damaged answer can cost the window its unit.
    bool faultsOn_ = false;
    // A byte a unit changed by itself, until the panel shows it or a write replaces it.
    struct OwnChange {
        // Serves as the identity of the unit, compared by address; the same memory address can be
        // changed in several units at once.
        Unit* unit;
        unsigned address;
        // The value to watch for: a plain write that brings it back means the tool wrote from its
        // outdated view.
        std::uint8_t before;
        std::uint8_t after;
    };
    std::vector<OwnChange> ownChanges_;
    bool ownChangeArmed_ = false;  // the unit changes a byte after the next write of a pass
    bool wholeJob_ = false;        // the step loads a job file into the shown slot
    bool readsAll_ = false;        // the step's command reads the whole unit (a backup)
    // Addresses stored since the step began, including bytes written with the value they already
    // had. ChangeByItself keeps away from them, because for such a byte it could not be told
    // afterwards who should have won.
    std::vector<unsigned> storedThisStep_;
    bool expectConnection_ = false;  // a command that connects a unit for itself
    // Raised by the two commands that write a whole image. A restore dialog in any other step is
    // reported.
    bool expectRestore_ = false;
    // The window may look for its unit in Start, before it is shown. Until this is set, a
    // connection dialog without a visible main window is in order.
    bool windowShown_ = false;

    // Prompts.
    std::vector<QString> messages_;
    std::size_t stepMessages_ = 0;  // messages before this step
    std::vector<QString> files_;    // files that exist (or did) in dir_
    int fileCounter_ = 0;
    // -1 lets the restore run. It is drawn again for each restore command and not reset between
    // steps.
    int cancelRestoreAt_ = -1;
    QString lastChosen_;  // the last file a prompt chose
    // The unit as a restore's confirmation found it, and the parts ticked there.
    std::optional<std::pair<EepromImage, std::vector<bool>>> restoreChoice_;
    // The comparison the window shows, as the monkey knows it (none: unknown or none).
    std::optional<EepromImage> comparison_;
    // The file held a single job, which sits at index 0 of the image and is compared with
    // whichever job the panel shows.
    bool comparisonOneJob_ = false;
    long historySerial_ = -1;  // the unit connected last: the undo steps are its

    // The modal watch.
    QTimer watch_;
    // A guarded pointer: it becomes null when the dialog is destroyed, so a later dialog that
    // happens to get the same address still counts as a new one and is handled afresh.
    QPointer<QWidget> lastModal_;
    QElapsedTimer modalTime_;
    QElapsedTimer stepTime_;
    // Numbers the connection dialogs over the whole run. Hashed with the seed it decides how each
    // one is treated, without a draw from the generator.
    int connectionDialogs_ = 0;
    // The watch sees the same dialog every few milliseconds. This keeps its one-time reactions,
    // such as the log line and the choice of what to click, from being repeated.
    bool modalHandled_ = false;
    bool giveUp_ = false;  // Escape in the connection dialog now showing
    bool editorOpenAtStart_ = false;
    bool hangReported_ = false;
    // The watch itself sends keys and clicks, which can run event loops in which its timer fires
    // again.
    bool inWatch_ = false;
};

// ---- Set-up ----

void Monkey::MakeUnits() {
    // Each unit starts from the same sample, and then every job page gets its own random record
    // while the other pages stay as they are. The contents go to the log, so a failure can be
    // traced to the kind of record that caused it.
    const sim::Eeprom sample = sim::SampleImage();
    const struct {
        const char* name;
        // The serial numbers must differ: UnitBySerial finds the simulation behind the window's
        // session by nothing else.
        std::uint16_t serial;
        std::uint8_t firmware;
    } kinds[] = {{"A", 0x0A3F, 23}, {"B", 0x0B00, 24}, {"C", 0x0C11, 31}};
    std::string contents;
    for (const auto& kind : kinds) {
        sim::Eeprom image = sample;
        contents += std::string(kind.name) + ":";
        for (int job = 0; job < JobCount; ++job) {
            std::string what;
            const JobRecord record = AnyRecord(rng_, sample, &what);
            std::copy(record.begin(), record.end(),
                      image.begin() + (job + FirstJobPage) * PageSize);
            contents += " " + std::to_string(job + 1) + "=" + what;
        }
        contents += "; ";
        auto unit = std::make_unique<Unit>(kind.name, image);
        unit->sim.SetIdentity({kind.firmware, kind.serial, UnitKind});
        // The callbacks take the plain pointer because the owning one is moved into the vector
        // below, which would leave a captured reference to it pointing at an empty local.
        Unit* raw = unit.get();
        unit->sim.OnEepromWrite([this, raw](std::uint16_t address, std::uint8_t value) {
            OnStored(*raw, address, value);
        });
        unit->sim.OnCommand([this, raw](const std::string& line) { OnCommand(*raw, line); });
        units_.push_back(std::move(unit));
    }
    Log("slots " + contents);
    plugged_ = units_[0].get();
}

// Prepares what the file prompts can choose from: jobs of random kinds, two whole backups and
// three files that have to be refused or survived. The paths go into files_, to which later steps
// add what they save.
void Monkey::MakeFiles() {
    const sim::Eeprom sample = sim::SampleImage();
    // Registers the path and returns it, so that a file can be created in the same expression.
    // Nothing is created by this alone.
    const auto add = [this](const QString& name) {
        files_.push_back(dir_.filePath(name));
        return files_.back().toStdString();
    };
    for (int i = 0; i < 4; ++i) {
        std::string what;
        const JobRecord record = AnyRecord(rng_, sample, &what);
        SaveJobFile(add(QStringLiteral("job%1.z9j").arg(i)), record);
    }
    EepromImage image{};
    std::copy(sample.begin(), sample.end(), image.begin());
    WriteTaggedFile(add("sample.z9b"), image.data(), image.size(), BackupFileTag);
    // Replaces just the job pages, so this backup differs from the sample in its jobs and agrees
    // with it in the settings.
    for (int job = 0; job < JobCount; ++job) {
        std::string what;
        PutJob(image, job, AnyRecord(rng_, sample, &what));
    }
    WriteTaggedFile(add("mixed.z9b"), image.data(), image.size(), BackupFileTag);
    {
        // Written first as a proper job file, then one byte at offset 20 is overwritten. What
        // loads it has the right size and layout before it and must notice the damage by the
        // contents.
        QFile damaged(QString::fromStdString(add("damaged.z9j")));
        SaveJobFile(damaged.fileName().toStdString(), SampleJobOf(sample, 3));
        if (damaged.open(QIODevice::ReadWrite)) {
            damaged.seek(20);
            damaged.write("\x55", 1);
        }
        // 100 bytes of "x": neither the tag nor the length of a backup.
        QFile shortFile(QString::fromStdString(add("short.z9b")));
        if (shortFile.open(QIODevice::WriteOnly)) {
            shortFile.write(QByteArray(100, 'x'));
        }
    }
    // Registered but not written here, so a prompt can return a path to a file that does not
    // exist, as with an entry whose file was deleted.
    add("missing.z9j");
}

AttemptResult Monkey::Attempt() {
    // The window calls this from the attempt's own thread, so the lock also covers the unit's
    // cable pointer, which Watch and CableCommand read under the same lock.
    const std::lock_guard<std::mutex> lock(plugMutex_);
    Unit* unit = plugged_;
    if (unit == nullptr) {
        return std::nullopt;
    }
    // Every connection gets a new flag. Pulling the cable raises the flag of the newest one; the
    // port made with an earlier flag stays dead even after the same unit is plugged in again, as a
    // handle to a removed device does.
    auto cable = std::make_shared<std::atomic<bool>>(false);
    unit->cable = cable;
    auto port = std::make_unique<CablePort>(*unit, cable);
    Connection connection;
    connection.identity = unit->sim.Identity();
    // Taken before the port is moved into the connection, since the local pointer is empty
    // afterwards. The port object itself stays where it is, so the pointer remains good.
    connection.ticks = &port->Ticks();
    connection.port = std::move(port);
    return connection;
}

// The order matters: the backup folder and the change record are set before Start, which may
// already find a unit and write to it. A record attached later would lack those bytes, and
// CheckChangeRecord would report them.
void Monkey::StartWindow() {
    frame_ = std::make_unique<CMainFrame>([this] { return Attempt(); }, &asker_);
    asker_.owner = frame_.get();
    frame_->Bench().SetAutoBackupFolder(dir_.filePath("auto"));
    changeLog_ = std::make_shared<ChangeLog>(dir_.filePath("log").toStdString());
    frame_->Bench().SetChangeLog(changeLog_);
    frame_->Start();
    Settle();
    frame_->show();
    windowShown_ = true;
    QApplication::setActiveWindow(frame_.get());
    // Keys go to the widget with the focus, which needs an active window. Without one, the steps
    // would exercise nothing and pass.
    if (!QTest::qWaitForWindowActive(frame_.get())) {
        Fail("set-up", "the main window did not become active");
    }
    Settle();
}

void Monkey::TearDown() {
    {
        const std::lock_guard<std::mutex> lock(plugMutex_);
        // Unplugged before the window goes, so that an attempt still to come finds nothing and
        // makes no further port.
        plugged_ = nullptr;
    }
    if (frame_) {
        frame_->close();
        frame_.reset();
    }
    // Attempts still on their threads touch the units: they go first.
    QElapsedTimer waited;
    // Waits at most five seconds and keeps events running meanwhile, because an attempt may need
    // the event loop to hand over its result. The members, and with them the units, are destroyed
    // after this.
    waited.start();
    while (RunningAttempts() > 0 && waited.elapsed() < 5000) {
        QTest::qWait(5);
    }
    Settle();
}

// ---- The run ----

bool Monkey::Run() {
    MakeUnits();
    MakeFiles();
    // The watch has to run before the window starts: a connection dialog in Start blocks in its
    // own event loop, and this timer is what answers it there.
    watch_.setInterval(5);
    QObject::connect(&watch_, &QTimer::timeout, [this] { Watch(); });
    watch_.start();
    stepTime_.start();
    std::snprintf(crashContext, sizeof crashContext, "seed %u, start", seed_);
    StartWindow();
    for (step_ = 0; step_ < steps_ && !failed_; ++step_) {
        // Filled before the step, because a crash handler can no longer format anything. The step
        // count is one more than the index: a crash in step 41 is replayed with 42 steps, numbered
        // 0 to 41.
        std::snprintf(crashContext, sizeof crashContext,
                      "seed %u step %d (replay: Z9_MONKEY_SEED=%u Z9_MONKEY_STEPS=%d "
                      "Z9_MONKEY_TRACE=1)",
                      seed_, step_, seed_, step_ + 1);
        // Messages are collected over the whole run; this marks where the step's own begin. Checks
        // that judge what the window said look from here on, so that an old warning does not
        // excuse a new difference.
        stepMessages_ = messages_.size();
        stepTime_.restart();
        hangReported_ = false;
        editorOpenAtStart_ = frame_->Panel()->EditorOpen();
        Step();
        Settle();
        // Logged after the step has settled, since a message can also come from an event that the
        // step merely queued.
        for (std::size_t i = stepMessages_; i < messages_.size(); ++i) {
            Log("  said: " + messages_[i].simplified().left(140).toStdString());
        }
        std::string traffic;
        for (auto& unit : units_) {
            if (unit->commands > 0) {
                traffic += " " + unit->name + " " + std::to_string(unit->commands) + " (" +
                           std::to_string(unit->faultsHit) + " faulty)";
                unit->commands = 0;
                unit->faultsHit = 0;
            }
        }
        if (!traffic.empty()) {
            Log("  commands:" + traffic);
        }
        Log("  now: " + State());
        if (!failed_) {
            CheckAfterStep();
        }
        if (!failed_) {
            ++cleanSteps_;
        }
        // Reset after the checks and not before, because they still ask what the step aimed at and
        // what was ticked for a restore. A flag left standing would excuse writes of the next
        // step.
        aim_ = Aim::Shown;
        expectConnection_ = false;
        expectRestore_ = false;
        restoreChoice_.reset();
        wholeJob_ = false;
        readsAll_ = false;
        storedThisStep_.clear();
    }
    if (!failed_ && frame_) {
        // File > Exit: the last pass, then everything shown is on the unit.
        step_ = steps_;
        stepMessages_ = messages_.size();
        // Either way of leaving gets half the seeds. The menu item leaves the window object in
        // place, so the full set of checks still applies.
        if (Chance(0.5)) {
            Command(TextMenuExit);
            Settle();
            CheckAfterStep();
        } else {
            // The close box: a document asks first; once closed, the program ends at once,
            // writing nothing more.
            Log("close box");
            // Once the window has agreed to close it is destroyed, and with nothing left to look
            // at the change record is the one check that can still run. If it refused, say because
            // the question about unsaved changes was cancelled, it must be as usable as after any
            // step.
            if (frame_->close()) {
                frame_.reset();
                CheckChangeRecord();
            } else {
                Settle();
                CheckAfterStep();
            }
        }
    }
    watch_.stop();
    TearDown();
    return !failed_;
}

// The step number in front ties each line to its step. Steps log before they act, as far as they
// can, so the line is there when the action itself fails.
void Monkey::Log(const std::string& what) {
    const std::string line = "[" + std::to_string(step_) + "] " + what;
    history_.push_back(line);
    if (trace_) {
        std::fprintf(stderr, "monkey %u %s\n", seed_, line.c_str());
    }
}

// Keeps the first failure of a seed and drops later ones, which are often its consequences. It
// does not stop anything by itself: the caller has to return, and Run ends the loop when the step
// is over.
void Monkey::Fail(const std::string& kind, const std::string& detail) {
    if (failed_) {
        return;
    }
    failed_ = true;
    std::string text =
        "seed " + std::to_string(seed_) + " step " + std::to_string(step_) + ": " + kind + ": " +
        detail + "\n  replay: Z9_MONKEY_SEED=" + std::to_string(seed_) +
        " Z9_MONKEY_STEPS=" + std::to_string(step_ + 1) + " Z9_MONKEY_TRACE=1\n  last steps:";
    const std::size_t from = history_.size() > 40 ? history_.size() - 40 : 0;
    for (std::size_t i = from; i < history_.size(); ++i) {
        text += "\n    " + history_[i];
    }
    failures_.push_back(text);
    std::fprintf(stderr, "monkey FAILURE %s\n", text.c_str());
}

// ---- Input as a user gives it ----

QWidget* Monkey::KeyTarget() const {
    // Where a real key press would arrive: the focused widget, else the active window, else the
    // main window. It can be an editor, the panel or one of the side windows, and steps rely on
    // that to send keys to unexpected places.
    if (QWidget* focus = QApplication::focusWidget()) {
        return focus;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    return frame_.get();
}

// The target is looked up for each press, because the key before may have closed the editor or
// moved the focus.
void Monkey::Key(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = KeyTarget();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

void Monkey::Type(const QString& text) {
    // Asked again for every character: the first one can open an editor, and the rest then belong
    // in it.
    for (const QChar c : text) {
        QWidget* target = KeyTarget();
        if (c.unicode() < 0x80) {
            QTest::keyClick(target, c.toLatin1());
        } else {
            // A character no key of the test's keyboard has: its text alone, as an input
            // method gives it.
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// The point is in the coordinates of the given widget and is translated for the child that gets
// the click. Clicking the viewport directly would miss an open editor lying over the cell.
void Monkey::ClickAt(QWidget* widget, QPoint point, Qt::MouseButton button) {
    // The click lands on the deepest widget under the point, as a real one does.
    QWidget* target = widget->childAt(point);
    QPoint local = point;
    if (target != nullptr) {
        local = target->mapFrom(widget, point);
    } else {
        target = widget;
    }
    QTest::mouseClick(target, button, Qt::NoModifier, local);
}

void Monkey::Wheel(QWidget* widget, QPoint point, int delta, Qt::KeyboardModifiers modifiers) {
    QWidget* target = widget->childAt(point);
    QPoint local = point;
    if (target != nullptr) {
        local = target->mapFrom(widget, point);
    } else {
        target = widget;
    }
    // Qt counts a turn in eighths of a degree, so 120 is one notch of an ordinary wheel. The
    // position is given both in the target's coordinates and on the screen.
    QWheelEvent event(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    // Spontaneous, as from the window system: an unused turn goes on to the parents.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
}

void Monkey::ActivateFrame() {
    // A click on the main window brings it to the front first.
    if (QApplication::activeWindow() != frame_.get()) {
        QApplication::setActiveWindow(frame_.get());
    }
}

// Finds an item by its text in the menus of the menu bar, not in their submenus. The call returns
// when the command is finished, prompts and dialogs included, so whatever the step expects must be
// set before it.
void Monkey::Command(TextId item) {
    // While a file is shown the job commands name no direction.
    if (frame_->Bench().IsDocument()) {
        // The job items have other texts while a document is open. Without the translation the
        // search below would find nothing and report a missing item.
        item = item == TextMenuSaveJob   ? TextMenuSaveJobFile
               : item == TextMenuLoadJob ? TextMenuLoadJobFile
                                         : item;
    }
    const QString text = QString::fromStdString(LoadText(item));
    for (QAction* top : frame_->menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (menu == nullptr) {
            continue;
        }
        // The menu brings its items up to date as it opens.
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            // Texts are compared with their mnemonic marks, as the text table has them; the marks
            // are removed just for the log.
            if (action->text() == text) {
                Log(QString(top->text() + " > " + text).remove('&').toStdString() +
                    (action->isEnabled() ? "" : " (greyed)"));
                // Triggering a disabled action does nothing in Qt, so a greyed item is a step
                // without effect, as it is for a user.
                action->trigger();
                return;
            }
        }
    }
    // A missing item is a failure and not a silent skip; otherwise a renamed command would simply
    // drop out of the test.
    Fail("menu", "no menu item \"" + text.toStdString() + "\"");
}

// Lists the rows a user could click now: editable, and at least partly inside the viewport. It is
// empty when the canvas has not laid out this model, because the geometry would then belong to
// other rows.
std::vector<int> Monkey::VisibleEditableRows() {
    CDevezavoView* view = frame_->Panel();
    std::vector<int> rows;
    const QRect visible = view->viewport()->rect();
    const PanelModel& model = view->Model();
    if (!view->Canvas().IsLaidOut(model)) {
        return rows;
    }
    for (int row = 0; row < model.RowCount(); ++row) {
        if ((model.RowState(row) & RowStateEditable) == 0) {
            continue;
        }
        // Row rectangles are in the panel's coordinates; adding the panel's origin brings them to
        // the viewport, scrolling included.
        const QRect r =
            ToQRect(view->Canvas().Geometry().RowRect(row)).translated(view->PanelOrigin());
        if (visible.intersects(r) && !r.isEmpty()) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::string Monkey::RowName(int row) {
    const PanelModel& model = frame_->Panel()->Model();
    return "row " + std::to_string(row) + " (" + RowTitle(NameRow(model, row)) + ", type " +
           std::to_string(model.Rows()[static_cast<std::size_t>(row)].type()) + ")";
}

// One line for the log after every step: unit or document, shown job, open editor, unwritten
// notice and zoom. It merely reads the state, so logging cannot change the course of a seed.
std::string Monkey::State() {
    std::string text;
    if (frame_->Bench().IsDocument()) {
        text = "document " + QFileInfo(frame_->Bench().DocumentPath()).fileName().toStdString() +
               (frame_->Bench().IsModified() ? " *" : "");
    } else if (!frame_->Bench().Session().IsConnected()) {
        text = "not connected";
    } else if (Unit* unit = ConnectedUnit()) {
        text = "unit " + unit->name;
    } else {
        text = "an unknown unit";
    }
    UnitSession& session = frame_->Bench().Session();
    if (session.Panel() != nullptr) {
        text += ", job " + std::to_string(session.JobIndex() + 1) + " (process " +
                std::to_string(session.Panel()->ProcessCode()) + ")";
    } else {
        text += ", no job shown";
    }
    CDevezavoView* view = frame_->Panel();
    if (QWidget* editor = view->EditorWidget()) {
        text += std::string(", editor ") + editor->metaObject()->className() + " on " +
                RowName(view->EditRow());
    }
    if (frame_->Status().UnwrittenBar()->isVisibleTo(frame_.get())) {
        text += ", unwritten: " + frame_->Status().UnwrittenBar()->text().left(100).toStdString();
    }
    text += ", zoom " + std::to_string(frame_->Zoom());
    return text;
}

// ---- The steps ----

void Monkey::Step() {
    // Weights: mostly the panel and its editors, then commands, faults and the cable.
    struct Choice {
        // A step's chance is its weight over the sum of them all. The weights add up to 96, so an
        // action on the open editor, with 24, is every fourth step on average.
        int weight;
        // Null stands for a click on a cell, which needs an argument and so does not fit this
        // type.
        void (Monkey::*action)();
    };
    static const Choice choices[] = {
        {6, &Monkey::ClickTab},      {1, &Monkey::WheelTabs},     {14, nullptr},  // cell
        {3, &Monkey::HoverAndType},  {24, &Monkey::EditorAction}, {5, &Monkey::PanelKeys},
        {3, &Monkey::WheelPanel},    {6, &Monkey::UndoRedo},      {2, &Monkey::Zoom},
        {2, &Monkey::Units},         {8, &Monkey::FileCommand},   {6, &Monkey::DocumentCommand},
        {4, &Monkey::FaultCommand},  {3, &Monkey::CableCommand},  {2, &Monkey::MiscCommand},
        {2, &Monkey::MouseOddities}, {2, &Monkey::Windows},       {3, &Monkey::UnitChangesByItself},
    };
    int total = 0;
    for (const Choice& c : choices) {
        total += c.weight;
    }
    // Walks the table and subtracts the weights passed. A roll of 10 leaves 4 after the tab click
    // (6) and 3 after the tab wheel (1), which is below 14: a cell is clicked. As the roll is
    // below the total, some entry always matches.
    int roll = Pick(total);
    for (const Choice& c : choices) {
        if (roll < c.weight) {
            if (c.action == nullptr) {
                ClickCell(Chance(0.1));
            } else {
                (this->*c.action)();
            }
            return;
        }
        roll -= c.weight;
    }
}

void Monkey::ClickTab() {
    ActivateFrame();
    QTabBar* tabs = frame_->Tabs();
    if (tabs->count() == 0) {
        return;
    }
    const int tab = Pick(tabs->count());
    const QRect rect = tabs->tabRect(tab);
    // Tabs that do not fit are scrolled out of the bar, and no click can reach them. The step is
    // then spent without an action.
    if (!tabs->rect().contains(rect.center())) {
        Log("tab " + std::to_string(tab + 1) + " not in view");
        return;
    }
    Log("click tab " + std::to_string(tab + 1));
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, rect.center());
}

void Monkey::WheelTabs() {
    ActivateFrame();
    QTabBar* tabs = frame_->Tabs();
    const int delta = Chance(0.5) ? 120 : -120;
    Log("wheel on the tabs " + std::to_string(delta));
    Wheel(tabs, tabs->rect().center(), delta, Qt::NoModifier);
}

// Mostly aims at a cell that can be edited; now and then at any point of the viewport, where
// headings, gaps and fixed cells lie.
void Monkey::ClickCell(bool anyPoint) {
    ActivateFrame();
    CDevezavoView* view = frame_->Panel();
    QWidget* viewport = view->viewport();
    if (anyPoint || Chance(0.05)) {
        const QPoint point(Pick(viewport->width()), Pick(viewport->height()));
        Log("click at " + std::to_string(point.x()) + "," + std::to_string(point.y()));
        ClickAt(viewport, point);
        return;
    }
    std::vector<int> rows = VisibleEditableRows();
    if (rows.empty()) {
        Log("click: no editable cell in view");
        return;
    }
    if (Chance(0.4)) {
        // The few cells with lists, toggles and texts are visited as often as the many numbers.
        std::vector<int> special;
        for (const int row : rows) {
            switch (view->Model().Rows()[static_cast<std::size_t>(row)].type()) {
                case PT_USER_LEVEL:
                case PT_BIT:
                case PT_TEXT:
                case PT_WIRE_DIAMETER:
                case PT_MATERIAL:
                case PT_GAS:
                case PT_TIG_PROCESS:
                case PT_TIG_WIRE:
                case PT_MIG_PROCESS:
                case PT_CHAR_MODE:
                    special.push_back(row);
                    break;
                default:
                    break;
            }
        }
        // If none of these kinds is in view, the full list stays and the choice is made among all
        // editable rows.
        if (!special.empty()) {
            rows = special;
        }
    }
    const int row = rows[static_cast<std::size_t>(Pick(static_cast<int>(rows.size())))];
    // Cut to the viewport before the centre is taken, so that a row half scrolled away is clicked
    // on its visible part.
    const QRect r = ToQRect(view->Canvas().Geometry().RowRect(row))
                        .translated(view->PanelOrigin())
                        .intersected(viewport->rect());
    Log("click " + RowName(row));
    ClickAt(viewport, r.center());
}

// Types over a cell that is merely pointed at. This needs the mouse to be there first and the
// focus on the panel, so with an editor open, or with no cell to point at, it does an editor step
// instead.
void Monkey::HoverAndType() {
    ActivateFrame();
    CDevezavoView* view = frame_->Panel();
    const std::vector<int> rows = VisibleEditableRows();
    if (rows.empty() || view->EditorOpen()) {
        return EditorAction();
    }
    const int row = rows[static_cast<std::size_t>(Pick(static_cast<int>(rows.size())))];
    const QRect r = ToQRect(view->Canvas().Geometry().RowRect(row))
                        .translated(view->PanelOrigin())
                        .intersected(view->viewport()->rect());
    view->setFocus();
    QTest::mouseMove(view->viewport(), r.center());
    static const char keys[] = "5a0.-x ";
    // The size of the array includes the closing zero, hence the minus one: seven characters, the
    // space among them.
    const char key = keys[Pick(sizeof keys - 1)];
    Log("hover " + RowName(row) + ", key '" + std::string(1, key) + "'");
    QTest::keyClick(KeyTarget(), key);
}

// Acts on whatever editor is open and tells the kinds apart by their class: a list, a number with
// spin buttons, or a plain field. A new kind of editor has to be added here, or the step reports
// it as a failure.
void Monkey::EditorAction() {
    CDevezavoView* view = frame_->Panel();
    QWidget* editor = view->EditorWidget();
    if (editor == nullptr) {
        // Tab opens the next editable value.
        ActivateFrame();
        // With no focus at all the Tab key would go to the window and not to the panel.
        if (QApplication::focusWidget() == nullptr) {
            view->setFocus();
        }
        const bool back = Chance(0.3);
        Log(back ? "Shift+Tab" : "Tab");
        Key(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        return;
    }
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        ListEditorAction(list);
    } else if (auto* spin = qobject_cast<CSpinContainer*>(editor)) {
        NumberEditorKeys(spin->Field(), spin);
    } else if (auto* field = qobject_cast<QLineEdit*>(editor)) {
        NumberEditorKeys(field, nullptr);
    } else {
        Fail("editor", "an editor of an unknown kind is open");
    }
}

void Monkey::NumberEditorKeys(QLineEdit* field, QWidget* spin) {
    if (field == nullptr) {
        return;
    }
    // In the remaining fifth of the cases the keys go wherever the focus is, while the editor
    // stays open behind it.
    if (QApplication::focusWidget() != field && Chance(0.8)) {
        // Back to the editor, as a click into it would.
        ActivateFrame();
        field->setFocus();
    }
    std::string done;
    const int what = Pick(10);
    if (what < 4) {
        // Plain numbers, both decimal separators, signs, exponents, leading zeros, values far too
        // large or too long, blanks, words and characters outside ASCII. The same list serves
        // number and text fields, so each kind also gets input meant for the other.
        static const char* const texts[] = {"7.5",
                                            "12",
                                            "0",
                                            "-3",
                                            "999",
                                            "0,25",
                                            "1e3",
                                            "abc",
                                            ".5",
                                            "00012.50",
                                            "Stahl 1.0 MAG",
                                            "Kehlnaht a5 links 45 und mehr",
                                            "\u00fc\u00df\u20ac",
                                            "\u03a9\u2713",
                                            "  ",
                                            "1234567890123",
                                            "5.",
                                            "+4",
                                            "3..4",
                                            "x9"};
        const QString text = QString::fromUtf8(texts[Pick(sizeof texts / sizeof *texts)]);
        // Selecting everything first makes the text replace the value; without it the text is
        // inserted at the cursor and produces odd mixtures.
        if (Chance(0.7)) {
            Key(Qt::Key_A, Qt::ControlModifier);
        }
        Type(text);
        done = "type '" + text.toStdString() + "'";
    } else if (what < 7) {
        const int key = Chance(0.5) ? Qt::Key_Up : Qt::Key_Down;
        const int times = 1 + Pick(4);
        for (int i = 0; i < times; ++i) {
            Key(key);
        }
        done = std::string(key == Qt::Key_Up ? "Up" : "Down") + " x" + std::to_string(times);
    } else if (what == 7 && spin != nullptr) {
        const QList<QToolButton*> buttons = spin->findChildren<QToolButton*>();
        if (!buttons.isEmpty()) {
            QToolButton* button = buttons[Pick(static_cast<int>(buttons.size()))];
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
            done = "spin button " + button->objectName().toStdString() +
                   (button->arrowType() == Qt::UpArrow ? " up" : " down");
        }
    } else if (what == 7) {
        const int key = Chance(0.5) ? Qt::Key_Home : Qt::Key_End;
        Key(key);
        done = key == Qt::Key_Home ? "Home" : "End";
    } else if (what == 8) {
        Wheel(field, field->rect().center(), Chance(0.5) ? 120 : -120, Qt::NoModifier);
        done = "wheel on the field";
    } else {
        Key(Qt::Key_Backspace);
        done = "Backspace";
    }
    // How the editor is left, if at all.
    const int end = Pick(10);
    // Four in ten leave with Enter, one each with Escape, Tab and Shift+Tab. In the remaining
    // three the editor stays open, so later steps run commands, pull the cable or switch tabs with
    // an unfinished edit.
    if (end < 4) {
        Key(Qt::Key_Return);
        done += ", Enter";
    } else if (end < 5) {
        Key(Qt::Key_Escape);
        done += ", Escape";
    } else if (end < 6) {
        Key(Qt::Key_Tab);
        done += ", Tab";
    } else if (end < 7) {
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        done += ", Shift+Tab";
    }
    Log("editor: " + done);
}

void Monkey::ListEditorAction(QComboBox* list) {
    std::string done;
    const int what = Pick(8);
    if (QApplication::focusWidget() != list && Chance(0.8)) {
        ActivateFrame();
        list->setFocus();
    }
    // Arrow keys on the closed list change the choice directly, without a drop-down.
    if (what < 3) {
        const int key = Chance(0.5) ? Qt::Key_Down : Qt::Key_Up;
        const int times = 1 + Pick(3);
        for (int i = 0; i < times; ++i) {
            Key(key);
        }
        done = std::string(key == Qt::Key_Down ? "Down" : "Up") + " x" + std::to_string(times);
    } else if (what < 6) {
        // Open the drop-down (F4, Alt+Down or a click) and choose in it.
        const int how = Pick(3);
        const int count = list->count();
        if (how == 0) {
            Key(Qt::Key_F4);
            done = "F4";
        } else if (how == 1) {
            Key(Qt::Key_Down, Qt::AltModifier);
            done = "Alt+Down";
        } else {
            QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, list->rect().center());
            done = "click on the list";
        }
        // The drop-down opens through events, so it can be looked for only after they have run.
        Settle();
        QWidget* popup = QApplication::activePopupWidget();
        // Keys must open the list whatever its length. A click must do so from three items on;
        // with two or fewer it may act otherwise, as on a toggle, and no drop-down is demanded.
        const bool shouldOpen = how != 2 || count > 2;
        if (popup == nullptr && shouldOpen && count > 0 && frame_->Panel()->EditorOpen()) {
            Fail("list popup",
                 done + " on a list of " + std::to_string(count) + " items opened no drop-down");
            return;
        }
        if (popup != nullptr) {
            QAbstractItemView* view = list->view();
            const int choice = Pick(3);
            // A click on an item, a choice by keys, or Escape. The keys go to the drop-down's
            // view, which has the input while it is open. With zero presses of Down, Enter
            // confirms the item that is already current.
            if (choice == 0 && count > 0) {
                const int item = Pick(count);
                const QRect rect = view->visualRect(view->model()->index(item, 0));
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
                done += ", click item " + std::to_string(item);
            } else if (choice == 1) {
                const int times = Pick(4);
                for (int i = 0; i < times; ++i) {
                    QTest::keyClick(view, Qt::Key_Down);
                }
                QTest::keyClick(view, Qt::Key_Return);
                done += ", Down x" + std::to_string(times) + ", Enter";
            } else {
                QTest::keyClick(view, Qt::Key_Escape);
                done += ", Escape";
            }
        }
    } else if (what == 6) {
        Wheel(list, list->rect().center(), Chance(0.5) ? 120 : -120, Qt::NoModifier);
        done = "wheel on the list";
    } else {
        const int key = Chance(0.5) ? Qt::Key_Home : Qt::Key_End;
        Key(key);
        done = key == Qt::Key_Home ? "Home" : "End";
    }
    // The choice may have closed the editor, in which case there is nothing left to end. While a
    // drop-down is still open the keys would go to it, so CheckAfterStep closes that one.
    if (frame_->Panel()->EditorOpen() && QApplication::activePopupWidget() == nullptr) {
        const int end = Pick(10);
        const int type =
            frame_->Panel()->Model().Rows()[std::size_t(frame_->Panel()->EditRow())].type();
        const bool process = type == PT_MIG_PROCESS || type == PT_TIG_PROCESS;
        // With the flag set, the tenth of the cases that would press Escape in a process list
        // presses Enter instead. The draw is the same, so the seed's later steps still get the
        // same numbers.
        if (end < 4 || (end < 5 && process && HoldBackEscapeAfterProcessChoice)) {
            Key(Qt::Key_Return);
            done += ", Enter";
        } else if (end < 5) {
            Key(Qt::Key_Escape);
            done += ", Escape";
        } else if (end < 6) {
            Key(Qt::Key_Tab);
            done += ", Tab";
        }
    }
    Log("list editor: " + done);
}

void Monkey::PanelKeys() {
    ActivateFrame();
    static const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
    } keys[] = {
        {Qt::Key_Tab, Qt::NoModifier, "Tab"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
        {Qt::Key_Left, Qt::NoModifier, "Left"},
        {Qt::Key_Right, Qt::NoModifier, "Right"},
        {Qt::Key_Up, Qt::NoModifier, "Up"},
        {Qt::Key_Down, Qt::NoModifier, "Down"},
        {Qt::Key_PageDown, Qt::NoModifier, "PageDown"},
        {Qt::Key_PageUp, Qt::NoModifier, "PageUp"},
        {Qt::Key_Home, Qt::ControlModifier, "Ctrl+Home"},
        {Qt::Key_End, Qt::ControlModifier, "Ctrl+End"},
        {Qt::Key_Escape, Qt::NoModifier, "Escape"},
        {Qt::Key_Return, Qt::NoModifier, "Enter"},
        {Qt::Key_Space, Qt::NoModifier, "Space"},
        {Qt::Key_7, Qt::NoModifier, "7"},
    };
    const auto& k = keys[Pick(sizeof keys / sizeof *keys)];
    CDevezavoView* view = frame_->Panel();
    // The same restriction as in ListEditorAction, needed here too because these keys go to an
    // open editor when it has the focus.
    if (k.key == Qt::Key_Escape && HoldBackEscapeAfterProcessChoice && view->EditorOpen()) {
        const int type = view->Model().Rows()[std::size_t(view->EditRow())].type();
        if (type == PT_MIG_PROCESS || type == PT_TIG_PROCESS) {
            Log("key Escape held back in the process list");
            return;
        }
    }
    const QWidget* target = KeyTarget();
    Log(std::string("key ") + k.name + " on " + target->metaObject()->className());
    Key(k.key, k.modifiers);
}

void Monkey::WheelPanel() {
    ActivateFrame();
    CDevezavoView* view = frame_->Panel();
    QWidget* viewport = view->viewport();
    const QPoint point(Pick(viewport->width()), Pick(viewport->height()));
    // One or two notches in either direction: 120 or 240, with either sign.
    const int delta = (Chance(0.5) ? 120 : -120) * (1 + Pick(2));
    const bool ctrl = Chance(0.2);
    Log("wheel on the panel " + std::to_string(delta) + (ctrl ? " with Ctrl" : ""));
    Wheel(viewport, point, delta, ctrl ? Qt::ControlModifier : Qt::NoModifier);
}

void Monkey::UndoRedo() {
    const int what = Pick(6);
    // Values 4 and 5 use the menu and return, so the rest of the function has 0 to 3 and can use
    // it as an index into the names.
    if (what == 4 || what == 5) {
        // The items' texts name the step; found by what they do.
        QAction* action =
            what == 4 ? frame_->History().UndoAction() : frame_->History().RedoAction();
        for (QAction* top : frame_->menuBar()->actions()) {
            if (top->menu() != nullptr) {
                emit top->menu()->aboutToShow();
            }
        }
        Log(std::string(what == 4 ? "Edit > Undo" : "Edit > Redo") +
            (action->isEnabled() ? "" : " (greyed)"));
        action->trigger();
        return;
    }
    // Otherwise the shortcut goes to whatever has the focus, which may be a field with an undo of
    // its own or another window.
    if (Chance(0.7)) {
        ActivateFrame();
    }
    static const char* const names[] = {"Ctrl+Z", "Ctrl+Z", "Ctrl+Y", "Ctrl+Shift+Z"};
    Log(std::string(names[what]) + " on " + KeyTarget()->metaObject()->className());
    if (what < 2) {
        Key(Qt::Key_Z, Qt::ControlModifier);
    } else if (what == 2) {
        Key(Qt::Key_Y, Qt::ControlModifier);
    } else {
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    }
}

void Monkey::Zoom() {
    ActivateFrame();
    const int what = Pick(5);
    if (what < 2) {
        Log("Ctrl++");
        QTest::keySequence(KeyTarget(), QKeySequence(QKeySequence::ZoomIn));
    } else if (what < 4) {
        Log("Ctrl+-");
        QTest::keySequence(KeyTarget(), QKeySequence(QKeySequence::ZoomOut));
    } else {
        Log("Ctrl+0");
        Key(Qt::Key_0, Qt::ControlModifier);
    }
}

void Monkey::Units() {
    Command(Chance(0.5) ? TextMenuMetric : TextMenuImperial);
}

// Despite the name the file need not exist: the list also has a path that was not written, and two
// spellings of every name a save was given.
QString Monkey::AnyExistingFile() {
    return files_.empty() ? QString() : files_[static_cast<std::size_t>(Pick(int(files_.size())))];
}

QString Monkey::CraftedBackup() {
    // The unit as it is, a few bytes changed here and there (also in its settings), or another
    // unit's contents.
    Unit* unit = ConnectedUnit();
    if (unit == nullptr) {
        unit = units_[static_cast<std::size_t>(Pick(int(units_.size())))].get();
    }
    EepromImage image{};
    // In 15 of 100 cases the contents are drawn from any of the three units, which can be the
    // connected one again.
    const Unit* from = Chance(0.15) ? units_[static_cast<std::size_t>(Pick(3))].get() : unit;
    std::copy(from->sim.Memory().begin(), from->sim.Memory().end(), image.begin());
    // At most 11 bytes change, anywhere in the memory. With none changed the backup equals the
    // unit, and the window has to cope with a restore that has nothing to do.
    for (int i = Pick(12); i > 0; --i) {
        image[static_cast<std::size_t>(Pick(EepromSize))] = static_cast<std::uint8_t>(rng_());
    }
    const QString path = dir_.filePath(QStringLiteral("restore%1.z9b").arg(++fileCounter_));
    WriteTaggedFile(path.toStdString(), image.data(), image.size(), BackupFileTag);
    files_.push_back(path);
    return path;
}

// Stands in for the system's file dialog; an empty path means cancelled. Saving goes to an
// impossible folder in one of ten cases, over a known file in two, and to a new name in the rest.
// A backup to load is mostly made to order, so that it differs from the unit in a few places.
QString Monkey::ChooseFile(FileChoice choice) {
    QString path;
    if (Chance(0.08)) {
        path = QString();  // cancelled
    } else if (choice == FileChoice::SaveJob || choice == FileChoice::SaveBackup ||
               choice == FileChoice::SaveSheet) {
        const int how = Pick(10);
        if (how == 0) {
            path = dir_.filePath("no/such/folder/x.z9j");
        } else if (how < 3) {
            path = AnyExistingFile();  // replace one
        } else {
            static const char* const names[] = {"saved", "Stahl 1.0 MAG", "job.z9j", "unit.z9b"};
            path =
                dir_.filePath(QString::fromUtf8(names[Pick(4)]) + QString::number(++fileCounter_));
        }
        if (!path.isEmpty()) {
            // The name is kept both as given and with an extension, since the window may add one
            // when saving. One of the two may not exist, which later serves as a missing file.
            files_.push_back(path);
            const QString ext =
                choice == FileChoice::SaveBackup ? QStringLiteral(".z9b") : QStringLiteral(".z9j");
            files_.push_back(path + ext);
        }
    } else if (choice == FileChoice::LoadBackup && Chance(0.6)) {
        path = CraftedBackup();
    } else {
        path = AnyExistingFile();
        if (HoldBackReopenModifiedDocument && choice == FileChoice::OpenDocument &&
            frame_->Bench().IsModified() &&
            QFileInfo(path).absoluteFilePath() == frame_->Bench().DocumentPath()) {
            path = dir_.filePath("sample.z9b");
            if (QFileInfo(path).absoluteFilePath() == frame_->Bench().DocumentPath()) {
                path = dir_.filePath("job0.z9j");
            }
        }
    }
    // Remembered for the checks: NoteComparison reads the compared file by it, and
    // CheckVerifiedClaims the restored one.
    lastChosen_ = path;
    Log("  file: " +
        (path.isEmpty() ? std::string("(cancelled)") : QFileInfo(path).fileName().toStdString()));
    return path;
}

// One of the commands that move jobs or whole memories between unit and files. The flags are set
// before the command, because its writes reach OnStored while Command is still running.
void Monkey::FileCommand() {
    const int what = Pick(11);
    switch (what) {
        case 9:
            // Whole jobs the user chose to move: a slot's bytes replaced, not written over.
            wholeJob_ = true;
            Command(Chance(0.5) ? TextMenuCopyToSlot : TextMenuSwapJobs);
            break;
        case 10:
            wholeJob_ = true;
            Command(TextMenuClearSlot);
            break;
        case 0:
            Command(TextMenuSaveJob);
            break;
        case 1:
        case 2:
            wholeJob_ = true;
            Command(TextMenuLoadJob);
            break;
        case 3:
            // Keeps the unit from changing a byte in the middle of this step: a backup would
            // correctly hold the byte as it was read and yet differ from the unit at the check.
            readsAll_ = true;
            Command(TextMenuBackup);
            break;
        case 4:
        case 5:
            aim_ = Aim::Restore;
            expectRestore_ = true;
            // One restore in five is cancelled, at an address anywhere in the memory. It has no
            // effect when the restore does not reach that address while writing.
            cancelRestoreAt_ = Chance(0.2) ? Pick(EepromSize) : -1;
            Command(TextMenuRestore);
            break;
        case 6:
            // Cleared so that a path from an earlier prompt is not taken for this command's. It
            // stays empty when the item is greyed and no prompt comes.
            lastChosen_.clear();
            Command(TextMenuCompareFile);
            NoteComparison(true);
            break;
        case 7:
            if (QDialog* window = frame_->Comparison().Window(); window && window->isVisible()) {
                const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
                if (!buttons.isEmpty()) {
                    Log("comparison: click " + buttons.front()->text().toStdString());
                    QTest::mouseClick(buttons.front(), Qt::LeftButton);
                    break;
                }
            }
            lastChosen_.clear();
            Command(TextMenuCompareFile);
            NoteComparison(true);
            break;
        default:
            Command(TextMenuExportSheet);
            break;
    }
}

// With no document open this mostly falls back to the file commands, and otherwise presses Ctrl+O
// or, less often, Ctrl+S, which has to be harmless then.
void Monkey::DocumentCommand() {
    if (!frame_->Bench().IsDocument()) {
        if (Chance(0.6)) {
            return FileCommand();
        }
        if (Chance(0.7)) {
            Log("File > Open (Ctrl+O)");
            ActivateFrame();
            QTest::keySequence(KeyTarget(), QKeySequence(QKeySequence::Open));
        } else {
            Log("File > Save (Ctrl+S) without a document");
            ActivateFrame();
            QTest::keySequence(KeyTarget(), QKeySequence(QKeySequence::Save));
        }
        return;
    }
    const int what = Pick(12);
    switch (what) {
        // Five of the twelve numbers connect to the unit again. Without this weight a run would
        // stay with its first document for long stretches and the unit would hardly be used.
        case 8:
        case 9:
        case 10:
        case 11:
        case 3:
            expectConnection_ = true;
            Command(TextMenuConnectToUnit);
            break;
        case 0:
        case 1:
            Log("File > Save (Ctrl+S)");
            ActivateFrame();
            QTest::keySequence(KeyTarget(), QKeySequence(QKeySequence::Save));
            break;
        case 2:
            Command(TextMenuSaveAs);
            break;
        case 4:
            aim_ = Aim::DocumentToUnit;
            // A document has no connection of its own, so the command has to look for the unit.
            // The watch then accepts the connection dialog, which it would otherwise report.
            expectConnection_ = true;
            expectRestore_ = true;
            cancelRestoreAt_ = Chance(0.2) ? Pick(EepromSize) : -1;
            Command(TextMenuWriteToUnit);
            break;
        case 5:
            aim_ = Aim::JobToSlot;
            // Back to "no slot" until the prompt is answered: a byte stored before the user chose
            // a slot is a failure.
            aimSlot_ = 0;
            expectConnection_ = true;
            Command(TextMenuWriteJobToUnit);
            break;
        case 6:
            expectConnection_ = true;
            Command(TextMenuCompareUnit);
            NoteComparison(false);
            break;
        default:  // 7
            Log("File > Open (Ctrl+O) over a document");
            ActivateFrame();
            QTest::keySequence(KeyTarget(), QKeySequence(QKeySequence::Open));
            break;
    }
}

// Makes one unit unreliable, or all of them reliable again. The faults stay on over the following
// steps, and a second call may give another unit a plan of its own.
void Monkey::FaultCommand() {
    Unit* unit = ConnectedUnit();
    if (unit == nullptr) {
        unit = units_[0].get();
    }
    if (faultsOn_ && Chance(0.5)) {
        for (auto& u : units_) {
            u->sim.SetFaults({});
        }
        faultsOn_ = false;
        Log("faults off");
        return;
    }
    // Each command's faults come from the seed and the command's number: the same in a replay.
    const std::uint32_t plan = Mix(seed_, static_cast<std::uint32_t>(rng_()));
    // Chance yields true or false, which counts as 1 or 0 here: the rate is 0.05, or 0.20 in three
    // of ten such cases. The rate for forgotten writes is built the same way, as 0.03 or 0.13.
    const double drop = Chance(0.5) ? 0.05 + 0.15 * Chance(0.3) : 0;
    const double corrupt = Chance(0.3) ? 0.05 : 0;
    const double late = Chance(0.3) ? 0.05 : 0;
    const double forget = Chance(0.3) ? 0.03 + 0.1 * Chance(0.3) : 0;
    const double delay = Chance(0.3) ? 0.05 : 0;
    const std::uint32_t delayMs = 150 + static_cast<std::uint32_t>(Pick(600));
    sim::Faults faults;
    faults.spareIdentify = Chance(0.3);
    // Everything is captured by value, since the function runs long after this step has returned.
    faults.choose = [plan, drop, corrupt, late, forget, delay, delayMs](unsigned k) {
        // Turns the command's number into a value from 0 up to but not including 1. The salt gives
        // every kind of fault a number of its own, so they strike independently: a hash whose
        // remainder is 412 gives 0.0412, which is below 0.05 and drops the answer.
        const auto roll = [plan, k](unsigned salt) {
            return (Mix(plan ^ salt, k) % 10000) / 10000.0;
        };
        sim::CommandFaults f;
        f.drop = roll(1) < drop;
        f.corrupt = roll(2) < corrupt;
        f.lateByte = roll(3) < late;
        f.forget = roll(4) < forget;
        f.delayMs = roll(5) < delay ? delayMs : 0;
        return f;
    };
    unit->sim.SetFaults(faults);
    faultsOn_ = true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "faults on %s: drop %.2f corrupt %.2f late byte %.2f forget %.2f delay %.2f "
                  "(%u ms)%s",
                  unit->name.c_str(), drop, corrupt, late, forget, delay, delayMs,
                  faults.spareIdentify ? ", identify spared" : "");
    Log(text);
}

void Monkey::CableCommand() {
    const std::lock_guard<std::mutex> lock(plugMutex_);
    const int what = Pick(4);
    // Changes what the next attempt will find and leaves the present connection as it is. It is
    // also what gets a run going again after the cable was left without a unit.
    if (what == 0 || plugged_ == nullptr) {
        // Plug a unit in (the one before, or another).
        plugged_ = units_[static_cast<std::size_t>(Pick(int(units_.size())))].get();
        Log("plug in unit " + plugged_->name);
        return;
    }
    // Pull the cable; what is plugged in next: the same unit, another, or none.
    for (auto& unit : units_) {
        // Raises the flag of each unit's newest connection. The window learns of it when its next
        // transfer fails, not here.
        if (unit->cable) {
            unit->cable->store(true);
        }
    }
    // 0 to 2 choose a unit by its index and 3 means none, so the numbers depend on MakeUnits
    // making exactly three.
    const int next = Pick(4);
    Unit* before = plugged_;
    plugged_ = next == 3 ? nullptr : units_[static_cast<std::size_t>(next)].get();
    Log("pull the cable of unit " + before->name + ", then " +
        (plugged_ ? "unit " + plugged_->name : std::string("none")));
}

// Offers the way back that a lost unit needs: with the Connect button in view, three of the five
// cases press it. With the unit connected they click a cell instead.
void Monkey::MiscCommand() {
    const int what = Pick(5);
    if (what == 0 && frame_->Status().ConnectButton()->isVisible()) {
        Log("click Connect");
        QTest::mouseClick(frame_->Status().ConnectButton(), Qt::LeftButton);
        return;
    }
    if (what == 1) {
        Command(TextMenuChanges);
        Settle();
        // Left open in three of ten cases, so that later steps run with the window beside the main
        // one and Windows finds something to act on.
        if (ChangesWindow* window = frame_->History().Changes(); window != nullptr && Chance(0.7)) {
            window->close();
        }
        return;
    }
    if (what == 2) {
        Log("click the main window");
        QApplication::setActiveWindow(frame_.get());
        return;
    }
    if (frame_->Status().ConnectButton()->isVisible()) {
        Log("click Connect");
        QTest::mouseClick(frame_->Status().ConnectButton(), Qt::LeftButton);
        return;
    }
    ClickCell(false);
}

// Plays the unit's own panel or another program. The change comes at once or, in three of ten
// cases with a job shown, is put off until a pass is under way, where OnCommand carries it out.
void Monkey::UnitChangesByItself() {
    Unit* unit = ConnectedUnit();
    if (unit == nullptr) {
        const std::lock_guard<std::mutex> lock(plugMutex_);
        unit = plugged_;
    }
    if (unit == nullptr) {
        return;
    }
    const UnitSession& session = frame_->Bench().Session();
    const bool shown = unit == ConnectedUnit() && session.Panel() != nullptr;
    if (shown && Chance(0.3)) {
        // Stays armed over the following steps until a fitting write comes along.
        ownChangeArmed_ = true;
        Log("unit " + unit->name + " will change a byte by itself during the next pass");
        return;
    }
    // With a job shown, six in ten changes go to its page, where the panel must follow; the others
    // go to any job, which the window may not have read yet.
    const int page =
        shown && Chance(0.6) ? FirstJobPage + session.JobIndex() : FirstJobPage + Pick(JobCount);
    ChangeByItself(*unit, page);
}

// The unit sets a letter of a job's texts by itself, where the tool's view is in step with it:
// a byte the rules never touch, that no unwritten change of the user's and no earlier change
// of the unit's holds, and that the step has not stored.
bool Monkey::ChangeByItself(Unit& unit, int page) {
    const unsigned address = static_cast<unsigned>(page * PageSize + job::TextLine1 +
                                                   Pick(job::TextLineLength * job::TextLineCount));
    const std::uint8_t before = unit.sim.Memory()[address];
    // The letter must differ from the present one, or there would be no change to detect. On a
    // match the next letter is taken, and "a" after "z".
    std::uint8_t after = static_cast<std::uint8_t>('a' + Pick(26));
    if (after == before) {
        after = after == 'z' ? 'a' : static_cast<std::uint8_t>(after + 1);
    }
    const auto same = [&](const OwnChange& c) { return c.unit == &unit && c.address == address; };
    if (std::any_of(ownChanges_.begin(), ownChanges_.end(), same) ||
        std::find(storedThisStep_.begin(), storedThisStep_.end(), address) !=
            storedThisStep_.end()) {
        return false;
    }
    const int job = page - FirstJobPage;
    const std::size_t offset = address % PageSize;
    const UnitSession& session = frame_->Bench().Session();
    // For the shown job both the panel and the page the session read last must hold the present
    // byte. If they differ, the user has an unwritten change there or the session's view is out of
    // date, and no check could say whose value should win.
    if (&unit == ConnectedUnit() && session.Panel() != nullptr && session.JobIndex() == job &&
        (session.Panel()->Record()[offset] != before || session.UnitPage()[offset] != before)) {
        return false;
    }
    // Tries the change on a separate model first. If the rules would correct the byte on loading,
    // the tool would be right to write there, so such a change is not made.
    JobRecord changed = SampleJobOf(unit.sim.Memory(), job);
    changed[offset] = after;
    PanelModel loaded;
    loaded.LoadRecord(&changed);
    if (loaded.Record()[offset] != after) {
        return false;
    }
    // Set directly in the memory and in the shadow as well. The change is therefore not counted
    // among the stored bytes, which the tool's record must contain, and the next real store still
    // sees the right old value.
    unit.sim.Memory()[address] = after;
    unit.shadow[address] = after;
    ownChanges_.push_back({&unit, address, before, after});
    Log("  unit " + unit.name + " sets " + Hex(address, 4) + ":" + Hex(before, 2) + ">" +
        Hex(after, 2) + " by itself (job " + std::to_string(job + 1) + ")");
    return true;
}

// Gestures that are not meant to edit anything in the usual way: double click, right click,
// dragging and mere movement, on a cell or at any point. They must not leave an editor, the hover
// frame or the model in a state of its own.
void Monkey::MouseOddities() {
    ActivateFrame();
    CDevezavoView* view = frame_->Panel();
    QWidget* viewport = view->viewport();
    const std::vector<int> rows = VisibleEditableRows();
    QPoint point(Pick(viewport->width()), Pick(viewport->height()));
    std::string where = "at " + std::to_string(point.x()) + "," + std::to_string(point.y());
    if (!rows.empty() && Chance(0.7)) {
        const int row = rows[static_cast<std::size_t>(Pick(static_cast<int>(rows.size())))];
        point = ToQRect(view->Canvas().Geometry().RowRect(row))
                    .translated(view->PanelOrigin())
                    .intersected(viewport->rect())
                    .center();
        where = RowName(row);
    }
    QWidget* target = viewport->childAt(point);
    const QPoint local = target != nullptr ? target->mapFrom(viewport, point) : point;
    if (target == nullptr) {
        target = viewport;
    }
    switch (Pick(4)) {
        case 0:
            Log("double click " + where);
            QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, local);
            break;
        case 1:
            Log("right click " + where);
            QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, local);
            break;
        case 2: {
            // Drag the panel, as far as it scrolls.
            const QPoint to = local + QPoint(Pick(200) - 100, Pick(200) - 100);
            Log("drag " + where + " by " + std::to_string(to.x() - local.x()) + "," +
                std::to_string(to.y() - local.y()));
            QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, local);
            // A movement with the left button held: no button causes the event, but the left one
            // is among those pressed. The panel can tell a drag from plain movement just by that.
            QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(target->mapToGlobal(to)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QSpontaneKeyEvent::setSpontaneous(&move);
            qApp->notify(target, &move);
            if (target != nullptr) {
                QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, to);
            }
            break;
        }
        default:
            Log("move the mouse over " + where);
            QTest::mouseMove(target, local);
            break;
    }
}

// Works on what lies beside the panel: recent files, sheets, the list of changes and the
// comparison. When the window it wants is not open, it opens it or falls back to MiscCommand.
void Monkey::Windows() {
    const int what = Pick(6);
    if (what == 0) {
        // File > Recent Files: one of them.
        for (QAction* top : frame_->menuBar()->actions()) {
            QMenu* menu = top->menu();
            if (menu == nullptr) {
                continue;
            }
            for (QAction* item : menu->actions()) {
                if (item->menu() == nullptr) {
                    continue;
                }
                // The submenu fills itself as it opens, so its entries are asked for after this
                // signal. The first submenu found in the menu bar is taken for the recent files.
                emit item->menu()->aboutToShow();
                const QList<QAction*> recent = item->menu()->actions();
                if (recent.isEmpty() || !item->menu()->isEnabled()) {
                    Log("File > Recent Files (none)");
                    return;
                }
                QAction* chosen = recent[Pick(static_cast<int>(recent.size()))];
                if (HoldBackReopenModifiedDocument && frame_->Bench().IsModified() &&
                    chosen->text().endsWith(frame_->Bench().DocumentPath())) {
                    Log("File > Recent Files: not the open document");
                    return;
                }
                Log("File > Recent Files > " + chosen->text().toStdString());
                chosen->trigger();
                return;
            }
        }
        return;
    }
    if (what == 1) {
        Command(TextMenuPrintSheet);
        return;
    }
    if (what == 2) {
        Command(TextMenuExportSheet);
        return;
    }
    if (what == 3) {
        ChangesWindow* window = frame_->History().Changes();
        if (window == nullptr || !window->isVisible()) {
            Command(TextMenuChanges);
            return;
        }
        const int act = Pick(3);
        if (act == 0) {
            const int job = Pick(window->JobFilter()->count());
            Log("changes: filter " + window->JobFilter()->itemText(job).toStdString());
            // Set directly and not by the mouse; the window gets the same signal of a changed
            // index either way.
            window->JobFilter()->setCurrentIndex(job);
        } else if (act == 1) {
            Log("changes: Export CSV");
            // The system's dialog would ask before replacing a file; a record written over the
            // open document's own file is the user's choice, not the window's fault.
            window->chooseFile = [this](const QString&) {
                const QString path = ChooseFile(FileChoice::SaveJob);
                return QFileInfo(path).absoluteFilePath() == frame_->Bench().DocumentPath()
                           ? dir_.filePath(QStringLiteral("changes%1.csv").arg(++fileCounter_))
                           : path;
            };
            // Either separator, or the question cancelled.
            window->chooseSeparator = [this](char proposed) -> std::optional<char> {
                const int answer = Pick(3);
                Log(std::string("  separator: ") + (answer == 0   ? "cancel"
                                                    : answer == 1 ? "as proposed"
                                                                  : "the other"));
                if (answer == 0) {
                    return std::nullopt;
                }
                return answer == 1 ? proposed : (proposed == ';' ? ',' : ';');
            };
            window->ExportCsv();
        } else {
            Log("changes: close");
            window->close();
        }
        return;
    }
    QDialog* comparison = frame_->Comparison().Window();
    if (comparison == nullptr || !comparison->isVisible()) {
        return MiscCommand();
    }
    const QList<QRadioButton*> radios = comparison->findChildren<QRadioButton*>();
    if (what == 4 && !radios.isEmpty()) {
        QRadioButton* radio = radios[Pick(static_cast<int>(radios.size()))];
        Log("comparison: click " + radio->text().toStdString());
        // Clicked near the left edge, where the round mark is. The middle of a wide button may lie
        // beyond its text and hit nothing.
        QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(4, radio->height() / 2));
        return;
    }
    Log("comparison: Escape");
    QApplication::setActiveWindow(comparison);
    QTest::keyClick(comparison, Qt::Key_Escape);
}

// Keeps the monkey's own idea of what is being compared, for CheckComparison. It reads the file
// itself and does not ask the window, since a check against the window's copy would prove nothing.
void Monkey::NoteComparison(bool fromFile) {
    QDialog* window = frame_->Comparison().Window();
    // Refused (a file that cannot be used, a unit that did not answer) is said as a failed load.
    bool said = false;
    for (std::size_t i = stepMessages_; i < messages_.size(); ++i) {
        said |= messages_[i].startsWith(QString::fromStdString(LoadText(TextLoadFailed)));
    }
    // No window, no comparison: whatever was known before is dropped.
    if (window == nullptr || !window->isVisible()) {
        comparison_.reset();
        return;
    }
    if (!fromFile) {
        // The unit's pages as read for it: not known here.
        if (!said) {
            // A new comparison with a unit replaced the old one, and its contents are unknown
            // here, so CheckComparison pauses until the next file. If the command was refused, the
            // earlier comparison is still the one shown.
            comparison_.reset();
        }
        return;
    }
    if (said || lastChosen_.isEmpty()) {
        return;  // refused or cancelled: the comparison before goes on
    }
    DocumentFile file;
    if (OpenDocumentFile(lastChosen_.toStdString(), file) == FileCheck::Ok) {
        comparison_ = file.image;
        comparisonOneJob_ = file.kind == DocumentKind::Job;
    } else {
        comparison_.reset();
    }
}

// ---- The checks ----

Unit* Monkey::UnitBySerial(unsigned serial) {
    for (auto& unit : units_) {
        if (unit->sim.Identity().serial == serial) {
            return unit.get();
        }
    }
    return nullptr;
}

// Records the unit's memory at the moment of the confirmation. CheckVerifiedClaims later builds
// from it, the file and the ticks what the unit should hold, and by then the writing has replaced
// the original.
void Monkey::NoteRestoreChoice(const std::vector<bool>& ticked) {
    Unit* unit = nullptr;
    // While a document is open ConnectedUnit gives nothing, so the unit on the cable is taken
    // instead.
    if (aim_ == Aim::DocumentToUnit) {
        const std::lock_guard<std::mutex> lock(plugMutex_);
        unit = plugged_;
    } else if (aim_ == Aim::Restore) {
        unit = ConnectedUnit();
    }
    if (unit != nullptr) {
        EepromImage before{};
        std::copy(unit->sim.Memory().begin(), unit->sim.Memory().end(), before.begin());
        restoreChoice_.emplace(before, ticked);
    }
}

// The simulation behind the window's session. Null while a document is open, while not connected
// or once the window is gone; callers must expect each of these. Being connected is the session's
// belief and can outlast a pulled cable.
Unit* Monkey::ConnectedUnit() {
    if (!frame_ || frame_->Bench().IsDocument() || !frame_->Bench().Session().IsConnected()) {
        return nullptr;
    }
    return UnitBySerial(frame_->Bench().Session().Identity().serial);
}

// Called by the simulation for each byte that reaches the memory, while the command is still being
// answered. It therefore judges the write by the state of the window at that very moment, which
// the checks after the step could no longer see.
void Monkey::OnStored(Unit& unit, std::uint16_t address, std::uint8_t value) {
    const std::uint8_t old = unit.shadow[address];
    unit.shadow[address] = value;
    unit.lastStored = 0;
    if (old != value) {
        // Address, old and new byte in one number: 41 to 42 at 0123 gives 0x01234142.
        // CheckChangeRecord packs the recorded changes the same way. Writing the value already
        // there changes nothing and is not counted.
        const unsigned key = unsigned{address} << 16 | unsigned{old} << 8 | value;
        ++unit.stored[key];
        unit.lastStored = key;
    }
    storedThisStep_.push_back(address);
    CheckOwnChangeWrite(unit, address, value);
    if (!frame_) {
        return;
    }
    // Where the byte may go: a restore anywhere, a job into its chosen slot, else only into
    // the shown job's page of the unit the window works with.
    const int page = address / PageSize;
    const std::string where = "unit " + unit.name + " stored " + Hex(address, 4) + ":" +
                              Hex(old, 2) + ">" + Hex(value, 2) + " (page " + std::to_string(page) +
                              ")";
    // The aims are tested before the question of an open document, because writing a document to
    // the unit happens with that document still open.
    if (aim_ == Aim::Restore || aim_ == Aim::DocumentToUnit) {
        return;
    }
    if (aim_ == Aim::JobToSlot) {
        if (aimSlot_ >= 1 && page == FirstJobPage + aimSlot_ - 1) {
            return;
        }
        Fail("write outside its aim",
             where + ", but the job goes to slot " + std::to_string(aimSlot_));
        return;
    }
    if (frame_->Bench().IsDocument()) {
        Fail("write outside its aim", where + " while a document is open");
        return;
    }
    UnitSession& session = frame_->Bench().Session();
    // Compared by serial number and not by page alone: after an exchange of units the same page
    // exists in the new one, and an unwritten edit must not end up there.
    if (session.Identity().serial != unit.sim.Identity().serial) {
        Fail("write to another unit",
             where + ", but the window works with S/N " + Hex(session.Identity().serial, 4));
        return;
    }
    if (page != FirstJobPage + session.JobIndex()) {
        Fail("write outside the shown page",
             where + ", but the shown job is " + std::to_string(session.JobIndex() + 1));
    }
}

// A write over a byte the unit changed by itself: the user's value (a change of the user's wins)
// or what a restore or a job load aimed there, never the unit's old value.
void Monkey::CheckOwnChangeWrite(Unit& unit, unsigned address, std::uint8_t value) {
    // Any write to the byte ends the watch over it, whichever value it brings, since from then on
    // the content is the tool's again.
    for (auto it = ownChanges_.begin(); it != ownChanges_.end();) {
        if (it->unit != &unit || it->address != address) {
            ++it;
            continue;
        }
        // Bringing back the old value is wrong only for an ordinary edit. A restore, a document or
        // a whole job may rightly contain that very byte.
        if (frame_ && value == it->before && aim_ == Aim::Shown && !wholeJob_) {
            Fail("the unit's own change written over",
                 "unit " + unit.name + " set " + Hex(address, 4) + " to " + Hex(it->after, 2) +
                     " by itself; the window wrote the old " + Hex(value, 2) +
                     " back, though the user did not change that byte");
        }
        it = ownChanges_.erase(it);
    }
}

// Called for every request with its text and any marks of faults. For a write it uses what
// OnStored left in lastStored for the same request.
void Monkey::OnCommand(Unit& unit, const std::string& line) {
    ++unit.commands;
    // The simulation marks a command that met a fault with an exclamation mark after a blank.
    if (line.find(" !") != std::string::npos) {
        ++unit.faultsHit;
    }
    // A write whose answer did not come back cleanly: the unit has the byte, the tool
    // does not know it.
    if (line.rfind("WREE", 0) == 0 && unit.lastStored != 0 &&
        (line.find("!drop") != std::string::npos || line.find("!corrupt") != std::string::npos ||
         line.find("!late") != std::string::npos || line.find("!delay") != std::string::npos)) {
        ++unit.answerLost[unit.lastStored];
    }
    unit.lastStored = 0;
    // In the middle of a pass of the shown job: after one of its writes, before its confirming
    // read. A restore or a backup in the step would rightly find the unit as it was when read.
    if (ownChangeArmed_ && line.rfind("WREE", 0) == 0 && aim_ == Aim::Shown && !wholeJob_ &&
        !readsAll_ && frame_ && &unit == ConnectedUnit() &&
        frame_->Bench().Session().Panel() != nullptr) {
        // The address stands as four hexadecimal digits after "WREE" and one blank: from "WREE
        // 0123" comes 0x0123.
        const unsigned address = std::stoul(line.substr(5, 4), nullptr, 16);
        if (static_cast<int>(address / PageSize) ==
            FirstJobPage + frame_->Bench().Session().JobIndex()) {
            // Disarmed before the change is tried, so a change that ChangeByItself refuses is not
            // tried again on the next write.
            ownChangeArmed_ = false;
            ChangeByItself(unit, static_cast<int>(address / PageSize));
        }
    }
}

// The user in front of a dialog. Commands and dialogs block the step in event loops of their own,
// and this timer's calls inside those loops keep the run moving. It also notices a step that
// hangs, provided some event loop is still running.
void Monkey::Watch() {
    if (inWatch_ || !frame_) {
        return;
    }
    inWatch_ = true;
    // Clears the flag on every way out of the function. If one return forgot it, the watch would
    // stay silent and the next dialog would block the run for good.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{inWatch_};
    if (!hangReported_ && stepTime_.elapsed() > StepLimitMs) {
        hangReported_ = true;
        Fail("hang", "the step has run for " + std::to_string(StepLimitMs / 1000) + " s");
        // Broken off: nothing answers any more, so every wait ends.
        const std::lock_guard<std::mutex> lock(plugMutex_);
        // Leaves the waiting code with nothing to find and no faults to wait for, so that
        // connection dialogs are left with Escape on a later tick.
        plugged_ = nullptr;
        for (auto& unit : units_) {
            unit->sim.SetFaults({});
        }
    }
    // A drop-down over a dialog takes the keys first, so Escape has to close it before the dialog
    // can get any.
    if (QWidget* popup = QApplication::activePopupWidget();
        popup != nullptr && QApplication::activeModalWidget() != nullptr) {
        QTest::keyClick(popup, Qt::Key_Escape);
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
        lastModal_ = nullptr;
        return;
    }
    if (modal != lastModal_) {
        lastModal_ = modal;
        modalTime_.restart();
        modalHandled_ = false;
    }
    Unit* plugged = nullptr;
    // Whether a connection dialog has a reason: the session already knows that it has no unit, or
    // the cable of its unit is pulled and it has just noticed.
    bool lost = !frame_->Bench().IsDocument() && !frame_->Bench().Session().IsConnected();
    {
        const std::lock_guard<std::mutex> lock(plugMutex_);
        plugged = plugged_;
        if (Unit* unit = UnitBySerial(frame_->Bench().Session().Identity().serial)) {
            lost |= unit->cable && unit->cable->load();
        }
    }
    if (auto* dialog = qobject_cast<ConnectionDialog*>(modal)) {
        if (!modalHandled_) {
            modalHandled_ = true;
            ++connectionDialogs_;
            Log("  connection dialog; the attempt finds " +
                (plugged ? "unit " + plugged->name : std::string("none")));
            if (frame_->Bench().IsDocument() && !expectConnection_) {
                Fail("connection dialog over a document",
                     "a document opened while a command still waited for the unit, and the "
                     "command goes on asking for it");
            } else if (!lost && !faultsOn_ && !expectConnection_) {
                Fail("unexpected connection dialog",
                     "the connection dialog runs though the unit is plugged in and answers");
            }
            // The dialog belongs over the window the user works in; a vanished main window would
            // leave the dialog standing alone.
            if (windowShown_ && !frame_->isVisible()) {
                Fail("hidden window", "the main window is hidden while the connection dialog runs");
            }
            // Hashed from the seed and the dialog's number and not drawn from the generator: the
            // watch runs by wall time, and a draw here could fall between different draws in a
            // replay.
            const std::uint32_t choice = Mix(seed_, static_cast<std::uint32_t>(connectionDialogs_));
            // One dialog in five gets Enter first, sent to its focused widget. Enter must neither
            // run Abort nor close the dialog while no unit has answered.
            if (choice % 5 == 0) {
                QWidget* focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
                Log(std::string("  Enter in the connection dialog on ") +
                    focus->metaObject()->className());
                QTest::keyClick(focus, Qt::Key_Return);
                if (abortCalled.load()) {
                    Fail("Enter aborts", "Enter in the connection dialog ended the program");
                }
                if (!dialog->isVisible()) {
                    Fail("Enter leaves the connection dialog",
                         "Enter in the connection dialog closed it without a unit");
                    return;
                }
            }
            // Sometimes the user leaves although a unit is there. A number such as 3, 10 or 17 has
            // the remainder 3 by 7 and chooses this.
            giveUp_ = plugged != nullptr && choice % 7 == 3;
            if (giveUp_) {
                Log("  Escape in the connection dialog, though a unit is there");
            }
            if (choice % 5 == 1 && plugged == nullptr && dialog->OpenFileButton() != nullptr &&
                !HoldBackOpenFileInConnectionDialog) {
                Log("  click Open file...");
                QTest::mouseClick(dialog->OpenFileButton(), Qt::LeftButton);
                return;
            }
        }
        // Escape is repeated on every tick until the dialog is gone, since a single one may come
        // while the dialog cannot take it yet.
        if (plugged == nullptr || giveUp_) {
            // Nothing to find, or the user does not wait for it.
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (modalTime_.elapsed() > ModalLimitMs) {
            Fail("no way out",
                 "the connection dialog does not find the unit plugged in (" + plugged->name + ")");
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        return;
    }
    // The restore dialog is left to run by itself; cancelling is up to the hook set in RunRestore.
    // The watch checks that a restore was asked for and that the dialog does not stay for ever.
    if (qobject_cast<RestoreDialog*>(modal) != nullptr) {
        if (!modalHandled_) {
            modalHandled_ = true;
            if (!expectRestore_) {
                Fail("unexpected restore dialog", "a restore runs for a command that is none");
            }
        }
        if (modalTime_.elapsed() > ModalLimitMs) {
            Fail("no way out", "the restore dialog has been open for 20 s");
        }
        return;
    }
    // Anything else is a dialog none of the window's prompts stands in for.
    if (!modalHandled_) {
        // A dialog of any other class means that the window asked something past the asker. Its
        // title and labels go into the failure, since it cannot be looked at afterwards.
        modalHandled_ = true;
        QString texts;
        for (const QLabel* label : modal->findChildren<QLabel*>()) {
            texts += label->text().left(80) + QStringLiteral(" | ");
        }
        Fail("unexpected modal", std::string(modal->metaObject()->className()) + " \"" +
                                     modal->windowTitle().toStdString() +
                                     "\": " + texts.toStdString());
    }
    QTest::keyClick(modal, Qt::Key_Escape);
    // Some dialogs ignore Escape. They are rejected or closed directly, or the step would never
    // return.
    if (QApplication::activeModalWidget() == modal) {
        if (auto* box = qobject_cast<QDialog*>(modal)) {
            box->reject();
        } else {
            modal->close();
        }
    }
}

// Looks for the window's own admissions among this step's messages. The phrases are parts of the
// English texts, which is why the test fixes the language; a change of their wording has to be
// followed here.
bool Monkey::SaidNotWritten() const {
    for (std::size_t i = stepMessages_; i < messages_.size(); ++i) {
        const QString& text = messages_[i];
        if (text.contains(QStringLiteral("did not keep")) ||
            text.contains(QStringLiteral("not written")) ||
            text.contains(QStringLiteral("did not answer"))) {
            return true;
        }
    }
    return false;
}

void Monkey::CheckAfterStep() {
    // A drop-down left open is closed as a user would: Escape.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        Log("  Escape on the open drop-down");
        QTest::keyClick(popup, Qt::Key_Escape);
        Settle();
    }
    // First because the other checks mean little while a dialog is open or the window is disabled.
    CheckWindowUsable();
    // Then in order, up to the first that fails.
    using Check = void (Monkey::*)();
    static constexpr Check checks[] = {
        &Monkey::CheckPanelAgainstUnit, &Monkey::CheckChangeRecord,   &Monkey::CheckPanelImage,
        &Monkey::CheckScreen,           &Monkey::CheckVerifiedClaims, &Monkey::CheckHistoryOwner,
        &Monkey::CheckDocument,         &Monkey::CheckComparison,
    };
    for (const Check check : checks) {
        if (failed_) {
            break;
        }
        (this->*check)();
    }
}

// Holds the window to its star: the title must agree with the document's state, and a document
// without changes must really match its file on disk.
void Monkey::CheckDocument() {
    if (!frame_->Bench().IsDocument()) {
        return;
    }
    const bool starred = frame_->windowTitle().endsWith(QStringLiteral(" *"));
    if (starred != frame_->Bench().IsModified()) {
        Fail("title", "the title \"" + frame_->windowTitle().toStdString() +
                          "\" while the document " +
                          (frame_->Bench().IsModified() ? "differs from its file" : "is as saved"));
        return;
    }
    const PanelModel* shown = frame_->Bench().Session().Panel();
    // A changed document may differ from its file, and an open editor has values that are not
    // decided yet.
    if (frame_->Bench().IsModified() || shown == nullptr || frame_->Panel()->EditorOpen()) {
        return;
    }
    // Unchanged: the file holds the shown job as the panel shows it.
    DocumentFile file;
    if (OpenDocumentFile(frame_->Bench().DocumentPath().toStdString(), file) != FileCheck::Ok) {
        Fail("document file", "the open, unchanged document's file cannot be read back");
        return;
    }
    // A job file has just the one job, at index 0 of the image; a backup has the shown job at its
    // own index.
    const int job = file.kind == DocumentKind::Job ? 0 : frame_->Bench().Session().JobIndex();
    if (JobOfImage(file.image, job) != shown->Record()) {
        // Loading applies the rules' corrections, so the panel can differ from the file without
        // any edit. The file's job is loaded the same way, and just what differs beyond that
        // counts.
        PanelModel fresh;
        JobRecord copy = JobOfImage(file.image, job);
        fresh.LoadRecord(&copy);
        if (fresh.Record() == shown->Record()) {
            return;  // the rules' corrections on reading, not edited
        }
        std::string values;
        for (const JobDifference& d :
             DiffJobs(JobOfImage(file.image, job), shown->Record(), shown->MetricDisplay())) {
            values += "\n      " + FormatJobDifference(d);
        }
        Fail("document not as saved",
             "the title says the document is unchanged, but job " + std::to_string(job + 1) +
                 " of its file differs from the panel (file -> panel):" + values);
    }
}

// Works out the differences anew from the noted file and compares them with both places that show
// them: the lines of the window and the marks on the cells.
void Monkey::CheckComparison() {
    QDialog* window = frame_->Comparison().Window();
    const PanelModel* shown = frame_->Bench().Session().Panel();
    if (!comparison_ || window == nullptr || !window->isVisible() || shown == nullptr ||
        frame_->Panel()->EditorOpen()) {
        return;
    }
    const JobRecord theirs =
        JobOfImage(*comparison_, comparisonOneJob_ ? 0 : frame_->Bench().Session().JobIndex());
    const std::vector<JobDifference> expected =
        DiffJobs(shown->Record(), theirs, shown->MetricDisplay());
    const QStringList lines = frame_->Comparison().ComparisonLines(false);
    // With no difference the window still has one line, which says so; otherwise there is a line
    // for each differing value.
    const int want = expected.empty() ? 1 : static_cast<int>(expected.size());
    if (lines.size() != want) {
        Fail("comparison list",
             "the differences window lists " + std::to_string(lines.size()) +
                 " lines, the job differs in " + std::to_string(expected.size()) +
                 " values: " + lines.join(QStringLiteral("; ")).left(300).toStdString());
        return;
    }
    std::string wrong;
    for (int row = 0; row < shown->RowCount(); ++row) {
        const std::uint32_t state = shown->RowState(row);
        const bool marked = (state & RowStateModified) != 0;
        // A cell that is not shown must not be marked, even if its value differs.
        const bool differs = (state & RowStateShown) != 0 && shown->Differs(row, theirs);
        if (marked != differs) {
            wrong +=
                "\n      " + RowName(row) + (marked ? " marked, but equal" : " differs, unmarked");
        }
    }
    if (!wrong.empty()) {
        Fail("comparison marks", "cells whose blue frame does not follow the comparison:" + wrong);
    }
}

// Tests whether a user could go on working, from the hardest obstacle to the mildest, and stops at
// the first: an open dialog, a disabled window, a wait cursor, then tabs, title and status bar
// that name the wrong thing.
void Monkey::CheckWindowUsable() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        Fail("modal left open",
             std::string(modal->metaObject()->className()) + " is still open after the step");
        return;
    }
    if (abortCalled.load()) {
        Fail("abort", "the connection dialog's Abort ran");
        return;
    }
    if (!frame_->isEnabled()) {
        Fail("window left disabled", "the main window stays disabled after the command");
        return;
    }
    if (QApplication::overrideCursor() != nullptr) {
        Fail("busy cursor left", "the wait cursor stays after the command");
        return;
    }
    if (frame_->Bench().Session().Panel() != nullptr &&
        frame_->Tabs()->currentIndex() != frame_->Bench().Session().JobIndex()) {
        Fail("tab shows another job", "tab " + std::to_string(frame_->Tabs()->currentIndex() + 1) +
                                          " is selected, but the panel shows job " +
                                          std::to_string(frame_->Bench().Session().JobIndex() + 1));
        return;
    }
    if (!frame_->Bench().IsDocument() && frame_->Bench().Session().IsConnected()) {
        // Lower case and four digits, as the window writes it: 0x0A3F is expected as "S/N 0a3f".
        const QString serial =
            QString::asprintf("S/N %04x", unsigned{frame_->Bench().Session().Identity().serial});
        if (!frame_->windowTitle().contains(serial)) {
            Fail("title names another unit", "the title \"" + frame_->windowTitle().toStdString() +
                                                 "\" while connected to " + serial.toStdString());
            return;
        }
    }
    if (!frame_->Bench().IsDocument()) {
        const QString status = frame_->Status().UnitStatus()->text();
        if (frame_->Bench().Session().IsConnected()) {
            const QString serial = QString::asprintf(
                "S/N %04x", unsigned{frame_->Bench().Session().Identity().serial});
            if (!status.contains(serial)) {
                Fail("status names another unit", "the status bar says \"" + status.toStdString() +
                                                      "\" while connected to " +
                                                      serial.toStdString());
            }
        } else if (!frame_->Status().ConnectButton()->isVisible() &&
                   !frame_->statusBar()->currentMessage().isEmpty() &&
                   !frame_->Panel()->EditorOpen()) {
            // The status bar hides its widgets while it shows a message.
            if (!HoldBackStatusMessageCheck) {
                Fail("Connect hidden by a status message",
                     "not connected, but the status bar shows \"" +
                         frame_->statusBar()->currentMessage().toStdString() +
                         "\" in place of \"Not connected\" and the Connect button");
            }
        } else if (status != QStringLiteral("Not connected") ||
                   (!frame_->Status().ConnectButton()->isVisible() &&
                    !frame_->Panel()->EditorOpen())) {
            Fail("no way back",
                 "not connected, but the status bar says \"" + status.toStdString() +
                     "\" and Connect is " +
                     (frame_->Status().ConnectButton()->isVisible() ? "shown" : "hidden"));
        }
    }
}

// While an editor is open: a byte of the unit's that the panel shows, and that the editor's
// job as it began holds too (Escape keeps it), is the job's now. What the user then types over
// it is the user's change.
void Monkey::ForgetOwnChangesShown(const PanelModel& shown, const JobRecord& snapshot) {
    // The session's last identity is used even after the unit was lost, because the panel still
    // shows that unit's job.
    const UnitSession& session = frame_->Bench().Session();
    Unit* unit = UnitBySerial(session.Identity().serial);
    const int page = FirstJobPage + session.JobIndex();
    std::erase_if(ownChanges_, [&](const OwnChange& c) {
        const std::size_t offset = c.address % PageSize;
        return c.unit == unit && static_cast<int>(c.address / PageSize) == page &&
               shown.Record()[offset] == c.after && snapshot[offset] == c.after;
    });
}

// The central check: the shown job equals the unit's memory byte by byte, unless there is an
// explanation. Accepted are a change of the unit's that has not been read yet, the rules'
// corrections on reading, and a notice from the window that something is not written.
void Monkey::CheckPanelAgainstUnit() {
    if (frame_->Bench().IsDocument()) {
        return;
    }
    UnitSession& session = frame_->Bench().Session();
    const PanelModel* shown = session.Panel();
    CDevezavoView* view = frame_->Panel();
    if (shown != nullptr && view->EditorOpen()) {
        ForgetOwnChangesShown(*shown, view->EditSnapshot());
    }
    if (shown == nullptr || view->EditorOpen()) {
        return;
    }
    // Compares addresses: a view left with the model of an earlier job would otherwise pass
    // whenever both jobs have equal contents.
    if (&view->Model() != shown) {
        Fail("stale panel", "the panel shows another model than the session's job");
        return;
    }
    Unit* unit = UnitBySerial(session.Identity().serial);
    if (unit == nullptr) {
        return;
    }
    const int job = session.JobIndex();
    JobRecord onUnit = SampleJobOf(unit->sim.Memory(), job);
    const JobRecord& panel = shown->Record();
    const bool toldNotWritten =
        frame_->Status().UnwrittenBar()->isVisibleTo(frame_.get()) || SaidNotWritten();
    // The unit's own changes of this job: shown once the session has read them; until then the
    // panel has the byte the session read last.
    for (auto it = ownChanges_.begin(); it != ownChanges_.end();) {
        const std::size_t offset = it->address % PageSize;
        if (it->unit != unit || static_cast<int>(it->address / PageSize) != FirstJobPage + job) {
            ++it;
            continue;
        }
        // The panel has caught up, so the change is done with and its address is free for another.
        if (panel[offset] == it->after) {
            it = ownChanges_.erase(it);
            continue;
        }
        if (panel[offset] == it->before && session.UnitPage()[offset] == it->after &&
            !toldNotWritten) {
            Fail("the unit's own change not shown",
                 "unit " + unit->name + " set " + Hex(it->address, 4) + " to " + Hex(it->after, 2) +
                     " by itself; the session has read it, but the panel " + "still shows " +
                     Hex(panel[offset], 2));
            return;
        }
        // Not read yet, so the panel may still show the old byte. It is put back into the copy of
        // the unit's page, not into the unit, so that just this byte is excused below.
        if (panel[offset] == it->before) {
            onUnit[offset] = it->before;
        }
        ++it;
    }
    if (onUnit == panel) {
        return;
    }
    // What the unit holds as the rules correct it on reading, not written yet (said in the
    // status bar when it was read).
    PanelModel fresh;
    // The trial model gets the same unit display as the panel, so that both correct the record
    // under the same conditions.
    fresh.SetMetricDisplay(shown->MetricDisplay());
    JobRecord copy = onUnit;
    fresh.LoadRecord(&copy);
    if (fresh.Record() == panel) {
        return;
    }
    if (toldNotWritten) {
        return;
    }
    std::string offsets;
    int count = 0;
    for (int i = 0; i < JobRecordSize; ++i) {
        if (onUnit[static_cast<std::size_t>(i)] != panel[static_cast<std::size_t>(i)]) {
            if (++count <= 12) {
                offsets += " " + std::to_string(i) + ":" + Hex(onUnit[std::size_t(i)], 2) + "/" +
                           Hex(panel[std::size_t(i)], 2);
            }
        }
    }
    std::string values;
    for (const JobDifference& d : DiffJobs(onUnit, panel, shown->MetricDisplay())) {
        values += "\n      " + FormatJobDifference(d);
    }
    Fail("panel differs from the unit",
         "job " + std::to_string(job + 1) + " of unit " + unit->name + ": " +
             std::to_string(count) + " bytes differ (offset:unit/panel" + offsets +
             "), and the window does not say so; unit -> panel:" + values);
}

// Compares two counts for each kind of byte change: how often the unit stored it and how often the
// change record has it. Both run from the start of the seed, so a change that is recorded twice in
// a later step can make up for one that was missing before.
void Monkey::CheckChangeRecord() {
    for (auto& unit : units_) {
        if (unit->stored.empty()) {
            continue;
        }
        const std::uint16_t serial = unit->sim.Identity().serial;
        std::map<unsigned, int> recorded;
        for (const ChangeEntry& entry : ReadChangeLog(changeLog_->PathFor(serial))) {
            for (const ByteChange& b : entry.bytes) {
                ++recorded[b.address << 16 | unsigned{b.before} << 8 | b.after];
            }
        }
        std::string missing;
        std::string unconfirmed;
        for (const auto& [key, count] : unit->stored) {
            // Stored three times and recorded twice leaves one lacking. If that change lost at
            // least one answer, it is reported as an unconfirmed store; with none lost it is
            // plainly missing. Extra entries in the record are not held against it.
            const int lacking = count - recorded[key];
            if (lacking <= 0) {
                continue;
            }
            const std::string text = " " + Hex(key >> 16, 4) + ":" + Hex(key >> 8 & 0xFF, 2) + ">" +
                                     Hex(key & 0xFF, 2) + " x" + std::to_string(lacking);
            const auto lost = unit->answerLost.find(key);
            if (lost != unit->answerLost.end() && lacking <= lost->second) {
                unconfirmed += text;
            } else {
                missing += text;
            }
        }
        if (!missing.empty()) {
            Fail("not in the change record",
                 "unit " + unit->name +
                     " stored these byte changes, which its change record "
                     "lacks (address:old>new):" +
                     missing);
            return;
        }
        if (!unconfirmed.empty()) {
            Fail("unconfirmed store not in the change record",
                 "unit " + unit->name +
                     " stored these bytes although the answer to the "
                     "write was lost, and its change record lacks them (address:old>new):" +
                     unconfirmed);
            return;
        }
    }
}

// Checks the panel in three stages: the record must not change when loaded again, the row states
// must follow from it, and drawing each row again must give the pixels already there. The order
// matters, as a wrong record or state would make the pixels wrong as well.
void Monkey::CheckPanelImage() {
    CDevezavoView* view = frame_->Panel();
    PanelModel& model = view->Model();
    const PanelCanvas& canvas = view->Canvas();
    // Without an image, or with a layout made for other rows, there is nothing to compare.
    if (!canvas.HasImage() || !canvas.IsLaidOut(model) || model.RowCount() == 0) {
        return;
    }
    // While an editor is open its own row is under it; every other cell follows the edit's
    // live values (the computed ones too).
    const int editRow = view->EditorOpen() ? view->EditRow() : -1;
    // The record as shown is what loading it again gives, and so are the row states.
    PanelModel fresh;
    fresh.SetMetricDisplay(model.MetricDisplay());
    JobRecord copy = model.Record();
    fresh.LoadRecord(&copy);
    if (fresh.Record() != model.Record()) {
        std::string offsets;
        for (int i = 0; i < JobRecordSize; ++i) {
            if (fresh.Record()[std::size_t(i)] != model.Record()[std::size_t(i)]) {
                offsets += " " + std::to_string(i) + ":" + Hex(model.Record()[std::size_t(i)], 2) +
                           "->" + Hex(fresh.Record()[std::size_t(i)], 2);
            }
        }
        Fail("shown record not settled",
             "the panel's record changes when it is loaded again (offset:shown->reloaded):" +
                 offsets);
        return;
    }
    std::string staleStates;
    if (fresh.RowCount() == model.RowCount()) {
        for (int row = 0; row < model.RowCount(); ++row) {
            if (row == editRow) {
                continue;
            }
            // The mark of a modified row comes from a comparison, which the freshly loaded model
            // knows nothing about, so that bit is left out.
            const std::uint32_t mask = ~RowStateModified;
            if ((fresh.RowState(row) & mask) != (model.RowState(row) & mask)) {
                staleStates += "\n      " + RowName(row) + ": word " + Hex(model.RowState(row), 8) +
                               ", now " + Hex(fresh.RowState(row), 8);
            }
        }
    }
    if (!staleStates.empty()) {
        Fail("stale row state",
             "rows whose stored state is not what the record gives (model of "
             "process " +
                 std::to_string(model.ProcessCode()) + ", byte 14 = " +
                 std::to_string(model.Record()[job::ProcessCode]) + "):" + staleStates);
        return;
    }
    // Every shown row drawn again over the image must leave its cell as it is.
    const QImage& image = canvas.Image();
    // Below, pixels are addressed with the panel's own coordinates, which holds at a ratio of 1
    // only.
    if (!qFuzzyCompare(image.devicePixelRatio(), 1.0)) {
        return;
    }
    const PanelGeometry& geometry = canvas.Geometry();
    std::string stale;
    for (int row = 0; row < model.RowCount(); ++row) {
        if ((model.RowState(row) & RowStateShown) == 0 || row == editRow) {
            continue;
        }
        const PixelRect cell = geometry.RowRect(row);
        // One pixel on each side is left out, because the border there is shared with the
        // neighbouring cells and may be drawn by them.
        const QRect inner = ToQRect(cell).adjusted(1, 1, -1, -1).intersected(image.rect());
        const QRect box = ToQRect(RowBox(cell, geometry.metrics)).intersected(image.rect());
        if (inner.isEmpty() || box.isEmpty()) {
            continue;
        }
        // The row is drawn over a copy of what is already there. If the cell is current nothing
        // changes; if not, the new text lies over the old and the two differ.
        QImage redrawn = image.copy(box);
        {
            // The painter has to be gone before the pixels are read, hence the block. The shift
            // puts the box's corner at the origin: with a box from x = 100, the panel's x = 105
            // lands at 5 in the copy.
            QPainter painter(&redrawn);
            painter.translate(-box.topLeft());
            DrawPanelRow(painter, model, geometry, row, QApplication::palette());
        }
        bool same = true;
        for (int y = inner.top(); y <= inner.bottom() && same; ++y) {
            for (int x = inner.left(); x <= inner.right(); ++x) {
                if (image.pixel(x, y) != redrawn.pixel(x - box.left(), y - box.top())) {
                    same = false;
                    break;
                }
            }
        }
        if (!same) {
            stale += "\n      " + RowName(row) + " should show \"" +
                     PlanRow(model, geometry, row).text + "\"";
        }
    }
    if (!stale.empty()) {
        Fail("stale cell", "cells whose drawing is not their current value:" + stale);
    }
}

void Monkey::CheckScreen() {
    // What the window shows on the screen (its backing store) is the panel's image: no cell
    // keeps an old value because its part of the window was not painted again.
    CDevezavoView* view = frame_->Panel();
    PanelModel& model = view->Model();
    const PanelCanvas& canvas = view->Canvas();
    // As in CheckPanelImage, the pixels can be matched one to one only without scaling; here the
    // window must be visible as well.
    if (!frame_->isVisible() || !canvas.HasImage() || !canvas.IsLaidOut(model) ||
        frame_->screen() == nullptr || !qFuzzyCompare(canvas.Image().devicePixelRatio(), 1.0)) {
        return;
    }
    // Converted to one known format, as the grabbed picture's own depends on the platform.
    const QImage screen = frame_->screen()
                              ->grabWindow(frame_->winId())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    if (screen.isNull()) {
        return;
    }
    QWidget* viewport = view->viewport();
    const QPoint origin = view->PanelOrigin();
    // The grabbed picture begins at the corner of the main window, so a viewport position needs
    // this offset to be found in it.
    const QPoint atWindow = viewport->mapTo(frame_.get(), QPoint(0, 0));
    // What lies over the panel: the editor and the hover frame.
    QRegion covered;
    for (const QWidget* child : viewport->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            covered += child->geometry();
        }
    }
    const QImage& image = canvas.Image();
    const PanelGeometry& geometry = canvas.Geometry();
    std::string stale;
    for (int row = 0; row < model.RowCount(); ++row) {
        if ((model.RowState(row) & RowStateShown) == 0) {
            continue;
        }
        const QRect inner =
            ToQRect(geometry.RowRect(row)).adjusted(1, 1, -1, -1).intersected(image.rect());
        const QRect onViewport = inner.translated(origin).intersected(viewport->rect());
        // A row touched by the editor or the hover frame is skipped as a whole, as no part of it
        // can be relied on to show the image.
        if (onViewport.isEmpty() || covered.intersects(onViewport)) {
            continue;
        }
        bool same = true;
        for (int y = onViewport.top(); y <= onViewport.bottom() && same; ++y) {
            for (int x = onViewport.left(); x <= onViewport.right(); ++x) {
                const QPoint shown = QPoint(x, y) + atWindow;
                if (!screen.rect().contains(shown)) {
                    continue;
                }
                // Compares colours without the alpha byte, which may differ between the image and
                // the grabbed window although they look the same.
                if ((image.pixel(x - origin.x(), y - origin.y()) & 0xFFFFFF) !=
                    (screen.pixel(shown) & 0xFFFFFF)) {
                    same = false;
                    break;
                }
            }
        }
        if (!same) {
            stale += "\n      " + RowName(row) + " should show \"" +
                     PlanRow(model, geometry, row).text + "\"";
        }
    }
    if (!stale.empty()) {
        Fail("stale on screen",
             "cells the window shows differently from the panel's image:" + stale);
    }
}

void Monkey::CheckVerifiedClaims() {
    // What a message says was saved or verified is so.
    for (std::size_t i = stepMessages_; i < messages_.size(); ++i) {
        const QString& text = messages_[i];
        // For "Backup of Z9 S/N 0a3f saved to /tmp/unit.z9b" it yields the serial number and the
        // path. The multiline option lets the path end at a line break, so more text may follow.
        static const QRegularExpression backup(
            QStringLiteral("Backup of Z9 S/N ([0-9a-f]{4}) saved to (.*)$"),
            QRegularExpression::MultilineOption);
        if (const QRegularExpressionMatch m = backup.match(text);
            m.hasMatch() && !(HoldBackBackupWithOpenEditor && editorOpenAtStart_)) {
            Unit* unit = UnitBySerial(m.captured(1).toUInt(nullptr, 16));
            EepromImage file{};
            if (unit == nullptr || !ReadTaggedFile(m.captured(2).toStdString(), file.data(),
                                                   file.size(), BackupFileTag)) {
                Fail("backup not saved", "said saved, but " + m.captured(2).toStdString() +
                                             " is no backup of a known unit");
                return;
            }
            // Compared with the unit's memory as it is now. That works because nothing else
            // changes the unit in a step that makes a backup.
            if (!std::equal(file.begin(), file.end(), unit->sim.Memory().begin())) {
                std::string where;
                for (int a = 0, n = 0; a < EepromSize && n < 12; ++a) {
                    if (file[std::size_t(a)] != unit->sim.Memory()[std::size_t(a)]) {
                        where += " " + Hex(unsigned(a), 4);
                        ++n;
                    }
                }
                Fail("backup is not the unit",
                     "the saved backup differs from unit " + unit->name + " at" + where);
                return;
            }
        }
        if (!text.contains(QStringLiteral("Restore verified: "))) {
            continue;
        }
        // Becomes the image the unit should hold after the restore: the document or the chosen
        // file, reduced below to the parts that were ticked.
        EepromImage want{};
        Unit* unit = nullptr;
        if (aim_ == Aim::DocumentToUnit) {
            const std::lock_guard<std::mutex> lock(plugMutex_);
            unit = plugged_;
            if (auto* document =
                    dynamic_cast<ImageJobSource*>(&frame_->Bench().Session().Source())) {
                want = document->Image();
            }
        } else {
            unit = ConnectedUnit();
            if (!ReadTaggedFile(lastChosen_.toStdString(), want.data(), want.size(),
                                BackupFileTag)) {
                // With the file no longer readable there is nothing to compare with, and a null
                // unit skips the comparison.
                unit = nullptr;
            }
        }
        if (restoreChoice_) {
            // Only the ticked parts: each differing job, then the unit's settings.
            const auto& [before, ticked] = *restoreChoice_;
            // The ticks have no names, just positions, so the list the confirmation showed is
            // rebuilt from the same two images. With differing jobs 2 and 5 and the ticks yes, no,
            // yes, job 2 and the settings are expected: the settings follow the jobs, at index 2.
            const ImageComparison differing = CompareImages(before, want);
            const std::vector<int> jobs = differing.Jobs();
            std::vector<int> chosen;
            for (std::size_t i = 0; i < jobs.size() && i < ticked.size(); ++i) {
                if (ticked[i]) {
                    chosen.push_back(jobs[i]);
                }
            }
            const bool settings =
                differing.SettingsDiffer() && ticked.size() > jobs.size() && ticked[jobs.size()];
            // Pages that were not ticked are taken from the unit as it was before the restore.
            want = WithChosenPages(before, want, chosen, settings);
        }
        if (unit != nullptr && !std::equal(want.begin(), want.end(), unit->sim.Memory().begin())) {
            std::string where;
            for (int a = 0, n = 0; a < EepromSize && n < 12; ++a) {
                if (want[std::size_t(a)] != unit->sim.Memory()[std::size_t(a)]) {
                    where += " " + Hex(unsigned(a), 4);
                    ++n;
                }
            }
            Fail("restore not verified", "said verified, but unit " + unit->name +
                                             " differs from what was restored at" + where);
            return;
        }
    }
}

void Monkey::CheckHistoryOwner() {
    if (frame_->Bench().IsDocument() || !frame_->Bench().Session().IsConnected()) {
        // A document ends the link to the unit connected before. A mere loss of the unit does not:
        // its serial number is kept, to be compared with the unit that answers next.
        if (frame_->Bench().IsDocument()) {
            historySerial_ = -1;
        }
        return;
    }
    const long serial = frame_->Bench().Session().Identity().serial;
    // A restore into the unit that answered makes steps of its own.
    if (historySerial_ >= 0 && serial != historySerial_ && aim_ != Aim::Restore &&
        (frame_->History().UndoAction()->isEnabled() ||
         frame_->History().RedoAction()->isEnabled())) {
        Fail("undo steps of another unit",
             "unit S/N " + Hex(unsigned(serial), 4) + " answered in place of " +
                 Hex(unsigned(historySerial_), 4) + ", but Undo/Redo still offer: " +
                 frame_->History().UndoAction()->text().toStdString() + " / " +
                 frame_->History().RedoAction()->text().toStdString());
    }
    historySerial_ = serial;
}

// ---- The seeds ----

std::vector<unsigned> SeedsToRun() {
    // A single seed takes precedence over a range, so a replay works even where a range is set in
    // the environment.
    if (const QByteArray one = qgetenv("Z9_MONKEY_SEED"); !one.isEmpty()) {
        return {one.toUInt()};
    }
    if (const QByteArray range = qgetenv("Z9_MONKEY_SEEDS"); !range.isEmpty()) {
        std::vector<unsigned> seeds;
        // "5-9" runs the seeds 5 to 9, and a plain "3" runs 1 to 3.
        const QList<QByteArray> ends = range.split('-');
        const unsigned first = ends.size() == 2 ? ends[0].toUInt() : 1;
        const unsigned last = ends.size() == 2 ? ends[1].toUInt() : ends[0].toUInt();
        for (unsigned seed = first; seed <= last; ++seed) {
            seeds.push_back(seed);
        }
        return seeds;
    }
    return std::vector<unsigned>(std::begin(DefaultSeeds), std::end(DefaultSeeds));
}

}  // namespace

// The frame around the runs: it prepares the process once for all seeds, runs them one after
// another and reports their failures together, so that one failing seed does not hide the others.
class MonkeyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The offscreen platform's notes on raising windows say nothing here.
        previousHandler = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                // Just the messages with this beginning are dropped; all others reach the handler
                // that was there before.
                if (!text.startsWith(QStringLiteral("This plugin does not support"))) {
                    previousHandler(type, context, text);
                }
            });
        // The zoom and the recent files of the runs stay in a folder of the test's own.
        qputenv("XDG_CONFIG_HOME", configHome_.path().toLocal8Bit());
        // The checks recognise messages by their English texts, so the language must not depend on
        // the machine.
        SetLanguage(Language::English);
        // The real Abort would end the test program. The flag is read by Watch and
        // CheckWindowUsable instead; it is not reset, so once set it also fails the seeds that
        // follow.
        SetAbortHandler([] { abortCalled = true; });
        SetEditorBeepHandler([] {});
        // A crash names the seed and step it happened at.
#ifdef Z9_MONKEY_SANITIZED
        __sanitizer_set_death_callback(WriteCrashContext);
#endif
        // The faults and failed assertions that end a process directly. They go through
        // OnFatalSignal, which prints the seed and the step first.
        for (const int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
            std::signal(signal, OnFatalSignal);
        }
    }

    void cleanupTestCase() {
        SetAbortHandler({});
        SetEditorBeepHandler({});
    }

    // Seeded random users: every step leaves the window alive, usable and truthful.
    void randomUserKeepsTheWindowTruthful() {
        const int steps = qEnvironmentVariableIsSet("Z9_MONKEY_STEPS")
                              ? qEnvironmentVariableIntValue("Z9_MONKEY_STEPS")
                              : DefaultSteps;
        const bool trace = qEnvironmentVariableIntValue("Z9_MONKEY_TRACE") != 0;
        std::vector<std::string> failures;
        long clean = 0;
        const std::vector<unsigned> seeds = SeedsToRun();
        for (const unsigned seed : seeds) {
            {
                // Each seed starts from the same settings, so that it replays alone.
                QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                                   QStringLiteral("Z9Tool"), QStringLiteral("Z9Tool"));
                // Zoom, recent files and whatever else the window stored in an earlier seed would
                // change the course of this one, and a replay alone would then run differently.
                settings.clear();
            }
            Monkey monkey(seed, steps, trace);
            // The result is not needed here, since a failed seed shows in its list of failures.
            monkey.Run();
            clean += monkey.CleanSteps();
            failures.insert(failures.end(), monkey.Failures().begin(), monkey.Failures().end());
        }
        std::fprintf(stderr, "monkey: %zu seeds x %d steps: %ld steps ran clean, %zu failed\n",
                     seeds.size(), steps, clean, failures.size());
        std::string all;
        for (const std::string& failure : failures) {
            all += failure + "\n";
        }
        // Judged after all seeds have run, with the full text of every failure as the message.
        QVERIFY2(failures.empty(), all.c_str());
    }

private:
    // Lives as long as the test object, so the settings of every seed have a place to go; the
    // folder is removed with it.
    QTemporaryDir configHome_;
};

QTEST_MAIN(MonkeyTest)
#include "monkey_test.moc"
