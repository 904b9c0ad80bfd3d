/*
 * Moves single jobs and whole memory images between tagged files and a unit. What is read from a
 * file passes CheckTaggedFile first, and a unit is written through two functions: LoadRecordInto
 * for one job and RestoreImageTo for an image. Both take the session to write to, either the one
 * on screen or one opened for a single write, ask about what would change, and return the message
 * to display, empty when the user cancelled. The menu commands around them settle open edits
 * before the write and show the message last. Sync switches the commands between unit and
 * document.
 */
#include "ui/app/unit_commands.h"

#include <QFileInfo>
#include <QMenu>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/files/auto_backup.h"
#include "core/files/file_system.h"
#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "core/files/unit_backups.h"
#include "ui/app/asker.h"
#include "ui/app/history_commands.h"
#include "ui/app/load_choices.h"
#include "ui/app/main_frame.h"
#include "ui/app/messages.h"
#include "ui/app/status_line.h"
#include "ui/app/wait_state.h"
#include "ui/app/workbench.h"

namespace z9::qt {

namespace {

// A restore's choices: each differing job by number and name with its values, and the unit's
// settings when they differ.
void AddRestoreChoices(const EepromImage& unit, const EepromImage& file,
                       const ImageComparison& differences, bool metricDisplay,
                       Confirmation& question) {
    // One choice for each differing job in the order of Jobs(), then the settings last.
    // ChosenRestore finds the ticks by these positions, so the two functions have to change
    // together.
    for (const int job : differences.Jobs()) {
        // Job numbers count from 1, the jobs of an image from 0.
        const JobRecord now = JobOfImage(unit, job - 1);
        // The job is named as the unit has it now, since that is what would be overwritten;
        // without a valid process code it is offered as an empty one.
        ConfirmChoice choice{
            IsValidProcess(now[job::ProcessCode])
                ? Format(TextRestoreJobChoice, job, Utf8(JobNameText(now)).constData())
                : Format(TextRestoreEmptyChoice, job),
            {}};
        // Compared from the unit to the file, so that the lines read as the change the restore
        // would make.
        for (const JobDifference& difference :
             DiffJobs(now, JobOfImage(file, job - 1), metricDisplay)) {
            choice.details << DifferenceLine(difference);
        }
        question.choices.push_back(choice);
    }
    if (differences.SettingsDiffer()) {
        // Pages 0 and 1 hold the settings: their differing bytes are added, so 3 and 5 give a
        // count of 8.
        question.choices.push_back(
            {Format(TextSettingsChoice,
                    ByteCountText(differences.perPage[0] + differences.perPage[1]).c_str()),
             {}});
    }
}

// The image a restore writes with the choices AddRestoreChoices gave ticked as `ticked`.
EepromImage ChosenRestore(const EepromImage& unit, const EepromImage& file,
                          const ImageComparison& differences, const std::vector<bool>& ticked) {
    // With Jobs() = {3, 7} and ticks {true, false, true}, job 3 and the settings come from the
    // file and job 7 stays as the unit has it.
    const std::vector<int> jobs = differences.Jobs();
    std::vector<int> chosen;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // A tick that is not there counts as not set, so a short list restores less, not more.
        if (i < ticked.size() && ticked[i]) {
            chosen.push_back(jobs[i]);
        }
    }
    // The settings' tick follows those of the jobs, at index jobs.size(), and counts just when a
    // settings choice was added.
    const bool settings =
        differences.SettingsDiffer() && jobs.size() < ticked.size() && ticked[jobs.size()];
    return WithChosenPages(unit, file, chosen, settings);
}

}  // namespace

UnitCommands::UnitCommands(CMainFrame& frame) : CommandSet(frame) {}

void UnitCommands::AddFileActions(QMenu& file) {
    backupAction_ = file.addAction(Text(TextMenuBackup), this, &UnitCommands::BackupUnit);
    restoreAction_ = file.addAction(Text(TextMenuRestore), this, &UnitCommands::RestoreUnit);
    writeAction_ =
        file.addAction(Text(TextMenuWriteToUnit), this, &UnitCommands::WriteDocumentToUnit);
    writeJobAction_ =
        file.addAction(Text(TextMenuWriteJobToUnit), this, &UnitCommands::WriteJobToUnit);
}

void UnitCommands::AddEditActions(QMenu& edit) {
    saveJobAction_ = edit.addAction(Text(TextMenuSaveJob), this, &UnitCommands::SaveJob);
    loadJobAction_ = edit.addAction(Text(TextMenuLoadJob), this, &UnitCommands::LoadJob);
}

