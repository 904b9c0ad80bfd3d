#pragma once

// The main window: the 14 job tabs over one job panel, the status bar and the menus, the
// write-back of every change to the unit, zoom and window fitting. The device work is the
// core's unit session, held by the workbench; the commands live in their own classes, which
// add their actions to the menus; this window supplies the connection dialog and shows the
// session's panel model.

#include <QMainWindow>
#include <QString>
#include <memory>
#include <optional>

#include "core/session/unit_session.h"
#include "ui/app/asker.h"
#include "ui/app/connection_dialog.h"
#include "ui/app/workbench.h"
#include "ui/panel/panel_view.h"

class QAction;
class QSettings;
class QTabBar;
class QTimer;

namespace z9::qt {

class BackupListCommands;
class ComparisonCommands;
class DocumentCommands;
class HelpCommands;
class HistoryCommands;
class OverviewCommands;
class PassScheduler;
class SheetCommands;
class SlotCommands;
class StatusLine;
class UnitCommands;
class WindowKeys;
class WindowMemory;

// The outer size of the main window, caption and borders included.
inline constexpr int InitialWindowWidth = 820;
inline constexpr int InitialWindowHeight = 420;

// ~/.config/Z9Tool/Z9Tool.conf: the recent files, the zoom, the window's place.
QSettings ProgramSettings();

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    // `asker` (kept by the caller, outliving the window) answers what the commands ask; none:
    // the real dialogs.
    explicit CMainFrame(ConnectAttempt attempt, Asker* asker = nullptr, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Centres the window on the screen's available area and opens tab 0, which waits in the
    // connection dialog until a unit answers; with a document path, opens that file instead
    // and looks for no unit (a file that cannot be used is said, then the unit is looked for).
    void Start(const QString& documentPath = {});
    // The unit is the built-in simulated one: the title says so.
    void SetDemo(bool demo);

    Workbench& Bench() { return bench_; }
    Asker& Ask() { return *ask_; }
    UnitCommands& Units() { return *units_; }
    DocumentCommands& Documents() { return *documents_; }
    SheetCommands& Sheets() { return *sheets_; }
    ComparisonCommands& Comparison() { return *comparison_; }
    HistoryCommands& History() { return *history_; }
    BackupListCommands& Backups() { return *backups_; }
    SlotCommands& Slots() { return *slots_; }
    OverviewCommands& Overview() { return *overview_; }
    HelpCommands& Help() { return *help_; }
    WindowMemory& Memory() { return *memory_; }
    StatusLine& Status() { return *status_; }
    CDevezavoView* Panel() { return view_; }
    QTabBar* Tabs() { return tabs_; }

    // ---- Display ----
    void SetMetricDisplay(bool metric);
    QAction* MetricAction() { return metricAction_; }
    QAction* ImperialAction() { return imperialAction_; }
    // Display > Zoom In / Zoom Out / Reset Zoom: the panel one step larger (+1) or smaller (-1),
    // or (0) at 100 %. The zoom is kept for the next start.
    void StepZoom(int direction);
    void SetZoom(int percent);
    int Zoom() const;
    // File > Exit: a last write-back pass, then the program ends.
    void ExitProgram();

    // ---- Tabs, panel and write-back (for the commands) ----
    void OnTabChanged(int index);
    // Shows the selected tab's job: read from the unit, or taken from `unitContents` when the
    // caller has just read all of the unit (a restore's verifying read).
    void ShowSelectedJob(const std::optional<EepromImage>& unitContents = std::nullopt);
    // A last pass, then the panel goes; with keepUnwritten a panel whose changes could not be
    // written stays (false then).
    bool ClosePanel(bool keepUnwritten = false);
    // A write-back pass, the panel synced; sayOtherUnit: a unit that answered in place of the
    // old one is said in a message (the job load says it in its own).
    WriteBackResult WriteBackJob(bool sayOtherUnit = true);
    // The pass for a change of the shown job (queued by the model's watch): an edit the unit
    // did not keep, or that went to nobody, is said.
    void WriteBackChangedJob();
    // When the pass for a change goes out (at once, or once live steps pause).
    PassScheduler& Passes() { return *passes_; }
    // An open editor's value and a queued write-back are applied now.
    void FlushEdits();
    // The window follows the workbench: the shown panel, the unit, the status bar, the title
    // and every command's actions and windows.
    void SyncPanel();
    // Ends the shown panel (a last pass) and works on `next` (on a document when one is given;
    // none: on a unit, looked for through the connection dialog).
    void ReplaceSession(std::unique_ptr<UnitSession> next = nullptr,
                        std::optional<Workbench::Document> document = std::nullopt);
    // A unit connected for one operation on a document, or nullptr when the user left the
    // connection dialog.
    std::unique_ptr<UnitSession> OpenUnitSession();
    // The tabs of the session's jobs: 14, or a job file's one named after its job.
    void SetTabs();
    void UpdateTitle();

    // Looks for a unit again after the connection dialog was left with Escape.
    void Connect();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SetUpSession();
    void BuildMenu();
    std::optional<Connection> RunConnectionDialog();
    // File > Open… once the event loop at `level` (the one the operation that ran the
    // connection dialog was started from) runs again.
    void OpenFileWhenIdle(int level);
    // The window's outer size at the panel's zoom on a screen whose free area is `work`, and
    // the window set to it.
    QSize WindowSizeFor(const QRect& work) const;
    void FitWindow(const QRect& work);
    QRect WorkArea() const;

    ConnectAttempt attempt_;
    std::unique_ptr<Asker> ownAsker_;  // the real dialogs, when no asker was given
    Asker* ask_;
    Workbench bench_;
    QTabBar* tabs_ = nullptr;
    CDevezavoView* view_ = nullptr;
    // Observes the session's model of the shown job: repaints the view, schedules the pass.
    PassScheduler* passes_ = nullptr;
    UnitCommands* units_ = nullptr;
    DocumentCommands* documents_ = nullptr;
    SheetCommands* sheets_ = nullptr;
    ComparisonCommands* comparison_ = nullptr;
    HistoryCommands* history_ = nullptr;
    BackupListCommands* backups_ = nullptr;
    SlotCommands* slots_ = nullptr;
    OverviewCommands* overview_ = nullptr;
    HelpCommands* help_ = nullptr;
    WindowKeys* keys_ = nullptr;
    WindowMemory* memory_ = nullptr;
    std::unique_ptr<StatusLine> status_;
    QAction* metricAction_ = nullptr;
    QAction* imperialAction_ = nullptr;
    bool openFileChosen_ = false;
    bool changingTab_ = false;
    bool demo_ = false;
};

}  // namespace z9::qt
