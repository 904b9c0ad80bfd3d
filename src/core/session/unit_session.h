#pragma once

// The device side of the main window: the job source (the unit on its port), the panel model of
// the shown job, and every multi-command operation on them (show a job, the write-back pass,
// backup, restore) with its tries and what a reconnect means for it. The desktop program and
// z9ctl run the same code here; they differ only in the reconnect strategy they hand in (a
// connection dialog, or a bounded wait).
// Single-threaded; the only re-entry is a write-back requested from inside a running operation
// (a dialog's message loop or an observer), which is remembered and run after the current pass.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/files/image_compare.h"
#include "core/link/protocol.h"
#include "core/model/job_record.h"
#include "core/model/panel_model.h"
#include "core/session/change_log.h"
#include "core/session/job_source.h"
#include "core/session/port_source.h"

namespace z9 {

enum class SessionOutcome {
    Done,           // ran to its end
    NoPanel,        // write-back: no job is shown
    NoJob,          // show: the job index is not 0..JobCount-1
    Deferred,       // write-back requested while a pass runs: it runs once after that pass
    DifferentUnit,  // another unit answered the reconnect: the panel was rebuilt from it and
                    // nothing of the old job (or backup) went to it
    GaveUp,         // the reconnect strategy gave up; no port is open now
    ReadFailed,     // restore: a page read failed twice (nothing was written)
    WriteFailed,    // restore: a byte write failed twice (bytes below it are restored)
    VerifyFailed,   // restore: every write was confirmed, but reading back shows the unit differs
                    // (a unit that confirms writes it does not keep), or the read-back failed
    Cancelled,      // restore: the user stopped it (see RestoreResult::remaining)
    Interrupted,    // a stop was requested (a signal, see stop_request.h): the byte in flight
                    // was finished and the operation ended before the next one
};

struct ShowResult {
    SessionOutcome outcome = SessionOutcome::Done;  // Done, NoJob or GaveUp
    bool unitChanged = false;           // a unit with another serial number answered a reconnect
    LinkError cause = LinkError::None;  // GaveUp: of the last failed command
};

struct WriteBackResult {
    SessionOutcome outcome = SessionOutcome::Done;  // Done, NoPanel, Deferred, DifferentUnit,
                                                    // GaveUp, VerifyFailed, Interrupted
    int written = 0;  // bytes the unit confirmed, over every pass this call ran
    int skipped = 0;  // bytes that failed twice with the same unit back (written again after
                      // the confirmation read)
    int passes = 0;   // passes run by this call (more than 1 when one was requested meanwhile)
    // VerifyFailed: bytes in which the unit still differs from the panel after the confirmation
    // reads and a second round of writes.
    int mismatched = 0;
    // Of `written`: bytes the rules corrected when the job was read (an erased or unknown
    // record), not values anybody edited.
    int corrected = 0;
    LinkError cause = LinkError::None;  // GaveUp: of the last failed command
    // The job the passes concerned (0..13), -1 when none ran.
    int jobIndex = -1;
    // Bytes the unit changed since the session last read or confirmed the page (at its own
    // panel, or by another program) that the panel had not changed: the panel now holds the
    // unit's value and nothing was written there. before: the value as last read, after: the
    // unit's. Addresses are EEPROM addresses.
    std::vector<ByteChange> takenFromUnit{};
    // Bytes changed both on the unit and in the panel: the panel's value was written over the
    // unit's. before: the unit's value, after: the panel's.
    std::vector<ByteChange> replacedOnUnit{};
    // The panel's record after the passes, and the page as the session knew it before them:
    // what the two lists above are shown in.
    JobRecord job{};
    JobRecord base{};
};

struct BackupResult {
    SessionOutcome outcome = SessionOutcome::Done;  // Done, DifferentUnit or GaveUp
    EepromImage image{};                // complete, from one unit, only when outcome is Done
    LinkError cause = LinkError::None;  // GaveUp: of the last failed command
};

struct RestoreResult {
    SessionOutcome outcome = SessionOutcome::Done;  // Done, ReadFailed, WriteFailed, VerifyFailed,
                                                    // Cancelled, Interrupted
    int written = 0;                                // bytes written and confirmed
    int differing = 0;       // bytes that differed from the unit before writing
    int failedPage = -1;     // ReadFailed: the page that could not be read
    int failedAddress = -1;  // WriteFailed, Cancelled, Interrupted: the address not written.
                             // VerifyFailed: the first address that differs after writing
    int mismatched = 0;      // VerifyFailed: bytes that differ from the image after writing
    // WriteFailed, Cancelled, Interrupted: the bytes that still differ from the image, by page
    // (the unit is partly restored). When `checked`, as the pages written to were read back
    // (a byte below failedAddress the unit did not keep is among them); otherwise the unit did
    // not answer that read, and they are the bytes from failedAddress on, not yet written.
    ImageComparison remaining;
    bool checked = false;
    // The pages a byte was written to (the jobs the restore changed, even when it stopped).
    std::array<bool, EepromPages> pagesWritten{};
    LinkError cause = LinkError::None;  // of the failed command
    // Bytes the verifying read found differing from the image (changed on the unit after it
    // was read, or a write the unit did not keep) and that were written once more.
    int rewritten = 0;
    // The unit's contents as the verifying read found them (after any byte written once more),
    // when it read all 16 pages: a shown job can be taken from here instead of read again.
    std::optional<EepromImage> readBack;
    int Code() const { return outcome == SessionOutcome::Done ? 1 : 0; }
};

// "Job 3 changed on the unit: Wire feed 1 [P2]: 7.5 -> 8.0 m/min" for the bytes a pass took
// from the unit; empty when it took none. In the current language and the given display unit.
std::string TakenFromUnitText(const WriteBackResult& result, bool metricDisplay);
// "Job 3: the unit's value was replaced: ..." for the bytes both sides had changed; empty when
// there were none.
std::string ReplacedOnUnitText(const WriteBackResult& result, bool metricDisplay);

// Called with the address being handled, 0..EepromSize-1, before each byte of the restore.
using RestoreProgress = std::function<void(int address)>;

enum class RestorePhase { Reading, Writing, Verifying };
// Called before each page read (with the page's first address) and each byte written or
// skipped; returning false stops the restore there (Cancelled). A stop is honoured while
// reading and writing; the read-back of what was written always runs to its end.
using RestoreMonitor = std::function<bool(RestorePhase phase, int address)>;

class UnitSession {
public:
    // The unit behind `connection`, reconnected by `reconnect` (see PortJobSource).
    // connection may be empty (no port): the first command then fails and the strategy runs,
    // as at the desktop program's start.
    UnitSession(Connection connection, ReconnectStrategy reconnect);
    explicit UnitSession(std::unique_ptr<JobSource> source);
    ~UnitSession();
    UnitSession(const UnitSession&) = delete;
    UnitSession& operator=(const UnitSession&) = delete;

