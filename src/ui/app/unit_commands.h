#pragma once

// The commands that write a unit or save what it holds: Edit > Save / Load Z9 Job, File >
// Backup Z9 / Restore Z9, and a document written to a unit (File > Write to Unit, Write Job to
// Unit), each with its confirmation, automatic backup and read-back.

#include <QString>
#include <cstddef>
#include <cstdint>

#include "core/model/job_record.h"
#include "core/session/unit_session.h"
#include "ui/app/asker.h"
#include "ui/app/command_set.h"

class QAction;
class QMenu;

namespace z9::qt {

class UnitCommands final : public CommandSet {
public:
    explicit UnitCommands(CMainFrame& frame);

    // Backup, Restore, Write to Unit, Write Job to Unit.
    void AddFileActions(QMenu& file);
    // Save Z9 Job, Load Z9 Job.
    void AddEditActions(QMenu& edit);
    void Sync() override;

    void SaveJob();
    void LoadJob();
    void BackupUnit();
    void RestoreUnit();
    // The backup at `path` into the unit, as Restore Z9 does with a chosen file.
    void RestoreBackup(const QString& path);
    // A backup document into a unit: the restore with its confirmation, automatic backup and
    // verification, on a unit connected for it.
    void WriteDocumentToUnit();
    // The shown job into a slot of a unit: the job load with its confirmation and
    // verification.
    void WriteJobToUnit();

private:
    // The file the user chooses, checked and read into `data` (`length` bytes of the file
    // kind `tag`); false (said when the file cannot be used) when there is none.
    bool ReadChosenFile(FileChoice choice, std::int32_t tag, QString& path, std::uint8_t* data,
                        std::size_t length);
    // The restore of a checked backup into the window's unit, the tab shown again after it.
    void RestoreChecked(const QString& path, const EepromImage& image);
    // The restore of `image` into the unit of `target` with its confirmation; the message to
    // show (empty when the user cancelled). readBack, if given, gets the unit's contents as the
    // restore's verifying read found them (none when it did not read them all).
    QString RestoreImageTo(UnitSession& target, const EepromImage& image, const QString& from,
                           std::optional<EepromImage>* readBack = nullptr);
    // The job load of `record` into the job `target` shows; the message (empty: cancelled).
    QString LoadRecordInto(UnitSession& target, const JobRecord& record, const QString& from);

    QAction* backupAction_ = nullptr;
    QAction* restoreAction_ = nullptr;
    QAction* writeAction_ = nullptr;
    QAction* writeJobAction_ = nullptr;
    QAction* saveJobAction_ = nullptr;
    QAction* loadJobAction_ = nullptr;
};

}  // namespace z9::qt