void UnitCommands::Sync() {
    // AddFileActions must have run before this, as its four actions are used unchecked. The two of
    // the Edit menu may still be missing.
    const Workbench::Document* document = bench_.OpenDocument();
    // A unit's own commands need the unit; a document goes to one by its own.
    backupAction_->setEnabled(document == nullptr);
    restoreAction_->setEnabled(document == nullptr);
    // Writing the whole image needs a backup document; a single job can be taken from a document
    // of any kind.
    writeAction_->setEnabled(document != nullptr && document->kind == DocumentKind::Backup);
    writeJobAction_->setEnabled(document != nullptr);
    // "(Z9->PC)" names the unit: a file's job goes between files.
    if (saveJobAction_ != nullptr) {
        // AddEditActions sets both actions together, so the one check covers the second too.
        saveJobAction_->setText(Text(document != nullptr ? TextMenuSaveJobFile : TextMenuSaveJob));
        loadJobAction_->setText(Text(document != nullptr ? TextMenuLoadJobFile : TextMenuLoadJob));
    }
}

void UnitCommands::SaveJob() {
    WaitState wait(&frame_);
    JobRecord record{};
    // Two things can leave nothing to save: the session has no panel, or the panel on screen gives
    // no record.
    if (bench_.Session().Panel() == nullptr ||
        !frame_.Panel()->GetJob(record.data(), record.size())) {
        ask_.Message(Verdict(TextSaveFailed, {Text(TextNoJobShown)}));
        return;
    }
    // JobIndex() counts from 0: index 4 is told to the user as job 5.
    const int job = bench_.Session().JobIndex() + 1;
    QString path =
        ask_.ChooseFile(FileChoice::SaveJob, QString::fromStdString(MakeFileName(JobName(record))));
    // A cancelled choice is an empty path; a path that CompleteSavePath turns down ends the
    // command as well, with nothing saved.
    if (path.isEmpty() || !CompleteSavePath(ask_, path, JobFileExtension)) {
        return;
    }
    std::string why;
    const bool saved = SaveJobFile(LocalPath(path), record, &why);
    ask_.Message(SaveResultMessage(
        saved, Format(TextJobSavedTo, job, Utf8(Shown(path)).constData()), path, why));
}

// Asks for a file and copies its content to `data`, which must have room for `length` bytes. False
// means that nothing was copied: the user cancelled or has already been told why the file cannot
// be used, so callers just return. `path` is set in either case, to an empty string after a
// cancel.
bool UnitCommands::ReadChosenFile(FileChoice choice, std::int32_t tag, QString& path,
                                  std::uint8_t* data, std::size_t length) {
    path = ask_.ChooseFile(choice,
                           tag == JobFileTag ? QStringLiteral("*.z9j") : QStringLiteral("*.z9b"));
    if (path.isEmpty()) {
        return false;
    }
    std::vector<std::uint8_t> content;
    // The content goes to a buffer of its own, so a file that fails the check leaves `data`
    // untouched.
    const FileCheck check = CheckTaggedFile(LocalPath(path), length, tag, &content);
    if (check != FileCheck::Ok) {
        ask_.Message(CannotUseMessage(path, check, tag, TextNothingWritten));
        return false;
    }
    std::copy(content.begin(), content.end(), data);
    return true;
}

void UnitCommands::LoadJob() {
    WaitState wait(&frame_);
    QString path;
    JobRecord record{};
    if (!ReadChosenFile(FileChoice::LoadJob, JobFileTag, path, record.data(), record.size())) {
        return;
    }
    // An open editor's value belongs to the job that the file replaces.
    frame_.Panel()->EndEdit();
    // Has to come before LoadRecordInto, which uses the panel without a check.
    if (bench_.Session().Panel() == nullptr) {
        ask_.Message(Verdict(TextLoadFailed, {Text(TextNoJobShown), Text(TextNothingWritten)}));
        return;
    }
    const QString message = LoadRecordInto(bench_.Session(), record, FileName(path));
    // Empty after a cancel, which needs no message.
    if (!message.isEmpty()) {
        ask_.Message(message);
    }
}

