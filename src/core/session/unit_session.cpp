#include "core/session/unit_session.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>
#include <utility>

#include "core/model/texts.h"
#include "core/panel/job_diff.h"
#include "core/session/cause_texts.h"
#include "core/session/stop_request.h"

namespace z9 {

namespace {

// "Job %d ...: %s" with the values of `context` as they were before and after `changes`;
// empty when there are none.
std::string ChangedValuesText(TextId id, const WriteBackResult& result, const JobRecord& context,
                              const std::vector<ByteChange>& changes, bool metricDisplay) {
    if (changes.empty() || result.jobIndex < 0) {
        return {};
    }
    JobRecord before = context;
    JobRecord after = context;
    for (const ByteChange& change : changes) {
        before[change.address - JobByteAddress(result.jobIndex, 0)] = change.before;
        after[change.address - JobByteAddress(result.jobIndex, 0)] = change.after;
    }
    std::string values;
    for (const JobDifference& difference : DiffJobs(before, after, metricDisplay)) {
        values += (values.empty() ? "" : "; ") + FormatJobDifference(difference);
    }
    // The values may hold a job's own text: they are put in, never read as a format.
    std::string text = LoadText(id);
    if (const std::size_t job = text.find("%d"); job != std::string::npos) {
        text.replace(job, 2, std::to_string(result.jobIndex + 1));
    }
    if (const std::size_t list = text.find("%s"); list != std::string::npos) {
        text.replace(list, 2, values);
    }
    return text;
}

}  // namespace

std::string TakenFromUnitText(const WriteBackResult& result, bool metricDisplay) {
    // What the unit did, in the job as it was: the user's own edits are not part of it.
    return ChangedValuesText(TextTakenFromUnit, result, result.base, result.takenFromUnit,
                             metricDisplay);
}

std::string ReplacedOnUnitText(const WriteBackResult& result, bool metricDisplay) {
    return ChangedValuesText(TextReplacedOnUnit, result, result.job, result.replacedOnUnit,
                             metricDisplay);
}

UnitSession::UnitSession(Connection connection, ReconnectStrategy reconnect)
    : UnitSession(std::make_unique<PortJobSource>(std::move(connection), std::move(reconnect))) {}

UnitSession::UnitSession(std::unique_ptr<JobSource> source) : source_(std::move(source)) {}

UnitSession::~UnitSession() = default;

// A null log turns recording off: RecordPass and RestoreMonitored test for it before they call
// Record, which uses changeLog_ unchecked. warn may be empty.
void UnitSession::SetChangeLog(std::shared_ptr<const ChangeLog> log,
                               std::function<void(const std::string& why)> warn) {
    changeLog_ = std::move(log);
    changeLogWarning_ = std::move(warn);
}

void UnitSession::Record(const std::vector<ChangeEntry>& entries) {
    std::string why;
    if (!changeLog_->Append(entries, &why) && changeLogWarning_) {
        changeLogWarning_(why);
    }
}

// A success leaves lastError_ alone, so it keeps naming the last failure. wasConnected must be
// taken before the command: without a port a command fails too, but the trouble hook is not called
// for that.
LinkResult UnitSession::Noted(bool wasConnected, LinkResult result) {
    if (!result) {
        lastError_ = result.Error();
        if (wasConnected && troubleHook_) {
            troubleHook_();
        }
    }
    return result;
}

LinkResult UnitSession::ReadPage(int page, std::uint8_t* data) {
    const bool connected = source_->IsConnected();
    const LinkResult read = Noted(connected, source_->ReadPage(page, data));
    if (read && contents_ && page >= 0 && page < EepromPages) {
        std::copy(data, data + PageSize, contents_->begin() + page * PageSize);
    }
    return read;
}

ReconnectResult UnitSession::Reconnect() {
    const ReconnectResult result = source_->Reconnect();
    if (result == ReconnectResult::DifferentUnit) {
        contents_.reset();  // the pages read were another unit's
    }
    return result;
}

LinkResult UnitSession::WriteByte(unsigned address, std::uint8_t value) {
    const bool connected = source_->IsConnected();
    return Noted(connected, source_->WriteByte(address, value));
}

// The first try is made whatever tries says; 2 means one repeat. Each failed try passes through
// ReadPage, so the trouble hook can run more than once for one call.
LinkResult UnitSession::ReadPageTries(int page, std::uint8_t* data, int tries) {
    LinkResult result = ReadPage(page, data);
    for (int attempt = 1; attempt < tries && !result; ++attempt) {
        result = ReadPage(page, data);
    }
    return result;
}

LinkResult UnitSession::WriteByteTries(unsigned address, std::uint8_t value, int tries) {
    LinkResult result = WriteByte(address, value);
    for (int attempt = 1; attempt < tries && !result; ++attempt) {
        result = WriteByte(address, value);
    }
    return result;
}

LinkResult UnitSession::ReadAllPages(EepromImage& image, int* failedPage) {
    for (int page = 0; page < EepromPages; ++page) {
        if (const LinkResult read = ReadPageTries(page, image.data() + page * PageSize); !read) {
            if (failedPage != nullptr) {
                *failedPage = page;
            }
            return read;
        }
    }
    return {};
}

// The hook runs while panel_ still exists, so it can use the model before the reset destroys it.
void UnitSession::DropPanel() {
    if (panel_ != nullptr && panelDropHook_) {
        panelDropHook_();
    }
    panel_.reset();
}

void UnitSession::LoadPanel(const JobRecord& read) {
    auto model = std::make_unique<PanelModel>();
    model->SetMetricDisplay(metricDisplay_);
    JobRecord record = read;
    model->LoadRecord(&record);
    panel_ = std::move(model);
    unitPage_ = read;
    sentSinceRead_.fill(false);
    unwritten_ = false;
    forced_.fill(false);
    baseCurrent_ = false;
    readPage_ = read;
    panel_->CopyCurrentRecord(correctedPage_.data(), correctedPage_.size());
}

int UnitSession::UnwrittenBytes() const {
    if (!unwritten_ || panel_ == nullptr) {
        return 0;
    }
    JobRecord shown{};
    panel_->CopyCurrentRecord(shown.data(), shown.size());
    int count = 0;
    for (int offset = 0; offset < JobRecordSize; ++offset) {
        count += shown[offset] != unitPage_[offset] || sentSinceRead_[offset] ? 1 : 0;
    }
    return count;
}

int UnitSession::PendingCorrections() const {
    if (panel_ == nullptr) {
        return 0;
    }
    int count = 0;
    for (int offset = 0; offset < JobRecordSize; ++offset) {
        count += readPage_[offset] != correctedPage_[offset] ? 1 : 0;
    }
    return count;
}

// jobIndex counts from 0; one out of range leaves the shown panel and jobIndex_ untouched. On
// GaveUp no panel is left, but jobIndex_ already names the new job, so the call without an
// argument tries that job again.
ShowResult UnitSession::ShowSelectedJob(int jobIndex) {
    if (jobIndex < 0 || jobIndex >= JobCount) {
        return {SessionOutcome::NoJob, false};
    }
    // Dropped before any device traffic, so that a write-back requested while we wait for the
    // unit cannot write the previous job into the newly selected slot.
    DropPanel();
    jobIndex_ = jobIndex;
    ShowResult result;
    JobRecord data{};
    const int page = jobIndex + FirstJobPage;
    if (!ReadPageTries(page, data.data())) {
        // Whichever unit answers, its page is shown.
        do {
            const ReconnectResult reconnected = Reconnect();
            if (reconnected == ReconnectResult::GaveUp) {
                return {SessionOutcome::GaveUp, result.unitChanged, lastError_};
            }
            result.unitChanged |= reconnected == ReconnectResult::DifferentUnit;
        } while (!ReadPage(page, data.data()));
    }
    LoadPanel(data);
    return result;
}

ShowResult UnitSession::ShowSelectedJob() {
    return ShowSelectedJob(jobIndex_);
}

ShowResult UnitSession::ShowSelectedJobFrom(int jobIndex, const JobRecord& page) {
    if (jobIndex < 0 || jobIndex >= JobCount) {
        return {SessionOutcome::NoJob, false};
    }
    DropPanel();
    jobIndex_ = jobIndex;
    LoadPanel(page);
    return {};
}

void UnitSession::ApplyMetricDisplay(bool metric) {
    metricDisplay_ = metric;
    if (panel_ != nullptr) {
        panel_->SetMetricDisplay(metric);
    }
}

void UnitSession::TakeShownReadAsCurrent() {
    baseCurrent_ = panel_ != nullptr;
}

bool UnitSession::HasChanges() const {
    if (panel_ == nullptr) {
        return false;
    }
    const JobRecord& shown = panel_->Record();
    for (std::size_t offset = 0; offset < JobRecordSize; ++offset) {
        if (shown[offset] != unitPage_[offset] || sentSinceRead_[offset] || forced_[offset]) {
            return true;
        }
    }
    return false;
}

WriteBackResult UnitSession::WriteBackJob() {
    if (passRunning_) {
        passRequested_ = true;
        return {.outcome = SessionOutcome::Deferred};
    }
    passRunning_ = true;
    WriteBackResult total;
    takenFromUnit_.clear();
    replacedOnUnit_.clear();
    const JobRecord base = unitPage_;
    do {
        passRequested_ = false;
        PassTrace trace;
        const char* operation = std::exchange(nextOperation_, OperationEdit);
        WriteBackResult pass = RunPass(trace);
        const JobRecord corrected = CorrectionsWritten(trace, pass.outcome);
        RecordPass(trace, corrected, pass, operation);
        for (int offset = 0; offset < JobRecordSize; ++offset) {
            if (corrected[offset] != trace.before[offset]) {
                // A correction that reached the unit is the unit's now, no longer the rules'.
                readPage_[offset] = correctedPage_[offset];
                ++pass.corrected;
            }
        }
        // A pass that gave up, or whose bytes the unit did not keep, leaves the panel ahead of
        // the unit; a pass that ran to its end has brought them level. A discarded panel was
        // rebuilt from the unit.
        if (pass.outcome == SessionOutcome::GaveUp ||
            pass.outcome == SessionOutcome::VerifyFailed ||
            pass.outcome == SessionOutcome::Interrupted) {
            unwritten_ = true;
        } else if (pass.outcome == SessionOutcome::Done) {
            unwritten_ = false;
        }
        if (trace.read) {
            // Once the page is read, what a job load still lacks on the unit differs from the
            // base; forcing the rest would only write over what the unit changed since.
            forced_.fill(false);
        }
        total.corrected += pass.corrected;
        total.outcome = pass.outcome;
        total.written += pass.written;
        total.skipped += pass.skipped;
        total.mismatched = pass.mismatched;
        total.passes += 1;
        // A discarded or lost panel ends the passes: whatever was requested concerned it.
    } while (total.outcome == SessionOutcome::Done && passRequested_);
    passRunning_ = false;
    passRequested_ = false;
    if (total.outcome == SessionOutcome::GaveUp) {
        total.cause = lastError_;
    }
    if (total.outcome != SessionOutcome::DifferentUnit && panel_ != nullptr) {
        // A discarded panel's job came from another unit: nothing of the old one is said.
        total.jobIndex = jobIndex_;
        total.job = panel_->Record();
        total.base = base;
        total.takenFromUnit = std::move(takenFromUnit_);
        total.replacedOnUnit = std::move(replacedOnUnit_);
    }
    takenFromUnit_.clear();
    replacedOnUnit_.clear();
    return total;
}

// nullopt tells the caller to go on with the unit it had; any outcome means stop. For
// DifferentUnit the panel has by then been replaced by the new unit's job, or dropped if that
// could not be read.
std::optional<SessionOutcome> UnitSession::EndAfterReconnect(ReconnectResult reconnected) {
    switch (reconnected) {
        case ReconnectResult::SameUnit:
            return std::nullopt;
        case ReconnectResult::DifferentUnit:
            // Nothing of the old unit's job, or pages, goes any further: the tab shows the new
            // unit's job.
            DiscardPanel();
            return SessionOutcome::DifferentUnit;
        case ReconnectResult::GaveUp:
            break;
    }
    return SessionOutcome::GaveUp;
}

// After the first series of tries each reconnect earns a single read, and the loop ends only with
// a good read, another unit or GaveUp. data holds the page only for Done.
SessionOutcome UnitSession::ReadPageReconnecting(int page, std::uint8_t* data) {
    if (ReadPageTries(page, data)) {
        return SessionOutcome::Done;
    }
    do {
        if (const auto end = EndAfterReconnect(Reconnect())) {
            return *end;
        }
    } while (!ReadPage(page, data));
    return SessionOutcome::Done;
}

JobRecord UnitSession::CorrectionsWritten(const PassTrace& trace, SessionOutcome outcome) const {
    // A byte the pass brought from the page as read to the rules' value while the unit still
    // held what was read. A discarded panel's trace belongs to another unit than readPage_.
    JobRecord corrected = trace.before;
    if (!trace.read || outcome == SessionOutcome::DifferentUnit) {
        return corrected;
    }
    for (int offset = 0; offset < JobRecordSize; ++offset) {
        if (readPage_[offset] != correctedPage_[offset] &&
            trace.before[offset] == readPage_[offset] &&
            trace.confirmed[offset] == correctedPage_[offset]) {
            corrected[offset] = correctedPage_[offset];
        }
    }
    return corrected;
}

void UnitSession::RecordPass(const PassTrace& trace, const JobRecord& corrected,
                             const WriteBackResult& pass, const char* operation) {
    if (changeLog_ == nullptr || !trace.read) {
        return;
    }
    ChangeEntry common;
    common.time = LocalIsoTime(std::time(nullptr));
    common.serial = trace.serial;
    common.job = trace.jobIndex + 1;
    common.operation = operation;
    // The rules' corrections of the record as read are said as such, apart from the edits.
    ChangeEntry correction = common;
    correction.operation = OperationCorrection;
    // What the unit changed by itself comes first: it happened before this pass.
    ChangeEntry unitSide = common;
    unitSide.operation = OperationUnitSide;
    std::vector<ChangeEntry> entries =
        JobChangeEntries(trace.base, trace.unitSide, unitSide, metricDisplay_);
    for (ChangeEntry& fix : JobChangeEntries(trace.before, corrected, correction, metricDisplay_)) {
        entries.push_back(std::move(fix));
    }
    for (ChangeEntry& edit : JobChangeEntries(corrected, trace.confirmed, common, metricDisplay_)) {
        entries.push_back(std::move(edit));
    }
    // A write without an answer that no later read settled: it may be on the unit.
    ChangeEntry uncertain = common;
    uncertain.result = ResultNotConfirmed;
    uncertain.pages = {{common.job, trace.confirmed}};
    for (const auto& [offset, value] : trace.unconfirmed) {
        const unsigned address = JobByteAddress(trace.jobIndex, offset);
        const bool listed =
            std::any_of(uncertain.bytes.begin(), uncertain.bytes.end(),
                        [address](const ByteChange& b) { return b.address == address; });
        if (trace.confirmed[offset] != value && !listed) {
            uncertain.bytes.push_back({address, trace.confirmed[offset], value});
        }
    }
    if (!uncertain.bytes.empty()) {
        entries.push_back(uncertain);
    }
    if (pass.outcome != SessionOutcome::Done) {
        // What was asked for did not all reach the unit: said on a line of its own, beside
        // the lines of what did.
        // The record is kept in English, whatever language the program shows.
        ChangeEntry failed = common;
        failed.result = "failed: " + SessionOutcomeText(pass.outcome, Language::English);
        if (pass.outcome == SessionOutcome::GaveUp) {
            failed.result += " (" + LinkErrorText(lastError_, Language::English) + ")";
        } else if (pass.outcome == SessionOutcome::VerifyFailed) {
            failed.result += " (" + std::to_string(pass.mismatched) + " bytes differ)";
        }
        failed.result += "; " + std::to_string(pass.written) + " bytes written";
        entries.push_back(failed);
    }
    Record(entries);
}

namespace {

// Adds or updates the change at `address` (the first `before` stays, the latest `after` wins).
void NoteChange(std::vector<ByteChange>& changes, unsigned address, std::uint8_t before,
                std::uint8_t after) {
    const auto same = std::find_if(changes.begin(), changes.end(),
                                   [address](const ByteChange& c) { return c.address == address; });
    if (same == changes.end()) {
        changes.push_back({address, before, after});
    } else {
        same->after = after;
    }
}

}  // namespace

void UnitSession::TakeIntoPanel(const JobRecord& stored,
                                const std::array<bool, JobRecordSize>& mine, JobRecord& edited,
                                PassTrace& trace) {
    bool taken = false;
    bool processChanged = false;
    for (std::size_t offset = 0; offset < JobRecordSize; ++offset) {
        if (mine[offset] || stored[offset] == edited[offset]) {
            continue;
        }
        // Nobody here changed this byte: the unit's value is the job's now. An edit made while
        // the pass waited (a dialog's message loop) stays, for the pass that follows.
        if (panel_->Record()[offset] == edited[offset]) {
            panel_->Record()[offset] = stored[offset];
        }
        edited[offset] = stored[offset];
        trace.unitSide[offset] = stored[offset];
        NoteChange(takenFromUnit_, JobByteAddress(trace.jobIndex, static_cast<int>(offset)),
                   trace.base[offset], stored[offset]);
        if (unitByteHook_) {
            unitByteHook_(static_cast<int>(offset), stored[offset]);
        }
        taken = true;
        processChanged |= offset == job::ProcessCode;
    }
    if (!taken) {
        return;
    }
    if (processChanged) {
        // Another process has another layout: the job is loaded anew, as a read one is, and the
        // unit's bytes stay as they are (nobody asked the rules to change them).
        JobRecord record = panel_->Record();
        panel_->LoadRecord(&record);
        for (std::size_t offset = 0; offset < JobRecordSize; ++offset) {
            if (!mine[offset]) {
                panel_->Record()[offset] = stored[offset];
            }
        }
        panel_->CopyCurrentRecord(edited.data(), edited.size());
    }
    // Texts and list names carry no key in the state word: a byte the unit changed there is
    // drawn again only when every row is.
    panel_->ResetRowStates();
    panel_->RepaintChangedRows();
}

WriteBackResult UnitSession::RunPass(PassTrace& trace) {
    WriteBackResult result;
    if (panel_ == nullptr) {
        result.outcome = SessionOutcome::NoPanel;
        return result;
    }
    JobRecord edited{};
    panel_->CopyCurrentRecord(edited.data(), edited.size());
    const int jobIndex = jobIndex_;
    const int page = jobIndex + FirstJobPage;
    // The bytes this pass is about: where the panel left the base (an edit, a load, the rules'
    // corrections), what a job load puts whole, and bytes sent without a read since (the unit
    // holds the old or the new one). Every other byte is the unit's to keep.
    std::array<bool, JobRecordSize> mine{};
    bool any = false;
    for (std::size_t offset = 0; offset < JobRecordSize; ++offset) {
        mine[offset] =
            edited[offset] != unitPage_[offset] || sentSinceRead_[offset] || forced_[offset];
        any |= mine[offset];
    }
    const bool baseCurrent = std::exchange(baseCurrent_, false);
    if (!any) {
        return result;  // nothing to bring to the unit: nothing is sent
    }
    const JobRecord base = unitPage_;
    const std::array<bool, JobRecordSize> uncertain = sentSinceRead_;
    // A unit's confirmation of a write does not prove that it kept the byte: after writing, the
    // page is read once more, what still differs is written again (DeviceTries rounds in all),
    // and a difference that survives that is reported, never left silently.
    for (int round = 0;; ++round) {
        JobRecord stored = unitPage_;
        if (round > 0 || !baseCurrent) {
            result.outcome = ReadPageReconnecting(page, stored.data());
            if (result.outcome != SessionOutcome::Done) {
                return result;
            }
        }
        if (round == 0) {
            trace = {true, Identity().serial, jobIndex, stored, stored, base, base, {}};
            for (std::size_t offset = 0; offset < JobRecordSize; ++offset) {
                // Changed on both sides since the base: the user's value goes over the unit's.
                if (mine[offset] && !uncertain[offset] && stored[offset] != base[offset] &&
                    stored[offset] != edited[offset]) {
                    NoteChange(replacedOnUnit_, JobByteAddress(jobIndex, static_cast<int>(offset)),
                               stored[offset], edited[offset]);
                }
            }
        } else {
            // A write whose confirmations were lost can still have reached the unit: the read
            // shows it there, and it is recorded as written.
            for (std::size_t offset = 0; offset < JobRecordSize; ++offset) {
                if (mine[offset] && stored[offset] == edited[offset] &&
                    trace.confirmed[offset] != edited[offset]) {
                    trace.confirmed[offset] = edited[offset];
                }
            }
        }
        TakeIntoPanel(stored, mine, edited, trace);
        unitPage_ = stored;
        sentSinceRead_.fill(false);
        int differing = 0;
        for (int offset = 0; offset < JobRecordSize; ++offset) {
            differing += stored[offset] != edited[offset] ? 1 : 0;
        }
        if (differing == 0) {
            return result;
        }
        if (round == DeviceTries) {
            result.outcome = SessionOutcome::VerifyFailed;
            result.mismatched = differing;
            return result;
        }
        for (int offset = 0; offset < JobRecordSize; ++offset) {
            if (stored[offset] == edited[offset]) {
                continue;
            }
            if (StopRequested()) {
                result.outcome = SessionOutcome::Interrupted;
                return result;
            }
            // Until a read shows it, the byte may be the old one or the new.
            sentSinceRead_[static_cast<std::size_t>(offset)] = true;
            if (WriteByteTries(JobByteAddress(jobIndex, offset), edited[offset])) {
                ++result.written;
                trace.confirmed[offset] = edited[offset];
                // unitPage_ follows reads only: a confirmed write can still be one the unit did
                // not keep, and a pass that ends before its confirming read must not claim it.
                continue;
            }
            trace.unconfirmed.emplace_back(offset, edited[offset]);
            if (const auto end = EndAfterReconnect(Reconnect())) {
                result.outcome = *end;
                return result;
            }
            // The same unit is back; the byte stays different there and the confirmation read
            // finds it.
            ++result.skipped;
        }
    }
}

bool UnitSession::SetJob(const JobRecord& record, const char* operation) {
    if (panel_ == nullptr) {
        return false;
    }
    JobRecord copy = record;
    // A job file or another slot's job is a job of its own; an undo, a redo or a set value is the
    // shown job still, its marks telling what differs from the job as read.
    const bool wholeJob = IsWholeJobOperation(operation);
    if (wholeJob) {
        panel_->LoadRecord(&copy);
    } else {
        panel_->ReplaceRecord(&copy);
    }
    nextOperation_ = operation;
    // A whole job not yet all written is replaced too: what this record asks for is judged
    // against the base, as an edit, and a byte the unit changed meanwhile stays the unit's.
    forced_.fill(wholeJob);
    // The job is replaced: what the rules would have corrected in the old one is the new
    // job's value now, and written as such.
    readPage_ = correctedPage_;
    return true;
}

ShowResult UnitSession::DiscardPanel() {
    DropPanel();
    return ShowSelectedJob(jobIndex_);
}

WriteBackResult UnitSession::ClosePanel() {
    if (panel_ == nullptr) {
        return {.outcome = SessionOutcome::NoPanel};
    }
    WriteBackResult result = WriteBackJob();
    DropPanel();
    return result;
}

WriteBackResult UnitSession::ClosePanelIfWritten() {
    if (panel_ == nullptr) {
        return {.outcome = SessionOutcome::NoPanel};
    }
    WriteBackResult result = WriteBackJob();
    if (result.outcome != SessionOutcome::GaveUp || UnwrittenBytes() == 0) {
        DropPanel();
    }
    return result;
}

BackupResult UnitSession::Backup(const RestoreProgress& progress) {
    BackupResult result;
    for (int page = 0; page < EepromPages; ++page) {
        std::uint8_t* data = result.image.data() + page * PageSize;
        if (progress && page > 0) {
            progress(page * PageSize - 1);
        }
        // Pages of two units never make one image: another unit ends the backup.
        result.outcome = ReadPageReconnecting(page, data);
        if (result.outcome == SessionOutcome::GaveUp) {
            result.cause = lastError_;
        }
        if (result.outcome != SessionOutcome::Done) {
            return result;
        }
    }
    contents_ = result.image;
    return result;
}

// progress sees only the writing phase and cannot stop the restore, as the wrapper answers true
// each time.
RestoreResult UnitSession::Restore(const EepromImage& image, const RestoreProgress& progress,
                                   bool verify) {
    if (!progress) {
        return RestoreMonitored(image, {}, verify);
    }
    return RestoreMonitored(
        image,
        [&progress](RestorePhase phase, int address) {
            if (phase == RestorePhase::Writing) {
                progress(address);
            }
            return true;
        },
        verify);
}

RestoreResult UnitSession::RestoreMonitored(const EepromImage& image, const RestoreMonitor& monitor,
                                            bool verify) {
    return RestoreRecorded(image, nullptr, false, monitor, verify);
}

RestoreResult UnitSession::RestoreOnto(const EepromImage& image, const EepromImage& unitContents,
                                       const RestoreMonitor& monitor, bool verify,
                                       ContentsRead read) {
    return RestoreRecorded(image, &unitContents, read == ContentsRead::BeforeAWait, monitor,
                           verify);
}

RestoreResult UnitSession::RestoreRecorded(const EepromImage& image,
                                           const EepromImage* unitContents, bool readEveryPageBack,
                                           const RestoreMonitor& monitor, bool verify) {
    const std::uint16_t serial = Identity().serial;
    std::vector<ByteChange> written;
    std::vector<ByteChange> unconfirmed;
    const RestoreResult result =
        RestoreImage(image, unitContents, readEveryPageBack, monitor, verify, written, unconfirmed);
    if (changeLog_ == nullptr || result.differing == 0) {
        return result;  // nothing was to be written, or the unit could not even be read
    }
    // One line for the whole restore, with every byte the unit confirmed.
    ChangeEntry entry;
    entry.time = LocalIsoTime(std::time(nullptr));
    entry.serial = serial;
    entry.operation = OperationRestore;
    entry.label = std::to_string(result.written) + " of " + std::to_string(result.differing) +
                  " differing bytes written";
    entry.bytes = std::move(written);
    // The jobs as they were, so that the record can name their values.
    entry.pages = JobPagesBefore(image, entry.bytes);
    if (result.outcome != SessionOutcome::Done) {
        entry.result = "failed: " + SessionOutcomeText(result.outcome, Language::English);
        if (result.failedAddress >= 0) {
            char at[16];
            std::snprintf(at, sizeof at, " at 0x%04X", static_cast<unsigned>(result.failedAddress));
            entry.result += at;
        }
    }
    // A byte sent without an answer first; the summary, with its result, last.
    std::vector<ChangeEntry> entries;
    if (!unconfirmed.empty()) {
        ChangeEntry uncertain = entry;
        uncertain.label.clear();
        uncertain.bytes = std::move(unconfirmed);
        uncertain.pages = JobPagesBefore(image, uncertain.bytes);
        uncertain.result = ResultNotConfirmed;
        entries.push_back(std::move(uncertain));
    }
    entries.push_back(std::move(entry));
    Record(entries);
    return result;
}

RestoreResult UnitSession::RestoreImage(const EepromImage& image, const EepromImage* unitContents,
                                        bool readEveryPageBack, const RestoreMonitor& monitor,
                                        bool verify, std::vector<ByteChange>& writtenBytes,
                                        std::vector<ByteChange>& unconfirmedBytes) {
    RestoreResult result;
    const auto goOn = [&monitor](RestorePhase phase, int address) {
        return !monitor || monitor(phase, address);
    };
    // Stopped at `address`: what is not restored. The pages written to are read back when the
    // unit still answers, so that the report says what the unit holds, not what it should.
    // `uncertain`: the byte at `address` was sent without an answer and may be there.
    EepromImage current{};
    std::optional<EepromImage> readBack;
    const auto stopAt = [&](SessionOutcome outcome, int address, bool uncertain = false) {
        result.outcome = outcome;
        result.failedAddress = address;
        result.remaining = CompareImages(current, image, address);
        std::array<bool, EepromPages> pages = result.pagesWritten;
        if (uncertain) {
            pages[static_cast<std::size_t>(address / PageSize)] = true;
        }
        if (std::none_of(pages.begin(), pages.end(), [](bool page) { return page; })) {
            result.checked = true;  // nothing written: the unit is as it was read
            return;
        }
        EepromImage now = current;
        for (int page = 0; page < EepromPages; ++page) {
            if (pages[static_cast<std::size_t>(page)] &&
                !ReadPageTries(page, now.data() + page * PageSize)) {
                return;
            }
        }
        result.remaining = CompareImages(now, image);
        result.checked = true;
        readBack = now;
    };
    if (unitContents != nullptr) {
        current = *unitContents;  // the caller's read: no second one before writing
    }
    for (int page = 0; page < EepromPages && unitContents == nullptr; ++page) {
        if (!goOn(RestorePhase::Reading, page * PageSize)) {
            // Nothing written yet: nothing is partly restored.
            result.outcome = SessionOutcome::Cancelled;
            result.failedAddress = 0;
            return result;
        }
        if (const LinkResult read = ReadPageTries(page, current.data() + page * PageSize); !read) {
            result.outcome = SessionOutcome::ReadFailed;
            result.failedPage = page;
            result.cause = read.Error();
            return result;
        }
    }
    result.differing = CompareImages(current, image).bytes;
    for (int address = 0; address < EepromSize; ++address) {
        if (!goOn(RestorePhase::Writing, address)) {
            stopAt(SessionOutcome::Cancelled, address);
            return result;
        }
        if (image[address] == current[address]) {
            continue;
        }
        if (StopRequested()) {
            stopAt(SessionOutcome::Interrupted, address);
            return result;
        }
        if (const LinkResult write = WriteByteTries(static_cast<unsigned>(address), image[address]);
            !write) {
            stopAt(SessionOutcome::WriteFailed, address, true);
            result.cause = write.Error();
            const ByteChange byte{static_cast<unsigned>(address), current[address], image[address]};
            if (!readBack) {
                unconfirmedBytes.push_back(byte);
            } else if ((*readBack)[static_cast<std::size_t>(address)] == image[address]) {
                writtenBytes.push_back(byte);  // its answer was lost, the read-back shows it
            }
            return result;
        }
        ++result.written;
        writtenBytes.push_back({static_cast<unsigned>(address), current[address], image[address]});
        result.pagesWritten[static_cast<std::size_t>(address / PageSize)] = true;
    }
    if (!verify) {
        return result;
    }
    // Pages nobody wrote to were just read and equal the image; pages the caller read before a
    // wait may have changed since.
    std::array<bool, EepromPages> pages = result.pagesWritten;
    if (readEveryPageBack) {
        pages.fill(true);
    }
    // The pages not read back hold the image: nothing was to be written there.
    VerifyRestore(image, image, pages, monitor, result, writtenBytes, unconfirmedBytes);
    return result;
}

void UnitSession::VerifyRestore(const EepromImage& image, EepromImage now,
                                std::array<bool, EepromPages> pages, const RestoreMonitor& monitor,
                                RestoreResult& result, std::vector<ByteChange>& written,
                                std::vector<ByteChange>& unconfirmed) {
    const auto readBack = [&](const std::array<bool, EepromPages>& which) {
        for (int page = 0; page < EepromPages; ++page) {
            if (!which[static_cast<std::size_t>(page)]) {
                continue;
            }
            if (monitor) {
                monitor(RestorePhase::Verifying, page * PageSize);
            }
            if (const LinkResult read = ReadPageTries(page, now.data() + page * PageSize); !read) {
                result.outcome = SessionOutcome::VerifyFailed;
                result.failedPage = page;
                result.cause = read.Error();
                return false;
            }
        }
        return true;
    };
    if (!readBack(pages)) {
        return;
    }
    // A byte that differs now changed on the unit after it was read, or was not kept: it is
    // written once more, as a pass does, and only a difference that lasts fails the restore.
    std::array<bool, EepromPages> again{};
    std::vector<ByteChange> unanswered;  // sent, the answer lost: the next read tells
    for (int address = 0; address < EepromSize; ++address) {
        const auto at = static_cast<std::size_t>(address);
        if (!pages[at / PageSize] || now[at] == image[at]) {
            continue;
        }
        again[at / PageSize] = true;
        result.pagesWritten[at / PageSize] = true;
        if (WriteByteTries(static_cast<unsigned>(address), image[at])) {
            ++result.rewritten;
            written.push_back({static_cast<unsigned>(address), now[at], image[at]});
        } else {
            unanswered.push_back({static_cast<unsigned>(address), now[at], image[at]});
        }
    }
    if (!readBack(again)) {
        unconfirmed.insert(unconfirmed.end(), unanswered.begin(), unanswered.end());
        return;
    }
    for (const ByteChange& byte : unanswered) {
        if (now[byte.address] == byte.after) {
            written.push_back(byte);  // it reached the unit all the same
        }
    }
    for (int address = 0; address < EepromSize; ++address) {
        if (now[static_cast<std::size_t>(address)] != image[static_cast<std::size_t>(address)] &&
            result.mismatched++ == 0) {
            result.failedAddress = address;
        }
    }
    result.readBack = now;
    if (result.mismatched > 0) {
        result.outcome = SessionOutcome::VerifyFailed;
    }
}

}  // namespace z9
