#include "core/model/param_types.h"

#include <algorithm>
#include <iterator>

#include "core/model/job_record.h"

namespace z9 {
namespace {

// Builds one table entry; the shape helpers below set the usual byte source, the modifiers
// the exceptions.
struct Def {
    ParamTypeInfo info;

    constexpr operator ParamTypeInfo() const { return info; }

    constexpr Def RowByte() const { return WithByte(ValueByte::RowOff, 0); }
    constexpr Def PhaseByte(int base) const { return WithByte(ValueByte::PhaseLo, base); }
    constexpr Def FixedByte(int byte) const { return WithByte(ValueByte::Fixed, byte); }
    constexpr Def Cv() const {
        Def d = *this;
        d.info.cvInSequence1 = true;
        return d;
    }
    constexpr Def Imperial(ValueScale scale) const {
        Def d = *this;
        d.info.imperial = scale;
        return d;
    }
    constexpr Def Choices(int firstText) const {
        Def d = *this;
        d.info.firstText = firstText;
        return d;
    }
    constexpr Def Limited(int lo, int hi) const {
        Def d = *this;
        d.info.fixedLimits = ValueLimits{lo, hi};
        return d;
    }

private:
    constexpr Def WithByte(ValueByte byte, int base) const {
        Def d = *this;
        d.info.byte = byte;
        d.info.byteBase = base;
        return d;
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
// The stored byte at `off`, shown as (byte - offset) * scale.
constexpr Def Number(ParamType type, std::string_view name, ValueScale scale, int offset = 0) {
    Def d = Make(type, name, ValueShape::Number).RowByte();
    d.info.metric = scale;
    d.info.offset = offset;
    return d;
}
constexpr Def Computed(ParamType type, std::string_view name, ValueScale scale) {
    Def d = Make(type, name, ValueShape::Computed);
    d.info.metric = scale;
    return d;
}
constexpr Def Text(ParamType type, std::string_view name) {
    return Make(type, name, ValueShape::Text).RowByte();
}
constexpr Def Strings(ParamType type, std::string_view name, int firstText) {
    return Make(type, name, ValueShape::String).Choices(firstText);
}
constexpr Def TwoTexts(ParamType type, std::string_view name, int clearText, int setText) {
    Def d = Make(type, name, ValueShape::String);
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

// Ascending by code. Text ids: see the comments for the English texts.
constexpr ParamTypeInfo Types[] = {
    Nothing(PT_BREAK, "PT_BREAK"),
    Number(PT_INTEGER, "PT_INTEGER", Whole),
    Number(PT_CURRENT_2A, "PT_CURRENT_2A", Steps2).Cv(),
    Number(PT_CURRENT_4A, "PT_CURRENT_4A", Steps4),
    Number(PT_VOLTAGE, "PT_VOLTAGE", Fifths),
    Number(PT_TENTHS, "PT_TENTHS", Tenths),
    Number(PT_HUNDREDTHS, "PT_HUNDREDTHS", Fiftieths),
    Number(PT_HUNDREDTHS_B, "PT_HUNDREDTHS_B", Fiftieths),
    Number(PT_VOLT_CORRECTION, "PT_VOLT_CORRECTION", Fifths, ZeroAt125).Cv(),
    Number(PT_STEP_04, "PT_STEP_04", TwoFifths),
    // "Standard", "Expert", "TVR"
    Strings(PT_USER_LEVEL, "PT_USER_LEVEL", 61227).RowByte(),
    // + hi: "OFF" / "ON" at hi 0, "END" / "P7" at hi 22
    TwoTexts(PT_BIT, "PT_BIT", 60300, 60301).RowByte(),
    Text(PT_TEXT, "PT_TEXT"),
    Computed(PT_VOLTAGE_CALC, "PT_VOLTAGE_CALC", Fifths).Cv(),
    // The row's lo is the phase, so neither the byte nor the limits come from the row.
    Number(PT_CHAR_SLOPE, "PT_CHAR_SLOPE", TwentyFifths)
        .PhaseByte(job::CharSlope - 1)
        .Limited(0, 249),
    // The cell shows tenths of a millimetre; "0.8" .. "1.6" is its editor's list.
    Number(PT_WIRE_DIAMETER, "PT_WIRE_DIAMETER", Tenths).Choices(61235),
    Computed(PT_CURRENT_CALC, "PT_CURRENT_CALC", Whole).Cv(),
    Strings(PT_LABEL, "PT_LABEL", 60001),
    Text(PT_MATERIAL, "PT_MATERIAL"),
    Text(PT_GAS, "PT_GAS"),
    // "TIG-DC", "TIG-Puls" (process 6), "TIG-AC" (process 7)
    Strings(PT_TIG_PROCESS, "PT_TIG_PROCESS", 60406),
    // "no wire" while the diameter byte is 0, else "Wire feed"
    TwoTexts(PT_TIG_WIRE, "PT_TIG_WIRE", 60140, 60132).FixedByte(job::WireDiameter),
    Number(PT_WIRE_SPEED, "PT_WIRE_SPEED", Tenths).Imperial(Steps4).Cv(),
    // "I-Puls" .. "Quillo"
    Strings(PT_MIG_PROCESS, "PT_MIG_PROCESS", 60400),
    // Bit 3 (flags175::AutoCharSlope): "Char. (Manual)" / "Char. (Auto)"
    TwoTexts(PT_CHAR_MODE, "PT_CHAR_MODE", 60152, 60043).FixedByte(job::Flags175),
    // The stored byte feeds the computed base current and base time that the cell shows.
    Computed(PT_BASE_CURRENT, "PT_BASE_CURRENT", Steps2).PhaseByte(job::BaseCurrent - 1),
    Computed(PT_BASE_TIME, "PT_BASE_TIME", Tenths).PhaseByte(job::BaseCurrentTime - 1),
    Number(PT_BASE_CURRENT_CORR, "PT_BASE_CURRENT_CORR", Steps2, ZeroAt125),
    Number(PT_BASE_TIME_CORR, "PT_BASE_TIME_CORR", Tenths, ZeroAt125).Limited(76, 174),
};

constexpr bool AscendingByCode() {
    for (std::size_t i = 1; i < std::size(Types); ++i) {
        if (Types[i - 1].type >= Types[i].type) {
            return false;
        }
    }
    return true;
}
static_assert(AscendingByCode());

}  // namespace

std::span<const ParamTypeInfo> ParamTypeTable() {
    return Types;
}

const ParamTypeInfo* FindParamType(int type) {
    const auto* it = std::lower_bound(
        std::begin(Types), std::end(Types), type,
        [](const ParamTypeInfo& info, int code) { return static_cast<int>(info.type) < code; });
    return it != std::end(Types) && it->type == type ? it : nullptr;
}

}  // namespace z9
