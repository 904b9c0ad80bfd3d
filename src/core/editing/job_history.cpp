#include "core/editing/job_history.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/panel/job_diff.h"

namespace z9 {

JobHistory::Lists* JobHistory::ListsOf(int jobIndex) {
    return jobIndex >= 0 && jobIndex < JobCount ? &jobs_[static_cast<std::size_t>(jobIndex)]
                                                : nullptr;
}

const JobHistory::Lists* JobHistory::ListsOf(int jobIndex) const {
    return jobIndex >= 0 && jobIndex < JobCount ? &jobs_[static_cast<std::size_t>(jobIndex)]
                                                : nullptr;
}

void JobHistory::Record(int jobIndex, const JobRecord& before, const JobRecord& after,
                        std::string name) {
    Lists* lists = ListsOf(jobIndex);
    if (lists == nullptr || before == after) {
        return;
    }
    lists->undo.push_back({before, after, std::move(name)});
    lists->redo.clear();
}

const HistoryStep* JobHistory::NextUndo(int jobIndex) const {
    const Lists* lists = ListsOf(jobIndex);
    return lists == nullptr || lists->undo.empty() ? nullptr : &lists->undo.back();
}

const HistoryStep* JobHistory::NextRedo(int jobIndex) const {
    const Lists* lists = ListsOf(jobIndex);
    return lists == nullptr || lists->redo.empty() ? nullptr : &lists->redo.back();
}

namespace {

// The last step of `from` moves to `to`: undoing a step makes it the next redo, and back.
std::optional<HistoryStep> MoveLast(std::vector<HistoryStep>& from, std::vector<HistoryStep>& to) {
    if (from.empty()) {
        return std::nullopt;
    }
    to.push_back(std::move(from.back()));
    from.pop_back();
    return to.back();
}

}  // namespace

std::optional<HistoryStep> JobHistory::Undo(int jobIndex) {
    Lists* lists = ListsOf(jobIndex);
    return lists == nullptr ? std::nullopt : MoveLast(lists->undo, lists->redo);
}

std::optional<HistoryStep> JobHistory::Redo(int jobIndex) {
    Lists* lists = ListsOf(jobIndex);
    return lists == nullptr ? std::nullopt : MoveLast(lists->redo, lists->undo);
}

void JobHistory::ClearJob(int jobIndex) {
    if (Lists* lists = ListsOf(jobIndex)) {
        *lists = {};
    }
}

void JobHistory::TakeUnitByte(int jobIndex, int offset, std::uint8_t value) {
    Lists* lists = ListsOf(jobIndex);
    if (lists == nullptr || offset < 0 || offset >= static_cast<int>(JobRecordSize)) {
        return;
    }
    const auto at = static_cast<std::size_t>(offset);
    for (std::vector<HistoryStep>* steps : {&lists->undo, &lists->redo}) {
        for (HistoryStep& step : *steps) {
            if (step.before[at] == step.after[at]) {
                step.before[at] = value;
                step.after[at] = value;
            }
        }
    }
}

bool JobHistory::HasSteps() const {
    return std::any_of(jobs_.begin(), jobs_.end(), [](const Lists& lists) {
        return !lists.undo.empty() || !lists.redo.empty();
    });
}

void JobHistory::Clear() {
    jobs_ = {};
}

std::string StepName(const JobRecord& before, const JobRecord& after, bool metricDisplay,
                     const std::string& severalValues) {
    const std::vector<JobDifference> differences = DiffJobs(before, after, metricDisplay);
    if (differences.empty()) {
        return {};
    }
    const JobDifference& first = differences.front();
    if (first.kind != JobDifference::Kind::Value) {
        return FormatJobDifference(first);  // the process line, or a byte no value shows
    }
    if (differences.size() > 1) {
        char text[128];
        std::snprintf(text, sizeof text, severalValues.c_str(),
                      static_cast<int>(differences.size()));
        return text;
    }
    std::string name = first.label;
    if (!first.phase.empty()) {
        name += " [" + first.phase + "]";
    }
    name += " " + first.before + " \u2192 " + first.after;
    if (!first.unit.empty()) {
        name += " " + first.unit;
    }
    return name;
}

}  // namespace z9