// Loads `record` into the selected job of `target` and returns the verdict to show, or an empty
// string when the user cancelled. The target must have a panel. It may be the session on screen or
// one connected for this load; `shown` tells them apart, since the window takes part in the write
// just for its own session.
QString UnitCommands::LoadRecordInto(UnitSession& target, const JobRecord& record,
                                     const QString& from) {
    const bool shown = &target == &bench_.Session();
    const int job = target.JobIndex() + 1;
    const JobRecord current = target.Panel()->Record();
    // The single job is passed as a list with one entry, so its differences are at index 0 and its
    // chosen record at the front.
    const LoadChoices choices({{job, current, record}}, target.MetricDisplay());
    const std::vector<JobDifference>& differences = choices.Differences(0);
    // With no differences there is no question, and the record is still set and passed to the
    // write-back.
    JobRecord loaded = record;
    if (!differences.empty()) {
        Confirmation question;
        question.caption = Text(TextLoadCaption);
        if (!shown) {
            // A unit connected for this load only: the window's title does not name it.
            question.caption +=
                QStringLiteral(" - ") + Format(TextUnitName, unsigned{target.Identity().serial});
        }
        const QByteArray fromName = Utf8(JobNameText(current));
        const QByteArray to = Utf8(JobNameText(record));
        const QByteArray file = Utf8(from);
        // The first difference picks the question: a process change is told as "before -> after",
        // a single value has a text of its own, and several are counted.
        const JobDifference& first = differences.front();
        if (first.kind == JobDifference::Kind::Process) {
            // Another process lays out other rows: a count of values would mean nothing.
            const QByteArray change =
                QString::fromStdString(first.before + " -> " + first.after).toUtf8();
            question.text = Format(TextConfirmLoadProcess, job, fromName.constData(),
                                   to.constData(), file.constData(), change.constData());
        } else if (differences.size() == 1) {
            question.text = Format(TextConfirmLoadOne, job, fromName.constData(), to.constData(),
                                   file.constData());
        } else {
            question.text = Format(TextConfirmLoad, job, fromName.constData(), to.constData(),
                                   file.constData(), static_cast<int>(differences.size()));
        }
        choices.AddTo(question);
        question.accept = Text(TextButtonLoad);
        // Nothing has been set in the target yet, so a cancel leaves its job as it was.
        if (!ask_.Confirm(question)) {
            return {};
        }
        // The record is built anew from the ticks, so it need not equal the file's.
        loaded = choices.Records(question.Ticked()).front();
    }
    // Kept before the write, as another unit may answer during it; DescribeLoad gets the serial
    // numbers from before and after.
    const unsigned oldSerial = target.Identity().serial;
    target.SetJob(loaded);
    // The session on screen is written through the window. Another session writes by itself, so
    // its bytes are noted in the status line here.
    const WriteBackResult result = shown ? frame_.WriteBackJob(false) : target.WriteBackJob();
    if (!shown && result.written > 0) {
        frame_.Status().NoteWrite(job, result.written);
    }
    const LoadOutcome outcome =
        DescribeLoad(result, job, oldSerial, unsigned{target.Identity().serial});
    return Verdict(outcome.done ? TextLoadSucceeded : TextLoadFailed, outcome.lines);
}

void UnitCommands::BackupUnit() {
    WaitState wait(&frame_);
    // A value still in an open editor belongs in the backup: it goes to the unit first.
    if (frame_.Panel()->EditorOpen()) {
        frame_.FlushEdits();
    }
    // The whole unit first: a file only ever holds the pages of one unit.
    const BackupResult backup = bench_.Session().Backup();
    frame_.SyncPanel();
    // Another unit answering gets a message of its own with that unit's serial number, and no file
    // is written.
    if (backup.outcome == SessionOutcome::DifferentUnit) {
        ask_.Message(
            Verdict(TextSaveFailed,
                    {Format(TextOtherUnitAnswered, unsigned{bench_.Session().Identity().serial})}));
        return;
    }
    if (backup.outcome != SessionOutcome::Done) {
        ask_.Message(Verdict(TextSaveFailed, {Text(TextUnitDidNotAnswer)}));
        return;
    }
    const unsigned serial = bench_.Session().Identity().serial;
    // Dated: the next backup of the unit gets a name of its own.
    QString path =
        ask_.ChooseFile(FileChoice::SaveBackup,
                        QString::fromStdString(DatedBackupName(static_cast<std::uint16_t>(serial),
                                                               LocalTime(std::time(nullptr)))));
    if (path.isEmpty() || !CompleteSavePath(ask_, path, BackupFileExtension)) {
        return;
    }
    std::string why;
    const bool saved = WriteTaggedFile(LocalPath(path), backup.image.data(), backup.image.size(),
                                       BackupFileTag, &why);
    if (saved) {
        // Listed with the unit's backups (File > Unit Backups).
        std::string unlisted;
        // The list gets an absolute path, which does not depend on the folder the program runs in.
        // Failing here is not failing to save: the backup file is written, so the user still gets
        // the success message and the reason goes to stderr.
        if (!NoteWrittenBackup(
                LocalPath(bench_.AutoBackupFolder()), static_cast<std::uint16_t>(serial),
                LocalPath(QFileInfo(path).absoluteFilePath()), std::time(nullptr), &unlisted)) {
            std::fprintf(stderr, "z9tool: the backup is not in the unit's list: %s\n",
                         unlisted.c_str());
        }
    }
    ask_.Message(SaveResultMessage(
        saved, Format(TextBackupSavedTo, serial, Utf8(Shown(path)).constData()), path, why));
}

