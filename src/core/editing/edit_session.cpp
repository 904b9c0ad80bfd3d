#include "core/editing/edit_session.h"

namespace z9 {

EditStart EditSession::Start(PanelModel& model, int row, const EditStartContext& context) {
    row_ = -1;
    const EditStart start = PrepareEdit(model, row, request_, context);
    if (start == EditStart::Open) {
        // Cancelling brings this back, including whatever the editor applies live.
        snapshot_ = model.EditSnapshot();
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

EditEnd EditSession::Finish(PanelModel& model) {
    const int row = row_;
    row_ = -1;
    return FinishEdit(model, row, request_);
}

}  // namespace z9
