// job set and job show --json end to end: z9ctl against z9sim on a pseudo-terminal, and on job
// and backup files.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/files/tagged_file.h"
#include "core/model/job_record.h"
#include "core/sim/sample_image.h"

#include "support/json.h"
#include "support/records.h"
#include "support/sample_jobs.h"
#include "support/spawn.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

namespace fs = std::filesystem;
using test::JsonReader;
using test::JsonValue;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class JobSet : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("Z9_PORT");
        const sim::Eeprom image = sim::SampleImage();
        ASSERT_TRUE(WriteTaggedFile(backup_, image.data(), image.size(), BackupFileTag));
        const JobRecord four = test::SampleJob(3);
        ASSERT_TRUE(WriteTaggedFile(jobFile_, four.data(), four.size(), JobFileTag));
        sim_ = test::Spawn({Z9SIM_PATH, "--link", link_, "--log", (dir_ / "log").string()}, dir_,
                           dir_ / "sim.out", dir_ / "sim.err");
        ASSERT_GT(sim_, 0);
        for (int i = 0; i < 500 && !fs::exists(link_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(fs::exists(link_)) << Slurp(dir_ / "sim.err");
    }
    void TearDown() override { EXPECT_TRUE(test::StopProcess(std::exchange(sim_, -1))); }

    // z9ctl on the simulated unit's port.
    Outcome Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {Z9CTL_PATH, "--port", link_});
        const int status =
            test::ExitStatus(test::Spawn(args, dir_, dir_ / "ctl.out", dir_ / "ctl.err"));
        return {status, Slurp(dir_ / "ctl.out"), Slurp(dir_ / "ctl.err")};
    }

    // How many bytes the unit was asked to write so far.
    int UnitWrites() const {
        std::stringstream log(Slurp(dir_ / "log"));
        int writes = 0;
        for (std::string line; std::getline(log, line);) {
            writes += line.starts_with("WREE") ? 1 : 0;
        }
        return writes;
    }

    test::TempDir temp_;
    const fs::path dir_ = temp_.Path();
    const std::string link_ = (dir_ / "tty").string();
    const std::string backup_ = (dir_ / "unit.z9b").string();
    const std::string jobFile_ = (dir_ / "four.z9j").string();
    pid_t sim_ = -1;
};

// The shown value of `label` [`phase`] in a job show --json document; "?" when missing.
std::string ShownValue(const JsonValue& document, const std::string& label,
                       const std::string& phase = "") {
    for (const JsonValue& row : document["rows"].items) {
        if (row["label"].text == label && row["phase"].text == phase) {
            return row["value"].text;
        }
    }
    return "?";
}

