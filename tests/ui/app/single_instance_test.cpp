// The single-instance lock, its doorbell and the demo's port link in a temp folder shared with
// other users. "Another user" is simulated by what such a user could leave there before we
// start: folders open to everybody, links, and lock files they hold.

#include "ui/app/single_instance.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QObject>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/link/serial_port.h"
#include "support/temp_dir.h"
#include "ui/app/demo_unit.h"

namespace z9 {
namespace {

namespace fs = std::filesystem;

// Sets the process's XDG_RUNTIME_DIR and TMPDIR for one test and puts them back after it.
class SharedTempTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_DATA_HOME"}) {
            const char* value = getenv(name);
            saved_.emplace_back(
                name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        // Like /tmp: everybody may make entries, the sticky bit keeps them apart.
        fs::permissions(shared_.Path(), fs::perms::all | fs::perms::sticky_bit);
        setenv("TMPDIR", shared_.Path().c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        // The user's data folder, where the lock goes when the temp folder is spoiled.
        setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    // The folder the tool would make for this user in the shared folder.
    fs::path UserFolder() const { return shared_.Path() / ("z9tool-" + std::to_string(geteuid())); }
    // Where the lock goes instead when another user took that name: the user's data folder,
    // one per machine.
    fs::path FallbackFolder() const {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        return data_.Path() / "Z9Tool" / ("run-" + std::string(host));
    }

    // Our own, closed to others, and a real folder rather than a link to one.
    static void ExpectPrivate(const fs::path& folder) {
        struct stat info {};
        ASSERT_EQ(lstat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
        EXPECT_EQ(info.st_uid, geteuid()) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }

    // Runs `body` in a child process and returns its exit status.
    static int InChild(const std::function<int()>& body) {
        const pid_t child = fork();
        if (child == 0) {
            _exit(body());
        }
        int status = -1;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    test::TempDir shared_;
    test::TempDir data_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SharedTempTest, LockGoesToAPrivateFolderAndKeepsOutASecondProcess) {
    const std::string lock = InstanceLockPath("Z9TestTwice");
    ASSERT_FALSE(lock.empty());
    EXPECT_EQ(fs::path(lock).parent_path(), UserFolder());
    ExpectPrivate(UserFolder());

    ASSERT_TRUE(AcquireSingleInstance("Z9TestTwice"));
    EXPECT_EQ(InChild([] { return AcquireSingleInstance("Z9TestTwice") ? 1 : 0; }), 0);
    // Another name is another lock.
    EXPECT_EQ(InChild([] { return AcquireSingleInstance("Z9TestOther") ? 0 : 1; }), 0);
}

// A second start in a process of its own rings `bell` (with `file`) while this one's event loop
// runs. Once the child has ended and a ring arrived (or 20 s passed): the child's exit status
// (-1: it did not exit, or could not be started).
int RingFromAnotherProcess(const char* bell, const int& rings, const std::string& file = {}) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(RingRunningInstance(bell, 5000, file) ? 0 : 1);
    }
    if (child < 0) {
        return -1;
    }
    int status = -1;
    QElapsedTimer waited;
    waited.start();
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    while (rings == 0 && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A second start rings the first: the ring reaches the first's handler, through a socket
// beside the lock that only this user can reach.
TEST_F(SharedTempTest, SecondStartRingsTheFirst) {
    ASSERT_TRUE(AcquireSingleInstance("Z9TestBell"));
    const std::string bell = InstanceBellPath("Z9TestBell");
    ASSERT_FALSE(bell.empty());
    EXPECT_EQ(fs::path(bell).parent_path(), UserFolder());
    // Nobody listens: the ring says so instead of waiting.
    EXPECT_EQ(InChild([] { return RingRunningInstance("Z9TestBell", 5000) ? 1 : 0; }), 0);
    // What a crashed first instance left where the socket goes does not stop the next one.
    std::ofstream(bell) << "stale";

    int argc = 1;
    char name[] = "z9_instance_tests";
    char* argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    int rings = 0;
    QObject owner;
    ASSERT_NE(ListenForRings([&rings] { ++rings; }, &owner, "Z9TestBell"), nullptr);
    struct stat info {};
    ASSERT_EQ(lstat(bell.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);

    // The second start, a process of its own; the first answers from its event loop meanwhile.
    EXPECT_EQ(RingFromAnotherProcess("Z9TestBell", rings), 0);
    EXPECT_EQ(rings, 1);

    // A second start with a file: the file goes with the ring, whole (spaces, UTF-8).
    std::string opened;
    int fileRings = 0;
    QObject second;
    ASSERT_NE(ListenForRings(
                  [&](const std::string& file) {
                      opened = file;
                      ++fileRings;
                  },
                  &second, "Z9TestFileBell"),
              nullptr);
    const std::string file =
        "/home/t\xc3\xa9"
        "chnician/unit 0A3F.z9b";
    EXPECT_EQ(RingFromAnotherProcess("Z9TestFileBell", fileRings, file), 0);
    EXPECT_EQ(fileRings, 1);
    EXPECT_EQ(opened, file);
}

TEST_F(SharedTempTest, RuntimeFolderIsUsedOnlyWhenItIsOursAlone) {
    test::TempDir runtime;
    const fs::path open = runtime.Path() / "open";
    const fs::path closed = runtime.Path() / "closed";
    fs::create_directory(open);
    fs::create_directory(closed);
    fs::permissions(open, fs::perms::all);
    fs::permissions(closed, fs::perms::owner_all);
    fs::create_directory_symlink(closed, runtime.Path() / "link");

    struct Case {
        std::string runtime;
        fs::path expected;
    };
    const Case cases[] = {
        {closed.string(), closed},
        {open.string(), UserFolder()},
        {(runtime.Path() / "link").string(), UserFolder()},
        {"relative/run", UserFolder()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime);
        setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
        EXPECT_EQ(UserPrivateFolder(), c.expected.string());
        EXPECT_EQ(fs::path(InstanceLockPath("Z9Test")).parent_path(), c.expected);
    }
}

// Another user was first: made the folder of our name, or something in its place, and holds
// lock files under every name it could guess. None of it is used, and the program still starts,
// with its lock in the user's data folder.
TEST_F(SharedTempTest, FolderPlantedByAnotherUserIsNotUsed) {
    test::TempDir elsewhere;  // the other user's own folder, a link's target
    const fs::path user = UserFolder();
    const std::vector<std::pair<const char*, std::function<void()>>> plants = {
        {"folder open to all",
         [&] {
             fs::create_directory(user);
             fs::permissions(user, fs::perms::all);
         }},
        {"folder open to the group",
         [&] {
             fs::create_directory(user);
             fs::permissions(user, fs::perms::owner_all | fs::perms::group_all);
         }},
        {"link to a folder", [&] { fs::create_directory_symlink(elsewhere.Path(), user); }},
        {"file", [&] { std::ofstream(user) << "planted"; }},
    };
    for (const auto& [name, plant] : plants) {
        SCOPED_TRACE(name);
        fs::remove_all(user);
        plant();
        std::vector<int> held;
        for (const fs::path& lock :
             {shared_.Path() / ("Z9TestPlanted-" + std::to_string(geteuid()) + ".lock"),
              user / "Z9TestPlanted.lock"}) {
            const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd >= 0) {
                EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
                held.push_back(fd);
            }
        }

        std::string why;
        EXPECT_EQ(UserPrivateFolder(&why), "");
        EXPECT_NE(why.find(user.string()), std::string::npos) << why;
        EXPECT_EQ(fs::path(InstanceLockPath("Z9TestPlanted")).parent_path(), FallbackFolder());
        ExpectPrivate(FallbackFolder());
        EXPECT_EQ(InChild([] { return AcquireSingleInstance("Z9TestPlanted") ? 0 : 1; }), 0);
        for (const int fd : held) {
            close(fd);
        }
    }
    fs::remove_all(user);
}

// What another user plants in the temp folder never lets a second instance start: not while
// it is there, not after it is gone again (the first instance is in the data folder then), and
// the second start still rings the first.
TEST_F(SharedTempTest, PlantedFolderDoesNotLetASecondInstanceStart) {
    const fs::path user = UserFolder();
    fs::create_directory(user);
    fs::permissions(user, fs::perms::all);  // someone else's, as far as the tool can tell
    ASSERT_TRUE(AcquireSingleInstance("Z9TestKept"));
    EXPECT_EQ(fs::path(InstanceLockPath("Z9TestKept")).parent_path(), FallbackFolder());
    EXPECT_EQ(InChild([] { return AcquireSingleInstance("Z9TestKept") ? 1 : 0; }), 0);
    fs::remove_all(user);
    EXPECT_EQ(InChild([] { return AcquireSingleInstance("Z9TestKept") ? 1 : 0; }), 0);

    int argc = 1;
    char name[] = "z9_instance_tests";
    char* argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    int rings = 0;
    QObject owner;
    ASSERT_NE(ListenForRings([&rings] { ++rings; }, &owner, "Z9TestKept"), nullptr);
    EXPECT_EQ(RingFromAnotherProcess("Z9TestKept", rings), 0);
    EXPECT_EQ(rings, 1);
    fs::remove_all(user);
}

TEST_F(SharedTempTest, DemoLinkLandsInAPrivateFolder) {
    const fs::path user = UserFolder();
    for (const bool spoiled : {false, true}) {
        SCOPED_TRACE(spoiled ? "user folder spoiled" : "user folder fine");
        fs::remove_all(user);
        if (spoiled) {
            fs::create_directory(user);
            fs::permissions(user, fs::perms::all);
        }
        std::string error;
        auto demo = qt::DemoUnit::Start(&error);
        ASSERT_NE(demo, nullptr) << error;
        const fs::path link = demo->PortPath();
        const fs::path folder = link.parent_path();
        if (spoiled) {
            EXPECT_NE(folder, user);
            EXPECT_EQ(folder.parent_path(), shared_.Path());
        } else {
            EXPECT_EQ(folder, user);
        }
        ExpectPrivate(folder);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(SerialPort::Open(link).Ok());

        demo.reset();
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        // A folder made for the one run goes with it; the user's own folder stays.
        EXPECT_EQ(fs::exists(folder), !spoiled);
    }
    fs::remove_all(user);
}

}  // namespace
}  // namespace z9
