/*
 * Builds the text of a panel cell in two steps: the row's parameter type selects where the value
 * comes from, then the value is either printed as a number or used to pick a text id.
 * FormatRowValue is the entry point and branches on the type's shape; choice cells go on to
 * ChoiceText, and label cells from there to LabelText. Numbers pass through FormatTypeValue,
 * FormatScaled and FormatFixed, which work in integers throughout, so no floating-point error can
 * reach a cell. A value that cannot be found gives an empty string, not an error. Nothing is kept
 * between calls.
 */
#include "core/panel/format.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/model/cp1252.h"
#include "core/model/panel_model.h"
#include "core/model/texts.h"

namespace z9 {

namespace {

// The callers clamp the exponent to 0..9; the result would overflow 64 bits from 19 on.
constexpr std::int64_t PowerOfTen(int exponent) {
    std::int64_t p = 1;
    for (int i = 0; i < exponent; ++i) {
        p *= 10;
    }
    return p;
}

// A text id that is not a 16-bit number (a wild `hi` added to a base) has no text, rather than
// wrapping round to some other text.
std::string Text(int id) {
    if (id < 0 || id > 0xFFFF) {
        return {};
    }
    return LoadText(static_cast<TextId>(id));
}

// Does no range check: the offset must lie inside the record.
int Byte(const JobRecord& record, int offset) {
    return record[static_cast<std::size_t>(offset)];
}

// `length` bytes of the job from `offset` on, cut at the first NUL; trailing blanks stay so that
// the cell shows the line as the unit stores it.
std::string JobText(const JobRecord& record, int offset, int length) {
    // A negative length counts as zero, and a field that would run past the record is cut at its
    // end.
    const int end = std::min(offset + std::max(length, 0), JobRecordSize);
    std::string bytes;
    for (int i = offset; i < end && record[static_cast<std::size_t>(i)] != 0; ++i) {
        bytes.push_back(static_cast<char>(record[static_cast<std::size_t>(i)]));
    }
    return Cp1252ToUtf8(bytes);
}

// The two special cases come before the general rule, in which the row's `lo` counts from the
// type's first text: `lo` 3 gives firstText + 3.
std::string LabelText(const ParamRow& row, const ParamTypeInfo& info, const JobRecord& record,
                      int process, bool metricDisplay) {
    if (!metricDisplay && row.HasFlag(RowWireSpeedUnit)) {
        return Text(TextInchPerMinute);
    }
    if (row.lo() == IgnitionPulseLabel && process >= 0 && process < ProcessQuillo &&
        (Byte(record, job::Flags175) & flags175::FixedIgnition) != 0) {
        return Text(TextFixedIgnition);
    }
    return Text(info.firstText + row.lo());
}

std::string ChoiceText(const ParamRow& row, const ParamTypeInfo& info, const JobRecord& record,
                       int process, bool metricDisplay) {
    const std::optional<int> offset = StoredByteOffset(row);
    // The 0 for a row without a stored byte is never shown: Level and TwoState check `offset`
    // again, and the other choices do not use `v`.
    const int v = offset ? Byte(record, *offset) : 0;
    switch (info.choice) {
        case Choice::Label:
            return LabelText(row, info, record, process, metricDisplay);
        case Choice::Level:
            // With a textCount of 3, bytes 0 to 2 have a text; a larger byte shows an empty cell
            // instead of a text belonging to something else.
            return offset && v < info.textCount ? Text(info.firstText + v) : std::string();
        case Choice::TwoState: {
            if (!offset) {
                return {};
            }
            return Text(StateTextId(info, row, StateSet(info, row, static_cast<std::uint8_t>(v))));
        }
        case Choice::TigProcess:
        case Choice::MigProcess: {
            const std::optional<int> index = ProcessTextIndex(info, process);
            return index ? Text(info.firstText + *index) : std::string();
        }
        default:
            return {};
    }
}

}  // namespace

// The sign is written apart from the digits, since a whole part of 0 would lose it: -5 with 2
// decimals gives magnitude 5, whole part 0 and fraction "5" padded to "05", so "-0.05".
std::string FormatFixed(std::int64_t units, int decimals) {
    decimals = std::clamp(decimals, 0, 9);
    const bool negative = units < 0;
    // Negating in unsigned arithmetic keeps the most negative value intact.
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(units) + 1 : static_cast<std::uint64_t>(units);
    const auto divisor = static_cast<std::uint64_t>(PowerOfTen(decimals));
    std::string text = negative && magnitude != 0 ? "-" : "";
    text += std::to_string(magnitude / divisor);
    if (decimals > 0) {
        const std::string fraction = std::to_string(magnitude % divisor);
        text += '.';
        // The remainder is below 10^decimals, so it never has more digits than `decimals` and this
        // subtraction cannot wrap.
        text.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
        text += fraction;
    }
    return text;
}

std::string FormatScaled(int value, const ValueScale& scale) {
    const int decimals = std::clamp(scale.decimals, 0, 9);
    // Multiplies before dividing, so the decimals survive: 75 at scale 1/10 with 1 decimal becomes
    // 750, then 75, printed as "7.5".
    std::int64_t numerator = static_cast<std::int64_t>(value) * scale.num * PowerOfTen(decimals);
    std::int64_t denominator = scale.den == 0 ? 1 : scale.den;
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    return FormatFixed(numerator / denominator, decimals);
}

// The offset comes off before scaling, so a stored byte can show a negative value: 40 with offset
// 50, at 1/10 and 1 decimal, gives "-1.0".
std::string FormatTypeValue(const ParamTypeInfo& type, int value, bool metricDisplay) {
    return FormatScaled(value - type.offset, type.ScaleFor(metricDisplay));
}

// Looks only at the first character after an optional minus, so a lone "-" is no number. The cast
// matters because isdigit is undefined for negative char values, which UTF-8 bytes can be.
bool ShowsNumber(const std::string& shown) {
    const std::size_t first = !shown.empty() && shown[0] == '-' ? 1 : 0;
    return first < shown.size() && std::isdigit(static_cast<unsigned char>(shown[first])) != 0;
}

std::string WithUnit(const std::string& shown, const std::string& unit) {
    return unit.empty() || !ShowsNumber(shown) ? shown : shown + " " + unit;
}

std::string FormatRowValue(const ParamRow& row, const JobRecord& record, int process,
                           bool metricDisplay) {
    const ParamTypeInfo* info = FindParamType(row.type());
    if (info == nullptr) {
        return {};
    }
    // A phase-2 cell in sequence mode 1 has no value of its own: the unit welds there with the
    // constant voltage, whatever is stored and in either display unit.
    if (info->cvInSequence1 && row.IsCvCell() && record[job::SequenceMode] == 1) {
        return Text(TextCv);
    }
    switch (info->shape) {
        case ValueShape::Nothing:
            return {};
        case ValueShape::Number: {
            const std::optional<int> offset = StoredByteOffset(row);
            return offset ? FormatTypeValue(*info, Byte(record, *offset), metricDisplay)
                          : std::string();
        }
        case ValueShape::Computed: {
            const std::optional<int> value = ComputedValue(row, record, process);
            return value ? FormatTypeValue(*info, *value, metricDisplay) : std::string();
        }
        case ValueShape::Text: {
            const std::optional<int> offset = StoredByteOffset(row);
            // For a text row `hi` is the length of the field in bytes.
            return offset ? JobText(record, *offset, row.hi()) : std::string();
        }
        case ValueShape::String:
            return ChoiceText(row, *info, record, process, metricDisplay);
    }
    return {};
}

}  // namespace z9
