#include "core/session/unit_session.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

#include "core/session/cause_texts.h"
#include "core/session/stop_request.h"

namespace z9 {

UnitSession::UnitSession(Connection connection, ReconnectStrategy reconnect)
    : UnitSession(std::make_unique<PortJobSource>(std::move(connection), std::move(reconnect))) {}

UnitSession::UnitSession(std::unique_ptr<JobSource> source) : source_(std::move(source)) {}

UnitSession::~UnitSession() = default;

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
    return Noted(connected, source_->ReadPage(page, data));
}

LinkResult UnitSession::WriteByte(unsigned address, std::uint8_t value) {
    const bool connected = source_->IsConnected();
    return Noted(connected, source_->WriteByte(address, value));
}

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

WriteBackResult UnitSession::WriteBackJob() {
    if (passRunning_) {
        passRequested_ = true;
        return {SessionOutcome::Deferred, 0, 0, 0};
    }
    passRunning_ = true;
    WriteBackResult total;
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
    return total;
}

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
    std::vector<ChangeEntry> entries =
        JobChangeEntries(trace.before, corrected, correction, metricDisplay_);
    for (ChangeEntry& edit : JobChangeEntries(corrected, trace.confirmed, common, metricDisplay_)) {
        entries.push_back(std::move(edit));
    }
    // A write without an answer that no later read settled: it may be on the unit.
    ChangeEntry uncertain = common;
    uncertain.label = "bytes";
    uncertain.result = ResultNotConfirmed;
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
    // A unit's confirmation of a write does not prove that it kept the byte: after writing, the
    // page is read once more, what still differs is written again (DeviceTries rounds in all),
    // and a difference that survives that is reported, never left silently.
    for (int round = 0;; ++round) {
        JobRecord stored{};
        result.outcome = ReadPageReconnecting(page, stored.data());
        if (result.outcome != SessionOutcome::Done) {
            return result;
        }
        if (round == 0) {
            trace = {true, Identity().serial, jobIndex, stored, stored, {}};
        } else {
            // A write whose confirmations were lost can still have reached the unit: the read
            // shows it there, and it is recorded as written.
            for (int offset = 0; offset < JobRecordSize; ++offset) {
                if (stored[offset] == edited[offset] && trace.confirmed[offset] != edited[offset]) {
                    trace.confirmed[offset] = edited[offset];
                }
            }
        }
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
    panel_->LoadRecord(&copy);
    nextOperation_ = operation;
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
        return {SessionOutcome::NoPanel, 0, 0, 0};
    }
    const WriteBackResult result = WriteBackJob();
    DropPanel();
    return result;
}

WriteBackResult UnitSession::ClosePanelIfWritten() {
    if (panel_ == nullptr) {
        return {SessionOutcome::NoPanel, 0, 0, 0};
    }
    const WriteBackResult result = WriteBackJob();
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
    return result;
}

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
    const std::uint16_t serial = Identity().serial;
    std::vector<ByteChange> written;
    std::vector<ByteChange> unconfirmed;
    const RestoreResult result = RestoreImage(image, monitor, verify, written, unconfirmed);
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
        uncertain.label = "bytes";
        uncertain.bytes = std::move(unconfirmed);
        uncertain.result = ResultNotConfirmed;
        entries.push_back(std::move(uncertain));
    }
    entries.push_back(std::move(entry));
    Record(entries);
    return result;
}

RestoreResult UnitSession::RestoreImage(const EepromImage& image, const RestoreMonitor& monitor,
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
    for (int page = 0; page < EepromPages; ++page) {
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
    // Pages nobody wrote to were just read and equal the image.
    for (int page = 0; page < EepromPages; ++page) {
        if (!result.pagesWritten[static_cast<std::size_t>(page)]) {
            continue;
        }
        goOn(RestorePhase::Verifying, page * PageSize);
        std::uint8_t back[PageSize];
        if (const LinkResult read = ReadPageTries(page, back); !read) {
            result.outcome = SessionOutcome::VerifyFailed;
            result.failedPage = page;
            result.cause = read.Error();
            return result;
        }
        for (int offset = 0; offset < PageSize; ++offset) {
            const int address = page * PageSize + offset;
            if (back[offset] != image[static_cast<std::size_t>(address)]) {
                if (result.mismatched++ == 0) {
                    result.failedAddress = address;
                }
            }
        }
    }
    if (result.mismatched > 0) {
        result.outcome = SessionOutcome::VerifyFailed;
    }
    return result;
}

}  // namespace z9
