// How a save treats what is already at the path: links, special files, permissions, long names
// and failures.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "core/files/tagged_file.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes Old = {'o', 'l', 'd'};

Bytes Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Store(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// The names in a folder, sorted: a temporary file left behind shows up here.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t Mode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class SafeSave : public ::testing::Test {
protected:
    SafeSave() {
        for (int i = 0; i < JobFileLength; ++i) {
            job_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 3);
        }
    }

    bool Save(const std::string& path, std::string* why = nullptr) const {
        return WriteTaggedFile(path, job_.data(), job_.size(), JobFileTag, why);
    }
    // What a save of job_ puts in a file.
    bool HoldsTheJob(const std::string& path) const {
        Bytes back(JobFileLength);
        return ReadTaggedFile(path, back.data(), back.size(), JobFileTag) && back == job_;
    }

    test::TempDir temp_;
    const std::string dir_ = temp_.Path().string();
    Bytes job_ = Bytes(JobFileLength);
};

TEST_F(SafeSave, ThroughASymlinkTheLinkStaysAndItsFileGetsTheData) {
    ASSERT_EQ(::mkdir((dir_ + "/sub").c_str(), 0700), 0);
    struct Case {
        const char* link;    // in dir_
        std::string points;  // what the link says
        std::string file;    // the file that must get the data
        bool exists;         // whether that file is there before the save
    };
    const Case cases[] = {
        {"relative.z9j", "sub/a.z9j", dir_ + "/sub/a.z9j", true},
        {"absolute.z9j", dir_ + "/sub/b.z9j", dir_ + "/sub/b.z9j", true},
        {"chain.z9j", "relative.z9j", dir_ + "/sub/a.z9j", true},  // a link to a link
        {"dangling.z9j", "sub/new.z9j", dir_ + "/sub/new.z9j", false},
    };
    for (const auto& c : cases) {
        if (c.exists) {
            Store(c.file, Old);
        }
        ASSERT_EQ(::symlink(c.points.c_str(), (dir_ + "/" + c.link).c_str()), 0);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string link = dir_ + "/" + c.link;
        std::string why;
        EXPECT_TRUE(Save(link, &why)) << why;
        EXPECT_TRUE(fs::is_symlink(link));
        std::error_code notALink;
        EXPECT_EQ(fs::read_symlink(link, notALink).string(), c.points);
        EXPECT_TRUE(HoldsTheJob(c.file));
        Store(c.file, Old);
    }
    // No temporary file left in either folder.
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"absolute.z9j", "chain.z9j", "dangling.z9j",
                                                       "relative.z9j", "sub"}));
    EXPECT_EQ(Entries(dir_ + "/sub"), (std::vector<std::string>{"a.z9j", "b.z9j", "new.z9j"}));
}

