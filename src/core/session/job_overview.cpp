/*
 * Loads each job record into a short-lived PanelModel and reads back the texts its panel shows, to
 * build one overview row per slot or to search the slots' cells. OverviewRows and FindInImage walk
 * the slots of an image; OverviewRowOf settles the slot's state first and only then picks cells
 * out of the model. No state is kept between calls.
 */
#include "core/session/job_overview.h"

#include <optional>

#include "core/files/document_file.h"
#include "core/files/job_file.h"
#include "core/model/cp1252.h"
#include "core/model/layout_tables.h"
#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/panel/job_diff.h"

namespace z9 {

namespace {

// LoadRecord takes a pointer to a record it may change, so it gets a copy and the caller's stays
// as it was.
void LoadInto(PanelModel& model, const JobRecord& record, bool metricDisplay) {
    model.SetMetricDisplay(metricDisplay);
    JobRecord copy = record;
    model.LoadRecord(&copy);
}

// The text of the first shown row that `fits`, with its unit; empty when none is shown.
template <typename Fits>
std::string FirstShown(const PanelModel& model, const std::vector<RowName>& names, Fits fits) {
    // `names` runs parallel to the model's rows, so it must come from RowNames on this same model.
    // A fitting row that is hidden does not end the search: a later one may be shown.
    for (int i = 0; i < model.RowCount(); ++i) {
        const ParamRow& row = model.Rows()[static_cast<std::size_t>(i)];
        if (fits(row) && (model.RowState(i) & RowStateShown) != 0) {
            return CellTextWithUnit(model, names[static_cast<std::size_t>(i)], i);
        }
    }
    return {};
}

std::string ChoiceShown(const PanelModel& model, const std::vector<RowName>& names, Choice choice) {
    return FirstShown(model, names, [choice](const ParamRow& row) {
        return TypeOf(row.type()).choice == choice;
    });
}

}  // namespace

SlotState SlotStateOf(const JobRecord& record) {
    // Loaded as the tab loads it, so that a slot is blank exactly when its panel is.
    PanelModel model;
    JobRecord copy = record;
    model.LoadRecord(&copy);
    // Tested before the flag: in a page of unknown bytes the initialised bit may be set by chance.
    if (model.ProcessCode() == NoProcess) {
        return SlotState::Blank;
    }
    return (record[job::Flags175] & flags175::Initialised) == 0 ? SlotState::Uninitialised
                                                                : SlotState::Job;
}

OverviewRow OverviewRowOf(const JobRecord& record, int jobIndex, bool metricDisplay) {
    OverviewRow out;
    out.job = jobIndex + 1;
    out.state = SlotStateOf(record);
    if (out.state == SlotState::Blank) {
        return out;  // the bytes of an erased page are no name
    }
    out.name = Cp1252ToUtf8(JobName(record));
    PanelModel model;
    LoadInto(model, record, metricDisplay);
    const int process = model.ProcessCode();
    const std::vector<RowName> names = RowNames(model);
    out.process =
        ChoiceShown(model, names, IsTig(process) ? Choice::TigProcess : Choice::MigProcess);
    // The index found in the MIG process list is added to the first process text, so index 2 loads
    // TextFirstProcess + 2. A code outside that list leaves the process empty.
    if (out.process.empty()) {
        // A process without a panel of its own still has its name.
        if (const std::optional<int> index = ProcessTextIndex(TypeOf(PT_MIG_PROCESS), process)) {
            out.process = LoadText(static_cast<TextId>(TextFirstProcess + *index));
        }
    }
    out.material = ChoiceShown(model, names, Choice::Material);
    out.gas = ChoiceShown(model, names, Choice::Gas);
    out.diameter = ChoiceShown(model, names, Choice::Diameter);
    // The row type alone is not enough: the offset singles out phase 2 from other wire speed rows.
    out.wireFeed = FirstShown(model, names, [](const ParamRow& row) {
        return row.type() == PT_WIRE_SPEED && row.off() == job::PhaseByte(job::WireSpeed, 2);
    });
    return out;
}

std::vector<OverviewRow> OverviewRows(const EepromImage& image, bool metricDisplay, int jobs) {
    std::vector<OverviewRow> rows;
    // Both limits hold: a `jobs` above JobCount stops at the last slot, and zero or less gives no
    // rows.
    for (int job = 0; job < jobs && job < JobCount; ++job) {
        rows.push_back(OverviewRowOf(JobOfImage(image, job), job, metricDisplay));
    }
    return rows;
}

std::vector<FoundValue> FindInImage(const EepromImage& image, std::string_view text,
                                    bool metricDisplay, int jobs) {
    std::vector<FoundValue> found;
    for (int job = 0; job < jobs && job < JobCount; ++job) {
        // A fresh model for each slot, so nothing of the previous job can turn up in this one's
        // hits. Blank slots are searched too, and the hit keeps the index from 0, unlike
        // OverviewRow::job.
        PanelModel model;
        LoadInto(model, JobOfImage(image, job), metricDisplay);
        for (FoundCell& cell : FindCells(model, text)) {
            found.push_back({job, std::move(cell)});
        }
    }
    return found;
}

}  // namespace z9
