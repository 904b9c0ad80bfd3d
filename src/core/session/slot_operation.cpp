/*
 * Plans a copy, swap or clear of job slots as a list of before and after records, without sending
 * anything itself. Planning does not check the slot numbers; CheckSlotRequest does that
 * separately, over the slots SlotsRead names.
 */
#include "core/session/slot_operation.h"

#include <algorithm>
#include <string>

#include "core/session/change_log.h"

namespace z9 {

std::vector<int> SlotsRead(const SlotRequest& request) {
    if (request.operation == SlotOperation::Clear) {
        return {request.first};
    }
    return {request.first, request.second};
}

std::vector<SlotWrite> PlanSlotWrites(const SlotRequest& request, const JobRecord& first,
                                      const JobRecord& second) {
    std::vector<SlotWrite> writes;
    switch (request.operation) {
        case SlotOperation::Copy:
            writes.push_back({request.second, second, first});
            break;
        case SlotOperation::Swap:
            // Both writes use the records as read beforehand, so the second does not depend on the
            // first: swapping 3 and 5 gives 3 the old 5 and 5 the old 3.
            writes.push_back({request.first, first, second});
            writes.push_back({request.second, second, first});
            break;
        case SlotOperation::Clear:
            writes.push_back({request.first, first, BlankRecord()});
            break;
    }
    // Clear is exempt because its `second` is unused and defaults to 1: clearing slot 1 would
    // otherwise be dropped.
    if (request.operation != SlotOperation::Clear && request.first == request.second) {
        writes.clear();
    }
    return writes;
}

const char* SlotOperationName(SlotOperation operation) {
    switch (operation) {
        case SlotOperation::Copy:
            return OperationJobCopy;
        case SlotOperation::Swap:
            return OperationJobSwap;
        case SlotOperation::Clear:
            break;
    }
    return OperationJobClear;
}

bool CheckSlotRequest(const SlotRequest& request, std::string* why) {
    const std::vector<int> slots = SlotsRead(request);
    const auto bad =
        std::ranges::find_if(slots, [](int slot) { return slot < 1 || slot > JobCount; });
    // The first bad slot is the one reported: for 0 and 15 the reason names 0. `why` is left alone
    // on success.
    if (bad == slots.end()) {
        return true;
    }
    if (why != nullptr) {
        *why = "bad job number " + std::to_string(*bad) + " (1..14)";
    }
    return false;
}

}  // namespace z9
