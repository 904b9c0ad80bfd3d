#include "core/editing/edit_value.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace z9 {
namespace {

// The requests the edit start builds for the number types, written out by hand.
EditNumber Unsigned(std::int32_t base, std::int32_t step, std::int32_t rawMin,
                    std::int32_t rawRange) {
    EditNumber v;
    v.base = base;
    v.step = step;
    v.rawMin = rawMin;
    v.rawRange = rawRange;
    v.raw = rawMin;
    return v;
}

EditNumber Signed(std::int32_t base, std::int32_t step, std::int32_t rawMin,
                  std::int32_t rawRange) {
    EditNumber v = Unsigned(base, step, rawMin, rawRange);
    v.isSigned = true;
    return v;
}

// Base and step computed in double and stored as float, as the edit start does.
EditNumber Decimal(double base, double step, int decimals, std::int32_t rawMin,
                   std::int32_t rawRange, bool isSigned = false) {
    EditNumber v;
    v.isDecimal = true;
    v.isSigned = isSigned;
    v.decimalBase = static_cast<float>(base);
    v.decimalStep = static_cast<float>(step);
    v.decimals = decimals;
    v.rawMin = rawMin;
    v.rawRange = rawRange;
    v.raw = rawMin;
    return v;
}

EditNumber WithRaw(EditNumber v, std::int32_t raw) {
    v.raw = raw;
    return v;
}

// A type 5 row with lo 1, hi 250: 0.1 .. 25.0.
const EditNumber Tenths = Decimal(0.1, 0.1, 1, 1, 249);
// Type 8, lo 76, hi 174: -9.8 .. 9.8 V.
const EditNumber VoltCorrection = Decimal((76 - 125) * 0.2, 0.2, 1, 76, 98, true);
// Type 45: -4.9 .. 4.9 ms.
const EditNumber BaseTimeCorrection = Decimal(-4.9, 0.1, 1, 76, 98, true);
// Type 6, lo 10, hi 250: 0.20 .. 5.00 s.
const EditNumber Hundredths = Decimal(10 * 0.02, 0.02, 2, 10, 240);
// Type 17: 0.00 .. 9.96 V/100A.
const EditNumber CharSlope = Decimal(0.0, 0.04, 2, 0, 249, true);
// Type 9, lo 1, hi 249.
const EditNumber Step04 = Decimal(0.4, 0.4, 1, 1, 248);
// Type 4, lo 100, hi 250.
const EditNumber Voltage = Decimal(100 * 0.2, 0.2, 1, 100, 150);
// Type 2 with lo 25, hi 250: 50 .. 500 A.
const EditNumber Current2A = Unsigned(50, 2, 25, 225);
// Type 33 in imperial display, lo 10, hi 200: 40 .. 800 inch/min.
const EditNumber WireSpeedImperial = Unsigned(40, 4, 10, 190);
// Type 44, lo 76, hi 174: -98 .. 98 A.
const EditNumber BaseCurrentCorrection = Signed(2 * 76 - 250, 2, 76, 98);

TEST(EditValueDisplay, Numbers) {
    struct Case {
        const char* what;
        EditNumber value;
        const char* text;
    };
    const Case cases[] = {
        {"tenths 25", WithRaw(Tenths, 25), "2.5"},
        {"tenths min", WithRaw(Tenths, 1), "0.1"},
        {"tenths max", WithRaw(Tenths, 250), "25.0"},
        {"correction centre", WithRaw(VoltCorrection, 125), "0.0"},
        {"correction min", WithRaw(VoltCorrection, 76), "-9.8"},
        {"correction max", WithRaw(VoltCorrection, 174), "9.8"},
        {"correction 124", WithRaw(VoltCorrection, 124), "-0.2"},
        {"base time centre", WithRaw(BaseTimeCorrection, 125), "0.0"},
        {"base time min", WithRaw(BaseTimeCorrection, 76), "-4.9"},
        {"base time max", WithRaw(BaseTimeCorrection, 174), "4.9"},
        {"hundredths max", WithRaw(Hundredths, 250), "5.00"},
        {"char slope 25", WithRaw(CharSlope, 25), "1.00"},
        {"char slope max", WithRaw(CharSlope, 249), "9.96"},
        // What rounds to zero shows without a minus; what rounds to one unit keeps its digit
        // (single precision makes -0.0999999 of the -0.1 of raw 124).
        {"tiny negative", WithRaw(Decimal(-0.04, 0.04, 1, 0, 10), 0), "0.0"},
        {"tiny positive", WithRaw(Decimal(0.04, 0.04, 1, 0, 10), 0), "0.0"},
        {"one unit below zero", WithRaw(Decimal(-0.06, 0.04, 1, 0, 10), 0), "-0.1"},
        {"base time 124", WithRaw(BaseTimeCorrection, 124), "-0.1"},
        {"base time 126", WithRaw(BaseTimeCorrection, 126), "0.1"},
        {"current", WithRaw(Current2A, 28), "56"},
        {"imperial speed", WithRaw(WireSpeedImperial, 50), "200"},
        {"signed min", WithRaw(BaseCurrentCorrection, 76), "-98"},
        {"signed max", WithRaw(BaseCurrentCorrection, 174), "98"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditDisplayText(c.value), c.text) << c.what;
    }
}

TEST(EditValueDisplay, PointDoesNotFollowTheLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            comma = true;
            break;
        }
    }
    if (!comma) {
        GTEST_SKIP() << "no C locale with a decimal comma installed";
    }
    EXPECT_EQ(EditDisplayText(WithRaw(VoltCorrection, 76)), "-9.8");
    EXPECT_EQ(ReadEditNumber(VoltCorrection, "-0.2").raw, 124);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Every raw value of every number request reads back from its own text exactly: the single-
