// The commands that run the unit session's operations: backup, restore, job save/load/show
// from the unit, and diff. The device algorithms live in the core session; here are only the
// reconnect strategy (a bounded wait), progress output and the messages.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "cli.h"
#include "core/editing/assign.h"
#include "core/files/auto_backup.h"
#include "core/files/document_file.h"
#include "core/files/file_system.h"
#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "core/files/unit_backups.h"
#include "core/link/discovery.h"
#include "core/link/protocol.h"
#include "core/model/texts.h"
#include "core/panel/image_diff.h"
#include "core/panel/job_diff.h"
#include "core/panel/text_panel.h"
#include "core/session/cause_texts.h"
#include "core/session/change_log.h"
#include "core/session/slot_operation.h"
#include "core/session/stop_request.h"
#include "core/session/unit_session.h"
#include "json.h"

namespace z9::ctl {

namespace {

// How often a lost unit is looked for again.
constexpr int RetryIntervalMs = 500;

// Masking to 16 bits bounds the result to four digits and the terminator, which fit the buffer.
// 0x2F becomes "002F", and 0x1A2B3 loses its top digit and becomes "A2B3".
std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// The short form for messages. JSON documents use SerialNumberText through AddUnit instead.
std::string SerialText(const DeviceIdentity& identity) {
    return "S/N " + Hex4(identity.serial);
}

// The unit in --json documents, as info writes it.
JsonObject& AddUnit(JsonObject& object, const DeviceIdentity& identity) {
    return object.Text("serial", SerialNumberText(identity.serial))
        .Text("firmware", FirmwareVersionText(identity.firmware));
}

// After two failed tries of a command: reopen the port and identify, every 500 ms, while what is
// left of the command's wait lasts. It runs from the first command the unit failed on to the
// command's end: a unit that answers identify but never a read would otherwise make every
// reconnect succeed and the command go on for ever.
ReconnectStrategy WaitForUnit(const std::string& explicitPort,
                              const std::shared_ptr<WaitBudget>& wait) {
    // The lambda is mutable because `announced` lives in it: the session keeps one strategy for
    // the whole command, so the waiting note is printed once even if the unit is lost several
    // times. The wait is held by shared_ptr since the session outlives the function that made it.
    return [explicitPort, wait, announced = false]() mutable -> std::optional<Connection> {
        // Starts the countdown here as well as in the trouble hook. One budget serves the whole
        // command, so a second outage gets what the first one left.
        wait->RunFromNow();
        if (!announced && !wait->Spent()) {
            // Rounded up to whole seconds, so a started second is not hidden: 29500 ms gives
            // (29500 + 999) / 1000 = 30.
            const int seconds = (wait->RemainingMs() + 999) / 1000;
            Note("unit not answering, waiting up to " + std::to_string(seconds) + "s for it");
            announced = true;
        }
        // Holds the reasons of the latest attempt, each attempt replacing the one before. It stays
        // empty when the wait was already spent on entry, and the closing note then leaves out the
        // brackets.
        std::string lastFailure;
        // Nothing is tried once the wait is spent; the last attempt comes just as it ends.
        for (bool trying = !wait->Spent(); trying;) {
            PortSearch<Connection> again =
                OpenSerialConnection(explicitPort, DeviceTries, wait->Limit());
            if (again.found) {
                Detail("the unit answers again: Z9 " + SerialText(again.found->identity));
                // The reopened connection is tied to the same wait as the first one was in
                // ConnectUnit. Without this, commands after a reconnect would not be held to the
                // command's limit.
                return BoundByWait(std::move(*again.found), wait);
            }
            lastFailure = PortFailuresText(again.failures, MessageLanguage());
            // Read once, so that the decision to go on and the length of the sleep agree. With 200
            // ms left the sleep is 200 ms rather than 500, and one more attempt follows it.
            const int left = wait->RemainingMs();
            trying = left > 0;
            if (trying) {
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::min(RetryIntervalMs, left)));
            }
        }
        // The total is the full wait of the command, not the time this reconnect took. Returning
        // nullopt ends the attempt without a connection.
        Note("gave up after " + std::to_string(wait->TotalMs() / 1000) + "s" +
             (lastFailure.empty() ? "" : " (" + lastFailure + ")"));
        return std::nullopt;
    };
}

// The session on the unit: the first connection must succeed at once (within the wait); after
// two failed tries of a command the strategy above waits for the unit to come back.
std::unique_ptr<UnitSession> OpenSession(const Options& options) {
    // One WaitBudget is shared by the first connection, the reconnect strategy and the trouble
    // hook. Giving any of them its own would let the command run longer than --wait allows.
    const std::string explicitPort = ExplicitPort(options.port);
    const std::shared_ptr<WaitBudget> wait = CommandWait(options);
    std::optional<Connection> first = ConnectUnit(explicitPort, wait);
    // ConnectUnit has already printed why, so a null session needs no further message from the
    // callers.
    if (!first) {
        return nullptr;
    }
    auto session =
        std::make_unique<UnitSession>(std::move(*first), WaitForUnit(explicitPort, wait));
    // The waiting starts with the first command the unit does not answer.
    session->SetTroubleHook([wait] { wait->RunFromNow(); });
    session->SetMetricDisplay(!options.imperial);
    // Whatever this command writes to the unit goes into the change record (see z9ctl log).
    session->SetChangeLog(
        std::make_shared<ChangeLog>(ChangeLogFolder(UserDataFolder())),
        [](const std::string& why) { Error("warning: not in the change record: " + why); });
    return session;
}

// Turns a link error into the start of a message; callers append what it meant for their work,
// such as "; no file written".
std::string NotAnswering(LinkError cause) {
    if (cause == LinkError::WrongKind) {
        // Something answered, so "not answering" would contradict the cause.
        return "the device on the unit's port is not a Z9 unit";
    }
    return std::string("unit not answering (") + LinkErrorText(cause, MessageLanguage()) + ")";
}

// A job file or backup, checked; the cause named on failure.
bool CheckFile(const std::string& path, std::size_t n, std::int32_t tag,
               std::vector<std::uint8_t>& data) {
    // `n` and `tag` are the length and type the file must have. On success the callers copy `data`
    // straight into a fixed-size record or image, so this check has to come before those copies.
    const FileCheck check = ReadTagged(path, n, tag, &data);
    if (check != FileCheck::Ok) {
        Error((IsStdio(path) ? std::string("standard input") : path) + ": " +
              FileCheckText(check, tag, MessageLanguage()));
        return false;
    }
    return true;
}

// session.Identity() is by now that of the unit that answered last. The caller must therefore have
// saved `first` before the read or reconnect, or both names in the message would be the same.
std::string DifferentUnit(const UnitSession& session, const DeviceIdentity& first) {
    return "a different unit (" + SerialText(session.Identity()) + ") answered instead of " +
           SerialText(first);
}

// A page of the unit the session opened with, read as the session's own operations read: two
// tries, then the wait for the unit to come back, and again. A page of another unit that answers
// instead is not taken. False after saying why (`what` leads the message, `refusal` ends it).
bool ReadUnitPage(UnitSession& session, int page, std::uint8_t* data, const std::string& what,
                  const char* refusal) {
    // Taken before the first read, because a reconnect can change the session's identity.
    const DeviceIdentity first = session.Identity();
    for (;;) {
        const LinkResult read = session.ReadPageTries(page, data);
        if (read) {
            return true;
        }
        // A reconnect that neither gave up nor found another unit leads back to the same page,
        // which is then read in full again. The loop itself has no counter: the command's wait,
        // running since the first failure, makes the reconnect give up in the end.
        const ReconnectResult back = session.Reconnect();
        if (back == ReconnectResult::DifferentUnit) {
            Error(what + DifferentUnit(session, first) + "; " + refusal);
            return false;
        }
        if (back == ReconnectResult::GaveUp) {
            Error(what + NotAnswering(read.Error()) + "; " + refusal);
            return false;
        }
    }
}