    // ---- The job source ----

    JobSource& Source() { return *source_; }
    const JobSource& Source() const { return *source_; }
    bool IsConnected() const { return source_->IsConnected(); }
    const DeviceIdentity& Identity() const { return source_->Identity(); }
    // The source's reconnect (see JobSource::Reconnect).
    ReconnectResult Reconnect();
    // Called when a device command fails while connected, before it is tried again or the
    // reconnect runs, so that a window can show that the unit is not answering.
    void SetTroubleHook(std::function<void()> hook) { troubleHook_ = std::move(hook); }

    // ---- The change record ----

    // From now on, what the unit confirmed of each write-back pass and restore is appended to
    // `log` (see ChangeLog); nullptr records nothing. A record that cannot be written never
    // stops a write to the unit: `warn` gets the reason.
    void SetChangeLog(std::shared_ptr<const ChangeLog> log,
                      std::function<void(const std::string& why)> warn = {});

    // ---- Device commands with tries, no reconnect ----

    // Up to `tries` page reads (one at least); data (PageSize bytes) is written only on success.
    // A failure carries the cause of the last try.
    LinkResult ReadPageTries(int page, std::uint8_t* data, int tries = DeviceTries);
    LinkResult WriteByteTries(unsigned address, std::uint8_t value, int tries = DeviceTries);
    // All 16 pages, DeviceTries each, no reconnect. On failure *failedPage names the page.
    LinkResult ReadAllPages(EepromImage& image, int* failedPage = nullptr);

