// The change record as people read it, from lines as stored (also by older programs), and its
// CSV for a spreadsheet.

#include "core/session/change_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/model/texts.h"

namespace z9 {
namespace {

#ifndef _WIN32
// The process's zone for the life of the object (POSIX TZ counts west as positive).
class Zone {
public:
    explicit Zone(const char* zone) {
        const char* saved = std::getenv("TZ");
        had_ = saved != nullptr;
        saved_ = had_ ? saved : "";
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~Zone() {
        had_ ? ::setenv("TZ", saved_.c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

private:
    bool had_ = false;
    std::string saved_;
};

TEST(ReadableTime, LocalTimeWithTheZoneAsTheSystemNamesIt) {
    const Zone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"2027-01-03T06:15:02+00:00", "2027-01-03 07:15:02 CET"},
        {"2027-01-03T07:15:02+01:00", "2027-01-03 07:15:02 CET"},
        {"2027-07-01T01:30:00-05:00", "2027-07-01 08:30:00 CEST"},
        {"2026-12-31T23:59:59+00:00", "2027-01-01 00:59:59 CET"},
        {"yesterday", "yesterday"},  // not a time: as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadableTime(c.stored), c.shown) << c.stored;
    }
}
#endif

// Lines as programs before the readable form wrote them: ten fields, values as texts, a
// restore as one line of all its bytes.
constexpr const char* OldLines[] = {
    "2026-12-15T11:02:03+01:00\t0A3F\t5\tedit\tWire feed 1\tP2\t9.5\t8.0\t0611:5F>50\t",
    "2026-12-15T11:02:04+01:00\t0A3F\t5\tjob load\tprocess\t\tMAG/CO2\tU-Puls\t0600:10>00\t",
    "2026-12-15T11:02:04+01:00\t0A3F\t5\tjob load\tGas\t\t100%CO2\t99.999Ar\t\t",
    "2026-12-15T11:02:05+01:00\t0A3F\t5\tedit\tbyte 165\t\t0x39\t0x35\t06A5:39>35\t",
    ("2026-12-15T11:02:06+01:00\t0A3F\t-\trestore\t3 of 3 differing bytes written\t\t\t\t"
     "0010:00>01 0311:5F>50 0312:5F>46\t"),
};

// A unit follows numbers only: a phase switched to CV ("LSP" in German) reads without one.
TEST(ReadableChanges, AValueThatIsNoNumberHasNoUnit) {
    const struct {
        ReadableValue value;
        const char* text;
    } cases[] = {
        {{"Wire feed 1 [P2]", "7.5", "8.0", "m/min"}, "Wire feed 1 [P2]: 7.5 \u2192 8.0 m/min"},
        {{"Wire feed 1 [P2]", "CV", "7.0", "m/min"}, "Wire feed 1 [P2]: CV \u2192 7.0 m/min"},
        {{"Wire feed 1 [P2]", "4.5", "CV", "m/min"}, "Wire feed 1 [P2]: 4.5 m/min \u2192 CV"},
        {{"Correction [P2]", "-1.0", "LSP", "V"}, "Correction [P2]: -1.0 V \u2192 LSP"},
        {{"Time [P3]", "0.5", "not shown", "s"}, "Time [P3]: 0.5 s \u2192 not shown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.Text(), c.text);
    }
    EXPECT_EQ(cases[1].value.Before(), "CV");
    EXPECT_EQ(cases[1].value.After(), "7.0 m/min");
}

// The slot operations are named in the reader's language like the others.
TEST(ReadableChanges, SlotOperationsAreNamed) {
    const struct {
        const char* stored;
        const char* english;
        const char* german;
    } cases[] = {
        {"job copy", "Job copy", "Job kopieren"},
        {"job swap", "Job swap", "Jobs tauschen"},
        {"job clear", "Slot clear", "Speicherplatz leeren"},
    };
    for (const auto& c : cases) {
        const std::optional<ChangeEntry> entry =
            ParseChangeLine(std::string("2026-12-15T11:02:03+01:00\t0A3F\t9\t") + c.stored +
                            "\tWire feed 1\tP2\t9.5\t8.0\t1311:5F>50\t");
        ASSERT_TRUE(entry);
        EXPECT_EQ(ReadableChanges({*entry}, true).at(0).operation, c.english);
        const LanguageScope german(Language::German);
        EXPECT_EQ(ReadableChanges({*entry}, true).at(0).operation, c.german);
    }
}

TEST(ReadableChanges, OldRecordFilesStillRead) {
    std::vector<ChangeEntry> entries;
    for (const char* line : OldLines) {
        const std::optional<ChangeEntry> entry = ParseChangeLine(line);
        ASSERT_TRUE(entry) << line;
        EXPECT_TRUE(entry->pages.empty());
        entries.push_back(*entry);
    }
    std::vector<std::vector<std::string>> shown;
    for (const ReadableChange& change : ReadableChanges(entries, true)) {
        std::vector<std::string> lines = ReadableLines(change);
        lines[0].erase(0, lines[0].find("  S/N"));
        shown.push_back(lines);
    }
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{
                         {"  S/N 0a3f  Job 5  Edit", "  Wire feed 1 [P2]: 9.5 \u2192 8.0"},
                         {"  S/N 0a3f  Job 5  Job load", "  Process: MAG/CO2 \u2192 U-Puls",
                          "  Gas: 100%CO2 \u2192 99.999Ar"},
                         {"  S/N 0a3f  Job 5  Edit", "  Bytes no shown value holds (0x06A5)"},
                         {"  S/N 0a3f  Unit  Restore", "  Unit settings (0x0010)"},
                         {"  S/N 0a3f  Job 2  Restore", "  Bytes written (0x0311-0x0312)"},
                     }));
}

TEST(ReadableChanges, PagesRoundTripAndOlderLinesStayAsTheyWere) {
    ChangeEntry entry = *ParseChangeLine(OldLines[0]);
    EXPECT_EQ(FormatChangeLine(entry), OldLines[0]);
    entry.pages = {{5, JobRecord{}}};
    entry.pages[0].record[0x11] = 0x5F;
    entry.pages[0].record[255] = 0xAB;
    const std::string line = FormatChangeLine(entry);
    EXPECT_EQ(line.rfind("\t5:", std::string::npos), std::string(OldLines[0]).size());
    EXPECT_EQ(line.size(), std::string(OldLines[0]).size() + 3 + 512);
    EXPECT_EQ(line.substr(line.size() - 2), "AB");
    EXPECT_EQ(ParseChangeLine(line), entry);
    EXPECT_FALSE(ParseChangeLine(line.substr(0, line.size() - 1)));  // a page cut short
    EXPECT_FALSE(ParseChangeLine(line + "\textra"));
}

// What a spreadsheet gets: the byte order mark, the chosen separator, RFC 4180 quoting of a
// field that holds the separator or a quote, and numbers as the locale writes them.
TEST(ReadableChanges, CsvForSpreadsheetsBothWays) {
    ReadableChange change;
    change.time = "2027-01-03 07:15:02 CET";
    change.serial = 0x0A3F;
    change.job = 2;
    change.jobName = "Stahl; 1.0";
    change.result = "failed: \"x\"";
    change.operation = "Edit, live";
    change.values = {{"Wire feed 1 [P2]", "9.5", "8.0", "m/min", false}};
    change.bytes = {{0x311, 0x5F, 0x50}};
    EXPECT_EQ(ReadableChangesCsv({change}, ','),
              "\xEF\xBB\xBF"
              "Time,S/N,Job,Job name,Operation,Parameter,Old,New,Unit,Result,Bytes\r\n"
              "2027-01-03 07:15:02 CET,0A3F,2,Stahl; 1.0,\"Edit, live\",Wire feed 1 [P2],9.5,8.0,"
              "m/min,\"failed: \"\"x\"\"\",0311:5F>50\r\n");
    EXPECT_EQ(ReadableChangesCsv({change}, ';'),
              "\xEF\xBB\xBF"
              "Time;S/N;Job;Job name;Operation;Parameter;Old;New;Unit;Result;Bytes\r\n"
              "2027-01-03 07:15:02 CET;0A3F;2;\"Stahl; 1.0\";Edit, live;Wire feed 1 [P2];9,5;8,0;"
              "m/min;\"failed: \"\"x\"\"\";0311:5F>50\r\n");
    // A name is text even when it reads like a number; a value that is not a number stays.
    change.jobName = "4.5";
    change.values = {{"Gas", "Ar 4.6", "-1.5", "", false}};
    change.bytes.clear();
    change.result.clear();
    const std::string csv = ReadableChangesCsv({change}, ';');
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
              "2027-01-03 07:15:02 CET;0A3F;2;4.5;Edit, live;Gas;Ar 4.6;-1,5;;;\r\n");
}

}  // namespace
}  // namespace z9