// All 16 pages, each as ReadUnitPage reads it: one unit's, or none.
bool ReadUnitImage(UnitSession& session, EepromImage& image, const char* refusal) {
    // Each page goes to its own offset: the 4096-byte image has 16 pages of 256 bytes, so page 3
    // starts at 768. After a failure the image is partly filled, and the callers drop it.
    for (int page = 0; page < EepromPages; ++page) {
        if (!ReadUnitPage(session, page, image.data() + page * PageSize,
                          "reading page " + std::to_string(page) + ": ", refusal)) {
            return false;
        }
    }
    return true;
}

// Job N of the unit the session opened with, in the session's panel. A unit that answers after
// a replug with another serial number is not the one asked for: refused like job load does.
bool ShowJob(UnitSession& session, int job, const char* refusal) {
    // Saved before the read for the comparison below, since ShowSelectedJob can itself reconnect.
    const DeviceIdentity first = session.Identity();
    // Users count jobs from 1 and the session from 0. The null check on the panel belongs to the
    // contract: after a true result the callers dereference session.Panel() without testing it.
    const ShowResult shown = session.ShowSelectedJob(job - 1);
    if (shown.outcome != SessionOutcome::Done || session.Panel() == nullptr) {
        Error(NotAnswering(shown.cause) + "; " + refusal);
        return false;
    }
    // Both conditions are needed: the same unit unplugged and plugged in again may set unitChanged
    // but has the same serial number, and is accepted.
    if (shown.unitChanged && session.Identity().serial != first.serial) {
        Error(DifferentUnit(session, first) + "; " + refusal);
        return false;
    }
    return true;
}

// Where automatic backups go, and the list of the backups written: the desktop's folder.
std::string AutoBackupFolder() {
    // Without a data folder the result stays empty. Joining "backups" to an empty path would give
    // a relative folder and put backups wherever the command was started.
    const std::string data = UserDataFolder();
    return data.empty() ? std::string() : (std::filesystem::path(data) / "backups").string();
}

// ---- backup ----

int RunBackup(const Options& options) {
    // The order matters: everything that can be refused from the command line is checked first,
    // then the unit is opened, then the name is completed, and the file is written after the whole
    // image has been read.
    if (options.operands.size() > 1) {
        Error("backup takes at most one file or folder");
        return ExitUsage;
    }
    // A folder gets the default name inside it, which needs the unit's serial number first.
    const std::string given = options.operands.empty() ? "" : options.operands[0];
    // The document and the image would be mixed in one stream. The test on the operand is enough,
    // since a default name is never "-".
    if (options.json && IsStdio(given)) {
        Error("--json and - both want standard output");
        return ExitUsage;
    }
    std::error_code ignored;
    // No operand counts as a folder, the working one. The error_code overload does not throw, and
    // an operand that cannot be examined is taken as a file name.
    const bool intoFolder =
        given.empty() || (!IsStdio(given) && std::filesystem::is_directory(given, ignored));
    // Asked before the port is opened, so a refusal costs no read of the unit. For a folder the
    // question has to wait until the name is known.
    if (!intoFolder && Exists(given) && !options.force) {
        Error(given + " exists (use --force to replace it)");
        return ExitFailure;
    }
    auto session = OpenSession(options);
    if (!session) {
        return ExitFailure;
    }
    std::string path = given;
    if (intoFolder) {
        // The name holds the serial number and the local time to the minute, so a second backup of
        // the same unit into the same folder within one minute meets the existing file and needs
        // --force.
        const std::string name =
            DatedBackupName(session->Identity().serial, LocalTime(std::time(nullptr)));
        path = given.empty() ? name : (std::filesystem::path(given) / name).string();
        if (Exists(path) && !options.force) {
            Error(path + " exists (use --force to replace it)");
            return ExitFailure;
        }
    }
    // Kept because the session may reconnect during the read. The messages, the backup list and
    // the JSON below all name the unit the backup began with.
    const DeviceIdentity before = session->Identity();
    BackupResult backup;
    {
        // The inner block ends the progress object before any result is printed. The callback gets
        // an address counted from 0, so address 4095 is reported as 4096 bytes, the full size.
        Progress progress("backup", EepromSize);
        backup = session->Backup([&progress](int address) { progress.Update(address + 1); });
    }
    // Told apart from a silent unit: something did answer, but its pages must not be joined to
    // those already read.
    if (backup.outcome == SessionOutcome::DifferentUnit) {
        Error("a different unit (" + SerialText(session->Identity()) + ") answered instead of " +
              SerialText(before) + "; backup stopped, no file written");
        return ExitFailure;
    }
    if (backup.outcome != SessionOutcome::Done) {
        Error(NotAnswering(backup.cause) + "; no file written");
        return ExitFailure;
    }
    // --raw writes the bare image; otherwise TaggedBytes adds what marks the file as a backup,
    // which restore checks when it is used without --raw.
    const std::vector<std::uint8_t> bytes =
        options.raw ? std::vector<std::uint8_t>(backup.image.begin(), backup.image.end())
                    : TaggedBytes(backup.image.data(), backup.image.size(), BackupFileTag);
    if (!WriteOutput(path, bytes)) {
        return ExitFailure;
    }
    if (!IsStdio(path)) {
        // Listed with the unit's other backups (the desktop's File > Unit Backups).
        std::error_code ignoredError;
        // The list is used later from other working folders, so it gets an absolute path. If that
        // cannot be worked out, the path as given is listed.
        const std::filesystem::path absolute = std::filesystem::absolute(path, ignoredError);
        std::string why;
        // The backup file already exists at this point, so a failure to list it is a detail and
        // the command still succeeds.
        if (!NoteWrittenBackup(AutoBackupFolder(), before.serial,
                               ignoredError ? path : absolute.string(), std::time(nullptr), &why)) {
            Detail("the backup is not in the list of this unit's backups: " + why);
        }
    }
    const std::string done = "backup of Z9 " + SerialText(before) + " written to " +
                             (IsStdio(path) ? "standard output" : path);
    if (options.json) {
        JsonObject document;
        AddUnit(document, before)
            .Text("file", path)
            .Number("bytes", static_cast<long long>(bytes.size()))
            .Flag("raw", options.raw);
        PrintJson(document.Json());
        return ExitOk;
    }
    // With the image on stdout, the confirmation must not end up inside it.
    IsStdio(path) ? Note(done) : Done(done);
    return ExitOk;
}

// ---- restore ----

// The pages in which a comparison found differences.
std::vector<int> DifferingPages(const ImageComparison& comparison) {
    // Pages come out in ascending order because the loop runs over page numbers; the texts and the
    // JSON list rely on nothing more.
    std::vector<int> pages;
    for (int page = 0; page < EepromPages; ++page) {
        if (comparison.perPage[static_cast<std::size_t>(page)] > 0) {
            pages.push_back(page);
        }
    }
    return pages;
}

// "1 byte", "3 bytes": z9ctl's own lines are English.
std::string Bytes(int count) {
    return ByteCountText(count, Language::English);
}

