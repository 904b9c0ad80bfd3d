// Arbitrary 256-byte job records through the panel: loading (normalisation and rules), the rule
// pass again, the text of every row, the text rendering, and an edit of every editable row that
// is opened and committed without a change. Each record runs as it is and with every process.
//
// Input: the record (missing bytes are 0), then one byte of options (bit 0 imperial display,
// bit 1 German texts).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "editors/edit_request.h"
#include "editors/edit_start_commit.h"
#include "model/job_record.h"
#include "model/panel_model.h"
#include "model/texts.h"
#include "panel/format.h"
#include "panel/text_panel.h"

namespace {

void RunPanel(const z9::JobRecord& input, bool metric) {
    z9::JobRecord record = input;
    z9::PanelModel model;
    model.SetMetricDisplay(metric);
    model.LoadRecord(&record);
    model.RunRules(true);

    for (const z9::ParamRow& row : model.Rows()) {
        (void)z9::FormatRowValue(row, model.Record(), model.ProcessCode(), metric);
    }
    (void)z9::RenderPanelText(model);

    z9::EditStartContext context;
    context.metricDisplay = metric;
    for (int row = 0; row < model.RowCount(); ++row) {
        if (!model.IsEditable(row)) {
            continue;
        }
        z9::CEditRequest request;
        if (z9::PrepareEdit(model, row, request, context) != z9::EditStart::Open) {
            continue;
        }
        request.result = z9::ER_OK;
        (void)z9::CommitEdit(model, row, request);
        (void)z9::FinishEdit(model, row, request);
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
