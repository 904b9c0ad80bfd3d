#pragma once

// Undo and redo per job: every committed change of a job (an editor's value, a list choice, a
// toggle, a job file loaded into the slot, a restore) is one step holding the job before and
// after it. Undo hands back the job before the step, redo the job after it; putting it back
// into the unit goes through the same rules and write-back as any edit. The history lasts for
// the run and belongs to one unit (or one document): whoever owns it clears it when that
// changes.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/model/job_record.h"

namespace z9 {

struct HistoryStep {
    JobRecord before{};
    JobRecord after{};
    std::string name;  // what the step changed, for the menu: StepName
};

class JobHistory {
public:
    // A committed change of job jobIndex (0..JobCount-1); nothing when before equals after.
    // A new step ends the job's redo.
    void Record(int jobIndex, const JobRecord& before, const JobRecord& after, std::string name);
    // The step undo or redo would take, nullptr when there is none.
    const HistoryStep* NextUndo(int jobIndex) const;
    const HistoryStep* NextRedo(int jobIndex) const;
    // Takes the step (it moves to the other list); nullopt when there is none.
    std::optional<HistoryStep> Undo(int jobIndex);
    std::optional<HistoryStep> Redo(int jobIndex);
    void Clear();
    // The steps of one job: they no longer lead to what the unit holds (a restore stopped
    // part-way changed it).
    void ClearJob(int jobIndex);
    // The unit changed byte `offset` of job jobIndex by itself to `value`: the steps that did
    // not change that byte carry the unit's value from now on, so that undoing or redoing them
    // does not put the old one back.
    void TakeUnitByte(int jobIndex, int offset, std::uint8_t value);
    // Some job has a step to undo or redo.
    bool HasSteps() const;

private:
    struct Lists {
        std::vector<HistoryStep> undo;
        std::vector<HistoryStep> redo;
    };
    Lists* ListsOf(int jobIndex);
    const Lists* ListsOf(int jobIndex) const;

    std::array<Lists, JobCount> jobs_;
};

// The step's name in shown units: one changed value as "Wire feed 1 [P2] 8.5 → 9.0 m/min", a
// process change as its process line, several values as `severalValues` with the count filled
// in (a printf text with one %d).
std::string StepName(const JobRecord& before, const JobRecord& after, bool metricDisplay,
                     const std::string& severalValues);

}  // namespace z9