// "3, 7"
std::string PageList(const std::vector<int>& pages) {
    std::string text;
    for (const int page : pages) {
        text += (text.empty() ? "" : ", ") + std::to_string(page);
    }
    return text;
}

// The path is: check the file, open the unit, merge the chosen jobs if --jobs is given, then
// either compare and report (--dry-run) or back up and write. Results of the write are collected
// in `restore` and put into words after the progress display is gone.
int RunRestore(const Options& options) {
    if (options.operands.size() != 1) {
        Error("restore needs one backup file");
        return ExitUsage;
    }
    std::vector<std::uint8_t> data;
    // Both readers return true on success and receive the expected length, so either way the copy
    // into the image below fits. --raw skips the type check because a plain image has no trailer
    // to check.
    if (options.raw ? !ReadRaw(options.operands[0], BackupFileLength, data)
                    : !CheckFile(options.operands[0], BackupFileLength, BackupFileTag, data)) {
        Error("nothing was sent to the unit");
        return ExitFailure;
    }
    EepromImage image{};
    std::copy(data.begin(), data.end(), image.begin());
    auto session = OpenSession(options);
    if (!session) {
        return ExitFailure;
    }
    // --jobs: the file's pages of those jobs over the unit as it is; the rest stays.
    std::optional<EepromImage> unitNow;
    if (!options.jobs.empty()) {
        // The value is created first and filled in place. That it is set later also tells the code
        // below that the unit has already been read, which saves a second pass over all pages.
        unitNow.emplace();
        if (!ReadUnitImage(*session, *unitNow, "nothing was written")) {
            return ExitFailure;
        }
        // From here on `image` is the wanted final state of the whole unit. With --jobs 1,5 the
        // pages of jobs 1 and 5 come from the file and the others equal the unit's, so the
        // comparison finds no difference in them.
        image = WithChosenPages(*unitNow, image, options.jobs, false);
    }

    // The comparison uses the merged image, so a dry run with --jobs counts just what the restore
    // would change. Every path in this branch returns before the writing part.
    if (options.dryRun) {
        EepromImage current{};
        if (unitNow) {
            current = *unitNow;
        } else if (!ReadUnitImage(*session, current, "nothing was written")) {
            return ExitFailure;
        }
        const ImageComparison comparison = CompareImages(current, image);
        const int differing = comparison.bytes;
        const std::vector<int> differingPages = DifferingPages(comparison);
        const std::string pages = PageList(differingPages);
        // The document has "differing" and "pages", which a real restore does not report, and
        // "written" is always 0 here, so a script can read that field in both cases.
        if (options.json) {
            JsonObject document;
            AddUnit(document, session->Identity())
                .Text("file", options.operands[0])
                .Flag("dryRun", true)
                .Number("differing", differing)
                .Raw("pages", differingPages)
                .Number("written", 0);
            PrintJson(document.Json());
            return ExitOk;
        }
        if (differing == 0) {
            std::printf("no bytes differ; nothing would be written\n");
        } else {
            std::printf("%d bytes differ, in pages %s; nothing written\n", differing,
                        pages.c_str());
        }
        return ExitOk;
    }

    RestoreResult restore;
    std::string autoBackup;
    {
        Progress progress("restore", EepromSize);
        // Ctrl+C or a kill: the byte in flight is finished, recorded and said below.
        const StopOnSignalsWhile stop;
        // The unit as it is now, read once (for --jobs it was just read): what the warning
        // compares, what the automatic backup keeps and what the restore writes over, with
        // nothing in between, so that only the pages written to are read back.
        EepromImage current{};
        // Cleared when the read fails, so that neither the comparison nor the write works with a
        // partly read image.
        bool haveCurrent = true;
        if (unitNow) {
            current = *unitNow;
        } else {
            int failedPage = 0;
            const LinkResult read = session->ReadAllPages(current, &failedPage);
            if (!read) {
                // The failure is stored as if the restore had reported it, and the common code
                // below words it. Printing it here would put the message inside the progress
                // display.
                restore.outcome = SessionOutcome::ReadFailed;
                restore.failedPage = failedPage;
                restore.cause = read.Error();
                haveCurrent = false;
            }
        }
        if (haveCurrent) {
            // The warning judges the file as a whole, also when --jobs keeps the unit's settings.
            EepromImage file{};
            std::copy(data.begin(), data.end(), file.begin());
            if (CompareImages(current, file).SettingsDiffer()) {
                Note("warning: " + LoadText(TextLooksLikeOtherUnit, MessageLanguage()));
            }
            const ImageComparison comparison = CompareImages(current, image);
            // No backup is made when nothing is going to be written, so repeating a finished
            // restore does not pile up equal files.
            if (comparison.bytes > 0 && !options.noAutoBackup) {
                std::string why;
                // An empty result means failure. The restore then stops before the first write,
                // since the user has not agreed to go on without a copy.
                autoBackup = WriteAutoBackup(AutoBackupFolder(), session->Identity().serial,
                                             current, std::time(nullptr), &why);
                if (autoBackup.empty()) {
                    Error("the automatic backup of the unit failed: " + why +
                          "; nothing was written (--no-auto-backup restores without one)");
                    return ExitFailure;
                }
            }
            if (comparison.bytes == 0) {
                restore.outcome = SessionOutcome::Done;  // the reads already showed it equal
            } else {
                // `current` is passed as the known contents, so it must be what the unit holds
                // right now; JustNow states that. Do not put a slow step or a question to the user
                // between the read and this call.
                restore = session->RestoreOnto(
                    image, current,
                    [&progress](RestorePhase phase, int address) {
                        // The verify phase also reports addresses. Passing those on would send the
                        // bar back to the start, so only writing moves it. Returning true lets the
                        // restore go on; stopping is left to the signals.
                        if (phase == RestorePhase::Writing) {
                            progress.Update(address);
                        }
                        return true;
                    },
                    !options.noVerify, UnitSession::ContentsRead::JustNow);
            }
        }
    }
    // Added to the message after a finished restore and after one that stopped, so the user learns
    // where the former contents are. It is empty when no backup was made.
    const std::string kept = autoBackup.empty()
                                 ? std::string()
                                 : "; the unit as it was is in the automatic backup " + autoBackup;
    // The read comes before the first write, so this outcome can promise that the unit is
    // unchanged.
    if (restore.outcome == SessionOutcome::ReadFailed) {
        Error("reading page " + std::to_string(restore.failedPage) + ": unit not answering (" +
              LinkErrorText(restore.cause, MessageLanguage()) + "); nothing was written");
        return ExitFailure;
    }
    if (restore.outcome == SessionOutcome::WriteFailed ||
        restore.outcome == SessionOutcome::Interrupted) {
        // What the unit holds now, as far as the read-back of the pages written could tell.
        std::string text = "restore stopped at address 0x" +
                           Hex4(static_cast<unsigned>(restore.failedAddress)) + " (" +
                           (restore.outcome == SessionOutcome::Interrupted
                                ? std::string("interrupted")
                                : LinkErrorText(restore.cause, MessageLanguage())) +
                           "): " + Bytes(restore.written) + " written; ";
        // `remaining` is the difference still left between the unit and the wanted image, which is
        // not the same as the bytes written so far.
        const std::string pages = PageList(DifferingPages(restore.remaining));
        // Three cases: the read-back failed, so the count covers just the part from the stop
        // address on; the read-back found nothing left to do, for instance when the last byte did
        // arrive though its answer was lost; or it found bytes that still differ.
        if (!restore.checked) {
            text += std::to_string(restore.remaining.bytes) +
                    " bytes from there on are not restored (pages " + pages +
                    "), and the unit did not answer the read-back, so those below are not checked";
        } else if (restore.remaining.bytes == 0) {
            text += "the read-back shows the unit holds the file";
        } else {
            text += "the read-back shows " + std::to_string(restore.remaining.bytes) +
                    " bytes still differ from the file (pages " + pages + ")";
        }
        Error(text + kept);
        return ExitFailure;
    }
    if (restore.outcome == SessionOutcome::VerifyFailed) {
        // A verify can fail in two ways under one outcome. With no mismatch counted, a page could
        // not be read back, and failedPage and cause apply; otherwise failedAddress is the first
        // byte that differs.
        if (restore.mismatched == 0) {
            Error("verify: reading page " + std::to_string(restore.failedPage) +
                  ": unit not answering (" + LinkErrorText(restore.cause, MessageLanguage()) +
                  "); the restore is not confirmed");
        } else {
            Error("verify failed: " + std::to_string(restore.mismatched) +
                  " bytes differ from the file after writing, the first at address 0x" +
                  Hex4(static_cast<unsigned>(restore.failedAddress)));
        }
        return ExitFailure;
    }
    // Reached after every failure has returned, so the document describes a completed restore.
    // "verified" repeats whether the check was asked for, and "autoBackup" is present only when a
    // backup was made.
    if (options.json) {
        JsonObject document;
        AddUnit(document, session->Identity())
            .Text("file", options.operands[0])
            .Flag("dryRun", false)
            .Number("written", restore.written)
            .Flag("verified", !options.noVerify);
        if (!autoBackup.empty()) {
            document.Text("autoBackup", autoBackup);
        }
        PrintJson(document.Json());
        return ExitOk;
    }
    Done("restored " + (IsStdio(options.operands[0]) ? "standard input" : options.operands[0]) +
         " to Z9 " + SerialText(session->Identity()) + ": " + Bytes(restore.written) + " written" +
         (options.noVerify ? "" : ", verified") + kept);
    return ExitOk;
}

