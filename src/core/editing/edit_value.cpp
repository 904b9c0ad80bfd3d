#include "core/editing/edit_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/panel/format.h"

namespace z9 {

namespace {

// Read-back tolerance: a typed decimal within this many steps of a grid value is on the grid.
// Single-precision division leaves such crumbs (2.3 / 0.1 is 22.999998).
constexpr float GridTolerance = 0.0001f;

constexpr int MaxDecimals = 9;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Leading blanks and one sign, as the C library's number readers take them. Returns whether the
// sign was a minus and leaves `text` at the first character after it.
bool SkipBlanksAndSign(std::string_view& text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    return negative;
}

// The leading decimal integer of the text, 0 without digits. Magnitudes stop growing past the
// 32-bit range, so that callers can tell an overflow without the sum overflowing itself.
std::int64_t LeadingInteger(std::string_view text) {
    const bool negative = SkipBlanksAndSign(text);
    constexpr std::int64_t Cap = std::int64_t{1} << 33;
    std::int64_t magnitude = 0;
    for (std::size_t i = 0; i < text.size() && IsDigit(text[i]); ++i) {
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), Cap);
    }
    return negative ? -magnitude : magnitude;
}

// The typed integer limited to the 32-bit range, as strtol gives it where a long has 32 bits.
std::int64_t ReadInteger(std::string_view text) {
    return std::clamp<std::int64_t>(LeadingInteger(text), std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
}

// The leading floating-point number of the text with a point as separator, whatever the C
// locale says; 0 without one.
double ReadFloating(std::string_view text) {
    const bool negative = SkipBlanksAndSign(text);
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return 0.0;
    }
    double number = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (result.ec == std::errc::invalid_argument) {
        return 0.0;
    }
    if (result.ec == std::errc::result_out_of_range) {
        number = std::numeric_limits<double>::infinity();
    }
    return negative ? -number : number;
}

std::int64_t RangeEnd(const EditNumber& value) {
    return std::int64_t{value.rawMin} + std::max(value.rawRange, 0);
}

// A count of steps above rawMin, limited to the range; counts are never negative.
std::int32_t RawFromCount(const EditNumber& value, std::int64_t count) {
    return static_cast<std::int32_t>(
        value.rawMin + std::clamp<std::int64_t>(count, 0, std::max(value.rawRange, 0)));
}

// The count of a non-negative step quotient, rounded half away from zero or in the direction
// asked for. Values beyond the 32-bit range are simply large: the range limit takes them.
std::int64_t CountOf(float v, EditRounding rounding, float tolerance) {
    if (!(v > 0.0f)) {  // negative, zero, or not a number: the minimum
        return 0;
    }
    constexpr float Huge = 4294967296.0f;
    if (v >= Huge) {
        return static_cast<std::int64_t>(Huge);
    }
    std::int64_t count = std::llround(static_cast<double>(v));
    if (rounding == EditRounding::Up && static_cast<float>(count) < v - tolerance) {
        ++count;
    } else if (rounding == EditRounding::Down && static_cast<float>(count) > v + tolerance) {
        --count;
    }
    return std::max<std::int64_t>(count, 0);
}

bool Inexact(float v, std::int64_t count) {
    return std::fabs(static_cast<double>(v) - static_cast<double>(count)) >
           static_cast<double>(GridTolerance);
}

EditReadBack ReadDecimal(const EditNumber& value, std::string_view text, EditRounding rounding) {
    if (value.decimalStep == 0.0f) {
        return {};
    }
    // Each operation rounded to single precision, as the shown value was computed.
    const auto typed = static_cast<float>(ReadFloating(text));
    const float offset = typed - value.decimalBase;
    const float v = offset / value.decimalStep;
    const std::int64_t count = CountOf(v, rounding, GridTolerance);
    EditClamp clamp = EditClamp::None;
    if (v < -GridTolerance) {
        clamp = EditClamp::ToMinimum;
    } else if (v > static_cast<float>(std::max(value.rawRange, 0)) + GridTolerance) {
        clamp = EditClamp::ToMaximum;
    }
    return {RawFromCount(value, count), Inexact(v, count), clamp};
}

// Integers compare the typed number with the shown ends themselves.
EditClamp IntegerClamp(const EditNumber& value, std::int64_t typed) {
    const std::int64_t highest =
        std::int64_t{value.base} + std::int64_t{std::max(value.rawRange, 0)} * value.step;
    if (typed < std::min<std::int64_t>(value.base, highest)) {
        return EditClamp::ToMinimum;
    }
    if (typed > std::max<std::int64_t>(value.base, highest)) {
        return EditClamp::ToMaximum;
    }
    return EditClamp::None;
}

EditReadBack ReadSignedInteger(const EditNumber& value, std::string_view text) {
    if (value.step == 0) {
        return {};
    }
    const std::int64_t typed = ReadInteger(text);
    const std::int64_t q = (typed - value.base) / value.step;
    return {RawFromCount(value, q), false, IntegerClamp(value, typed)};
}

EditReadBack ReadUnsignedInteger(const EditNumber& value, std::string_view text,
                                 EditRounding rounding) {
    if (value.step == 0) {
        return {};
    }
    // A typed value below `base` counts as `base`, never as a huge unsigned number.
    const std::int64_t typed = ReadInteger(text);
    const std::int64_t n = std::max<std::int64_t>(typed - value.base, 0);
    const float v = static_cast<float>(n) / static_cast<float>(value.step);
    // Integers round to whole steps without tolerance: 55 in steps of 2 from 50 is between.
    const std::int64_t count = CountOf(v, rounding, 0.0f);
    return {RawFromCount(value, count), Inexact(v, count), IntegerClamp(value, typed)};
}

}  // namespace

