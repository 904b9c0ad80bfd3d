/*
 * Words the hints and notices about an edit from string-table patterns, which Fill completes with
 * the row's names, the limits or the typed text. Values are not formatted from their raw numbers
 * here: a copy of the request's EditNumber gets another raw value and EditDisplayText writes it,
 * so limits and accepted values are worded alike. The model and the request are only read. An
 * empty string means there is nothing to say.
 */
#include "core/editing/edit_hint.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "core/editing/edit_start_commit.h"
#include "core/model/cp1252.h"
#include "core/model/layout_tables.h"
#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/panel/format.h"
#include "core/panel/job_diff.h"

namespace z9 {

namespace {

// Puts `args` in place of the "%s" and "%d" of a string-table text, in order; "%%" is a percent
// sign. The arguments may be a job's own text: they are never read as a format.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            const char kind = pattern[i + 1];
            if (kind == '%') {
                out += '%';
                ++i;
                continue;
            }
            // Once the arguments run out, or before some other letter, the '%' is copied as it
            // stands: "%s of %s" with only "5" gives "5 of %s". Surplus arguments are dropped.
            if ((kind == 's' || kind == 'd') && next != args.end()) {
                out += *next++;
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

constexpr char32_t Replacement = 0xFFFD;

// The character at `pos`, advancing `pos`; a malformed sequence is one U+FFFD per byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) {
        return lead;
    }
    const int length = (lead & 0xE0) == 0xC0   ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 0;
    // `pos` is already past the lead byte, so only length - 1 more bytes must be there. Length 0
    // is a stray continuation byte or a lead no sequence starts with.
    if (length == 0 || text.size() - pos < static_cast<std::size_t>(length - 1)) {
        return Replacement;
    }
    // The mask keeps the lead's own bits: 0x1F, 0x0F or 0x07 for length 2, 3 or 4. E2 82 AC starts
    // as 2, becomes 0x82 and ends as 0x20AC, the euro sign.
    char32_t c = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i - 1)]);
        // `pos` has not moved past the lead yet, so the next call starts at the very next byte and
        // a valid character there is not swallowed.
        if ((next & 0xC0) != 0x80) {
            return Replacement;
        }
        c = (c << 6) | (next & 0x3F);
    }
    pos += static_cast<std::size_t>(length - 1);
    constexpr char32_t Shortest[] = {0, 0, 0x80, 0x800, 0x10000};  // overlong forms below
    // The table is indexed by the sequence length: C1 81 decodes to 0x41, below the 0x80 that two
    // bytes must reach. Surrogate halves and values above 0x10FFFF are no characters either.
    if (c < Shortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return Replacement;
    }
    return c;
}

// The number at the start of a typed text, as far as the reader takes it: blanks skipped, one
// sign, digits and a point. A text without digits reads as 0.
std::string TypedNumber(std::string_view text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos) {
        return "0";
    }
    const std::size_t first = i;
    if (text[i] == '+' || text[i] == '-') {
        ++i;
    }
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // The sign and leading zeros stay as typed: " +07 x" gives "+07", "12.5.3" gives "12.5", and a
    // lone "-" or "." gives "0".
    return digits ? std::string(text.substr(first, i - first)) : std::string("0");
}

// A decimal step is counted in units of its last shown place and rounded, which removes the
// single-precision error: 0.1 with one decimal becomes 1 unit, written "0.1".
std::string StepText(const EditNumber& value) {
    if (!value.isDecimal) {
        return std::to_string(value.step);
    }
    const int decimals = std::clamp(value.decimals, 0, 9);
    const double units = static_cast<double>(value.decimalStep) * std::pow(10.0, decimals);
    return FormatFixed(std::llround(units), decimals);
}

std::string NumberHint(const EditNumber& value, const std::string& unit) {
    EditNumber end = value;
    end.raw = value.rawMin;
    const std::string lowest = EditDisplayText(end);
    // A negative range counts as none, so the highest value never falls below the lowest in raw
    // terms: minimum 5 with range -2 gives 5 for both ends.
    end.raw = value.rawMin + std::max(value.rawRange, 0);
    const std::string highest = EditDisplayText(end);
    if (unit.empty()) {
        return Fill(LoadText(TextHintRangeStep), {lowest, highest, StepText(value)});
    }
    // Fill places arguments strictly in sequence, so the pattern must ask for lowest, highest,
    // unit and step in this order in each language.
    return Fill(LoadText(TextHintRangeUnitStep), {lowest, highest, unit, StepText(value)});
}

}  // namespace

RowNaming NameRow(const PanelModel& model, int row) {
    if (row < 0 || row >= model.RowCount()) {
        return {};
    }
    // The names diff and job set use: one rule for naming a row.
    RowName name = std::move(RowNames(model)[static_cast<std::size_t>(row)]);
    return {std::move(name.label), std::move(name.phase), std::move(name.unit)};
}

// With neither name the first branch returns the empty label, which EditHint takes as no title.
std::string RowTitle(const RowNaming& naming) {
    if (naming.phase.empty()) {
        return naming.label;
    }
    if (naming.label.empty()) {
        return naming.phase;
    }
    return naming.label + " [" + naming.phase + "]";
}

