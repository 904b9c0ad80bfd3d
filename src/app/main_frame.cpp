/*
 * Joins the job tabs, the panel view and the unit session in one fixed-size window. The session
 * holds the panel model and the view shows it, so session calls that may replace the model are
 * followed by SyncPanel, and the drop hook detaches the view before a model goes. A tab change
 * closes the old panel and loads the selected job; an edit arrives as an SvDataChanged event and
 * is written back at once. The session gets its unit through RunConnectionDialog. Start has to
 * follow the constructor, as it loads the first job.
 */
#include "app/main_frame.h"

#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/restore_dialog.h"
#include "app/wait_state.h"
#include "files/job_file.h"
#include "files/tagged_file.h"
#include "model/texts.h"
#include "panel/panel_events.h"

namespace z9::qt {

namespace {

QString Text(TextId id) {
    return QString::fromStdString(LoadText(id));
}

// The file functions take plain byte strings, so the name is converted to the encoding the file
// system uses.
std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

CMainFrame::CMainFrame(ConnectAttempt attempt, QWidget* parent)
    : QMainWindow(parent), attempt_(std::move(attempt)) {
    setWindowTitle(QStringLiteral("Z9Tool"));
    // A fixed-size window: minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/z9tool-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/z9tool-32.png"), QSize(32, 32));
    setWindowIcon(icon);

    // The session begins with an empty Connection and gets a real one through this callback, which
    // blocks until the dialog closes.
    session_ =
        std::make_unique<UnitSession>(Connection{}, [this] { return RunConnectionDialog(); });
    session_->SetMetricDisplay(true);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs_ = new QTabBar(central);
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(true);
    for (int job = 0; job < JobCount; ++job) {
        // Tab indexes count from 0 and the numbers in the texts from 1: index 0 is labelled with
        // 1.
        tabs_->addTab(QString::asprintf(LoadText(TextJobTab).c_str(), job + 1));
    }
    view_ = new CDevezavoView(central);
    view_->setObjectName(QStringLiteral("panel"));
    view_->SetDataChangedTarget(this);
    layout->addWidget(tabs_);
    layout->addWidget(view_, 1);
    setCentralWidget(central);
    // The view lets go of a model before the session destroys it.
    session_->SetPanelDropHook([this] { view_->AttachModel(nullptr); });

    // Connected after the tabs are added: the first addTab already makes a tab current and emits
    // currentChanged, which would load a job before Start has placed the window.
    connect(tabs_, &QTabBar::currentChanged, this, &CMainFrame::OnTabChanged);
    connect(view_, &CDevezavoView::neighbourJobRequested, this, [this](int direction) {
        const int next = tabs_->currentIndex() + direction;
        // No wrap-around: direction -1 on the first tab gives next = -1 and is ignored.
        if (next >= 0 && next < tabs_->count()) {
            tabs_->setCurrentIndex(next);
        }
    });
    BuildMenu();
}

CMainFrame::~CMainFrame() {
    // Closing the window (not File > Exit) writes nothing more.
    view_->AttachModel(nullptr);
    // The session is destroyed after this body has run; without its hook it cannot call back into
    // a half-destroyed frame.
    session_->SetPanelDropHook({});
}

void CMainFrame::BuildMenu() {
    QMenu* file = menuBar()->addMenu(Text(TextMenuFile));
    file->addAction(Text(TextMenuBackup), this, &CMainFrame::BackupUnit);
    file->addAction(Text(TextMenuRestore), this, &CMainFrame::RestoreUnit);
    file->addSeparator();
    file->addAction(Text(TextMenuExit), this, &CMainFrame::ExitProgram);
    QMenu* edit = menuBar()->addMenu(Text(TextMenuEdit));
    edit->addAction(Text(TextMenuSaveJob), this, &CMainFrame::SaveJob);
    edit->addAction(Text(TextMenuLoadJob), this, &CMainFrame::LoadJob);
    QMenu* display = menuBar()->addMenu(Text(TextMenuDisplay));
    auto* units = new QActionGroup(this);
    units->setExclusive(true);
    metricAction_ =
        display->addAction(Text(TextMenuMetric), this, [this] { SetMetricDisplay(true); });
    imperialAction_ =
        display->addAction(Text(TextMenuImperial), this, [this] { SetMetricDisplay(false); });
    for (QAction* action : {metricAction_, imperialAction_}) {
        action->setCheckable(true);
        units->addAction(action);
    }
    // The ticks are read from the session, so it must exist and have its unit set before BuildMenu
    // runs.
    metricAction_->setChecked(session_->MetricDisplay());
    imperialAction_->setChecked(!session_->MetricDisplay());
}

void CMainFrame::Start() {
    // Centred on the available area of the screen nearest to the window's first place.
    const QRect first(0, 0, InitialWindowWidth, InitialWindowHeight);
    QScreen* screen = QGuiApplication::screenAt(first.center());
    // No screen may contain that point. Without a primary screen either, the first rectangle
    // stands in as the work area and the window lands at 0, 0.
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect work = screen != nullptr ? screen->availableGeometry() : first;
    // Half of the spare width goes to the left: a work area that begins at 100 and is 200 pixels
    // wider than the window gives 100 + 200 / 2 = 200.
    const int left = work.left() + (work.width() - InitialWindowWidth) / 2;
    const int top = work.top() + (work.height() - InitialWindowHeight) / 2;
    setFixedSize(InitialWindowWidth, InitialWindowHeight);
    move(left, top);
    tabs_->setCurrentIndex(0);
    // Called directly because setCurrentIndex emits nothing when tab 0 is already the current one.
    OnTabChanged(0);
}

// ---- Connection ----

std::optional<Connection> CMainFrame::RunConnectionDialog() {
    // The window stays hidden while the dialog runs and comes back whether or not a unit answered.
    // Without one the old title remains and the session receives nullopt.
    hide();
    ConnectionDialog dialog(attempt_, this);
    std::optional<Connection> connection = dialog.Run();
    if (connection) {
        setWindowTitle(QString::fromStdString(ConnectedTitle(connection->identity)));
    }
    show();
    // The frame decorations are known now: keep the outer size.
    const QSize frame = frameGeometry().size() - geometry().size();
    // isEmpty holds as soon as one side is zero or less, so the size changes only when the frame
    // adds to both. A frame adding 10 x 30 pixels shrinks the contents by 10 and 30, which leaves
    // the outer size at the initial one.
    if (!frame.isEmpty()) {
        setFixedSize(InitialWindowWidth - frame.width(), InitialWindowHeight - frame.height());
    }
    return connection;
}

// ---- Tabs and write-back ----

bool CMainFrame::event(QEvent* event) {
    // The view reports an edit with this event, and the write-back to the unit runs inside its
    // handling.
    if (event->type() == SvDataChanged) {
        const WriteBackResult result = WriteBackJob();
        // An edit the unit did not keep must not look done; the job load reports its own.
        if (result.outcome == SessionOutcome::VerifyFailed) {
            Message(QString::asprintf(LoadText(TextUnitDidNotKeep).c_str(), result.mismatched));
        }
        return true;
    }
    return QMainWindow::event(event);
}

// Attaches the session's current model if the view shows another one. An unchanged model is left
// alone, so a plain write-back does not move the focus; with no panel there is nothing to attach,
// and detaching is the drop hook's work.
void CMainFrame::SyncPanel() {
    PanelModel* shown = session_->Panel();
    if (shown != nullptr && &view_->Model() != shown) {
        view_->AttachModel(shown);
        view_->setFocus();
    }
}

WriteBackResult CMainFrame::WriteBackJob() {
    const WriteBackResult result = session_->WriteBackJob();
    SyncPanel();
    return result;
}

void CMainFrame::OnTabChanged(int) {
    // Handling a tab change can run a nested event loop, for instance in the connection dialog,
    // and a further change must not start a second close and load inside the first.
    // ShowSelectedJob reads the index after ClosePanel, so it takes the tab that is selected by
    // then.
    if (changingTab_) {
        return;
    }
    changingTab_ = true;
    ClosePanel();
    ShowSelectedJob();
    changingTab_ = false;
}

void CMainFrame::ClosePanel() {
    // An open editor commits its value before the last pass.
    view_->EndEdit();
    view_->RemoveHoverFrame();
    session_->ClosePanel();
    SyncPanel();
}

void CMainFrame::ShowSelectedJob() {
    const int selected = tabs_->currentIndex();
    // QTabBar gives -1 when no tab is current.
    if (selected < 0 || selected >= JobCount) {
        return;
    }
    session_->ShowSelectedJob(selected);
    SyncPanel();
}

void CMainFrame::SetMetricDisplay(bool metric) {
    // The session has to know the unit before OnTabChanged loads the job again. setChecked emits
    // toggled, while the menu entries act on triggered, so setting the ticks does not call this
    // method again.
    session_->SetMetricDisplay(metric);
    metricAction_->setChecked(metric);
    imperialAction_->setChecked(!metric);
    // Read again and shown in the new unit.
    OnTabChanged(tabs_->currentIndex());
}

void CMainFrame::ExitProgram() {
    // Unlike closing the window, this path commits an open editor and lets the session finish its
    // panel before the event loop ends.
    ClosePanel();
    if (quitProgram) {
        quitProgram();
        return;
    }
    QCoreApplication::exit(0);
}

// ---- Files ----

QString CMainFrame::ChooseFile(FileChoice choice, const QString& initialName) {
    if (chooseFile) {
        return chooseFile(choice, initialName);
    }
    const bool job = choice == FileChoice::SaveJob || choice == FileChoice::LoadJob;
    const bool save = choice == FileChoice::SaveJob || choice == FileChoice::SaveBackup;
    QFileDialog dialog(this);
    dialog.setNameFilter(job ? QStringLiteral("Z9 Jobs (*.z9j)")
                             : QStringLiteral("Z9 Backups (*.z9b)"));
    dialog.setDefaultSuffix(job ? QStringLiteral("z9j") : QStringLiteral("z9b"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening takes any name: a missing file is reported by the load itself.
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name with an asterisk, such as the "*.z9j" from LoadJob, is a pattern and not a file to
    // preselect.
    if (!initialName.contains('*')) {
        dialog.selectFile(initialName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        // An empty path means cancelled; the callers then leave without a message.
        return {};
    }
    return dialog.selectedFiles().first();
}

void CMainFrame::Message(int textId) {
    Message(Text(static_cast<TextId>(textId)));
}

void CMainFrame::Message(const QString& text) {
    if (showMessage) {
        showMessage(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Z9Tool"), text, QMessageBox::Ok, this);
    box.exec();
}

void CMainFrame::SaveJob() {
    WaitState wait(this);
    JobRecord record{};
    // The record is copied before the file dialog opens, so the file holds the job as it was when
    // the command was given.
    if (session_->Panel() == nullptr || !view_->GetJob(record.data(), record.size())) {
        Message(TextSaveFailed);
        return;
    }
    const QString path =
        ChooseFile(FileChoice::SaveJob, QString::fromStdString(MakeFileName(JobName(record))));
    if (path.isEmpty()) {
        return;
    }
    Message(SaveJobFile(LocalPath(path), record) ? TextSaveSucceeded : TextSaveFailed);
}

void CMainFrame::LoadJob() {
    WaitState wait(this);
    const QString path = ChooseFile(FileChoice::LoadJob, QStringLiteral("*.z9j"));
    if (path.isEmpty()) {
        return;
    }
    JobRecord record{};
    // Reading into a local record first means that a bad file leaves the shown job untouched.
    if (!LoadJobFile(LocalPath(path), record) || session_->Panel() == nullptr) {
        Message(TextLoadFailed);
        return;
    }
    // An open editor is closed before the new record goes in; otherwise its value could be
    // committed over the loaded job.
    view_->EndEdit();
    session_->SetJob(record);
    // Success is reported only when the unit has taken the job, not when the file was merely read.
    Message(WriteBackJob().Code() == 1 ? TextLoadSucceeded : TextLoadFailed);
}

void CMainFrame::BackupUnit() {
    WaitState wait(this);
    // The whole unit first: a file only ever holds the pages of one unit.
    const BackupResult backup = session_->Backup();
    SyncPanel();
    // An unfinished backup ends here, before a file name is asked for, so no partial image reaches
    // a file.
    if (backup.outcome != SessionOutcome::Done) {
        return;
    }
    const QString path =
        ChooseFile(FileChoice::SaveBackup,
                   QString::fromStdString(DefaultBackupName(session_->Identity().serial)));
    if (path.isEmpty()) {
        return;
    }
    const bool saved =
        WriteTaggedFile(LocalPath(path), backup.image.data(), backup.image.size(), BackupFileTag);
    Message(saved ? TextSaveSucceeded : TextSaveFailed);
}

void CMainFrame::RestoreUnit() {
    WaitState wait(this);
    const QString path = ChooseFile(FileChoice::LoadBackup, QStringLiteral("*.z9b"));
    if (path.isEmpty()) {
        return;
    }
    EepromImage image{};
    // The file is read completely before the panel is closed: a wrong or unreadable file changes
    // neither the panel nor the unit.
    if (!ReadTaggedFile(LocalPath(path), image.data(), image.size(), BackupFileTag)) {
        Message(TextLoadFailed);
        return;
    }
    ClosePanel();
    RestoreResult restored;
    {
        // The inner block destroys the dialog before the job is loaded again and the result is
        // shown.
        RestoreDialog dialog(*session_, image, this);
        restored = dialog.Run();
    }
    // Whatever the outcome, the tab shows the unit as it is now.
    ShowSelectedJob();
    Message(restored.Code() == 1 ? TextLoadSucceeded : TextLoadFailed);
}

}  // namespace z9::qt
