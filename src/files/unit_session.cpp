#include "files/unit_session.h"

#include <utility>

#include "link/discovery.h"

namespace z9 {

std::optional<Connection> OpenSerialConnection(const std::string& explicitPort,
                                               OpenError* openError, LinkError* linkError) {
    OpenError why = OpenError::None;
    SerialPort port = OpenUnitPort(explicitPort, &why);
    if (openError != nullptr) {
        *openError = why;
    }
    if (!port.IsOpen()) {
        return std::nullopt;
    }
    Connection connection{std::make_unique<SerialPort>(std::move(port)), {}, nullptr};
    for (int attempt = 0; attempt < DeviceTries; ++attempt) {
        if (Identify(*connection.port, connection.identity)) {
            return connection;
        }
        if (LastLinkError() == LinkError::WrongKind) {
            break;  // a foreign device does not become a Z9 on the second try
        }
    }
    if (linkError != nullptr) {
        *linkError = LastLinkError();
    }
    return std::nullopt;
}

const char* SessionOutcomeText(SessionOutcome outcome) {
    switch (outcome) {
        case SessionOutcome::Done:
            return "done";
        case SessionOutcome::NoPanel:
            return "no job is shown";
        case SessionOutcome::NoJob:
            return "no such job";
        case SessionOutcome::Deferred:
            return "runs after the current pass";
        case SessionOutcome::DifferentUnit:
            return "a different unit answered";
        case SessionOutcome::GaveUp:
            return "unit not answering";
        case SessionOutcome::ReadFailed:
            return "reading the unit failed";
        case SessionOutcome::VerifyFailed:
            return "the unit does not hold what was written";
        case SessionOutcome::WriteFailed:
            return "writing to the unit failed";
    }
    return "unknown";
}

UnitSession::UnitSession(Connection connection, ReconnectStrategy reconnect)
    : connection_(std::move(connection)),
      reconnect_(std::move(reconnect)),
      identityKnown_(connection_.port != nullptr) {}

UnitSession::~UnitSession() = default;

TickSource& UnitSession::Ticks() {
    return connection_.ticks != nullptr ? *connection_.ticks : SystemTicks();
}

ReconnectResult UnitSession::Reconnect() {
    // The old handle goes first: the serial port is opened exclusively, so a new open of the
    // same device would fail while we still hold it.
    connection_.port.reset();
    connection_.ticks = nullptr;
    std::optional<Connection> next;
    if (reconnect_) {
        next = reconnect_();
    }
    if (!next || next->port == nullptr) {
        return ReconnectResult::GaveUp;
    }
    const bool same = !identityKnown_ || next->identity.serial == connection_.identity.serial;
    connection_ = std::move(*next);
    identityKnown_ = true;
    return same ? ReconnectResult::SameUnit : ReconnectResult::DifferentUnit;
}

bool UnitSession::ReadPage(int page, std::uint8_t* data) {
    if (connection_.port == nullptr) {
        lastError_ = LinkError::WriteFailed;
        return false;
    }
    if (z9::ReadPage(*connection_.port, static_cast<std::uint8_t>(page), data, Ticks())) {
        return true;
    }
    lastError_ = LastLinkError();
    return false;
}

bool UnitSession::WriteByte(unsigned address, std::uint8_t value) {
    if (connection_.port == nullptr) {
        lastError_ = LinkError::WriteFailed;
        return false;
    }
    if (z9::WriteByte(*connection_.port, address, value, Ticks())) {
        return true;
    }
    lastError_ = LastLinkError();
    return false;
}

bool UnitSession::ReadPageTries(int page, std::uint8_t* data, int tries) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (ReadPage(page, data)) {
            return true;
        }
    }
    return false;
}

bool UnitSession::WriteByteTries(unsigned address, std::uint8_t value, int tries) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (WriteByte(address, value)) {
            return true;
        }
    }
    return false;
}

bool UnitSession::ReadAllPages(EepromImage& image, int* failedPage) {
    for (int page = 0; page < EepromPages; ++page) {
        if (!ReadPageTries(page, image.data() + page * PageSize)) {
            if (failedPage != nullptr) {
                *failedPage = page;
            }
            return false;
        }
    }
    return true;
}

void UnitSession::DropPanel() {
    if (panel_ != nullptr && panelDropHook_) {
        panelDropHook_();
    }
    panel_.reset();
}

