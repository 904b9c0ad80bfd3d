#pragma once

// File > Unit Backups: every backup the program wrote of the connected unit (or of one chosen
// by its serial number), manual and automatic, newest first, with its time, size and whether
// it equals the unit now; one can be opened as a document, compared with the unit, or restored
// into it through the restore's own confirmation.

#include <QDialog>
#include <vector>

#include "ui/app/asker.h"
#include "ui/app/command_set.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;

namespace z9::qt {

// The list itself; Run() says what the user chose.
class UnitBackupsDialog final : public QDialog {
    Q_OBJECT

public:
    UnitBackupsDialog(BackupListRequest request, QWidget* owner);

    BackupListAnswer Run();
    QComboBox* Unit() { return unit_; }
    QTreeWidget* List() { return list_; }
    QLabel* Note() { return note_; }
    QPushButton* Button(BackupAction action);

private:
    void ShowUnit();
    void Choose(BackupAction action);
    void UpdateButtons();

    BackupListRequest request_;
    QComboBox* unit_;
    QLabel* note_;
    QTreeWidget* list_;
    QPushButton* open_;
    QPushButton* compare_;
    QPushButton* restore_;
    BackupListAnswer answer_;
};

class BackupListCommands final : public CommandSet {
public:
    explicit BackupListCommands(CMainFrame& frame);

    // Unit Backups…
    void AddFileActions(QMenu& file);
    void Sync() override {}

    void ShowUnitBackups();
};

// "2027-01-02 15:30:05" in local time.
QString BackupTimeText(std::time_t when);

}  // namespace z9::qt
