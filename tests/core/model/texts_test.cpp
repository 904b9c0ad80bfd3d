#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/model/cp1252.h"
#include "core/model/resources.h"
#include "core/model/texts.h"

namespace z9 {
namespace {

struct QuotedText {
    TextId id;
    const char* english;
    const char* german;
};

// The texts as the user sees them, menus and dialogs included.
constexpr QuotedText QuotedTexts[] = {
    {60001, "Process", "Verfahren"},
    {60002, "User", "Bediener"},
    {60004, "Diameter", "Durchmesser"},
    {60006, "Gas pre flow", "Gasvorzeit"},
    {60007, "Gas past flow", "Gasnachzeit"},
    {60014, "Water pump", "Wasserpumpe"},
    {60016, "Alarm time", "Alarmzeit"},
    {60018, "T-Ign.pulse", "Startpuls"},
    {60019, "I-Ignition", "Startstrom"},
    {60020, "Wire in speed", "Draht einfädeln"},
    {60025, "UpSlope", "UpSlope"},
    {60026, "DownSlope", "DownSlope"},
    {60028, "T-End pulse", "Endpulsdauer"},
    {60029, "Burn back", "Rückbrand"},
    {60030, "End crater (P7)", "Endkrater (P7)"},
    {60035, "Wire feed 1", "Drahtvorschub1"},
    {60037, "Voltage", "Spannung"},
    {60038, "Correction", "KorrekturWert"},
    {60039, "Pulse time", "PulsZeit"},
    {60040, "Pulse current", "PulsStrom"},
    {60041, "Base current", "GrundStrom"},
    {60042, "Welding current", "Strom-Info"},
    {60043, "Char. (Auto)", "Kennl. (Auto)"},
    {60046, "Program duration", "ProgrammDauer"},
    {60057, "Motor monitoring", "Motor testen"},
    {60058, "Motor limit", "Motor Limit"},
    {60059, "Motor filter", "Motor Filter"},
    {60060, "Start", "Start"},
    {60061, "P2", "P2"},
    {60068, "m/min", "m/min"},
    {60069, "V", "V"},
    {60070, "ms", "ms"},
    {60071, "A", "A"},
    {60072, "V/100A", "V/100A"},
    {60073, "s", "s"},
    {60075, "%", "%"},
    {60076, "mm", "mm"},
    {60085, "Pulse voltage", "PulsSpannung"},
    {60087, "Base current time", "GrundZeit"},
    {60091, "Material", "Material"},
    {60117, "Gas", "Gas"},
    {60132, "Wire feed", "Drahtvorschub"},
    {60134, "Slope", "Slope"},
    {60137, "Turn off current", "Abschaltstrom"},
    {60140, "no wire", "Kein Draht"},
    {60146, "inch/min", "zoll/min"},
    {60152, "Char. (Manual)", "Kennl. (Manuell)"},
    {60169, "Wire withdraw", "Rückzug"},
    {60170, "TIG/E-Current", "WIG/El-Strom"},
    {60171, "End pulse current", "Endpuls-Strom"},
    {60300, "OFF", "AUS"},
    {60301, "ON", "Ein"},
    {60322, "END", "ENDE"},
    {60323, "P7", "P7"},
    {60400, "I-Puls", "I-Puls"},
    {60401, "MIG/MAGm", "MIG/MAGm"},
    {60402, "MAG/CO2", "MAG/CO2"},
    {60403, "U-Puls", "U-Puls"},
    {60404, "KF-Puls", "KF-Puls"},
    {60405, "Quillo", "Quillo"},
    {60406, "TIG-DC", "WIG-DC"},
    {60407, "TIG-Puls", "WIG-Puls"},
    {60408, "TIG-AC", "WIG-AC"},
    {61204, "Extern", "Extern"},
    {61205, "Start", "Start"},
    {61206, "P2", "P2"},
    {61207, "P3", "P3"},
    {61208, "P4", "P4"},
    {61209, "P5", "P5"},
    {61210, "P6", "P6"},
    {61211, "P7", "P7"},
    {61212, "End", "Ende"},
    {61213, "German", "Deutsch"},
    {61214, "English", "Englisch"},
    {61215, "French", "Französisch"},
    {61216, "Italian", "Italienisch"},
    {61217, "Portuguese", "Portugiesisch"},
    {61218, "Spanish", "Spanisch"},
    {61219, "Swedish", "Schwedisch"},
    {61220, "Czech", "Tschechisch"},
    {61221, "Polish", "Polnisch"},
    {61227, "Standard", "Normal"},
    {61228, "Expert", "Experte"},
    {61229, "TVR", "TVR"},
    {61230, "Timer", "Timer"},
    {61231, "CV", "LSP"},
    {61232, "Extern", "Extern"},
    {61233, "Angle", "Winkel"},
    {61234, "all", "alle"},
    {61235, "0.8", "0.8"},
    {61236, "0.9", "0.9"},
    {61237, "1.0", "1.0"},
    {61238, "1.2", "1.2"},
    {61239, "1.4", "1.4"},
    {61240, "1.6", "1.6"},
    {61241, "Job%d", "Job%d"},
    {61243, "Data loaded successfully", "Daten erfolgreich geladen"},
    {61244, "Loading the data failed", "Daten konnten nicht geladen werden"},
    {61245, "Data saved successfully", "Daten erfolgreich gespeichert"},
    {61246, "Saving the data failed", "Daten konnten nicht gespeichert werden"},
    {60206, "T-Ign.fixed", "Startpuls fest"},
    {60310, "Single wire", "EinzelDraht"},
    {60311, "Double wire", "DoppelDraht"},
    {TextMenuFile, "&File", "&Datei"},
    {TextMenuBackup, "&Backup Z9", "Z9 &Sichern"},
    {TextMenuRestore, "&Restore Z9", "Z9 &Wiederherstellen"},
    {TextMenuExit, "&Exit Z9Tool", "&Beenden"},
    {TextMenuEdit, "&Edit", "&Job"},
    {TextMenuSaveJob, "&Save Z9 Job (Z9->PC)", "Z9 Job &Speichern (Z9->PC)"},
    {TextMenuLoadJob, "&Load Z9 Job (PC->Z9)", "Z9 Job &Laden (PC->Z9)"},
    {TextMenuDisplay, "&Display", "&Anzeige"},
    {TextMenuMetric, "&Metric", "&Metrisch"},
    {TextMenuImperial, "&Imperial", "&Zöllig"},
    {TextConnectCaption, "Z9 Connection", "Z9 Anschließen"},
    {TextConnectPrompt, "Connect a Z9 to this PC", "Verbinden Sie eine Z9 mit diesem PC"},
    {TextConnectAbort, "Abort", "Abbrechen"},
    {TextRestoreCaption, "Restore Z9", "Z9 Wiederherstellung"},
    {TextRestoreLoading, "Loading Data", "Lade Daten"},
};

// Restores the language a test switched, so that tests stay independent of their order.
class TextsLanguageTest : public ::testing::Test {
protected:
    void TearDown() override { SetLanguage(saved_); }

private:
    Language saved_ = CurrentLanguage();
};

TEST(TextsTest, QuotedTextsInBothLanguages) {
    for (const QuotedText& t : QuotedTexts) {
        SCOPED_TRACE(t.id);
        EXPECT_EQ(LoadText(t.id, Language::English), t.english);
        EXPECT_EQ(LoadText(t.id, Language::German), t.german);
    }
}

TEST(TextsTest, MissingIdsAreEmpty) {
    // Gaps inside the blocks, a computed id past a block's end, and ids nobody carries.
    constexpr TextId Missing[] = {0,     8,     60000, 60003, 60207, 60409,
                                  61222, 61226, 61242, 61247, 65535};
    for (TextId id : Missing) {
        SCOPED_TRACE(id);
        EXPECT_EQ(LoadText(id, Language::English), "");
        EXPECT_EQ(LoadText(id, Language::German), "");
    }
}

TEST(TextsTest, EveryShownIdExistsInBothLanguages) {
    // Label indices of the four layout tables (looked up as 60001 + index).
    constexpr int LabelIndices[] = {0,  1,  3,  5,   6,   13,  15,  17,  18, 19, 24, 25,
                                    27, 28, 29, 34,  36,  37,  38,  39,  40, 41, 45, 56,
                                    57, 58, 59, 60,  67,  68,  69,  70,  71, 72, 74, 75,
                                    84, 86, 90, 116, 133, 136, 168, 169, 170};
    std::set<int> ids;
    for (int index : LabelIndices) {
        ids.insert(TextFirstLabel + index);
    }
    // Fixed ids of value cells and choice lists, two-state pairs for hi 0 and 22, process names,
    // phases, languages, user levels, sequences, diameters, tab caption and messages.
    for (int id : {60043, 60132, 60140, 60146, 60152, 60206, 60300, 60301, 60322, 60323}) {
        ids.insert(id);
    }
    for (int id = 60400; id <= 60408; ++id) {
        ids.insert(id);
    }
    for (int id = 61204; id <= 61246; ++id) {
        if ((id < 61222 || id > 61226) && id != 61242) {
            ids.insert(id);
        }
    }
    for (TextId id : {TextMenuFile, TextMenuBackup, TextMenuRestore, TextMenuExit, TextMenuEdit,
                      TextMenuSaveJob, TextMenuLoadJob, TextMenuDisplay, TextMenuMetric,
                      TextMenuImperial, TextConnectCaption, TextConnectPrompt, TextConnectAbort,
                      TextRestoreCaption, TextRestoreLoading}) {
        ids.insert(id);
    }
    for (int id : ids) {
        SCOPED_TRACE(id);
        EXPECT_NE(LoadText(static_cast<TextId>(id), Language::English), "");
        EXPECT_NE(LoadText(static_cast<TextId>(id), Language::German), "");
    }
}

TEST(TextsTest, BothTablesCarryTheSameIdsAndEveryLineParses) {
    auto asText = [](std::span<const std::uint8_t> bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    const std::string_view files[] = {asText(resources::StringsEnglish()),
                                      asText(resources::StringsGerman())};
    std::set<TextId> idsPerFile[2];
    for (int f = 0; f < 2; ++f) {
        const TextTable table = ParseTextTable(files[f]);
        for (const auto& [id, text] : table) {
            idsPerFile[f].insert(id);
        }
        // A line the parser skipped would silently blank a text; count the lines meant as texts.
        std::size_t textLines = 0;
        for (std::string_view rest = files[f]; !rest.empty();) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            if (!line.empty() && line.front() != '#') {
                ++textLines;
            }
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        EXPECT_EQ(table.size(), textLines) << (f == 0 ? "English" : "German");
    }
    EXPECT_EQ(idsPerFile[0], idsPerFile[1]);
}

TEST_F(TextsLanguageTest, LoadTextFollowsTheChosenLanguage) {
    SetLanguage(Language::German);
    EXPECT_EQ(LoadText(61231), "LSP");
    EXPECT_EQ(LoadText(61227), "Normal");
    EXPECT_EQ(LoadText(TextMenuDisplay), "&Anzeige");
    SetLanguage(Language::English);
    EXPECT_EQ(LoadText(61231), "CV");
    EXPECT_EQ(LoadText(61227), "Standard");
    EXPECT_EQ(LoadText(TextMenuDisplay), "&Display");
}

// The singular for exactly one, in both languages; zero takes the plural.
TEST_F(TextsLanguageTest, ByteCountsTakeTheirPlural) {
    const struct {
        Language language;
        int count;
        const char* text;
    } cases[] = {
        {Language::English, 0, "0 bytes"}, {Language::English, 1, "1 byte"},
        {Language::English, 2, "2 bytes"}, {Language::English, 104, "104 bytes"},
        {Language::German, 0, "0 Bytes"},  {Language::German, 1, "1 Byte"},
        {Language::German, 2, "2 Bytes"},  {Language::German, -1, "-1 Bytes"},
    };
    for (const auto& c : cases) {
        SetLanguage(c.language);
        EXPECT_EQ(ByteCountText(c.count), c.text) << c.count;
    }
}

TEST(TextsTest, ChooseLanguage) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language expected;
    };
    constexpr Case Cases[] = {
        {"de_DE.UTF-8", "", "", Language::German},
        {"", "de", "", Language::German},
        {"", "", "de_AT@euro", Language::German},
        {"", "", "de", Language::German},
        {"", "", "en_US", Language::English},
        {"", "", "C", Language::English},
        {"", "", "POSIX", Language::English},
        {"", "", "", Language::English},
        {"en", "", "de_DE.UTF-8", Language::English},  // LC_ALL decides
        {"", "en_GB", "de_DE", Language::English},     // LC_MESSAGES before LANG
        {"de_CH.UTF-8", "en_US", "en_US", Language::German},
        {"", "", "dev", Language::English},  // not a German locale
        {"", "", "fr_FR", Language::English},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(testing::Message() << c.lcAll << "|" << c.lcMessages << "|" << c.lang);
        EXPECT_EQ(ChooseLanguage(c.lcAll, c.lcMessages, c.lang), c.expected);
    }
}

TEST(TextsTest, ParseTextTableSkipsMalformedLinesAndKeepsTheRest) {
    const std::string longText(1000, 'x');
    const std::string data =
        "# comment\t60001\tnot a text\n"
        "\n"
        "60001\tProcess\n"
        "60002\tCR line end\r\n"
        "60003\tTab\\there, line\\nbreak, back\\\\slash\n"
        "60004\t±5 °C\n"
        "60005\t" +
        longText +
        "\n"
        "60006\t  keeps its blanks \n"
        "60007\tfirst\n"
        "60007\tlater wins\n"
        "60008 no tab\n"
        "6x009\tbad id\n"
        "65536\tid too large\n"
        "-1\tnegative id\n"
        "\tno id\n"
        "60010\tbad \\q escape\n"
        "60011\ttrailing backslash\\\n"
        "60012\tbad UTF-8 \xC3\n"
        "60013\tŁódź\n"  // no Windows-1252 byte for Ł
        "65535\tlast line without line feed";
    const TextTable expected = {
        {60001, "Process"},
        {60002, "CR line end"},
        {60003, "Tab\there, line\nbreak, back\\slash"},
        {60004, "±5 °C"},
        {60005, longText},
        {60006, "  keeps its blanks "},
        {60007, "later wins"},
        {65535, "last line without line feed"},
    };
    EXPECT_EQ(ParseTextTable(data), expected);
}

TEST(Cp1252Test, EveryByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(byte)), byte);
        EXPECT_EQ(CodePointToCp1252(Cp1252ToCodePoint(static_cast<std::uint8_t>(b))), b);
    }
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Cp1252Test, KnownMappings) {
    struct Case {
        std::uint8_t byte;
        const char* utf8;
    };
    constexpr Case Cases[] = {
        {0x41, "A"},
        {0x80, "\xE2\x82\xAC"},  // €
        {0x81, "\xC2\x81"},      // undefined: its C1 control
        {0x8A, "\xC5\xA0"},      // Š
        {0x8D, "\xC2\x8D"},
        {0x8F, "\xC2\x8F"},
        {0x90, "\xC2\x90"},
        {0x96, "\xE2\x80\x93"},  // en dash
        {0x99, "\xE2\x84\xA2"},  // ™
        {0x9D, "\xC2\x9D"},
        {0x9F, "\xC5\xB8"},  // Ÿ
        {0xA0, "\xC2\xA0"},
        {0xB0, "\xC2\xB0"},  // °
        {0xB1, "\xC2\xB1"},  // ±
        {0xC4, "\xC3\x84"},  // Ä
        {0xDF, "\xC3\x9F"},  // ß
        {0xE4, "\xC3\xA4"},  // ä
        {0xFC, "\xC3\xBC"},  // ü
        {0xFF, "\xC3\xBF"},  // ÿ
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        const std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(Cp1252ToUtf8(byte), c.utf8);
        EXPECT_EQ(Utf8ToCp1252(c.utf8), byte);
    }
    EXPECT_EQ(Utf8ToCp1252("Müller 5€"), "M\xFCller 5\x80");
    EXPECT_EQ(Cp1252ToUtf8(std::string_view("a\0b", 3)), std::string_view("a\0b", 3));
}

