#pragma once

// One panel's in-place edit, in one place: the edited row, the request shared with the editor
// and the job as it was when the edit began. The panel starts an edit here, passes each value
// change of the open editor and the editor's end through here, and opens or closes the editor
// widgets as the results say. Each commit tells the model's owner once, through the model's
// observer, that the job changed: a live change that wrote bytes, the closing commit, a cancel
// that undid live changes.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/editing/edit_request.h"
#include "core/editing/edit_start_commit.h"
#include "core/model/job_record.h"
#include "core/model/panel_model.h"

namespace z9 {

enum class EditEnd {
    None,       // no edit was open
    Cancelled,  // ER_CANCEL: the snapshot is back and repainted
    Committed,  // accepted; the owner has been told
    Reopen,     // refused: open the editor on the same row again
};

class EditSession {
public:
    // Fills the request for `row` and takes the snapshot. Open: the edit is open on `row` and
    // an editor of Request().kind is to be shown. Any edit still open is forgotten first.
    EditStart Start(PanelModel& model, int row, const EditStartContext& context);
    // A value change of the open editor, applied at once; Refused when no edit is open.
    EditCommit Change(PanelModel& model);
    // The open editor has closed, Request().result saying how: ER_CANCEL puts the snapshot
    // back, any other result is the closing commit. The edit is over afterwards; Reopen asks
    // for the editor on the same row again (the caller keeps the row from before).
    EditEnd Finish(PanelModel& model);
    // Forgets the open edit without a commit (the model it edits is going).
    void Abandon() { row_ = -1; }

    bool IsOpen() const { return row_ >= 0; }
    // The edited row, -1 when no edit is open.
    int Row() const { return row_; }
    CEditRequest& Request() { return request_; }
    const CEditRequest& Request() const { return request_; }
    // The job as it was when the open (or last) edit began.
    const JobRecord& Snapshot() const { return snapshot_; }
    // A byte the unit changed by itself that a pass took into the model while this edit is
    // open: Escape puts the job back as it was, but with the unit's byte, which nobody here
    // changed; the closing commit keeps it too where the editor, which still shows the value
    // as it began, left that byte as it was. Nothing happens when no edit is open.
    void TakeUnitByte(int offset, std::uint8_t value);
    // Whether the last Finish put back values the editor had applied live (Escape after live
    // steps), once: their pass takes back what may have reached the unit already.
    bool TakeRevertedLive() { return std::exchange(revertedLive_, false); }

private:
    int row_ = -1;
    bool revertedLive_ = false;
    CEditRequest request_;
    JobRecord snapshot_{};
    // The bytes taken from the unit during the open edit: offset, the value the edit began
    // with, the unit's.
    struct TakenByte {
        int offset;
        std::uint8_t began;
        std::uint8_t unit;
    };
    std::vector<TakenByte> taken_;
};

}  // namespace z9
