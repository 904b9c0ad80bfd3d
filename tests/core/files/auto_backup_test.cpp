#include "core/files/auto_backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

namespace fs = std::filesystem;

TEST(ImageCompare, CountsBytesByPageAndNamesJobsAndSettings) {
    EepromImage unit{};
    EepromImage file{};
    file[10] = 1;                   // page 0: the unit's settings
    file[2 * PageSize + 1] = 1;     // job 1
    file[2 * PageSize + 2] = 1;     // job 1
    file[15 * PageSize + 255] = 1;  // job 14
    const ImageComparison all = CompareImages(unit, file);
    EXPECT_EQ(all.bytes, 4);
    EXPECT_EQ(all.perPage[2], 2);
    EXPECT_TRUE(all.SettingsDiffer());
    EXPECT_EQ(all.Jobs(), (std::vector<int>{1, 14}));
    EXPECT_EQ(JobNumbersText(all.Jobs()), "1, 14");

    const ImageComparison rest = CompareImages(unit, file, 2 * PageSize + 2);
    EXPECT_EQ(rest.bytes, 2);
    EXPECT_FALSE(rest.SettingsDiffer());
    EXPECT_EQ(JobOfAddress(2 * PageSize + 2), 1);
    EXPECT_EQ(JobOfAddress(300), 0);
    EXPECT_EQ(CompareImages(unit, unit).bytes, 0);
}

// Only the chosen jobs' pages (and the settings pages when chosen) come from the file.
TEST(ImageCompare, ChosenPagesTakeOnlyThoseJobs) {
    EepromImage unit{};
    EepromImage file{};
    file.fill(0x55);
    const EepromImage jobs = WithChosenPages(unit, file, {1, 5, 15}, false);
    for (int page = 0; page < EepromPages; ++page) {
        const std::uint8_t want = page == 2 || page == 6 ? 0x55 : 0x00;  // jobs 1 and 5
        EXPECT_EQ(jobs[static_cast<std::size_t>(page * PageSize)], want) << page;
        EXPECT_EQ(jobs[static_cast<std::size_t>(page * PageSize + PageSize - 1)], want) << page;
    }
    const EepromImage settings = WithChosenPages(unit, file, {}, true);
    EXPECT_EQ(CompareImages(unit, settings).bytes, 2 * PageSize);
    EXPECT_TRUE(CompareImages(unit, settings).SettingsDiffer());
    EXPECT_TRUE(CompareImages(unit, settings).Jobs().empty());
}

