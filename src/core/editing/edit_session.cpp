#include "core/editing/edit_session.h"

#include <algorithm>

namespace z9 {

EditStart EditSession::Start(PanelModel& model, int row, const EditStartContext& context) {
    row_ = -1;
    taken_.clear();
    // Cancelling brings this back, including whatever the editor applies live.
    const JobRecord before = model.Record();
    const EditStart start = PrepareEdit(model, row, request_, context);
    if (start == EditStart::Open) {
        snapshot_ = before;
        row_ = row;
    }
    return start;
}

EditCommit EditSession::Change(PanelModel& model) {
    if (!IsOpen()) {
        return EditCommit::Refused;
    }
    return CommitEdit(model, row_, request_);
}

void EditSession::TakeUnitByte(int offset, std::uint8_t value) {
    if (!IsOpen() || offset < 0 || offset >= JobRecordSize) {
        return;
    }
    const bool known = std::any_of(taken_.begin(), taken_.end(),
                                   [offset](const TakenByte& b) { return b.offset == offset; });
    if (!known) {
        taken_.push_back({offset, snapshot_[static_cast<std::size_t>(offset)], value});
    }
    for (TakenByte& byte : taken_) {
        if (byte.offset == offset) {
            byte.unit = value;
        }
    }
    snapshot_[static_cast<std::size_t>(offset)] = value;
}

EditEnd EditSession::Finish(PanelModel& model) {
    if (!IsOpen()) {
        return EditEnd::None;
    }
    const int row = row_;
    row_ = -1;
    if (request_.result == ER_CANCEL) {
        // Also undoes what the editor applied live. Those values already reached the unit, so
        // the restored job is announced like a commit and the write-back puts the unit back at
        // once, not only at the next tab change.
        const bool changedLive = model.Record() != snapshot_;
        // A process chosen live brought in another table: the snapshot's process gets its own
        // back before its bytes, or its record would be drawn with the other's rows.
        if (snapshot_[job::ProcessCode] != model.ProcessCode()) {
            model.ChangeProcess(snapshot_[job::ProcessCode]);
        }
        model.Record() = snapshot_;
        if (changedLive) {
            // Texts and list names carry no key in the state word: a live list choice put back
            // is drawn again only when every row is.
            model.ResetRowStates();
        }
        model.RepaintChangedRows();
        if (changedLive) {
            revertedLive_ = true;
            model.NotifyDataChanged();
        }
        return EditEnd::Cancelled;
    }
    const EditCommit commit = CommitEdit(model, row, request_);
    if (!IsAccepted(commit)) {
        return EditEnd::Reopen;
    }
    // The editor showed the value as the edit began: a byte of it the unit changed meanwhile
    // and that the commit left as it began is the unit's, not written over.
    bool kept = false;
    for (const TakenByte& byte : taken_) {
        std::uint8_t& now = model.Record()[static_cast<std::size_t>(byte.offset)];
        if (now == byte.began && now != byte.unit) {
            now = byte.unit;
            kept = true;
        }
    }
    taken_.clear();
    if (kept) {
        model.ResetRowStates();
        model.RepaintChangedRows();
    }
    // A commit that wrote has told the owner; the closing commit always does, so that a last
    // pass confirms the job on the unit.
    if (commit == EditCommit::Same) {
        model.NotifyDataChanged();
    }
    return EditEnd::Committed;
}

}  // namespace z9