// The same assignments on each kind of target: the changes are printed as diff prints them
// and the target holds them afterwards, as job show --json reads it back.
TEST_F(JobSet, SetsValuesOnAUnitAJobFileAndABackupSlot) {
    struct Case {
        std::string target;
        std::vector<std::string> show;  // job show's operands for the same job
        int job;                        // the job number job show names, 0 for none
    };
    const Case cases[] = {
        {"unit:4", {"unit:4"}, 4},
        {jobFile_, {jobFile_}, 0},
        {backup_ + ":4", {backup_, "--job", "4"}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const Outcome set = Ctl({"job", "set", c.target, "Wire feed 1 [P2]=9", "wasserpumpe=aus",
                                 "Text line 2=Rohr 2mm"});
        ASSERT_EQ(set.status, 0) << set.err;
        EXPECT_TRUE(
            set.out.starts_with("Text line 2: Rohr, Experte -> Rohr 2mm\n"
                                "Water pump: ON -> OFF\n"
                                "Wire feed 1 [P2]: 8.5 -> 9.0 m/min\n"))
            << set.out;
        std::vector<std::string> show = {"job", "show", "--json"};
        show.insert(show.end(), c.show.begin(), c.show.end());
        const Outcome shown = Ctl(show);
        ASSERT_EQ(shown.status, 0) << shown.err;
        const auto document = JsonReader::Parse(shown.out);
        ASSERT_TRUE(document) << shown.out;
        EXPECT_EQ((*document)["job"].number, c.job);
        EXPECT_EQ((*document)["name"].text, "CrNi 1.2 I-Puls");
        EXPECT_EQ((*document)["process"].text, "I-Puls");
        EXPECT_EQ(ShownValue(*document, "Wire feed 1", "P2"), "9.0");
        EXPECT_EQ(ShownValue(*document, "Water pump"), "OFF");
        EXPECT_EQ(ShownValue(*document, "Text line 2"), "Rohr 2mm");
    }
    EXPECT_GT(UnitWrites(), 0);
}

TEST_F(JobSet, ShowJsonDescribesEachRow) {
    const Outcome shown = Ctl({"job", "show", "--json", "unit:4"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const auto document = JsonReader::Parse(shown.out);
    ASSERT_TRUE(document) << shown.out;
    struct Case {
        const char* label;
        const char* phase;
        const char* value;
        const char* unit;
        bool editable;
        bool greyed;
    };
    const Case cases[] = {
        {"Wire feed 1", "Start", "6.0", "m/min", true, false},
        {"Voltage", "P2", "22.2", "V", false, false},
        {"Diameter", "", "1.2", "mm", false, true},
        {"Correction (A)", "P7", "0", "A", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto& rows = (*document)["rows"].items;
        const auto row = std::find_if(rows.begin(), rows.end(), [&c](const JsonValue& r) {
            return r["label"].text == c.label && r["phase"].text == c.phase;
        });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ((*row)["value"].text, c.value);
        EXPECT_EQ((*row)["unit"].text, c.unit);
        EXPECT_EQ((*row)["editable"].flag, c.editable);
        EXPECT_EQ((*row)["greyed"].flag, c.greyed);
    }
}

// Each refusal says why, exits 1 and leaves the unit and the file as they were, also when an
// assignment before it was fine.
TEST_F(JobSet, RefusalsChangeNothing) {
    struct Case {
        const char* job;
        const char* assignment;
        const char* reason;
    };
    const Case cases[] = {
        {"4", "Wire speed=9", "no value is named 'Wire speed' (names: "},
        {"4", "Wire feed 1=9", "'Wire feed 1' names several values: Wire feed 1 [Start], "},
        {"1", "Alarm time=3", "'Alarm time' is not shown in this job"},
        {"4", "Voltage [P2]=20", "'Voltage [P2]' cannot be changed in this job"},
        {"4", "Wire feed 1 [P2]=30", "'Wire feed 1 [P2]': 25.0 is the maximum"},
        {"4", "Job name=Stahl \xe2\x86\x92 CrNi",
         "'Job name': '\xe2\x86\x92' cannot be stored in the Z9"},
        {"4", "Gas=Helium", "'Gas': no choice 'Helium' (choices: 99.999Ar, "},
    };
    const std::string before = Slurp(backup_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        for (const std::string& target : {std::string("unit:") + c.job, backup_ + ":" + c.job}) {
            const Outcome set = Ctl({"job", "set", target, "Burn back=2.0", c.assignment});
            EXPECT_EQ(set.status, 1);
            EXPECT_EQ(set.out, "");
            EXPECT_NE(set.err.find(std::string("z9ctl: ") + c.reason), std::string::npos)
                << set.err;
            EXPECT_NE(set.err.find("; nothing was written"), std::string::npos) << set.err;
        }
    }
    EXPECT_EQ(UnitWrites(), 0);
    EXPECT_EQ(Slurp(backup_), before);
    EXPECT_EQ(Ctl({"job", "set", "unit:4", "Burn back"}).status, 2) << "not NAME=VALUE";
}

// A gas change runs the rules that follow it (other bytes change with it); --dry-run shows
// the same changes and writes nothing; --json carries them.
TEST_F(JobSet, SideEffectsDryRunAndJson) {
    const std::string fileBefore = Slurp(jobFile_);
    for (const std::string& target : {std::string("unit:4"), jobFile_}) {
        const Outcome dry = Ctl({"job", "set", "--dry-run", target, "Gas=Ar>9%CO2"});
        ASSERT_EQ(dry.status, 0) << dry.err;
        EXPECT_TRUE(dry.out.starts_with("Gas: Ar+O+CO2 -> Ar>9%CO2\nbyte ")) << dry.out;
    }
    EXPECT_EQ(UnitWrites(), 0);
    EXPECT_EQ(Slurp(jobFile_), fileBefore);

    const Outcome set = Ctl({"job", "set", "--json", "unit:4", "Gas=Ar>9%CO2"});
    ASSERT_EQ(set.status, 0) << set.err;
    const auto document = JsonReader::Parse(set.out);
    ASSERT_TRUE(document) << set.out;
    EXPECT_EQ((*document)["target"].text, "unit:4");
    EXPECT_FALSE((*document)["dryRun"].flag);
    const auto& changes = (*document)["changes"].items;
    ASSERT_GT(changes.size(), 1u);
    EXPECT_EQ(changes[0]["kind"].text, "value");
    EXPECT_EQ(changes[0]["label"].text, "Gas");
    EXPECT_EQ(changes[0]["b"].text, "Ar>9%CO2");
    EXPECT_EQ(changes[1]["kind"].text, "byte");
    EXPECT_EQ((*document)["written"].number, UnitWrites());
    EXPECT_GT(UnitWrites(), static_cast<int>(changes.size()) - 1);
}

// A number beyond the range takes the nearest end with --clamp; one between steps is rounded
// as the editor rounds; both are said.
TEST_F(JobSet, ClampAndRoundingAreSaid) {
    struct Case {
        const char* value;
        bool clamp;
        const char* line;
        const char* said;
    };
    const Case cases[] = {
        {"30", true, "Wire feed 1 [P2]: 8.5 -> 25.0 m/min\n", "30 is above the maximum: 25.0 set"},
        {"8.55", false, "Wire feed 1 [P2]: 8.5 -> 8.6 m/min\n", "8.55 rounded to 8.6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<std::string> args = {"job", "set", jobFile_,
                                         std::string("Wire feed 1 [P2]=") + c.value};
        if (c.clamp) {
            args.push_back("--clamp");
        }
        args.push_back("--dry-run");
        const Outcome set = Ctl(args);
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_TRUE(set.out.starts_with(c.line)) << set.out;
        EXPECT_NE(set.err.find(c.said), std::string::npos) << set.err;
    }
}

// ---- slot operations, a load of some values, a restore of some jobs ----

class SlotsAndChoices : public JobSet {
protected:
    sim::Eeprom Unit() {
        const std::string path = (dir_ / "now.z9b").string();
        const Outcome backup = Ctl({"backup", "--force", path});
        EXPECT_EQ(backup.status, 0) << backup.err;
        sim::Eeprom image{};
        EXPECT_TRUE(ReadTaggedFile(path, image.data(), image.size(), BackupFileTag));
        return image;
    }
    static void SetSlot(sim::Eeprom& image, int job, const JobRecord& record) {
        std::copy(record.begin(), record.end(),
                  image.begin() + (job - 1 + FirstJobPage) * PageSize);
    }
};

TEST_F(SlotsAndChoices, CopySwapAndClearWriteTheSlotsAsJobLoads) {
    EXPECT_EQ(Ctl({"job", "copy", "4"}).status, 2);
    EXPECT_EQ(Ctl({"job", "clear", "15"}).status, 2);
    const Outcome dry = Ctl({"job", "copy", "--dry-run", "4", "9"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(
        dry.out.starts_with("job 9: would change:\n  process: MIG/MAGm -> I-Puls\n"
                            "  Job name: Tandem 1.2 MAG -> CrNi 1.2 I-Puls\n"))
        << dry.out;
    EXPECT_EQ(UnitWrites(), 0);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"job", "copy", "4", "9"},
          {"job", "swap", "1", "2"},
          {"job", "clear", "3"}}) {
        const Outcome done = Ctl(command);
        ASSERT_EQ(done.status, 0) << done.err;
    }
    sim::Eeprom expected = sim::SampleImage();
    SetSlot(expected, 9, test::SampleJob(3));
    SetSlot(expected, 1, test::SampleJob(1));
    SetSlot(expected, 2, test::SampleJob(0));
    SetSlot(expected, 3, test::BlankRecordAfterRules());
    EXPECT_TRUE(Unit() == expected);
}

// Three values differ; --only takes two of them, in English or German, and nothing else.
TEST_F(SlotsAndChoices, LoadOnlyTheNamedValues) {
    ASSERT_EQ(Ctl({"job", "set", jobFile_, "Wire feed 1 [P2]=9", "wasserpumpe=aus",
                   "Text line 2=Rohr 2mm"})
                  .status,
              0);
    const Outcome unknown = Ctl({"job", "load", "4", jobFile_, "--only", "Gas"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("--only 'Gas': no value of that name differs (differing: "),
              std::string::npos)
        << unknown.err;
    EXPECT_EQ(UnitWrites(), 0);
    const Outcome load =
        Ctl({"job", "load", "4", jobFile_, "--only", "Wire feed 1 [P2]", "--only", "Wasserpumpe"});
    ASSERT_EQ(load.status, 0) << load.err;
    const Outcome shown = Ctl({"job", "show", "--json", "unit:4"});
    const auto document = JsonReader::Parse(shown.out);
    ASSERT_TRUE(document) << shown.out;
    EXPECT_EQ(ShownValue(*document, "Wire feed 1", "P2"), "9.0");
    EXPECT_EQ(ShownValue(*document, "Water pump"), "OFF");
    EXPECT_EQ(ShownValue(*document, "Text line 2"), "Rohr, Experte");
    EXPECT_EQ(UnitWrites(), 2);  // the wire speed's byte and the pump's
}

// --jobs restores only those jobs: the unit's other jobs keep what they hold.
TEST_F(SlotsAndChoices, RestoreOnlyTheNamedJobs) {
    for (const char* job : {"2", "7"}) {
        ASSERT_EQ(Ctl({"job", "clear", job}).status, 0);
    }
    EXPECT_EQ(Ctl({"restore", "--jobs", "2,x", backup_}).status, 2);
    const Outcome restore = Ctl({"restore", "--jobs", "2,5", backup_});  // 5 holds the file's
    ASSERT_EQ(restore.status, 0) << restore.err;
    sim::Eeprom expected = sim::SampleImage();
    SetSlot(expected, 7, test::BlankRecordAfterRules());
    EXPECT_TRUE(Unit() == expected);
}

}  // namespace
}  // namespace z9
