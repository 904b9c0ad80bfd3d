#pragma once

// Edit > Undo / Redo, per job tab, and Display > Changes: the change record of the unit
// connected now or last.

#include "ui/app/command_set.h"

class QAction;
class QMenu;

namespace z9::qt {

class ChangesWindow;

class HistoryCommands final : public CommandSet {
public:
    explicit HistoryCommands(CMainFrame& frame);

    // Undo, Redo.
    void AddEditActions(QMenu& edit);
    // Changes.
    void AddDisplayActions(QMenu& display);
    void Sync() override;
    // Undo and Redo name the shown job's next steps.
    void UpdateActions();
    // A change of the shown job since the last step becomes a step (not while an editor is
    // open: its closing commit is the step).
    void NoteStep();

    // The shown job back to before the tab's last step (or forward to after the next undone
    // one), through the rules, and written back at once.
    void Undo();
    void Redo();
    // Display > Changes.
    void ShowChanges();

    QAction* UndoAction() { return undoAction_; }
    QAction* RedoAction() { return redoAction_; }
    ChangesWindow* Changes() { return changesWindow_; }

private:
    void ApplyHistory(bool undo);

    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    ChangesWindow* changesWindow_ = nullptr;
};

}  // namespace z9::qt
