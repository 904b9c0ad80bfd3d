#pragma once

// Parameter types: how a layout row reads its job byte and how the value is shown. Formatting,
// editing, commit and the command-line views all read the one table here instead of each
// switching over the type code.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace z9 {

// Codes 0..59 exist; only the named ones occur in the layout tables.
enum ParamType : std::uint16_t {
    PT_BREAK = 0,
    PT_INTEGER = 1,
    PT_CURRENT_2A = 2,
    PT_CURRENT_4A = 3,
    PT_VOLTAGE = 4,
    PT_TENTHS = 5,
    PT_HUNDREDTHS = 6,
    PT_HUNDREDTHS_B = 7,
    PT_VOLT_CORRECTION = 8,
    PT_STEP_04 = 9,
    PT_USER_LEVEL = 11,
    PT_BIT = 14,
    PT_TEXT = 15,
    PT_VOLTAGE_CALC = 16,
    PT_CHAR_SLOPE = 17,
    PT_WIRE_DIAMETER = 19,
    PT_CURRENT_CALC = 20,
    PT_LABEL = 21,
    PT_MATERIAL = 23,
    PT_GAS = 24,
    PT_TIG_PROCESS = 28,
    PT_TIG_WIRE = 30,
    PT_WIRE_SPEED = 33,
    PT_MIG_PROCESS = 37,
    PT_CHAR_MODE = 38,
    PT_BASE_CURRENT = 40,
    PT_BASE_TIME = 41,
    PT_BASE_CURRENT_CORR = 44,
    PT_BASE_TIME_CORR = 45,
};

inline constexpr int MaxParamType = 59;

// Rows of type 0 (the break row) or above 59 carry no value: no state word, no text, no edit.
constexpr bool CarriesValue(int type) {
    return type >= 1 && type <= MaxParamType;
}

// Where the row's stored byte is.
enum class ValueByte : std::uint8_t {
    None,     // nothing stored (labels, computed values, the process names)
    RowOff,   // job byte `off` of the row
    PhaseLo,  // job byte byteBase + `lo`; `lo` is the phase and the row's `off` is not read
    Fixed,    // always job byte byteBase, whatever the row says
};

// What the cell shows.
enum class ValueShape : std::uint8_t {
    Nothing,   // the break row
    Number,    // the stored byte through offset and scale
    Computed,  // a derived value of phase `lo` through the scale (not the stored byte)
    Text,      // `hi` characters of the job from the byte on
    String,    // a string-table text picked by the value (the ids of ParamTypeInfo)
};

// shown = (value - offset) * num / den, printed with `decimals` digits ("%d", "%.1f", "%.2f").
// Every factor gives exact multiples of the printed precision.
struct ValueScale {
    int num = 1;
    int den = 1;
    int decimals = 0;

    constexpr bool operator==(const ValueScale&) const = default;
};

struct ValueLimits {
    int lo = 0;
    int hi = 0;

    constexpr bool operator==(const ValueLimits&) const = default;
};

struct ParamTypeInfo {
    ParamType type = PT_BREAK;
    std::string_view name;  // "PT_INTEGER", for diagnostics and the command-line views
    ValueByte byte = ValueByte::None;
    int byteBase = 0;  // PhaseLo: added to `lo`; Fixed: the byte; otherwise 0
    ValueShape shape = ValueShape::Nothing;
    int offset = 0;     // subtracted before scaling: 125 for the corrections around zero
    ValueScale metric;  // Number and Computed shapes
    // Set only where imperial display shows the value differently (the wire speed).
    std::optional<ValueScale> imperial;
    // A phase-2 cell (flags field 0x40) shows "CV" instead of the value in sequence mode 1.
    bool cvInSequence1 = false;
    // Limits the type fixes itself; otherwise the row's `lo`..`hi` are the limits, where the
    // type has limits at all.
    std::optional<ValueLimits> fixedLimits;
    // String shape: the first id of a run of texts picked by the value (user level, label,
    // process names); for the wire diameter the choice list of its editor.
    int firstText = 0;
    // Two-state String types: the text while the bit is clear (job byte 11 zero) and while it
    // is set (non-zero). PT_BIT adds the row's `hi` to both.
    int clearText = 0;
    int setText = 0;

    constexpr bool StoresByte() const { return byte != ValueByte::None; }
    constexpr const ValueScale& ScaleFor(bool metricDisplay) const {
        return metricDisplay || !imperial ? metric : *imperial;
    }
};

// Every type that occurs in the layout tables, in ascending code order.
std::span<const ParamTypeInfo> ParamTypeTable();
// The entry of a type code, or nullptr for codes without an implementation (0..59 not in
// the table, and anything outside 0..59).
const ParamTypeInfo* FindParamType(int type);

}  // namespace z9
