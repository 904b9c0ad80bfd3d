#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/file_system.h"
#include "core/files/tagged_file.h"
#include "core/link/wide_text.h"
#include "support/temp_dir.h"

// The safe save on Windows, with names the system's narrow calls could not spell.

namespace z9 {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(Utf8FromPath(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SafeSaveWin32, SavesOverTheFileUnderAnyNameAndLeavesNothingElse) {
    test::TempDir dir;
    const std::string folder = Utf8FromPath(dir.Path());
    // "Stahl ü € 日本.z9j": Latin-1, outside Latin-1, and outside the basic code page.
    const std::string name = "Stahl \xC3\xBC \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC.z9j";
    const std::string path = folder + "\\" + name;
    std::string why;
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>(300, 0x11), std::vector<std::uint8_t>(10, 0x22)}) {
        ASSERT_TRUE(SaveReplacing(path, bytes, why)) << why;
        std::vector<std::uint8_t> read;
        ASSERT_EQ(ReadFileStart(path, 1000, read), FileCheck::Ok);
        EXPECT_EQ(read, bytes);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{name});
    }
}

TEST(SafeSaveWin32, RefusedSavesSayWhyAndLeaveEverythingAsItWas) {
    test::TempDir dir;
    const std::string folder = Utf8FromPath(dir.Path());
    ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(folder + "\\sub").c_str(), nullptr));
    const std::vector<std::uint8_t> bytes(8, 0x33);
    struct Case {
        std::string path;
        FileCheck readAfter;
    };
    const Case cases[] = {
        {folder + "\\sub", FileCheck::Unreadable},            // a folder
        {folder + "\\missing\\job.z9j", FileCheck::Missing},  // no such folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_FALSE(SaveReplacing(c.path, bytes, why));
        EXPECT_FALSE(why.empty());
        std::vector<std::uint8_t> read;
        EXPECT_EQ(ReadFileStart(c.path, 8, read), c.readAfter);
    }
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"sub"});
}

TEST(SafeSaveWin32, NewFilesAreNeverOpenedTwice) {
    test::TempDir dir;
    const std::string path = Utf8FromPath(dir.Path() / "Z9_0A3F.z9b");
    std::string why;
    EXPECT_EQ(CreateNewFile(path, why), NewFile::Created);
    EXPECT_EQ(CreateNewFile(path, why), NewFile::Exists);
    EXPECT_EQ(CreateNewFile(Utf8FromPath(dir.Path() / "no" / "x"), why), NewFile::Failed);
    EXPECT_FALSE(why.empty());
}

// The zone's names as a German Windows gives them, in UTF-8 (the C library's would be in the
// ANSI code page). Only in the run that sets up that system: Berlin's zone, German display.
TEST(LocalZoneName, GermanNamesOfBerlinsZoneInUtf8) {
    const char* run = std::getenv("Z9_ZONE_TEST");
    if (run == nullptr || std::string(run) != "de-berlin") {
        GTEST_SKIP() << "needs Berlin's zone and a German display (Z9_ZONE_TEST=de-berlin)";
    }
    std::tm winter{};
    winter.tm_isdst = 0;
    std::tm summer{};
    summer.tm_isdst = 1;
    EXPECT_EQ(LocalZoneName(winter), "Mitteleurop\xc3\xa4ische Zeit");
    EXPECT_EQ(LocalZoneName(summer), "Mitteleurop\xc3\xa4ische Sommerzeit");
}

}  // namespace
}  // namespace z9
