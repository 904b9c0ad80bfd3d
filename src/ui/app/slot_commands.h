#pragma once

// Edit > Copy Job to Slot…, Swap Jobs…, Clear Slot: whole jobs moved between the slots of the
// unit or of a backup document. Each asks for the other slot, confirms with the differences of
// every slot it changes (each a choice, as a job load's), and writes each slot as a job load
// does: only the differing bytes, read back, one undo step per slot, in the change record.

#include <vector>

#include "core/session/slot_operation.h"
#include "ui/app/command_set.h"

class QAction;
class QMenu;

namespace z9::qt {

class OverviewCommands;

class SlotCommands final : public CommandSet {
public:
    explicit SlotCommands(CMainFrame& frame);

    void AddEditActions(QMenu& edit);
    // The same three in the overview's context menu, on the slot chosen there.
    void AddOverviewActions(OverviewCommands& overview);
    void Sync() override;
    QAction* CopyAction() { return copyAction_; }
    QAction* SwapAction() { return swapAction_; }
    QAction* ClearAction() { return clearAction_; }

    // Each on the slot `job` (1..JobCount; 0: the one shown), asking for the other slot where
    // the operation has one.
    void CopyJob(int job = 0);
    void SwapJobs(int job = 0);
    void ClearSlot(int job = 0);

private:
    // Reads the slots, confirms and writes; the message to show (empty: cancelled).
    QString Run(const SlotRequest& request);
    // Asks for the other slot where the operation has one, then runs it and says the result.
    void AskAndRun(SlotOperation operation, int job);
    // The job `job` holds now: the panel's when it is shown, else read.
    bool ReadSlot(int job, JobRecord& record);

    QAction* copyAction_ = nullptr;
    QAction* swapAction_ = nullptr;
    QAction* clearAction_ = nullptr;
    std::vector<QAction*> overviewActions_;
};

}  // namespace z9::qt
