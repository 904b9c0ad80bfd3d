#pragma once

// The main window's questions answered from a script, and what was asked recorded: every file
// dialog gets `chosen`, every confirmation `answer` (with the option set by `optionAnswer`),
// the unsaved-changes question `saveAnswer`, the slot choosers `slot` (a confirmation's
// choices ticked by `tick` first, what the rules add then taken as the dialog shows it), the job
// sheets' question `sheetJobs`, the print dialog `printAccepted` (printing to `printTo`). Messages
// are kept, and the restore's real dialog runs (handed to `onRestoreDialog` first). A test that
// needs other answers overrides the method.

#include <QPrinter>
#include <QString>
#include <functional>
#include <vector>

#include "ui/app/asker.h"
#include "ui/app/restore_dialog.h"

namespace z9::test {

class RecordingAsker : public qt::Asker {
public:
    QString chosen;
    bool answer = true;
    int optionAnswer = -1;  // 0/1: uncheck/check the confirmation's option; -1: leave it
    qt::SaveChoice saveAnswer = qt::SaveChoice::Cancel;
    int slot = 0;
    // Ticks or unticks a confirmation's choices before it is answered.
    std::function<void(qt::Confirmation& confirmation)> tick;
    std::vector<QString> slotQuestions;  // the slot operations' questions
    qt::SheetJobs sheetJobs = qt::SheetJobs::Cancel;
    bool printAccepted = false;
    QString printTo;
    QWidget* owner = nullptr;  // of the restore dialog: the main window
    // Called with the restore dialog once it runs (to press Cancel, for instance).
    std::function<void(qt::RestoreDialog& dialog)> onRestoreDialog;
    // Answers File > Unit Backups (none: nothing chosen); the requests are kept.
    std::function<qt::BackupListAnswer(const qt::BackupListRequest& request)> onBackupList;
    std::vector<qt::BackupListRequest> backupLists;

    std::vector<QString> messages;
    std::vector<qt::MessageKind> messageKinds;  // of each message
    std::vector<qt::Confirmation> confirmations;
    std::vector<qt::FileChoice> fileChoices;
    std::vector<QString> initialNames;  // what each file dialog was offered
    int saveQuestions = 0;
    int quits = 0;

    QString ChooseFile(qt::FileChoice choice, const QString& initialName) override {
        fileChoices.push_back(choice);
        initialNames.push_back(initialName);
        return chosen;
    }
    bool Confirm(qt::Confirmation& confirmation) override {
        if (optionAnswer >= 0) {
            confirmation.optionChecked = optionAnswer == 1;
        }
        if (tick) {
            tick(confirmation);
        }
        if (confirmation.addedByRules) {
            confirmation.added = confirmation.addedByRules(confirmation.Ticked());
        }
        confirmations.push_back(confirmation);
        return answer;
    }
    qt::SaveChoice AskSave(const QString&) override {
        ++saveQuestions;
        return saveAnswer;
    }
    int ChooseSlot(int, const QString&) override { return slot; }
    int ChooseOtherSlot(const QString&, const QString& text, int) override {
        slotQuestions.push_back(text);
        return slot;
    }
    qt::SheetJobs AskSheetJobs(const QString&, bool thisJob) override {
        // The real question offers no "This job" without a shown one.
        return sheetJobs == qt::SheetJobs::ThisJob && !thisJob ? qt::SheetJobs::Cancel : sheetJobs;
    }
    bool ChoosePrinter(QPrinter& printer, const QString&) override {
        if (!printTo.isEmpty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printTo);
        }
        return printAccepted;
    }
    using qt::Asker::Message;
    void Message(const QString& text, qt::MessageKind kind) override {
        messages.push_back(text);
        messageKinds.push_back(kind);
    }
    RestoreResult RunRestore(UnitSession& session, const EepromImage& image,
                             const EepromImage& unitContents) override {
        qt::RestoreDialog dialog(session, image, owner, unitContents);
        if (onRestoreDialog) {
            onRestoreDialog(dialog);
        }
        return dialog.Run();
    }
    void Quit() override { ++quits; }
    qt::BackupListAnswer ChooseUnitBackup(const qt::BackupListRequest& request) override {
        backupLists.push_back(request);
        return onBackupList ? onBackupList(request) : qt::BackupListAnswer{};
    }
};

}  // namespace z9::test