    // ---- The shown job ----

    // Display unit given to every new panel model.
    void SetMetricDisplay(bool metric) { metricDisplay_ = metric; }
    bool MetricDisplay() const { return metricDisplay_; }
    // Called just before the shown panel model is destroyed (by a tab change, a discard after
    // another unit answered, or ClosePanel), while it is still alive: a window showing it lets
    // go of it here.
    void SetPanelDropHook(std::function<void()> hook) { panelDropHook_ = std::move(hook); }
    // Called for each byte a pass takes from the unit into the shown panel, at once: a pass can
    // wait (a reconnection's dialog) while the window closes an editor, whose job as it began
    // must already hold the unit's byte, or its Escape would put the old one back.
    void SetUnitByteHook(std::function<void(int offset, std::uint8_t value)> hook) {
        unitByteHook_ = std::move(hook);
    }

    // The selected tab's job index, or -1 before the first ShowSelectedJob.
    int JobIndex() const { return jobIndex_; }
    // The panel model of the shown job; nullptr when none is shown. Replaced by ShowSelectedJob
    // and DiscardPanel: do not keep the pointer across them.
    PanelModel* Panel() { return panel_.get(); }
    const PanelModel* Panel() const { return panel_.get(); }

    // Selects job jobIndex (0..13) and reads its page: two tries, then Reconnect and read until
    // a read succeeds (whichever unit answered) or the strategy gives up (then no panel). Any
    // shown panel is dropped first, without writing. The page is loaded into a fresh panel
    // model (normalised, rules applied).
    ShowResult ShowSelectedJob(int jobIndex);
    // The same for the job already selected.
    ShowResult ShowSelectedJob();
    // The same without a read: `page` is the job's page as the caller has just read it (a
    // restore's verifying read, see RestoreResult::readBack).
    ShowResult ShowSelectedJobFrom(int jobIndex, const JobRecord& page);
    // The shown panel's display unit, without touching the unit: the job is in memory.
    void ApplyMetricDisplay(bool metric);

    // The write-back pass. The session keeps the shown job's base: the page as last read or
    // confirmed from the unit. When the panel equals its base (and nothing was sent without a
    // read since), the pass sends nothing. Otherwise it reads the job's page (two tries, then
    // reconnect until a read succeeds) and writes, in ascending order to JobByteAddress(job,
    // offset), only the bytes where the panel differs from the base, two tries each; after a
    // second failure Reconnect: same unit -> go on with the next byte, different unit ->
    // DiscardPanel and stop. A byte the unit changed since the base that the panel did not
    // change is taken into the panel instead (takenFromUnit, recorded as changed on the unit);
    // a byte both changed gets the panel's value (replacedOnUnit).
    // When it wrote anything, the page is read again to confirm: what still differs is written
    // once more, and a difference after that ends the pass as VerifyFailed with the count.
    // Called while a pass runs, it only remembers the request (Deferred); the running call then
    // runs one more pass after its own.
    WriteBackResult WriteBackJob();
    // The caller has just shown the job (ShowSelectedJob) and nothing went to the unit since:
    // the next pass takes that read as its first read instead of reading the page again.
    void TakeShownReadAsCurrent();
    // True when a pass would send anything: the panel differs from its base, or bytes were sent
    // without a read since.
    bool HasChanges() const;
    // Replaces the panel's record (normalised, rules applied) without writing; false when no
    // panel is shown. Follow with WriteBackJob, as the job-file load does: its next pass is
    // recorded as `operation` (a job load; an undo or redo; a value set by name). A job load
    // puts the whole record into the unit (every byte counts as the user's until a pass has
    // read the page); the others write what differs from the base, as an edit, also after a
    // job load not yet written. A job load is shown as a job read anew (no
    // modified marks); the others keep the mark of every value that differs from the job as read.
    bool SetJob(const JobRecord& record, const char* operation = OperationJobLoad);
    // The next pass is recorded as `operation` instead of an edit.
    void SetNextOperation(const char* operation) { nextOperation_ = operation; }
    // Drops the panel without writing anything, then ShowSelectedJob (from the unit now
    // connected). Used after a different unit answered.
    ShowResult DiscardPanel();
    // A last write-back pass, then the panel is dropped (also one rebuilt by a discard during
    // that pass, which is not written again).
    WriteBackResult ClosePanel();
    // The same, except that a panel whose changes could not be written (nobody answered) stays,
    // so that they are not lost with it: the caller keeps showing it.
    WriteBackResult ClosePanelIfWritten();