std::string EditDisplayText(const EditNumber& value) {
    const std::int64_t steps = std::int64_t{value.raw} - value.rawMin;
    if (!value.isDecimal) {
        // 32-bit arithmetic that wraps like the unit's tool instead of overflowing.
        const std::uint32_t shown =
            static_cast<std::uint32_t>(value.base) +
            static_cast<std::uint32_t>(steps) * static_cast<std::uint32_t>(value.step);
        return value.isSigned ? std::to_string(static_cast<std::int32_t>(shown))
                              : std::to_string(shown);
    }
    const int decimals = std::clamp(value.decimals, 0, MaxDecimals);
    const float scaled = static_cast<float>(steps) * value.decimalStep;
    const float shown = scaled + value.decimalBase;
    // What would print as zero prints without a minus. Only what rounds to zero: a cut at one
    // whole unit would turn the -0.0999999 that single precision makes of -0.1 into "0.0".
    if (std::fabs(static_cast<double>(shown)) < 0.5 * std::pow(10.0, -decimals)) {
        return FormatFixed(0, decimals);
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(shown),
                                      std::chars_format::fixed, decimals);
    return {buffer, result.ptr};
}

EditReadBack ReadEditNumber(const EditNumber& value, std::string_view fieldText,
                            EditRounding rounding) {
    const std::string_view text = fieldText.substr(0, EditTextCapacity);
    if (text.empty()) {
        return {};
    }
    if (value.isDecimal) {
        return ReadDecimal(value, text, rounding);
    }
    if (value.isSigned) {
        return ReadSignedInteger(value, text);
    }
    return ReadUnsignedInteger(value, text, rounding);
}

std::string ReadEditText(std::string_view fieldText, std::int32_t maxLength) {
    std::string_view text = fieldText.substr(0, EditTextCapacity);
    std::size_t end = 0;
    std::int32_t characters = 0;
    while (end < text.size() && (maxLength <= 0 || characters < maxLength)) {
        // Skip the continuation bytes of this character.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
        ++characters;
    }
    // The byte limit may have cut the last character; drop what is left of it.
    if (end == text.size() && text.size() < fieldText.size()) {
        std::size_t start = end;
        while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
            --start;
        }
        if (start > 0) {
            const auto lead = static_cast<unsigned char>(text[start - 1]);
            const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (end - (start - 1) < need) {
                end = start - 1;
            }
        }
    }
    return std::string(text.substr(0, end));
}

std::optional<std::int32_t> StepEditValue(const EditNumber& value, int delta, bool toEnd) {
    const std::int64_t lowest = value.rawMin;
    const std::int64_t highest = RangeEnd(value);
    if (toEnd) {
        return static_cast<std::int32_t>(delta < 0 ? lowest : highest);
    }
    const std::int64_t raw = value.raw;
    if (delta == 1 || delta == -1) {
        const std::int64_t next = raw + delta;
        if (next < lowest || next > highest) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(next);
    }
    std::int64_t change = delta;
    if (change < 0) {
        if (raw <= 0) {
            return std::nullopt;
        }
        change = std::max(change, -raw);
    }
    return static_cast<std::int32_t>(std::clamp(raw + change, lowest, highest));
}

ArrowStepResult ArrowStep(const EditNumber& value, std::string_view fieldText, int delta) {
    ArrowStepResult result{value.raw, false, false};
    const EditReadBack typed =
        ReadEditNumber(value, fieldText, delta > 0 ? EditRounding::Up : EditRounding::Down);
    EditNumber current = value;
    if (typed.raw && (*typed.raw != value.raw || typed.inexact)) {
        current.raw = *typed.raw;
        result.raw = *typed.raw;
        result.snapped = true;
    }
    if (const std::optional<std::int32_t> next = StepEditValue(current, delta)) {
        result.raw = *next;
        result.stepped = true;
    }
    return result;
}

CharVerdict FilterEditChar(const EditNumber& value, std::string_view fieldText,
                           std::size_t selectionStart, std::size_t selectionEnd, char32_t c) {
    if (c < U' ') {
        return CharVerdict::Accept;
    }
    const bool isSign = c == U'+' || c == U'-';
    if (value.isDecimal && c == U',') {
        return CharVerdict::TypePoint;
    }
    if (!(c >= U'0' && c <= U'9') && !(value.isDecimal && c == U'.') &&
        !(value.isSigned && isSign)) {
        return CharVerdict::Refuse;
    }

    // The text as it would be with the character in place of the selection.
    const std::size_t first = std::min({selectionStart, selectionEnd, fieldText.size()});
    const std::size_t last = std::min(std::max(selectionStart, selectionEnd), fieldText.size());
    std::string text(fieldText.substr(0, first));
    text += static_cast<char>(c);
    text += fieldText.substr(last);

    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
        if (text.find('.', point + 1) != std::string::npos) {
            return CharVerdict::Refuse;
        }
        if (value.isDecimal && value.decimals > 0 &&
            text.size() - point - 1 > static_cast<std::size_t>(value.decimals)) {
            return CharVerdict::Refuse;
        }
    }
    const std::size_t signs = static_cast<std::size_t>(std::count(text.begin(), text.end(), '+') +
                                                       std::count(text.begin(), text.end(), '-'));
    if (signs > 1 || (signs == 1 && text.front() != '+' && text.front() != '-')) {
        return CharVerdict::Refuse;
    }
    if (!value.isSigned) {
        // An unsigned field holds no sign; what it refuses is a number past the 32-bit range.
        const std::int64_t number = LeadingInteger(text);
        if (number < 0 || number > std::numeric_limits<std::int32_t>::max()) {
            return CharVerdict::Refuse;
        }
    }
    return CharVerdict::Accept;
}

}  // namespace z9
