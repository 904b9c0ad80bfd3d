#pragma once

// Operations on whole job slots: a job copied into another slot, two slots swapped, a slot
// cleared to the blank record. Each is planned as the records the slots get, and written the
// way a job file is loaded into a slot, so that confirmation, rules, verification, undo and the
// change record are those of a job load.

#include <string>
#include <vector>

#include "core/model/job_record.h"

namespace z9 {

enum class SlotOperation { Copy, Swap, Clear };

struct SlotRequest {
    SlotOperation operation = SlotOperation::Copy;
    int first = 1;   // Copy: the slot copied from; Swap: one slot; Clear: the slot (1..JobCount)
    int second = 1;  // Copy: the slot copied to; Swap: the other; Clear: unused
};

// One slot's change: its job now and the record it gets.
struct SlotWrite {
    int job = 1;  // 1..JobCount
    JobRecord before{};
    JobRecord after{};
};

// The slots a request reads (first, then second where it has one).
std::vector<int> SlotsRead(const SlotRequest& request);
// The records the slots get, from the jobs the slots hold now (`first` for request.first,
// `second` for request.second, ignored for Clear). A slot given its own job is left out (a
// copy onto itself, a swap of a slot with itself): nothing to write.
std::vector<SlotWrite> PlanSlotWrites(const SlotRequest& request, const JobRecord& first,
                                      const JobRecord& second);
// The change record's operation of the request's writes ("job copy", "job swap", "job clear").
const char* SlotOperationName(SlotOperation operation);
// False with the reason (in English, for messages of z9ctl) for slots outside 1..JobCount.
bool CheckSlotRequest(const SlotRequest& request, std::string* why = nullptr);

}  // namespace z9
