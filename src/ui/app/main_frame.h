#pragma once

// The main window: the 14 job tabs over one job panel, the menu, the write-back of every change
// to the unit, and the job-file and backup commands. The device work is the core's unit
// session; this window supplies its connection dialog and shows its panel model.

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/editing/job_history.h"
#include "core/files/document_file.h"
#include "core/session/change_log.h"
#include "core/session/image_source.h"
#include "core/session/unit_session.h"
#include "ui/app/confirm_dialog.h"
#include "ui/app/connection_dialog.h"
#include "ui/panel/panel_view.h"

class QAction;
class QDialog;
class QLabel;
class QListWidget;
class QMenu;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace z9::qt {

struct SheetSource;

// The outer size of the main window, caption and borders included.
inline constexpr int InitialWindowWidth = 820;
inline constexpr int InitialWindowHeight = 420;

// Which file a command asks for.
enum class FileChoice { SaveJob, LoadJob, SaveBackup, LoadBackup, OpenDocument, SaveSheet };

// What to do with unsaved changes of a document before it goes.
enum class SaveChoice { Save, Discard, Cancel };

// Which jobs a job-sheet command covers.
enum class SheetJobs { ThisJob, AllJobs, Cancel };

// Most recently opened files kept under File > Recent Files.
inline constexpr int RecentFileCount = 5;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    explicit CMainFrame(ConnectAttempt attempt, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Centres the window on the screen's available area and opens tab 0, which waits in the
    // connection dialog until a unit answers; with a document path, opens that file instead
    // and looks for no unit (a file that cannot be used is said, then the unit is looked for).
    void Start(const QString& documentPath = {});
    // The unit is the built-in simulated one: the title says so.
    void SetDemo(bool demo) { demo_ = demo; }

    // ---- Commands (the menu's) ----
    void BackupUnit();
    void RestoreUnit();
    void SaveJob();
    void LoadJob();
    void SetMetricDisplay(bool metric);
    // Display > Zoom In / Zoom Out / Reset Zoom: the panel one step larger (+1) or smaller (-1),
    // or (0) at 100 %. The zoom is kept for the next start.
    void StepZoom(int direction);
    void SetZoom(int percent);
    int Zoom() const;
    // File > Exit: a last write-back pass, then the event loop ends.
    void ExitProgram();

    // ---- Documents: a job file or backup worked on without a unit ----

    // Opens the file as the document shown instead of the unit (or the document open now,
    // after asking about its unsaved changes). False, with the cause said and nothing
    // changed, for a file that cannot be used or when the user cancels.
    bool OpenDocument(const QString& path);
    // File > Open…
    void OpenFile();
    // File > Save: the document in place, safely; true when it is saved.
    bool SaveDocument();
    // File > Save As…: the document under another name, which it then has.
    bool SaveDocumentAs();
    // Back to the unit (after asking about unsaved changes): the connection dialog runs.
    void ConnectToUnit();
    // A backup document into a unit: the restore with its confirmation, automatic backup and
    // verification, on a unit connected for it.
    void WriteDocumentToUnit();
    // The shown job into a slot of a unit: the job load with its confirmation and
    // verification.
    void WriteJobToUnit();
    // Compare the shown jobs with a file, or a document with a unit: differing values carry
    // the modified mark and the differences window lists them; it follows every edit.
    void CompareWithFile();
    void CompareWithUnit();
    // File > Export Job Sheet (PDF): the shown job or all of them.
    void ExportJobSheet();
    // File > Print…: the same pages on a printer.
    void PrintJobSheets();
    void StopComparing();
    // The document's differences as listed, all jobs or the shown one.
    QStringList ComparisonLines(bool allJobs) const;

    bool IsDocument() const { return document_.has_value(); }
    // The document differs from its file.
    bool IsModified() const;
    QString DocumentPath() const { return document_ ? document_->path : QString(); }
    // Asks Save / Discard / Cancel when the document has unsaved changes; true when the caller
    // may go on (saved or discarded).
    bool MayLeaveDocument();
    QStringList RecentFiles() const;

    // ---- Undo and redo, per job tab ----

    // Edit > Undo / Redo: the shown job back to before the tab's last step (or forward to
    // after the next undone one), through the rules, and written back at once.
    void Undo();
    void Redo();
    QAction* UndoAction() { return undoAction_; }

    // ---- The change record ----

    // Every value written to a unit (live, or by Write to Unit) is recorded in `log`.
    void SetChangeLog(std::shared_ptr<const ChangeLog> log);
    // Display > Changes: the record of the unit connected now or last.
    void ShowChanges();
    class ChangesWindow* Changes() {
        return changesWindow_;
    }
    QAction* RedoAction() { return redoAction_; }

    // ---- Tabs and panel ----
    void OnTabChanged(int index);
    void ShowSelectedJob();
    // A last pass, then the panel goes; with keepUnwritten a panel whose changes could not be
    // written stays (false then).
    bool ClosePanel(bool keepUnwritten = false);
    // A write-back pass (Code() 1 when it ran to its end), the panel synced; sayOtherUnit: a
    // unit that answered in place of the old one is said in a message (the job load says it in
    // its own).
    WriteBackResult WriteBackJob(bool sayOtherUnit = true);
    // The pass for a change of the shown job (queued by the model's watch): an edit the unit
    // did not keep, or that went to nobody, is said.
    void WriteBackChangedJob();

    // ---- For tests ----
    UnitSession& Session() { return *session_; }
    CDevezavoView* Panel() { return view_; }
    QTabBar* Tabs() { return tabs_; }
    QAction* MetricAction() { return metricAction_; }
    QAction* ImperialAction() { return imperialAction_; }
    // Replace the file dialogs (return the chosen path, empty = cancelled), the result
    // message boxes and the confirmations (true = go ahead; may change optionChecked).
    std::function<QString(FileChoice choice, const QString& initialName)> chooseFile;
    std::function<void(const QString& text)> showMessage;
    std::function<bool(Confirmation& confirmation)> confirm;
    // Called with the restore dialog once it runs (to press Cancel, for instance).
    std::function<void(class RestoreDialog& dialog)> onRestoreDialog;
    // Where automatic backups go; empty: the user's data folder, "backups" in it.
    QString autoBackupFolder;
    // The status bar's permanent texts: the unit (or "Not connected") and the last write.
    QLabel* UnitStatus() { return unitStatus_; }
    QLabel* LastWriteStatus() { return lastWrite_; }
    // Over the panel while values it shows have not reached the unit.
    QLabel* UnwrittenBar() { return unwrittenBar_; }
    QPushButton* ConnectButton() { return connectButton_; }
    // Looks for a unit again after the connection dialog was left with Escape.
    void Connect();
    // Replaces ending the event loop after File > Exit.
    std::function<void()> quitProgram;
    // Replace the unsaved-changes question and the slot chooser (0 = cancelled).
    std::function<SaveChoice(const QString& text)> askSave;
    std::function<int(int suggested)> chooseSlot;
    // Replace the job sheets' "This job / All jobs" question (thisJob: the shown job may be
    // chosen) and the print dialog (gets the printer to set up; true = print).
    std::function<SheetJobs(bool thisJob)> askSheetJobs;
    std::function<bool(QPrinter& printer)> choosePrinter;
    QDialog* ComparisonWindow() { return compareWindow_; }
    QAction* SaveAction() { return saveAction_; }
    QAction* PrintAction() { return printAction_; }
    QAction* ExportAction() { return exportAction_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Document {
        QString path;  // absolute
        DocumentKind kind = DocumentKind::Backup;
        EepromImage saved{};  // as in the file
    };
    struct Comparison {
        QString name;
        EepromImage image{};
        bool oneJob = false;  // a job file: its job against the shown one
    };

    void SetUpSession();
    // What a pass is judged against afterwards: the job, the unit, the bytes not written yet,
    // and whether the panel differed from the unit.
    struct PassStart {
        int job = 0;
        unsigned serial = 0;
        int unwritten = 0;
        bool changed = false;
    };
    PassStart BeforePass() const;
    // The status bar's last write and what the pass brought into the unit or lost.
    void AfterPass(const PassStart& start, const WriteBackResult& result, bool sayOtherUnit);
    // `text`, with a note that the old unit's undo steps were cleared when they just were.
    QString WithHistoryNote(const QString& text);
    // "Another unit (S/N …) answered. …" for the unit connected now, with that note.
    QString OtherUnitAnswered();
    // The bar over the panel and the status of values not written.
    void UpdateUnwritten();
    // Ends the shown panel (a last pass) and replaces the session.
    void ReplaceSession(std::unique_ptr<UnitSession> next);
    void SetTabs();
    void UpdateTitle();
    void UpdateActions();
    // An open editor's value and a queued write-back are applied now.
    void FlushEdits();
    bool SaveDocumentTo(const QString& path);
    SaveChoice AskSave(const QString& text);
    int ChooseSlot(int suggested);
    // A unit connected for one operation on a document, or nullptr when the user left the
    // connection dialog.
    std::unique_ptr<UnitSession> OpenUnitSession();
    // The restore of `image` into the unit of `target` with its confirmation; the message to
    // show (empty when the user cancelled).
    QString RestoreImageTo(UnitSession& target, const EepromImage& image, const QString& from);
    // The job load of `record` into the job `target` shows; the message (empty: cancelled).
    QString LoadRecordInto(UnitSession& target, const JobRecord& record, const QString& from);
    // What the tabs show: the document's image, or the unit's as read for a comparison; the
    // shown job as the panel holds it.
    EepromImage CurrentImage() const;
    void ShowComparison();
    // The jobs of a job-sheet command: asks for the shown one or all (of a unit or a backup),
    // then `chooseDestination` (the file or the printer; false: cancelled), then reads them
    // (all of a unit's from the unit). Nothing when the user cancelled or the unit did not
    // answer (said).
    std::optional<SheetSource> SheetsToOutput(const QString& caption,
                                              const std::function<bool()>& chooseDestination);
    SheetJobs AskSheetJobs(const QString& caption, bool thisJob);
    void RefreshComparison();
    void AddRecent(const QString& path);
    // A change of the shown job since the last step becomes a step (not while an editor is
    // open: its closing commit is the step).
    void NoteStep();
    void ApplyHistory(bool undo);
    void UpdateUndoActions();
    void AttachChangeLog(UnitSession& session);
    void FillRecentMenu();
    void BuildMenu();
    std::optional<Connection> RunConnectionDialog();
    // File > Open… once the event loop at `level` (the one the operation that ran the
    // connection dialog was started from) runs again.
    void OpenFileWhenIdle(int level);
    void SyncPanel();
    QString ChooseFile(FileChoice choice, const QString& initialName);
    void Message(int textId);
    void Message(const QString& text);
    bool Confirm(Confirmation& confirmation);
    // The saved file's path with its extension; false when an existing file that the dialog
    // did not ask about may not be replaced.
    bool CompleteSavePath(QString& path, const char* extension);
    void UpdateUnitStatus();
    // The window's outer size at the panel's zoom on a screen whose free area is `work`, and
    // the window set to it.
    QSize WindowSizeFor(const QRect& work) const;
    void FitWindow(const QRect& work);
    QRect WorkArea() const;
    void NoteWrite(int job, int bytes);
    QString AutoBackupFolder() const;
    QString TitleFor(const DeviceIdentity& identity) const;

    ConnectAttempt attempt_;
    std::unique_ptr<UnitSession> session_;
    QTabBar* tabs_ = nullptr;
    CDevezavoView* view_ = nullptr;
    // Observes the session's model of the shown job: repaints the view, queues the write-back.
    std::unique_ptr<PanelModelWatch> watch_;
    QAction* metricAction_ = nullptr;
    QAction* imperialAction_ = nullptr;
    QLabel* unitStatus_ = nullptr;
    QLabel* lastWrite_ = nullptr;
    QLabel* unwrittenBar_ = nullptr;
    // The unit whose undo steps were cleared when another unit answered, until it is said.
    std::optional<unsigned> historyClearedFor_;
    QPushButton* connectButton_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* saveAsAction_ = nullptr;
    QAction* backupAction_ = nullptr;
    QAction* restoreAction_ = nullptr;
    QAction* writeAction_ = nullptr;
    QAction* writeJobAction_ = nullptr;
    QAction* connectAction_ = nullptr;
    QAction* compareUnitAction_ = nullptr;
    QAction* printAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    JobHistory history_;
    // The shown job as of its last step (or as shown); the unit the history belongs to.
    JobRecord boundary_{};
    int boundaryJob_ = -1;
    long historyUnit_ = -1;
    bool applyingHistory_ = false;
    std::shared_ptr<const ChangeLog> changeLog_;
    std::optional<std::uint16_t> lastUnit_;  // the unit connected now or last
    class ChangesWindow* changesWindow_ = nullptr;
    std::optional<Document> document_;
    ImageJobSource* documentSource_ = nullptr;  // owned by the session while a document is open
    std::optional<Comparison> comparison_;
    EepromImage unitImage_{};  // the unit's pages as read when the comparison began
    QDialog* compareWindow_ = nullptr;
    QLabel* compareTitle_ = nullptr;
    QRadioButton* compareAll_ = nullptr;
    QListWidget* compareList_ = nullptr;
    bool openFileChosen_ = false;
    bool troubleShown_ = false;
    bool changingTab_ = false;
    bool demo_ = false;
};

}  // namespace z9::qt
