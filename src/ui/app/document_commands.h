#pragma once

// The commands on documents (a job file or backup worked on without a unit): File > Open,
// Recent Files, Save, Save As and Connect to Unit, and the question about unsaved changes
// before a document goes.

#include <QString>
#include <QStringList>

#include "ui/app/command_set.h"

class QAction;
class QMenu;

namespace z9::qt {

// Most recently opened files kept under File > Recent Files.
inline constexpr int RecentFileCount = 5;

class DocumentCommands final : public CommandSet {
public:
    explicit DocumentCommands(CMainFrame& frame);

    // Open, Recent Files, Save, Save As.
    void AddFileActions(QMenu& file);
    // Connect to Unit.
    void AddConnectAction(QMenu& file);
    void Sync() override;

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
    // Asks Save / Discard / Cancel when the document has unsaved changes; true when the caller
    // may go on (saved or discarded).
    bool MayLeaveDocument();
    QStringList RecentFiles() const;

    QAction* SaveAction() { return saveAction_; }

private:
    bool SaveDocumentTo(const QString& path);
    void AddRecent(const QString& path);
    void FillRecentMenu();

    QMenu* recentMenu_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* saveAsAction_ = nullptr;
    QAction* connectAction_ = nullptr;
};

}  // namespace z9::qt