    // Bytes of the shown job that the last pass could not bring into the unit (it gave up, or
    // the unit did not keep them): the panel differs there from what the unit was last read to
    // hold, or they were sent without a read since. 0 after a pass that ran to its end, and for
    // a job just shown.
    int UnwrittenBytes() const;
    // The page of the shown job as the unit was last read to hold it (a confirmed write is not
    // enough: the unit may not have kept it); meaningful while a panel is shown.
    const JobRecord& UnitPage() const { return unitPage_; }
    // Bytes the rules corrected when the shown job was read and that are not written yet.
    int PendingCorrections() const;

    // ---- Whole EEPROM ----

    // The unit's EEPROM as this session last read it: known once a Backup has read all 16
    // pages of one unit, then kept up to date by every page read since (a tab's read, a pass's
    // confirming read, a restore's read-back), so that a view of all jobs costs no read of its
    // own. None before that, and none again once another unit answered.
    const std::optional<EepromImage>& Contents() const { return contents_; }

    // Reads the 16 pages, two tries each, then reconnect: same unit -> read the page again,
    // different unit -> DiscardPanel (when a job is selected) and end without an image.
    // progress, if given, gets the last address of each page read.
    BackupResult Backup(const RestoreProgress& progress = {});
    // Reads the 16 pages (two tries each, no reconnect), then writes only the bytes that
    // differ from `image`, in ascending address order, two tries each, no reconnect; stops at
    // the second failed write. With `verify`, every page that was written to is read back
    // (two tries each): a unit can confirm a write it did not keep, and only then is a restore
    // reported Done. Does not touch the panel: the desktop closes the panel before and shows the
    // selected job again after it.
    RestoreResult Restore(const EepromImage& image, const RestoreProgress& progress = {},
                          bool verify = true);
    // The same, with the phase reported and a way to stop between two bytes.
    RestoreResult RestoreMonitored(const EepromImage& image, const RestoreMonitor& monitor,
                                   bool verify = true);
    // When the caller read the unit's contents: before a wait for the user (a confirmation),
    // so that any page may have changed since, or just now with nothing in between, which is
    // as good as the restore's own read.
    enum class ContentsRead { BeforeAWait, JustNow };
    // The same onto a unit whose 16 pages the caller has read (`unitContents`): nothing is read
    // before writing. With `verify`, the pages are read back -- all 16 after a wait, since any
    // of them may have changed, else those written to; a byte that differs from the image there
    // is written once more and its page read again, and only a difference that lasts fails the
    // restore. RestoreResult::readBack then holds the unit's contents.
    RestoreResult RestoreOnto(const EepromImage& image, const EepromImage& unitContents,
                              const RestoreMonitor& monitor = {}, bool verify = true,
                              ContentsRead read = ContentsRead::BeforeAWait);

private:
    // What one write-back pass did to the unit, for the change record.
    struct PassTrace {
        bool read = false;  // the page was read: the fields below are valid
        std::uint16_t serial = 0;
        int jobIndex = 0;
        JobRecord before{};     // the page at the start of the pass
        JobRecord confirmed{};  // before, with every write the unit confirmed
        JobRecord base{};       // the page as last read before the pass
        JobRecord unitSide{};   // base, with what the unit changed by itself
        // Writes that failed their tries: each may have reached the unit all the same (only
        // its answer was lost), so the record names them unless a later read settled it.
        std::vector<std::pair<int, std::uint8_t>> unconfirmed;  // offset, value
    };
    WriteBackResult RunPass(PassTrace& trace);
    // trace.before with the rules' corrections of the record as read that the pass wrote.
    JobRecord CorrectionsWritten(const PassTrace& trace, SessionOutcome outcome) const;
    void RecordPass(const PassTrace& trace, const JobRecord& corrected, const WriteBackResult& pass,
                    const char* operation);
    RestoreResult RestoreImage(const EepromImage& image, const EepromImage* unitContents,
                               bool readEveryPageBack, const RestoreMonitor& monitor, bool verify,
                               std::vector<ByteChange>& written,
                               std::vector<ByteChange>& unconfirmed);
    RestoreResult RestoreRecorded(const EepromImage& image, const EepromImage* unitContents,
                                  bool readEveryPageBack, const RestoreMonitor& monitor,
                                  bool verify);
    // Reads the pages `pages` back after writing; writes what differs from `image` once more and
    // reads those pages again. Fills result's mismatched, failedAddress, rewritten, readBack;
    // a byte written once more goes to `written`, or to `unconfirmed` when no read settled it.
    void VerifyRestore(const EepromImage& image, EepromImage now,
                       std::array<bool, EepromPages> pages, const RestoreMonitor& monitor,
                       RestoreResult& result, std::vector<ByteChange>& written,
                       std::vector<ByteChange>& unconfirmed);
    // Takes the bytes the unit holds at offsets the pass does not write into the panel.
    void TakeIntoPanel(const JobRecord& stored, const std::array<bool, JobRecordSize>& mine,
                       JobRecord& edited, PassTrace& trace);
    void Record(const std::vector<ChangeEntry>& entries);
    // What a reconnect means for an operation on the shown job: nothing (the same unit, go on),
    // DifferentUnit (the panel was rebuilt from the new unit by DiscardPanel) or GaveUp.
    std::optional<SessionOutcome> EndAfterReconnect(ReconnectResult reconnected);
    // A page read: DeviceTries tries, then reconnect and read until a read succeeds (Done), or
    // until another unit answers (DifferentUnit, see EndAfterReconnect) or nobody (GaveUp).
    SessionOutcome ReadPageReconnecting(int page, std::uint8_t* data);
    // One command on the source; a failure is noted in lastError_ and shown by the hook.
    LinkResult ReadPage(int page, std::uint8_t* data);
    LinkResult WriteByte(unsigned address, std::uint8_t value);
    LinkResult Noted(bool wasConnected, LinkResult result);
    void LoadPanel(const JobRecord& read);
    void DropPanel();