// ---- job save / load / show N ----

std::optional<int> JobOperand(const std::string& text) {
    // Prints the refusal itself, so callers just return ExitUsage. Zero and 15 are refused here,
    // which keeps the page arithmetic in the callers inside the image.
    const auto job = ParseNumber(text, 1, JobCount);
    if (!job) {
        Error("bad job number '" + text + "' (1..14)");
    }
    return job;
}

// A file name given by the user is checked before connecting. Without one the name depends on the
// job's text, so the same check is made again once the job has been read.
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
    // The null test must stand first: ShowJob dereferences the session, and || stops at a failed
    // open.
    if (!session || !ShowJob(*session, *job, "no file written")) {
        return ExitFailure;
    }
    // Taken from the panel rather than from the raw page, so the file holds the job as the panel
    // has it after loading.
    const JobRecord record = session->Panel()->Record();
    std::string path;
    if (options.operands.size() == 2) {
        path = options.operands[1];
    } else {
        // MakeFileName can leave nothing, for example for a job without a name. That is refused,
        // since the path would otherwise be just the extension.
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
    // Standard output takes the tagged bytes directly, and the confirmation goes through Note so
    // that it does not end up in the job file.
    if (IsStdio(path)) {
        if (!WriteOutput(path, TaggedBytes(record.data(), record.size(), JobFileTag))) {
            return ExitFailure;
        }
        Note("job " + std::to_string(*job) + " written to standard output");
        return ExitOk;
    }
    std::string why;
    if (!SaveJobFile(path, record, &why)) {
        Error("cannot write " + path + ": " + why);
        return ExitFailure;
    }
    Done("job " + std::to_string(*job) + " saved to " + path);
    return ExitOk;
}

void PrintDiff(const std::vector<JobDifference>& differences, const char* indent) {
    for (const auto& difference : differences) {
        std::printf("%s%s\n", indent, FormatJobDifference(difference).c_str());
    }
}

// Writes `record` into job `job` of the unit shown in the session, right after ShowJob read it:
// the verified write-back, as the panel's file load does. The bytes written, or nullopt after
// saying why (`source` names what the job should have become: "the file").
std::optional<int> WriteJob(UnitSession& session, int job, const JobRecord& record,
                            const std::string& source, const char* operation = OperationJobLoad) {
    // Saved before the write, since WriteBackJob may reconnect and then meet another unit; the
    // message has to name both.
    const DeviceIdentity first = session.Identity();
    // `operation` is the name under which the change is recorded, so job set, copy, swap and clear
    // can be told from a load. It has to be given with the record, before the write starts.
    session.SetJob(record, operation);
    // The job was read just now to show or check it: that read is the pass's first.
    session.TakeShownReadAsCurrent();
    WriteBackResult result;
    {
        // Ctrl+C or a kill: the byte in flight is finished, recorded and said below.
        const StopOnSignalsWhile stop;
        // The result holds the outcome and the number of bytes written up to then. Each failure
        // below mentions that number or what it means, because a stopped write can leave the job
        // partly changed.
        result = session.WriteBackJob();
    }
    if (result.outcome == SessionOutcome::Interrupted) {
        Error("job " + std::to_string(job) + ": interrupted after " +
              std::to_string(result.written) + " bytes were written; the job in the unit is " +
              (result.written > 0 ? "partly changed" : "unchanged"));
        return std::nullopt;
    }
    // `written` counts bytes sent to the first unit before it was lost, and none went to the one
    // that answered later.
    if (result.outcome == SessionOutcome::DifferentUnit) {
        Error(DifferentUnit(session, first) + "; nothing was written to it (" +
              std::to_string(result.written) + " bytes had gone to " + SerialText(first) + ")");
        return std::nullopt;
    }
    if (result.outcome == SessionOutcome::VerifyFailed) {
        Error("job " + std::to_string(job) + ": " + std::to_string(result.mismatched) +
              " bytes differ from " + source +
              " after writing and writing them again (the unit confirmed writes it did not "
              "keep); the job in the unit differs from " +
              source);
        return std::nullopt;
    }
    // Everything not handled above ends here, so an outcome added later is treated as a failure
    // and not as success.
    if (result.outcome != SessionOutcome::Done) {
        Error(NotAnswering(result.cause) + "; " + Bytes(result.written) +
              (result.written == 1 ? " was" : " were") + " written before");
        return std::nullopt;
    }
    // Can be 0 when the job already matches. Callers say "read back and confirmed" for a number
    // above 0, which is why it is returned rather than a plain success flag.
    return result.written;
}

// The name --only gives a difference: its label and phase as diff prints them, "process", or
// "byte N".
std::string DifferenceName(const JobDifference& difference) {
    // A byte that no value accounts for has no label, so its offset is its name: offset 9 gives
    // "byte 9". The other kinds use label and phase, as in "Wire feed 1 [P2]".
    if (difference.kind == JobDifference::Kind::Byte) {
        return "byte " + std::to_string(difference.offset);
    }
    return RowName{difference.label, difference.phase, {}, {}}.Text();
}

