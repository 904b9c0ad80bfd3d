/*
 * Puts the commands' questions on screen as modal Qt dialogs and turns the outcomes into plain
 * values, where an empty path, 0, false or a Cancel value stands for a cancelled dialog. File
 * choices go through ChooseFile, which settles the starting place before the dialog and passes the
 * result to the folder memory after it. The path can then go through CompleteSavePath, which asks
 * again only when completing the extension leads to a different file that exists. Result messages
 * get their icon from a MessageKind, which MessageKindOf derives from the text.
 */
#include "ui/app/asker.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "ui/app/last_folders.h"
#include "ui/app/messages.h"
#include "ui/app/mnemonics.h"
#include "ui/app/restore_dialog.h"
#include "ui/app/unit_backups_window.h"

namespace z9::qt {

// Compares the whole first line with the table texts, so a message must carry its verdict alone on
// that line: "verdict\nreason" is recognised, while "verdict: reason" falls through to Warning.
MessageKind MessageKindOf(const QString& text) {
    const QString verdict = text.section('\n', 0, 0);
    if (verdict == Text(TextLoadFailed) || verdict == Text(TextSaveFailed) ||
        verdict == Text(TextSlotsFailed)) {
        return MessageKind::Critical;
    }
    if (verdict == Text(TextLoadSucceeded) || verdict == Text(TextSaveSucceeded) ||
        verdict == Text(TextSlotsChanged)) {
        return MessageKind::Information;
    }
    return MessageKind::Warning;
}

// The folder memory is told the result even after a cancel, when `chosen` is empty.
QString DialogAsker::ChooseFile(FileChoice choice, const QString& initialName) {
    const QString chosen = ChooseFileFrom(choice, StartPath(choice, initialName));
    RememberFolder(choice, chosen);
    return chosen;
}

QString DialogAsker::ChooseFileFrom(FileChoice choice, const QString& initialName) {
    // The menu text doubles as the window title, so its ellipsis (U+2026) and mnemonic ampersand
    // are taken out.
    if (choice == FileChoice::SaveSheet) {
        return QFileDialog::getSaveFileName(
            owner_, Text(TextMenuExportSheet).remove(QChar(0x2026)).remove('&'), initialName,
            Text(TextSheetFilter));
    }
    if (choice == FileChoice::SaveRecord) {
        // Over the changes window it is asked from.
        QWidget* over =
            QApplication::activeWindow() != nullptr ? QApplication::activeWindow() : owner_;
        return QFileDialog::getSaveFileName(over, Text(TextChangesExport).remove('&'), initialName,
                                            QStringLiteral("CSV (*.csv)"));
    }
    // These two flags settle filter, suffix and mode for the remaining choices: SaveBackup gives
    // job = false and save = true, hence z9b and AcceptSave. OpenDocument leaves both false and so
    // opens.
    const bool job = choice == FileChoice::SaveJob || choice == FileChoice::LoadJob;
    const bool save = choice == FileChoice::SaveJob || choice == FileChoice::SaveBackup;
    QFileDialog dialog(owner_);
    if (choice == FileChoice::OpenDocument) {
        dialog.setWindowTitle(Text(TextOpenCaption));
        // Both letter cases are listed so that names in capitals also show up where the file
        // system or dialog matches case-sensitively.
        dialog.setNameFilters(
            {Text(TextFilterZ9Files) + QStringLiteral(" (*.z9b *.z9j *.Z9B *.Z9J)"),
             Text(TextFilterBackups) + QStringLiteral(" (*.z9b *.Z9B)"),
             Text(TextFilterJobs) + QStringLiteral(" (*.z9j *.Z9J)")});
    } else {
        dialog.setNameFilter(job ? Text(TextFilterJobs) + QStringLiteral(" (*.z9j)")
                                 : Text(TextFilterBackups) + QStringLiteral(" (*.z9b)"));
        // In save mode a name typed without a suffix gets this one from the dialog.
        dialog.setDefaultSuffix(job ? QStringLiteral("z9j") : QStringLiteral("z9b"));
    }
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening takes any name: a missing file is reported by the load itself.
    dialog.setFileMode(QFileDialog::AnyFile);
    // A folder, a pattern in a folder ("/last/folder/*.z9j"), or a name (in a folder).
    const QFileInfo start(initialName);
    if (start.isDir()) {
        dialog.setDirectory(initialName);
    } else if (!initialName.isEmpty()) {
        dialog.setDirectory(start.absolutePath());
        if (!initialName.contains('*')) {
            dialog.selectFile(start.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

bool DialogAsker::Confirm(Confirmation& confirmation) {
    return AskConfirmation(confirmation, owner_);
}

SaveChoice DialogAsker::AskSave(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Z9Tool"), text, QMessageBox::NoButton,
                    owner_);
    QPushButton* save = box.addButton(Text(TextButtonSave), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(Text(TextButtonDiscard), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(Text(TextButtonCancel), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    // Escape and closing the box count as Cancel, so dismissing the question never discards
    // changes.
    box.setEscapeButton(cancel);
    GiveButtonsMnemonics(box);
    box.exec();
    if (box.clickedButton() == save) {
        return SaveChoice::Save;
    }
    return box.clickedButton() == discard ? SaveChoice::Discard : SaveChoice::Cancel;
}

int DialogAsker::ChooseSlot(int suggested, const QString& jobName) {
    // Holds the UTF-8 bytes that constData() points into, so it has to outlive the Format call.
    const QByteArray name = Utf8(jobName);
    QInputDialog dialog(owner_);
    dialog.setWindowTitle(Text(TextMenuWriteJobToUnit).remove('&'));
    dialog.setLabelText(Format(TextChooseSlot, name.constData()));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(1, JobCount);
    dialog.setIntStep(1);
    // The spin box limits the value to the range set above: a suggestion of 0 would show as 1.
    dialog.setIntValue(suggested);
    // Its buttons are made once their texts are asked for.
    static_cast<void>(dialog.okButtonText());
    GiveButtonsMnemonics(dialog);
    // Slots start at 1, which leaves 0 free to mean cancelled.
    return dialog.exec() == QDialog::Accepted ? dialog.intValue() : 0;
}

int DialogAsker::ChooseOtherSlot(const QString& caption, const QString& text, int suggested) {
    bool ok = false;
    const int slot = QInputDialog::getInt(owner_, caption, text, suggested, 1, JobCount, 1, &ok);
    return ok ? slot : 0;
}

SheetJobs DialogAsker::AskSheetJobs(const QString& caption, bool thisJob) {
    // The caption names the command; the question asks only what is left to choose.
    QMessageBox ask(QMessageBox::Question, caption, Text(TextSheetWhichJobs), QMessageBox::Cancel,
                    owner_);
    // Stays null when the shown job may not be chosen; the result below tests for that before
    // comparing, so a null clickedButton() cannot pass for ThisJob.
    QPushButton* one =
        thisJob ? ask.addButton(Text(TextCompareThisJob), QMessageBox::AcceptRole) : nullptr;
    QPushButton* all = ask.addButton(Text(TextCompareAllJobs), QMessageBox::AcceptRole);
    GiveButtonsMnemonics(ask);
    ask.exec();
    if (ask.clickedButton() == all) {
        return SheetJobs::AllJobs;
    }
    return one != nullptr && ask.clickedButton() == one ? SheetJobs::ThisJob : SheetJobs::Cancel;
}

// The dialog works directly on the caller's printer, so accepted settings are already in it when
// this returns true.
bool DialogAsker::ChoosePrinter(QPrinter& printer, const QString& caption) {
    QPrintDialog dialog(&printer, owner_);
    dialog.setWindowTitle(caption);
    // Every chosen job is printed: a page range would be ignored, so none is offered.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

// Blocks until the user acknowledges the box.
void DialogAsker::Message(const QString& text, MessageKind kind) {
    const QMessageBox::Icon icon = kind == MessageKind::Critical  ? QMessageBox::Critical
                                   : kind == MessageKind::Warning ? QMessageBox::Warning
                                                                  : QMessageBox::Information;
    QMessageBox box(icon, QStringLiteral("Z9Tool"), text, QMessageBox::Ok, owner_);
    GiveButtonsMnemonics(box);
    box.exec();
}

RestoreResult DialogAsker::RunRestore(UnitSession& session, const EepromImage& image,
                                      const EepromImage& unitContents) {
    RestoreDialog dialog(session, image, owner_, unitContents);
    return dialog.Run();
}

BackupListAnswer DialogAsker::ChooseUnitBackup(const BackupListRequest& request) {
    UnitBackupsDialog dialog(request, owner_);
    return dialog.Run();
}

// Asks the event loop to end with code 0; the call itself returns, so the caller's remaining code
// still runs.
void DialogAsker::Quit() {
    QCoreApplication::exit(0);
}

// `path` is updated before the question is asked, so after a false result it already holds the
// completed name and must not be written to. The caller has to check the result, not the path.
bool CompleteSavePath(Asker& asker, QString& path, const char* extension) {
    const QString completed = FromLocalPath(WithExtension(LocalPath(path), extension));
    // An unchanged name needs no second question, as the save dialog confirms overwriting itself.
    // A changed one was never put to the user, so its existence is checked here.
    if (completed == path) {
        return true;  // the dialog asked about this very name
    }
    path = completed;
    if (!QFileInfo::exists(path)) {
        return true;
    }
    Confirmation replace;
    replace.caption = QStringLiteral("Z9Tool");
    replace.text = Format(TextReplaceExisting, Utf8(Shown(path)).constData());
    replace.accept = Text(TextButtonReplace);
    return asker.Confirm(replace);
}

}  // namespace z9::qt