    std::unique_ptr<JobSource> source_;
    // The cause of the last failed command: an operation that ends because of it returns it.
    LinkError lastError_ = LinkError::None;
    std::function<void()> troubleHook_;
    std::unique_ptr<PanelModel> panel_;
    std::function<void()> panelDropHook_;
    std::function<void(int offset, std::uint8_t value)> unitByteHook_;
    int jobIndex_ = -1;
    bool metricDisplay_ = true;
    bool passRunning_ = false;
    bool passRequested_ = false;
    std::shared_ptr<const ChangeLog> changeLog_;
    std::function<void(const std::string& why)> changeLogWarning_;
    const char* nextOperation_ = OperationEdit;  // what the next pass is recorded as
    // The shown job on the unit as last read, and whether the last pass left bytes of the panel
    // out of it (before any pass, the panel may differ by corrections not yet due).
    JobRecord unitPage_{};
    // Bytes sent since that read: the unit holds the old or the new one, nobody knows which.
    std::array<bool, JobRecordSize> sentSinceRead_{};
    bool unwritten_ = false;
    // Bytes the next pass writes whatever the base holds (a job load puts the whole record).
    std::array<bool, JobRecordSize> forced_{};
    // The next pass may take unitPage_ as its first read (see TakeShownReadAsCurrent).
    bool baseCurrent_ = false;
    // What the running call's passes took from the unit and wrote over it.
    std::vector<ByteChange> takenFromUnit_;
    std::vector<ByteChange> replacedOnUnit_;
    // The shown job as read and as the rules corrected it on reading; a correction is recorded
    // as such when a pass writes it, and then taken off (readPage_ gets the corrected byte).
    JobRecord readPage_{};
    JobRecord correctedPage_{};
    std::optional<EepromImage> contents_;
};

}  // namespace z9
