// The editors' text read-back on arbitrary values and typed texts: reading a number back in each
// rounding, storing a text, the per-character filter, stepping and the shown text.
//
// Input: 48 bytes of value fields (missing bytes are 0), then the field text.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "core/editing/edit_value.h"

namespace {

class Fields {
public:
    Fields(const std::uint8_t* data, std::size_t size) {
        std::memcpy(bytes_.data(), data, std::min(size, bytes_.size()));
    }
    std::uint8_t Byte() { return bytes_[Advance(1)]; }
    std::int32_t Int() {
        std::uint32_t v = 0;
        std::memcpy(&v, &bytes_[Advance(4)], 4);
        return static_cast<std::int32_t>(v);
    }
    float Float() {
        float f = 0;
        std::memcpy(&f, &bytes_[Advance(4)], 4);
        return f;
    }
    static constexpr std::size_t Size = 48;

private:
    std::size_t Advance(std::size_t n) {
        const std::size_t at = used_;
        used_ += n;
        if (used_ > Size) {
            std::abort();  // the layout below reads more than it reserves
        }
        return at;
    }
    std::array<std::uint8_t, Size> bytes_{};
    std::size_t used_ = 0;
};

// The editor's range is rawMin .. rawMin + rawRange; only a range that fits 32 bits promises
// anything about the values read back.
bool RangeFits(const z9::EditNumber& value) {
    return value.rawRange >= 0 &&
           std::int64_t{value.rawMin} + value.rawRange <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fields fields(data, size);
    z9::EditNumber value;
    // Bit 0 once chose a text value; the corpus keeps its layout.
    const std::uint8_t flags = fields.Byte();
    value.isDecimal = (flags & 2) != 0;
    value.isSigned = (flags & 4) != 0;
    value.base = fields.Int();
    value.step = fields.Int();
    value.decimalBase = fields.Float();
    value.decimalStep = fields.Float();
    value.decimals = fields.Int();
    value.rawMin = fields.Int();
    value.rawRange = fields.Int();
    value.raw = fields.Int();
    const std::int32_t maxLength = fields.Int();
    const int delta = static_cast<std::int8_t>(fields.Byte());
    const std::size_t selectionStart = fields.Byte();
    const std::size_t selectionEnd = fields.Byte();
    const char32_t typed = static_cast<char32_t>(fields.Int());

    const std::string_view text =
        size > Fields::Size ? std::string_view(reinterpret_cast<const char*>(data) + Fields::Size,
                                               size - Fields::Size)
                            : std::string_view();

    for (const auto rounding :
         {z9::EditRounding::Nearest, z9::EditRounding::Up, z9::EditRounding::Down}) {
        const z9::EditReadBack back = z9::ReadEditNumber(value, text, rounding);
        // A value read back always lies in the editor's range.
        if (back.raw && RangeFits(value) &&
            (static_cast<std::int64_t>(*back.raw) < value.rawMin ||
             static_cast<std::int64_t>(*back.raw) >
                 static_cast<std::int64_t>(value.rawMin) + value.rawRange)) {
            std::abort();
        }
    }
    // An integer the editor shows reads back as the value it was shown for, as long as the shown
    // number fits the field and its distance from `base` is exact in single precision (the
    // unsigned read-back divides in single precision, as the unit's tool does).
    if (!value.isDecimal && value.step != 0 && RangeFits(value) && value.raw >= value.rawMin &&
        value.raw - std::int64_t{value.rawMin} <= value.rawRange) {
        const std::int64_t distance =
            (value.raw - std::int64_t{value.rawMin}) * std::int64_t{value.step};
        const std::int64_t shown = value.base + distance;
        const bool fits = value.isSigned ? shown >= std::numeric_limits<std::int32_t>::min() &&
                                               shown <= std::numeric_limits<std::int32_t>::max()
                                         : value.step > 0 && shown >= 0 &&
                                               shown <= std::numeric_limits<std::int32_t>::max() &&
                                               distance < (std::int64_t{1} << 24);
        if (fits) {
            const z9::EditReadBack back = z9::ReadEditNumber(value, z9::EditDisplayText(value));
            if (back.raw != value.raw || back.inexact) {
                std::abort();
            }
        }
    }
    const std::string stored = z9::ReadEditText(text, maxLength);
    if (stored.size() > z9::EditTextCapacity || stored.size() > text.size() ||
        text.substr(0, stored.size()) != stored) {
        std::abort();  // a prefix of the field, within the capacity
    }
    (void)z9::FilterEditChar(value, text, selectionStart, selectionEnd, typed);
    (void)z9::StepEditValue(value, delta, false);
    (void)z9::StepEditValue(value, delta, true);
    (void)z9::ArrowStep(value, text, delta);
    (void)z9::EditDisplayText(value);
    return 0;
}
