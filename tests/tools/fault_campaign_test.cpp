// A fault campaign: the unit session and the z9ctl programs against simulated units on real
// pseudo-terminals that lose, damage and delay answers, forget writes, and are unplugged in the
// middle of a write-back, backup or restore, coming back as the same unit, as another unit or not
// at all. Every run is drawn from a seed, and afterwards the rules that keep the user's data safe
// are checked against what each unit received and holds. The seeds are fixed so that a failure
// can be replayed; Z9_CAMPAIGN_SEEDS ("1-200" or "4,17,99") runs other ones by hand.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/files/tagged_file.h"
#include "core/model/panel_model.h"
#include "core/session/cause_texts.h"
#include "core/session/unit_session.h"
#include "core/sim/pty_server.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/sample_jobs.h"
#include "support/spawn.h"
#include "support/temp_dir.h"

extern char** environ;

namespace z9 {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint32_t> CampaignSeeds() {
    const char* text = std::getenv("Z9_CAMPAIGN_SEEDS");
    if (text == nullptr || *text == '\0') {
        return {1, 2, 3};
    }
    std::vector<std::uint32_t> seeds;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        unsigned first = 0;
        unsigned last = 0;
        const int fields = std::sscanf(item.c_str(), "%u-%u", &first, &last);
        for (unsigned seed = first; fields >= 1 && seed <= (fields == 2 ? last : first); ++seed) {
            seeds.push_back(seed);
        }
    }
    return seeds;
}

// What answers once the cable has been pulled.
enum class Replug { NoUnplug, SameUnit, OtherUnit, NeverBack };

std::string ReplugName(Replug replug) {
    constexpr const char* names[] = {"NoUnplug", "SameUnit", "OtherUnit", "NeverBack"};
    return names[static_cast<int>(replug)];
}

using Param = std::tuple<Replug, std::uint32_t>;

std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
    return ReplugName(std::get<0>(info.param)) + "_seed" + std::to_string(std::get<1>(info.param));
}

const auto Params = ::testing::Combine(
    ::testing::Values(Replug::NoUnplug, Replug::SameUnit, Replug::OtherUnit, Replug::NeverBack),
    ::testing::ValuesIn(CampaignSeeds()));

// Long enough that the unit is not back before the run ends.
constexpr unsigned NeverMs = 600'000;