TEST(AutoBackup, NamesByUnitAndTimeAndNeverOverwrites) {
    test::TempDir dir;
    const std::string folder = dir / "data/backups";  // made with its parent
    EepromImage image{};
    image[7] = 7;
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 15;
    local.tm_hour = 11;
    local.tm_min = 2;
    local.tm_sec = 3;
    EXPECT_EQ(AutoBackupName(0x0A3F, local), "Z9_0A3F_20261215-110203.z9b");
    const std::time_t now = std::mktime(&local);

    std::string why;
    const std::string first = WriteAutoBackup(folder, 0x0A3F, image, now, &why);
    ASSERT_FALSE(first.empty()) << why;
    EXPECT_EQ(fs::path(first).filename(), "Z9_0A3F_20261215-110203.z9b");
    image[7] = 8;
    const std::string second = WriteAutoBackup(folder, 0x0A3F, image, now, &why);
    EXPECT_EQ(fs::path(second).filename(), "Z9_0A3F_20261215-110203-2.z9b");

    EepromImage back{};
    ASSERT_TRUE(ReadTaggedFile(first, back.data(), back.size(), BackupFileTag));
    EXPECT_EQ(back[7], 7) << "the first backup is untouched";
    ASSERT_TRUE(ReadTaggedFile(second, back.data(), back.size(), BackupFileTag));
    EXPECT_EQ(back[7], 8);
#ifndef _WIN32  // Windows has no mode bits: the user's data folder is private by its rights
    struct stat info {};
    ASSERT_EQ(::stat(second.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
}

TEST(AutoBackup, KeepsTheNewestOfEachUnit) {
    test::TempDir dir;
    const std::string folder = dir.Path().string();
    EepromImage image{};
    std::string why;
    // Another unit's backup and a file of the user's own are never removed.
    ASSERT_FALSE(WriteAutoBackup(folder, 0x0B00, image, 1'000'000, &why).empty()) << why;
    ASSERT_TRUE(SaveJobFile(dir / "Z9_0A3F_mine.z9j", JobRecord{}));
    std::vector<std::string> written;
    for (int index = 0; index < 5; ++index) {
        written.push_back(WriteAutoBackup(folder, 0x0A3F, image, 2'000'000 + index * 61, &why, 3));
        ASSERT_FALSE(written.back().empty()) << why;
    }
    // The same second again: "-2" sorts after the plain name.
    written.push_back(WriteAutoBackup(folder, 0x0A3F, image, 2'000'000 + 4 * 61, &why, 3));
    const std::vector<std::string> kept = AutoBackupsOf(folder, 0x0A3F);
    EXPECT_EQ(kept, (std::vector<std::string>{written[3], written[4], written[5]}));
    EXPECT_EQ(AutoBackupsOf(folder, 0x0B00).size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "Z9_0A3F_mine.z9j"));
}

// Pruning removes only what WriteAutoBackup could have written: a name of exactly its pattern
// (a real stamp, "-2" ... "-1000" for a taken name) on a regular file of the user's own, of a
// backup's length. The user's look-alikes, all older than the backups written, stay.
TEST(AutoBackup, PruningLeavesEverythingItDidNotWrite) {
    test::TempDir dir;
    const std::string folder = dir.Path().string();
    EepromImage image{};
    const std::vector<std::uint8_t> backup = TaggedBytes(image.data(), image.size(), BackupFileTag);
    const auto plant = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(WriteFileReplacing(dir / name, bytes)) << name;
    };
    std::vector<std::string> theirs = {
        "Z9_0A3F_2020-03-01_orig.z9b",                       // 15 characters, but no stamp
        "Z9_0A3F_backup-of-march-7.z9b",                     // nor this, with a number after it
        "Z9_0A3F_20200301-120000-07.z9b",                    // a number never written so
        "Z9_0A3F_20200301-120000-1.z9b",                     // the first name has no number
        "Z9_0A3F_20200301-120000-1001.z9b",                  // beyond the last number tried
        "Z9_0A3F_20200301-120000-99999999999999999999.z9b",  // no number at all
        "Z9_0A3F_20201301-120000.z9b",                       // month 13
        "Z9_0A3F_20200301-250000.z9b",                       // hour 25
        "Z9_0A3F_20200301 120000.z9b",                       // not the separator
        "Z9_0A3F_20200301-120000.z9b.z9b",                   // another extension after it
    };
    for (const std::string& name : theirs) {
        plant(name, backup);
    }
    // The right name, but not a file it wrote: another length, a link, a folder.
    plant("Z9_0A3F_20200302-120000.z9b", {1, 2, 3});
    theirs.push_back("Z9_0A3F_20200302-120000.z9b");
    plant("precious.z9b", backup);
    // Links need a privilege on Windows (and Wine has none): there the case is left out.
    std::error_code noLinks;
    fs::create_symlink(dir / "precious.z9b", dir / "Z9_0A3F_20200303-120000.z9b", noLinks);
    if (!noLinks) {
        theirs.push_back("Z9_0A3F_20200303-120000.z9b");
    }
    fs::create_directory(dir / "Z9_0A3F_20200304-120000.z9b");
    theirs.push_back("Z9_0A3F_20200304-120000.z9b");
#ifndef _WIN32
    // Another user's file under the right name (only root may give a file away).
    if (::geteuid() == 0) {
        plant("Z9_0A3F_20200305-120000.z9b", backup);
        ASSERT_EQ(::chown((dir / "Z9_0A3F_20200305-120000.z9b").c_str(), 4321, 4321), 0);
        theirs.push_back("Z9_0A3F_20200305-120000.z9b");
    }
#endif

    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 15;
    local.tm_hour = 11;
    local.tm_isdst = -1;
    const std::time_t now = std::mktime(&local);
    std::string why;
    std::vector<std::string> written;
    for (const std::time_t when : {now, now + 1, now + 1, now + 2}) {
        written.push_back(WriteAutoBackup(folder, 0x0A3F, image, when, &why, 2));
        ASSERT_FALSE(written.back().empty()) << why;
    }
    EXPECT_EQ(fs::path(written[2]).filename(), "Z9_0A3F_20261215-110001-2.z9b");
    EXPECT_EQ(AutoBackupsOf(folder, 0x0A3F), (std::vector<std::string>{written[2], written[3]}));
    EXPECT_FALSE(fs::exists(written[0]));
    EXPECT_FALSE(fs::exists(written[1]));
    for (const std::string& name : theirs) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / name))) << name;
    }
    EXPECT_EQ(fs::is_symlink(dir / "Z9_0A3F_20200303-120000.z9b"), !noLinks);
    EXPECT_TRUE(fs::exists(dir / "precious.z9b"));
}

TEST(AutoBackup, SaysWhyTheFolderCannotBeMade) {
    test::TempDir dir;
    ASSERT_TRUE(SaveJobFile(dir / "file", JobRecord{}));
    std::string why;
    EXPECT_TRUE(WriteAutoBackup(dir / "file/backups", 1, EepromImage{}, 0, &why).empty());
    EXPECT_NE(why.find("file"), std::string::npos) << why;
    for (const char* folder : {"", "backups"}) {
        why.clear();
        EXPECT_TRUE(WriteAutoBackup(folder, 1, EepromImage{}, 0, &why).empty()) << folder;
        EXPECT_NE(why.find("no folder"), std::string::npos) << why;
    }
    EXPECT_FALSE(std::filesystem::exists("backups"));
}

TEST(SavedFileName, GetsTheExtensionUnlessItHasIt) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/tmp/Stahl 1.0 MAG", "/tmp/Stahl 1.0 MAG.z9j"},
        {"/tmp/job", "/tmp/job.z9j"},
        {"/tmp/job.z9j", "/tmp/job.z9j"},
        {"/tmp/JOB.Z9J", "/tmp/JOB.Z9J"},
        {"/tmp/job.z9b", "/tmp/job.z9b.z9j"},
        {"/tmp/dir.z9j/x", "/tmp/dir.z9j/x.z9j"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithExtension(c.path, JobFileExtension), c.expected) << c.path;
    }
}

}  // namespace
}  // namespace z9
