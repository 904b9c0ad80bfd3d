#include "core/files/tagged_file.h"
#include "core/session/cause_texts.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "support/temp_dir.h"

namespace z9 {
namespace {

using Bytes = std::vector<std::uint8_t>;

class TaggedFileTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return dir_ + "/" + name; }

    static Bytes Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void Store(const std::string& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }

    static Bytes Job() {
        Bytes job(JobFileLength);
        for (int i = 0; i < JobFileLength; ++i) {
            job[i] = static_cast<std::uint8_t>(i * 7);
        }
        return job;
    }

    test::TempDir temp_;
    const std::string dir_ = temp_.Path().string();
};

TEST_F(TaggedFileTest, JobFileLayoutIsDataThenTagLengthSum) {
    const Bytes job = Job();
    const std::string path = Path("a.z9j");
    ASSERT_TRUE(WriteTaggedFile(path, job.data(), job.size(), JobFileTag));
    const Bytes file = Load(path);
    ASSERT_EQ(file.size(), 268u);
    EXPECT_TRUE(std::equal(job.begin(), job.end(), file.begin()));
    // i * 7 mod 256 for i = 0..255 runs through every byte value once (7 is odd), so the sum is
    // 0 + 1 + ... + 255 = 32640 = 0x00007F80.
    const Bytes trailer(file.begin() + 256, file.end());
    const Bytes expected = {0xE9, 0xCF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x80, 0x7F, 0x00, 0x00};
    EXPECT_EQ(trailer, expected);

    Bytes back(JobFileLength);
    EXPECT_TRUE(ReadTaggedFile(path, back.data(), back.size(), JobFileTag));
    EXPECT_EQ(back, job);
}

TEST_F(TaggedFileTest, ReaderRefusesDamagedOrForeignFiles) {
    const Bytes job = Job();
    const std::string good = Path("good.z9j");
    ASSERT_TRUE(WriteTaggedFile(good, job.data(), job.size(), JobFileTag));
    const Bytes file = Load(good);

    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
        FileCheck check;
    };
    Bytes changedByte = file;
    changedByte[10] ^= 1;
    Bytes extra = file;
    extra.push_back(0x55);
    Bytes backupTag = file;
    backupTag[256] = 0xE8;
    Bytes wrongLength = file;
    wrongLength[260] = 0x02;
    // A job file's trailer after only 255 data bytes: the tag says job file, the data are short.
    const Bytes fewBytes = TaggedBytes(job.data(), JobFileLength - 1, JobFileTag);
    const Case cases[] = {
        {"one byte more at the end", extra, true, FileCheck::Ok},
        {"short by one byte", Bytes(file.begin(), file.end() - 1), false, FileCheck::TooShort},
        {"data byte changed, sum not", changedByte, false, FileCheck::BadSum},
        {"backup tag", backupTag, false, FileCheck::WrongTag},
        {"wrong length", wrongLength, false, FileCheck::WrongLength},
        {"job trailer after 255 data bytes", fewBytes, false, FileCheck::TooShort},
        {"empty", {}, false, FileCheck::TooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("case.z9j");
        Store(path, c.bytes);
        Bytes back(JobFileLength);
        EXPECT_EQ(ReadTaggedFile(path, back.data(), back.size(), JobFileTag), c.ok);
        EXPECT_EQ(CheckTaggedFile(path, back.size(), JobFileTag), c.check);
    }
    EXPECT_EQ(FileCheckText(FileCheck::TooShort, JobFileTag), "too short for a Z9 file");
    // A whole backup file offered as a job is named as such, not as "too long".
    const Bytes image(BackupFileLength, 7);
    ASSERT_TRUE(WriteTaggedFile(Path("unit.z9b"), image.data(), image.size(), BackupFileTag));
    EXPECT_EQ(CheckTaggedFile(Path("unit.z9b"), JobFileLength, JobFileTag), FileCheck::WrongTag);
    // And a job file offered as a backup: too short, but its tag tells what it is.
    EXPECT_EQ(CheckTaggedFile(good, BackupFileLength, BackupFileTag), FileCheck::WrongTag);
    EXPECT_EQ(CheckTaggedFile(Path("missing.z9j"), JobFileLength, JobFileTag), FileCheck::Missing);
    Bytes back(JobFileLength);
    EXPECT_FALSE(ReadTaggedFile(Path("missing.z9j"), back.data(), back.size(), JobFileTag));
    EXPECT_FALSE(ReadTaggedFile(dir_, back.data(), back.size(), JobFileTag));
#ifndef _WIN32
    // A FIFO picked by mistake must be refused, not block the reader.
    const std::string fifo = Path("fifo.z9j");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadTaggedFile(fifo, back.data(), back.size(), JobFileTag));
#endif
}

// The sum is a full 32-bit field: 4096 bytes of 0xFF sum to 4096 x 255 = 1,044,480 =
// 0x000FF000, far above 16 bits, and a file that kept only the low 16 bits (0xF000) is damaged.
TEST_F(TaggedFileTest, SumAbove16BitsIsStoredAndCheckedWhole) {
    const Bytes image(BackupFileLength, 0xFF);
    const std::string path = Path("erased.z9b");
    ASSERT_TRUE(WriteTaggedFile(path, image.data(), image.size(), BackupFileTag));
    Bytes file = Load(path);
    ASSERT_EQ(file.size(), 4108u);
    const Bytes trailer(file.begin() + BackupFileLength, file.end());
    const Bytes expected = {0xE8, 0xCF, 0xFF, 0xFF, 0x00, 0x10, 0x00, 0x00, 0x00, 0xF0, 0x0F, 0x00};
    EXPECT_EQ(trailer, expected);
    Bytes back(BackupFileLength);
    EXPECT_TRUE(ReadTaggedFile(path, back.data(), back.size(), BackupFileTag));
    EXPECT_EQ(back, image);

    file[BackupFileLength + 10] = 0x00;  // sum 0x0000F000
    Store(path, file);
    EXPECT_EQ(CheckTaggedFile(path, BackupFileLength, BackupFileTag), FileCheck::BadSum);
}

TEST_F(TaggedFileTest, FailedSaveReportsFailureAndKeepsTheOldFile) {
    const Bytes job = Job();
    EXPECT_FALSE(WriteTaggedFile(Path("no/such/folder/x.z9j"), job.data(), job.size(), JobFileTag));

    // The target is a folder: the rename fails, the folder and its content survive, and no
    // temporary file is left behind.
    const std::string target = Path("taken");
    ASSERT_TRUE(std::filesystem::create_directory(target));
    Store(target + "/inside", {1, 2, 3});
    EXPECT_FALSE(WriteTaggedFile(target, job.data(), job.size(), JobFileTag));
    EXPECT_EQ(Load(target + "/inside"), (Bytes{1, 2, 3}));
    const auto entries = std::distance(std::filesystem::directory_iterator(dir_),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace z9
