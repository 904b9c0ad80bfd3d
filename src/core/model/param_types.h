#pragma once

// Parameter types: how a layout row reads its job byte and how the value is shown. Formatting,
// editing, commit and the command-line views all read the one table here instead of each
// switching over the type code.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/model/job_record.h"
#include "core/model/texts.h"

namespace z9 {

struct ParamRow;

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
    String,    // a string-table text picked by the value (see Choice)
};

// The derived value a Computed cell shows.
enum class Derived : std::uint8_t { None, WeldingVoltage, WeldingCurrent, BaseCurrent, BaseTime };

// Which texts a String cell shows and which items a choice list offers.
enum class Choice : std::uint8_t {
    None,
    Label,       // text firstText + the row's `lo`
    Level,       // text firstText + the stored value, for values below textCount
    TwoState,    // clearText or setText by the state bits of the stored byte
    Diameter,    // list: texts firstText + `lo` .. firstText + `hi`, chosen by the shown value
    TigProcess,  // text firstText + the TIG process's place in the run of textCount
    MigProcess,  // the same for MIG processes; the list offers the permitted ones
    Material,    // list: the material list
    Gas,         // list: the gas list
};

// The bits of a TwoState byte that say "set".
enum class StateBits : std::uint8_t {
    RowBit,   // bit `lo` & 15 (bits 8..15 address nothing)
    Mask,     // the bits of stateMask
    NonZero,  // any bit; setting writes onValue, clearing 0
};

// How the cell is edited in place.
enum class EditorKind : std::uint8_t {
    None,
    Spin,    // number field with spin buttons over the stored byte
    Text,    // text field of `hi` characters (a job text line)
    List,    // drop-down choice list
    Toggle,  // choice list; with two items a click flips the value instead of opening it
};

// When the row is editable, beyond its table flag.
enum class EditableWhen : std::uint8_t {
    Flag,         // as the table says
    ManualSlope,  // as the table says, and not while the slope is automatic
    NoPulseData,  // while no pulse line computes the value, whatever the table says
    PulseData,    // while a pulse line computes the value the correction applies to
};

// How the rules keep the stored byte inside the row's `lo`..`hi`.
enum class RowClamp : std::uint8_t { None, LoHi, Hi };

// What a cell's measured width depends on besides the type, for the shared width cache.
enum class WidthKey : std::uint8_t {
    None,     // the record or the process: measured at every layout
    Type,     // nothing else
    Hi,       // the row's `hi`
    HiLo,     // the row's `hi` and `lo`
    LoShown,  // the row's `lo` and the display unit (labels: "m/min" or "inch/min")
};

// Alignment and inversion of the cell's text.
enum class CellLook : std::uint8_t {
    None,     // no text
    Right,    // right-aligned
    Centre,   // centred
    BitLo,    // from `lo`: 0x20 right-aligned (else centred), 0x10 inverse
    TextLo,   // left-aligned; `lo` 0x01 inverse
    LabelHi,  // from `hi`: 0x04 centred, 0x02 right-aligned (else left), 0x01 inverse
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
    Derived derived = Derived::None;
    Choice choice = Choice::None;
    EditorKind editor = EditorKind::None;
    EditableWhen editableWhen = EditableWhen::Flag;
    RowClamp clamp = RowClamp::None;
    WidthKey widthKey = WidthKey::None;
    CellLook look = CellLook::None;
    int offset = 0;     // subtracted before scaling: 125 for the corrections around zero
    ValueScale metric;  // Number and Computed shapes
    // Set only where imperial display shows the value differently (the wire speed).
    std::optional<ValueScale> imperial;
    // A sign may be typed into the editor (values around zero, the characteristic slope).
    bool signedInput = false;
    // A phase-2 cell (flags field 0x40) shows "CV" instead of the value in sequence mode 1.
    bool cvInSequence1 = false;
    // The material may fix the wire diameter: then the cell is not edited.
    bool fixedByMaterial = false;
    // Limits the type fixes itself; otherwise the row's `lo`..`hi` are the limits, where the
    // type has limits at all.
    std::optional<ValueLimits> fixedLimits;
    // The lowest stored byte a computed cell's editor offers (the highest is 255).
    int storedMin = 0;
    // The widest text a Number or Computed cell can show, measured as it stands (the decimal
    // comma is wider than the point the values print with); the imperial one where the display
    // unit changes it. A cell's width holds both, as it is cached for either setting.
    std::string_view widestSample;
    std::string_view widestImperialSample;
    // Texts of the choices: the first id of a run (textCount long where the cell counts it);
    // TwoState: the texts while clear and while set, in list order set first where setFirst.
    TextId firstText = 0;
    int textCount = 0;
    TextId clearText = 0;
    TextId setText = 0;
    StateBits stateBits = StateBits::Mask;
    std::uint8_t stateMask = 0;
    std::uint8_t onValue = 0;  // NonZero: the value that sets the state
    bool setFirst = false;
    bool textsByRowHi = false;  // both texts moved on by the row's `hi`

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
// The entry of a type code; for codes without one an entry that shows, edits and measures
// nothing and reads the row's `off`.
const ParamTypeInfo& TypeOf(int type);

// The job byte a row reads, by its type's byte source: the row's `off`, the phase byte of its
// `lo`, or the type's fixed byte (`off` for a type without a table entry). nullopt when the type
// reads no byte or the byte lies outside the record. Base current and base time rows name the
// byte their value is computed from.
std::optional<int> StoredByteOffset(const ParamRow& row);

// Does the record's material supply pulse data for `process`? Then the base current and base
// time cells show values computed from the material's pulse line, and the correction cells
// show and edit their stored bytes.
bool PulseDataFor(const JobRecord& record, int process);

// The derived value a Computed cell shows for its phase `lo`, before scaling; nullopt for other
// types and for a phase outside 1..7. `process` is the panel model's process. `stored` stands
// in for the stored byte the value is computed from (the editor's range ends).
std::optional<int> ComputedValue(const ParamRow& row, const JobRecord& record, int process,
                                 std::optional<int> stored = std::nullopt);

// The job byte whose value the row's cell shows as its own value: the stored byte of a number,
// choice or text cell, and the byte of a base current or base time cell while no pulse line
// computes it (the cell then shows the byte, limited). nullopt for every other computed cell
// and for cells that read no byte. `process` is the panel model's process.
std::optional<int> ShownByteOffset(const ParamRow& row, const JobRecord& record, int process);

// A TwoState cell's mask of the stored byte (all bits for NonZero).
std::uint8_t StateMask(const ParamTypeInfo& info, const ParamRow& row);
// Is a TwoState cell's state set in `byte`?
bool StateSet(const ParamTypeInfo& info, const ParamRow& row, std::uint8_t byte);
// `byte` with a TwoState cell's state set or cleared.
std::uint8_t WithState(const ParamTypeInfo& info, const ParamRow& row, std::uint8_t byte, bool set);

}  // namespace z9
