// The change record as others may meet it: a spreadsheet opening its CSV export, and other
// users of the machine, who may read neither its folder nor its files.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/session/change_log.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> Header = {"time",  "S/N", "job", "operation", "label",
                                         "phase", "old", "new", "bytes",     "result"};

// Texts a job name or a value could bring along, and what a spreadsheet must get for them.
std::vector<ChangeEntry> HostileEntries() {
    ChangeEntry whole;
    whole.time = "2026-12-15T11:02:03+01:00";
    whole.serial = 0x0A3F;
    whole.job = 0;  // the whole unit: "-"
    whole.operation = "@SUM(1)";
    whole.label = "=HYPERLINK(\"http://x/\",\"x\")";
    whole.phase = "-";
    whole.before = "-0.5";
    whole.after = "-2+3";
    whole.result = "\r=1";
    ChangeEntry edit = whole;
    edit.job = 4;
    edit.operation = OperationEdit;
    edit.label = "+Wire";
    edit.phase = "\tP2";
    edit.before = "+3";
    edit.after = "-8,5";
    edit.bytes = {{0x345, 0x12, 0x13}};
    edit.result = "\n-cmd|' /C calc'!A0";
    return {whole, edit};
}

TEST(ChangeRecordCsv, FormulasBecomeTextAndNumbersStayNumbers) {
    const std::string expected =
        "time,S/N,job,operation,label,phase,old,new,bytes,result\r\n"
        "2026-12-15T11:02:03+01:00,0A3F,-,'@SUM(1),\"'=HYPERLINK(\"\"http://x/\"\",\"\"x\"\")\","
        "-,-0.5,'-2+3,,\"'\r=1\"\r\n"
        "2026-12-15T11:02:03+01:00,0A3F,4,edit,'+Wire,'\tP2,+3,\"-8,5\",0345:12>13,"
        "\"'\n-cmd|' /C calc'!A0\"\r\n";
    EXPECT_EQ(ChangeRecordCsv(HostileEntries(), Header), expected);
}

TEST(ChangeRecordCsv, TheRecordFileKeepsTheTextsAsTheyWere) {
    test::TempDir dir;
    const ChangeLog log(dir / "log");
    ASSERT_TRUE(log.Append(HostileEntries()));
    const std::vector<ChangeEntry> back = ReadChangeLog(log.PathFor(0x0A3F));
    EXPECT_EQ(back, HostileEntries());
    std::ifstream in(log.PathFor(0x0A3F), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("\t=HYPERLINK(\"http://x/\",\"x\")\t-\t-0.5\t-2+3\t"), std::string::npos)
        << text;
}

#ifndef _WIN32  // modes; the Windows data folder is the user's by its rights
// A record folder or file that others may read (made by hand, or by an older program) is the
// user's alone again after the next line; the lines already there stay.
TEST(ChangeLogFile, RecordOpenToOthersIsClosedOnTheNextAppend) {
    test::TempDir dir;
    const std::string folder = dir / "log";
    ASSERT_TRUE(fs::create_directory(folder));
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const ChangeLog log(folder);
    const ChangeEntry first = HostileEntries()[1];
    std::ofstream(log.PathFor(0x0A3F)) << FormatChangeLine(first) << "\n";
    fs::permissions(log.PathFor(0x0A3F), fs::perms::owner_read | fs::perms::owner_write |
                                             fs::perms::group_read | fs::perms::others_read);

    ASSERT_TRUE(log.Append({HostileEntries()[0]}));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(log.PathFor(0x0A3F).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadChangeLog(log.PathFor(0x0A3F)),
              (std::vector<ChangeEntry>{first, HostileEntries()[0]}));
}
#endif

}  // namespace
}  // namespace z9
