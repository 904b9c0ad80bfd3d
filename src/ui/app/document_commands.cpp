/*
 * Runs the commands on documents and keeps the session, window and recent list in step with them.
 * Opening and connecting both pass through MayLeaveDocument before they replace the frame's
 * session, so a document goes only once its changes are saved or given up. Both ways of saving end
 * in SaveDocumentTo, which takes the image from bench_ and hands the written one back to it. The
 * recent list is held in the program settings and read again at each use, so this class keeps no
 * copy of it.
 */
#include "ui/app/document_commands.h"

#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>

#include "core/files/document_file.h"
#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "ui/app/asker.h"
#include "ui/app/comparison_window.h"
#include "ui/app/main_frame.h"
#include "ui/app/messages.h"
#include "ui/app/status_line.h"
#include "ui/app/wait_state.h"
#include "ui/app/workbench.h"

namespace z9::qt {

namespace {

// The list is stored under this key; under another name the files remembered so far would no
// longer be found.
constexpr char RecentFilesKey[] = "recentFiles";

}  // namespace

DocumentCommands::DocumentCommands(CMainFrame& frame) : CommandSet(frame) {}

void DocumentCommands::AddFileActions(QMenu& file) {
    file.addAction(Text(TextMenuOpen), QKeySequence::Open, this, &DocumentCommands::OpenFile);
    recentMenu_ = file.addMenu(Text(TextMenuRecent));
    connect(recentMenu_, &QMenu::aboutToShow, this, &DocumentCommands::FillRecentMenu);
    saveAction_ =
        file.addAction(Text(TextMenuSave), QKeySequence::Save, this, [this] { SaveDocument(); });
    saveAsAction_ = file.addAction(Text(TextMenuSaveAs), QKeySequence::SaveAs, this,
                                   [this] { SaveDocumentAs(); });
}

void DocumentCommands::AddConnectAction(QMenu& file) {
    connectAction_ =
        file.addAction(Text(TextMenuConnectToUnit), this, &DocumentCommands::ConnectToUnit);
}

// Uses the three actions without a null check, so AddFileActions and AddConnectAction must both
// have run before the first call.
void DocumentCommands::Sync() {
    const bool document = bench_.IsDocument();
    saveAction_->setEnabled(document);
    saveAsAction_->setEnabled(document);
    connectAction_->setEnabled(document);
}

bool DocumentCommands::OpenDocument(const QString& path) {
    WaitState wait(&frame_);
    DocumentFile file;
    // Has a defined value from the start, because CannotUseMessage is given it after any failed
    // check.
    std::int32_t tag = JobFileTag;
    // A file that cannot be used is said, and nothing changes.
    const auto usable = [&] {
        // Reads into the file and tag of the enclosing method, so the lines after the checks work
        // with what the second reading found.
        const FileCheck check = OpenDocumentFile(LocalPath(path), file, &tag);
        if (check != FileCheck::Ok) {
            ask_.Message(CannotUseMessage(path, check, tag, TextNothingOpened));
        }
        return check == FileCheck::Ok;
    };
    // Before the unsaved changes are asked about, and again after: saving the open document
    // may just have written this very file.
    if (!usable() || !MayLeaveDocument() || !usable()) {
        return false;
    }
    // Made absolute so that the document's path and the recent entry stay right when the working
    // directory changes.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A file holds no unit identity: the document is nobody's unit.
    DeviceIdentity identity;
    identity.kind = UnitKind;
    auto source = std::make_unique<ImageJobSource>(file.image, identity, LocalPath(absolute));
    frame_.ReplaceSession(std::make_unique<UnitSession>(std::move(source)),
                          Workbench::Document{absolute, file.kind, file.image});
    frame_.Comparison().StopComparing();
    frame_.SetTabs();
    AddRecent(absolute);
    frame_.ShowSelectedJob();
    return true;
}

void DocumentCommands::OpenFile() {
    const QString path = ask_.ChooseFile(FileChoice::OpenDocument, QString());
    if (!path.isEmpty()) {
        OpenDocument(path);
    }
}

// Callers make sure a document is open, as the kind and image are dereferenced unchecked. The kind
// is carried over: Save As changes the name, but never turns a job file into a backup.
bool DocumentCommands::SaveDocumentTo(const QString& path) {
    DocumentFile file;
    file.kind = bench_.OpenDocument()->kind;
    file.image = *bench_.DocumentImage();
    std::string why;
    if (!SaveDocumentFile(LocalPath(path), file, &why)) {
        ask_.Message(CannotWriteMessage(path, why));
        return false;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Reached only after the file is written. A failed save returns earlier and leaves the
    // document's path and the recent list as they were.
    bench_.DocumentSaved(absolute, file.image);
    AddRecent(absolute);
    frame_.Status().UpdateUnit();
    frame_.UpdateTitle();
    frame_.statusBar()->showMessage(Format(TextStatusSaved, Utf8(Shown(absolute)).constData()));
    return true;
}

bool DocumentCommands::SaveDocument() {
    if (!bench_.IsDocument()) {
        return false;
    }
    // Comes before SaveDocumentTo reads the image, so that what it flushes is part of the saved
    // file.
    frame_.FlushEdits();
    return SaveDocumentTo(bench_.DocumentPath());
}

bool DocumentCommands::SaveDocumentAs() {
    if (!bench_.IsDocument()) {
        return false;
    }
    frame_.FlushEdits();
    const bool job = bench_.OpenDocument()->kind == DocumentKind::Job;
    QString path = ask_.ChooseFile(job ? FileChoice::SaveJob : FileChoice::SaveBackup,
                                   FileName(bench_.DocumentPath()));
    // An empty path means no file was chosen; it ends the command before CompleteSavePath sees it.
    if (path.isEmpty() ||
        !CompleteSavePath(ask_, path, job ? JobFileExtension : BackupFileExtension)) {
        return false;
    }
    return SaveDocumentTo(path);
}

void DocumentCommands::ConnectToUnit() {
    if (!bench_.IsDocument() || !MayLeaveDocument()) {
        return;
    }
    // The session is replaced first, because the next line must attach the change log to the new
    // session and not to the one that goes.
    frame_.ReplaceSession();
    bench_.AttachChangeLog(bench_.Session());
    frame_.Comparison().StopComparing();
    frame_.setWindowTitle(QStringLiteral("Z9Tool"));
    frame_.SetTabs();
    frame_.OnTabChanged(0);
}

bool DocumentCommands::MayLeaveDocument() {
    if (!bench_.IsDocument()) {
        return true;
    }
    // Flushed before IsModified is asked, since a flushed edit can be the document's only change.
    frame_.FlushEdits();
    if (!bench_.IsModified()) {
        return true;
    }
    switch (ask_.AskSave(
        Format(TextUnsavedChanges, Utf8(FileName(bench_.DocumentPath())).constData()))) {
        case SaveChoice::Save:
            // Passes on the result of the save: when writing fails, the caller may not go on and
            // the document stays open.
            return SaveDocument();
        case SaveChoice::Discard:
            return true;
        case SaveChoice::Cancel:
            break;
    }
    return false;
}

QStringList DocumentCommands::RecentFiles() const {
    return ProgramSettings().value(QString::fromLatin1(RecentFilesKey)).toStringList();
}

// Keeps the newest first and each path once. With a, b, c, d, e stored, adding c gives c, a, b, d,
// e, and adding f gives f, a, b, c, d. Paths are compared as exact strings.
void DocumentCommands::AddRecent(const QString& path) {
    QStringList files = RecentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > RecentFileCount) {
        files.removeLast();
    }
    ProgramSettings().setValue(QString::fromLatin1(RecentFilesKey), files);
}

void DocumentCommands::FillRecentMenu() {
    recentMenu_->clear();
    const QStringList files = RecentFiles();
    for (int i = 0; i < files.size(); ++i) {
        // Copied into the action's handler, which runs after this method and its list are gone.
        const QString path = files[i];
        // The number doubles as the entry's mnemonic: the first file reads "&1" and its path. The
        // path is put in last, so a percent sign in it is not taken for a place marker.
        recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(Shown(path)), this,
                               [this, path] { OpenDocument(path); });
    }
    recentMenu_->setEnabled(!files.isEmpty());
}

}  // namespace z9::qt