// `file` reduced to the differences from `current` that --only names (all of them without
// --only), the rules applied to the result; what the rules add is said. nullopt after saying
// which name fits no differing value.
std::optional<JobRecord> OnlyNamed(const JobRecord& current, const JobRecord& file,
                                   const Options& options) {
    // Without --only the file's record goes back unchanged, and no difference is worked out here.
    if (options.only.empty()) {
        return file;
    }
    const bool metric = !options.imperial;
    const std::vector<JobDifference> differences = DiffJobs(current, file, metric);
    PanelModel model;
    model.SetMetricDisplay(metric);
    // LoadRecord takes a pointer to a record that can be changed, so it gets a copy; `current`
    // must stay as read, because the differences are applied to it below.
    JobRecord loaded = current;
    model.LoadRecord(&loaded);
    // One flag per entry of `differences`, with the same index. Both vectors go to
    // ApplyChosenDifferences together, so neither may be reordered in between.
    std::vector<bool> chosen(differences.size(), false);
    for (const std::string& name : options.only) {
        // Looks the name up among the panel's rows, which accepts more spellings than the exact
        // text diff prints. One name can fit several rows, and then each of them that differs is
        // chosen.
        const NamedRows rows = FindNamedRows(model, name);
        bool found = false;
        for (std::size_t i = 0; i < differences.size(); ++i) {
            const JobDifference& difference = differences[i];
            // Two ways to match: the exact printed name, which also covers "process" and "byte 9",
            // or a row found by the panel's lookup. The row test is limited to value differences
            // with a row of their own.
            const bool named =
                DifferenceName(difference) == name ||
                (difference.kind == JobDifference::Kind::Value && difference.row >= 0 &&
                 std::find(rows.rows.begin(), rows.rows.end(), difference.row) != rows.rows.end());
            // A process change is the whole job: its values cannot be taken one by one.
            if (named && (i == 0 || differences[0].kind != JobDifference::Kind::Process)) {
                chosen[i] = true;
                found = true;
            }
        }
        // Each name has to match something, or the whole load is refused; a mistyped name among
        // several good ones would otherwise pass unnoticed. The message offers the names that
        // could have been chosen under the same process rule.
        if (!found) {
            std::string offered;
            for (std::size_t i = 0; i < differences.size(); ++i) {
                if (i == 0 || differences[0].kind != JobDifference::Kind::Process) {
                    offered += (offered.empty() ? "" : ", ") + DifferenceName(differences[i]);
                }
            }
            Error("--only '" + name + "': no value of that name differs (differing: " +
                  (offered.empty() ? std::string("none") : offered) + "); nothing was written");
            return std::nullopt;
        }
    }
    // Choosing some values can make the rules change others. Those come back in `added` and are
    // announced, since the user did not name them.
    const ChosenJob result = ApplyChosenDifferences(current, file, differences, chosen, metric);
    for (const JobDifference& added : result.added) {
        Note("the rules also change " + FormatJobDifference(added));
    }
    return result.record;
}

