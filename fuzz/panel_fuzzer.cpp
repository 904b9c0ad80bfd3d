// Arbitrary 256-byte job records through the panel: loading (normalisation and rules), the rule
// pass again, the text of every row, the text rendering, and an edit of every editable row that
// is opened and committed without a change. Each record runs as it is and with every process.
// The commit contract is checked on every edit: a commit that writes nothing (Same, Refused)
// leaves the job byte for byte as it was and tells the owner nothing; a written one tells the
// owner once; once a value is accepted, committing it again is Same and changes nothing; and
// ending the edit commits (or asks to reopen) as the commit said, without changing the job.
//
// Input: the record (missing bytes are 0), then one byte of options (bit 0 imperial display,
// bit 1 German texts).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "core/editing/edit_request.h"
#include "core/editing/edit_session.h"
#include "core/editing/edit_start_commit.h"
#include "core/model/job_record.h"
#include "core/model/panel_model.h"
#include "core/model/texts.h"
#include "core/panel/format.h"
#include "core/panel/text_panel.h"

namespace {

// Counts the owner notices (WM_SVDATACHANGED) the edits send.
struct Notices : z9::PanelModelObserver {
    int data = 0;
    void OnDataChanged() override { ++data; }
    void OnRowsChanged(std::span<const int>) override {}
    void OnLayoutChanged() override {}
};

// A broken contract ends the run as a crash, so that libFuzzer keeps the input.
void Check(bool holds, const char* what, int row) {
    if (!holds) {
        std::fprintf(stderr, "panel fuzzer: %s (row %d)\n", what, row);
        std::abort();
    }
}

void EditUnchanged(z9::PanelModel& model, Notices& notices, int row, bool metric) {
    z9::EditStartContext context;
    context.metricDisplay = metric;
    z9::EditSession session;
    if (session.Start(model, row, context) != z9::EditStart::Open) {
        return;
    }
    z9::CEditRequest& request = session.Request();
    request.result = z9::ER_OK;

    const z9::JobRecord before = model.Record();
    const int noticesBefore = notices.data;
    const z9::EditCommit commit = z9::CommitEdit(model, row, request);
    if (commit == z9::EditCommit::Written) {
        Check(notices.data == noticesBefore + 1, "a written commit notifies once", row);
    } else {
        Check(model.Record() == before, "a commit that wrote nothing changed the job", row);
        Check(notices.data == noticesBefore, "a commit that wrote nothing notified", row);
    }

    const z9::JobRecord committed = model.Record();
    const bool accepted = z9::IsAccepted(commit);
    if (accepted) {
        Check(z9::CommitEdit(model, row, request) == z9::EditCommit::Same,
              "the accepted value, committed again, is not Same", row);
        Check(model.Record() == committed, "committing the accepted value again changed the job",
              row);
    }
    const z9::EditEnd end = session.Finish(model);
    Check(end == (accepted ? z9::EditEnd::Committed : z9::EditEnd::Reopen),
          "ending the edit disagrees with its commit", row);
    Check(model.Record() == committed, "ending the edit changed the job", row);
}

void RunPanel(const z9::JobRecord& input, bool metric) {
    z9::JobRecord record = input;
    z9::PanelModel model;
    Notices notices;
    model.SetObserver(&notices);
    model.SetMetricDisplay(metric);
    model.LoadRecord(&record);
    model.RunRules(true);

    for (const z9::ParamRow& row : model.Rows()) {
        (void)z9::FormatRowValue(row, model.Record(), model.ProcessCode(), metric);
    }
    (void)z9::RenderPanelText(model);

    for (int row = 0; row < model.RowCount(); ++row) {
        if (model.IsEditable(row)) {
            EditUnchanged(model, notices, row, metric);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    z9::JobRecord record{};
    std::memcpy(record.data(), data, std::min<std::size_t>(size, record.size()));
    const std::uint8_t options = size > record.size() ? data[record.size()] : 0;
    const bool metric = (options & 1) == 0;
    z9::SetLanguage((options & 2) != 0 ? z9::Language::German : z9::Language::English);

    RunPanel(record, metric);
    for (int process = 0; process <= 8; ++process) {
        record[z9::job::ProcessCode] = static_cast<std::uint8_t>(process);
        RunPanel(record, metric);
    }
    return 0;
}