// precision arithmetic must not push a shown value onto its neighbour.
TEST(EditValueReadBack, EveryShownValueReadsBackToItsRaw) {
    const EditNumber requests[] = {
        Tenths, VoltCorrection, BaseTimeCorrection, Hundredths,        CharSlope,
        Step04, Voltage,        Current2A,          WireSpeedImperial, BaseCurrentCorrection};
    for (const EditNumber& request : requests) {
        for (std::int32_t raw = request.rawMin; raw <= request.rawMin + request.rawRange; ++raw) {
            const std::string text = EditDisplayText(WithRaw(request, raw));
            for (const EditRounding rounding :
                 {EditRounding::Nearest, EditRounding::Up, EditRounding::Down}) {
                const EditReadBack back = ReadEditNumber(request, text, rounding);
                ASSERT_EQ(back.raw, raw) << text << " rounding " << static_cast<int>(rounding);
                ASSERT_FALSE(back.inexact) << text;
                ASSERT_EQ(back.clamp, EditClamp::None) << text;
            }
        }
    }
}

TEST(EditValueReadBack, TypedNumbers) {
    struct Case {
        const char* what;
        EditNumber value;
        const char* text;
        EditRounding rounding;
        std::optional<std::int32_t> raw;
        bool inexact;
    };
    constexpr auto Nearest = EditRounding::Nearest;
    constexpr auto Up = EditRounding::Up;
    constexpr auto Down = EditRounding::Down;
    const Case cases[] = {
        // Decimal, 0.1 from raw 1: v = (text - 0.1) / 0.1.
        {"on the grid", Tenths, "2.5", Nearest, 25, false},
        {"below the range is the minimum", Tenths, "0.0", Nearest, 1, true},
        {"negative", Tenths, "-3", Nearest, 1, true},
        {"above the range is the maximum", Tenths, "99", Nearest, 250, false},
        {"between, nearer below", Tenths, "2.54", Nearest, 25, true},
        {"between, nearer above", Tenths, "2.56", Nearest, 26, true},
        {"between, up", Tenths, "2.54", Up, 26, true},
        {"between, down", Tenths, "2.56", Down, 25, true},
        {"half a step", Tenths, "2.55", Nearest, 26, true},
        {"leading blanks and plus", Tenths, "  +3.0", Nearest, 30, false},
        {"trailing rubbish ignored", Tenths, "3.0 V", Nearest, 30, false},
        {"point alone", Tenths, ".", Nearest, 1, true},
        {"no digits", Tenths, "-", Nearest, 1, true},
        {"empty", Tenths, "", Nearest, std::nullopt, false},
        {"signed decimal", VoltCorrection, "-0.2", Nearest, 124, false},
        {"signed decimal max", VoltCorrection, "+9.8", Nearest, 174, false},
        {"signed decimal beyond", VoltCorrection, "-12", Nearest, 76, true},
        // 0.02 from 0.2: an odd hundredth lies half-way between two steps.
        {"two decimals, down", Hundredths, "0.33", Down, 16, true},
        {"two decimals, up", Hundredths, "0.33", Up, 17, true},
        {"two decimals, nearest", Hundredths, "0.325", Nearest, 16, true},
        // Unsigned integer, 2 from 50: 55 is 2.5 steps.
        {"unsigned half step", Current2A, "55", Nearest, 28, true},
        {"unsigned up", Current2A, "55", Up, 28, true},
        {"unsigned down", Current2A, "55", Down, 27, true},
        {"unsigned exact", Current2A, "56", Up, 28, false},
        {"unsigned below base", Current2A, "10", Nearest, 25, false},
        {"unsigned above", Current2A, "1000", Nearest, 250, false},
        {"unsigned huge", Current2A, "99999999999999", Nearest, 250, false},
        {"unsigned empty", Current2A, "", Nearest, std::nullopt, false},
        // Signed integer, 2 from -98: truncating division, never inexact.
        {"signed below", BaseCurrentCorrection, "-120", Nearest, 76, false},
        {"signed above", BaseCurrentCorrection, "120", Nearest, 174, false},
        {"signed truncates", BaseCurrentCorrection, "3", Up, 126, false},
        {"signed truncates toward zero", BaseCurrentCorrection, "-97", Nearest, 76, false},
        {"signed zero", BaseCurrentCorrection, "0", Nearest, 125, false},
        {"signed huge negative", BaseCurrentCorrection, "-99999999999", Nearest, 76, false},
        {"zero step", Decimal(0, 0, 1, 0, 10), "1.0", Nearest, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const EditReadBack back = ReadEditNumber(c.value, c.text, c.rounding);
        EXPECT_EQ(back.raw, c.raw) << c.what;
        EXPECT_EQ(back.inexact, c.inexact) << c.what;
    }
}

// A number beyond the shown range is taken to its end, and the read-back says which end.
TEST(EditValueReadBack, SaysWhichEndAnOutsideNumberWasTakenTo) {
    struct Case {
        const char* what;
        EditNumber value;
        const char* text;
        std::int32_t raw;
        EditClamp clamp;
    };
    constexpr auto None = EditClamp::None;
    constexpr auto Min = EditClamp::ToMinimum;
    constexpr auto Max = EditClamp::ToMaximum;
    const Case cases[] = {
        {"decimal above", Tenths, "99", 250, Max},
        {"decimal at the maximum", Tenths, "25.0", 250, None},
        {"decimal half a step above", Tenths, "25.05", 250, Max},
        {"decimal below", Tenths, "0.0", 1, Min},
        {"decimal at the minimum", Tenths, "0.1", 1, None},
        {"decimal between, inside", Tenths, "2.54", 25, None},
        {"signed decimal below", VoltCorrection, "-12", 76, Min},
        {"signed decimal above", VoltCorrection, "9.9", 174, Max},
        {"unsigned below the base", Current2A, "10", 25, Min},
        {"unsigned at the base", Current2A, "50", 25, None},
        {"unsigned one above", Current2A, "501", 250, Max},
        {"unsigned huge", Current2A, "99999999999999", 250, Max},
        {"signed integer below", BaseCurrentCorrection, "-99", 76, Min},
        {"signed integer at the maximum", BaseCurrentCorrection, "98", 174, None},
        {"signed integer above, same raw", BaseCurrentCorrection, "99", 174, Max},
    };
    for (const auto& c : cases) {
        const EditReadBack back = ReadEditNumber(c.value, c.text);
        EXPECT_EQ(back.raw, c.raw) << c.what;
        EXPECT_EQ(back.clamp, c.clamp) << c.what;
    }
    EXPECT_EQ(ReadEditNumber(Tenths, "").clamp, None);
}

TEST(EditValueReadBack, TextFieldsKeepAtMostMaxLengthCharacters) {
    EXPECT_EQ(ReadEditText("Kehlnaht", 20), "Kehlnaht");
    EXPECT_EQ(ReadEditText("Kehlnaht links", 8), "Kehlnaht");
    EXPECT_EQ(ReadEditText("M\xC3\xA4rz", 2), "M\xC3\xA4");  // characters, not bytes
    EXPECT_EQ(ReadEditText("", 8), "");
    EXPECT_EQ(ReadEditText(std::string(300, 'a'), 0), std::string(255, 'a'));
    // The 255-byte read must not leave half a character behind.
    EXPECT_EQ(ReadEditText(std::string(254, 'a') + "\xC3\xA4", 0), std::string(254, 'a'));
}

TEST(EditValueStep, SingleStepsStopLargerStepsClampEndsJump) {
    const EditNumber range = Unsigned(0, 1, 10, 20);  // raw 10 .. 30
    struct Case {
        std::int32_t raw;
        int delta;
        bool toEnd;
        std::optional<std::int32_t> result;
    };
    const Case cases[] = {
        {15, 1, false, 16},
        {15, -1, false, 14},
        {30, 1, false, std::nullopt},  // no wrap, nothing to report
        {10, -1, false, std::nullopt},
        {15, 5, false, 20},
        {28, 5, false, 30},
        {30, 5, false, 30},  // stops at the end and still reports it
        {12, -5, false, 10},
        {30, -100, false, 10},
        {30, 1, true, 30},  // End at the maximum reports the same value
        {20, 1, true, 30},
        {20, -1, true, 10},
        {20, -7, true, 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StepEditValue(WithRaw(range, c.raw), c.delta, c.toEnd), c.result)
            << "raw " << c.raw << " delta " << c.delta << (c.toEnd ? " to end" : "");
    }

    // A range from 0: a larger step down from 0 does nothing; from 2 it stops at 0.
    const EditNumber fromZero = Unsigned(0, 1, 0, 249);
    EXPECT_EQ(StepEditValue(WithRaw(fromZero, 0), -5), std::nullopt);
    EXPECT_EQ(StepEditValue(WithRaw(fromZero, 2), -5), 0);
}

TEST(EditValueStep, ArrowKeysTakeTheTypedTextFirst) {
    struct Case {
        const char* what;
        EditNumber value;
        const char* text;
        int delta;
        ArrowStepResult result;
    };
    const Case cases[] = {
        // 55 snaps up to 56 (raw 28) and steps to 58; down it snaps to 54 and steps to 52.
        {"up from between", WithRaw(Current2A, 100), "55", 1, {29, true, true}},
        {"down from between", WithRaw(Current2A, 100), "55", -1, {26, true, true}},
        {"unchanged text", WithRaw(Current2A, 28), "56", 1, {29, false, true}},
        {"at the maximum", WithRaw(Current2A, 250), "500", 1, {250, false, false}},
        {"typed past the maximum", WithRaw(Current2A, 100), "600", 1, {250, true, false}},
        {"spin by 5", WithRaw(Current2A, 28), "56", 5, {33, false, true}},
        {"empty text steps from raw", WithRaw(Current2A, 28), "", -1, {27, false, true}},
        {"decimal between, up", WithRaw(Tenths, 10), "2.54", 1, {27, true, true}},
        {"decimal between, down", WithRaw(Tenths, 10), "2.54", -1, {24, true, true}},
        {"decimal exact", WithRaw(Tenths, 25), "2.5", 1, {26, false, true}},
    };
    for (const auto& c : cases) {
        const ArrowStepResult r = ArrowStep(c.value, c.text, c.delta);
        EXPECT_EQ(r.raw, c.result.raw) << c.what;
        EXPECT_EQ(r.snapped, c.result.snapped) << c.what;
        EXPECT_EQ(r.stepped, c.result.stepped) << c.what;
    }
    EXPECT_EQ(EditDisplayText(WithRaw(Current2A, 29)), "58");
    EXPECT_EQ(EditDisplayText(WithRaw(Current2A, 26)), "52");
}

TEST(EditValueFilter, CharactersAndTheResultingText) {
    constexpr auto Accept = CharVerdict::Accept;
    constexpr auto Refuse = CharVerdict::Refuse;
    constexpr auto TypePoint = CharVerdict::TypePoint;
    const EditNumber integer = Current2A;
    const EditNumber twoDecimals = Hundredths;
    struct Case {
        const char* what;
        EditNumber value;
        const char* text;
        std::size_t start;
        std::size_t end;
        char32_t c;
        CharVerdict verdict;
    };
    const Case cases[] = {
        {"digit", Tenths, "2", 1, 1, U'5', Accept},
        {"point", Tenths, "25", 1, 1, U'.', Accept},
        {"second digit after the point", Tenths, "2.5", 3, 3, U'3', Refuse},
        {"digit replacing the selection", Tenths, "2.5", 0, 3, U'7', Accept},
        {"digit replacing the decimal", Tenths, "2.5", 2, 3, U'7', Accept},
        {"reversed selection", Tenths, "2.5", 3, 2, U'7', Accept},
        {"second point", Tenths, "2.5", 1, 1, U'.', Refuse},
        {"point replacing the point", Tenths, "2.5", 1, 2, U'.', Accept},
        {"point leaving two decimals", Tenths, "253", 1, 1, U'.', Refuse},
        {"comma becomes a point", Tenths, "2", 1, 1, U',', TypePoint},
        {"two decimals allowed", twoDecimals, "1.2", 3, 3, U'3', Accept},
        {"third decimal", twoDecimals, "1.23", 4, 4, U'4', Refuse},
        {"letter", Tenths, "2", 1, 1, U'a', Refuse},
        {"blank", Tenths, "2", 1, 1, U' ', Refuse},
        {"minus unsigned", Tenths, "", 0, 0, U'-', Refuse},
        {"backspace", Tenths, "2.5", 3, 3, U'\b', Accept},
        {"control character", integer, "12", 2, 2, U'\x16', Accept},
        {"point in an integer", integer, "12", 2, 2, U'.', Refuse},
        {"comma in an integer", integer, "12", 2, 2, U',', Refuse},
        {"largest 32-bit number", integer, "214748364", 9, 9, U'7', Accept},
        {"past the 32-bit range", integer, "214748364", 9, 9, U'8', Refuse},
        {"leading minus", VoltCorrection, "", 0, 0, U'-', Accept},
        {"minus in front of digits", VoltCorrection, "5", 0, 0, U'-', Accept},
        {"minus after a digit", VoltCorrection, "5", 1, 1, U'-', Refuse},
        {"plus and minus", VoltCorrection, "-5", 0, 0, U'+', Refuse},
        {"plus replacing minus", VoltCorrection, "-5", 0, 1, U'+', Accept},
        {"second minus", VoltCorrection, "-5", 1, 1, U'-', Refuse},
        {"signed integer", BaseCurrentCorrection, "", 0, 0, U'+', Accept},
        {"signed integer point", BaseCurrentCorrection, "9", 1, 1, U'.', Refuse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilterEditChar(c.value, c.text, c.start, c.end, c.c), c.verdict) << c.what;
    }
}

}  // namespace
}  // namespace z9
