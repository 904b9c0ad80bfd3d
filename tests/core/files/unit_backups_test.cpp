#include "core/files/unit_backups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/files/auto_backup.h"
#include "core/files/tagged_file.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

namespace fs = std::filesystem;

std::time_t LocalAt(int hour, int minute) {
    std::tm local{};
    local.tm_year = 2027 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

EepromImage Filled(std::uint8_t value) {
    EepromImage image{};
    image.fill(value);
    return image;
}

// Two manual backups saved anywhere, two automatic ones, another unit's of each kind: the
// unit's four, newest first, each compared with the unit as it is.
TEST(UnitBackups, ManualAndAutomaticNewestFirstComparedWithTheUnit) {
    test::TempDir dir;
    const std::string folder = dir / "backups";
    const std::string elsewhere = dir / "work";
    fs::create_directories(elsewhere);
    const EepromImage unit = Filled(0x11);
    std::string why;
    const std::string morning = elsewhere + "/Z9_0A3F_2027-01-02_0900.z9b";
    const std::string evening = elsewhere + "/evening.z9b";
    ASSERT_TRUE(WriteTaggedFile(morning, unit.data(), unit.size(), BackupFileTag, &why)) << why;
    ASSERT_TRUE(WriteTaggedFile(evening, Filled(0x22).data(), unit.size(), BackupFileTag, &why));
    ASSERT_TRUE(NoteWrittenBackup(folder, 0x0A3F, morning, LocalAt(9, 0), &why)) << why;
    ASSERT_TRUE(NoteWrittenBackup(folder, 0x0A3F, evening, LocalAt(18, 0), &why)) << why;
    const std::string noon = WriteAutoBackup(folder, 0x0A3F, Filled(0x33), LocalAt(12, 0), &why);
    const std::string night = WriteAutoBackup(folder, 0x0A3F, unit, LocalAt(20, 15), &why);
    ASSERT_FALSE(noon.empty() || night.empty()) << why;
    // Another unit's, of both kinds.
    ASSERT_FALSE(WriteAutoBackup(folder, 0x0B00, unit, LocalAt(13, 0), &why).empty());
    ASSERT_TRUE(NoteWrittenBackup(folder, 0x0B00, morning, LocalAt(10, 0), &why));

    const std::vector<UnitBackup> listed = BackupsOfUnit(folder, 0x0A3F, &unit);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].path, night);
    EXPECT_TRUE(listed[0].automatic);
    EXPECT_EQ(listed[0].written, LocalAt(20, 15));
    EXPECT_EQ(listed[0].match, UnitBackup::Match::Equal);
    EXPECT_EQ(listed[1].path, evening);
    EXPECT_FALSE(listed[1].automatic);
    EXPECT_EQ(listed[1].match, UnitBackup::Match::Differs);
    EXPECT_EQ(listed[2].path, noon);
    EXPECT_EQ(listed[2].match, UnitBackup::Match::Differs);
    EXPECT_EQ(listed[3].path, morning);
    EXPECT_EQ(listed[3].written, LocalAt(9, 0));
    EXPECT_EQ(listed[3].match, UnitBackup::Match::Equal);
    for (const UnitBackup& backup : listed) {
        EXPECT_EQ(backup.size, 4108u);
    }
    EXPECT_EQ(BackupsOfUnit(folder, 0x0A3F).front().match, UnitBackup::Match::NotCompared);
    EXPECT_EQ(UnitsWithBackups(folder), (std::vector<std::uint16_t>{0x0A3F, 0x0B00}));
    EXPECT_TRUE(BackupsOfUnit(folder, 0x1234).empty());
}

// A noted backup that was saved over is listed once, at its last time; one that was deleted or
// replaced by something else is not listed; one damaged since is listed as unusable.
TEST(UnitBackups, NotedFilesAreListedAsTheyAreNow) {
    test::TempDir dir;
    const std::string folder = dir / "backups";
    const EepromImage unit = Filled(0x44);
    std::string why;
    const std::string again = dir / "again.z9b";
    const std::string gone = dir / "gone.z9b";
    const std::string shrunk = dir / "shrunk.z9b";
    const std::string damaged = dir / "damaged.z9b";
    for (const std::string& path : {again, gone, shrunk, damaged}) {
        ASSERT_TRUE(WriteTaggedFile(path, unit.data(), unit.size(), BackupFileTag, &why)) << why;
    }
    ASSERT_TRUE(NoteWrittenBackup(folder, 0x0A3F, again, LocalAt(8, 0), &why));
    ASSERT_TRUE(NoteWrittenBackup(folder, 0x0A3F, gone, LocalAt(9, 0), &why));
    ASSERT_TRUE(NoteWrittenBackup(folder, 0x0A3F, shrunk, LocalAt(10, 0), &why));
    ASSERT_TRUE(NoteWrittenBackup(folder, 0x0A3F, damaged, LocalAt(11, 0), &why));
    ASSERT_TRUE(NoteWrittenBackup(folder, 0x0A3F, again, LocalAt(12, 0), &why));
    fs::remove(gone);
    std::ofstream(shrunk, std::ios::binary | std::ios::trunc) << "no backup";
    {
        std::fstream change(damaged, std::ios::binary | std::ios::in | std::ios::out);
        change.seekp(100);
        change.put('\x01');
    }
    // A line that is no note is passed over.
    std::ofstream(folder + "/" + BackupIndexFileName, std::ios::app) << "0A3F\tnoon\t/x.z9b\n";

    const std::vector<UnitBackup> listed = BackupsOfUnit(folder, 0x0A3F, &unit);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].path, again);
    EXPECT_EQ(listed[0].written, LocalAt(12, 0));
    EXPECT_EQ(listed[0].match, UnitBackup::Match::Equal);
    EXPECT_EQ(listed[1].path, damaged);
    EXPECT_EQ(listed[1].match, UnitBackup::Match::Unusable);
}

}  // namespace
}  // namespace z9
