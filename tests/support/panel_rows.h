#pragma once

// What the panel model tells its observer, as a test records it, the lookup of a row of the
// model's table by its type and byte, and rows made up by a test.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "core/model/panel_model.h"

namespace z9::test {

// Records the observer calls.
struct Recorder : PanelModelObserver {
    int dataChanged = 0;
    int layoutChanged = 0;
    std::vector<std::vector<int>> repaints;

    void OnDataChanged() override { ++dataChanged; }
    void OnRowsChanged(std::span<const int> rows) override {
        repaints.emplace_back(rows.begin(), rows.end());
    }
    void OnLayoutChanged() override { ++layoutChanged; }
};

// The first row of the model's table with this type and byte (rows without a byte: `lo`, as
// the phase of types 16, 17 and 20), and when given with this phase in its flags.
inline int FindRow(const PanelModel& model, ParamType type, int off, int phase = -1) {
    const auto& rows = model.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ParamRow& row = rows[i];
        const bool byteMatches = row.off() == off || (row.off() == NoJobByte && row.lo() == off);
        if (row.type() == type && byteMatches && (phase < 0 || row.phase() == phase)) {
            return static_cast<int>(i);
        }
    }
    ADD_FAILURE() << "no row of type " << type << " on " << off;
    return -1;
}

// A layout row of `type` on job byte `off` (NoJobByte for none) with `lo`, `hi` and the flags
// word; its placement is all zero.
inline ParamRow ValueRow(int type, int off, int lo = 0, int hi = 0, std::uint32_t flags = 0) {
    ParamRow row;
    row.SetType(type);
    row.SetOff(off);
    row.SetLo(lo);
    row.SetHi(hi);
    row.SetFlags(flags);
    return row;
}

}  // namespace z9::test
