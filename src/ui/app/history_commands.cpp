/*
 * Connects the Undo, Redo and change record commands to the history and log that bench_ keeps. The
 * next step for the shown job decides whether Undo and Redo are enabled and what they are called,
 * so UpdateActions runs after each step noted or applied here. Sync also brings an open changes
 * window up to date.
 */
#include "ui/app/history_commands.h"

#include <QMenu>

#include "ui/app/asker.h"
#include "ui/app/changes_window.h"
#include "ui/app/main_frame.h"
#include "ui/app/messages.h"
#include "ui/app/workbench.h"

namespace z9::qt {

HistoryCommands::HistoryCommands(CMainFrame& frame) : CommandSet(frame) {}

void HistoryCommands::AddEditActions(QMenu& edit) {
    undoAction_ =
        edit.addAction(Text(TextMenuUndo), QKeySequence::Undo, this, &HistoryCommands::Undo);
    redoAction_ = edit.addAction(Text(TextMenuRedo), this, &HistoryCommands::Redo);
    redoAction_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
}

void HistoryCommands::AddDisplayActions(QMenu& display) {
    display.addAction(Text(TextMenuChanges), this, &HistoryCommands::ShowChanges);
}

void HistoryCommands::Sync() {
    // A hidden window is left alone; ShowChanges sets its units and contents when it is shown
    // again.
    if (changesWindow_ != nullptr && changesWindow_->isVisible()) {
        changesWindow_->SetMetricDisplay(bench_.Session().MetricDisplay());
        changesWindow_->Refresh();
    }
    UpdateActions();
}

void HistoryCommands::UpdateActions() {
    // No actions exist until AddEditActions has run. It makes both, so one check is enough.
    if (undoAction_ == nullptr) {
        return;
    }
    const UnitSession& session = bench_.Session();
    // Without a panel there is no shown job, and -1 is passed in place of its index.
    const int job = session.Panel() != nullptr ? session.JobIndex() : -1;
    const HistoryStep* undo = bench_.History().NextUndo(job);
    const HistoryStep* redo = bench_.History().NextRedo(job);
    undoAction_->setEnabled(undo != nullptr);
    redoAction_->setEnabled(redo != nullptr);
    undoAction_->setText(undo != nullptr ? Format(TextMenuUndoStep, undo->name.c_str())
                                         : Text(TextMenuUndo));
    redoAction_->setText(redo != nullptr ? Format(TextMenuRedoStep, redo->name.c_str())
                                         : Text(TextMenuRedo));
}

void HistoryCommands::NoteStep() {
    // The menu is renewed only when the bench reports true, so calls that note nothing cost
    // little.
    if (bench_.NoteStep(frame_.Panel()->EditorOpen())) {
        UpdateActions();
    }
}

void HistoryCommands::Undo() {
    ApplyHistory(true);
}

void HistoryCommands::Redo() {
    ApplyHistory(false);
}

void HistoryCommands::ApplyHistory(bool undo) {
    // An open editor's value is a step of its own first.
    frame_.Panel()->EndEdit();
    NoteStep();
    // The bench applies the step and is handed the frame's write-back to call. Without a result,
    // the menu stays as it is and nothing is said.
    const std::optional<WriteBackResult> result =
        bench_.ApplyStep(undo, [this] { return frame_.WriteBackJob(true); });
    if (!result) {
        return;
    }
    UpdateActions();
    if (result->outcome == SessionOutcome::VerifyFailed) {
        ask_.Message(DidNotKeepMessage(result->mismatched));
    }
}

void HistoryCommands::ShowChanges() {
    // Made at first use and kept, so the two handlers are set only once; the frame owns the
    // window.
    if (changesWindow_ == nullptr) {
        changesWindow_ = new ChangesWindow(&frame_);
        changesWindow_->showMessage = [this](const QString& text, bool succeeded) {
            ask_.Message(text, succeeded ? MessageKind::Information : MessageKind::Critical);
        };
        changesWindow_->chooseFile = [this](const QString& initial) {
            return ask_.ChooseFile(FileChoice::SaveRecord, initial);
        };
    }
    // Set before Show, so that the list opens in the units now in use.
    changesWindow_->SetMetricDisplay(bench_.Session().MetricDisplay());
    changesWindow_->Show(bench_.Log(), bench_.LastUnit());
}

}  // namespace z9::qt