void UnitCommands::RestoreUnit() {
    WaitState wait(&frame_);
    QString path;
    EepromImage image{};
    if (!ReadChosenFile(FileChoice::LoadBackup, BackupFileTag, path, image.data(), image.size())) {
        return;
    }
    RestoreChecked(path, image);
}

// Restores a backup whose path is known already, with no file dialog. The file is checked here, as
// it may have changed or gone since its path was listed.
void UnitCommands::RestoreBackup(const QString& path) {
    WaitState wait(&frame_);
    std::vector<std::uint8_t> content;
    const FileCheck check =
        CheckTaggedFile(LocalPath(path), BackupFileLength, BackupFileTag, &content);
    if (check != FileCheck::Ok) {
        ask_.Message(CannotUseMessage(path, check, BackupFileTag, TextNothingWritten));
        return;
    }
    EepromImage image{};
    // The checked content has to fit the image, as the copy takes all of it.
    std::copy(content.begin(), content.end(), image.begin());
    RestoreChecked(path, image);
}

// The common end of both restores from a file: the panel is closed, the image written, and the tab
// filled again before the message, so the user reads it beside the unit's present state.
void UnitCommands::RestoreChecked(const QString& path, const EepromImage& image) {
    // Sends nothing when the panel has no change: the confirmation's read is the unit's page.
    frame_.ClosePanel();
    // Stays empty when the restore ends before its write step, after a cancel for example; the tab
    // is then read from the unit.
    std::optional<EepromImage> readBack;
    const QString message = RestoreImageTo(bench_.Session(), image, FileName(path), &readBack);
    // Whatever the outcome, the tab shows the unit as it is now: as the restore read it back,
    // or read again.
    frame_.ShowSelectedJob(readBack);
    if (!message.isEmpty()) {
        ask_.Message(message);
    }
}