// The file is checked before the unit is opened, so a bad file sends nothing. A dry run and a real
// load then part: the first compares with the page as read, the second goes through the session's
// panel.
int RunJobLoad(const Options& options) {
    if (options.operands.size() != 2) {
        Error("job load needs a job number (1..14) and a job file");
        return ExitUsage;
    }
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
    if (options.dryRun) {
        JobRecord stored{};
        // Pages 0 and 1 hold the unit's settings and the 14 jobs fill the other pages of the 16,
        // so job 3 is page 2 + 3 - 1 = 4.
        if (!ReadUnitPage(*session, FirstJobPage + *job - 1, stored.data(), "",
                          "nothing was written")) {
            return ExitFailure;
        }
        const std::optional<JobRecord> chosen = OnlyNamed(stored, record, options);
        if (!chosen) {
            return ExitFailure;
        }
        // Compares with the chosen record, not with the file, so the list already reflects --only
        // and what the rules added.
        const auto differences = DiffJobs(stored, *chosen, !options.imperial);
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
    // ShowJob has just read the job into the panel, and WriteJob counts on that read as its first.
    // Nothing that shows another job may come between them.
    const std::optional<JobRecord> chosen = OnlyNamed(session->Panel()->Record(), record, options);
    if (!chosen) {
        return ExitFailure;
    }
    const std::optional<int> written = WriteJob(*session, *job, *chosen, "the file");
    if (!written) {
        return ExitFailure;
    }
    Done("job " + std::to_string(*job) + ": " + Bytes(*written) + " written" +
         (*written > 0 ? ", read back and confirmed" : ""));
    return ExitOk;
}

// ---- diff ----

// What an operand of diff stands for: one job, or the whole EEPROM.
using Source = std::variant<JobRecord, EepromImage>;

// Returns a JobRecord for unit:N or a job file and an EepromImage for "unit" or a backup, so the
// caller learns from the variant which kind it got. `session` belongs to the caller and is filled
// on first need.
std::optional<Source> LoadSource(const std::string& operand, const Options& options,
                                 std::unique_ptr<UnitSession>& session) {
    if (operand == "unit" || operand.starts_with("unit:")) {
        std::optional<int> job;
        if (operand != "unit") {
            // Five characters are the length of "unit:", so "unit:7" leaves "7". The number is
            // checked before the port is opened.
            job = JobOperand(operand.substr(5));
            if (!job) {
                return std::nullopt;
            }
        }
        // Opened once and reused for the second operand: "unit:1 unit:2" runs over one connection
        // and one wait, and a unit swapped in between is noticed by the identity check of the page
        // reads.
        if (!session) {
            session = OpenSession(options);
            if (!session) {
                return std::nullopt;
            }
        }
        if (job) {
            JobRecord record{};
            if (!ReadUnitPage(*session, FirstJobPage + *job - 1, record.data(), "",
                              "nothing compared")) {
                return std::nullopt;
            }
            return record;
        }
        EepromImage image{};
        if (!ReadUnitImage(*session, image, "nothing compared")) {
            return std::nullopt;
        }
        return image;
    }
    DocumentFile document;
    std::int32_t causeTag = JobFileTag;
    // ReadDocument works out the kind of file through this callback, which it hands the length and
    // tag to look for. Going through ReadTagged lets "-" stand for standard input.
    const FileCheck check = ReadDocument(
        [&operand](std::size_t n, std::int32_t tag, std::vector<std::uint8_t>* data) {
            return ReadTagged(operand, n, tag, data);
        },
        document, &causeTag);
    if (check != FileCheck::Ok) {
        Error(operand + ": " + FileCheckText(check, causeTag, MessageLanguage()));
        return std::nullopt;
    }
    if (document.kind == DocumentKind::Job) {
        // A job file's document still carries a whole image; its one job sits in slot 0.
        return JobOfImage(document.image, 0);
    }
    return document.image;
}

// One difference in --json documents, from the same JobDifference as its text line.
JsonObject& AddDifference(JsonObject& item, const JobDifference& d) {
    // Indexed by the enum's number, so the order must be that of JobDifference::Kind. A new kind
    // needs its name here as well, or the index runs past the end.
    static constexpr const char* KindNames[] = {"process", "value", "byte"};
    item.Text("kind", KindNames[static_cast<int>(d.kind)])
        .Text("label", d.label)
        .Text("phase", d.phase)
        .Text("unit", d.unit)
        .Text("a", d.before)
        .Text("b", d.after);
    // A negative offset means that the difference has none, and the field is left out instead of
    // writing a meaningless number.
    if (d.offset >= 0) {
        item.Number("offset", d.offset);
    }
    return item;
}

// Like cmp and diff: scripts branch on the status.
constexpr int DiffEqual = 0;
// Differences are a normal answer, so trouble needs a status of its own; RunDiff therefore returns
// these constants and not ExitOk or ExitFailure, also for wrong usage.
constexpr int DiffDifferent = 1;
constexpr int DiffTrouble = 2;

int RunDiff(const Options& options) {
    if (options.operands.size() != 2) {
        Error("diff needs two operands: job files, backup files, unit or unit:N");
        return DiffTrouble;
    }
    std::unique_ptr<UnitSession> session;
    // The operands are read one after the other, A first, and each prints its own failure. The
    // session is declared outside so that it lasts for both.
    const auto a = LoadSource(options.operands[0], options, session);
    if (!a) {
        return DiffTrouble;
    }
    const auto b = LoadSource(options.operands[1], options, session);
    if (!b) {
        return DiffTrouble;
    }
    const bool metric = !options.imperial;
    // The index tells which alternative a variant holds. Past this test both sides hold the same
    // type, which is what makes the std::get calls on `b` below valid.
    if (a->index() != b->index()) {
        Error("cannot compare a single job with a whole unit image (use unit:N for one job)");
        return DiffTrouble;
    }
    // Differences of one job (job 0 for a single-job comparison) or of two whole images.
    std::vector<ImageDifference> entries;
    if (const auto* jobA = std::get_if<JobRecord>(&*a)) {
        // A single job has no number worth showing, since the two sides may be different slots.
        // Job 0 marks that, and the output below leaves out the job number and the heading.
        for (auto& difference : DiffJobs(*jobA, std::get<JobRecord>(*b), metric)) {
            entries.push_back({0, std::move(difference)});
        }
    } else {
        entries = DiffImages(std::get<EepromImage>(*a), std::get<EepromImage>(*b), metric);
    }
    if (options.json) {
        std::vector<JsonValue> items;
        for (const ImageDifference& entry : entries) {
            JsonObject item;
            // Absent for a single-job comparison and for entries that belong to no job.
            if (entry.job > 0) {
                item.Number("job", entry.job);
            }
            // An entry without a value is a byte known by its address alone; it gets the numbers
            // before and after instead of label, phase and unit.
            if (!entry.value) {
                item.Text("kind", "address")
                    .Number("address", entry.address)
                    .Number("a", entry.before)
                    .Number("b", entry.after);
            } else {
                AddDifference(item, *entry.value);
            }
            items.push_back(item.Json());
        }
        PrintJson(JsonObject()
                      .Flag("equal", entries.empty())
                      .Raw("differences", JsonArray(items))
                      .Json());
        // The same status as for text output, so a script may branch on it without parsing the
        // document.
        return entries.empty() ? DiffEqual : DiffDifferent;
    }
    // Starts at 0, the number used for a single-job comparison, so that one prints no heading. For
    // whole images a heading appears whenever the job number changes; entries 3, 3, 5 give "job
    // 3:" and "job 5:" once each.
    int shownJob = 0;
    for (const ImageDifference& entry : entries) {
        if (!entry.value) {
            std::printf("%s\n", FormatImageDifference(entry).c_str());
            continue;
        }
        if (entry.job != shownJob) {
            std::printf("job %d:\n", entry.job);
            shownJob = entry.job;
        }
        std::printf("%s%s\n", entry.job > 0 ? "  " : "", FormatJobDifference(*entry.value).c_str());
    }
    if (entries.empty()) {
        std::printf("no differences\n");
        return DiffEqual;
    }
    return DiffDifferent;
}

// ---- job set ----

// Where job set finds the job and puts it back.
struct SetTarget {
    // JobFile is the default because it is what an operand without a job number means; `job` stays
    // 0 for it.
    enum class Kind { Unit, JobFile, BackupSlot } kind = Kind::JobFile;
    std::string path;
    int job = 0;  // Unit, BackupSlot: 1..14
};

// "unit:" is tested first, so such an operand is taken as the unit even if a file has that name. A
// bad number gives nullopt after JobOperand has printed why.
std::optional<SetTarget> ParseSetTarget(const std::string& operand) {
    if (operand.starts_with("unit:")) {
        const auto job = JobOperand(operand.substr(5));
        return job ? std::optional<SetTarget>({SetTarget::Kind::Unit, {}, *job}) : std::nullopt;
    }
    // The last colon separates the job number, so earlier colons stay in the path: "C:\\b.z9b:5"
    // gives the path "C:\\b.z9b" and job 5. An operand that exists as a file is taken whole, colon
    // or not.
    const std::size_t colon = operand.rfind(':');
    if (colon != std::string::npos && !Exists(operand)) {
        const auto job = JobOperand(operand.substr(colon + 1));
        return job ? std::optional<SetTarget>(
                         {SetTarget::Kind::BackupSlot, operand.substr(0, colon), *job})
                   : std::nullopt;
    }
    return SetTarget{SetTarget::Kind::JobFile, operand, 0};
}

// NAME=VALUE: the name up to the first '='.
struct Assignment {
    std::string name;
    std::string value;
};

// Works on a copy of the job in a PanelModel whatever the target is: load the record, apply the
// assignments, compare, then put the result back where it came from. Everything up to the
// comparison leaves the target untouched.
int RunJobSet(const Options& options) {
    if (options.operands.size() < 2) {
        Error("job set needs a target (unit:N, a job file or BACKUP:N) and NAME=VALUE");
        return ExitUsage;
    }
    std::vector<Assignment> assignments;
    for (std::size_t i = 1; i < options.operands.size(); ++i) {
        const std::string& operand = options.operands[i];
        const std::size_t equals = operand.find('=');
        // The split is at the first '=', so "A=b=c" sets A to "b=c". A leading '=' would leave an
        // empty name and is refused; an empty value is passed on, and AssignValue judges it.
        if (equals == std::string::npos || equals == 0) {
            Error("'" + operand + "' is not NAME=VALUE");
            return ExitUsage;
        }
        assignments.push_back({operand.substr(0, equals), operand.substr(equals + 1)});
    }
    const auto target = ParseSetTarget(options.operands[0]);
    if (!target) {
        return ExitUsage;
    }
    // The result is written back to the path it was read from, which standard input does not
    // offer.
    if (target->kind != SetTarget::Kind::Unit && IsStdio(target->path)) {
        Error("job set changes a file in place: name the file, not -");
        return ExitUsage;
    }

    // The job as the panel holds it, from the unit, a job file or a backup's slot.
    std::unique_ptr<UnitSession> session;
    // For a backup this keeps the whole image until the end, because the other jobs and the
    // settings have to be written back along with the changed job.
    std::vector<std::uint8_t> data;
    JobRecord original{};
    if (target->kind == SetTarget::Kind::Unit) {
        session = OpenSession(options);
        if (!session || !ShowJob(*session, target->job, "nothing was written")) {
            return ExitFailure;
        }
        original = session->Panel()->Record();
    } else if (target->kind == SetTarget::Kind::JobFile) {
        if (!CheckFile(target->path, JobFileLength, JobFileTag, data)) {
            return ExitFailure;
        }
        std::copy(data.begin(), data.end(), original.begin());
    } else {
        if (!CheckFile(target->path, BackupFileLength, BackupFileTag, data)) {
            return ExitFailure;
        }
        // The job's page number times the page size is its place in the data: for job 3 that is
        // page 4, so offset 4 * 256 = 1024. Writing back uses the same formula, and the two must
        // stay equal.
        const auto first = data.begin() + (FirstJobPage + target->job - 1) * PageSize;
        std::copy(first, first + JobRecordSize, original.begin());
    }
    PanelModel model;
    model.SetMetricDisplay(!options.imperial);
    // The model gets its own copy, so `original` keeps the stored values and the difference below
    // shows everything loading and editing changed.
    JobRecord loading = original;
    model.LoadRecord(&loading);
    // A model without rows offers no value to set, so no name could match.
    if (model.Rows().empty()) {
        Error(options.operands[0] + ": the job is empty; nothing was written");
        return ExitFailure;
    }

    // Every assignment or none: a refusal leaves the target as it was.
    AssignOptions assign;
    assign.clamp = options.clamp;
    assign.metricDisplay = !options.imperial;
    for (const Assignment& assignment : assignments) {
        // Assignments are applied in the order given, each to the model as the earlier ones and
        // their rules left it. A result that is done may still carry a reason, such as a rounded
        // value, which is passed on as a note.
        const AssignResult result = AssignValue(model, assignment.name, assignment.value, assign);
        if (!result.done) {
            Error(result.reason + "; nothing was written");
            return ExitFailure;
        }
        if (!result.reason.empty()) {
            Note(result.reason);
        }
    }
    const JobRecord changed = model.Record();
    // Compares whole records instead of listing the assignments, so values the rules changed along
    // the way are shown too, and one set to what it already was is not.
    const std::vector<JobDifference> differences = DiffJobs(original, changed, !options.imperial);

    int written = 0;
    // With no difference nothing is written, so a file is not replaced by an equal one. `written`
    // then stays 0, as it also does for files.
    if (!options.dryRun && !differences.empty()) {
        if (target->kind == SetTarget::Kind::Unit) {
            // ShowJob read this job above and nothing has used the session since, which WriteJob
            // requires. OperationEdit records the change as an edit rather than a load.
            const std::optional<int> wrote =
                WriteJob(*session, target->job, changed, "the values set", OperationEdit);
            if (!wrote) {
                return ExitFailure;
            }
            written = *wrote;
        } else if (target->kind == SetTarget::Kind::JobFile) {
            std::string why;
            if (!SaveJobFile(target->path, changed, &why)) {
                Error("cannot write " + target->path + ": " + why);
                return ExitFailure;
            }
        } else {
            // Replaces one job's bytes in the data read earlier and leaves the rest as it was. The
            // trailer is made anew for the changed contents.
            std::copy(changed.begin(), changed.end(),
                      data.begin() + (FirstJobPage + target->job - 1) * PageSize);
            if (!WriteOutput(target->path, TaggedBytes(data.data(), data.size(), BackupFileTag))) {
                return ExitFailure;
            }
        }
    }

    if (options.json) {
        std::vector<JsonValue> items;
        for (const JobDifference& difference : differences) {
            JsonObject item;
            items.push_back(AddDifference(item, difference).Json());
        }
        JsonObject document;
        document.Text("target", options.operands[0])
            .Flag("dryRun", options.dryRun)
            .Raw("changes", JsonArray(items));
        // Bytes are counted for a unit only; a file is saved as a whole, so the field would say
        // nothing there.
        if (target->kind == SetTarget::Kind::Unit) {
            document.Number("written", written);
        }
        PrintJson(document.Json());
        return ExitOk;
    }
    PrintDiff(differences, "");
    // The order of the tests matters: without differences the answer is the same with and without
    // --dry-run, and past both tests something has been written.
    if (differences.empty()) {
        Done("no changes; nothing written");
    } else if (options.dryRun) {
        Done("nothing written (--dry-run)");
    } else if (target->kind == SetTarget::Kind::Unit) {
        Done("job " + std::to_string(target->job) + ": " + Bytes(written) +
             " written, read back and confirmed");
    } else {
        Done(target->path + " saved");
    }
    return ExitOk;
}

// ---- job copy / swap / clear ----

int RunSlotOperation(const Options& options, SlotOperation operation) {
    // Shared by copy, swap and clear. The plan made from the request says which slots change and
    // to what, and each slot is then written as a separate job load.
    const bool clear = operation == SlotOperation::Clear;
    // Indexed by the operation's number, so the texts must follow the enum's order: copy, swap,
    // clear.
    const char* const usage[] = {"job copy needs two job numbers: FROM TO",
                                 "job swap needs two job numbers", "job clear needs a job number"};
    if (options.operands.size() != (clear ? 1u : 2u)) {
        Error(usage[static_cast<int>(operation)]);
        return ExitUsage;
    }
    // Clear leaves `second` at 0, which is no job number. The loop below fills `first` from
    // operand 0 and `second` from operand 1, after their number has been checked.
    SlotRequest request{operation, 0, 0};
    for (std::size_t i = 0; i < options.operands.size(); ++i) {
        const auto job = JobOperand(options.operands[i]);
        if (!job) {
            return ExitUsage;
        }
        (i == 0 ? request.first : request.second) = *job;
    }
    auto session = OpenSession(options);
    if (!session) {
        return ExitFailure;
    }
    JobRecord slots[2]{};
    // All slots the plan needs are read before anything is written. A swap depends on it: once A
    // is overwritten, its old contents exist only here. `slots` follows the order of SlotsRead,
    // which PlanSlotWrites expects.
    const std::vector<int> read = SlotsRead(request);
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (!ReadUnitPage(*session, FirstJobPage + read[i] - 1, slots[i].data(), "",
                          "nothing was written")) {
            return ExitFailure;
        }
    }
    const bool metric = !options.imperial;
    for (const SlotWrite& write : PlanSlotWrites(request, slots[0], slots[1])) {
        const std::vector<JobDifference> differences = DiffJobs(write.before, write.after, metric);
        // A slot that already holds the wanted job is skipped without a write, and a swap still
        // goes on to its other slot.
        if (differences.empty()) {
            Done("job " + std::to_string(write.job) + ": no changes; nothing written");
            continue;
        }
        if (options.dryRun) {
            std::printf("job %d: would change:\n", write.job);
            PrintDiff(differences, "  ");
            continue;
        }
        // Each slot as a job load: read, the record through the rules, only the differing
        // bytes written and read back.
        if (!ShowJob(*session, write.job, "nothing more was written")) {
            return ExitFailure;
        }
        // ShowJob just before this reads the slot again, since WriteJob takes the job shown last
        // as the unit's present contents. Its refusal says "nothing more" because in a swap the
        // first slot may already be written.
        const std::optional<int> written =
            WriteJob(*session, write.job, write.after,
                     clear ? std::string("an empty slot") : "job " + std::to_string(write.job),
                     SlotOperationName(operation));
        if (!written) {
            return ExitFailure;
        }
        Done("job " + std::to_string(write.job) + ": " + Bytes(*written) + " written" +
             (*written > 0 ? ", read back and confirmed" : ""));
    }
    if (options.dryRun) {
        Done("nothing written (--dry-run)");
    }
    return ExitOk;
}

}  // namespace

