// End to end: z9ctl talks through the real SerialPort to z9sim on a pseudo-terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/files/auto_backup.h"
#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "core/link/net_port.h"
#include "core/link/serial_port.h"
#include "core/model/job_record.h"
#include "core/sim/sample_image.h"

// Runs z9ctl as a child process against z9sim, a simulated unit on a pseudo-terminal, and checks
// exit status, standard output, standard error, the files left behind and the simulator's log of
// received commands. The base fixture owns the test's folder and the simulator; a derived one adds
// a known memory image and a backup file of it, and a further one puts a network serial server in
// front. The simulator must be started before a command that talks to it, and its faults are
// chosen by start options. Commands share one pair of output files, so results are copied into
// strings before the next run.
extern char** environ;
#include "support/json.h"
#include "support/sample_jobs.h"
#include "support/ser2net.h"
#include "support/spawn.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

namespace fs = std::filesystem;

using test::ReadText;
using test::Result;

// Splits as getline does: a final newline adds no empty last element, so "a\nb\n" gives two lines
// and an empty text gives none. A blank line inside the text does count, which is why the checks
// for exactly one error line also catch stray empty lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// googletest builds a new fixture object for each test, so the folder, the link and the simulator
// are not shared between tests. The environment is shared by the whole process, so what a test
// sets there has to be undone or overwritten by SetUp.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // A port inherited from the shell that started the tests would reach z9ctl too and turn a
        // command meant to lack a port into one that has it; one test below expects exit status 2
        // from "diff - unit:4" for just that reason.
        unsetenv("Z9_PORT");
        // z9ctl records what it writes in the user's data folder: here, the test's own.
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    // Runs after a failed ASSERT in the test body as well, so the simulator does not outlive its
    // test. It also runs before the members are destroyed, so the folder is still there when
    // StopSim reads the simulator's error output.
    void TearDown() override { StopSim(); }

    // The extra options follow the fixed ones, and the call returns once the link can be opened by
    // name. A test that wants other faults must call StopSim first, because a second start would
    // overwrite the process id in sim_ and leave the first simulator running.
    void StartSim(std::initializer_list<std::string> extra = {}) {
        std::vector<std::string> args = {Z9SIM_PATH, "--link", link_, "--log",
                                         (dir_ / "log").string()};
        args.insert(args.end(), extra);
        sim_ = Spawn(args, dir_ / "sim.out", dir_ / "sim.err");
        // A failing ASSERT leaves only this helper, not the test that called it; the test goes on
        // and its own checks then fail as well.
        ASSERT_GT(sim_, 0);
        // Waits at most 500 * 10 ms = 5 s for the simulator to create the link. exists() follows
        // symbolic links, so a link whose terminal is gone does not end the wait.
        for (int i = 0; i < 500 && !fs::exists(link_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(fs::exists(link_)) << ReadText(dir_ / "sim.err");
    }

    void StopSim() {
        if (sim_ > 0) {
            // exchange sets sim_ to -1 before the process is stopped, so a second call, such as
            // TearDown's after a test stopped the simulator itself, does nothing and cannot signal
            // a process id that the system has since given to another process. EXPECT rather than
            // ASSERT lets the rest of the teardown run.
            EXPECT_TRUE(test::StopProcess(std::exchange(sim_, -1)))
                << "z9sim did not end cleanly: " << ReadText(dir_ / "sim.err");
        }
    }

    // Passes no port: for commands that work on files alone, that name their own --port, or that
    // are to find it in the environment.
    Result Ctl(std::initializer_list<std::string> args) { return Run(args); }

    // z9ctl with `args`; standard input reads the file `in`.
    Result Run(const std::vector<std::string>& args, const fs::path& in = "/dev/null") {
        std::vector<std::string> argv = {Z9CTL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = test::Spawn(argv, dir_, dir_ / "ctl.out", dir_ / "ctl.err", in);
        Result result;
        int status = 0;
        // Waits without a time limit and reaps the child. Only a normal exit stores a status;
        // after a death by signal result.status keeps its initial value. A test that must survive
        // a command that hangs starts it with Spawn and polls instead.
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            result.status = WEXITSTATUS(status);
        }
        // Read only after the child has ended, so the text is complete. The next run reuses the
        // same two files, so a test that needs the raw bytes must take them from ctl.out before it
        // runs another command.
        result.out = ReadText(dir_ / "ctl.out");
        result.err = ReadText(dir_ / "ctl.err");
        return result;
    }

    // Puts the port ahead of the command: {"info"} becomes z9ctl --port LINK info.
    Result CtlOnSim(std::initializer_list<std::string> args) {
        std::vector<std::string> all = {"--port", link_};
        all.insert(all.end(), args);
        return Run(all);
    }

    // Reads the file anew at each call, so a test can poll it while a command is still running.
    // The lines add up over the commands sent to one simulator; a test that looks at a single
    // command must note the size beforehand.
    std::vector<std::string> Log() const { return Lines(ReadText(dir_ / "log")); }

    // Default file names land in the test's own folder.
    static pid_t Spawn(const std::vector<std::string>& args, const fs::path& out,
                       const fs::path& err) {
        // The working directory is taken from `out`, which therefore has to lie directly in the
        // test's folder. The name is qualified because this member hides the namespace's function
        // of the same name.
        return test::Spawn(args, out.parent_path(), out, err);
    }

    // The declaration order matters: members are initialised in that order, dir_ is copied from
    // temp_ and link_ is built from dir_. Destruction runs the other way round, and the folder is
    // removed by temp_ at the end.
    test::TempDir temp_;
    const fs::path dir_ = temp_.Path();
    const std::string link_ = (dir_ / "tty").string();
    // The simulator's process id, or -1 while none runs; StopSim acts only on a positive value.
    pid_t sim_ = -1;
};

TEST_F(EndToEnd, InfoShowsSerialAndFirmware) {
    StartSim({"--serial", "1234", "--firmware", "0"});
    const Result r = CtlOnSim({"info"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The firmware option is the part after "5.": 0 shows as 5.00, and 23 shows as 5.23 in the
    // JSON test further down.
    EXPECT_EQ(r.out, "Z9 S/N 1234 firmware 5.00\n");
    EXPECT_EQ(Log(), std::vector<std::string>{"INFO"});
}

// The unit's overview is read as a backup reads it: identify, then the 16 pages.
TEST_F(EndToEnd, JobsReadsTheUnitAsABackupDoes) {
    StartSim();
    const Result r = CtlOnSim({"jobs"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole sequence is compared, 1 + 16 lines, so a repeated read, another page order or a
    // write would fail here even if the printed table were right.
    std::vector<std::string> expected = {"INFO"};
    for (int page = 0; page < EepromPages; ++page) {
        expected.push_back("RDEP " + std::to_string(page));
    }
    EXPECT_EQ(Log(), expected);
    EXPECT_NE(r.out.find("WIG DC Kaltdraht"), std::string::npos) << r.out;
}

TEST_F(EndToEnd, PortsProbeSaysWhatAnswers) {
    StartSim({"--serial", "1234", "--firmware", "0"});
    Result r = CtlOnSim({"ports", "--probe"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, link_ + "\n  Z9 S/N 1234 firmware 5.00\n");
    // With the simulator gone the port cannot be opened. The probe reports that as its finding and
    // still exits with 0, unlike info, which fails with 1 on a port it cannot use.
    StopSim();
    r = CtlOnSim({"ports", "--probe"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  no Z9: cannot open " + link_), std::string::npos) << r.out;
    r = CtlOnSim({"ports"});
    EXPECT_EQ(r.out, link_ + "\n") << "without --probe nothing is opened";
}

TEST_F(EndToEnd, PortFromTheEnvironment) {
    StartSim();
    setenv("Z9_PORT", link_.c_str(), 1);
    const Result r = Ctl({"info"});
    // Cleared right after the run and before the checks, so that the variable does not stay set
    // for whatever follows in this process.
    unsetenv("Z9_PORT");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Z9 S/N 0a3f firmware 5.23\n");
}

TEST_F(EndToEnd, ReadPageDumpsThePage) {
    StartSim();
    const Result r = CtlOnSim({"read-page", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 16u);
    const auto image = sim::SampleImage();
    for (int row = 0; row < 16; ++row) {
        char expected[64];
        // Page 2 starts at byte 2 * 256 = 512 and a row holds 16 bytes, so row 3 starts at 560 and
        // its line begins with "0230".
        const std::uint8_t* b = &image[512 + row * 16];
        std::snprintf(expected, sizeof expected, "%04x  %02x %02x %02x %02x %02x %02x %02x %02x",
                      512 + row * 16, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
        // Compares 4 address digits, 2 spaces and 8 bytes of "xx " without the last space: 4 + 2 +
        // 24 - 1 = 29 characters. What follows in the line, the second half of the row included,
        // is not checked here.
        EXPECT_EQ(lines[row].substr(0, 4 + 2 + 8 * 3 - 1), expected) << "row " << row;
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"INFO", "RDEP 2"}));
}

TEST_F(EndToEnd, DroppedAnswerIsRetried) {
    // The simulator counts commands of any kind: 1 is INFO, 2 the first RDEP 5, 3 its repeat and 4
    // the closing INFO, so the second and the fourth go unanswered.
    StartSim({"--drop-every", "2"});
    const Result r = CtlOnSim({"read-page", "5"});
    EXPECT_EQ(r.status, 0) << r.err;
    // After the retry, identify makes sure no answer is still owed (its own answer is the
    // fourth command's, dropped too: the next command would ask again).
    EXPECT_EQ(Log(), (std::vector<std::string>{"INFO", "RDEP 5 !drop", "RDEP 5", "INFO !drop"}));
}

// An answer that comes after the client gave up is thrown away, not read as the retry's: the
// retry gets the page, the same as without the fault.
TEST_F(EndToEnd, LateAnswerIsDiscardedAndTheRetryGetsThePage) {
    StartSim();
    const Result clean = CtlOnSim({"read-page", "3"});
    ASSERT_EQ(clean.status, 0) << clean.err;
    StopSim();
    // Removes the log of the undisturbed run, so that the sequence checked at the end can only
    // come from the second simulator.
    fs::remove(dir_ / "log");
    // Command 2 is the page read, after INFO. Its answer comes 400 ms late, which is longer than
    // the client waits, as the repeated RDEP 3 in the log shows. The closing INFO is how the
    // client makes sure that no stray answer is still on its way.
    StartSim({"--delay-at", "2", "--delay-ms", "400"});
    const Result r = CtlOnSim({"read-page", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, clean.out);
    EXPECT_EQ(Log(), (std::vector<std::string>{"INFO", "RDEP 3 !delay", "RDEP 3", "INFO"}));
}

TEST_F(EndToEnd, FailuresAreOneClearLine) {
    struct Case {
        const char* name;
        // An initializer_list only refers to its elements. Here they live as long as `cases`,
        // because the array is initialised in place; copying a Case into a container that outlives
        // the array would leave the lists dangling.
        std::initializer_list<std::string> sim;
        std::initializer_list<std::string> ctl;
        // 1 stands for trouble with the unit or the port, 2 for a command line that is wrong in
        // itself, such as page 16 where the pages run from 0 to 15.
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"corrupted answers",
         {"--corrupt-every", "1"},
         {"info"},
         1,
         "bad answer from the unit (checksum)"},
        {"wrong kind byte", {"--kind", "81"}, {"info"}, 1, "not a Z9 unit"},
        {"unplugged after identify",
         {"--unplug-after", "1", "--replug-ms", "60000"},
         {"read-page", "2"},
         1,
         "reading page 2"},
        {"page out of range", {}, {"read-page", "16"}, 2, "bad page number"},
        {"unknown command", {}, {"frobnicate"}, 2, "unknown command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The faults are start options, so each case gets a simulator of its own and stops it
        // again before the next one uses the same link.
        StartSim(c.sim);
        const Result r = CtlOnSim(c.ctl);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // One line in total, not merely one that contains the message: a second line of
        // explanation or a repeated error fails the case. Standard output must stay empty, so a
        // script never takes part of a failure for a result.
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.out, "");
        StopSim();
    }
    // A foreign device is not asked twice.
    StartSim({"--kind", "81"});
    CtlOnSim({"info"});
    EXPECT_EQ(Log(), std::vector<std::string>{"INFO"});
}

TEST_F(EndToEnd, PortProblemsAreNamed) {
    StartSim();
    {
        // Held open by the test process itself while z9ctl tries the same port. The enclosing
        // block ends the hold, so the next run finds the port free.
        const SerialPort::Opened holder = SerialPort::Open(link_);
        ASSERT_TRUE(holder.Ok()) << holder.SystemText();
        const Result busy = CtlOnSim({"info"});
        EXPECT_EQ(busy.status, 1);
        EXPECT_NE(busy.err.find("port busy"), std::string::npos) << busy.err;
    }
    // Once the other program let go, the port works again.
    EXPECT_EQ(CtlOnSim({"info"}).status, 0);

    const std::string file = (dir_ / "plain-file").string();
    // The unnamed stream is destroyed at the end of this statement, which writes and closes the
    // file before z9ctl opens it.
    std::ofstream(file) << "not a tty";
    const Result notSerial = Ctl({"--port", file, "info"});
    EXPECT_EQ(notSerial.status, 1);
    EXPECT_NE(notSerial.err.find("not a serial port"), std::string::npos) << notSerial.err;

    const Result missing = Ctl({"--port", (dir_ / "nothing").string(), "info"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("not found"), std::string::npos) << missing.err;
}

TEST_F(EndToEnd, HelpForEveryCommand) {
    // No simulator is started in this test: help must work with neither a port nor a unit. Help
    // that was asked for goes to standard output with status 0, while the same usage text shown
    // for a mistake goes to standard error with status 2.
    for (const char* command : {"info", "read-page"}) {
        const Result r = Ctl({command, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.starts_with("usage: z9ctl [--port PATH] ")) << r.out;
        EXPECT_NE(r.out.find(std::string("] ") + command), std::string::npos) << r.out;
    }
    const Result top = Ctl({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("read-page"), std::string::npos);
    EXPECT_EQ(top.err, "");
    // No command at all is a usage error: the usage goes to stderr, stdout stays empty.
    for (const Result& none : {Ctl({}), Ctl({"--quiet"})}) {
        EXPECT_EQ(none.status, 2);
        EXPECT_EQ(none.out, "");
        EXPECT_TRUE(none.err.starts_with("usage: z9ctl [OPTIONS] COMMAND [ARGS]\n")) << none.err;
        EXPECT_NE(none.err.find("read-page"), std::string::npos) << none.err;
    }
    // A group word alone lists its commands, as a usage error.
    const Result group = Ctl({"job"});
    EXPECT_EQ(group.status, 2);
    for (const char* command : {"job show", "job save", "job load", "job normalise"}) {
        EXPECT_NE(group.err.find(command), std::string::npos) << group.err;
    }
    // The two options contradict each other, so giving both is a usage error rather than a case of
    // the last one winning.
    EXPECT_EQ(Ctl({"--quiet", "--verbose", "info"}).status, 2);
}

TEST_F(EndToEnd, QuietSaysOnlyErrorsVerboseNamesTheUnit) {
    StartSim({"--serial", "0A3F"});
    const std::string file = (dir_ / "b.z9b").string();
    Result r = CtlOnSim({"--quiet", "backup", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    // Repeats the same command on purpose: the file now exists, which gives an error that --quiet
    // must not hide. The third run needs --force for the same reason.
    r = CtlOnSim({"--quiet", "backup", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("exists"), std::string::npos) << "errors stay";
    r = CtlOnSim({"--verbose", "backup", "--force", file});
    EXPECT_EQ(r.status, 0) << r.err;
    // What --verbose adds goes to standard error, so standard output keeps only the command's own
    // result. These messages print the serial in capitals, where info prints 0a3f.
    EXPECT_NE(r.err.find("connected to Z9 S/N 0A3F firmware"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("backup of Z9 S/N 0A3F written to"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace z9

namespace z9 {
namespace {

// The file commands read job and backup files and show them through the panel model.
class JobFiles : public EndToEnd {
protected:
    // The base part runs first because it sets the environment the commands inherit. A fresh
    // simulator starts with this same sample image, so backup_ equals the content of an untouched
    // unit. A fatal failure here keeps the test body from running.
    void SetUp() override {
        EndToEnd::SetUp();
        image_ = sim::SampleImage();
        backup_ = (dir_ / "unit.z9b").string();
        ASSERT_TRUE(WriteTaggedFile(backup_, image_.data(), image_.size(), BackupFileTag));
    }
    // Job `number` (1..14) of the unit's sample image.
    static JobRecord SampleJob(int number) { return test::SampleJob(number - 1); }
    // `record` as the job file `name` in the test's folder; its path.
    std::string JobFile(const std::string& name, const JobRecord& record) const {
        const std::string path = (dir_ / name).string();
        // ASSERT cannot be used in a function that returns a value, so a failed write is only
        // recorded, and the returned path then names a file that may not exist.
        EXPECT_TRUE(WriteTaggedFile(path, record.data(), record.size(), JobFileTag));
        return path;
    }

    // The reference for what an untouched unit holds. Tests alter copies of it, so it can still be
    // compared with afterwards.
    sim::Eeprom image_{};
    std::string backup_;
};

TEST_F(JobFiles, ShowPrintsThePanelOfEachFamily) {
    struct Case {
        const char* job;
        const char* process;
        const char* name;
        const char* row;  // a row only this process's panel shows
    };
    const Case cases[] = {
        {"1", "MIG/MAGm", "Stahl 1.0 MAG", "Voltage"},
        {"4", "I-Puls", "CrNi 1.2 I-Puls", "Pulse current"},  // expert level: all rows
        {"5", "U-Puls", "Alu 1.2 U-Puls", "Pulse voltage"},
        {"11", "TIG-DC", "WIG DC 2.4mm", "TIG/E-Current"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        const Result r = Ctl({"job", "show", backup_, "--job", c.job});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = Lines(r.out);
        ASSERT_GT(lines.size(), 8u);
        // rfind with position 0 looks only at the start of the line, so the result 0 means "starts
        // with" and a match further on gives npos.
        EXPECT_EQ(lines[0].rfind(std::string("Process: ") + c.process, 0), 0u) << lines[0];
        EXPECT_EQ(lines[2].rfind(c.name, 0), 0u) << lines[2];
        EXPECT_NE(r.out.find(c.row), std::string::npos) << r.out;
    }
}

TEST_F(JobFiles, ShowFollowsDisplayUnitAndLanguage) {
    const Result metric = Ctl({"job", "show", backup_, "--job", "7"});
    EXPECT_NE(metric.out.find("m/min"), std::string::npos);
    EXPECT_EQ(metric.out.find("inch/min"), std::string::npos);
    // 4 inch/min per stored unit: the sample's 5.0 m/min reads 200.
    const Result imperial = Ctl({"job", "show", backup_, "--job", "7", "--imperial"});
    EXPECT_NE(imperial.out.find("inch/min"), std::string::npos) << imperial.out;
    // The stored byte counts tenths of m/min: 5.0 m/min is 50, and 50 * 4 = 200, where an exact
    // conversion would give about 197. The spaces around the number keep it from matching inside a
    // longer one.
    EXPECT_NE(imperial.out.find(" 200 "), std::string::npos) << imperial.out;
    const Result german = Ctl({"job", "show", backup_, "--job", "7", "--lang", "de"});
    EXPECT_EQ(german.out.rfind("Verfahren: ", 0), 0u) << german.out;
}

// The overview of a backup file: one line per slot after the header, the values as the
// panels show them (job 3: "CrNi 1.0 I-Puls", I-Puls, IM02 1.0, Ar+O2, 1.0 mm, byte 17 = 70:
// 7.0 m/min); as JSON, job 14's cold wire feed (byte 17 = 15).
TEST_F(JobFiles, JobsListsEverySlot) {
    const Result r = Ctl({"jobs", backup_});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    // One header and 14 jobs. The header takes index 0, so lines[3] is job 3, whereas the JSON
    // array has no header and holds job 14 at index 13.
    ASSERT_EQ(lines.size(), 15u) << r.out;
    EXPECT_EQ(lines[0].rfind("Job  Name", 0), 0u) << lines[0];
    EXPECT_EQ(lines[3].rfind("3    CrNi 1.0 I-Puls", 0), 0u) << lines[3];
    for (const char* value : {"I-Puls", "IM02 1.0", "Ar+O2", "1.0 mm", "7.0 m/min"}) {
        EXPECT_NE(lines[3].find(value), std::string::npos) << value;
    }
    const Result json = Ctl({"jobs", backup_, "--json"});
    const auto doc = test::JsonReader::Parse(json.out);
    ASSERT_TRUE(doc) << json.out;
    ASSERT_EQ(doc->items.size(), 14u);
    EXPECT_EQ(doc->items[13]["wireFeed"].text, "1.5 m/min");
    EXPECT_EQ(doc->items[13]["state"].text, "job");
}

// Every value with gas "Ar>9%CO2": jobs 1 and 9; a German label finds its English name; no
// match is exit status 1.
TEST_F(JobFiles, FindListsTheMatchesOfEveryJob) {
    Result r = Ctl({"find", "Ar>9%CO2", backup_});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"1: Gas: Ar>9%CO2", "9: Gas: Ar>9%CO2"}));
    // The term is German but no language was asked for, so the match is printed under its English
    // label. --job limits the search to one slot of the backup.
    r = Ctl({"find", "gasvorzeit", backup_, "--job", "2"});
    EXPECT_EQ(Lines(r.out), std::vector<std::string>{"2: Gas pre flow: 0.20 s"});
    // As with grep, finding nothing has a status of its own, so a script can test for a value
    // without reading the output.
    EXPECT_EQ(Ctl({"find", "no such value", backup_}).status, 1);
}

TEST_F(JobFiles, NormaliseWritesWhatThePanelWouldWriteBack) {
    // A sample job is already what the panel writes back: normalising changes nothing.
    const std::string out = (dir_ / "job3.z9j").string();
    ASSERT_EQ(Ctl({"job", "normalise", backup_, out, "--job", "3"}).status, 0);
    JobRecord written{};
    ASSERT_TRUE(ReadTaggedFile(out, written.data(), written.size(), JobFileTag));
    EXPECT_EQ(written, SampleJob(3));

    // A value beyond its row's limits comes back clamped.
    JobRecord damaged = SampleJob(3);
    damaged[job::GasPreFlow] = 0;  // limits 1..250
    const std::string in = (dir_ / "damaged.z9j").string();
    // The altered record is written with a matching sum, so the file itself is accepted and only
    // the value is out of range. The 0 lies below the lower limit and comes back as 1. The output
    // file is left from the first run, hence --force below.
    ASSERT_TRUE(WriteTaggedFile(in, damaged.data(), damaged.size(), JobFileTag));
    ASSERT_EQ(Ctl({"job", "normalise", in, out, "--force"}).status, 0);
    ASSERT_TRUE(ReadTaggedFile(out, written.data(), written.size(), JobFileTag));
    EXPECT_EQ(written[job::GasPreFlow], 1);
}

TEST_F(JobFiles, NormaliseReplacesOnlyWithForceAndSaysWhyItCannotWrite) {
    const std::string out = (dir_ / "out.z9j").string();
    std::ofstream(out) << "mine";
    Result r = Ctl({"job", "normalise", backup_, out, "--job", "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(out + " exists (use --force to replace it)"), std::string::npos) << r.err;
    // The refused run must leave the existing file as it was, neither emptied nor partly
    // overwritten.
    EXPECT_EQ(ReadText(out), "mine");
    r = Ctl({"job", "normalise", backup_, out, "--job", "3", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    JobRecord written{};
    EXPECT_TRUE(ReadTaggedFile(out, written.data(), written.size(), JobFileTag));

    const std::string fifo = (dir_ / "fifo.z9j").string();
    // A named pipe exists but is no regular file. Opening one for writing would wait for a reader,
    // and replacing it would destroy it. Both cases are run with --force, so they get past the
    // check for an existing file and fail on the write itself.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string nowhere = (dir_ / "none" / "x.z9j").string();
    struct Case {
        std::string out;
        std::string message;
    };
    const Case cases[] = {
        {fifo, "cannot write " + fifo + ": not a regular file"},
        {nowhere, "cannot write " + nowhere + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        r = Run({"job", "normalise", backup_, c.out, "--job", "3", "--force"});
        EXPECT_EQ(r.status, 1);
        // Compares the whole of standard error, so the program's prefix, the path, the system's
        // reason and the single line end are all fixed.
        EXPECT_EQ(r.err, "z9ctl: " + c.message + "\n");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A job file's texts are the file's: a control sequence in them must reach the terminal as
// visible text, never as the control itself.
TEST_F(JobFiles, JobTextsShowControlCharactersEscaped) {
    JobRecord hostile = SampleJob(1);
    // The literal is in two parts because a hex escape takes as many hex digits as follow: "\x07A"
    // would be the single character 0x7A. Joined, the text has ten bytes: an escape sequence, a
    // bell, a backslash between letters, a C1 byte and DEL.
    const std::string text =
        "\x1b[2J\x07"
        "A\\B\x9d\x7f";
    // Blanks the field first, so nothing of the sample's own name is left behind the shorter text.
    std::fill_n(hostile.begin() + job::TextLine1, job::TextLineLength, std::uint8_t{' '});
    std::copy(text.begin(), text.end(), hostile.begin() + job::TextLine1);
    const std::string file = (dir_ / "hostile.z9j").string();
    ASSERT_TRUE(WriteTaggedFile(file, hostile.data(), hostile.size(), JobFileTag));
    const JobRecord sample = SampleJob(1);
    const std::string other = (dir_ / "sample.z9j").string();
    ASSERT_TRUE(WriteTaggedFile(other, sample.data(), sample.size(), JobFileTag));

    // The backslash of the text is doubled in the output. Without that, a name that really
    // contains the characters \x07 would look the same as one with a bell in it.
    const std::string shown = R"(\x1b[2J\x07A\\B\x9d\x7f)";
    for (const auto& args : {std::vector<std::string>{"job", "show", file},
                             std::vector<std::string>{"diff", other, file}}) {
        SCOPED_TRACE(args[0]);
        const Result r = Run(args);
        // diff exits with 1 because the two files differ; that is its normal result here and no
        // failure.
        ASSERT_EQ(r.status, args[0] == "diff" ? 1 : 0) << r.err;
        EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
        // No control byte but the line ends, and no C1 control (U+0080..U+009F) either.
        for (std::size_t i = 0; i < r.out.size(); ++i) {
            const auto c = static_cast<unsigned char>(r.out[i]);
            // In UTF-8 a C1 control is 0xC2 followed by 0x80 to 0x9F, so two bytes are looked at
            // together; after the last byte 0 stands in for the missing one. The first check alone
            // would let such a pair through, since both bytes are above 0x20.
            const auto next = i + 1 < r.out.size() ? static_cast<unsigned char>(r.out[i + 1]) : 0;
            EXPECT_TRUE((c >= 0x20 && c != 0x7F) || c == '\n')
                << "byte " << static_cast<int>(c) << " at " << i;
            EXPECT_FALSE(c == 0xC2 && next >= 0x80 && next <= 0x9F) << "C1 control at " << i;
        }
    }
}

TEST_F(JobFiles, FileProblemsAreOneClearLine) {
    const std::string missing = (dir_ / "none.z9j").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"job", "show", backup_}, 1, "is a backup file: choose one of its jobs with --job N"},
        {{"job", "show", missing}, 1, "none.z9j': file not found"},
        {{"job", "show", "15"}, 2, "bad job number '15' (1..14)"},
        {{"job", "show", "-"}, 1, "standard input: too short"},
        {{"job", "show", backup_, "--job", "15"}, 2, "--job takes a job number 1..14"},
        {{"job", "show", backup_, "--lang", "fr"}, 2, "--lang takes de or en"},
        {{"info", "--job", "2"}, 2, "--job does not apply to 'info'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Run leaves standard input at /dev/null, so "job show -" reads nothing and reports the
        // input as too short. No port is given either: a job number of 15 is refused as a usage
        // error before a port is needed.
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    }
}

// ---- Unit commands: backup, restore, job save/load/show N, diff ----

int Count(const std::vector<std::string>& log, std::string_view prefix) {
    // Counts by prefix, so lines with a fault mark at their end count as well, and so does a
    // command that was sent again. Mind the page numbers: "RDEP 2" can only be page 2, but "RDEP
    // 1" would also count pages 10 to 15.
    return static_cast<int>(std::count_if(
        log.begin(), log.end(), [&](const std::string& line) { return line.starts_with(prefix); }));
}

// The default name carries the unit and the local time to the minute, so that the next
// backup gets a name of its own; a named file that exists is replaced only with --force.
TEST_F(JobFiles, BackupDefaultNameAndForce) {
    StartSim({"--serial", "00FF"});
    const auto nameAt = [](std::time_t when) {
        std::tm local{};
        localtime_r(&when, &local);
        char name[64];
        std::strftime(name, sizeof name, "Z9_00FF_%Y-%m-%d_%H%M.z9b", &local);
        return std::string(name);
    };
    const std::string early = nameAt(std::time(nullptr));
    Result r = CtlOnSim({"backup"});
    // The minute may change while the backup runs, so the name is worked out before and after. The
    // file must carry one of the two, and whichever exists is then read.
    const std::string late = nameAt(std::time(nullptr));
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path file = dir_ / (fs::exists(dir_ / early) ? early : late);
    sim::Eeprom read{};
    ASSERT_TRUE(ReadTaggedFile(file.string(), read.data(), read.size(), BackupFileTag)) << file;
    EXPECT_EQ(read, image_);
    EXPECT_EQ(Count(Log(), "RDEP"), 16);

    r = CtlOnSim({"backup", file.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("exists (use --force"), std::string::npos) << r.err;
    r = CtlOnSim({"backup", "--force", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(JobFiles, PipesFoldersAndRawImagesRoundTrip) {
    StartSim({"--serial", "00FF"});
    const auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<std::string> port = {"--port", link_};
    // Like CtlOnSim, but able to feed a file to standard input. `args` is taken by value because
    // the port is put in front of it.
    const auto ctl = [&](std::vector<std::string> args, const fs::path& in = "/dev/null") {
        args.insert(args.begin(), port.begin(), port.end());
        return Run(args, in);
    };
    // backup - : the backup file's bytes on stdout, the confirmation on stderr.
    Result r = ctl({"backup", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Compares the file the child wrote with the exact bytes of a tagged backup, so a confirmation
    // line mixed into standard output would show up here.
    EXPECT_EQ(bytes(dir_ / "ctl.out"), TaggedBytes(image_.data(), image_.size(), BackupFileTag));
    EXPECT_NE(r.err.find("written to standard output"), std::string::npos) << r.err;
    // backup DIR: the default name inside it, dated ("Z9_00FF_2027-01-02_1530.z9b"); --raw:
    // the plain image.
    fs::create_directory(dir_ / "store");
    r = ctl({"backup", "--raw", (dir_ / "store").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<fs::path> stored;
    for (const auto& entry : fs::directory_iterator(dir_ / "store")) {
        stored.push_back(entry.path());
    }
    ASSERT_EQ(stored.size(), 1u);
    const std::string storedName = stored[0].filename().string();
    // The time of the backup is not known exactly, so only the shape of the name is checked. The
    // folder was empty before, so the single entry must be the new backup.
    EXPECT_TRUE(std::regex_match(
        storedName, std::regex(R"(Z9_00FF_20\d\d-[01]\d-[0-3]\d_[0-2]\d[0-5]\d\.z9b)")))
        << storedName;
    const auto raw = bytes(stored[0]);
    EXPECT_EQ(raw, std::vector<std::uint8_t>(image_.begin(), image_.end()));

    // restore --raw - : a plain image from stdin, one byte changed.
    std::vector<std::uint8_t> changed = raw;
    // Page 5, offset 40, is byte 5 * 256 + 40 = 1320. XOR with a value other than 0 is sure to
    // change the byte, whatever the sample holds there, so exactly one byte has to be written.
    changed[5 * PageSize + 40] ^= 0x55;
    {
        // The block closes the stream, and so writes out what it has buffered, before z9ctl reads
        // the file.
        std::ofstream out(dir_ / "changed.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(changed.data()),
                  static_cast<std::streamsize>(changed.size()));
    }
    r = ctl({"restore", "--raw", "-"}, dir_ / "changed.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("restored standard input to Z9 S/N 00FF: 1 byte written, verified"),
              std::string::npos)
        << r.out;
    // A tagged file is not a raw image: refused before anything is sent.
    const int writes = Count(Log(), "WREE");
    // The tagged file is 4108 bytes long, 12 more than the plain image, which is why it is
    // reported as longer.
    r = ctl({"restore", "--raw", backup_});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a plain 4096-byte image (longer)"), std::string::npos) << r.err;
    EXPECT_EQ(Count(Log(), "WREE"), writes);

    // job save N - piped into job show - shows what job show unit:N shows.
    r = ctl({"job", "save", "4", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Saved under another name because the next command overwrites ctl.out.
    fs::copy_file(dir_ / "ctl.out", dir_ / "four.z9j");
    const Result fromUnit = ctl({"job", "show", "unit:4"});
    ASSERT_EQ(fromUnit.status, 0) << fromUnit.err;
    r = Run({"job", "show", "-"}, dir_ / "four.z9j");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, fromUnit.out);
    // The unit side of the comparison needs a port, and Run gives none. diff uses 0 for equal, 1
    // for different and 2 for trouble, so a missing port cannot pass for a difference.
    EXPECT_EQ(Run({"diff", "-", "unit:4"}, dir_ / "four.z9j").status, 2) << "needs the port";
    r = ctl({"diff", "-", "unit:4"}, dir_ / "four.z9j");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(JobFiles, JsonDocumentsForScripts) {
    StartSim({"--serial", "0A3F", "--firmware", "23"});
    using test::JsonReader;
    Result r = CtlOnSim({"info", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto doc = JsonReader::Parse(r.out);
    ASSERT_TRUE(doc) << r.out;
    EXPECT_EQ((*doc)["serial"].text, "0a3f");
    EXPECT_EQ((*doc)["firmware"].text, "5.23");
    EXPECT_EQ((*doc)["kind"].number, 128);
    EXPECT_EQ((*doc)["port"].text, link_);

    const std::string file = (dir_ / "u.z9b").string();
    r = CtlOnSim({"backup", "--json", file});
    ASSERT_EQ(r.status, 0) << r.err;
    doc = JsonReader::Parse(r.out);
    ASSERT_TRUE(doc) << r.out;
    EXPECT_EQ((*doc)["file"].text, file);
    // The 4096 bytes of the image plus the 12 that the tagged file format adds.
    EXPECT_EQ((*doc)["bytes"].number, 4108);
    EXPECT_EQ(CtlOnSim({"backup", "--json", "-"}).status, 2) << "two documents on one stdout";

    // One wire speed of job 4 and one byte of page 0 differ.
    sim::Eeprom changed = image_;
    changed[1] ^= 0x01;
    // Job 4 lies three pages after the first job page, which is page 2, so this is a byte of page
    // 5: 5 * 256 = 1280 plus the offset within the record. The 1 added to the offset selects phase
    // P2, as the "phase" checked below shows.
    const std::size_t wireSpeedP2 = (FirstJobPage + 3) * PageSize + job::WireSpeed + 1;
    changed[wireSpeedP2] = static_cast<std::uint8_t>(changed[wireSpeedP2] + 10);
    const std::string other = (dir_ / "other.z9b").string();
    ASSERT_TRUE(WriteTaggedFile(other, changed.data(), changed.size(), BackupFileTag));
    r = CtlOnSim({"diff", "--json", "unit", other});
    EXPECT_EQ(r.status, 1) << r.err;
    doc = JsonReader::Parse(r.out);
    ASSERT_TRUE(doc) << r.out;
    EXPECT_FALSE((*doc)["equal"].flag);
    const auto& items = (*doc)["differences"].items;
    ASSERT_EQ(items.size(), 2u) << r.out;
    EXPECT_EQ(items[0]["kind"].text, "address");
    EXPECT_EQ(items[0]["address"].number, 1);
    // Page 0 belongs to no job, so its difference is given by address alone and the "job" key is
    // absent rather than 0.
    EXPECT_FALSE(items[0].Has("job"));
    EXPECT_EQ(items[1]["job"].number, 4);
    EXPECT_EQ(items[1]["kind"].text, "value");
    EXPECT_EQ(items[1]["phase"].text, "P2");
    EXPECT_NE(items[1]["a"].text, items[1]["b"].text);

    // A dry run leaves the unit as it is, so the real restore afterwards still finds both bytes to
    // write, and the last diff then finds none. Byte 1 lies in page 0 and the wire speed in page
    // 5, hence two pages.
    r = CtlOnSim({"restore", "--json", "--dry-run", other});
    ASSERT_EQ(r.status, 0) << r.err;
    doc = JsonReader::Parse(r.out);
    ASSERT_TRUE(doc) << r.out;
    EXPECT_EQ((*doc)["differing"].number, 2);
    ASSERT_EQ((*doc)["pages"].items.size(), 2u);
    EXPECT_EQ((*doc)["pages"].items[1].number, 5);
    r = CtlOnSim({"restore", "--json", other});
    ASSERT_EQ(r.status, 0) << r.err;
    doc = JsonReader::Parse(r.out);
    ASSERT_TRUE(doc) << r.out;
    EXPECT_EQ((*doc)["written"].number, 2);
    EXPECT_TRUE((*doc)["verified"].flag);
    r = CtlOnSim({"diff", "--json", "unit", other});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\"equal\":true,\"differences\":[]}\n");
}

TEST_F(JobFiles, RestoreOntoUnchangedUnitOnlyReadsAndVerifies) {
    StartSim();
    // The file holds the very image the simulator starts with, so there is no byte to write.
    const Result r = CtlOnSim({"restore", backup_});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("0 bytes written, verified"), std::string::npos) << r.out;
    const auto log = Log();
    EXPECT_EQ(Count(log, "RDEP"), 16);  // nothing written: the reads already showed it equal
    EXPECT_EQ(Count(log, "WREE"), 0);
}

// A restore keeps the unit as it was in an automatic backup, as the desktop does, and warns
// when the file's unit settings (page 0 or 1) are not the unit's; --no-auto-backup keeps none.
TEST_F(JobFiles, RestoreKeepsAnAutomaticBackupAndWarnsOfAnotherUnitsFile) {
    StartSim({"--serial", "0A3F"});
    // SetUp points XDG_DATA_HOME at the test's "data" folder, so automatic backups land here and
    // not among the user's own.
    const fs::path folder = dir_ / "data/Z9Tool/backups";
    sim::Eeprom jobOnly = image_;
    // Jobs start at page 2, so page 4 is job 3. Pages 0 and 1 stay equal, and the first restore
    // must therefore give no warning about another unit.
    jobOnly[4 * PageSize + 30] ^= 0xFF;  // job 3
    const std::string jobFile = (dir_ / "job3.z9b").string();
    ASSERT_TRUE(WriteTaggedFile(jobFile, jobOnly.data(), jobOnly.size(), BackupFileTag));
    Result r = CtlOnSim({"restore", jobFile});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("another unit"), std::string::npos) << r.err;
    std::vector<std::string> kept = AutoBackupsOf(folder.string(), 0x0A3F);
    ASSERT_EQ(kept.size(), 1u);
    EepromImage before{};
    ASSERT_TRUE(ReadTaggedFile(kept[0], before.data(), before.size(), BackupFileTag));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), image_.begin()))
        << "the automatic backup holds the unit before the restore";
    EXPECT_NE(r.out.find("1 byte written, verified; the unit as it was is in the automatic "
                         "backup " +
                         kept[0]),
              std::string::npos)
        << r.out;

    sim::Eeprom otherUnit = jobOnly;
    // Built on jobOnly, which the unit holds since the first restore, so this one byte of page 0
    // is the only difference left and must be what causes the warning.
    otherUnit[1] ^= 0x01;  // the unit's own settings
    const std::string otherFile = (dir_ / "other.z9b").string();
    ASSERT_TRUE(WriteTaggedFile(otherFile, otherUnit.data(), otherUnit.size(), BackupFileTag));
    r = CtlOnSim({"restore", "--no-auto-backup", otherFile});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: The unit's own settings (pages 0 and 1) differ from the "
                         "file's: it looks like the backup of another unit."),
              std::string::npos)
        << r.err;
    // Still the one copy from the first restore.
    EXPECT_EQ(AutoBackupsOf(folder.string(), 0x0A3F).size(), 1u) << "none made";
    EXPECT_EQ(r.out.find("automatic backup"), std::string::npos) << r.out;
}

TEST_F(JobFiles, RestoreDryRunThenRestoreWritesOnlyTheDifferingBytes) {
    StartSim();
    sim::Eeprom changed = image_;
    changed[3 * PageSize + 20] ^= 0xFF;
    // Two of the three bytes share page 7, so the dry run has to count bytes and pages separately:
    // 3 bytes, pages 3 and 7.
    changed[7 * PageSize + 1] ^= 0xFF;
    changed[7 * PageSize + 200] ^= 0xFF;
    const std::string file = (dir_ / "changed.z9b").string();
    ASSERT_TRUE(WriteTaggedFile(file, changed.data(), changed.size(), BackupFileTag));

    Result r = CtlOnSim({"restore", "--dry-run", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 bytes differ, in pages 3, 7; nothing written\n");
    EXPECT_EQ(Count(Log(), "WREE"), 0);

    r = CtlOnSim({"restore", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(Log(), "WREE"), 3);
    // The unit now equals the file, so the same dry run reports no difference, which also confirms
    // the restore by a separate read.
    r = CtlOnSim({"restore", "--dry-run", file});
    EXPECT_EQ(r.out, "no bytes differ; nothing would be written\n");
}

// A unit that confirms writes it does not keep (a worn EEPROM cell) is not reported as restored:
// the read-back finds the bytes that did not stick.
TEST_F(JobFiles, RestoreVerifiesWhatTheUnitKept) {
    // With 1, the simulator confirms every write and keeps none. Two differing bytes written twice
    // give the four writes counted below, each marked as forgotten.
    StartSim({"--forget-every", "1"});
    sim::Eeprom changed = image_;
    changed[5 * PageSize + 7] ^= 0xFF;
    changed[9 * PageSize + 30] ^= 0xFF;
    const std::string file = (dir_ / "changed.z9b").string();
    ASSERT_TRUE(WriteTaggedFile(file, changed.data(), changed.size(), BackupFileTag));

    Result r = CtlOnSim({"restore", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("verify failed: 2 bytes differ"), std::string::npos) << r.err;
    const auto log = Log();
    // Each byte is written once more after the read-back found it missing.
    EXPECT_EQ(Count(log, "WREE"), 4);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.ends_with(" !forget"); }),
              4);
    // Without the read-back only the confirmations count, and the simulator gives those, so the
    // command succeeds although the unit still holds the old bytes.
    r = CtlOnSim({"restore", "--no-verify", file});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(JobFiles, BadFilesAreRefusedBeforeAnythingIsSent) {
    StartSim();
    std::vector<std::uint8_t> damaged(image_.begin(), image_.end());
    const std::string damagedFile = (dir_ / "damaged.z9b").string();
    ASSERT_TRUE(WriteTaggedFile(damagedFile, damaged.data(), damaged.size(), BackupFileTag));
    {
        std::fstream f(damagedFile, std::ios::in | std::ios::out | std::ios::binary);
        // Overwrites one byte in place: the length and the tag stay right and only the sum no
        // longer fits. This relies on the sample not already holding 0x55 there. The block closes
        // the file before z9ctl reads it.
        f.seekp(1000);
        f.put('\x55');
    }
    const std::string jobFile = JobFile("one.z9j", SampleJob(1));
    struct Case {
        std::initializer_list<std::string> ctl;
        const char* message;
    };
    const Case cases[] = {
        {{"restore", damagedFile}, "damaged (wrong sum)"},
        {{"restore", jobFile}, "not a backup file (wrong tag)"},
        {{"restore", (dir_ / "none.z9b").string()}, "file not found"},
        {{"job", "load", "1", backup_}, "not a job file (wrong tag)"},
    };
    for (const auto& c : cases) {
        const Result r = CtlOnSim(c.ctl);
        EXPECT_EQ(r.status, 1) << *c.ctl.begin();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was sent to the unit"), std::string::npos) << r.err;
    }
    // Not even INFO may have gone out: a file is checked completely before the unit is first
    // addressed.
    EXPECT_EQ(Log(), std::vector<std::string>{});
}

// Causes are said in English whatever the environment's language, unless --lang asks for
// another; every command takes --lang.
TEST_F(JobFiles, CausesAreEnglishUnlessAnotherLanguageIsAsked) {
    StartSim();
    const char* saved = std::getenv("LC_ALL");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string previous = saved != nullptr ? saved : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const Result english = CtlOnSim({"job", "load", "1", backup_});
    const Result german = CtlOnSim({"--lang", "de", "job", "load", "1", backup_});
    const Result info = CtlOnSim({"info", "--lang", "de"});
    // Restored before the checks. A variable that was not set is removed again, since an empty
    // value is not the same as none.
    saved != nullptr ? setenv("LC_ALL", previous.c_str(), 1) : unsetenv("LC_ALL");
    EXPECT_EQ(english.status, 1);
    EXPECT_NE(english.err.find(backup_ + ": not a job file (wrong tag)"), std::string::npos)
        << english.err;
    EXPECT_EQ(german.status, 1);
    EXPECT_NE(german.err.find(backup_ + ": keine Job-Datei (falsche Kennung)"), std::string::npos)
        << german.err;
    EXPECT_EQ(info.status, 0) << info.err;
}

TEST_F(JobFiles, JobSaveLoadRoundTripWritesNothing) {
    StartSim();
    Result r = CtlOnSim({"job", "save", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Without a file name the job's own name becomes the file name, in the working directory,
    // which is the test's folder.
    const fs::path file = dir_ / "CrNi 1.2 I-Puls.z9j";
    ASSERT_TRUE(fs::exists(file)) << r.out;
    r = CtlOnSim({"job", "save", "4"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("exists (use --force"), std::string::npos) << r.err;

    r = CtlOnSim({"job", "load", "4", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // The file came from this same job, so there is nothing to write, and the log confirms that
    // nothing was sent.
    EXPECT_EQ(r.out, "job 4: 0 bytes written\n");
    EXPECT_EQ(Count(Log(), "WREE"), 0);

    r = CtlOnSim({"job", "show", "4"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("I-Puls"), std::string::npos) << r.out;
}

// job load and job set show or check the job with one read, and the write-back takes that read
// as its first: identify, the read, the writes, the confirming read.
TEST_F(JobFiles, LoadAndSetSendIdentifyTwoReadsAndTheWrites) {
    StartSim();
    JobRecord changed = SampleJob(1);
    changed[180] = 'Q';  // job 1's text line 1: EEPROM 512 + 180 = 0x02B4
    changed[181] = 'R';
    const std::string file = JobFile("changed.z9j", changed);
    struct Case {
        std::initializer_list<std::string> ctl;
        std::vector<std::string> sent;  // a WREE line by its start (the address), else whole
    };
    const Case cases[] = {
        {{"job", "load", "1", file}, {"INFO", "RDEP 2", "WREE 02B4 51", "WREE 02B5 52", "RDEP 2"}},
        // Sample job 4's wire feed 8.5 -> 9.0 is one byte of page 5.
        {{"job", "set", "unit:4", "Wire feed 1 [P2]=9"}, {"INFO", "RDEP 5", "WREE 05", "RDEP 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.ctl.begin());
        // The log grows from case to case, so only the lines after this point belong to the
        // command at hand.
        const std::size_t before = Log().size();
        const Result r = CtlOnSim(c.ctl);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> log = Log();
        ASSERT_EQ(log.size() - before, c.sent.size());
        for (std::size_t i = 0; i < c.sent.size(); ++i) {
            // Compared by prefix, which lets "WREE 05" stand for any address in page 5 (0x0500 to
            // 0x05FF). The first case spells out address and value: 'Q' is 0x51 and 'R' is 0x52.
            EXPECT_TRUE(log[before + i].starts_with(c.sent[i])) << log[before + i];
        }
    }
}

TEST_F(JobFiles, SavesFromTheUnitSayWhyTheyCannotWrite) {
    StartSim();
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string nowhere = (dir_ / "none" / "x").string();
    struct Case {
        std::initializer_list<std::string> ctl;
        std::string message;
    };
    const Case cases[] = {
        {{"backup", "--force", fifo}, "cannot write " + fifo + ": not a regular file"},
        {{"backup", nowhere}, "cannot write " + nowhere + ": No such file or directory"},
        {{"job", "save", "--force", "4", fifo}, "cannot write " + fifo + ": not a regular file"},
        {{"job", "save", "4", nowhere}, "cannot write " + nowhere + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        const Result r = CtlOnSim(c.ctl);
        EXPECT_EQ(r.status, 1) << *c.ctl.begin();
        EXPECT_EQ(r.err, "z9ctl: " + c.message + "\n");
    }
    // --force must not have turned the pipe into a regular file.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(Count(Log(), "WREE"), 0);
}

TEST_F(JobFiles, LoadDryRunAndDiffListTheChanges) {
    StartSim();
    const std::string file = JobFile("four.z9j", SampleJob(4));

    Result r = CtlOnSim({"job", "load", "--dry-run", "1", file});
    EXPECT_EQ(r.status, 0) << r.err;
    // The process line, then the values that differ after it.
    EXPECT_TRUE(
        r.out.starts_with("job 1: would change (unit -> file):\n"
                          "  process: MIG/MAGm -> I-Puls\n"
                          "  Job name: Stahl 1.0 MAG -> CrNi 1.2 I-Puls\n"))
        << r.out;
    EXPECT_EQ(Count(Log(), "WREE"), 0);
    // A single differing value is a change like several.
    JobRecord renamed = SampleJob(1);
    // Index 8 of "Stahl 1.0 MAG" is the 0 after the point: five letters, a space, "1", "." and
    // then this digit.
    renamed[job::TextLine1 + 8] = '2';  // "Stahl 1.0 MAG" -> "Stahl 1.2 MAG"
    r = CtlOnSim({"job", "load", "--dry-run", "1", JobFile("renamed.z9j", renamed)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "job 1: would change (unit -> file):\n"
              "  Job name: Stahl 1.0 MAG -> Stahl 1.2 MAG\n");
    EXPECT_EQ(Count(Log(), "WREE"), 0);

    r = CtlOnSim({"diff", file, "unit:4"});
    // Only dry runs have gone before, so the unit's job 4 is still the sample the file was made
    // from.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "no differences\n");

    // Two backups that differ in one wire speed of job 4 and one byte of page 0.
    sim::Eeprom changed = image_;
    changed[0] ^= 0x01;
    const std::size_t wireSpeedP2 = (FirstJobPage + 3) * PageSize + job::WireSpeed + 1;
    changed[wireSpeedP2] = static_cast<std::uint8_t>(changed[wireSpeedP2] + 10);
    const std::string other = (dir_ / "other.z9b").string();
    ASSERT_TRUE(WriteTaggedFile(other, changed.data(), changed.size(), BackupFileTag));
    r = CtlOnSim({"diff", backup_, other});
    EXPECT_EQ(r.status, 1) << r.err;  // like cmp: 1 for "different"
    const auto lines = Lines(r.out);
    // One line for the byte of page 0, which belongs to no job, then the heading of job 4 and its
    // one value.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_TRUE(lines[0].starts_with("address 0x0000: ")) << lines[0];
    EXPECT_EQ(lines[1], "job 4:");
    EXPECT_NE(lines[2].find("[P2]: "), std::string::npos) << lines[2];
    r = CtlOnSim({"diff", "unit", backup_});
    EXPECT_EQ(r.out, "no differences\n") << r.err;
    EXPECT_EQ(r.status, 0);
    r = CtlOnSim({"diff", backup_, (dir_ / "none.z9b").string()});
    EXPECT_EQ(r.status, 2) << "trouble is neither equal nor different";
}

TEST_F(JobFiles, UnitThatDropsAnswersStillCompletes) {
    StartSim({"--drop-every", "3"});
    const std::string file = (dir_ / "renamed.z9j").string();
    JobRecord renamed = SampleJob(1);
    std::copy_n("Renamed", 7, renamed.begin() + job::TextLine(1));
    ASSERT_TRUE(WriteTaggedFile(file, renamed.data(), renamed.size(), JobFileTag));
    Result r = CtlOnSim({"backup", (dir_ / "b.z9b").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    r = CtlOnSim({"job", "load", "1", file});
    EXPECT_EQ(r.status, 0) << r.err;
    // Makes sure the load really had something to write; otherwise the final comparison would
    // prove nothing about writing with lost answers.
    EXPECT_GT(Count(Log(), "WREE"), 0);
    // Reads the job from the unit again, so success rests on what the unit holds and not only on
    // what the load reported.
    r = CtlOnSim({"diff", file, "unit:1"});
    EXPECT_EQ(r.out, "no differences\n") << r.err;
}

// A unit that confirms writes it does not keep: the load reads the job back and fails with the
// number of bytes the unit lacks, never "written".
TEST_F(JobFiles, LoadIntoAForgettingUnitFailsWithTheCount) {
    // Every fourth write is confirmed but not kept. Loading a different job changes many bytes, so
    // the second round of writes loses some again and the load has to fail.
    StartSim({"--forget-every", "4"});
    const std::string file = JobFile("four.z9j", SampleJob(4));
    const Result r = CtlOnSim({"job", "load", "1", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bytes differ from the file after writing"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // Job 1 is page 2, so these are the reads of the job being loaded; more than two means that it
    // was read back again after the repair.
    EXPECT_GT(Count(Log(), "RDEP 2"), 2) << "read, confirmation, second confirmation";
}

// After a replug another unit answers: job save and job show refuse it as job load does.
TEST_F(JobFiles, SaveAndShowRefuseAnotherUnitAfterAReplug) {
    struct Case {
        std::initializer_list<std::string> ctl;
        const char* refusal;
    };
    const std::string file = (dir_ / "saved.z9j").string();
    const Case cases[] = {{{"job", "save", "--wait", "5", "1", file}, "no file written"},
                          {{"job", "show", "--wait", "5", "unit:1"}, "nothing shown"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.ctl.begin() + std::string(" ") + *(c.ctl.begin() + 1));
        // INFO is answered; the job's read finds another unit.
        StartSim({"--unplug-after", "1", "--replug-ms", "300", "--replug-serial", "BEEF"});
        // The cable returns after 300 ms, well within the 5 s of --wait, so the command does
        // reconnect. It must then compare the serial with the one it first identified, 0A3F by
        // default, instead of carrying on with the unit that answers now.
        const Result r = CtlOnSim(c.ctl);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("a different unit (S/N BEEF) answered instead of S/N 0A3F"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // The refusal must come before the output file is created, or an empty or foreign job file
        // would be left behind.
        EXPECT_FALSE(fs::exists(file));
        StopSim();
    }
}

// A unit that answers identify but never a read: every reconnect "succeeds", yet --wait bounds
// the whole command, which ends with the cause.
TEST_F(JobFiles, WaitBoundsAllTheWaitingOfACommand) {
    const std::initializer_list<std::string> commands[] = {
        {"job", "show", "--wait", "2", "unit:4"},
        {"job", "save", "--wait", "2", "4", (dir_ / "x.z9j").string()},
        {"backup", "--wait", "2", (dir_ / "x.z9b").string()},
    };
    for (const auto& ctl : commands) {
        SCOPED_TRACE(*ctl.begin());
        StartSim({"--identify-only"});
        std::vector<std::string> argv = {Z9CTL_PATH, "--port", link_};
        argv.insert(argv.end(), ctl);
        // Not started through Run, because Run waits without a limit and a command that never
        // gives up would hang the whole test.
        const pid_t pid = Spawn(argv, dir_ / "ctl.out", dir_ / "ctl.err");
        ASSERT_GT(pid, 0);
        // Far beyond the wait plus one identify: a command that never ends is killed here.
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 600 && !ended; ++i) {
            // With WNOHANG waitpid returns 0 while the child runs and its id once it has ended,
            // which also reaps it. 600 rounds of 50 ms give the 30 s named in the message below.
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (!ended) {
            kill(pid, SIGKILL);
            // Reaps the killed process, so it neither stays as a zombie nor holds the port when
            // the simulator is stopped.
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(ended) << "still waiting after 30 s with --wait 2";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        const std::string err = ReadText(dir_ / "ctl.err");
        EXPECT_NE(err.find("gave up after 2s"), std::string::npos) << err;
        EXPECT_NE(err.find("unit not answering (no answer from the unit (time-out))"),
                  std::string::npos)
            << err;
        StopSim();
    }
}

// The unit is pulled during the load and never comes back: exit 1 naming the cause and how many
// bytes had been written.
TEST_F(JobFiles, LoadThatLosesTheUnitSaysHowFarItGot) {
    // INFO, the job's read (the pass's first as well) and one write are answered; then the
    // cable is pulled.
    StartSim({"--unplug-after", "3", "--replug-ms", "600000"});
    const std::string file = JobFile("four.z9j", SampleJob(4));
    // Job 4's record differs from job 1's in many bytes, so a second write is due when the cable
    // is pulled. With --wait 1 the load gives up after a second and has to report the one write
    // that was answered.
    const Result r = CtlOnSim({"job", "load", "--wait", "1", "1", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unit not answering"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 byte was written before"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(JobFiles, DifferentUnitDuringLoadReceivesNothing) {
    // INFO and the job's read are answered; the pass's first write finds another unit.
    StartSim({"--unplug-after", "2", "--replug-ms", "300", "--replug-serial", "BEEF"});
    const std::string file = JobFile("four.z9j", SampleJob(4));
    const Result r = CtlOnSim({"job", "load", "--wait", "5", "1", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("a different unit (S/N BEEF) answered"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was written to it"), std::string::npos) << r.err;
    // One simulator plays both units and keeps one log, so a count of zero covers the first unit
    // and its replacement alike.
    EXPECT_EQ(Count(Log(), "WREE"), 0);
}

// Ctrl+C during a restore: the byte in flight is finished, the message says where it stopped
// and what the read-back found, and every byte the unit got is in the change record.
TEST_F(JobFiles, InterruptedRestoreSaysWhereAndRecordsWhatWasWritten) {
    StartSim({"--serial", "0A3F"});  // paced at 115200 baud: the writes take seconds
    sim::Eeprom changed = image_;
    // Starts at page 2, which leaves the unit's own settings equal and changes 4096 - 512 = 3584
    // bytes, the total used in the checks below.
    for (int address = 2 * PageSize; address < EepromSize; ++address) {
        changed[static_cast<std::size_t>(address)] ^= 0x5A;
    }
    const std::string file = (dir_ / "changed.z9b").string();
    ASSERT_TRUE(WriteTaggedFile(file, changed.data(), changed.size(), BackupFileTag));
    // Started directly because the test needs the process id to send the signal while the restore
    // is still running.
    const pid_t pid = test::Spawn({Z9CTL_PATH, "--port", link_, "restore", file}, dir_,
                                  dir_ / "ctl.out", dir_ / "ctl.err");
    ASSERT_GT(pid, 0);
    // Once some bytes went out.
    for (int i = 0; i < 500 && Count(Log(), "WREE") < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(test::ExitStatus(pid), 1);
    const std::string err = ReadText(dir_ / "ctl.err");
    // Counted only after the process has ended, so the number is final. It must stay below 3584,
    // otherwise the signal came too late to interrupt anything.
    const std::size_t writes = Count(Log(), "WREE");
    ASSERT_GT(writes, 0u);
    EXPECT_LT(writes, 3584u);
    EXPECT_NE(err.find("restore stopped at address 0x"), std::string::npos) << err;
    // The two numbers must add up to 3584: with 20 bytes written, 3564 still differ. That ties the
    // message both to the simulator's log and to the read-back.
    EXPECT_NE(err.find("(interrupted): " + std::to_string(writes) +
                       " bytes written; the read-back "
                       "shows " +
                       std::to_string(3584 - writes) + " bytes still differ"),
              std::string::npos)
        << err;
    const std::vector<std::string> lines = Lines(ReadText(dir_ / "data/Z9Tool/log/Z9_0A3F.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\tfailed: interrupted at 0x"), std::string::npos) << lines[0];
    // One "address:old>new" per byte written.
    EXPECT_EQ(static_cast<std::size_t>(std::count(lines[0].begin(), lines[0].end(), '>')), writes);
}

// Every write of z9ctl goes into the unit's change record; z9ctl log prints it back.
TEST_F(JobFiles, WritesAreRecordedAndLogPrintsThem) {
    StartSim({"--serial", "0A3F"});
    ASSERT_EQ(CtlOnSim({"job", "load", "3", JobFile("five.z9j", SampleJob(5))}).status, 0);
    ASSERT_EQ(CtlOnSim({"restore", backup_}).status, 0);
    const std::vector<std::string> lines = Lines(ReadText(dir_ / "data/Z9Tool/log/Z9_0A3F.log"));
    ASSERT_GE(lines.size(), 2u);
    // The last record is the restore, whose job column holds "-"; those before it come from the
    // load, which may have made more than one.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_NE(lines[i].find("\t0A3F\t3\tjob load\t"), std::string::npos) << lines[i];
    }
    EXPECT_NE(lines.back().find("\t0A3F\t-\trestore\t"), std::string::npos) << lines.back();

    // As people read it: local time with the zone's name, the job by number and name, each
    // value as the panel shows it; the restore as the job it put back. Job 3 of the sample is
    // "CrNi 1.0 I-Puls", job 5 "Alu 1.2 U-Puls".
    Result r = Ctl({"log"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> shown = Lines(r.out);
    ASSERT_GE(shown.size(), 6u) << r.out;
    const auto headed = [&shown](const std::string& head) {
        return std::find_if(shown.begin(), shown.end(), [&head](const std::string& line) {
            // Recognises a heading by its shape, since the time itself is not known: "YYYY-MM-DD
            // HH:MM:SS" has a hyphen at index 4 and a space at 10, and a space follows at 19. The
            // length is tested first, so the indexes stay inside the line.
            return line.size() > 20 && line[4] == '-' && line[10] == ' ' && line[19] == ' ' &&
                   line.find("+00:00") == std::string::npos && line.ends_with(head);
        });
    };
    const auto load = headed("  S/N 0a3f  Job 3 (Alu 1.2 U-Puls)  Job load");
    ASSERT_NE(load, shown.end()) << r.out;
    EXPECT_EQ(load[1], "  Process: I-Puls \u2192 U-Puls");
    EXPECT_EQ(load[2], "  Job name: CrNi 1.0 I-Puls \u2192 Alu 1.2 U-Puls");
    const auto restore = headed("  S/N 0a3f  Job 3 (CrNi 1.0 I-Puls)  Restore");
    ASSERT_NE(restore, shown.end()) << r.out;
    EXPECT_EQ(restore[1], "  Process: U-Puls \u2192 I-Puls");
    EXPECT_EQ(restore[2], "  Job name: Alu 1.2 U-Puls \u2192 CrNi 1.0 I-Puls");
    // Raw records write a byte as old>new. The readable form uses an arrow character instead, so a
    // single ">" would mean that bytes slipped through.
    EXPECT_EQ(r.out.find(">"), std::string::npos) << "no bytes in the readable form";
    // German, on request.
    r = Ctl({"log", "--lang", "de"});
    EXPECT_NE(r.out.find("  S/N 0a3f  Job 3 (CrNi 1.0 I-Puls)  Wiederherstellung\n  Verfahren: "
                         "U-Puls \u2192 I-Puls\n"),
              std::string::npos)
        << r.out;

    struct Filter {
        std::vector<std::string> args;
        std::size_t records;
    };
    const Filter filters[] = {
        {{"--job", "3"}, lines.size() - 1},        {{"--job", "4"}, 0},
        {{"--unit", "a3f"}, lines.size()},         {{"--unit", "BEEF"}, 0},
        {{"--since", "2000-01-01"}, lines.size()}, {{"--since", "2999-01-01T00:00"}, 0},
    };
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.args[0] + " " + f.args[1]);
        std::vector<std::string> args = {"log", "--json"};
        // The expected counts come from the record file itself: --job 3 leaves out only the
        // restore, which is stored without a job number, and "a3f" finds serial 0A3F without its
        // leading zero and in small letters.
        args.insert(args.end(), f.args.begin(), f.args.end());
        r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto doc = test::JsonReader::Parse(r.out);
        ASSERT_TRUE(doc) << r.out;
        ASSERT_EQ(doc->items.size(), f.records);
        // The written bytes go with the values they belong to; a value that only follows
        // another's bytes (after a process change, every value is listed) carries none.
        std::size_t withBytes = 0;
        for (const test::JsonValue& record : doc->items) {
            EXPECT_EQ(record["serial"].text, "0a3f");
            withBytes += record["bytes"].items.empty() ? 0 : 1;
        }
        EXPECT_EQ(withBytes > 0, f.records > 0);
    }
    // A filter that cannot be understood is a usage error, not an empty result: a date in another
    // notation here, and below it a serial with five digits instead of at most four.
    EXPECT_EQ(Ctl({"log", "--since", "15.12.2026"}).status, 2);
    EXPECT_EQ(Ctl({"log", "--unit", "12345"}).status, 2);
}

// ---- A unit behind a serial device server: ser2net in front of z9sim's pseudo-terminal ----

class NetworkUnit : public JobFiles {
protected:
    void TearDown() override {
        // The server goes first because it serves the simulator's terminal; the simulator is
        // stopped after it by the base class.
        StopServer();
        JobFiles::TearDown();
    }

    void StartServer() {
        // Resolves the link to the terminal's real device name. canonical throws when the path
        // does not exist, so StartSim must have succeeded before.
        pts_ = fs::canonical(link_).string();
        std::string why;
        ASSERT_TRUE(server_.Start(pts_, dir_, &why)) << why;
    }
    // May be called twice in one test: by the test that stops the server in the middle of a
    // restore, and again by TearDown.
    void StopServer() { server_.Stop(); }
    std::string Raw() const { return server_.Raw(); }
    std::string Telnet() const { return server_.Telnet(); }

    std::string pts_;
    test::Ser2net server_;
};

TEST_F(NetworkUnit, RemoteUnitGivesTheLocalResults) {
    StartSim({"--serial", "0A3F", "--firmware", "23"});
    StartServer();
    const Result local = CtlOnSim({"info"});
    ASSERT_EQ(local.status, 0) << local.err;
    sim::Eeprom changed = image_;
    // Offset 30 in the seventh job page, one byte in all, which is why the remote restore below
    // must report exactly 1 byte written.
    changed[(FirstJobPage + 6) * PageSize + 30] ^= 0x5A;
    const std::string changedFile = (dir_ / "changed.z9b").string();
    ASSERT_TRUE(WriteTaggedFile(changedFile, changed.data(), changed.size(), BackupFileTag));
    const std::string job = JobFile("five.z9j", SampleJob(5));

    for (const std::string& url : {Raw(), Telnet()}) {
        SCOPED_TRACE(url);
        Result r = Run({"--port", url, "info"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, local.out);

        const std::string copy = (dir_ / "remote.z9b").string();
        r = Run({"--port", url, "backup", "--force", copy});
        ASSERT_EQ(r.status, 0) << r.err;
        sim::Eeprom read{};
        ASSERT_TRUE(ReadTaggedFile(copy, read.data(), read.size(), BackupFileTag));
        EXPECT_EQ(read, image_);

        r = Run({"--port", url, "restore", changedFile});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(": 1 byte written, verified"), std::string::npos) << r.out;
        // Puts the sample back, so that the job load below starts from known content.
        r = Run({"--port", url, "restore", backup_});
        EXPECT_EQ(r.status, 0) << r.err;

        r = Run({"--port", url, "job", "load", "3", job});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(CtlOnSim({"diff", job, "unit:3"}).status, 0) << "job 3 now holds the file";
        // The second address runs through the same steps and expects its backup to equal the
        // sample image, so the loaded job has to be undone first.
        ASSERT_EQ(CtlOnSim({"restore", backup_}).status, 0);
    }
}

TEST_F(NetworkUnit, Rfc2217SetsTheRemoteLine) {
    StartSim();
    StartServer();
    std::string why;
    // `port` has to stay open until stty has finished, because the server applies the line
    // settings for this connection.
    NetPort port = NetPort::Connect(*ParseNetUrl(Telnet()), &why);
    ASSERT_TRUE(port.IsOpen()) << why;
    // The server's serial port as the system shows it while the connection stands.
    const pid_t stty = Spawn({"/bin/stty", "-a", "-F", pts_}, dir_ / "stty.out", dir_ / "stty.err");
    int status = 0;
    waitpid(stty, &status, 0);
    // The leading space and the replaced line ends put a space before each setting, even the first
    // of a line. A search for " cstopb" then cannot be met by "-cstopb", which means the opposite.
    std::string settings = " " + ReadText(dir_ / "stty.out");
    std::replace(settings.begin(), settings.end(), '\n', ' ');
    for (const char* setting : {"speed 115200 baud", " cs8", " -parenb", " cstopb", " crtscts"}) {
        EXPECT_NE(settings.find(setting), std::string::npos) << setting << " in " << settings;
    }
}

TEST_F(NetworkUnit, KilledServerDuringRestoreIsNoFalseSuccess) {
    StartSim();
    StartServer();
    sim::Eeprom changed = image_;
    for (int i = 0; i < 600; ++i) {
        // Every fifth byte from page 2 on: the last is 512 + 599 * 5 = 3507, inside the 4096. So
        // many single writes leave enough time to stop the server halfway.
        changed[static_cast<std::size_t>(FirstJobPage * PageSize + i * 5)] ^= 0xFF;
    }
    const std::string file = (dir_ / "many.z9b").string();
    ASSERT_TRUE(WriteTaggedFile(file, changed.data(), changed.size(), BackupFileTag));
    // Runs beside the restore because Run blocks this thread. It stops the server after 100
    // writes, or after about 4 s if that number is never reached, so the thread ends in either
    // case.
    std::thread killer([this] {
        // Once the writing is well under way, as when the remote PC's network goes.
        for (int i = 0; i < 400 && Count(Log(), "WREE") < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        StopServer();
    });
    const Result r = Run({"--port", Raw(), "--wait", "1", "restore", file});
    // Joined before any check: an ASSERT that returned while the thread was still joinable would
    // end the whole test program.
    killer.join();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "") << "no success reported";
    const auto at = r.err.find("restore stopped at address 0x");
    ASSERT_NE(at, std::string::npos) << r.err;
    // "restore stopped at address 0x" is 29 characters long, so the four hex digits start right
    // after it: "0A14" gives 2580.
    const unsigned stopped = std::stoul(r.err.substr(at + 29, 4), nullptr, 16);
    // Below the reported address the unit holds the file.
    const std::string now = (dir_ / "now.z9b").string();
    // Reads the unit through its local link, which still works because only the server was
    // stopped.
    ASSERT_EQ(CtlOnSim({"backup", now}).status, 0);
    sim::Eeprom read{};
    ASSERT_TRUE(ReadTaggedFile(now, read.data(), read.size(), BackupFileTag));
    for (unsigned address = 0; address < stopped; ++address) {
        ASSERT_EQ(read[address], changed[address]) << "address " << address;
    }
}

}  // namespace
}  // namespace z9
