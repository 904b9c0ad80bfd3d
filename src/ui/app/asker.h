#pragma once

// Everything the commands ask the user, behind one interface: the desktop program shows its
// dialogs (DialogAsker); tests answer from a script and record what was asked.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/files/unit_backups.h"

#include "core/session/unit_session.h"
#include "ui/app/confirm_dialog.h"

class QPrinter;
class QWidget;

namespace z9::qt {

// Which file a command asks for.
enum class FileChoice {
    SaveJob,
    LoadJob,
    SaveBackup,
    LoadBackup,
    OpenDocument,
    SaveSheet,
    SaveRecord  // the change record as CSV
};

// File > Unit Backups: whose backups are listed, and what was chosen to do with one.
struct BackupListRequest {
    std::uint16_t unit = 0;            // listed first: the connected (or last) unit
    std::vector<std::uint16_t> units;  // every unit with backups, for choosing another
    bool connected = false;            // `unit` is connected: its backups can go to it
    // The backups of a unit, newest first (compared with the unit when it is `unit`).
    std::function<std::vector<UnitBackup>(std::uint16_t serial)> list;
};
enum class BackupAction { None, Open, Compare, Restore };
struct BackupListAnswer {
    BackupAction action = BackupAction::None;
    QString path;
};

// What to do with unsaved changes of a document before it goes.
enum class SaveChoice { Save, Discard, Cancel };

// How a result message looks: the information icon for a success, the warning icon for
// something the user should look at, the critical icon for a failure.
enum class MessageKind { Information, Warning, Critical };

// The kind of a message by its verdict, the first line: a failure's or a success's, else a
// warning.
MessageKind MessageKindOf(const QString& text);

// Which jobs a job-sheet command covers.
enum class SheetJobs { ThisJob, AllJobs, Cancel };

class Asker {
public:
    virtual ~Asker() = default;

    // The chosen path; empty when cancelled.
    virtual QString ChooseFile(FileChoice choice, const QString& initialName) = 0;
    // True to go ahead; may change confirmation.optionChecked.
    virtual bool Confirm(Confirmation& confirmation) = 0;
    virtual SaveChoice AskSave(const QString& text) = 0;
    // The slot (1..14) the job named `jobName` goes to; 0 when cancelled.
    virtual int ChooseSlot(int suggested, const QString& jobName) = 0;
    // The other slot (1..14) of a slot operation, asked as `text` under `caption`; 0 when
    // cancelled.
    virtual int ChooseOtherSlot(const QString& caption, const QString& text, int suggested) = 0;
    // This job or all of them; thisJob: the shown job may be chosen.
    virtual SheetJobs AskSheetJobs(const QString& caption, bool thisJob) = 0;
    // Sets up `printer`; true to print.
    virtual bool ChoosePrinter(QPrinter& printer, const QString& caption) = 0;
    // A result message, acknowledged, with the icon of its kind.
    virtual void Message(const QString& text, MessageKind kind) = 0;
    // Of the kind its verdict says.
    void Message(const QString& text) { Message(text, MessageKindOf(text)); }
    // The restore of `image` into `session`, whose 16 pages were just read as `unitContents`,
    // its progress shown.
    virtual RestoreResult RunRestore(UnitSession& session, const EepromImage& image,
                                     const EepromImage& unitContents) = 0;
    // File > Exit, once the last pass ran: the program ends.
    virtual void Quit() = 0;
    // The list of a unit's backups; by default nothing is chosen.
    virtual BackupListAnswer ChooseUnitBackup(const BackupListRequest&) { return {}; }
};

// The real dialogs, over `owner`.
class DialogAsker final : public Asker {
public:
    explicit DialogAsker(QWidget* owner) : owner_(owner) {}

    QString ChooseFile(FileChoice choice, const QString& initialName) override;
    bool Confirm(Confirmation& confirmation) override;
    SaveChoice AskSave(const QString& text) override;
    int ChooseSlot(int suggested, const QString& jobName) override;
    int ChooseOtherSlot(const QString& caption, const QString& text, int suggested) override;
    SheetJobs AskSheetJobs(const QString& caption, bool thisJob) override;
    bool ChoosePrinter(QPrinter& printer, const QString& caption) override;
    using Asker::Message;
    void Message(const QString& text, MessageKind kind) override;
    RestoreResult RunRestore(UnitSession& session, const EepromImage& image,
                             const EepromImage& unitContents) override;
    void Quit() override;
    BackupListAnswer ChooseUnitBackup(const BackupListRequest& request) override;

private:
    // The dialog for `choice`, starting at `initialName` (a name, a pattern or a path).
    QString ChooseFileFrom(FileChoice choice, const QString& initialName);

    QWidget* owner_;
};

// The saved file's path with its extension; false when an existing file that the dialog did
// not ask about may not be replaced (asked through `asker`).
bool CompleteSavePath(Asker& asker, QString& path, const char* extension);

}  // namespace z9::qt
