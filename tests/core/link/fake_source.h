/*
 * Plays the part of the system's port enumeration, answering from lists that a test writes out by
 * hand. OpenList selects one list, and Count, Instance and PortName answer from it until the next
 * OpenList. These four log themselves in calls before they answer, so a test can check both the
 * order of reads and what was left alone.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/link/discovery.h"

namespace z9::test {

struct FakeList {
    bool opens = true;
    // Independent of the size of instances: Opens(2, {{0, "A"}}) claims two entries, of which
    // index 1 cannot be read.
    std::optional<std::uint32_t> count;
    std::map<std::uint32_t, std::string> instances;  // a missing index cannot be read
    std::map<std::string, std::string> portNames;    // a missing instance has no port name
};

// Serves fixed lists and records every call, so a case can state what must not be read.
class FakeSource final : public EnumerationSource {
public:
    explicit FakeSource(std::vector<FakeList> lists) : lists_(std::move(lists)) {}

    int ListCount() const override { return static_cast<int>(lists_.size()); }
    bool OpenList(int index) override {
        calls.push_back("open " + std::to_string(index));
        FakeList& list = lists_.at(static_cast<std::size_t>(index));
        // A list that refuses to open also drops the previous selection, so Count then gives
        // nullopt. Instance and PortName dereference open_ unchecked and need an OpenList that
        // succeeded.
        open_ = list.opens ? &list : nullptr;
        return open_ != nullptr;
    }
    std::optional<std::uint32_t> Count() override {
        calls.push_back("count");
        return open_ != nullptr ? open_->count : std::nullopt;
    }
    std::optional<std::string> Instance(std::uint32_t index) override {
        calls.push_back("instance " + std::to_string(index));
        const auto found = open_->instances.find(index);
        if (found == open_->instances.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    std::string PortName(const std::string& instance) override {
        calls.push_back("port " + instance);
        const auto found = open_->portNames.find(instance);
        return found == open_->portNames.end() ? std::string() : found->second;
    }

    std::vector<std::string> calls;

private:
    std::vector<FakeList> lists_;
    FakeList* open_ = nullptr;
};

inline const FakeList Absent{false, std::nullopt, {}, {}};

inline FakeList Opens(std::optional<std::uint32_t> count,
                      std::map<std::uint32_t, std::string> instances = {},
                      std::map<std::string, std::string> portNames = {}) {
    return FakeList{true, count, std::move(instances), std::move(portNames)};
}

}  // namespace z9::test
