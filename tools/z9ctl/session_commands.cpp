// The commands that run the unit session's operations: backup, restore, job save/load/show
// from the unit, and diff. The device algorithms live in the core session; here are only the
// reconnect strategy (a bounded wait), progress output and the messages.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "cli.h"
#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "core/link/discovery.h"
#include "core/link/protocol.h"
#include "core/model/texts.h"
#include "core/panel/job_diff.h"
#include "core/panel/text_panel.h"
#include "core/session/unit_session.h"

namespace z9::ctl {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto RetryInterval = std::chrono::milliseconds(500);

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

std::string SerialText(const DeviceIdentity& identity) {
    return "S/N " + Hex4(identity.serial);
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// One line on stderr, redrawn, while stderr is a terminal; nothing otherwise.
class Progress {
public:
    Progress(const char* what, int total)
        : what_(what), total_(total), start_(Clock::now()), shown_(isatty(STDERR_FILENO) == 1) {}
    ~Progress() { Finish(); }

    void Update(int done) {
        if (!shown_) {
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        const double rate = seconds > 0 ? done / seconds : 0;
        const double left = rate > 0 ? (total_ - done) / rate : 0;
        constexpr int Width = 30;
        const int filled = total_ > 0 ? done * Width / total_ : Width;
        std::fprintf(stderr, "\r%s [%s%s] %d/%d  %.0f B/s  %.0fs left ", what_,
                     std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(Width - filled), '.').c_str(), done,
                     total_, rate, left);
        std::fflush(stderr);
        drawn_ = true;
    }
    void Finish() {
        if (drawn_) {
            std::fprintf(stderr, "\r\033[K");
            std::fflush(stderr);
            drawn_ = false;
        }
    }

private:
    const char* what_;
    int total_;
    Clock::time_point start_;
    bool shown_;
    bool drawn_ = false;
};

// The session on the unit: the first connection must succeed at once; after two failed tries
// of a command the strategy reopens the port and identifies, every 500 ms until --wait ends.
std::unique_ptr<UnitSession> OpenSession(const Options& options) {
    const std::string explicitPort = ExplicitPort(options.port);
    PortSearch<Connection> first = OpenSerialConnection(explicitPort);
    if (!first.found) {
        Error(PortFailuresText(first.failures));
        return nullptr;
    }
    // --wait bounds all the waiting of one command together: a unit that answers identify but
    // never a read would otherwise make every reconnect succeed and the command wait forever.
    const auto wait = std::chrono::seconds(options.waitSeconds);
    auto deadline = std::make_shared<std::optional<Clock::time_point>>();
    ReconnectStrategy reconnect = [explicitPort, wait, deadline]() -> std::optional<Connection> {
        if (!*deadline) {
            std::fprintf(stderr, "z9ctl: unit not answering, waiting up to %llds for it\n",
                         static_cast<long long>(wait.count()));
            *deadline = Clock::now() + wait;
        }
        while (Clock::now() < **deadline) {
            if (PortSearch<Connection> again = OpenSerialConnection(explicitPort); again.found) {
                return std::move(again.found);
            }
            if (Clock::now() + RetryInterval > **deadline) {
                break;
            }
            std::this_thread::sleep_for(RetryInterval);
        }
        std::fprintf(stderr, "z9ctl: gave up after %llds\n", static_cast<long long>(wait.count()));
        return std::nullopt;
    };
    auto session = std::make_unique<UnitSession>(std::move(*first.found), std::move(reconnect));
    session->SetMetricDisplay(!options.imperial);
    return session;
}

std::string NotAnswering(LinkError cause) {
    return std::string("unit not answering (") + LinkErrorText(cause) + ")";
}

// A job file or backup, checked; the cause named on failure.
bool CheckFile(const std::string& path, std::size_t n, std::int32_t tag,
               std::vector<std::uint8_t>& data) {
    const FileCheck check = CheckTaggedFile(path, n, tag, &data);
    if (check != FileCheck::Ok) {
        Error(path + ": " + FileCheckText(check, tag));
        return false;
    }
    return true;
}

std::string DifferentUnit(const UnitSession& session, const DeviceIdentity& first) {
    return "a different unit (" + SerialText(session.Identity()) + ") answered instead of " +
           SerialText(first);
}

// Job N of the unit the session opened with, in the session's panel. A unit that answers after
// a replug with another serial number is not the one asked for: refused like job load does.
bool ShowJob(UnitSession& session, int job, const char* refusal) {
    const DeviceIdentity first = session.Identity();
    const ShowResult shown = session.ShowSelectedJob(job - 1);
    if (shown.outcome != SessionOutcome::Done || session.Panel() == nullptr) {
        Error(NotAnswering(shown.cause) + "; " + refusal);
        return false;
    }
    if (shown.unitChanged && session.Identity().serial != first.serial) {
        Error(DifferentUnit(session, first) + "; " + refusal);
        return false;
    }
    return true;
}

// ---- backup ----

int RunBackup(const Options& options) {
    if (options.operands.size() > 1) {
        Error("backup takes at most one file");
        return ExitUsage;
    }
    if (options.operands.size() == 1 && Exists(options.operands[0]) && !options.force) {
        Error(options.operands[0] + " exists (use --force to replace it)");
        return ExitFailure;
    }
    auto session = OpenSession(options);
    if (!session) {
        return ExitFailure;
    }
    const std::string path = options.operands.empty()
                                 ? DefaultBackupName(session->Identity().serial)
                                 : options.operands[0];
    if (options.operands.empty() && Exists(path) && !options.force) {
        Error(path + " exists (use --force to replace it)");
        return ExitFailure;
    }
    const DeviceIdentity before = session->Identity();
    BackupResult backup;
    {
        Progress progress("backup", EepromSize);
        backup = session->Backup([&progress](int address) { progress.Update(address + 1); });
    }
    if (backup.outcome == SessionOutcome::DifferentUnit) {
        Error("a different unit (" + SerialText(session->Identity()) + ") answered instead of " +
              SerialText(before) + "; backup stopped, no file written");
        return ExitFailure;
    }
    if (backup.outcome != SessionOutcome::Done) {
        Error(NotAnswering(backup.cause) + "; no file written");
        return ExitFailure;
    }
    std::string why;
    if (!WriteTaggedFile(path, backup.image.data(), backup.image.size(), BackupFileTag, &why)) {
        Error("cannot write " + path + ": " + why);
        return ExitFailure;
    }
    std::printf("backup of Z9 %s written to %s\n", SerialText(before).c_str(), path.c_str());
    return ExitOk;
}

// ---- restore ----

std::string PageList(const EepromImage& a, const EepromImage& b, int* differing) {
    std::string pages;
    *differing = 0;
    for (int page = 0; page < EepromPages; ++page) {
        int count = 0;
        for (int i = 0; i < PageSize; ++i) {
            const auto at = static_cast<std::size_t>(page * PageSize + i);
            count += a[at] != b[at] ? 1 : 0;
        }
        if (count > 0) {
            pages += (pages.empty() ? "" : ", ") + std::to_string(page);
        }
        *differing += count;
    }
    return pages;
}

int RunRestore(const Options& options) {
    if (options.operands.size() != 1) {
        Error("restore needs one backup file");
        return ExitUsage;
    }
    std::vector<std::uint8_t> data;
    if (!CheckFile(options.operands[0], BackupFileLength, BackupFileTag, data)) {
        Error("nothing was sent to the unit");
        return ExitFailure;
    }
    EepromImage image{};
    std::copy(data.begin(), data.end(), image.begin());
    auto session = OpenSession(options);
    if (!session) {
        return ExitFailure;
    }

    if (options.dryRun) {
        EepromImage current{};
        int failedPage = -1;
        if (const LinkResult read = session->ReadAllPages(current, &failedPage); !read) {
            Error("reading page " + std::to_string(failedPage) + ": " + NotAnswering(read.Error()));
            return ExitFailure;
        }
        int differing = 0;
        const std::string pages = PageList(current, image, &differing);
        if (differing == 0) {
            std::printf("no bytes differ; nothing would be written\n");
        } else {
            std::printf("%d bytes differ, in pages %s; nothing written\n", differing,
                        pages.c_str());
        }
        return ExitOk;
    }

    RestoreResult restore;
    {
        Progress progress("restore", EepromSize);
        restore = session->Restore(
            image, [&progress](int address) { progress.Update(address); }, !options.noVerify);
    }
    if (restore.outcome == SessionOutcome::ReadFailed) {
        Error("reading page " + std::to_string(restore.failedPage) + ": unit not answering (" +
              LinkErrorText(restore.cause) + "); nothing was written");
        return ExitFailure;
    }
    if (restore.outcome == SessionOutcome::WriteFailed) {
        Error("restore stopped at address 0x" + Hex4(static_cast<unsigned>(restore.failedAddress)) +
              " (" + LinkErrorText(restore.cause) + "); bytes below it are restored");
        return ExitFailure;
    }
    if (restore.outcome == SessionOutcome::VerifyFailed) {
        if (restore.mismatched == 0) {
            Error("verify: reading page " + std::to_string(restore.failedPage) +
                  ": unit not answering (" + LinkErrorText(restore.cause) +
                  "); the restore is not confirmed");
        } else {
            Error("verify failed: " + std::to_string(restore.mismatched) +
                  " bytes differ from the file after writing, the first at address 0x" +
                  Hex4(static_cast<unsigned>(restore.failedAddress)));
        }
        return ExitFailure;
    }
    std::printf("restored %s to Z9 %s: %d bytes written%s\n", options.operands[0].c_str(),
                SerialText(session->Identity()).c_str(), restore.written,
                options.noVerify ? "" : ", verified");
    return ExitOk;
}

// ---- job save / load / show N ----

std::optional<int> JobOperand(const std::string& text) {
    const auto job = ParseNumber(text, 1, JobCount);
    if (!job) {
        Error("bad job number '" + text + "' (1..14)");
    }
    return job;
}

int RunJobSave(const Options& options) {
    if (options.operands.empty() || options.operands.size() > 2) {
        Error("job save needs a job number (1..14) and optionally a file");
        return ExitUsage;
    }
    const auto job = JobOperand(options.operands[0]);
    if (!job) {
        return ExitUsage;
    }
    if (options.operands.size() == 2 && Exists(options.operands[1]) && !options.force) {
        Error(options.operands[1] + " exists (use --force to replace it)");
        return ExitFailure;
    }
    auto session = OpenSession(options);
    if (!session || !ShowJob(*session, *job, "no file written")) {
        return ExitFailure;
    }
    const JobRecord record = session->Panel()->Record();
    std::string path;
    if (options.operands.size() == 2) {
        path = options.operands[1];
    } else {
        const std::string name = MakeFileName(JobName(record));
        if (name.empty()) {
            Error("job " + std::to_string(*job) + " has no name; give a file name");
            return ExitFailure;
        }
        path = name + "." + JobFileExtension;
        if (Exists(path) && !options.force) {
            Error(path + " exists (use --force to replace it)");
            return ExitFailure;
        }
    }
    std::string why;
    if (!SaveJobFile(path, record, &why)) {
        Error("cannot write " + path + ": " + why);
        return ExitFailure;
    }
    std::printf("job %d saved to %s\n", *job, path.c_str());
    return ExitOk;
}

void PrintDiff(const std::vector<JobDifference>& differences, const char* indent) {
    for (const auto& difference : differences) {
        std::printf("%s%s\n", indent, FormatJobDifference(difference).c_str());
    }
}

void ApplyLanguage(const Options& options) {
    if (!options.lang.empty()) {
        SetLanguage(options.lang == "de" ? Language::German : Language::English);
    }
}

int RunJobLoad(const Options& options) {
    if (options.operands.size() != 2) {
        Error("job load needs a job number (1..14) and a job file");
        return ExitUsage;
    }
    ApplyLanguage(options);
    const auto job = JobOperand(options.operands[0]);
    if (!job) {
        return ExitUsage;
    }
    std::vector<std::uint8_t> data;
    if (!CheckFile(options.operands[1], JobFileLength, JobFileTag, data)) {
        Error("nothing was sent to the unit");
        return ExitFailure;
    }
    JobRecord record{};
    std::copy(data.begin(), data.end(), record.begin());
    auto session = OpenSession(options);
    if (!session) {
        return ExitFailure;
    }
    const DeviceIdentity first = session->Identity();
    if (options.dryRun) {
        JobRecord stored{};
        if (const LinkResult read = session->ReadPageTries(FirstJobPage + *job - 1, stored.data());
            !read) {
            Error(NotAnswering(read.Error()));
            return ExitFailure;
        }
        const auto differences = DiffJobs(stored, record, !options.imperial);
        if (differences.empty()) {
            std::printf("job %d: no changes; nothing would be written\n", *job);
        } else {
            std::printf("job %d: would change (unit -> file):\n", *job);
            PrintDiff(differences, "  ");
        }
        return ExitOk;
    }
    if (!ShowJob(*session, *job, "nothing was written")) {
        return ExitFailure;
    }
    session->SetJob(record);
    const WriteBackResult result = session->WriteBackJob();
    if (result.outcome == SessionOutcome::DifferentUnit) {
        Error(DifferentUnit(*session, first) + "; nothing was written to it (" +
              std::to_string(result.written) + " bytes had gone to " + SerialText(first) + ")");
        return ExitFailure;
    }
    if (result.outcome == SessionOutcome::VerifyFailed) {
        Error("job " + std::to_string(*job) + ": " + std::to_string(result.mismatched) +
              " bytes differ from the file after writing and writing them again (the unit "
              "confirmed writes it did not keep); the job in the unit is not the file's");
        return ExitFailure;
    }
    if (result.outcome != SessionOutcome::Done) {
        Error(NotAnswering(result.cause) + "; " + std::to_string(result.written) +
              " bytes were written before");
        return ExitFailure;
    }
    std::printf("job %d: %d bytes written%s\n", *job, result.written,
                result.written > 0 ? ", read back and confirmed" : "");
    return ExitOk;
}

// ---- diff ----

// What an operand of diff stands for: one job, or the whole EEPROM.
using Source = std::variant<JobRecord, EepromImage>;

std::optional<Source> LoadSource(const std::string& operand, const Options& options,
                                 std::unique_ptr<UnitSession>& session) {
    if (operand == "unit" || operand.starts_with("unit:")) {
        std::optional<int> job;
        if (operand != "unit") {
            job = JobOperand(operand.substr(5));
            if (!job) {
                return std::nullopt;
            }
        }
        if (!session) {
            session = OpenSession(options);
            if (!session) {
                return std::nullopt;
            }
        }
        if (job) {
            JobRecord record{};
            if (const LinkResult read =
                    session->ReadPageTries(FirstJobPage + *job - 1, record.data());
                !read) {
                Error(NotAnswering(read.Error()));
                return std::nullopt;
            }
            return record;
        }
        EepromImage image{};
        int failedPage = -1;
        if (const LinkResult read = session->ReadAllPages(image, &failedPage); !read) {
            Error("reading page " + std::to_string(failedPage) + ": " + NotAnswering(read.Error()));
            return std::nullopt;
        }
        return image;
    }
    std::vector<std::uint8_t> data;
    const FileCheck asJob = CheckTaggedFile(operand, JobFileLength, JobFileTag, &data);
    if (asJob == FileCheck::Ok) {
        JobRecord record{};
        std::copy(data.begin(), data.end(), record.begin());
        return record;
    }
    const FileCheck asBackup = CheckTaggedFile(operand, BackupFileLength, BackupFileTag, &data);
    if (asBackup == FileCheck::Ok) {
        EepromImage image{};
        std::copy(data.begin(), data.end(), image.begin());
        return image;
    }
    // Name the cause for the kind the file claims to be.
    const bool looksLikeBackup = asJob == FileCheck::WrongTag && asBackup != FileCheck::WrongTag;
    Error(operand + ": " +
          (looksLikeBackup ? FileCheckText(asBackup, BackupFileTag)
                           : FileCheckText(asJob, JobFileTag)));
    return std::nullopt;
}

JobRecord JobOf(const EepromImage& image, int jobIndex) {
    JobRecord record{};
    const auto first = image.begin() + (FirstJobPage + jobIndex) * PageSize;
    std::copy(first, first + JobRecordSize, record.begin());
    return record;
}

int RunDiff(const Options& options) {
    if (options.operands.size() != 2) {
        Error("diff needs two operands: job files, backup files, unit or unit:N");
        return ExitUsage;
    }
    ApplyLanguage(options);
    std::unique_ptr<UnitSession> session;
    const auto a = LoadSource(options.operands[0], options, session);
    if (!a) {
        return ExitFailure;
    }
    const auto b = LoadSource(options.operands[1], options, session);
    if (!b) {
        return ExitFailure;
    }
    const bool metric = !options.imperial;
    if (a->index() != b->index()) {
        Error("cannot compare a single job with a whole unit image (use unit:N for one job)");
        return ExitUsage;
    }
    int count = 0;
    if (const auto* jobA = std::get_if<JobRecord>(&*a)) {
        const auto differences = DiffJobs(*jobA, std::get<JobRecord>(*b), metric);
        PrintDiff(differences, "");
        count = static_cast<int>(differences.size());
    } else {
        const auto& imageA = std::get<EepromImage>(*a);
        const auto& imageB = std::get<EepromImage>(*b);
        for (int address = 0; address < FirstJobPage * PageSize; ++address) {
            const auto at = static_cast<std::size_t>(address);
            if (imageA[at] != imageB[at]) {
                std::printf("address 0x%04X: 0x%02x -> 0x%02x\n", address, imageA[at], imageB[at]);
                ++count;
            }
        }
        for (int j = 0; j < JobCount; ++j) {
            const auto differences = DiffJobs(JobOf(imageA, j), JobOf(imageB, j), metric);
            if (!differences.empty()) {
                std::printf("job %d:\n", j + 1);
                PrintDiff(differences, "  ");
                count += static_cast<int>(differences.size());
            }
        }
    }
    if (count == 0) {
        std::printf("no differences\n");
    }
    return ExitOk;
}

}  // namespace

int ShowUnitJob(const Options& options, int job) {
    auto session = OpenSession(options);
    if (!session || !ShowJob(*session, job, "nothing shown")) {
        return ExitFailure;
    }
    for (const auto& line : RenderPanelText(*session->Panel())) {
        std::printf("%s\n", line.c_str());
    }
    return ExitOk;
}

std::vector<Command> SessionCommands() {
    return {
        {"backup", "[FILE]", OptUnit | OptForce, "read the unit's whole EEPROM into a backup file",
         "Reads all 16 pages, then writes FILE (default Z9_<serial>.Z9B). An existing file is\n"
         "replaced only with --force. If another unit answers after the unit was lost, the\n"
         "backup stops without a file: pages of two units never share one file.\n",
         RunBackup},
        {"restore", "FILE", OptUnit | OptDryRun | OptNoVerify,
         "write a backup file into the unit (only the bytes that differ)",
         "Checks FILE before anything is sent. --dry-run reports how many bytes differ and\n"
         "in which pages, writing nothing. After writing, all 16 pages are read back and\n"
         "compared with the file (--no-verify skips this). A restore that stops names the\n"
         "address: the bytes below it are restored.\n",
         RunRestore},
        {"job save", "N [FILE]", OptUnit | OptForce,
         "save job N (1..14) of the unit as the panel holds it to a job file",
         "Without FILE the name comes from the job's first text line (<name>.z9j). An\n"
         "existing file is replaced only with --force.\n",
         RunJobSave},
        {"job load", "N FILE", OptUnit | OptDryRun | OptImperial | OptLang,
         "load a job file into job N (1..14) of the unit",
         "Loads FILE as the panel does (normalised, rules applied) and writes every byte\n"
         "that differs from the unit's job; prints how many were written. --dry-run lists\n"
         "what would change and writes nothing. If a different unit answers after the unit\n"
         "was lost, nothing is written to it.\n",
         RunJobLoad},
        {"diff", "A B", OptUnit | OptImperial | OptLang,
         "list the differences of two jobs or two whole units",
         "A and B are each a job file, a backup file, 'unit' (the whole EEPROM) or 'unit:N'\n"
         "(job N of the unit). One line per differing shown value: label, [phase], both\n"
         "values; bytes no shown value accounts for by offset; pages 0 and 1 by address.\n",
         RunDiff},
    };
}

}  // namespace z9::ctl
