// The real programs given names that another person or file chose: control characters that a
// terminal acts on, bytes that are not UTF-8, and the shared temp folder where other users may
// have been first. Also the modes of the backups z9ctl writes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;
#include "support/json.h"
#include "support/spawn.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

namespace fs = std::filesystem;

using test::ReadText;
using test::Result;

mode_t Mode(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// U+FFFD, what a byte that is not UTF-8 becomes in a JSON text.
const std::string Replacement = "\xEF\xBF\xBD";

class HostileNames : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "Z9_PORT", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(
                name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        unsetenv("Z9_PORT");
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    void TearDown() override {
        StopSim();
        for (const auto& [name, value] : saved_) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

    // z9sim with `args`; the link path it prints once the unit can be opened.
    std::string StartSim(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {Z9SIM_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        sim_ = test::Spawn(argv, dir_, dir_ / "sim.out", dir_ / "sim.err");
        EXPECT_GT(sim_, 0);
        for (int i = 0; i < 500; ++i) {
            const std::string out = ReadText(dir_ / "sim.out");
            if (!out.empty() && out.back() == '\n') {
                return out.substr(0, out.size() - 1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "z9sim printed no link: " << ReadText(dir_ / "sim.err");
        return {};
    }
    void StopSim() {
        if (sim_ > 0) {
            EXPECT_TRUE(test::StopProcess(std::exchange(sim_, -1)))
                << "z9sim did not end cleanly: " << ReadText(dir_ / "sim.err");
        }
    }

    Result Ctl(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {Z9CTL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = test::Spawn(argv, dir_, dir_ / "ctl.out", dir_ / "ctl.err");
        Result result;
        result.status = test::ExitStatus(pid);
        result.out = ReadText(dir_ / "ctl.out");
        result.err = ReadText(dir_ / "ctl.err");
        return result;
    }

    test::TempDir temp_;
    const fs::path dir_ = temp_.Path();
    pid_t sim_ = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A file name with an OSC title sequence, BEL, a C1 CSI and a backslash: each message shows
// them as "\x1b", "\x07", "\x9b" on stderr and on stdout; the backslash stays one, as in a
// Windows path.
TEST_F(HostileNames, MessagesShowControlCharactersEscaped) {
    const std::string name =
        "\x1b]0;owned\x07\xC2\x9B"
        "2J\\.z9j";
    Result r = Ctl({"job", "show", name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "z9ctl: '\\x1b]0;owned\\x07\\x9b2J\\.z9j': file not found\n");

    const std::string link = StartSim({"--link", (dir_ / "tty").string(), "--baud", "0"});
    r = Ctl({"--port", link, "backup", "\x1b[2J.z9b"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "backup of Z9 S/N 0A3F written to \\x1b[2J.z9b\n");
    EXPECT_TRUE(fs::exists(dir_ / "\x1b[2J.z9b")) << "the file itself has the name as given";
}

// Paths are bytes: one that is not UTF-8 still gives a document that parses, each stray byte
// replaced; controls, C1 ones too, are \u escapes.
TEST_F(HostileNames, JsonIsUtf8WhateverBytesAPathHolds) {
    // 0xFF never occurs in UTF-8, 0x80 is a lone continuation byte, 0xC3 a lead byte without
    // its continuation, 0xE9 (Latin-1 "e acute") one at the end; U+00E9 itself stays.
    const std::string link = (dir_ / "tty\xFF\x80\xC3(\xC3\xA9\xC2\x9B\x1b\xE9").string();
    ASSERT_EQ(StartSim({"--link", link, "--baud", "0"}), link);
    Result r = Ctl({"--port", link, "info", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string port = dir_.string() + "/tty" + Replacement + Replacement + Replacement +
                             "(\xC3\xA9\\u009b\\u001b" + Replacement;
    EXPECT_EQ(r.out, "{\"serial\":\"0a3f\",\"firmware\":\"5.23\",\"kind\":128,\"port\":\"" + port +
                         "\"}\n");
    EXPECT_TRUE(test::JsonReader::Parse(r.out).has_value()) << r.out;

    r = Ctl({"--port", link, "backup", "--json", "unit\xE9.z9b"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = test::JsonReader::Parse(r.out);
    ASSERT_TRUE(doc.has_value()) << r.out;
    EXPECT_EQ((*doc)["file"].text, "unit" + Replacement + ".z9b");
}

// A backup, tagged or raw, is everything the unit holds: readable by the user only wherever it
// is saved, like the automatic ones. A job file follows the umask as any saved file.
TEST_F(HostileNames, ManualBackupsAreForTheUserOnly) {
    const std::string link = StartSim({"--link", (dir_ / "tty").string(), "--baud", "0"});
    const mode_t previous = ::umask(022);
    const Result backup = Ctl({"--port", link, "backup", "unit.z9b"});
    const Result raw = Ctl({"--port", link, "backup", "--raw", "unit.img"});
    const Result job = Ctl({"--port", link, "job", "save", "4", "job.z9j"});
    ::umask(previous);
    ASSERT_EQ(backup.status, 0) << backup.err;
    ASSERT_EQ(raw.status, 0) << raw.err;
    ASSERT_EQ(job.status, 0) << job.err;
    EXPECT_EQ(Mode(dir_ / "unit.z9b"), 0600u);
    EXPECT_EQ(Mode(dir_ / "unit.img"), 0600u);
    EXPECT_EQ(Mode(dir_ / "job.z9j"), 0644u);
}

// Without --link the link goes where no other user can have put one first: the runtime folder
// when it is ours alone, else a new private folder in the temp folder, gone again at the end.
// What another user left under the old default name is never used.
TEST_F(HostileNames, SimulatorsDefaultLinkIsPrivate) {
    test::TempDir shared;  // like /tmp: open to all, the sticky bit keeps entries apart
    fs::permissions(shared.Path(), fs::perms::all | fs::perms::sticky_bit);
    setenv("TMPDIR", shared.Path().c_str(), 1);
    fs::create_symlink("/dev/null", shared.Path() / "z9sim");
    test::TempDir runtime;
    const fs::path closed = runtime.Path() / "closed";
    const fs::path open = runtime.Path() / "open";
    fs::create_directory(closed);
    fs::permissions(closed, fs::perms::owner_all);
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);

    for (const std::optional<fs::path>& given :
         {std::optional<fs::path>(), std::optional<fs::path>(closed),
          std::optional<fs::path>(open)}) {
        SCOPED_TRACE(given ? given->string() : "no runtime folder");
        given ? setenv("XDG_RUNTIME_DIR", given->c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
        const fs::path link = StartSim({"--baud", "0"});
        const fs::path folder = link.parent_path();
        EXPECT_EQ(link.filename(), "z9sim");
        if (given == closed) {
            EXPECT_EQ(folder, closed);
        } else {
            EXPECT_EQ(folder.parent_path(), shared.Path());
            EXPECT_EQ(folder.filename().string().rfind("z9sim-", 0), 0u) << folder;
            EXPECT_EQ(Mode(folder), 0700u);
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
        }
        const Result r = Ctl({"--port", link.string(), "info"});
        EXPECT_EQ(r.status, 0) << r.err;
        StopSim();
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        EXPECT_EQ(fs::exists(folder), given == closed) << "a folder made for the run goes with it";
    }
    EXPECT_TRUE(fs::is_symlink(shared.Path() / "z9sim"));
}

}  // namespace
}  // namespace z9
