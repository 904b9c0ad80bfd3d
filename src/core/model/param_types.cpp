#include "core/model/param_types.h"

#include <algorithm>
#include <iterator>

#include "core/model/derived_values.h"
#include "core/model/job_record.h"
#include "core/model/layout_tables.h"

namespace z9 {
namespace {

// Builds one table entry: the shape helpers below set the usual facts of a shape, the modifiers
// the rest.
struct Def {
    // Facts that no helper or modifier sets keep the defaults of ParamTypeInfo.
    ParamTypeInfo info;

    // Defined before their first use, so that the table can call them while still constant.
    template <typename F>
    constexpr Def With(F change) const {
        Def d = *this;
        change(d.info);
        return d;
    }
    constexpr Def WithByte(ValueByte byte, int base) const {
        return With([byte, base](ParamTypeInfo& i) {
            i.byte = byte;
            i.byteBase = base;
        });
    }

    // Lets a chain stand directly as an element of the table, without a closing call.
    constexpr operator ParamTypeInfo() const { return info; }

    constexpr Def RowByte() const { return WithByte(ValueByte::RowOff, 0); }
    constexpr Def PhaseByte(int base) const { return WithByte(ValueByte::PhaseLo, base); }
    constexpr Def FixedByte(int byte) const { return WithByte(ValueByte::Fixed, byte); }
    constexpr Def Cv() const {
        return With([](ParamTypeInfo& i) { i.cvInSequence1 = true; });
    }
    constexpr Def Signed() const {
        return With([](ParamTypeInfo& i) { i.signedInput = true; });
    }
    constexpr Def FixedByMaterial() const {
        return With([](ParamTypeInfo& i) { i.fixedByMaterial = true; });
    }
    constexpr Def SetFirst() const {
        return With([](ParamTypeInfo& i) { i.setFirst = true; });
    }
    constexpr Def TextsByRowHi() const {
        return With([](ParamTypeInfo& i) { i.textsByRowHi = true; });
    }
    constexpr Def MaskedBy(std::uint8_t mask) const {
        return With([mask](ParamTypeInfo& i) { i.stateMask = mask; });
    }
    constexpr Def SetWrites(std::uint8_t value) const {
        return With([value](ParamTypeInfo& i) { i.onValue = value; });
    }
    constexpr Def Imperial(ValueScale scale, std::string_view widest) const {
        return With([scale, widest](ParamTypeInfo& i) {
            i.imperial = scale;
            i.widestImperialSample = widest;
        });
    }
    constexpr Def Limited(int lo, int hi) const {
        return With([lo, hi](ParamTypeInfo& i) { i.fixedLimits = ValueLimits{lo, hi}; });
    }
    constexpr Def Editor(EditorKind kind) const {
        return With([kind](ParamTypeInfo& i) { i.editor = kind; });
    }
    constexpr Def EditableOnly(EditableWhen when) const {
        return With([when](ParamTypeInfo& i) { i.editableWhen = when; });
    }
    constexpr Def Clamp(RowClamp clamp) const {
        return With([clamp](ParamTypeInfo& i) { i.clamp = clamp; });
    }
    constexpr Def Width(WidthKey key) const {
        return With([key](ParamTypeInfo& i) { i.widthKey = key; });
    }
    constexpr Def Look(CellLook look) const {
        return With([look](ParamTypeInfo& i) { i.look = look; });
    }
    constexpr Def Texts(Choice choice, TextId first, int count = 0) const {
        return With([choice, first, count](ParamTypeInfo& i) {
            i.choice = choice;
            i.firstText = first;
            i.textCount = count;
        });
    }
    constexpr Def EditedFrom(int storedMin) const {
        return With([storedMin](ParamTypeInfo& i) { i.storedMin = storedMin; });
    }
};

constexpr Def Make(ParamType type, std::string_view name, ValueShape shape) {
    Def d;
    d.info.type = type;
    d.info.name = name;
    d.info.shape = shape;
    return d;
}
constexpr Def Nothing(ParamType type, std::string_view name) {
    return Make(type, name, ValueShape::Nothing);
}
// The stored byte at `off`, shown as (byte - offset) * scale, right-aligned, edited with spin
// buttons and kept within the row's limits.
constexpr Def Number(ParamType type, std::string_view name, ValueScale scale,
                     std::string_view widest, int offset = 0) {
    Def d = Make(type, name, ValueShape::Number)
                .RowByte()
                .Editor(EditorKind::Spin)
                .Clamp(RowClamp::LoHi)
                .Width(WidthKey::HiLo)
                .Look(CellLook::Right);
    d.info.metric = scale;
    d.info.offset = offset;
    d.info.widestSample = widest;
    return offset != 0 ? d.Signed() : d;
}
// A value the unit derives; shown only unless an editor is given.
constexpr Def Computed(ParamType type, std::string_view name, ValueScale scale, Derived derived,
                       std::string_view widest) {
    Def d = Make(type, name, ValueShape::Computed).Width(WidthKey::Type).Look(CellLook::Right);
    d.info.metric = scale;
    d.info.derived = derived;
    d.info.widestSample = widest;
    return d;
}
// `hi` characters of the job from `off` on, left-aligned in the font `lo` chooses.
constexpr Def Text(ParamType type, std::string_view name) {
    return Make(type, name, ValueShape::Text).RowByte().Width(WidthKey::Hi).Look(CellLook::TextLo);
}
constexpr Def Strings(ParamType type, std::string_view name, Choice choice, TextId first,
                      int count = 0) {
    return Make(type, name, ValueShape::String).Texts(choice, first, count);
}
// Two texts by the state bits of the stored byte, a choice of two that a click flips.
constexpr Def TwoStates(ParamType type, std::string_view name, StateBits bits, TextId clearText,
                        TextId setText) {
    Def d = Strings(type, name, Choice::TwoState, 0).Editor(EditorKind::Toggle);
    d.info.stateBits = bits;
    d.info.clearText = clearText;
    d.info.setText = setText;
    return d;
}

constexpr ValueScale Whole{1, 1, 0};
constexpr ValueScale Steps2{2, 1, 0};         // 2 A
constexpr ValueScale Steps4{4, 1, 0};         // 4 A, 4 inch/min
constexpr ValueScale Fifths{1, 5, 1};         // 0.2 V
constexpr ValueScale Tenths{1, 10, 1};        // 0.1 ms, s, A, m/min, mm
constexpr ValueScale Fiftieths{1, 50, 2};     // 0.02 s
constexpr ValueScale TwoFifths{2, 5, 1};      // 0.4 % or mm
constexpr ValueScale TwentyFifths{1, 25, 2};  // 0.04 V/100A
constexpr int ZeroAt125 = 125;
// A cold wire switched on takes 1.0 mm.
constexpr std::uint8_t ColdWireOnDiameter = 10;

// Ascending by code.
constexpr ParamTypeInfo Types[] = {
    Nothing(PT_BREAK, "PT_BREAK"),
    Number(PT_INTEGER, "PT_INTEGER", Whole, "888"),
    Number(PT_CURRENT_2A, "PT_CURRENT_2A", Steps2, "888").Cv(),
    Number(PT_CURRENT_4A, "PT_CURRENT_4A", Steps4, "1000"),
    Number(PT_VOLTAGE, "PT_VOLTAGE", Fifths, "88,8"),
    Number(PT_TENTHS, "PT_TENTHS", Tenths, "88,8"),
    Number(PT_HUNDREDTHS, "PT_HUNDREDTHS", Fiftieths, "88,8"),
    Number(PT_HUNDREDTHS_B, "PT_HUNDREDTHS_B", Fiftieths, "88,8").Look(CellLook::Centre),
    Number(PT_VOLT_CORRECTION, "PT_VOLT_CORRECTION", Fifths, "-8,88", ZeroAt125).Cv(),
    Number(PT_STEP_04, "PT_STEP_04", TwoFifths, "100,0"),
    // "Standard", "Expert", "TVR"; the rules keep the level at most `hi`.
    Strings(PT_USER_LEVEL, "PT_USER_LEVEL", Choice::Level, TextFirstUserLevel, 3)
        .RowByte()
        .Editor(EditorKind::Toggle)
        .Clamp(RowClamp::Hi)
        .Look(CellLook::Centre),
    // "OFF" / "ON" at hi 0, "END" / "P7" at hi 22
    TwoStates(PT_BIT, "PT_BIT", StateBits::RowBit, TextFirstToggle, TextFirstToggle + 1)
        .TextsByRowHi()
        .RowByte()
        .Width(WidthKey::Hi)
        .Look(CellLook::BitLo),
    Text(PT_TEXT, "PT_TEXT").Editor(EditorKind::Text),
    Computed(PT_VOLTAGE_CALC, "PT_VOLTAGE_CALC", Fifths, Derived::WeldingVoltage, "88,8").Cv(),
    // The row's lo is the phase, so neither the byte nor the limits come from the row.
    Number(PT_CHAR_SLOPE, "PT_CHAR_SLOPE", TwentyFifths, "8,88")
        .PhaseByte(job::CharSlope - 1)
        .Limited(0, 249)
        .Signed()
        .EditableOnly(EditableWhen::ManualSlope)
        .Clamp(RowClamp::None)
        .Width(WidthKey::Type),
    // The cell shows tenths of a millimetre; "0.8" .. "1.6" is its editor's list.
    Number(PT_WIRE_DIAMETER, "PT_WIRE_DIAMETER", Tenths, "8,8")
        .Texts(Choice::Diameter, TextFirstWireDiameter)
        .Editor(EditorKind::List)
        .FixedByMaterial()
        .Clamp(RowClamp::None)
        .Width(WidthKey::None),
    Computed(PT_CURRENT_CALC, "PT_CURRENT_CALC", Whole, Derived::WeldingCurrent, "1000").Cv(),
    Strings(PT_LABEL, "PT_LABEL", Choice::Label, TextFirstLabel)
        .Width(WidthKey::LoShown)
        .Look(CellLook::LabelHi),
    Text(PT_MATERIAL, "PT_MATERIAL").Texts(Choice::Material, 0).Editor(EditorKind::List),
    Text(PT_GAS, "PT_GAS").Texts(Choice::Gas, 0).Editor(EditorKind::List),
    // "TIG-DC", "TIG-Puls" (process 6), "TIG-AC" (process 7)
    Strings(PT_TIG_PROCESS, "PT_TIG_PROCESS", Choice::TigProcess, TextFirstTigProcess, 3)
        .Look(CellLook::Centre),
    // "no wire" while the diameter byte is 0, else "Wire feed"
    TwoStates(PT_TIG_WIRE, "PT_TIG_WIRE", StateBits::NonZero, TextNoWire, TextWireFeed)
        .SetFirst()
        .SetWrites(ColdWireOnDiameter)
        .FixedByte(job::WireDiameter)
        .FixedByMaterial()
        .Look(CellLook::LabelHi),
    Number(PT_WIRE_SPEED, "PT_WIRE_SPEED", Tenths, "88,8").Imperial(Steps4, "1000").Cv(),
    // "I-Puls" .. "Quillo"
    Strings(PT_MIG_PROCESS, "PT_MIG_PROCESS", Choice::MigProcess, TextFirstProcess, 6)
        .Editor(EditorKind::List)
        .Look(CellLook::Centre),
    // Bit 3 (flags175::AutoCharSlope): "Char. (Manual)" / "Char. (Auto)"
    TwoStates(PT_CHAR_MODE, "PT_CHAR_MODE", StateBits::Mask, TextCharManual, TextCharAuto)
        .SetFirst()
        .MaskedBy(flags175::AutoCharSlope)
        .FixedByte(job::Flags175)
        .Look(CellLook::LabelHi),
    // The stored byte feeds the computed base current and base time that the cell shows; it
    // is edited while no pulse line computes them.
    Computed(PT_BASE_CURRENT, "PT_BASE_CURRENT", Steps2, Derived::BaseCurrent, "1000")
        .PhaseByte(job::BaseCurrent - 1)
        .Editor(EditorKind::Spin)
        .EditableOnly(EditableWhen::NoPulseData)
        .EditedFrom(0),
    Computed(PT_BASE_TIME, "PT_BASE_TIME", Tenths, Derived::BaseTime, "88,8")
        .PhaseByte(job::BaseCurrentTime - 1)
        .Editor(EditorKind::Spin)
        .EditableOnly(EditableWhen::NoPulseData)
        .EditedFrom(10),
    Number(PT_BASE_CURRENT_CORR, "PT_BASE_CURRENT_CORR", Steps2, "-8,88", ZeroAt125)
        .EditableOnly(EditableWhen::PulseData)
        .Clamp(RowClamp::None)
        .Width(WidthKey::Type),
    Number(PT_BASE_TIME_CORR, "PT_BASE_TIME_CORR", Tenths, "-8.8", ZeroAt125)
        .Limited(76, 174)
        .EditableOnly(EditableWhen::PulseData)
        .Clamp(RowClamp::None)
        .Width(WidthKey::Type),
};

// Codes without an entry read the row's `off` and do nothing else with it.
constexpr ParamTypeInfo Unknown = Make(PT_BREAK, "", ValueShape::Nothing).RowByte();

// The binary search in FindParamType needs rising codes. Testing with >= also rejects a code
// entered twice, of which the search would find just the first.
constexpr bool AscendingByCode() {
    for (std::size_t i = 1; i < std::size(Types); ++i) {
        if (Types[i - 1].type >= Types[i].type) {
            return false;
        }
    }
    return true;
}
// A misplaced entry stops the build here; otherwise some lookups would miss their entry at run
// time.
static_assert(AscendingByCode());

// A shown value is (value - offset) * num / den at 10^-decimals: exact for every stored value
// when num * 10^decimals is a multiple of den, so no display ever has to round.
constexpr bool Exact(const ValueScale& scale) {
    std::int64_t precision = 1;
    for (int i = 0; i < scale.decimals; ++i) {
        precision *= 10;
    }
    return scale.den > 0 && (scale.num * precision) % scale.den == 0;
}
constexpr bool ScalesAreExact() {
    return std::ranges::all_of(Types, [](const ParamTypeInfo& info) {
        return Exact(info.metric) && (!info.imperial || Exact(*info.imperial));
    });
}
static_assert(ScalesAreExact());

}  // namespace

// The table has static storage, so the span and the entries in it stay valid for the whole run.
std::span<const ParamTypeInfo> ParamTypeTable() {
    return Types;
}

const ParamTypeInfo* FindParamType(int type) {
    // The search stops at the first entry whose code is not below the wanted one. For a code
    // without an entry that is the next higher one or the end, so the end is tested first and then
    // the code itself.
    const auto* it = std::lower_bound(
        std::begin(Types), std::end(Types), type,
        [](const ParamTypeInfo& info, int code) { return static_cast<int>(info.type) < code; });
    return it != std::end(Types) && it->type == type ? it : nullptr;
}

// Does not fail, so callers can use the result unchecked. Where a missing entry has to be told
// apart from a listed one, FindParamType is the one to call.
const ParamTypeInfo& TypeOf(int type) {
    const ParamTypeInfo* info = FindParamType(type);
    return info != nullptr ? *info : Unknown;
}

std::optional<int> StoredByteOffset(const ParamRow& row) {
    const ParamTypeInfo& info = TypeOf(row.type());
    // The row's own offset is the starting value; it stands for RowOff types and for codes without
    // an entry, and the other sources replace it.
    int offset = row.off();
    switch (info.byte) {
        case ValueByte::None:
            // Such a type has no byte even if its row carries an offset.
            return std::nullopt;
        case ValueByte::RowOff:
            break;
        case ValueByte::PhaseLo:
            offset = info.byteBase + row.lo();
            break;
        case ValueByte::Fixed:
            offset = info.byteBase;
            break;
    }
    // Covers all the sources, so a phase or offset in a layout row that leads outside the record
    // gives no byte, and callers can index with the result.
    if (offset < 0 || offset >= JobRecordSize) {
        return std::nullopt;
    }
    return offset;
}

// The process comes from the caller and is not read from the record, so a record can be judged for
// the process the model is in.
bool PulseDataFor(const JobRecord& record, int process) {
    const std::uint8_t data = record[job::PulseDataFlags];
    // The marker is a whole value and not a bit, so it is compared before single bits are looked
    // at.
    if (data == NoPulseData) {
        return false;
    }
    // The bits say which processes the data serves; two of the processes share one. A process not
    // named here gets false whatever the byte holds.
    switch (process) {
        case ProcessIPuls:
            return (data & pulse::ForProcess0) != 0;
        case ProcessUPuls:
            return (data & pulse::ForProcess4) != 0;
        case ProcessKfPuls:
        case ProcessQuillo:
            return (data & pulse::ForProcess5And8) != 0;
        default:
            return false;
    }
}

// The stored argument is passed on to the two base values and plays no part in the welding values.
// A type without a derived value gives no result.
std::optional<int> ComputedValue(const ParamRow& row, const JobRecord& record, int process,
                                 std::optional<int> stored) {
    // The derived values index the per-phase arrays by phase.
    const int phase = row.lo();
    // Stops a lo of 0 or beyond the last phase before it can become an array index.
    if (phase < 1 || phase > PhaseCount) {
        return std::nullopt;
    }
    switch (TypeOf(row.type()).derived) {
        case Derived::WeldingVoltage:
            return WeldingVoltage(phase, record);
        case Derived::WeldingCurrent:
            return WeldingCurrent(phase, record);
        case Derived::BaseCurrent:
            return BaseCurrent(phase, record, process, stored);
        case Derived::BaseTime:
            return BaseTime(phase, record, process, stored);
        case Derived::None:
            break;
    }
    return std::nullopt;
}

// Gives an offset where the cell shows the stored byte itself and nothing where it shows a derived
// value, so the answer for a base value can change with the record and the process.
std::optional<int> ShownByteOffset(const ParamRow& row, const JobRecord& record, int process) {
    // TypeOf would not do here: its fallback entry reads the row's offset, and a code without an
    // entry would then seem to show a byte.
    const ParamTypeInfo* info = FindParamType(row.type());
    if (info == nullptr) {
        return std::nullopt;
    }
    // With pulse data in I-Puls the base current has no shown byte but the base time has; in
    // U-Puls neither has one. Without pulse data both show their stored bytes.
    switch (info->derived) {
        case Derived::None:
            return StoredByteOffset(row);
        case Derived::BaseCurrent:
            return PulseDataFor(record, process) ? std::nullopt : StoredByteOffset(row);
        case Derived::BaseTime:
            // The I-Puls pulse line computes the base current only; its base time stays stored.
            return PulseDataFor(record, process) && process != ProcessIPuls ? std::nullopt
                                                                            : StoredByteOffset(row);
        // These are derived whatever the record holds, so no single byte stands for them.
        case Derived::WeldingVoltage:
        case Derived::WeldingCurrent:
            break;
    }
    return std::nullopt;
}

std::optional<int> ProcessTextIndex(const ParamTypeInfo& info, int process) {
    if (info.choice == Choice::TigProcess) {
        return process == ProcessTigAc ? 2 : process == ProcessTigPuls ? 1 : 0;
    }
    if (process < 0) {
        return std::nullopt;
    }
    // Processes 3..6 share the run of names with 0..2 shifted by one (3 shows "MAG/CO2" like
    // 2), and everything from 7 on shows the last name.
    if (process <= ProcessMagCo2) {
        return process;
    }
    return process <= ProcessTigPuls ? process - 1 : ProcessKfPuls;
}

std::uint8_t StateMask(const ParamTypeInfo& info, const ParamRow& row) {
    switch (info.stateBits) {
        // The low four bits of lo number the bit: lo 3 gives 0x08, and so does 0x13.
        case StateBits::RowBit:
            // Bits 8..15 address nothing in the byte.
            return static_cast<std::uint8_t>((1u << (row.lo() & 0x0F)) & 0xFF);
        case StateBits::Mask:
            return info.stateMask;
        case StateBits::NonZero:
            break;
    }
    // A full mask turns the bit test in StateSet into a test for a non-zero byte, so that function
    // needs no case of its own for it.
    return 0xFF;
}

// Under a mask with several bits, one of them is enough. An empty mask, as from a bit number of 8
// to 15, reads as clear for any byte.
bool StateSet(const ParamTypeInfo& info, const ParamRow& row, std::uint8_t byte) {
    return (byte & StateMask(info, row)) != 0;
}

int StateTextId(const ParamTypeInfo& info, const ParamRow& row, bool set) {
    return (set ? info.setText : info.clearText) + (info.textsByRowHi ? row.hi() : 0);
}

// Changes just the bits under the mask, so other settings in the same byte survive: 0x05 with mask
// 0x08 becomes 0x0D when set and 0x05 again when cleared.
std::uint8_t WithState(const ParamTypeInfo& info, const ParamRow& row, std::uint8_t byte,
                       bool set) {
    const std::uint8_t mask = StateMask(info, row);
    // For a non-zero state the mask covers the whole byte, so the old value is lost when it is
    // switched off. A wire diameter of 12 goes to 0 and comes back as the entry's onValue of 10.
    const std::uint8_t on = info.stateBits == StateBits::NonZero ? info.onValue : mask;
    return static_cast<std::uint8_t>((byte & ~mask) | (set ? on : 0));
}

}  // namespace z9