int Draw(std::mt19937& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

using test::JobOf;

// A write as the unit logged it.
struct LoggedWrite {
    unsigned address = 0;
    unsigned value = 0;
    bool kept = true;  // false: confirmed but not stored
};

std::optional<LoggedWrite> ParseWrite(const std::string& line) {
    LoggedWrite write;
    if (std::sscanf(line.c_str(), "WREE %4X %2X", &write.address, &write.value) != 2) {
        return std::nullopt;
    }
    write.kept = line.find("!forget") == std::string::npos;
    return write;
}

// ---- The unit session on the real serial port

enum class Fault { Drop, Corrupt, Late, Forget, Delay };
// Command number (page reads and byte writes, counted from 1) -> what that command suffers.
using FaultPlan = std::map<unsigned, Fault>;

FaultPlan DrawFaults(std::mt19937& rng, int events, int commands) {
    FaultPlan plan;
    for (int i = 0; i < events; ++i) {
        plan[static_cast<unsigned>(Draw(rng, 1, std::max(commands, 1)))] =
            static_cast<Fault>(Draw(rng, 0, 4));
    }
    return plan;
}

std::string Describe(const FaultPlan& plan) {
    constexpr const char* names[] = {"drop", "corrupt", "late", "forget", "delay"};
    std::string text;
    for (const auto& [command, fault] : plan) {
        text += (text.empty() ? "" : ", ") + std::to_string(command) + ":" +
                names[static_cast<int>(fault)];
    }
    return "{" + text + "}";
}

int Forgets(const FaultPlan& plan) {
    return static_cast<int>(std::count_if(
        plan.begin(), plan.end(), [](const auto& entry) { return entry.second == Fault::Forget; }));
}

// What a unit received, with the serial number of the unit the panel being written back came
// from (-1: none).
struct Received {
    std::string line;
    int panelFrom = -1;
};

// A simulated unit that follows a fault plan: after each command it arms the faults of the next
// one, so every planned fault hits exactly the command it names. Identify is spared (Pause and
// Resume around each connection attempt): a lost identify answer only costs the client its 6 s
// time-out. The plan is armed on the server's thread, and from the test's thread only while the
// client has no request on the line.
class ScriptedUnit {
public:
    ScriptedUnit(const sim::Eeprom& image, std::uint16_t serial, FaultPlan plan,
                 const std::atomic<int>& panelFrom)
        : unit_(image), original_(image), plan_(std::move(plan)), panelFrom_(panelFrom) {
        unit_.SetIdentity({23, serial, UnitKind});
        unit_.OnCommand([this](const std::string& line) { OnCommand(line); });
        Arm();
    }

    sim::SimUnit& Unit() { return unit_; }
    std::uint16_t Serial() const { return unit_.Identity().serial; }
    const sim::Eeprom& Original() const { return original_; }
    const FaultPlan& Plan() const { return plan_; }
    // Right after its command `after`, the unit sets the byte at `address` by itself (its own
    // panel, another program). Call before the unit is served; once for each such change.
    void ChangeByItself(unsigned after, unsigned address, std::uint8_t value) {
        ownChanges_.push_back({after, address, value});
    }
    // Read these three only once the unit's server has stopped.
    // Whether the unit has set `address` to `value` by itself.
    bool ChangedByItself(unsigned address, std::uint8_t value) const {
        return std::any_of(ownChanges_.begin(), ownChanges_.end(), [&](const OwnChange& c) {
            return c.done && c.address == address && c.value == value;
        });
    }
    const sim::Eeprom& Memory() const { return unit_.Memory(); }
    const std::vector<Received>& Log() const { return log_; }

    void Pause() {
        std::lock_guard lock(mutex_);
        paused_ = true;
        Arm();
    }
    void Resume() {
        std::lock_guard lock(mutex_);
        paused_ = false;
        Arm();
    }

private:
    void OnCommand(const std::string& line) {
        std::lock_guard lock(mutex_);
        log_.push_back({line, panelFrom_.load()});
        if (!line.starts_with("INFO")) {
            ++commands_;
        }
        for (OwnChange& change : ownChanges_) {
            if (commands_ == change.after && !change.done) {
                unit_.Memory()[change.address] = change.value;
                change.done = true;
            }
        }
        Arm();
    }
    void Arm() {
        sim::Faults next;
        // The protocol's own identify (making sure of the line after a retry) is not one of
        // the planned commands: the fault waits for the next read or write.
        next.spareIdentify = true;
        const auto planned = plan_.find(commands_ + 1);
        if (!paused_ && planned != plan_.end()) {
            // A period of 1 hits whichever command comes next.
            switch (planned->second) {
                case Fault::Drop:
                    next.dropEvery = 1;
                    break;
                case Fault::Corrupt:
                    next.corruptEvery = 1;
                    break;
                case Fault::Late:
                    next.lateByteEvery = 1;
                    break;
                case Fault::Forget:
                    next.forgetEvery = 1;
                    break;
                case Fault::Delay:
                    // Late beyond the time-out by a different amount for each command.
                    next.delayEvery = 1;
                    next.delayMs = 300 + 150 * (commands_ % 3);
                    break;
            }
        }
        unit_.SetFaults(next);
    }

    sim::SimUnit unit_;
    const sim::Eeprom original_;
    const FaultPlan plan_;
    const std::atomic<int>& panelFrom_;
    std::mutex mutex_;
    unsigned commands_ = 0;
    bool paused_ = false;
    std::vector<Received> log_;
    struct OwnChange {
        unsigned after;
        unsigned address;
        std::uint8_t value;
        bool done = false;
    };
    std::vector<OwnChange> ownChanges_;
};

// Unit A, connected first, and unit B, another serial number whose every page differs from A's
// (its job slots hold A's jobs in reverse order), on one link path. A is served from the start,
// unplugged after a drawn number of commands if the run has an unplug; B is plugged in by the
// reconnect strategy once A's link is gone, when the run says another unit comes back.
class SessionCampaign : public ::testing::TestWithParam<Param> {
protected:
    // An operation that did not run to its end: another unit answered (the tab then shows that
    // unit's job `job`) or none came back.
    void ExpectEndedWithoutTheUnit(SessionOutcome outcome, int job) {
        if (outcome == SessionOutcome::DifferentUnit) {
            EXPECT_EQ(replug_, Replug::OtherUnit);
            EXPECT_EQ(session_->Identity().serial, b_->Serial());
            ASSERT_NE(session_->Panel(), nullptr);
            EXPECT_EQ(session_->Panel()->Record(), JobOf(b_->Original(), job))
                << "the tab shows the new unit's job";
        } else if (outcome == SessionOutcome::GaveUp) {
            EXPECT_EQ(replug_, Replug::NeverBack);
            EXPECT_FALSE(session_->IsConnected());
        } else {
            ADD_FAILURE() << SessionOutcomeText(outcome);
        }
    }

    static constexpr auto ReconnectInterval = std::chrono::milliseconds(50);
    // How long the strategy waits for a unit: a unit that comes back is waited for beyond its
    // drawn replug delay with a margin that no slow (sanitizer) run uses up; one that never
    // comes back is given up on after a second.
    std::chrono::milliseconds ReconnectWindow() const {
        constexpr unsigned MarginMs = 10'000;
        switch (replug_) {
            case Replug::NeverBack:
                return std::chrono::milliseconds(1000);
            case Replug::SameUnit:
                return std::chrono::milliseconds(replugMs_ + MarginMs);
            default:
                return std::chrono::milliseconds(MarginMs);
        }
    }
    static constexpr int MaxPasses = 8;

    SessionCampaign() : replug_(std::get<0>(GetParam())), rng_(std::get<1>(GetParam())) {
        imageA_ = sim::SampleImage();
        imageB_ = imageA_;
        for (int job = 0; job < JobCount; ++job) {
            const JobRecord record = JobOf(imageA_, JobCount - 1 - job);
            std::copy(record.begin(), record.end(),
                      imageB_.begin() + (job + FirstJobPage) * PageSize);
        }
        for (int address = 0; address < FirstJobPage * PageSize; ++address) {
            imageB_[address] ^= 0xA5;
        }
    }

    void SetUp() override {
        for (int page = 0; page < EepromPages; ++page) {
            ASSERT_FALSE(std::equal(imageA_.begin() + page * PageSize,
                                    imageA_.begin() + (page + 1) * PageSize,
                                    imageB_.begin() + page * PageSize))
                << "page " << page << " must tell the units apart";
        }
    }

    void TearDown() override {
        session_.reset();
        Finish();
    }

    // Serves A with faults on about `commands` reads and writes (and B with a few of its own),
    // pulls A's cable after a drawn number of commands unless the run has no unplug, and opens
    // the session on A.
    void Start(int commands, const std::function<void(ScriptedUnit& a)>& prepare = {}) {
        const int eventsA = Draw(rng_, 0, 3);
        FaultPlan planA = DrawFaults(rng_, eventsA, commands);
        const int eventsB = Draw(rng_, 0, 2);
        FaultPlan planB = DrawFaults(rng_, eventsB, commands);
        a_ = std::make_unique<ScriptedUnit>(imageA_, 0x0A3F, std::move(planA), panelFrom_);
        b_ = std::make_unique<ScriptedUnit>(imageB_, 0x0B00, std::move(planB), panelFrom_);
        if (prepare) {
            prepare(*a_);
        }
        sim::PtyOptions options;
        options.linkPath = link_;
        options.baud = 0;
        if (replug_ != Replug::NoUnplug) {
            // Counted by the unit with the identify: 1 unplugs right after it. One in four
            // pulls the cable before the operation proper has started.
            const int last = Draw(rng_, 0, 3) == 0 ? 3 : commands + 1;
            options.unplugAfter = static_cast<unsigned>(Draw(rng_, 1, last));
            options.replugMs =
                replug_ == Replug::SameUnit ? static_cast<unsigned>(Draw(rng_, 30, 300)) : NeverMs;
        }
        unplugAfter_ = options.unplugAfter;
        replugMs_ = options.replugMs;
        serverA_ = std::make_unique<sim::ServerThread>(a_->Unit(), options);
        ASSERT_TRUE(serverA_->Started()) << serverA_->StartError();
        auto connection = Connect();
        ASSERT_TRUE(connection.has_value());
        answered_.clear();
        session_ = std::make_unique<UnitSession>(std::move(*connection), [this] {
            auto next = Connect();
            answered_.push_back(next ? next->identity.serial : -1);
            return next;
        });
    }

    // The reconnect strategy: reopen the link every 50 ms within the reconnect window.
    std::optional<Connection> Connect() {
        const auto deadline = std::chrono::steady_clock::now() + ReconnectWindow();
        for (int attempt = 0; attempt == 0 || std::chrono::steady_clock::now() < deadline;
             ++attempt) {
            if (attempt > 0) {
                std::this_thread::sleep_for(ReconnectInterval);
            }
            if (replug_ == Replug::OtherUnit && serverB_ == nullptr &&
                !fs::is_symlink(fs::symlink_status(link_))) {
                sim::PtyOptions options;
                options.linkPath = link_;
                options.baud = 0;
                serverB_ = std::make_unique<sim::ServerThread>(b_->Unit(), options);
                if (!serverB_->Started()) {
                    ADD_FAILURE() << serverB_->StartError();
                    return std::nullopt;
                }
            }
            a_->Pause();
            b_->Pause();
            PortSearch<Connection> search = OpenSerialConnection(link_);
            a_->Resume();
            b_->Resume();
            if (search.found) {
                return std::move(search.found);
            }
        }
        return std::nullopt;
    }

    // Stops the servers: from here on the units' memories and logs may be read.
    void Finish() {
        serverB_.reset();
        serverA_.reset();
    }

    std::string Description() const {
        std::string text = "seed " + std::to_string(std::get<1>(GetParam())) + ", " +
                           ReplugName(replug_) + ", faults A " + Describe(a_->Plan()) + " B " +
                           Describe(b_->Plan());
        if (unplugAfter_ != 0) {
            text += ", unplug after " + std::to_string(unplugAfter_) + " commands";
            if (replug_ == Replug::SameUnit) {
                text += ", back after " + std::to_string(replugMs_) + " ms";
            }
        }
        text += ", reconnects answered by:";
        for (const int serial : answered_) {
            char hex[8];
            std::snprintf(hex, sizeof hex, " %04X", serial & 0xFFFF);
            text += serial < 0 ? std::string(" none") : hex;
        }
        return text;
    }

    std::vector<ScriptedUnit*> Units() { return {a_.get(), b_.get()}; }
    ScriptedUnit* UnitWithSerial(int serial) {
        for (ScriptedUnit* unit : Units()) {
            if (unit->Serial() == serial) {
                return unit;
            }
        }
        return nullptr;
    }

    const Replug replug_;
    std::mt19937 rng_;
    sim::Eeprom imageA_{};
    sim::Eeprom imageB_{};
    test::TempDir temp_;
    const std::string link_ = temp_ / "tty";
    std::atomic<int> panelFrom_{-1};
    std::unique_ptr<ScriptedUnit> a_;
    std::unique_ptr<ScriptedUnit> b_;
    std::unique_ptr<sim::ServerThread> serverA_;
    std::unique_ptr<sim::ServerThread> serverB_;
    std::unique_ptr<UnitSession> session_;
    std::vector<int> answered_;
    unsigned unplugAfter_ = 0;
    unsigned replugMs_ = 0;
};

// A job file's record is put into the panel as an edit and written back, pass after pass, until a
// pass finds nothing left to write or the unit is lost or replaced. Meanwhile unit A changes a
// byte of the job's texts by itself (right after the show's read, or after the pass's first
// command), and one of another job's: no pass writes a byte the user did not change, and the
// unit keeps its own bytes.
TEST_P(SessionCampaign, WriteBack) {
    const int job = Draw(rng_, 0, JobCount - 1);
    const int source = (job + Draw(rng_, 1, JobCount - 1)) % JobCount;
    const JobRecord loaded = JobOf(imageA_, source);
    const JobRecord before = JobOf(imageA_, job);
    const auto differing = std::inner_product(before.begin(), before.end(), loaded.begin(), 0,
                                              std::plus<>(), std::not_equal_to<>());
    // A text byte the load leaves alone, if any.
    std::vector<int> untouched;
    for (int offset = job::TextLine1; offset < JobRecordSize; ++offset) {
        if (before[static_cast<std::size_t>(offset)] == loaded[static_cast<std::size_t>(offset)]) {
            untouched.push_back(offset);
        }
    }
    const int ownOffset =
        untouched.empty()
            ? -1
            : untouched[static_cast<std::size_t>(Draw(rng_, 0, int(untouched.size()) - 1))];
    const auto ownValue = static_cast<std::uint8_t>(
        ownOffset < 0 ? 0 : before[static_cast<std::size_t>(ownOffset)] ^ 0x20);
    const auto ownAfter = static_cast<unsigned>(Draw(rng_, 1, 2));
    const int otherJob = (job + Draw(rng_, 1, JobCount - 1)) % JobCount;
    const unsigned otherAddress = JobByteAddress(otherJob, Draw(rng_, 0, JobRecordSize - 1));
    const auto otherValue = static_cast<std::uint8_t>(imageA_[otherAddress] ^ 0x01);
    const auto otherAfter = static_cast<unsigned>(Draw(rng_, 1, 3));
    ASSERT_NO_FATAL_FAILURE(Start(2 + differing, [&](ScriptedUnit& a) {
        if (ownOffset >= 0) {
            a.ChangeByItself(ownAfter, JobByteAddress(job, ownOffset), ownValue);
        }
        a.ChangeByItself(otherAfter, otherAddress, otherValue);
    }));

    const ShowResult shown = session_->ShowSelectedJob(job);
    JobRecord panel{};
    std::array<bool, JobRecordSize> mine{};
    std::vector<WriteBackResult> passes;
    if (shown.outcome == SessionOutcome::Done) {
        panelFrom_ = session_->Identity().serial;
        const JobRecord base = session_->UnitPage();
        ASSERT_TRUE(session_->SetJob(loaded, OperationEdit));
        panel = session_->Panel()->Record();
        for (std::size_t offset = 0; offset < JobRecordSize; ++offset) {
            mine[offset] = panel[offset] != base[offset];
        }
        do {
            passes.push_back(session_->WriteBackJob());
        } while (passes.back().outcome == SessionOutcome::Done &&
                 (passes.back().written > 0 || passes.back().skipped > 0) &&
                 static_cast<int>(passes.size()) < MaxPasses);
    }
    const int writtenFrom = panelFrom_;
    Finish();
    SCOPED_TRACE(Description() + ", own change after command " + std::to_string(ownAfter) +
                 " at offset " + std::to_string(ownOffset) + ", of job " +
                 std::to_string(otherJob + 1) + " after command " + std::to_string(otherAfter) +
                 " at address " + std::to_string(otherAddress));

    // Every unit holds its own bytes, or those of a panel that was read from it, written only
    // where the user changed them.
    for (ScriptedUnit* unit : Units()) {
        SCOPED_TRACE("unit " + std::to_string(unit->Serial()));
        const bool panelFromHere = unit->Serial() == writtenFrom;
        for (const Received& received : unit->Log()) {
            const auto write = ParseWrite(received.line);
            if (!write) {
                continue;
            }
            EXPECT_EQ(received.panelFrom, unit->Serial())
                << received.line << ": a byte of another unit's job";
            const int offset =
                static_cast<int>(write->address) - static_cast<int>(JobByteAddress(job, 0));
            ASSERT_TRUE(offset >= 0 && offset < JobRecordSize) << received.line;
            EXPECT_EQ(write->value, panel[offset]) << received.line;
            EXPECT_TRUE(mine[static_cast<std::size_t>(offset)])
                << received.line << ": a byte the user did not change";
        }
        for (int address = 0; address < EepromSize; ++address) {
            const auto offset = address - static_cast<int>(JobByteAddress(job, 0));
            const std::uint8_t now = unit->Memory()[address];
            const bool ownByte = now == unit->Original()[address] ||
                                 unit->ChangedByItself(static_cast<unsigned>(address), now);
            const bool panelByte =
                panelFromHere && offset >= 0 && offset < JobRecordSize && now == panel[offset];
            EXPECT_TRUE(ownByte || panelByte) << "address " << address;
        }
    }

    if (shown.outcome != SessionOutcome::Done) {
        // The show reconnects until any unit answers.
        EXPECT_EQ(shown.outcome, SessionOutcome::GaveUp);
        EXPECT_EQ(replug_, Replug::NeverBack);
        return;
    }
    ScriptedUnit* owner = UnitWithSerial(writtenFrom);
    ASSERT_NE(owner, nullptr);
    // What the unit should hold: the panel's bytes, and its own change (unless the show's read,
    // retried, already found it there: then the edit put the loaded byte over it).
    JobRecord expected = panel;
    if (ownOffset >= 0 && owner->ChangedByItself(JobByteAddress(job, ownOffset), ownValue) &&
        !mine[static_cast<std::size_t>(ownOffset)]) {
        expected[static_cast<std::size_t>(ownOffset)] = ownValue;
    }
    const WriteBackResult& last = passes.back();
    switch (last.outcome) {
        case SessionOutcome::Done:
            // The pass has just read the page and found nothing to write; the panel has taken
            // the unit's own byte.
            EXPECT_EQ(last.written, 0) << "still writing after " << MaxPasses << " passes";
            EXPECT_EQ(last.skipped, 0);
            EXPECT_EQ(JobOf(owner->Memory(), job), expected);
            ASSERT_NE(session_->Panel(), nullptr);
            EXPECT_EQ(session_->Panel()->Record(), expected);
            break;
        case SessionOutcome::VerifyFailed: {
            // Only a byte forgotten twice survives the confirmation read and the second round;
            // the count is what the unit really lacks.
            EXPECT_GE(Forgets(owner->Plan()), 2);
            const JobRecord onUnit = JobOf(owner->Memory(), job);
            const auto differing =
                std::inner_product(onUnit.begin(), onUnit.end(), expected.begin(), 0, std::plus<>(),
                                   std::not_equal_to<>());
            EXPECT_EQ(last.mismatched, differing);
            break;
        }
        default:
            ExpectEndedWithoutTheUnit(last.outcome, job);
    }
    if (replug_ == Replug::NoUnplug && Forgets(owner->Plan()) < 2) {
        // Lost, damaged, late and forgotten single answers are what retries, the resync and the
        // confirmation read are for: the load must succeed.
        EXPECT_EQ(last.outcome, SessionOutcome::Done) << SessionOutcomeText(last.outcome);
    }
}

// A job is shown, then the whole EEPROM is read.
TEST_P(SessionCampaign, Backup) {
    const int job = Draw(rng_, 0, JobCount - 1);
    ASSERT_NO_FATAL_FAILURE(Start(1 + EepromPages));
    const ShowResult shown = session_->ShowSelectedJob(job);
    BackupResult backup;
    if (shown.outcome == SessionOutcome::Done) {
        backup = session_->Backup();
    }
    Finish();
    SCOPED_TRACE(Description());

    for (ScriptedUnit* unit : Units()) {
        EXPECT_EQ(unit->Memory(), unit->Original()) << "a backup writes nothing";
    }
    if (shown.outcome != SessionOutcome::Done) {
        EXPECT_EQ(shown.outcome, SessionOutcome::GaveUp);
        EXPECT_EQ(replug_, Replug::NeverBack);
        return;
    }
    switch (backup.outcome) {
        case SessionOutcome::Done: {
            // All 16 pages of one unit, the one the session is connected to.
            const bool fromA = backup.image == a_->Original();
            const bool fromB = backup.image == b_->Original();
            ASSERT_TRUE(fromA || fromB) << "the image is not one unit's EEPROM";
            EXPECT_EQ(session_->Identity().serial, fromA ? a_->Serial() : b_->Serial());
            break;
        }
        default:
            ExpectEndedWithoutTheUnit(backup.outcome, job);
    }
}

// A backup that differs from A in a few dozen bytes across all pages is restored into A.
TEST_P(SessionCampaign, Restore) {
    EepromImage file = imageA_;
    const int changes = Draw(rng_, 20, 60);
    for (int i = 0; i < changes; ++i) {
        file[Draw(rng_, 0, EepromSize - 1)] ^= static_cast<std::uint8_t>(Draw(rng_, 1, 255));
    }
    const auto differing = std::inner_product(file.begin(), file.end(), imageA_.begin(), 0,
                                              std::plus<>(), std::not_equal_to<>());
    ASSERT_NO_FATAL_FAILURE(Start(EepromPages + differing));
    const RestoreResult result = session_->Restore(file);
    Finish();
    SCOPED_TRACE(Description());

    EXPECT_TRUE(b_->Log().empty()) << "a restore never reconnects, so no other unit hears of it";
    // The unit confirms a forgotten byte: the restore's read-back finds it, and then the restore
    // is not reported done.
    std::set<unsigned> forgotten;
    for (const Received& received : a_->Log()) {
        if (const auto write = ParseWrite(received.line)) {
            EXPECT_EQ(write->value, file[write->address]) << received.line;
            if (!write->kept) {
                forgotten.insert(write->address);
            }
        }
    }
    const auto& memory = a_->Memory();
    const auto& original = a_->Original();
    const bool wroteAll =
        result.outcome == SessionOutcome::Done || result.outcome == SessionOutcome::VerifyFailed;
    const int end = wroteAll                                        ? EepromSize
                    : result.outcome == SessionOutcome::WriteFailed ? result.failedAddress
                                                                    : 0;
    for (int address = 0; address < EepromSize; ++address) {
        const auto at = static_cast<std::size_t>(address);
        const bool forgot = result.outcome != SessionOutcome::Done &&
                            forgotten.count(address) != 0 && memory[at] == original[at];
        const bool restored = memory[at] == file[at] || forgot;
        if (address < end) {
            EXPECT_TRUE(restored) << "address " << address << " below the end of the restore";
        } else if (address == end && result.outcome == SessionOutcome::WriteFailed) {
            // The failed write may have been stored with only its answer lost.
            EXPECT_TRUE(restored || memory[at] == original[at]) << "address " << address;
            EXPECT_NE(file[at], original[at]) << "only a differing byte is written";
        } else {
            EXPECT_EQ(memory[at], original[at]) << "address " << address << " beyond the restore";
        }
    }
    EXPECT_TRUE(result.outcome == SessionOutcome::Done ||
                result.outcome == SessionOutcome::WriteFailed ||
                result.outcome == SessionOutcome::ReadFailed ||
                result.outcome == SessionOutcome::VerifyFailed)
        << SessionOutcomeText(result.outcome);
    if (result.outcome == SessionOutcome::Done) {
        EXPECT_TRUE(std::equal(memory.begin(), memory.end(), file.begin()))
            << "a restore reported done leaves the unit equal to the file";
    }
    for (int address = 0; address < EepromSize; ++address) {
        const auto at = static_cast<std::size_t>(address);
        EXPECT_TRUE(memory[at] == original[at] || memory[at] == file[at])
            << "address " << address << " is neither the unit's old byte nor the file's";
    }
    // One retry absorbs any single lost, damaged or late answer: unless two planned faults hit
    // a command and its retry, or a write was forgotten, the restore must succeed.
    bool twoInARow = false;
    for (const auto& [command, fault] : a_->Plan()) {
        twoInARow |= a_->Plan().count(command + 1) != 0;
    }
    if (replug_ == Replug::NoUnplug && !twoInARow && Forgets(a_->Plan()) == 0) {
        EXPECT_EQ(result.outcome, SessionOutcome::Done) << SessionOutcomeText(result.outcome);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SessionCampaign, Params, ParamName);

// ---- z9ctl processes against z9sim

struct CtlRun {
    int status = -1;  // -1: did not exit normally
    std::string err;
    std::size_t logEnd = 0;  // the simulator's log lines once it had ended
};

std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FileLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool EndsWith(std::string name, const std::string& extension) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.ends_with(extension);
}

// Standard output is not looked at; standard error goes to dir/err.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& dir) {
    return test::Spawn(args, dir, "/dev/null", dir / "err");
}