std::string GreyedHint(const PanelModel& model, int row) {
    // The names of the settings are the panel's own, so the hint reads as the panel does.
    constexpr TextId UserLabel = TextFirstLabel + 1;
    constexpr TextId MaterialLabel = 60091;
    constexpr TextId SingleWire = 60310;
    constexpr TextId DoubleWire = 60311;
    switch (model.GreyedBy(row)) {
        case GreyCause::None:
            return {};
        case GreyCause::StandardUser:
            return Fill(LoadText(TextGreyedSetTo),
                        {LoadText(UserLabel), LoadText(TextFirstUserLevel + 1)});
        case GreyCause::SequenceMode:
            return LoadText(TextGreyedBySequence);
        // The text names the mode to switch to, so each wire cause loads the label of the opposite
        // one.
        case GreyCause::SingleWire:
            return Fill(LoadText(TextGreyedSwitchTo), {LoadText(DoubleWire)});
        case GreyCause::DoubleWire:
            return Fill(LoadText(TextGreyedSwitchTo), {LoadText(SingleWire)});
        case GreyCause::MaterialFixes:
            return Fill(LoadText(TextGreyedByMaterial), {LoadText(MaterialLabel)});
        case GreyCause::NextPhaseOn:
            return LoadText(TextGreyedNextPhaseOn);
        case GreyCause::PreviousPhaseOff:
            return LoadText(TextGreyedPreviousPhaseOff);
    }
    return {};
}

std::string FrameHint(const PanelModel& model, int row) {
    // The frame bit decides first: a row without it gets no words, even if its bytes differ from
    // the loaded job.
    if ((model.RowState(row) & RowStateModified) == 0) {
        return {};
    }
    std::string hint;
    if (model.Differs(row, model.LoadedCopy())) {
        hint = LoadText(TextFrameChanged);
    }
    // Against a reference the frame is the comparison's: the row differs from it.
    if (model.HasReference()) {
        hint += (hint.empty() ? "" : "\n") + LoadText(TextFrameDiffers);
    }
    return hint;
}

std::string EditHint(const RowNaming& naming, const CEditRequest& request) {
    std::string body;
    if (const EditChoice* list = request.Choice()) {
        const std::string count = std::to_string(list->itemCount());
        body =
            Fill(LoadText(list->itemCount() == 1 ? TextHintOneChoice : TextHintChoices), {count});
    } else if (const EditNumber* number = request.Number()) {
        // The request holds one sort of value, so one branch at most fills the body; a text
        // without a limit leaves it empty.
        body = NumberHint(*number, naming.unit);
    } else if (const EditText* text = request.Text(); text != nullptr && text->maxLength > 0) {
        body = Fill(LoadText(TextHintTextLimit), {std::to_string(text->maxLength)});
    }
    const std::string title = RowTitle(naming);
    if (title.empty() || body.empty()) {
        return title.empty() ? body : title;
    }
    return title + ": " + body;
}

std::string ClampNotice(const EditNumber& value, std::string_view fieldText) {
    const EditReadBack back = ReadEditNumber(value, fieldText);
    if (!back.raw) {
        return {};
    }
    EditNumber taken = value;
    taken.raw = *back.raw;
    const std::string shown = EditDisplayText(taken);
    // The quoted input is cut to the editor's capacity and to its numeric part, so "99abc" is
    // quoted as "99".
    const std::string typed = TypedNumber(fieldText.substr(0, EditTextCapacity));
    // A limit takes precedence over rounding: a value that was both clamped and inexact is
    // reported as clamped only.
    switch (back.clamp) {
        case EditClamp::ToMaximum:
            return Fill(LoadText(TextNoticeAboveMaximum), {typed, shown});
        case EditClamp::ToMinimum:
            return Fill(LoadText(TextNoticeBelowMinimum), {typed, shown});
        case EditClamp::None:
            break;
    }
    return back.inexact ? Fill(LoadText(TextNoticeRounded), {typed, shown}) : std::string();
}

std::string TooLongNotice(std::int32_t maxLength) {
    // The temporary string outlives the call, so the view Fill reads stays valid; the result owns
    // its own text.
    return Fill(LoadText(TextNoticeTooLong), {std::to_string(maxLength)});
}

std::optional<char32_t> FirstUnstorable(std::string_view utf8) {
    // DecodeUtf8 advances `pos` by at least one byte per call, which ends the loop even on
    // malformed text.
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = DecodeUtf8(utf8, pos);
        // A U+FFFD that really stands in the text is returned just like a malformed byte. For "aΩ"
        // the 'a' passes and U+03A9 is returned.
        if (c == Replacement || !IsCp1252Encodable(c)) {
            return c;
        }
    }
    return std::nullopt;
}

std::string UnstorableNotice(char32_t c) {
    std::string character;
    // The code point goes back to UTF-8, because Fill joins plain bytes.
    AppendUtf8(c, character);
    return Fill(LoadText(TextNoticeUnstorable), {character});
}

}  // namespace z9
