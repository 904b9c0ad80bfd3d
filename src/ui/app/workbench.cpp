/*
 * Holds the current session and keeps the undo history, the open document and the last unit's
 * serial consistent with it. Steps come from comparing the shown job with a boundary copy:
 * StartSteps sets the copy, NoteStep records the difference and moves it on, and undo, redo and
 * values taken from the unit adjust it so that they do not count as new edits. Replacing the
 * session or meeting another unit empties the history.
 */
#include "ui/app/workbench.h"

#include <QStandardPaths>
#include <cstdio>

#include "core/model/texts.h"
#include "ui/app/messages.h"

namespace z9::qt {

Workbench::Workbench(std::unique_ptr<UnitSession> session) : session_(std::move(session)) {}

void Workbench::ReplaceSession(std::unique_ptr<UnitSession> next,
                               std::optional<Document> document) {
    // Must come before the move below, which destroys the old session the display unit is read
    // from.
    next->SetMetricDisplay(session_->MetricDisplay());
    session_ = std::move(next);
    document_ = std::move(document);
    // The steps belonged to the unit or file worked on before.
    history_.Clear();
    historyOfLastUnit_ = false;
}

const EepromImage* Workbench::DocumentImage() const {
    // The cast gives null when the session's source is not an image, so callers get an image only
    // with both a document and an image source.
    const auto* source = dynamic_cast<const ImageJobSource*>(&session_->Source());
    return document_ && source != nullptr ? &source->Image() : nullptr;
}

bool Workbench::IsModified() const {
    const EepromImage* image = DocumentImage();
    return image != nullptr && *image != document_->saved;
}

void Workbench::DocumentSaved(const QString& path, const EepromImage& image) {
    if (!document_) {
        return;
    }
    document_->path = path;
    document_->saved = image;
    if (auto* source = dynamic_cast<ImageJobSource*>(&session_->Source())) {
        source->SetLocation(LocalPath(path));
    }
}

bool Workbench::NoteStep(bool editorOpen) {
    const PanelModel* shown = session_->Panel();
    // A step needs a boundary taken from this same job: after a switch of job nothing is recorded
    // until StartSteps has run. applyingStep_ keeps an undo or redo from being recorded as a fresh
    // edit.
    if (applyingStep_ || shown == nullptr || editorOpen || session_->JobIndex() != boundaryJob_ ||
        shown->Record() == boundary_) {
        return false;
    }
    history_.Record(boundaryJob_, boundary_, shown->Record(),
                    StepName(boundary_, shown->Record(), session_->MetricDisplay(),
                             LoadText(TextSeveralValues)));
    boundary_ = shown->Record();
    return true;
}

void Workbench::StartSteps() {
    if (const PanelModel* shown = session_->Panel()) {
        boundary_ = shown->Record();
        boundaryJob_ = session_->JobIndex();
    }
}

void Workbench::TakeUnitChanges(const WriteBackResult& pass) {
    if (pass.jobIndex < 0 || pass.jobIndex >= JobCount) {
        return;
    }
    const unsigned first = JobByteAddress(pass.jobIndex, 0);
    for (const ByteChange& taken : pass.takenFromUnit) {
        // Bytes outside this job's record are skipped, which also keeps the offset below
        // JobRecordSize for the index into boundary_.
        if (taken.address < first || taken.address >= first + JobRecordSize) {
            continue;
        }
        const unsigned offset = taken.address - first;
        history_.TakeUnitByte(pass.jobIndex, static_cast<int>(offset), taken.after);
        // Without this the next NoteStep would find the unit's value differing from the boundary
        // and record it as the user's step.
        if (pass.jobIndex == boundaryJob_) {
            boundary_[offset] = taken.after;
        }
    }
}

std::optional<WriteBackResult> Workbench::ApplyStep(
    bool undo, const std::function<WriteBackResult()>& writeBack) {
    const int job = session_->JobIndex();
    if (session_->Panel() == nullptr) {
        return std::nullopt;
    }
    const std::optional<HistoryStep> step = undo ? history_.Undo(job) : history_.Redo(job);
    if (!step) {
        return std::nullopt;
    }
    // Stays set through the write-back too, so a NoteStep called from inside it records nothing.
    applyingStep_ = true;
    session_->SetJob(undo ? step->before : step->after, undo ? OperationUndo : OperationRedo);
    const WriteBackResult result = writeBack();
    applyingStep_ = false;
    // Taken after the write-back, so the boundary is the job as the panel finally holds it, which
    // may differ from the step's record.
    StartSteps();
    return result;
}

void Workbench::NoteRestore(const EepromImage& before, const EepromImage& image,
                            const RestoreResult& restored) {
    if (restored.outcome == SessionOutcome::Done) {
        // One step per job the restore changed.
        for (int job = 0; job < JobCount; ++job) {
            const JobRecord was = JobOfImage(before, job);
            const JobRecord now = JobOfImage(image, job);
            history_.Record(
                job, was, now,
                StepName(was, now, session_->MetricDisplay(), LoadText(TextSeveralValues)));
        }
        return;
    }
    // Stopped part-way: a job it wrote to is neither as before nor as the file, and its steps
    // would put back more than they name.
    for (int job = 0; job < JobCount; ++job) {
        // Pages are counted over the whole image, jobs from FirstJobPage on: job 2 looks at page
        // FirstJobPage + 2. Jobs whose page was not written keep their steps.
        if (restored.pagesWritten[static_cast<std::size_t>(job + FirstJobPage)]) {
            history_.ClearJob(job);
        }
    }
}

std::optional<std::uint16_t> Workbench::FollowUnit() {
    if (document_ || !session_->IsConnected()) {
        return std::nullopt;
    }
    const std::uint16_t serial = session_->Identity().serial;
    std::optional<std::uint16_t> previous;
    // With unit 12 followed and 15 now answering, 12 is returned, and also kept for
    // TakeClearedHistory if there were steps to lose. The first unit after a new session returns
    // nothing, even if lastUnit_ already holds a serial. The same unit again leaves the history
    // alone.
    if (!historyOfLastUnit_ || lastUnit_ != serial) {
        // Another unit answered: the steps were another unit's.
        if (historyOfLastUnit_) {
            previous = lastUnit_;
            // Asked before Clear below, after which there would be no steps left to find.
            if (history_.HasSteps()) {
                historyCleared_ = lastUnit_;
            }
        }
        history_.Clear();
        historyOfLastUnit_ = true;
    }
    lastUnit_ = serial;
    return previous;
}

std::optional<std::uint16_t> Workbench::TakeClearedHistory() {
    return std::exchange(historyCleared_, std::nullopt);
}

void Workbench::SetChangeLog(std::shared_ptr<const z9::ChangeLog> log) {
    changeLog_ = std::move(log);
    // With a document open the log is only kept; ReplaceSession does not attach it to the next
    // session, which needs its own AttachChangeLog.
    if (!document_) {
        AttachChangeLog(*session_);
    }
}

void Workbench::AttachChangeLog(UnitSession& session) const {
    // Only sessions on a unit: what goes into a document is not written to any unit.
    session.SetChangeLog(changeLog_, [](const std::string& why) {
        std::fprintf(stderr, "z9tool: not in the change record: %s\n", why.c_str());
    });
}

QString Workbench::AutoBackupFolder() const {
    if (!autoBackupFolder_.isEmpty()) {
        return autoBackupFolder_;
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // No data folder (no home): the automatic backup is refused rather than put in "/backups".
    return data.isEmpty() ? QString() : data + QStringLiteral("/backups");
}

}  // namespace z9::qt
