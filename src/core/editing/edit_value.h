#pragma once

// The value logic of the in-place number and text editors, kept apart from the widgets: the text
// a request shows, reading a typed text back into a raw value, stepping, and the per-character
// filter. The widgets only call these, so every front end edits the same way.
//
// A number editor works on raw values rawMin .. rawMin + rawRange and shows
// base + (raw - rawMin) * step: in 32-bit integer arithmetic, or in single precision with
// `decimals` digits for decimal numbers. Single precision is deliberate: the unit's tool rounds
// that way, and the typed text must map to the same raw value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace z9 {

// A number an editor edits: its raw value, range and scale.
struct EditNumber {
    bool isDecimal = false;  // decimalBase, decimalStep and decimals apply; else an integer
    bool isSigned = false;   // a sign may be typed, integers show signed

    // Integer numbers.
    std::int32_t base = 0;  // shown for raw = rawMin
    std::int32_t step = 1;  // shown increment per raw unit
    // Decimal numbers.
    float decimalBase = 0.0f;
    float decimalStep = 1.0f;
    std::int32_t decimals = 0;  // digits after the point

    std::int32_t rawMin = 0;
    std::int32_t rawRange = 0;  // the largest raw value is rawMin + rawRange
    std::int32_t raw = 0;
};

// A text an editor edits.
struct EditText {
    std::int32_t maxLength = 0;  // characters; 0 = no limit
    std::string text;            // UTF-8
};

// The widget reads at most this many characters of its field.
inline constexpr std::size_t EditTextCapacity = 255;

// The text the editor shows for the number of `raw` ("%d" or "%u" for integers,
// "%.<decimals>f" with a point for decimals; a decimal that rounds to zero shows as zero, never
// "-0.0").
std::string EditDisplayText(const EditNumber& value);

// How a typed number that falls between two raw values is taken: to the nearer one, or up or
// down to the next one (the Up and Down keys step from there).
enum class EditRounding { Nearest, Up, Down };

// Which end of the range a typed number was taken to, because it lay beyond it.
enum class EditClamp { None, ToMinimum, ToMaximum };

struct EditReadBack {
    std::optional<std::int32_t> raw;  // nullopt: the text gives no value (empty)
    bool inexact = false;             // the text was not on the grid of `step`
    // The typed number lay outside the shown range (beyond the grid tolerance for decimals);
    // only ever set with a value. The editor says so instead of changing it silently.
    EditClamp clamp = EditClamp::None;
};

// A typed number back to a raw value, limited to rawMin .. rawMin + rawRange (a text below the
// range counts as the minimum). Leading blanks and one sign are accepted; whatever follows the
// number is ignored, and a text without digits reads as 0. Empty text or a step of 0 give no
// value.
EditReadBack ReadEditNumber(const EditNumber& value, std::string_view fieldText,
                            EditRounding rounding = EditRounding::Nearest);

// What a text editor stores: the field's text, at most EditTextCapacity bytes and, when
// `maxLength` is not 0, at most `maxLength` characters (UTF-8 is never cut inside a character).
std::string ReadEditText(std::string_view fieldText, std::int32_t maxLength);

// Steps `raw` by `delta`, or to an end of the range with `toEnd` (the minimum for a negative
// delta, else the maximum). A step of +-1 that would leave the range does nothing; larger
// steps stop at the ends. nullopt when nothing happens; the new raw value otherwise, also when
// it equals the old one (the editor then reports it again).
std::optional<std::int32_t> StepEditValue(const EditNumber& value, int delta, bool toEnd = false);

struct ArrowStepResult {
    std::int32_t raw = 0;  // the new raw value
    bool snapped = false;  // the typed text was taken first (show the new text)
    bool stepped = false;  // the step happened (show the new text and report the value)
};

// Up, Down and the spin buttons: the typed text is first read back, rounded in the direction of
// `delta`, and taken when it differs from `raw` or was off the grid; then the value steps by
// `delta` from there (StepEditValue).
ArrowStepResult ArrowStep(const EditNumber& value, std::string_view fieldText, int delta);

enum class CharVerdict {
    Accept,     // the character goes to the field
    Refuse,     // dropped with a beep
    TypePoint,  // a comma in a decimal field: drop it and type a point instead
};

// Whether character `c` typed into the number field with text `fieldText` and the selection
// [selectionStart, selectionEnd) (byte positions; number fields hold ASCII only) may go in.
// (Text fields take every character.) Number fields take digits, a point in decimals, a sign
// when signed, and control characters (editing keys such as backspace, which the field
// handles itself), as long as the resulting text keeps one point, at most `decimals` digits
// after it, at most one sign and only in front, and, unsigned, fits a 32-bit signed number.
CharVerdict FilterEditChar(const EditNumber& value, std::string_view fieldText,
                           std::size_t selectionStart, std::size_t selectionEnd, char32_t c);

}  // namespace z9
