#pragma once

// What a job load asks and what it then writes, for every command that puts records into
// slots (Load Z9 Job, Write Job to Unit, the slot operations): each differing value of each
// slot a choice, all ticked; the records the slots get with the ticked ones (the rules applied
// to the result); and the lines of what the rules add, as the confirmation shows them.

#include <QStringList>
#include <vector>

#include "core/model/job_record.h"
#include "core/panel/job_diff.h"
#include "core/session/unit_session.h"
#include "ui/app/confirm_dialog.h"

namespace z9::qt {

// A slot and what it is to get.
struct LoadTarget {
    int job = 1;          // 1..JobCount
    JobRecord current{};  // as the slot holds it now
    JobRecord record{};   // what the command would put there
};

class LoadChoices {
public:
    LoadChoices(std::vector<LoadTarget> targets, bool metricDisplay);

    // No slot would change.
    bool Empty() const { return count_ == 0; }
    const std::vector<JobDifference>& Differences(std::size_t target) const {
        return differences_[target];
    }
    // The differences into `question`: its plain lines, its choices (a process change is one
    // choice, its values the details) prefixed by the job when there are several slots, and
    // what the rules add to them.
    void AddTo(Confirmation& question) const;
    // The record each target gets with the choices ticked as `ticked` says (parallel to the
    // choices AddTo gave), the rules applied.
    std::vector<JobRecord> Records(const std::vector<bool>& ticked) const;

private:
    std::vector<LoadTarget> targets_;
    std::vector<std::vector<JobDifference>> differences_;
    bool metric_;
    int count_ = 0;
};

// The job's name as a slot's, "(empty)" for a slot that holds no job (its bytes name nothing).
QString SlotNameText(const JobRecord& record);

// What a write-back of a loaded record came to, as a result message says it: whether it went
// well, and its lines. oldSerial: the unit the job was meant for.
struct LoadOutcome {
    bool done = false;
    QStringList lines;
};
LoadOutcome DescribeLoad(const WriteBackResult& result, int job, unsigned oldSerial,
                         unsigned serialNow);

}  // namespace z9::qt
