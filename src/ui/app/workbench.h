#pragma once

// What every desktop command shares, without a widget: the session (on a unit, or on a
// document: a file opened as an image), the open document, the undo history and where its
// steps begin, the unit connected now or last, the change record and where automatic backups
// go.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/editing/job_history.h"
#include "core/files/document_file.h"
#include "core/session/change_log.h"
#include "core/session/image_source.h"
#include "core/session/unit_session.h"

namespace z9::qt {

class Workbench {
public:
    struct Document {
        QString path;  // absolute
        DocumentKind kind = DocumentKind::Backup;
        EepromImage saved{};  // as in the file
    };

    explicit Workbench(std::unique_ptr<UnitSession> session);

    UnitSession& Session() { return *session_; }
    const UnitSession& Session() const { return *session_; }
    // The session worked on next (its display unit follows); the history, the old one's, goes.
    // `document`: the file the new session's image was opened from; none for a unit.
    void ReplaceSession(std::unique_ptr<UnitSession> next,
                        std::optional<Document> document = std::nullopt);

    // ---- The document ----
    const Document* OpenDocument() const { return document_ ? &*document_ : nullptr; }
    bool IsDocument() const { return document_.has_value(); }
    QString DocumentPath() const { return document_ ? document_->path : QString(); }
    // The document's image as edited; none without a document.
    const EepromImage* DocumentImage() const;
    // The document differs from its file.
    bool IsModified() const;
    // The document is now `image` in the file at `path` (absolute).
    void DocumentSaved(const QString& path, const EepromImage& image);

    // ---- Undo and redo ----
    const JobHistory& History() const { return history_; }
    // A change of the shown job since the last step becomes a step (not while an editor is
    // open: its closing commit is the step). True when one was recorded.
    bool NoteStep(bool editorOpen);
    // Steps of the shown job count from its panel as it is now.
    void StartSteps();
    // The values a pass took from the unit are nobody's step here: the next step starts from
    // them, and undoing an earlier step keeps them.
    void TakeUnitChanges(const WriteBackResult& pass);
    // Undo (or redo) of the shown job's next step: set through the rules, then `writeBack`
    // runs; nothing (nullopt) when there is no step or no panel.
    std::optional<WriteBackResult> ApplyStep(bool undo,
                                             const std::function<WriteBackResult()>& writeBack);
    // A restore from `before` to `image` into the session: a step per job it changed when it
    // ended well; else the jobs it wrote to lose their steps.
    void NoteRestore(const EepromImage& before, const EepromImage& image,
                     const RestoreResult& restored);

    // ---- The unit ----
    // The unit connected now or last.
    std::optional<std::uint16_t> LastUnit() const { return lastUnit_; }
    // A unit connected for one operation on a document.
    void NoteUnit(std::uint16_t serial) { lastUnit_ = serial; }
    // The session's unit is the one the history belongs to from now on; the unit that answered
    // before it when that was another one (its steps were cleared).
    std::optional<std::uint16_t> FollowUnit();
    // The unit whose steps were cleared when another answered, once (then it has been said).
    std::optional<std::uint16_t> TakeClearedHistory();

    // ---- Settings of the commands ----
    // Every value written to a unit (live, or by Write to Unit) is recorded in the change log.
    void SetChangeLog(std::shared_ptr<const ChangeLog> log);
    const std::shared_ptr<const ChangeLog>& Log() const { return changeLog_; }
    // Records what `session` writes, when it is on a unit.
    void AttachChangeLog(UnitSession& session) const;
    // Where automatic backups go; empty: the user's data folder, "backups" in it.
    void SetAutoBackupFolder(QString folder) { autoBackupFolder_ = std::move(folder); }
    QString AutoBackupFolder() const;

private:
    std::unique_ptr<UnitSession> session_;
    std::optional<Document> document_;
    JobHistory history_;
    // The shown job as of its last step (or as shown), and its index.
    JobRecord boundary_{};
    int boundaryJob_ = -1;
    bool applyingStep_ = false;
    std::optional<std::uint16_t> lastUnit_;
    // Whether the history is lastUnit_'s (no steps of a unit yet after a new session).
    bool historyOfLastUnit_ = false;
    std::optional<std::uint16_t> historyCleared_;
    std::shared_ptr<const ChangeLog> changeLog_;
    QString autoBackupFolder_;
};

}  // namespace z9::qt
