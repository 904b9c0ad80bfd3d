/*
 * Checks the status line texts that accompany an edit: the hint worded when an editor opens, the
 * notice when typed input is moved or cannot be stored, and the explanation a greyed value gives.
 * Small builders make edit requests by hand, so that wording, limits and grids can be tested
 * without a panel. Other tests load a record into a PanelModel, find a row, let PrepareEdit fill
 * the request and pass it to EditHint together with what NameRow returns. The language set by
 * SetLanguage is shared by all these calls, so a test that needs German must set it before the
 * text is made.
 */
#include "core/editing/edit_hint.h"

#include <gtest/gtest.h>

#include <string>

#include "core/editing/edit_start_commit.h"
#include "core/model/texts.h"

#include "support/jobs.h"
#include "support/panel_rows.h"
#include "support/records.h"

namespace z9 {
namespace {

using test::RealJobs;

// The language outlives a single test, and several tests here finish in German. Resetting it on
// both sides keeps the English expectations independent of test order and leaves English behind
// for whatever runs next.
class EditHintTest : public ::testing::Test {
protected:
    void SetUp() override { SetLanguage(Language::English); }
    void TearDown() override { SetLanguage(Language::English); }
};

// `rawRange` is a width, not an upper limit: a minimum of 5 with a range of 245 ends at raw 250.
// The current value starts at the minimum so that it lies within the limits.
CEditRequest NumberRequest(std::int32_t rawMin, std::int32_t rawRange) {
    CEditRequest request;
    request.kind = EK_SPINEDIT;
    EditNumber number;
    number.rawMin = rawMin;
    number.rawRange = rawRange;
    number.raw = rawMin;
    request.value = number;
    return request;
}

// Shown step * raw with `decimals` digits, as the edit start fills a decimal row.
CEditRequest DecimalRequest(double base, double step, int decimals, std::int32_t rawMin,
                            std::int32_t rawRange) {
    CEditRequest request = NumberRequest(rawMin, rawRange);
    // The reference edits the number held inside the request. A copy here would leave the returned
    // request without its decimal settings.
    EditNumber& number = *request.Number();
    number.isDecimal = true;
    // `base` is the value shown at `rawMin`, not at raw 0: with base 0.5, step 0.1 and range 245
    // the top is 0.5 + 245 * 0.1 = 25.0. The values are narrowed to float, which cannot hold 0.1
    // exactly, so the expected texts rely on rounding to `decimals` digits.
    number.decimalBase = static_cast<float>(base);
    number.decimalStep = static_cast<float>(step);
    number.decimals = decimals;
    return request;
}

// Works on the same scheme as the decimal rows but in whole numbers: base 20, step 4 and range 186
// give a top of 20 + 186 * 4 = 764, whatever `rawMin` is.
CEditRequest IntegerRequest(std::int32_t base, std::int32_t step, std::int32_t rawMin,
                            std::int32_t rawRange, bool isSigned = false) {
    CEditRequest request = NumberRequest(rawMin, rawRange);
    EditNumber& number = *request.Number();
    number.base = base;
    number.step = step;
    number.isSigned = isSigned;
    return request;
}

// The items can all read the same because the hint gives their number, not their texts.
CEditRequest ListRequest(int items) {
    CEditRequest request;
    request.kind = EK_LIST;
    EditChoice choice;
    for (int i = 0; i < items; ++i) {
        choice.items.push_back("item");
    }
    request.value = choice;
    return request;
}

// A `maxLength` of 0 stands for no limit; the hint is then the bare name, without "up to 0
// characters".
CEditRequest TextRequest(std::int32_t maxLength) {
    CEditRequest request;
    request.kind = EK_EDIT;
    request.value = EditText{maxLength, {}};
    return request;
}

// Besides the numbers, the cases fix how missing parts are dropped: without a phase there are no
// brackets, without a unit no gap before the comma, a phase without a label stands unbracketed,
// and with no name at all the colon goes too.
TEST_F(EditHintTest, WordsRangeStepAndUnitOfEveryEditor) {
    struct Case {
        const char* what;
        RowNaming naming;
        CEditRequest request;
        Language language;
        const char* hint;
    };
    const Case cases[] = {
        {"decimal with phase and unit",
         {"Wire feed 1", "P2", "m/min"},
         DecimalRequest(0.5, 0.1, 1, 5, 245),
         Language::English,
         "Wire feed 1 [P2]: 0.5 … 25.0 m/min, step 0.1"},
        {"two decimals",
         {"Gas pre flow", "", "s"},
         DecimalRequest(0.02, 0.02, 2, 1, 249),
         Language::English,
         "Gas pre flow: 0.02 … 5.00 s, step 0.02"},
        {"integer",
         {"I-Ignition", "", "A"},
         IntegerRequest(20, 4, 5, 186),
         Language::English,
         "I-Ignition: 20 … 764 A, step 4"},
        {"signed decimal",
         {"Correction", "Start", "V"},
         [] {
             // The sign flag is not a parameter of DecimalRequest, so a lambda sets it inside the
             // table. The top is -9.8 + 98 * 0.2 = 9.8.
             CEditRequest r = DecimalRequest(-9.8, 0.2, 1, 76, 98);
             r.Number()->isSigned = true;
             return r;
         }(),
         Language::English,
         "Correction [Start]: -9.8 … 9.8 V, step 0.2"},
        {"signed integer",
         {"Correction", "P7", "A"},
         IntegerRequest(-98, 2, 76, 98, true),
         Language::English,
         "Correction [P7]: -98 … 98 A, step 2"},
        {"imperial",
         {"Wire feed 1", "P2", "inch/min"},
         IntegerRequest(0, 4, 0, 250),
         Language::English,
         "Wire feed 1 [P2]: 0 … 1000 inch/min, step 4"},
        {"no unit",
         {"End crater (P7)", "", ""},
         IntegerRequest(0, 1, 0, 5),
         Language::English,
         "End crater (P7): 0 … 5, step 1"},
        {"German",
         {"Korrektur", "P2", "V"},
         [] {
             // Same numbers as the English case: the language changes the word for the step, while
             // the decimal point stays a point.
             CEditRequest r = DecimalRequest(-9.8, 0.2, 1, 76, 98);
             r.Number()->isSigned = true;
             return r;
         }(),
         Language::German,
         "Korrektur [P2]: -9.8 … 9.8 V, Schritt 0.2"},
        {"list", {"Gas", "", ""}, ListRequest(12), Language::English, "Gas: 12 choices"},
        {"list of one", {"User", "", ""}, ListRequest(1), Language::English, "User: 1 choice"},
        {"list, German",
         {"Gas", "", ""},
         ListRequest(12),
         Language::German,
         "Gas: 12 Einträge zur Auswahl"},
        {"phase alone", {"", "P7", ""}, ListRequest(2), Language::English, "P7: 2 choices"},
        {"text line",
         {"Job name", "", ""},
         TextRequest(20),
         Language::English,
         "Job name: up to 20 characters"},
        {"text without a limit",
         {"Text line 2", "", ""},
         TextRequest(0),
         Language::English,
         "Text line 2"},
        {"no name", {}, TextRequest(20), Language::English, "up to 20 characters"},
    };
    for (const Case& c : cases) {
        SetLanguage(c.language);
        EXPECT_EQ(EditHint(c.naming, c.request), c.hint) << c.what;
    }
}

// The rows of real jobs named as the panel shows them, through the edit start's own request.
TEST_F(EditHintTest, HintsForRowsOfRealJobs) {
    struct Case {
        const char* what;
        const JobRecord* job;
        ParamType type;
        int off;
        // -1 for a row that belongs to no phase; its expected hint then has no brackets.
        int phase;
        bool metric;
        const char* hint;
    };
    const test::Jobs& jobs = RealJobs();
    const Case cases[] = {
        {"wire speed", &jobs.migMag, PT_WIRE_SPEED, job::PhaseByte(job::WireSpeed, 2), 2, true,
         "Wire feed 1 [P2]: 0.0 … 25.0 m/min, step 0.1"},
        {"wire speed imperial", &jobs.migMag, PT_WIRE_SPEED, job::PhaseByte(job::WireSpeed, 1), 1,
         false, "Wire feed 1 [Start]: 0 … 1000 inch/min, step 4"},
        {"signed correction", &jobs.migMag, PT_VOLT_CORRECTION,
         job::PhaseByte(job::VoltageCorrection, 2), 2, true,
         "Correction [P2]: -9.8 … 9.8 V, step 0.2"},
        {"integer current", &jobs.tig, PT_CURRENT_2A, job::PhaseByte(job::TigCurrent, 2), 2, true,
         "TIG/E-Current [P2]: 10 … 500 A, step 2"},
        {"no phase", &jobs.migMag, PT_HUNDREDTHS, job::GasPreFlow, -1, true,
         "Gas pre flow: 0.02 … 5.00 s, step 0.02"},
        {"job name", &jobs.migMag, PT_TEXT, job::TextLine1, -1, true,
         "Job name: up to 20 characters"},
        {"text line", &jobs.migMag, PT_TEXT, job::TextLine(2), -1, true,
         "Text line 3: up to 20 characters"},
        // Named as the line of wire speeds it heads, whatever it shows ("no wire" here).
        {"choice heading its line", &jobs.tig, PT_TIG_WIRE, NoJobByte, -1, true,
         "Wire feed: 2 choices"},
    };
    for (const Case& c : cases) {
        PanelModel model;
        // The model gets a copy, so nothing done to it can reach the shared jobs the table points
        // to.
        JobRecord record = *c.job;
        model.LoadRecord(&record);
        const int row = test::FindRow(model, c.type, c.off, c.phase);
        // Stops the whole test, not just this case: a negative row means the search failed, and
        // the steps below need a real one.
        ASSERT_GE(row, 0) << c.what;
        CEditRequest request;
        EditStartContext context;
        context.metricDisplay = c.metric;
        // EditHint takes the numbers from the request and the unit from NameRow, which is given
        // the model but not the context. Both therefore need the same display setting, or a hint
        // could pair metric limits with inch/min.
        model.SetMetricDisplay(c.metric);
        ASSERT_EQ(PrepareEdit(model, row, request, context), EditStart::Open) << c.what;
        EXPECT_EQ(EditHint(NameRow(model, row), request), c.hint) << c.what;
    }
}

// The expected text takes its count from the request itself, so the test does not depend on how
// many gases the job offers. Requiring more than two rules out an empty list and the singular "1
// choice".
TEST_F(EditHintTest, ListsCountTheirChoices) {
    PanelModel model;
    JobRecord record = RealJobs().migMag;
    model.LoadRecord(&record);
    const int row = test::FindRow(model, PT_GAS, job::MigGasName);
    CEditRequest request;
    ASSERT_EQ(PrepareEdit(model, row, request, EditStartContext{}), EditStart::Open);
    ASSERT_GT(request.Choice()->itemCount(), 2);
    EXPECT_EQ(EditHint(NameRow(model, row), request),
              "Gas: " + std::to_string(request.Choice()->itemCount()) + " choices");
}

// Tries the row just before the table and the one just past its end. The three parts joined are
// empty only if each one is, so a single comparison covers them.
TEST_F(EditHintTest, NamesNothingOutsideTheTable) {
    PanelModel model;
    JobRecord record = RealJobs().migMag;
    model.LoadRecord(&record);
    for (const int row : {-1, model.RowCount()}) {
        const RowNaming naming = NameRow(model, row);
        EXPECT_EQ(naming.label + naming.phase + naming.unit, "") << row;
    }
}

TEST_F(EditHintTest, ClampNoticeSaysWhatWasSet) {
    // The edit values of a decimal row from 0.5, a signed one around zero and an integer one
    // in steps of 2 from 50.
    const EditNumber tenths = *DecimalRequest(0.5, 0.1, 1, 5, 245).Number();
    // Kept in a variable because the sign must be set before the number is copied out. The
    // unsigned numbers are copied straight from a temporary request that dies with its statement,
    // so they must be values, not references.
    CEditRequest correction = DecimalRequest(-9.8, 0.2, 1, 76, 98);
    correction.Number()->isSigned = true;
    const EditNumber signedTenths = *correction.Number();
    // Top value: 50 + 225 * 2 = 500, reached in steps of 2, so odd numbers are off the grid.
    const EditNumber current = *IntegerRequest(50, 2, 25, 225).Number();
    const EditNumber signedInteger = *IntegerRequest(-98, 2, 76, 98, true).Number();
    struct Case {
        const char* what;
        EditNumber value;
        const char* typed;
        Language language;
        const char* notice;
    };
    // Limits are compared with the typed value before rounding: 0.46 would round to 0.5, yet it is
    // reported as below the minimum. Within the limits the value goes to the nearest step, and a
    // tie goes up: 55 lies midway between 54 and 56 and becomes 56, as 0.3 between 0.2 and 0.4
    // becomes 0.4. Leading blanks and trailing text are ignored, a lone "-" counts as 0, but empty
    // input gives no notice.
    const Case cases[] = {
        {"above", tenths, "99", Language::English, "99 is above the maximum: 25.0 set"},
        {"below", tenths, "0.1", Language::English, "0.1 is below the minimum: 0.5 set"},
        {"just below rounds up", tenths, "0.46", Language::English,
         "0.46 is below the minimum: 0.5 set"},
        {"in range", tenths, "8.5", Language::English, ""},
        {"at the maximum", tenths, "25.0", Language::English, ""},
        {"blanks, sign and rubbish", tenths, "  +99 m/min", Language::English,
         "+99 is above the maximum: 25.0 set"},
        {"no digits read as 0", tenths, "-", Language::English, "0 is below the minimum: 0.5 set"},
        {"signed below", signedTenths, "-12", Language::English,
         "-12 is below the minimum: -9.8 set"},
        {"signed in range", signedTenths, "-9.8", Language::English, ""},
        {"off the grid", signedTenths, "0.3", Language::English, "0.3 rounded to 0.4"},
        {"integer rounded", current, "55", Language::English, "55 rounded to 56"},
        {"integer above", current, "1000", Language::English, "1000 is above the maximum: 500 set"},
        {"integer below the base", current, "10", Language::English,
         "10 is below the minimum: 50 set"},
        {"signed integer above", signedInteger, "99", Language::English,
         "99 is above the maximum: 98 set"},
        {"empty", tenths, "", Language::English, ""},
        {"German above", tenths, "99", Language::German,
         "99 liegt über dem Höchstwert: 25.0 eingestellt"},
        {"German rounded", current, "55", Language::German, "55 auf 56 gerundet"},
    };
    for (const Case& c : cases) {
        SetLanguage(c.language);
        EXPECT_EQ(ClampNotice(c.value, c.typed), c.notice) << c.what;
    }
}

TEST_F(EditHintTest, TextLineNotices) {
    EXPECT_EQ(TooLongNotice(20), "Only 20 characters fit in this line");
    EXPECT_EQ(UnstorableNotice(U'\u03A9'), "'\u03A9' cannot be stored in the Z9");
    // This character lies beyond U+FFFF; passed as one char32_t it must come out whole, not as two
    // halves.
    EXPECT_EQ(UnstorableNotice(U'\U0001F525'), "'\U0001F525' cannot be stored in the Z9");
    SetLanguage(Language::German);
    EXPECT_EQ(TooLongNotice(20), "In diese Zeile passen nur 20 Zeichen");
    EXPECT_EQ(UnstorableNotice(U'\u03A9'), "„\u03A9“ kann in der Z9 nicht gespeichert werden");
}

// The search stops at the first character that does not fit, so Ω is reported and the later Ж is
// not. Malformed UTF-8 is reported as U+FFFD instead of being skipped: ED A0 80 would decode to
// the surrogate U+D800, and a final C3 announces a second byte that never comes. An empty text has
// nothing to refuse.
TEST_F(EditHintTest, FirstUnstorableCharacter) {
    struct Case {
        const char* text;
        std::optional<char32_t> first;
    };
    const Case cases[] = {
        {"Kehlnaht a3", std::nullopt},
        {"M\u00e4rz \u20ac \u2026",
         std::nullopt},  // umlaut, euro and ellipsis are in the code page
        {"a\u03A9b\u0416", U'\u03A9'},
        {"\U0001F525", U'\U0001F525'},
        {"ab\xFF", U'\uFFFD'},        // malformed
        {"a\xC0\x80", U'\uFFFD'},     // overlong NUL
        {"\xED\xA0\x80", U'\uFFFD'},  // surrogate
        {"ab\xC3", U'\uFFFD'},        // cut short
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstUnstorable(c.text), c.first) << c.text;
    }
}

// A greyed value says what makes it editable, by the rule that greys it: the wire diameter of
// a material with pulse data fixed to 1.0 mm, with User at Expert and at Standard (the user
// level comes first); a value that is not greyed says nothing.
TEST_F(EditHintTest, GreyedValueSaysWhatMakesItEditable) {
    // Takes the record by value, so setting the user level does not alter `fixed`, which is used
    // again with another level.
    const auto hintOf = [](JobRecord record, int level, Language language) {
        record[job::UserLevel] = static_cast<std::uint8_t>(level);
        PanelModel model;
        model.LoadRecord(&record);
        SetLanguage(language);
        const int diameter = test::FindRow(model, PT_WIRE_DIAMETER, job::WireDiameter);
        return GreyedHint(model, diameter);
    };
    const JobRecord fixed = test::IPulsRecord("Fixed");
    EXPECT_EQ(hintOf(fixed, 1, Language::English),
              "The material fixes this value: choose another Material to change it");
    EXPECT_EQ(hintOf(fixed, 1, Language::German),
              "Das Material legt diesen Wert fest: ein anderes Material w\u00e4hlen, um ihn zu "
              "\u00e4ndern");
    // At level 0 both reasons apply, the user level and the material; the level is the one named.
    EXPECT_EQ(hintOf(fixed, 0, Language::English), "Set User to Expert to change this value");
    EXPECT_EQ(hintOf(test::MigMagPanelRecord(), 1, Language::English), "");
}

}  // namespace
}  // namespace z9
