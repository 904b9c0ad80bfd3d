#pragma once

// The main window: the 14 job tabs over one job panel, the menu, the write-back of every change
// to the unit, and the job-file and backup commands. The device work is the core's unit
// session; this window supplies its connection dialog and shows its panel model.

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

#include "core/session/unit_session.h"
#include "ui/app/confirm_dialog.h"
#include "ui/app/connection_dialog.h"
#include "ui/panel/panel_view.h"

class QAction;
class QLabel;
class QPushButton;
class QTabBar;

namespace z9::qt {

// The outer size of the main window, caption and borders included.
inline constexpr int InitialWindowWidth = 820;
inline constexpr int InitialWindowHeight = 420;

// Which file a command asks for.
enum class FileChoice { SaveJob, LoadJob, SaveBackup, LoadBackup };

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    explicit CMainFrame(ConnectAttempt attempt, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Centres the window on the screen's available area and opens tab 0, which waits in the
    // connection dialog until a unit answers.
    void Start();
    // The unit is the built-in simulated one: the title says so.
    void SetDemo(bool demo) { demo_ = demo; }

    // ---- Commands (the menu's) ----
    void BackupUnit();
    void RestoreUnit();
    void SaveJob();
    void LoadJob();
    void SetMetricDisplay(bool metric);
    // File > Exit: a last write-back pass, then the event loop ends.
    void ExitProgram();

    // ---- Tabs and panel ----
    void OnTabChanged(int index);
    void ShowSelectedJob();
    void ClosePanel();
    // A write-back pass (Code() 1 when it ran to its end), the panel synced.
    WriteBackResult WriteBackJob();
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
    QPushButton* ConnectButton() { return connectButton_; }
    // Looks for a unit again after the connection dialog was left with Escape.
    void Connect();
    // Replaces ending the event loop after File > Exit.
    std::function<void()> quitProgram;

private:
    void BuildMenu();
    std::optional<Connection> RunConnectionDialog();
    void SyncPanel();
    QString ChooseFile(FileChoice choice, const QString& initialName);
    void Message(int textId);
    void Message(const QString& text);
    bool Confirm(Confirmation& confirmation);
    // The saved file's path with its extension; false when an existing file that the dialog
    // did not ask about may not be replaced.
    bool CompleteSavePath(QString& path, const char* extension);
    void UpdateUnitStatus();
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
    QPushButton* connectButton_ = nullptr;
    bool troubleShown_ = false;
    bool changingTab_ = false;
    bool demo_ = false;
};

}  // namespace z9::qt