// Writes `image` to `target` in four steps: read the unit, let the user choose among the
// differences, back the unit up if asked, then write and verify. Returns the message to show, or
// an empty string after a cancel. `readBack` may be null; it is filled after the write step and
// left alone by the earlier returns.
QString UnitCommands::RestoreImageTo(UnitSession& target, const EepromImage& image,
                                     const QString& from, std::optional<EepromImage>* readBack) {
    // The unit as it is now: what the confirmation compares and the automatic backup keeps.
    const BackupResult before = target.Backup();
    // Without a complete image of the unit there is nothing to compare or back up, so the restore
    // stops before writing.
    if (before.outcome != SessionOutcome::Done) {
        return Verdict(TextLoadFailed,
                       {before.outcome == SessionOutcome::DifferentUnit
                            ? Format(TextOtherUnitAnswered, unsigned{target.Identity().serial})
                            : Text(TextUnitDidNotAnswer),
                        Text(TextNothingWritten)});
    }
    const unsigned serial = target.Identity().serial;
    const ImageComparison differences = CompareImages(before.image, image);
    // The file's parts the user ticked, over the unit as it is.
    EepromImage chosen = image;
    QString autoBackup;
    // An image equal to the unit needs no question and no backup; it still goes to RunRestore, and
    // the user gets its result.
    if (differences.bytes > 0) {
        Confirmation question;
        question.caption = Text(TextRestoreCaption);
        question.text =
            Format(TextConfirmRestore, serial, Utf8(from).constData(),
                   ByteCountText(differences.bytes).c_str());
        if (!differences.Jobs().empty()) {
            question.list << Format(TextJobsThatChange, JobNumbersText(differences.Jobs()).c_str());
        }
        AddRestoreChoices(before.image, image, differences, target.MetricDisplay(), question);
        // Differing settings hint at a backup of another unit, so a note says so; when no job
        // differs, it first says that the settings are all that changes.
        if (differences.SettingsDiffer()) {
            question.note = differences.Jobs().empty()
                                ? Text(TextOnlySettingsChange) + ' ' + Text(TextLooksLikeOtherUnit)
                                : Text(TextLooksLikeOtherUnit);
        }
        question.option = Text(TextBackUpFirst);
        // Ticked from the start, so that going without the backup takes a deliberate click.
        question.optionChecked = true;
        question.accept = Text(TextButtonRestore);
        if (!ask_.Confirm(question)) {
            return {};
        }
        // The ticks and the option are read after Confirm, when the question holds the user's
        // answers. Unticked parts keep the unit's own pages from `before`.
        chosen = ChosenRestore(before.image, image, differences, question.Ticked());
        if (question.optionChecked) {
            std::string why;
            autoBackup = FromLocalPath(WriteAutoBackup(LocalPath(bench_.AutoBackupFolder()),
                                                       static_cast<std::uint16_t>(serial),
                                                       before.image, std::time(nullptr), &why));
            // An empty path means that the backup could not be written. The restore then stops
            // while the unit is still unchanged, as its old contents would be kept nowhere.
            if (autoBackup.isEmpty()) {
                return Verdict(TextLoadFailed, {Format(TextAutoBackupFailed, why.c_str()),
                                                Text(TextNothingWritten)});
            }
        }
    }
    // The pages just read are the unit's contents: the restore reads again only to verify.
    const RestoreResult restored = ask_.RunRestore(target, chosen, before.image);
    if (readBack != nullptr) {
        *readBack = restored.readBack;
    }
    // Noted whatever the outcome: a restore that stopped halfway has changed the unit too. Job 0
    // stands for the whole unit.
    if (restored.written > 0) {
        frame_.Status().NoteWrite(0, restored.written);
    }
    // The workbench is told of a restore into its own session alone, with the pages before, the
    // pages meant and the result. A session opened just for this write is not noted there.
    if (&target == &bench_.Session()) {
        bench_.NoteRestore(before.image, chosen, restored);
        if (restored.outcome != SessionOutcome::Done) {
            frame_.History().UpdateActions();
        }
    }
    return RestoreMessage(restored, autoBackup);
}

void UnitCommands::WriteDocumentToUnit() {
    const Workbench::Document* document = bench_.OpenDocument();
    if (document == nullptr || document->kind != DocumentKind::Backup) {
        return;
    }
    // The open editor's value goes into the document first, so that the copy taken next includes
    // it.
    frame_.FlushEdits();
    const EepromImage image = *bench_.DocumentImage();
    // No session means that there is no unit to write to, and the command ends without a message
    // of its own.
    std::unique_ptr<UnitSession> unit = frame_.OpenUnitSession();
    if (!unit) {
        return;
    }
    WaitState wait(&frame_);
    const QString message = RestoreImageTo(*unit, image, FileName(bench_.DocumentPath()));
    // The session ends before the message opens, so the unit is not held while the user reads.
    unit.reset();
    if (!message.isEmpty()) {
        ask_.Message(message);
    }
}

void UnitCommands::WriteJobToUnit() {
    if (!bench_.IsDocument() || bench_.Session().Panel() == nullptr) {
        return;
    }
    frame_.FlushEdits();
    // Copied before the unit is opened. The job's own number is just the proposal for the slot:
    // job 2 of the document can go to job 5 of the unit.
    const JobRecord record = bench_.Session().Panel()->Record();
    const int slot = ask_.ChooseSlot(bench_.Session().JobIndex() + 1, JobNameText(record));
    // Slots run from 1 to JobCount; a number outside that range ends the command before a unit is
    // opened.
    if (slot < 1 || slot > JobCount) {
        return;
    }
    std::unique_ptr<UnitSession> unit = frame_.OpenUnitSession();
    if (!unit) {
        return;
    }
    WaitState wait(&frame_);
    QString message;
    // Slot 5 is index 4. Showing the job gives the session the panel that LoadRecordInto needs and
    // selects the slot it writes to, so JobIndex() + 1 is 5 again there.
    if (unit->ShowSelectedJob(slot - 1).outcome != SessionOutcome::Done ||
        unit->Panel() == nullptr) {
        message = Verdict(TextLoadFailed, {Text(TextUnitDidNotAnswer), Text(TextNothingWritten)});
    } else {
        message = LoadRecordInto(*unit, record, FileName(bench_.DocumentPath()));
        // The last pass of the unit's panel has nothing left to write.
        unit->ClosePanel();
    }
    unit.reset();
    if (!message.isEmpty()) {
        ask_.Message(message);
    }
}

}  // namespace z9::qt