std::shared_ptr<WaitBudget> CommandWait(const Options& options) {
    // The option is in seconds and the budget in milliseconds: 30 becomes 30000. Call it once per
    // command and share the result, as each call makes a new budget.
    return std::make_shared<WaitBudget>(options.waitSeconds * 1000);
}

std::optional<Connection> ConnectUnit(const std::string& explicitPort,
                                      const std::shared_ptr<WaitBudget>& wait) {
    TickSource& ticks = wait->Ticks();
    // The time the search takes is charged to the wait by hand, because the countdown does not run
    // yet. The unsigned subtraction stays right if the tick counter wraps: from 0xFFFFFFF0 to 0x10
    // it gives 32.
    const std::uint32_t start = ticks.Now();
    PortSearch<Connection> search = OpenSerialConnection(explicitPort, DeviceTries, wait->Limit());
    wait->Spend(static_cast<int>(ticks.Now() - start));
    if (!search.found) {
        Error(PortFailuresText(search.failures, MessageLanguage()));
        return std::nullopt;
    }
    Detail("connected to Z9 " + SerialText(search.found->identity) + " firmware " +
           FirmwareVersionText(search.found->identity.firmware));
    // Hands out the connection bound to the wait, so each later command on it counts against the
    // same limit.
    return BoundByWait(std::move(*search.found), wait);
}