TEST_F(SafeSave, AnythingButARegularFileIsRefusedUntouched) {
    const std::string fifo = dir_ + "/fifo.z9j";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir_ + "/folder.z9j";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    Store(folder + "/inside", Old);
    const std::string nullLink = dir_ + "/null.z9j";
    ASSERT_EQ(::symlink("/dev/null", nullLink.c_str()), 0);
    const std::string fifoLink = dir_ + "/fifolink.z9j";
    ASSERT_EQ(::symlink("fifo.z9j", fifoLink.c_str()), 0);
    const auto before = Entries(dir_);

    struct Case {
        std::string path;
        fs::file_type type;  // of what the path names, before and after
    };
    const Case cases[] = {
        {fifo, fs::file_type::fifo},
        {folder, fs::file_type::directory},
        {nullLink, fs::file_type::character},
        {fifoLink, fs::file_type::fifo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_FALSE(Save(c.path, &why));
        EXPECT_EQ(why, "not a regular file");
        EXPECT_EQ(fs::status(c.path).type(), c.type);
    }
    EXPECT_TRUE(fs::is_symlink(nullLink));
    EXPECT_TRUE(fs::is_symlink(fifoLink));
    EXPECT_EQ(Load(folder + "/inside"), Old);
    EXPECT_EQ(Entries(dir_), before);
}

TEST_F(SafeSave, ReplacedFileKeepsItsModeNewFileFollowsTheUmask) {
    for (const mode_t mode : {0600, 0640, 0604, 0755}) {
        SCOPED_TRACE(mode);
        const std::string path = dir_ + "/kept.z9j";
        Store(path, Old);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        EXPECT_TRUE(Save(path));
        EXPECT_EQ(Mode(path), mode);
        EXPECT_TRUE(HoldsTheJob(path));
        ::unlink(path.c_str());
    }
    for (const mode_t mask : {022, 027, 077}) {
        SCOPED_TRACE(mask);
        const std::string path = dir_ + "/new.z9j";
        const mode_t previous = ::umask(mask);
        const bool saved = Save(path);
        ::umask(previous);
        EXPECT_TRUE(saved);
        EXPECT_EQ(Mode(path), 0666 & ~mask);
        ::unlink(path.c_str());
    }
    // Someone else's file stays theirs when the saver may give it to them (a save as root).
    if (::geteuid() == 0) {
        const std::string path = dir_ + "/theirs.z9j";
        Store(path, Old);
        ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
        EXPECT_TRUE(Save(path));
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
    }
}

// A backup holds the whole unit: a new one, tagged or a plain image, whoever saves it (z9ctl,
// the desktop's Backup Z9 and Save As), is the user's only, like an automatic backup. One that
// is replaced keeps its mode, as every replaced file does.
TEST_F(SafeSave, NewBackupIsForTheUserOnly) {
    const Bytes image(BackupFileLength, 0x5A);
    const std::string tagged = dir_ + "/unit.z9b";
    const std::string raw = dir_ + "/unit.img";
    const std::string kept = dir_ + "/kept.z9b";
    Store(kept, Old);
    ASSERT_EQ(::chmod(kept.c_str(), 0644), 0);
    const mode_t previous = ::umask(022);
    const bool saved = WriteTaggedFile(tagged, image.data(), image.size(), BackupFileTag) &&
                       WriteFileReplacing(raw, image) &&
                       WriteTaggedFile(kept, image.data(), image.size(), BackupFileTag);
    // Not a whole unit: one byte short, or a job's trailer on 4096 bytes.
    const bool others =
        WriteFileReplacing(dir_ + "/short.img", Bytes(image.size() - 1)) &&
        WriteTaggedFile(dir_ + "/other.z9j", image.data(), image.size(), JobFileTag);
    ::umask(previous);
    ASSERT_TRUE(saved);
    ASSERT_TRUE(others);
    EXPECT_EQ(Mode(tagged), 0600u);
    EXPECT_EQ(Mode(raw), 0600u);
    EXPECT_EQ(Mode(kept), 0644u);
    EXPECT_EQ(Mode(dir_ + "/short.img"), 0644u);
    EXPECT_EQ(Mode(dir_ + "/other.z9j"), 0644u);
}

TEST_F(SafeSave, LongestFileNamesCanBeSaved) {
    for (const std::size_t length : {249u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'j') + ".z9j";
        const std::string path = dir_ + "/" + name;
        std::string why;
        EXPECT_TRUE(Save(path, &why)) << why;
        EXPECT_TRUE(HoldsTheJob(path));
        EXPECT_TRUE(Save(path, &why)) << "replacing it: " << why;
        EXPECT_EQ(Entries(dir_), std::vector<std::string>{name});
        ::unlink(path.c_str());
    }
}

TEST_F(SafeSave, FailedSaveSaysWhyAndLeavesNoTemporaryFile) {
    const std::string existing = dir_ + "/existing.z9j";
    Store(existing, Old);
    struct Case {
        std::string path;
        rlim_t fileSizeLimit;  // RLIM_INFINITY: none
        std::string why;
    };
    const Case cases[] = {
        {dir_ + "/no/such/folder/x.z9j", RLIM_INFINITY, std::strerror(ENOENT)},
        {existing + "/x.z9j", RLIM_INFINITY, std::strerror(ENOTDIR)},
        // The temporary file exists when its write fails: it must go again.
        {existing, 100, std::strerror(EFBIG)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        rlimit previous{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit limit = previous;
        limit.rlim_cur = std::min(c.fileSizeLimit, previous.rlim_max);
        const auto handler = ::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a dead process
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        std::string why;
        const bool saved = Save(c.path, &why);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        ::signal(SIGXFSZ, handler);

        EXPECT_FALSE(saved);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(Load(existing), Old);
        EXPECT_EQ(Entries(dir_), std::vector<std::string>{"existing.z9j"});
    }
}

}  // namespace
}  // namespace z9
