/*
 * Lets the user load only some of the differences between the held jobs and the incoming ones. The
 * constructor compares each pair once, AddTo offers the results as tick boxes, and Records turns
 * the ticks back into one record per target. The ticks form one flat list over all jobs, so AddTo
 * and TicksOf must walk the jobs and their differences in the same order. The last two functions
 * word slot names and load results.
 */
#include "ui/app/load_choices.h"

#include <algorithm>

#include "ui/app/messages.h"

namespace z9::qt {

LoadChoices::LoadChoices(std::vector<LoadTarget> targets, bool metricDisplay)
    : targets_(std::move(targets)), metric_(metricDisplay) {
    // Keeps differences_ parallel to targets_, with an empty entry for an unchanged job. count_
    // holds how many jobs differ, and AddTo puts job numbers on the lines only when it exceeds
    // one.
    for (const LoadTarget& target : targets_) {
        differences_.push_back(DiffJobs(target.current, target.record, metric_));
        count_ += differences_.back().empty() ? 0 : 1;
    }
}

namespace {

// Looks at the first difference only, so it relies on DiffJobs placing a process change at the
// front.
bool IsProcessChange(const std::vector<JobDifference>& differences) {
    return !differences.empty() && differences.front().kind == JobDifference::Kind::Process;
}

// Cuts one job's ticks out of the flat list. If three jobs have 2 differences, a process change
// with 5, and 3 differences, the third job starts at 2 + 1 = 3 and takes ticks 3 to 5. Ticks
// missing from a short list count as not ticked.
std::vector<bool> TicksOf(const std::vector<std::vector<JobDifference>>& all, std::size_t target,
                          const std::vector<bool>& ticked) {
    std::size_t first = 0;
    for (std::size_t t = 0; t < target; ++t) {
        first += IsProcessChange(all[t]) ? 1 : all[t].size();
    }
    const std::vector<JobDifference>& differences = all[target];
    std::vector<bool> ticks(differences.size(), false);
    // A process change has a single box, so only its first tick can be set and the others stay
    // false.
    const std::size_t count = IsProcessChange(differences) ? 1 : differences.size();
    for (std::size_t i = 0; i < count && first + i < ticked.size(); ++i) {
        ticks[i] = ticked[first + i];
    }
    return ticks;
}

}  // namespace

void LoadChoices::AddTo(Confirmation& question) const {
    const bool several = count_ > 1;
    const auto named = [several](int job, const QString& line) {
        return several ? Format(TextJobChoice, job, Utf8(line).constData()) : line;
    };
    for (std::size_t t = 0; t < targets_.size(); ++t) {
        const std::vector<JobDifference>& differences = differences_[t];
        for (const JobDifference& difference : differences) {
            question.list << named(targets_[t].job, DifferenceLine(difference));
        }
        if (IsProcessChange(differences)) {
            // Another process lays out other rows: the values go with it or not at all.
            ConfirmChoice whole{named(targets_[t].job, DifferenceLine(differences.front())), {}};
            for (std::size_t i = 1; i < differences.size(); ++i) {
                whole.details << DifferenceLine(differences[i]);
            }
            question.choices.push_back(whole);
            continue;
        }
        for (const JobDifference& difference : differences) {
            question.choices.push_back({named(targets_[t].job, DifferenceLine(difference)), {}});
        }
    }
    // A copy of what it needs: a recorded confirmation can outlive these choices.
    question.addedByRules = [targets = targets_, all = differences_, metric = metric_,
                             named](const std::vector<bool>& ticked) {
        QStringList lines;
        for (std::size_t t = 0; t < targets.size(); ++t) {
            // Runs the same selection as Records, so the lines show what the rules would add for
            // exactly these ticks.
            const ChosenJob chosen = ApplyChosenDifferences(
                targets[t].current, targets[t].record, all[t], TicksOf(all, t, ticked), metric);
            for (const JobDifference& difference : chosen.added) {
                lines << named(targets[t].job, DifferenceLine(difference));
            }
        }
        return lines;
    };
}

std::vector<JobRecord> LoadChoices::Records(const std::vector<bool>& ticked) const {
    std::vector<JobRecord> records;
    for (std::size_t t = 0; t < targets_.size(); ++t) {
        const std::vector<bool> ticks = TicksOf(differences_, t, ticked);
        const std::size_t count = IsProcessChange(differences_[t]) ? 1 : differences_[t].size();
        // A job without differences compares 0 with 0 and also returns its incoming record, so the
        // result always has one entry per target, in their order.
        const bool all = std::count(ticks.begin(), ticks.begin() + static_cast<long>(count),
                                    true) == static_cast<long>(count);
        // Everything ticked is the command as it always was: the record itself.
        records.push_back(all ? targets_[t].record
                              : ApplyChosenDifferences(targets_[t].current, targets_[t].record,
                                                       differences_[t], ticks, metric_)
                                    .record);
    }
    return records;
}

// The process code decides whether the slot is in use; the name is read only when that code is
// valid.
QString SlotNameText(const JobRecord& record) {
    return IsValidProcess(record[job::ProcessCode]) ? JobNameText(record) : Text(TextEmptySlot);
}

LoadOutcome DescribeLoad(const WriteBackResult& result, int job, unsigned oldSerial,
                         unsigned serialNow) {
    switch (result.outcome) {
        case SessionOutcome::Done:
        case SessionOutcome::Deferred:
            // Zero bytes written means the unit already held the same job, which is still a
            // success.
            return {true,
                    {result.written > 0 ? Format(TextJobLoadedVerifiedCount, job,
                                                 ByteCountText(result.written).c_str())
                                        : Format(TextJobAlreadyHeld, job)}};
        case SessionOutcome::VerifyFailed:
            return {false, {DidNotKeepMessage(result.mismatched)}};
        case SessionOutcome::DifferentUnit:
            return {false,
                    {Format(TextOtherUnitChangeLost, serialNow, job, oldSerial),
                     WrittenLine(result.written)}};
        default:
            // Also reports how much was written before the unit stopped answering, since part of
            // the job may have arrived.
            return {false, {Text(TextUnitDidNotAnswer), WrittenLine(result.written)}};
    }
}

}  // namespace z9::qt