// Reads the job through the session like the commands that write, but hands the panel to
// PrintPanel and ends. `job` counts from 1.
int ShowUnitJob(const Options& options, int job) {
    auto session = OpenSession(options);
    if (!session || !ShowJob(*session, job, "nothing shown")) {
        return ExitFailure;
    }
    PrintPanel(*session->Panel(), options, job);
    return ExitOk;
}

std::optional<EepromImage> ReadUnitEeprom(const Options& options) {
    auto session = OpenSession(options);
    if (!session) {
        return std::nullopt;
    }
    // Saved first, because after a change of unit the session's identity is the new one and the
    // message names both.
    const DeviceIdentity before = session->Identity();
    // Uses the session's backup without a progress callback, so the jobs and find commands get one
    // unit's complete image or nothing.
    const BackupResult read = session->Backup();
    if (read.outcome == SessionOutcome::DifferentUnit) {
        Error(DifferentUnit(*session, before) + "; nothing shown");
        return std::nullopt;
    }
    if (read.outcome != SessionOutcome::Done) {
        Error(NotAnswering(read.cause) + "; nothing shown");
        return std::nullopt;
    }
    return read.image;
}

// Each entry lists the options its function reads; job save has no OptDryRun and RunJobSave does
// not look at it. The three slot commands share one function, and a small lambda supplies the
// operation. When behaviour changes, the help text here has to change with it.
std::vector<Command> SessionCommands() {
    return {
        {"backup", "[FILE|DIR|-]", OptUnit | OptForce | OptRaw | OptJson,
         "read the unit's whole EEPROM into a backup file",
         "Reads all 16 pages, then writes FILE (default Z9_<serial>_<date>_<time>.z9b, the\n"
         "local time to the minute, inside DIR when a folder is given or in the working\n"
         "folder; - writes to standard output). An existing file is replaced only\n"
         "with --force. --raw writes the plain 4096-byte image without the file's trailer.\n"
         "If another unit answers after the unit was lost, the backup stops without a file:\n"
         "pages of two units never share one file.\n",
         RunBackup},
        {"restore", "FILE|-",
         OptUnit | OptDryRun | OptNoVerify | OptNoAutoBackup | OptRaw | OptJson | OptJobs,
         "write a backup file into the unit (only the bytes that differ)",
         "Checks FILE (- reads standard input) before anything is sent; --raw takes a plain\n"
         "4096-byte image instead. --jobs 1,5 restores only those jobs' pages (the unit's\n"
         "other jobs and its settings stay). --dry-run reports how many bytes differ and\n"
         "in which pages, writing nothing. After writing, all 16 pages are read back and\n"
         "compared with the file (--no-verify skips this). A restore that stops names the\n"
         "address: the bytes below it are restored. Before writing, the unit's contents are\n"
         "kept in an automatic backup in the user's data folder (backups/), as the desktop\n"
         "program does (--no-auto-backup skips it); a file whose unit settings (pages 0 and 1)\n"
         "differ from the unit's is said to look like another unit's.\n",
         RunRestore},
        {"job save", "N [FILE|-]", OptUnit | OptForce,
         "save job N (1..14) of the unit as the panel holds it to a job file",
         "Without FILE the name comes from the job's first text line (<name>.z9j); - writes\n"
         "the job file to standard output. An existing file is replaced only with --force.\n",
         RunJobSave},
        {"job load", "N FILE|-", OptUnit | OptDryRun | OptImperial | OptLang | OptOnly,
         "load a job file into job N (1..14) of the unit",
         "Loads FILE as the panel does (normalised, rules applied) and writes every byte\n"
         "that differs from the unit's job; prints how many were written. --dry-run lists\n"
         "what would change and writes nothing. --only NAME (again for more) takes only\n"
         "the differing values of those names, as diff prints them ('Wire feed 1 [P2]',\n"
         "'byte 9', 'process'); the rules still apply, and what they change besides is\n"
         "said. If a different unit answers after the unit was lost, nothing is written\n"
         "to it.\n",
         RunJobLoad},
        {"job set", "TARGET NAME=VALUE...",
         OptUnit | OptDryRun | OptClamp | OptImperial | OptLang | OptJson,
         "set values of a job by name, as the panel would",
         "TARGET is unit:N (job N of the unit), a job file, or BACKUP:N (job N of a backup\n"
         "file). NAME is the value's name as diff prints it: the label in English or German\n"
         "(any case), with the phase in brackets where the row has phases, for example\n"
         "'Wire feed 1 [P2]=8.5'. VALUE is a number in the shown unit (inch/min with\n"
         "--imperial), a choice's text ('Gas=Ar>9%CO2', 'Water pump=ON') or a text line.\n"
         "Each value goes through the panel's own edit, so rules and derived values follow;\n"
         "every change is printed as diff prints it, side effects included. A unit's job\n"
         "is written and read back; files are replaced safely. A value between steps is\n"
         "rounded as the editor rounds (and said); one beyond the range is refused unless\n"
         "--clamp takes the nearest end. Any refusal writes nothing. --dry-run only prints.\n",
         RunJobSet},
        {"job copy", "FROM TO", OptUnit | OptDryRun | OptImperial | OptLang,
         "copy job FROM into slot TO of the unit",
         "Writes job FROM into slot TO as job load writes a file (rules applied, only the\n"
         "differing bytes, read back) and records it as a job copy. --dry-run lists what\n"
         "would change.\n",
         [](const Options& options) { return RunSlotOperation(options, SlotOperation::Copy); }},
        {"job swap", "A B", OptUnit | OptDryRun | OptImperial | OptLang,
         "swap the jobs of slots A and B of the unit",
         "Writes each slot as job load does, A first. --dry-run lists what would change.\n",
         [](const Options& options) { return RunSlotOperation(options, SlotOperation::Swap); }},
        {"job clear", "N", OptUnit | OptDryRun | OptImperial | OptLang,
         "clear slot N of the unit to an empty job",
         "Writes the blank record (as the rules leave it) into slot N as job load does.\n"
         "--dry-run lists what would change.\n",
         [](const Options& options) { return RunSlotOperation(options, SlotOperation::Clear); }},
        {"diff", "A B", OptUnit | OptImperial | OptLang | OptJson,
         "list the differences of two jobs or two whole units",
         "A and B are each a job file, a backup file, - (read from standard input), 'unit'\n"
         "(the whole EEPROM) or 'unit:N'\n"
         "(job N of the unit). One line per differing shown value: label, [phase], both\n"
         "values; bytes no shown value accounts for by offset; pages 0 and 1 by address.\n"
         "Exit status: 0 no differences, 1 differences, 2 trouble (usage, file, unit).\n",
         RunDiff},
    };
}

}  // namespace z9::ctl