// z9sim with periodic faults and at most one unplug, and z9ctl run against it in turn: a
// backup over an existing file, a job save over an existing file, a restore with read-back, and
// a job load into one slot.
class CtlCampaign : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        unsetenv("Z9_PORT");
        fs::create_directory(dir_ / "sim");
    }
    void TearDown() override { StopSim(); }

    void StartSim(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {Z9SIM_PATH, "--link", link_,   "--baud",     "0",
                                         "--eeprom", eeprom_,  "--log", log_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        sim_ = Spawn(args, dir_ / "sim");
        ASSERT_GT(sim_, 0);
        for (int i = 0; i < 1000 && !fs::exists(link_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto err = FileBytes(dir_ / "sim" / "err");
        ASSERT_TRUE(fs::exists(link_)) << std::string(err.begin(), err.end());
    }

    void StopSim() {
        if (sim_ > 0) {
            EXPECT_TRUE(test::StopProcess(std::exchange(sim_, -1))) << "z9sim did not end cleanly";
        }
    }

    CtlRun Ctl(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {Z9CTL_PATH, "--port", link_};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = Spawn(argv, dir_);
        CtlRun run;
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            run.status = WEXITSTATUS(status);
        }
        const auto err = FileBytes(dir_ / "err");
        run.err.assign(err.begin(), err.end());
        fs::remove(dir_ / "err");
        run.logEnd = FileLines(log_).size();
        return run;
    }

    test::TempDir temp_;
    const fs::path dir_ = temp_.Path();
    const std::string link_ = (dir_ / "tty").string();
    const std::string eeprom_ = (dir_ / "sim" / "unit.eeprom").string();
    const fs::path log_ = dir_ / "sim" / "log";
    pid_t sim_ = -1;
};

TEST_P(CtlCampaign, BackupJobSaveRestoreLoad) {
    const Replug replug = std::get<0>(GetParam());
    std::mt19937 rng(std::get<1>(GetParam()));
    const sim::Eeprom sample = sim::SampleImage();

    // The files that are there before: each must come out complete, replaced or untouched.
    sim::Eeprom otherImage{};
    for (auto& byte : otherImage) {
        byte = static_cast<std::uint8_t>(Draw(rng, 0, 255));
    }
    const std::string backupFile = (dir_ / "old.z9b").string();
    const std::string jobFile = (dir_ / "job.z9j").string();
    const std::string restoreFile = (dir_ / "restore.z9b").string();
    const std::string loadFile = (dir_ / "load.z9j").string();
    sim::Eeprom restoreImage = sample;
    const int changes = Draw(rng, 10, 40);
    for (int i = 0; i < changes; ++i) {
        restoreImage[Draw(rng, 0, EepromSize - 1)] ^= static_cast<std::uint8_t>(Draw(rng, 1, 255));
    }
    ASSERT_TRUE(WriteTaggedFile(backupFile, otherImage.data(), otherImage.size(), BackupFileTag));
    ASSERT_TRUE(WriteTaggedFile(jobFile, otherImage.data(), JobRecordSize, JobFileTag));
    ASSERT_TRUE(
        WriteTaggedFile(restoreFile, restoreImage.data(), restoreImage.size(), BackupFileTag));
    const int job = Draw(rng, 1, JobCount);
    const JobRecord loadRecord = JobOf(sample, job % JobCount);  // the next slot's job
    ASSERT_TRUE(WriteTaggedFile(loadFile, loadRecord.data(), loadRecord.size(), JobFileTag));
    const auto backupBefore = FileBytes(backupFile);
    const auto jobBefore = FileBytes(jobFile);
    const auto restoreBefore = FileBytes(restoreFile);

    // One periodic fault kind. Drops and late bytes are rare enough that a reconnect's identify
    // is never hit, and left out when the unit comes back after an unplug.
    constexpr const char* faultOptions[] = {"--drop-every", "--corrupt-every", "--late-byte-every",
                                            "--forget-every"};
    const int kind = Draw(rng, -1, 3);
    const bool slowFault = kind == 0 || kind == 2;
    std::vector<std::string> simArgs;
    if (kind >= 0 && !(slowFault && replug != Replug::NoUnplug)) {
        simArgs = {faultOptions[kind],
                   std::to_string(slowFault ? Draw(rng, 15, 40) : Draw(rng, 3, 12))};
    }
    unsigned unplugAfter = 0;
    if (replug != Replug::NoUnplug) {
        // In one of the four runs, counted with their identify: backup 1 + 16, job save
        // 1 + 1, restore 1 + 16 + the writes + 16 for the read-back, job load 1 + 1 + 1 +
        // the writes (up to a few dozen) + the confirmation read.
        const int ends[] = {17, 19, 19 + 33 + changes, 19 + 33 + changes + 40};
        const int run = Draw(rng, 0, 3);
        unplugAfter = static_cast<unsigned>(Draw(rng, run == 0 ? 1 : ends[run - 1], ends[run]));
        simArgs.insert(simArgs.end(),
                       {"--unplug-after", std::to_string(unplugAfter), "--replug-ms",
                        replug == Replug::NeverBack ? std::to_string(NeverMs) : "300"});
        if (replug == Replug::OtherUnit) {
            simArgs.insert(simArgs.end(), {"--replug-serial", "BEEF"});
        }
    }
    std::string description = "seed " + std::to_string(std::get<1>(GetParam())) + ", z9sim";
    for (const auto& arg : simArgs) {
        description += " " + arg;
    }
    SCOPED_TRACE(description);
    ASSERT_NO_FATAL_FAILURE(StartSim(simArgs));

    const std::string wait = replug == Replug::NeverBack ? "1" : "3";
    const CtlRun backup = Ctl({"backup", "--wait", wait, "--force", backupFile});
    const CtlRun save =
        Ctl({"job", "save", "--wait", wait, "--force", std::to_string(job), jobFile});
    const CtlRun restore = Ctl({"restore", "--wait", wait, restoreFile});
    const CtlRun load = Ctl({"job", "load", "--wait", wait, std::to_string(job), loadFile});
    StopSim();
    const auto log = FileLines(log_);
    const sim::Eeprom finalImage = [&] {
        sim::Eeprom image{};
        const auto bytes = FileBytes(eeprom_);
        EXPECT_EQ(bytes.size(), image.size());
        std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
        return image;
    }();

    std::size_t runStart = 0;
    for (const CtlRun* run : {&backup, &save, &restore, &load}) {
        EXPECT_TRUE(run->status == 0 || run->status == 1) << run->status << " " << run->err;
        // After an unplug inside this run, a unit with another serial number hears no write.
        // z9sim's unit keeps its memory when it comes back with --replug-serial, so only the log
        // tells them apart: the lines from unplugAfter on reached the new serial number.
        if (replug == Replug::OtherUnit && unplugAfter > runStart && unplugAfter < run->logEnd) {
            for (std::size_t i = unplugAfter; i < run->logEnd; ++i) {
                EXPECT_FALSE(log[i].starts_with("WREE")) << "line " << i << ": " << log[i];
            }
            if (run == &backup) {
                EXPECT_EQ(run->status, 1) << "the pages of two units in one backup";
            }
        }
        runStart = run->logEnd;
    }

    if (backup.status == 0) {
        sim::Eeprom written{};
        EXPECT_TRUE(ReadTaggedFile(backupFile, written.data(), written.size(), BackupFileTag));
        EXPECT_EQ(written, sample) << "the backup is the unit's EEPROM";
    } else {
        EXPECT_EQ(FileBytes(backupFile), backupBefore) << "a failed backup keeps the old file";
    }
    if (save.status == 0) {
        JobRecord written{};
        EXPECT_TRUE(ReadTaggedFile(jobFile, written.data(), written.size(), JobFileTag));
        EXPECT_EQ(written, JobOf(sample, job - 1));  // sample jobs load unchanged
    } else {
        EXPECT_EQ(FileBytes(jobFile), jobBefore) << "a failed save keeps the old file";
    }
    EXPECT_EQ(FileBytes(restoreFile), restoreBefore);
    // The job load came last: its slot holds the loaded job when it reported success, and in
    // any case each of its bytes is the restore's (or the unit's before) or the loaded job's.
    const JobRecord& loaded = loadRecord;  // a sample job: loading changes none of its bytes
    const JobRecord slot = JobOf(finalImage, job - 1);
    if (load.status == 0) {
        EXPECT_EQ(slot, loaded) << "a job load reported done left the unit's job different";
    }
    if (restore.status == 0) {
        sim::Eeprom expected = restoreImage;
        const JobRecord restoredSlot = JobOf(restoreImage, job - 1);
        for (int i = 0; i < JobRecordSize; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const bool either = slot[at] == restoredSlot[at] || slot[at] == loaded[at];
            EXPECT_TRUE(either) << "job byte " << i << " is neither the restore's nor the load's";
            expected[static_cast<std::size_t>(JobByteAddress(job - 1, i))] = slot[at];
        }
        EXPECT_EQ(finalImage, expected) << "a verified restore left the unit equal to the file";
    } else {
        for (int address = 0; address < EepromSize; ++address) {
            const auto at = static_cast<std::size_t>(address);
            if (address / PageSize == job - 1 + FirstJobPage) {
                continue;  // the load's slot, checked above
            }
            EXPECT_TRUE(finalImage[at] == sample[at] || finalImage[at] == restoreImage[at])
                << "address " << address << " is neither the unit's old byte nor the file's";
        }
    }
    if (replug == Replug::NoUnplug && simArgs.empty()) {
        EXPECT_EQ(backup.status, 0) << backup.err;
        EXPECT_EQ(save.status, 0) << save.err;
        EXPECT_EQ(restore.status, 0) << restore.err;
        EXPECT_EQ(load.status, 0) << load.err;
    }

    // Nothing else was left behind: no temporary file, no half-written one.
    const std::set<std::string> expected = {"old.z9b", "job.z9j", "restore.z9b", "load.z9j", "sim"};
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(expected.count(name) != 0 || entry.is_symlink()) << "left behind: " << name;
        if (EndsWith(name, ".z9b")) {
            EXPECT_EQ(CheckTaggedFile(entry.path().string(), BackupFileLength, BackupFileTag),
                      FileCheck::Ok)
                << name;
        } else if (EndsWith(name, ".z9j")) {
            EXPECT_EQ(CheckTaggedFile(entry.path().string(), JobFileLength, JobFileTag),
                      FileCheck::Ok)
                << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CtlCampaign, Params, ParamName);

}  // namespace
}  // namespace z9
