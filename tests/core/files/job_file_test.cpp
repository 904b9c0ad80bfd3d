#include "core/files/job_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/files/tagged_file.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

JobRecord WithName(std::string_view bytes) {
    JobRecord record = BlankRecord();
    std::fill_n(record.begin() + job::TextLine1, job::TextLineLength, std::uint8_t{' '});
    std::copy(bytes.begin(), bytes.end(), record.begin() + job::TextLine1);
    return record;
}

TEST(MakeFileName, KeepsPrintableAsciiAndReplacesTheRest) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    static constexpr Case Cases[] = {
        {"  Weld A/B: 3 ", "Weld A_B_ 3"},
        {"\"/<>|*?:\\", "_________"},
        {"a,b;c d!#$%&'()+-.=@[]^`{}~", "a,b;c d!#$%&'()+-.=@[]^`{}~"},
        {"", ""},
        {"     ", ""},
        {" \t x \t ", "_ x _"},  // only spaces are trimmed; tabs are control characters
        // Never a hidden file, nor "." or "..": leading dots go, inner ones stay.
        {".", "_"},
        {"..", "__"},
        {" ..", "__"},
        {".profile", "_profile"},
        {"...x.y.", "___x.y."},
        {"Alu 1.0", "Alu 1.0"},
        {"\x7f", "_"},
    };
    for (const Case& c : Cases) {
        EXPECT_EQ(MakeFileName(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(MakeFileName, EveryByteValue) {
    static constexpr std::string_view Reserved = "\"/<>|*?:\\";
    for (int byte = 1; byte < 256; ++byte) {
        const std::string text = {'a', static_cast<char>(byte), 'b'};
        const bool replaced = byte < 0x20 || byte >= 0x7F ||
                              Reserved.find(static_cast<char>(byte)) != std::string_view::npos;
        const std::string expected = replaced ? "a_b" : text;
        EXPECT_EQ(MakeFileName(text), expected) << "byte " << byte;
    }
}

TEST(JobName, FirstTextLineUpToNulWithoutTrailingWhiteSpace) {
    EXPECT_EQ(JobName(WithName("  Weld A/B: 3 ")), "  Weld A/B: 3");
    EXPECT_EQ(MakeFileName(JobName(WithName("  Weld A/B: 3 "))), "Weld A_B_ 3");
    EXPECT_EQ(JobName(WithName(std::string_view("Root\0pass", 9))), "Root");
    EXPECT_EQ(JobName(WithName("Tab\t\r\n")), "Tab");
    EXPECT_EQ(JobName(WithName("")), "");
    // All 20 characters, and nothing of the second line.
    JobRecord full = WithName("ABCDEFGHIJKLMNOPQRST");
    full[job::TextLine(1)] = 'X';
    EXPECT_EQ(JobName(full), "ABCDEFGHIJKLMNOPQRST");
}

TEST(DefaultBackupName, FourUpperCaseHexDigits) {
    EXPECT_EQ(DefaultBackupName(0x00FF), "Z9_00FF.Z9B");
    EXPECT_EQ(DefaultBackupName(0x0A3F), "Z9_0A3F.Z9B");
    EXPECT_EQ(DefaultBackupName(0), "Z9_0000.Z9B");
    EXPECT_EQ(DefaultBackupName(0xFFFF), "Z9_FFFF.Z9B");
}

// The clock is a fixed local time: the name carries it to the minute, zero-padded.
TEST(DatedBackupName, SerialDateAndTimeToTheMinute) {
    const auto at = [](int year, int month, int day, int hour, int minute, int second) {
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        return local;
    };
    EXPECT_EQ(DatedBackupName(0x0A3F, at(2027, 1, 2, 15, 30, 59)), "Z9_0A3F_2027-01-02_1530.z9b");
    EXPECT_EQ(DatedBackupName(0x00FF, at(2026, 12, 31, 0, 5, 0)), "Z9_00FF_2026-12-31_0005.z9b");
    EXPECT_EQ(DatedBackupName(0xFFFF, at(2030, 10, 9, 23, 59, 0)), "Z9_FFFF_2030-10-09_2359.z9b");
}

TEST(JobFile, SavesAndLoadsAndRefusesABackup) {
    test::TempDir dir;
    JobRecord record{};
    for (int i = 0; i < JobRecordSize; ++i) {
        record[i] = static_cast<std::uint8_t>(255 - i);
    }
    ASSERT_TRUE(SaveJobFile(dir / "a.z9j", record));
    JobRecord loaded{};
    ASSERT_TRUE(LoadJobFile(dir / "a.z9j", loaded));
    EXPECT_EQ(loaded, record);

    std::array<std::uint8_t, BackupFileLength> image{};
    ASSERT_TRUE(WriteTaggedFile(dir / "b.z9b", image.data(), image.size(), BackupFileTag));
    JobRecord untouched = record;
    EXPECT_FALSE(LoadJobFile(dir / "b.z9b", untouched));
    EXPECT_EQ(untouched, record) << "a refused file leaves the record as it was";
    EXPECT_FALSE(LoadJobFile(dir / "missing.z9j", untouched));
}

}  // namespace
}  // namespace z9