TEST(Cp1252Test, RefusesWhatItCannotEncode) {
    const char* const Refused[] = {
        "\xC5\x81",              // Ł, not in Windows-1252
        "abc \xF0\x9F\x98\x80",  // emoji
        "\xC4\x80",              // U+0100
        "\xE2\x82\xAD",          // U+20AD, next to €
        "\x80",                  // stray continuation byte
        "x\xC3",                 // truncated sequence
        "\xC3\x28",              // bad continuation byte
        "\xC0\xAF",              // overlong '/'
        "\xE0\x80\xAF",          // overlong '/'
        "\xED\xA0\x80",          // surrogate
        "\xF4\x90\x80\x80",      // above U+10FFFF
        "\xFF",                  // never valid in UTF-8
        "\xE4",                  // a Windows-1252 byte passed as UTF-8
    };
    for (const char* text : Refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Utf8ToCp1252(text), std::nullopt);
    }
}

TEST(Cp1252Test, EncodableCharactersAreExactlyThe256Bytes) {
    std::set<char32_t> mapped;
    for (int b = 0; b < 256; ++b) {
        mapped.insert(Cp1252ToCodePoint(static_cast<std::uint8_t>(b)));
    }
    ASSERT_EQ(mapped.size(), 256u);  // no two bytes share a character
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (IsCp1252Encodable(c) != mapped.contains(c)) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
        }
    }
}

}  // namespace
}  // namespace z9
