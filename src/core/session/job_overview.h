#pragma once

// The 14 slots of a unit (or of a backup) at a glance: for each its job name, process,
// material, gas, wire diameter and main wire feed as the job's panel shows them, and whether
// the slot holds a job at all; and a search through every slot's panel. Rows come from an
// EEPROM image: the unit's as its backup read it, or a document's.

#include <string>
#include <string_view>
#include <vector>

#include "core/files/image_compare.h"
#include "core/model/job_record.h"
#include "core/panel/job_find.h"

namespace z9 {

enum class SlotState {
    Job,
    // No process the panel knows (an erased page, unknown bytes): the panel stays empty.
    Blank,
    // A process, but never set up by the unit or this program (byte 175 lacks its
    // initialised bit): the rules would change it on reading.
    Uninitialised,
};

struct OverviewRow {
    int job = 0;  // 1..14
    SlotState state = SlotState::Job;
    // The shown texts (UTF-8, with their units, in the current language and display unit);
    // empty where the panel shows no such value. A blank slot has only its name.
    std::string name;
    std::string process;
    std::string material;
    std::string gas;
    std::string diameter;
    std::string wireFeed;  // the main phase's (P2) wire feed; a TIG job's cold wire
};

// What a slot holding `record` is, decided as its tab loads it.
SlotState SlotStateOf(const JobRecord& record);

// The row of job `jobIndex` (0..13) holding `record`.
OverviewRow OverviewRowOf(const JobRecord& record, int jobIndex, bool metricDisplay);
// The rows of the first `jobs` slots of `image` (a job document has one).
std::vector<OverviewRow> OverviewRows(const EepromImage& image, bool metricDisplay,
                                      int jobs = JobCount);

struct FoundValue {
    int jobIndex = 0;
    FoundCell cell;
};

// FindCells on the panel of each of the first `jobs` slots of `image`, in slot order.
std::vector<FoundValue> FindInImage(const EepromImage& image, std::string_view text,
                                    bool metricDisplay, int jobs = JobCount);

}  // namespace z9