void UnitSession::LoadPanel(JobRecord record) {
    auto model = std::make_unique<PanelModel>();
    model->SetMetricDisplay(metricDisplay_);
    model->SetObserver(observer_);
    model->LoadRecord(&record);
    panel_ = std::move(model);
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
                return {SessionOutcome::GaveUp, result.unitChanged};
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
        const WriteBackResult pass = RunPass();
        total.outcome = pass.outcome;
        total.written += pass.written;
        total.skipped += pass.skipped;
        total.passes += 1;
        // A discarded or lost panel ends the passes: whatever was requested concerned it.
    } while (total.outcome == SessionOutcome::Done && passRequested_);
    passRunning_ = false;
    passRequested_ = false;
    return total;
}

WriteBackResult UnitSession::RunPass() {
    WriteBackResult result;
    if (panel_ == nullptr) {
        result.outcome = SessionOutcome::NoPanel;
        return result;
    }
    JobRecord edited{};
    panel_->CopyCurrentRecord(edited.data(), edited.size());
    const int jobIndex = jobIndex_;
    JobRecord stored{};
    if (!ReadPageTries(jobIndex + FirstJobPage, stored.data())) {
        do {
            const ReconnectResult reconnected = Reconnect();
            if (reconnected == ReconnectResult::GaveUp) {
                result.outcome = SessionOutcome::GaveUp;
                return result;
            }
            if (reconnected == ReconnectResult::DifferentUnit) {
                DiscardPanel();
                result.outcome = SessionOutcome::DifferentUnit;
                return result;
            }
        } while (!ReadPage(jobIndex + FirstJobPage, stored.data()));
    }
    for (int offset = 0; offset < JobRecordSize; ++offset) {
        if (stored[offset] == edited[offset]) {
            continue;
        }
        if (WriteByteTries(JobByteAddress(jobIndex, offset), edited[offset])) {
            ++result.written;
            continue;
        }
        switch (Reconnect()) {
            case ReconnectResult::SameUnit:
                // The byte stays different on the unit; the next pass compares it again.
                ++result.skipped;
                break;
            case ReconnectResult::DifferentUnit:
                DiscardPanel();
                result.outcome = SessionOutcome::DifferentUnit;
                return result;
            case ReconnectResult::GaveUp:
                result.outcome = SessionOutcome::GaveUp;
                return result;
        }
    }
    return result;
}

bool UnitSession::SetJob(const JobRecord& record) {
    if (panel_ == nullptr) {
        return false;
    }
    JobRecord copy = record;
    panel_->LoadRecord(&copy);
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

BackupResult UnitSession::Backup(const RestoreProgress& progress) {
    BackupResult result;
    for (int page = 0; page < EepromPages; ++page) {
        std::uint8_t* data = result.image.data() + page * PageSize;
        if (progress && page > 0) {
            progress(page * PageSize - 1);
        }
        if (ReadPageTries(page, data)) {
            continue;
        }
        do {
            const ReconnectResult reconnected = Reconnect();
            if (reconnected == ReconnectResult::GaveUp) {
                result.outcome = SessionOutcome::GaveUp;
                return result;
            }
            if (reconnected == ReconnectResult::DifferentUnit) {
                // Pages of two units never make one image.
                DiscardPanel();
                result.outcome = SessionOutcome::DifferentUnit;
                return result;
            }
        } while (!ReadPage(page, data));
    }
    return result;
}

RestoreResult UnitSession::Restore(const EepromImage& image, const RestoreProgress& progress,
                                   bool verify) {
    RestoreResult result;
    EepromImage current{};
    if (!ReadAllPages(current, &result.failedPage)) {
        result.outcome = SessionOutcome::ReadFailed;
        result.cause = lastError_;
        return result;
    }
    for (int address = 0; address < EepromSize; ++address) {
        result.differing += image[address] != current[address] ? 1 : 0;
    }
    std::array<bool, EepromPages> written{};
    for (int address = 0; address < EepromSize; ++address) {
        if (progress) {
            progress(address);
        }
        if (image[address] == current[address]) {
            continue;
        }
        if (!WriteByteTries(static_cast<unsigned>(address), image[address])) {
            result.outcome = SessionOutcome::WriteFailed;
            result.failedAddress = address;
            result.cause = lastError_;
            return result;
        }
        ++result.written;
        written[static_cast<std::size_t>(address / PageSize)] = true;
    }
    if (!verify) {
        return result;
    }
    // Pages nobody wrote to were just read and equal the image.
    for (int page = 0; page < EepromPages; ++page) {
        if (!written[static_cast<std::size_t>(page)]) {
            continue;
        }
        std::uint8_t back[PageSize];
        if (!ReadPageTries(page, back)) {
            result.outcome = SessionOutcome::VerifyFailed;
            result.failedPage = page;
            result.cause = lastError_;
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
