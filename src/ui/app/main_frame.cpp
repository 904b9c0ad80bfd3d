#include "ui/app/main_frame.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/files/auto_backup.h"
#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "core/model/cp1252.h"
#include "core/model/texts.h"
#include "core/panel/image_diff.h"
#include "core/panel/job_diff.h"
#include "core/session/cause_texts.h"
#include "ui/app/changes_window.h"
#include "ui/app/job_sheet.h"
#include "ui/app/restore_dialog.h"
#include "ui/app/wait_state.h"

namespace z9::qt {

namespace {

QString Text(TextId id) {
    return QString::fromStdString(LoadText(id));
}

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A text with printf placeholders, filled: strings are passed as UTF-8.
template <typename... Args>
QString Format(TextId id, Args... args) {
    return QString::asprintf(LoadText(id).c_str(), args...);
}

QByteArray Utf8(const QString& text) {
    return text.toUtf8();
}

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A result message: the short verdict, then what happened beneath it.
QString Verdict(TextId verdict, const QStringList& lines) {
    QString text = Text(verdict);
    if (!lines.isEmpty()) {
        text += QStringLiteral("\n\n") + lines.join('\n');
    }
    return text;
}

QString LinkCause(LinkError error) {
    return Text(LinkErrorTextId(error));
}

QString FileCause(FileCheck check, std::int32_t expectedTag) {
    return Text(FileCheckTextId(check, expectedTag));
}

QString WrittenLine(int bytes) {
    return bytes > 0 ? Format(TextBytesWritten, bytes) : Text(TextNothingWritten);
}

// "job 1, jobs 3, 10" style list of what an image comparison covers.
QString PlacesText(const ImageComparison& comparison) {
    QStringList parts;
    if (comparison.SettingsDiffer()) {
        parts << Text(TextUnitSettings);
    }
    if (!comparison.Jobs().empty()) {
        parts << Format(TextJobsList, JobNumbersText(comparison.Jobs()).c_str());
    }
    return parts.join(QStringLiteral("; "));
}

QString JobNameText(const JobRecord& record) {
    return QString::fromStdString(Cp1252ToUtf8(JobName(record)));
}

// A difference as the lists show it: the process line in the language shown, like the panel's
// own label; the others as z9ctl prints them.
QString DifferenceLine(const JobDifference& difference) {
    if (difference.kind == JobDifference::Kind::Process) {
        return Text(TextFirstLabel) + QStringLiteral(": ") +
               QString::fromStdString(difference.before + " -> " + difference.after);
    }
    return QString::fromStdString(FormatJobDifference(difference));
}

QString FileName(const QString& path) {
    return QFileInfo(path).fileName();
}

constexpr char RecentFilesKey[] = "recentFiles";
constexpr char ZoomKey[] = "panelZoom";

// ~/.config/Z9Tool/Z9Tool.conf: the program has no organisation name, and the data folder
// (automatic backups) must stay where it is.
QSettings ProgramSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Z9Tool"),
                     QStringLiteral("Z9Tool"));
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
        tabs_->addTab(QString::asprintf(LoadText(TextJobTab).c_str(), job + 1));
    }
    // Over the panel while values it shows have not reached the unit: what they are.
    unwrittenBar_ = new QLabel(central);
    unwrittenBar_->setObjectName(QStringLiteral("unwritten"));
    unwrittenBar_->setWordWrap(true);
    unwrittenBar_->setMargin(4);
    unwrittenBar_->setStyleSheet(
        QStringLiteral("QLabel { background: #fff1c2; color: #4d3800; border-bottom: 1px solid "
                       "#d9b200; }"));
    unwrittenBar_->setVisible(false);
    view_ = new CDevezavoView(central);
    view_->setObjectName(QStringLiteral("panel"));
    watch_ = std::make_unique<PanelModelWatch>(view_, [this] { WriteBackChangedJob(); });
    bool zoomKept = false;
    const int zoom = ProgramSettings().value(QString::fromLatin1(ZoomKey)).toInt(&zoomKept);
    view_->SetZoom(zoomKept ? zoom : 100);  // a setting that is no number means none
    layout->addWidget(tabs_);
    layout->addWidget(unwrittenBar_);
    layout->addWidget(view_, 1);
    setCentralWidget(central);
    SetUpSession();

    unitStatus_ = new QLabel(this);
    unitStatus_->setObjectName(QStringLiteral("unitStatus"));
    connectButton_ = new QPushButton(Text(TextStatusConnect), this);
    connectButton_->setObjectName(QStringLiteral("connect"));
    connectButton_->setFocusPolicy(Qt::NoFocus);
    connectButton_->setVisible(false);
    connect(connectButton_, &QPushButton::clicked, this, &CMainFrame::Connect);
    lastWrite_ = new QLabel(this);
    lastWrite_->setObjectName(QStringLiteral("lastWrite"));
    // Permanent, so that a passing message never hides "Not connected" and the way back.
    statusBar()->addPermanentWidget(unitStatus_);
    statusBar()->addPermanentWidget(connectButton_);
    statusBar()->addPermanentWidget(lastWrite_);
    statusBar()->setSizeGripEnabled(false);

    connect(tabs_, &QTabBar::currentChanged, this, &CMainFrame::OnTabChanged);
    // The open editor's range and step, and what a commit did to a typed value.
    connect(view_, &CDevezavoView::statusHint, this, [this](const QString& text) {
        if (text.isEmpty()) {
            statusBar()->clearMessage();
        } else {
            statusBar()->showMessage(text);
        }
    });
    connect(view_, &CDevezavoView::neighbourJobRequested, this, [this](int direction) {
        const int next = tabs_->currentIndex() + direction;
        if (next >= 0 && next < tabs_->count()) {
            tabs_->setCurrentIndex(next);
        }
    });
    BuildMenu();
}

void CMainFrame::SetUpSession() {
    // The view lets go of a model before the session destroys it.
    session_->SetPanelDropHook([this] { view_->AttachModel(nullptr); });
    session_->SetTroubleHook([this] {
        // Painted at once: the retries and the wait before the connection dialog block the
        // event loop for seconds.
        troubleShown_ = true;
        statusBar()->showMessage(Text(TextStatusReconnecting));
        statusBar()->repaint();
    });
}

CMainFrame::~CMainFrame() {
    // Closing the window (not File > Exit) writes nothing more.
    view_->AttachModel(nullptr);
    session_->SetPanelDropHook({});
}

void CMainFrame::BuildMenu() {
    QMenu* file = menuBar()->addMenu(Text(TextMenuFile));
    file->addAction(Text(TextMenuOpen), QKeySequence::Open, this, &CMainFrame::OpenFile);
    recentMenu_ = file->addMenu(Text(TextMenuRecent));
    connect(recentMenu_, &QMenu::aboutToShow, this, &CMainFrame::FillRecentMenu);
    saveAction_ =
        file->addAction(Text(TextMenuSave), QKeySequence::Save, this, [this] { SaveDocument(); });
    saveAsAction_ = file->addAction(Text(TextMenuSaveAs), QKeySequence::SaveAs, this,
                                    [this] { SaveDocumentAs(); });
    file->addSeparator();
    backupAction_ = file->addAction(Text(TextMenuBackup), this, &CMainFrame::BackupUnit);
    restoreAction_ = file->addAction(Text(TextMenuRestore), this, &CMainFrame::RestoreUnit);
    writeAction_ =
        file->addAction(Text(TextMenuWriteToUnit), this, &CMainFrame::WriteDocumentToUnit);
    writeJobAction_ =
        file->addAction(Text(TextMenuWriteJobToUnit), this, &CMainFrame::WriteJobToUnit);
    connectAction_ = file->addAction(Text(TextMenuConnectToUnit), this, &CMainFrame::ConnectToUnit);
    file->addSeparator();
    file->addAction(Text(TextMenuCompareFile), this, &CMainFrame::CompareWithFile);
    compareUnitAction_ =
        file->addAction(Text(TextMenuCompareUnit), this, &CMainFrame::CompareWithUnit);
    exportAction_ = file->addAction(Text(TextMenuExportSheet), this, &CMainFrame::ExportJobSheet);
    printAction_ = file->addAction(Text(TextMenuPrintSheet), QKeySequence::Print, this,
                                   &CMainFrame::PrintJobSheets);
    file->addSeparator();
    file->addAction(Text(TextMenuExit), this, &CMainFrame::ExitProgram);
    QMenu* edit = menuBar()->addMenu(Text(TextMenuEdit));
    undoAction_ = edit->addAction(Text(TextMenuUndo), QKeySequence::Undo, this, &CMainFrame::Undo);
    redoAction_ = edit->addAction(Text(TextMenuRedo), this, &CMainFrame::Redo);
    redoAction_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    edit->addSeparator();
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
    metricAction_->setChecked(session_->MetricDisplay());
    imperialAction_->setChecked(!session_->MetricDisplay());
    display->addSeparator();
    QAction* zoomIn = display->addAction(Text(TextMenuZoomIn), this, [this] { StepZoom(1); });
    // Ctrl+= too: on many keyboards "+" needs Shift.
    zoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    display->addAction(Text(TextMenuZoomOut), QKeySequence::ZoomOut, this,
                       [this] { StepZoom(-1); });
    display->addAction(Text(TextMenuZoomReset), QKeySequence(Qt::CTRL | Qt::Key_0), this,
                       [this] { StepZoom(0); });
    display->addSeparator();
    display->addAction(Text(TextMenuChanges), this, &CMainFrame::ShowChanges);
    UpdateActions();
}

void CMainFrame::Start(const QString& documentPath) {
    // Centred on the available area of the screen nearest to the window's first place.
    const QRect first(0, 0, InitialWindowWidth, InitialWindowHeight);
    QScreen* screen = QGuiApplication::screenAt(first.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect work = screen != nullptr ? screen->availableGeometry() : first;
    const QSize outer = WindowSizeFor(work);
    move(work.left() + (work.width() - outer.width()) / 2,
         work.top() + (work.height() - outer.height()) / 2);
    FitWindow(work);
    if (!documentPath.isEmpty() && OpenDocument(documentPath)) {
        return;
    }
    tabs_->setCurrentIndex(0);
    OnTabChanged(0);
}

// ---- Connection ----

std::optional<Connection> CMainFrame::RunConnectionDialog() {
    // The window stays on screen under the dialog: the job and what has not reached the unit
    // remain in sight while the user plugs the unit in again.
    const int level = QThread::currentThread()->loopLevel();
    ConnectionDialog dialog(attempt_, this);
    dialog.OfferOpenFile();
    std::optional<Connection> connection = dialog.Run();
    if (dialog.OpenFileChosen() && !openFileChosen_) {
        // Asked for once the operation that wanted the unit has given up.
        openFileChosen_ = true;
        OpenFileWhenIdle(level);
    }
    if (connection) {
        setWindowTitle(TitleFor(connection->identity));
    }
    troubleShown_ = false;
    statusBar()->clearMessage();
    if (connection && session_ != nullptr && session_->UnwrittenBytes() > 0) {
        statusBar()->showMessage(
            Format(TextWritingUnwritten, session_->UnwrittenBytes(), session_->JobIndex() + 1));
    }
    if (!isVisible()) {
        show();
        // The frame decorations are known now: keep the outer size.
        FitWindow(WorkArea());
    }
    if (!connection) {
        // Left with Escape: say so, and offer the way back.
        unitStatus_->setText(Text(TextStatusNotConnected));
        connectButton_->setVisible(true);
    }
    return connection;
}

void CMainFrame::OpenFileWhenIdle(int level) {
    QTimer::singleShot(0, this, [this, level] {
        // A later dialog of the same operation (another connection dialog, the restore's) runs
        // a loop of its own: the session it works on must not be replaced under it, so the
        // file waits until the loop the operation was started from runs again.
        if (QThread::currentThread()->loopLevel() > level) {
            QTimer::singleShot(50, this, [this, level] { OpenFileWhenIdle(level); });
            return;
        }
        openFileChosen_ = false;
        OpenFile();
    });
}

QString CMainFrame::TitleFor(const DeviceIdentity& identity) const {
    QString title = QString::fromStdString(ConnectedTitle(identity));
    if (demo_) {
        title += ' ' + Text(TextDemoTitle);
    }
    return title;
}

void CMainFrame::Connect() {
    connectButton_->setVisible(false);
    OnTabChanged(tabs_->currentIndex());
}

void CMainFrame::UpdateUnitStatus() {
    if (document_) {
        const QByteArray name = Utf8(FileName(document_->path));
        unitStatus_->setText(
            Format(document_->kind == DocumentKind::Job ? TextStatusJobFile : TextStatusBackupFile,
                   name.constData()));
        connectButton_->setVisible(false);
        return;
    }
    if (!session_->IsConnected()) {
        unitStatus_->setText(Text(TextStatusNotConnected));
        connectButton_->setVisible(true);
        return;
    }
    if (troubleShown_) {
        troubleShown_ = false;
        statusBar()->clearMessage();
    }
    const DeviceIdentity& identity = session_->Identity();
    const std::string firmware = FirmwareVersionText(identity.firmware);
    QString text;
    if (demo_) {
        text = Format(TextStatusDemo, unsigned{identity.serial}, firmware.c_str());
    } else {
        const std::string location = session_->Source().Location();
        const std::string port = !location.empty() ? location : std::string("-");
        text = Format(TextStatusUnit, unsigned{identity.serial}, firmware.c_str(), port.c_str());
    }
    unitStatus_->setText(text);
    connectButton_->setVisible(false);
}

void CMainFrame::NoteWrite(int job, int bytes) {
    const QByteArray time = Utf8(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    lastWrite_->setText(job > 0 ? Format(TextStatusLastWrite, job, bytes, time.constData())
                                : Format(TextStatusRestored, bytes, time.constData()));
}

// ---- Tabs and write-back ----

void CMainFrame::WriteBackChangedJob() {
    const WriteBackResult result = WriteBackJob(true);
    // An edit the unit did not keep must not look done; the job load reports its own.
    if (result.outcome == SessionOutcome::VerifyFailed) {
        Message(Format(TextUnitDidNotKeep, result.mismatched));
    }
}

CMainFrame::PassStart CMainFrame::BeforePass() const {
    PassStart start;
    start.job = session_->JobIndex() + 1;
    start.serial = session_->Identity().serial;
    start.unwritten = session_->UnwrittenBytes();
    if (const PanelModel* shown = session_->Panel()) {
        start.changed = shown->Record() != session_->UnitPage();
    }
    return start;
}

void CMainFrame::AfterPass(const PassStart& start, const WriteBackResult& result,
                           bool sayOtherUnit) {
    // Into a document nothing is written to a unit: the title's mark says it changed.
    if (document_) {
        return;
    }
    if (result.written > 0) {
        NoteWrite(start.job, result.written);
    }
    if (start.unwritten > 0 && result.outcome == SessionOutcome::Done) {
        statusBar()->showMessage(Format(TextUnwrittenWritten, start.job, result.written));
    }
    if (sayOtherUnit && result.outcome == SessionOutcome::DifferentUnit) {
        // Nothing of the job went to the new unit; whether anything was lost depends on
        // whether the job had changes the old one had not received.
        Message(start.changed ? WithHistoryNote(Format(TextOtherUnitChangeLost,
                                                       unsigned{session_->Identity().serial},
                                                       start.job, start.serial))
                              : OtherUnitAnswered());
    }
}

QString CMainFrame::OtherUnitAnswered() {
    return WithHistoryNote(Format(TextOtherUnitAnswered, unsigned{session_->Identity().serial}));
}

QString CMainFrame::WithHistoryNote(const QString& text) {
    if (!historyClearedFor_) {
        return text;
    }
    const unsigned serial = *std::exchange(historyClearedFor_, std::nullopt);
    return text + ' ' + Format(TextUndoStepsCleared, serial);
}

void CMainFrame::UpdateUnwritten() {
    const int bytes = document_ ? 0 : session_->UnwrittenBytes();
    if (bytes == 0 || session_->Panel() == nullptr) {
        unwrittenBar_->setVisible(false);
        return;
    }
    const int job = session_->JobIndex() + 1;
    QStringList values;
    for (const JobDifference& difference :
         DiffJobs(session_->UnitPage(), session_->Panel()->Record(), session_->MetricDisplay())) {
        values << DifferenceLine(difference);
    }
    if (values.isEmpty()) {
        // Bytes no shown value accounts for (a slot without a valid job), or bytes sent without
        // a read since that showed them on the unit.
        values << Format(TextUnshownBytes, bytes);
    }
    unwrittenBar_->setText(
        Format(TextUnwrittenValues, job, Utf8(values.join(QStringLiteral("; "))).constData()));
    unwrittenBar_->setVisible(true);
    lastWrite_->setText(Format(TextStatusUnwritten, job, bytes));
}

void CMainFrame::SyncPanel() {
    PanelModel* shown = session_->Panel();
    if (shown != nullptr && &view_->Model() != shown) {
        // Every change of the job it shows comes straight here for the write-back.
        shown->SetObserver(watch_.get());
        view_->AttachModel(shown);
        view_->setFocus();
        // A new panel (another tab, a job read again): steps count from here.
        boundary_ = shown->Record();
        boundaryJob_ = session_->JobIndex();
    }
    if (document_ == std::nullopt && session_->IsConnected()) {
        lastUnit_ = session_->Identity().serial;
    }
    if (changesWindow_ != nullptr && changesWindow_->isVisible()) {
        changesWindow_->Refresh();
    }
    if (document_ == std::nullopt && session_->IsConnected() &&
        long{session_->Identity().serial} != historyUnit_) {
        // Another unit answered: the steps were another unit's.
        if (historyUnit_ >= 0) {
            statusBar()->showMessage(Format(TextStatusOtherUnit,
                                            unsigned{session_->Identity().serial},
                                            static_cast<unsigned>(historyUnit_)));
            if (history_.HasSteps()) {
                historyClearedFor_ = static_cast<unsigned>(historyUnit_);
            }
        }
        history_.Clear();
        historyUnit_ = session_->Identity().serial;
    }
    if (shown != nullptr && comparison_) {
        const JobRecord reference =
            JobOfImage(comparison_->image, comparison_->oneJob ? 0 : session_->JobIndex());
        shown->SetReference(&reference);
    }
    UpdateUnitStatus();
    UpdateUnwritten();
    UpdateTitle();
    RefreshComparison();
    UpdateUndoActions();
    UpdateActions();
}

WriteBackResult CMainFrame::WriteBackJob(bool sayOtherUnit) {
    watch_->DropQueued();
    NoteStep();
    const PassStart start = BeforePass();
    const WriteBackResult result = session_->WriteBackJob();
    SyncPanel();
    AfterPass(start, result, sayOtherUnit);
    return result;
}

void CMainFrame::OnTabChanged(int) {
    if (changingTab_) {
        return;
    }
    changingTab_ = true;
    const int shownJob = session_->Panel() != nullptr ? session_->JobIndex() : -1;
    if (!ClosePanel(true) && shownJob >= 0) {
        // Its changes did not reach the unit: the job stays in sight rather than going with
        // them.
        tabs_->setCurrentIndex(shownJob);
        statusBar()->showMessage(Format(TextTabKeptUnwritten, shownJob + 1));
    } else {
        ShowSelectedJob();
    }
    changingTab_ = false;
}

bool CMainFrame::ClosePanel(bool keepUnwritten) {
    // An open editor commits its value before the last pass.
    view_->EndEdit();
    view_->RemoveHoverFrame();
    NoteStep();
    watch_->DropQueued();
    const PassStart start = BeforePass();
    const WriteBackResult result =
        keepUnwritten ? session_->ClosePanelIfWritten() : session_->ClosePanel();
    SyncPanel();
    AfterPass(start, result, true);
    return session_->Panel() == nullptr;
}

void CMainFrame::ShowSelectedJob() {
    const int selected = tabs_->currentIndex();
    if (selected < 0 || selected >= JobCount) {
        return;
    }
    const ShowResult shown = session_->ShowSelectedJob(selected);
    SyncPanel();
    if (const int corrected = session_->PendingCorrections(); corrected > 0) {
        // Said, since the slot's bytes change without anybody editing them (and a document
        // shows them as a change).
        statusBar()->showMessage(Format(TextCorrectedOnReading, selected + 1, corrected));
    }
    if (shown.unitChanged) {
        Message(OtherUnitAnswered());
    }
}

void CMainFrame::SetMetricDisplay(bool metric) {
    session_->SetMetricDisplay(metric);
    metricAction_->setChecked(metric);
    imperialAction_->setChecked(!metric);
    // Read again and shown in the new unit.
    OnTabChanged(tabs_->currentIndex());
}

QRect CMainFrame::WorkArea() const {
    const QScreen* screen = this->screen();
    return screen != nullptr ? screen->availableGeometry()
                             : QRect(0, 0, InitialWindowWidth, InitialWindowHeight);
}

QSize CMainFrame::WindowSizeFor(const QRect& work) const {
    // Above 100 % the window grows with the panel as far as the screen allows; the user still
    // cannot size it, and it is never smaller than its first size. The status bar comes below.
    const int zoom = std::max(view_->Zoom(), 100);
    return QSize(ZoomedLength(InitialWindowWidth, zoom), ZoomedLength(InitialWindowHeight, zoom))
        .boundedTo(work.size() - QSize(0, statusBar()->sizeHint().height()))
        .expandedTo(QSize(InitialWindowWidth, InitialWindowHeight));
}

void CMainFrame::FitWindow(const QRect& work) {
    const QSize outer = WindowSizeFor(work);
    // The decorations are known once the window is shown; the status bar lies below the
    // panel's area.
    QSize frame = frameGeometry().size() - geometry().size();
    if (!isVisible() || frame.width() < 0 || frame.height() < 0) {
        frame = QSize(0, 0);
    }
    const QPoint centre = frameGeometry().center();
    const QSize before = size();
    setFixedSize(outer.width() - frame.width(),
                 outer.height() - frame.height() + statusBar()->sizeHint().height());
    if (!isVisible() || size() == before) {
        return;  // a window that keeps its size stays where the user put it
    }
    // Grown or shrunk about its centre, and kept on the screen.
    QRect placed(QPoint(0, 0), frameGeometry().size());
    placed.moveCenter(centre);
    placed.moveLeft(std::clamp(placed.left(), work.left(),
                               std::max(work.left(), work.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), work.top(),
                              std::max(work.top(), work.bottom() + 1 - placed.height())));
    move(placed.topLeft());
}

void CMainFrame::StepZoom(int direction) {
    SetZoom(direction == 0 ? 100 : z9::StepZoom(view_->Zoom(), direction));
}

void CMainFrame::SetZoom(int percent) {
    percent = ClampZoom(percent);
    if (percent != view_->Zoom()) {
        view_->SetZoom(percent);
        FitWindow(WorkArea());
        ProgramSettings().setValue(QString::fromLatin1(ZoomKey), percent);
    }
    statusBar()->showMessage(Format(TextZoomShown, percent));
}

int CMainFrame::Zoom() const {
    return view_->Zoom();
}

void CMainFrame::ExitProgram() {
    if (!MayLeaveDocument()) {
        return;
    }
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
    if (choice == FileChoice::OpenDocument) {
        dialog.setWindowTitle(Text(TextOpenCaption));
        dialog.setNameFilters({QStringLiteral("Z9 Files (*.z9b *.z9j *.Z9B *.Z9J)"),
                               QStringLiteral("Z9 Backups (*.z9b *.Z9B)"),
                               QStringLiteral("Z9 Jobs (*.z9j *.Z9J)")});
    } else {
        dialog.setNameFilter(job ? QStringLiteral("Z9 Jobs (*.z9j)")
                                 : QStringLiteral("Z9 Backups (*.z9b)"));
        dialog.setDefaultSuffix(job ? QStringLiteral("z9j") : QStringLiteral("z9b"));
    }
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening takes any name: a missing file is reported by the load itself.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!initialName.contains('*')) {
        dialog.selectFile(initialName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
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

bool CMainFrame::Confirm(Confirmation& confirmation) {
    if (confirm) {
        return confirm(confirmation);
    }
    return AskConfirmation(confirmation, this);
}

bool CMainFrame::CompleteSavePath(QString& path, const char* extension) {
    const QString completed = QFile::decodeName(WithExtension(LocalPath(path), extension).c_str());
    if (completed == path) {
        return true;  // the dialog asked about this very name
    }
    path = completed;
    if (!QFileInfo::exists(path)) {
        return true;
    }
    Confirmation replace;
    replace.caption = QStringLiteral("Z9Tool");
    replace.text = Format(TextReplaceExisting, Utf8(Shown(path)).constData());
    replace.accept = Text(TextButtonReplace);
    return Confirm(replace);
}

QString CMainFrame::AutoBackupFolder() const {
    if (!autoBackupFolder.isEmpty()) {
        return autoBackupFolder;
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // No data folder (no home): the automatic backup is refused rather than put in "/backups".
    return data.isEmpty() ? QString() : data + QStringLiteral("/backups");
}

void CMainFrame::SaveJob() {
    WaitState wait(this);
    JobRecord record{};
    if (session_->Panel() == nullptr || !view_->GetJob(record.data(), record.size())) {
        Message(Verdict(TextSaveFailed, {Text(TextNoJobShown)}));
        return;
    }
    const int job = session_->JobIndex() + 1;
    QString path =
        ChooseFile(FileChoice::SaveJob, QString::fromStdString(MakeFileName(JobName(record))));
    if (path.isEmpty() || !CompleteSavePath(path, JobFileExtension)) {
        return;
    }
    std::string why;
    if (SaveJobFile(LocalPath(path), record, &why)) {
        Message(Verdict(TextSaveSucceeded,
                        {Format(TextJobSavedTo, job, Utf8(Shown(path)).constData())}));
    } else {
        Message(Verdict(TextSaveFailed,
                        {Format(TextCannotWrite, Utf8(Shown(path)).constData(), why.c_str())}));
    }
}

void CMainFrame::LoadJob() {
    WaitState wait(this);
    const QString path = ChooseFile(FileChoice::LoadJob, QStringLiteral("*.z9j"));
    if (path.isEmpty()) {
        return;
    }
    std::vector<std::uint8_t> data;
    const FileCheck check = CheckTaggedFile(LocalPath(path), JobFileLength, JobFileTag, &data);
    if (check != FileCheck::Ok) {
        Message(Verdict(TextLoadFailed, {Format(TextCannotUse, Utf8(Shown(path)).constData(),
                                                Utf8(FileCause(check, JobFileTag)).constData()),
                                         Text(TextNothingWritten)}));
        return;
    }
    JobRecord record{};
    std::copy(data.begin(), data.end(), record.begin());
    // An open editor's value belongs to the job that the file replaces.
    view_->EndEdit();
    if (session_->Panel() == nullptr) {
        Message(Verdict(TextLoadFailed, {Text(TextNoJobShown), Text(TextNothingWritten)}));
        return;
    }
    const QString message = LoadRecordInto(*session_, record, FileName(path));
    if (!message.isEmpty()) {
        Message(message);
    }
}

QString CMainFrame::LoadRecordInto(UnitSession& target, const JobRecord& record,
                                   const QString& from) {
    const bool shown = &target == session_.get();
    const int job = target.JobIndex() + 1;
    const JobRecord current = target.Panel()->Record();
    const std::vector<JobDifference> differences =
        DiffJobs(current, record, target.MetricDisplay());
    if (!differences.empty()) {
        Confirmation question;
        question.caption = Text(TextLoadCaption);
        if (!shown) {
            // A unit connected for this load only: the window's title does not name it.
            question.caption +=
                QStringLiteral(" - ") + Format(TextUnitName, unsigned{target.Identity().serial});
        }
        const QByteArray fromName = Utf8(JobNameText(current));
        const QByteArray to = Utf8(JobNameText(record));
        const QByteArray file = Utf8(from);
        const JobDifference& first = differences.front();
        if (first.kind == JobDifference::Kind::Process) {
            // Another process lays out other rows: a count of values would mean nothing.
            const QByteArray change =
                QString::fromStdString(first.before + " -> " + first.after).toUtf8();
            question.text = Format(TextConfirmLoadProcess, job, fromName.constData(),
                                   to.constData(), file.constData(), change.constData());
        } else if (differences.size() == 1) {
            question.text = Format(TextConfirmLoadOne, job, fromName.constData(), to.constData(),
                                   file.constData());
        } else {
            question.text = Format(TextConfirmLoad, job, fromName.constData(), to.constData(),
                                   file.constData(), static_cast<int>(differences.size()));
        }
        for (const JobDifference& difference : differences) {
            question.list << DifferenceLine(difference);
        }
        question.accept = Text(TextButtonLoad);
        if (!Confirm(question)) {
            return {};
        }
    }
    const unsigned oldSerial = target.Identity().serial;
    target.SetJob(record);
    const WriteBackResult result = shown ? WriteBackJob(false) : target.WriteBackJob();
    if (!shown && result.written > 0) {
        NoteWrite(job, result.written);
    }
    switch (result.outcome) {
        case SessionOutcome::Done:
        case SessionOutcome::Deferred:
            return Verdict(TextLoadSucceeded,
                           {result.written > 0 ? Format(TextJobLoadedVerified, job, result.written)
                                               : Format(TextJobAlreadyHeld, job)});
        case SessionOutcome::VerifyFailed:
            return Verdict(TextLoadFailed, {Format(TextUnitDidNotKeep, result.mismatched)});
        case SessionOutcome::DifferentUnit:
            return Verdict(TextLoadFailed,
                           {Format(TextOtherUnitChangeLost, unsigned{target.Identity().serial}, job,
                                   oldSerial),
                            WrittenLine(result.written)});
        default:
            return Verdict(TextLoadFailed,
                           {Text(TextUnitDidNotAnswer), WrittenLine(result.written)});
    }
}

void CMainFrame::BackupUnit() {
    WaitState wait(this);
    // A value still in an open editor belongs in the backup: it goes to the unit first.
    if (view_->EditorOpen()) {
        FlushEdits();
    }
    // The whole unit first: a file only ever holds the pages of one unit.
    const BackupResult backup = session_->Backup();
    SyncPanel();
    if (backup.outcome == SessionOutcome::DifferentUnit) {
        Message(Verdict(TextSaveFailed,
                        {Format(TextOtherUnitAnswered, unsigned{session_->Identity().serial})}));
        return;
    }
    if (backup.outcome != SessionOutcome::Done) {
        Message(Verdict(TextSaveFailed, {Text(TextUnitDidNotAnswer)}));
        return;
    }
    const unsigned serial = session_->Identity().serial;
    QString path =
        ChooseFile(FileChoice::SaveBackup,
                   QString::fromStdString(DefaultBackupName(session_->Identity().serial)));
    if (path.isEmpty() || !CompleteSavePath(path, BackupFileExtension)) {
        return;
    }
    std::string why;
    if (WriteTaggedFile(LocalPath(path), backup.image.data(), backup.image.size(), BackupFileTag,
                        &why)) {
        Message(Verdict(TextSaveSucceeded,
                        {Format(TextBackupSavedTo, serial, Utf8(Shown(path)).constData())}));
    } else {
        Message(Verdict(TextSaveFailed,
                        {Format(TextCannotWrite, Utf8(Shown(path)).constData(), why.c_str())}));
    }
}

void CMainFrame::RestoreUnit() {
    WaitState wait(this);
    const QString path = ChooseFile(FileChoice::LoadBackup, QStringLiteral("*.z9b"));
    if (path.isEmpty()) {
        return;
    }
    std::vector<std::uint8_t> data;
    const FileCheck check =
        CheckTaggedFile(LocalPath(path), BackupFileLength, BackupFileTag, &data);
    if (check != FileCheck::Ok) {
        Message(Verdict(TextLoadFailed, {Format(TextCannotUse, Utf8(Shown(path)).constData(),
                                                Utf8(FileCause(check, BackupFileTag)).constData()),
                                         Text(TextNothingWritten)}));
        return;
    }
    EepromImage image{};
    std::copy(data.begin(), data.end(), image.begin());
    ClosePanel();
    const QString message = RestoreImageTo(*session_, image, FileName(path));
    // Whatever the outcome, the tab shows the unit as it is now.
    ShowSelectedJob();
    if (!message.isEmpty()) {
        Message(message);
    }
}

QString CMainFrame::RestoreImageTo(UnitSession& target, const EepromImage& image,
                                   const QString& from) {
    // The unit as it is now: what the confirmation compares and the automatic backup keeps.
    const BackupResult before = target.Backup();
    if (before.outcome != SessionOutcome::Done) {
        return Verdict(TextLoadFailed,
                       {before.outcome == SessionOutcome::DifferentUnit
                            ? Format(TextOtherUnitAnswered, unsigned{target.Identity().serial})
                            : Text(TextUnitDidNotAnswer),
                        Text(TextNothingWritten)});
    }
    const unsigned serial = target.Identity().serial;
    const ImageComparison differences = CompareImages(before.image, image);
    QString autoBackup;
    if (differences.bytes > 0) {
        Confirmation question;
        question.caption = Text(TextRestoreCaption);
        question.text =
            Format(TextConfirmRestore, serial, Utf8(from).constData(), differences.bytes);
        if (!differences.Jobs().empty()) {
            question.list << Format(TextJobsThatChange, JobNumbersText(differences.Jobs()).c_str());
        }
        if (differences.SettingsDiffer()) {
            question.note = differences.Jobs().empty()
                                ? Text(TextOnlySettingsChange) + ' ' + Text(TextLooksLikeOtherUnit)
                                : Text(TextLooksLikeOtherUnit);
        }
        question.option = Text(TextBackUpFirst);
        question.optionChecked = true;
        question.accept = Text(TextButtonRestore);
        if (!Confirm(question)) {
            return {};
        }
        if (question.optionChecked) {
            std::string why;
            autoBackup = QFile::decodeName(WriteAutoBackup(LocalPath(AutoBackupFolder()),
                                                           static_cast<std::uint16_t>(serial),
                                                           before.image, std::time(nullptr), &why)
                                               .c_str());
            if (autoBackup.isEmpty()) {
                return Verdict(TextLoadFailed, {Format(TextAutoBackupFailed, why.c_str()),
                                                Text(TextNothingWritten)});
            }
        }
    }
    RestoreResult restored;
    {
        RestoreDialog dialog(target, image, this);
        if (onRestoreDialog) {
            onRestoreDialog(dialog);
        }
        restored = dialog.Run();
    }
    if (restored.written > 0) {
        NoteWrite(0, restored.written);
    }
    if (&target == session_.get() && restored.outcome == SessionOutcome::Done) {
        // One step per job the restore changed.
        for (int job = 0; job < JobCount; ++job) {
            const JobRecord was = JobOfImage(before.image, job);
            const JobRecord now = JobOfImage(image, job);
            history_.Record(
                job, was, now,
                StepName(was, now, target.MetricDisplay(), LoadText(TextSeveralValues)));
        }
    } else if (&target == session_.get()) {
        // Stopped part-way: a job it wrote to is neither as before nor as the file, and its
        // steps would put back more than they name.
        for (int job = 0; job < JobCount; ++job) {
            if (restored.pagesWritten[static_cast<std::size_t>(job + FirstJobPage)]) {
                history_.ClearJob(job);
            }
        }
        UpdateUndoActions();
    }
    QStringList lines;
    const auto addressPlace = [](int address) {
        const int job = JobOfAddress(address);
        return job == 0 ? Text(TextUnitSettings) : Format(TextJobNumber, job);
    };
    switch (restored.outcome) {
        case SessionOutcome::Done:
            return Verdict(TextLoadSucceeded, {Format(TextRestoreVerified, restored.written)});
        case SessionOutcome::ReadFailed:
            lines << Format(TextPageNotRead, restored.failedPage,
                            Utf8(LinkCause(restored.cause)).constData())
                  << Text(TextNothingWritten);
            break;
        case SessionOutcome::WriteFailed:
        case SessionOutcome::Cancelled:
        case SessionOutcome::Interrupted: {
            const QString cause =
                restored.outcome == SessionOutcome::Cancelled     ? Text(TextStoppedByUser)
                : restored.outcome == SessionOutcome::Interrupted ? Text(TextInterrupted)
                                                                  : LinkCause(restored.cause);
            lines << Format(TextRestoreStoppedAt, restored.failedAddress,
                            Utf8(addressPlace(restored.failedAddress)).constData(),
                            Utf8(cause).constData());
            if (restored.written > 0) {
                lines << Format(TextPartlyRestored, restored.written, restored.remaining.bytes,
                                Utf8(PlacesText(restored.remaining)).constData());
                if (!restored.checked) {
                    lines << Text(TextRestoreNotChecked);
                }
            } else {
                lines << Text(TextNothingWritten);
            }
            break;
        }
        default:  // VerifyFailed
            if (restored.mismatched > 0) {
                lines << Format(TextRestoreNotKept, restored.mismatched, restored.failedAddress);
            } else {
                lines << Format(TextPageNotRead, restored.failedPage,
                                Utf8(LinkCause(restored.cause)).constData());
            }
            lines << WrittenLine(restored.written);
            break;
    }
    if (!autoBackup.isEmpty() && restored.written > 0) {
        lines << Format(TextAutoBackupIn, Utf8(Shown(autoBackup)).constData());
    }
    return Verdict(TextLoadFailed, lines);
}

// ---- Undo and redo ----

void CMainFrame::NoteStep() {
    const PanelModel* shown = session_->Panel();
    if (applyingHistory_ || shown == nullptr || view_->EditorOpen() ||
        session_->JobIndex() != boundaryJob_ || shown->Record() == boundary_) {
        return;
    }
    history_.Record(boundaryJob_, boundary_, shown->Record(),
                    StepName(boundary_, shown->Record(), session_->MetricDisplay(),
                             LoadText(TextSeveralValues)));
    boundary_ = shown->Record();
    UpdateUndoActions();
}

void CMainFrame::Undo() {
    ApplyHistory(true);
}

void CMainFrame::Redo() {
    ApplyHistory(false);
}

void CMainFrame::ApplyHistory(bool undo) {
    // An open editor's value is a step of its own first.
    view_->EndEdit();
    NoteStep();
    const int job = session_->JobIndex();
    if (session_->Panel() == nullptr) {
        return;
    }
    const std::optional<HistoryStep> step = undo ? history_.Undo(job) : history_.Redo(job);
    if (!step) {
        return;
    }
    applyingHistory_ = true;
    session_->SetJob(undo ? step->before : step->after, undo ? OperationUndo : OperationRedo);
    const WriteBackResult result = WriteBackJob(true);
    applyingHistory_ = false;
    if (const PanelModel* shown = session_->Panel()) {
        boundary_ = shown->Record();
        boundaryJob_ = session_->JobIndex();
    }
    UpdateUndoActions();
    if (result.outcome == SessionOutcome::VerifyFailed) {
        Message(Format(TextUnitDidNotKeep, result.mismatched));
    }
}

void CMainFrame::UpdateUndoActions() {
    if (undoAction_ == nullptr) {
        return;
    }
    const int job = session_->Panel() != nullptr ? session_->JobIndex() : -1;
    const HistoryStep* undo = history_.NextUndo(job);
    const HistoryStep* redo = history_.NextRedo(job);
    undoAction_->setEnabled(undo != nullptr);
    redoAction_->setEnabled(redo != nullptr);
    undoAction_->setText(undo != nullptr ? Format(TextMenuUndoStep, undo->name.c_str())
                                         : Text(TextMenuUndo));
    redoAction_->setText(redo != nullptr ? Format(TextMenuRedoStep, redo->name.c_str())
                                         : Text(TextMenuRedo));
}

// ---- The change record ----

void CMainFrame::SetChangeLog(std::shared_ptr<const ChangeLog> log) {
    changeLog_ = std::move(log);
    if (!document_) {
        AttachChangeLog(*session_);
    }
}

void CMainFrame::AttachChangeLog(UnitSession& session) {
    // Only sessions on a unit: what goes into a document is not written to any unit.
    session.SetChangeLog(changeLog_, [](const std::string& why) {
        std::fprintf(stderr, "z9tool: not in the change record: %s\n", why.c_str());
    });
}

void CMainFrame::ShowChanges() {
    if (changesWindow_ == nullptr) {
        changesWindow_ = new ChangesWindow(this);
        changesWindow_->showMessage = [this](const QString& text) { Message(text); };
        if (chooseFile) {
            changesWindow_->chooseFile = [this](const QString& initial) {
                return chooseFile(FileChoice::SaveJob, initial);
            };
        }
    }
    changesWindow_->Show(changeLog_, lastUnit_);
}

// ---- Documents ----

bool CMainFrame::IsModified() const {
    return document_ && documentSource_ != nullptr && documentSource_->Image() != document_->saved;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!MayLeaveDocument()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void CMainFrame::FlushEdits() {
    view_->EndEdit();
    if (session_->Panel() != nullptr) {
        // The write-back the edit queued runs now; the queued call then finds nothing to do.
        WriteBackJob();
    }
}

SaveChoice CMainFrame::AskSave(const QString& text) {
    if (askSave) {
        return askSave(text);
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Z9Tool"), text, QMessageBox::NoButton,
                    this);
    QPushButton* save = box.addButton(Text(TextButtonSave), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(Text(TextButtonDiscard), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(Text(TextButtonCancel), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) {
        return SaveChoice::Save;
    }
    return box.clickedButton() == discard ? SaveChoice::Discard : SaveChoice::Cancel;
}

bool CMainFrame::MayLeaveDocument() {
    if (!document_) {
        return true;
    }
    FlushEdits();
    if (!IsModified()) {
        return true;
    }
    switch (AskSave(Format(TextUnsavedChanges, Utf8(FileName(document_->path)).constData()))) {
        case SaveChoice::Save:
            return SaveDocument();
        case SaveChoice::Discard:
            return true;
        case SaveChoice::Cancel:
            break;
    }
    return false;
}

void CMainFrame::ReplaceSession(std::unique_ptr<UnitSession> next) {
    ClosePanel();
    view_->AttachModel(nullptr);
    session_->SetPanelDropHook({});
    session_->SetTroubleHook({});
    next->SetMetricDisplay(session_->MetricDisplay());
    session_ = std::move(next);
    SetUpSession();
    // The steps belonged to the unit or file worked on before.
    history_.Clear();
    historyUnit_ = -1;
}

void CMainFrame::SetTabs() {
    changingTab_ = true;
    while (tabs_->count() > 0) {
        tabs_->removeTab(tabs_->count() - 1);
    }
    if (document_ && document_->kind == DocumentKind::Job) {
        // One job: the tab carries its name, as the file does.
        const QString name = JobNameText(JobOfImage(documentSource_->Image(), 0));
        tabs_->addTab(name.isEmpty() ? Format(TextJobTab, 1) : name);
    } else {
        for (int job = 0; job < JobCount; ++job) {
            tabs_->addTab(Format(TextJobTab, job + 1));
        }
    }
    tabs_->setCurrentIndex(0);
    changingTab_ = false;
}

void CMainFrame::UpdateTitle() {
    if (!document_) {
        return;
    }
    QString title = QStringLiteral("Z9Tool ") + QString::fromStdString(ProgramVersion()) +
                    QStringLiteral(" - ") + FileName(document_->path);
    if (IsModified()) {
        title += QStringLiteral(" *");
    }
    setWindowTitle(title);
    if (document_->kind == DocumentKind::Job && tabs_->count() == 1 && session_->Panel()) {
        const QString name = JobNameText(session_->Panel()->Record());
        tabs_->setTabText(0, name.isEmpty() ? Format(TextJobTab, 1) : name);
    }
    UpdateActions();
}

void CMainFrame::UpdateActions() {
    if (saveAction_ == nullptr) {
        return;
    }
    const bool document = document_.has_value();
    saveAction_->setEnabled(document);
    saveAsAction_->setEnabled(document);
    // A unit's own commands need the unit; a document goes to one by its own.
    backupAction_->setEnabled(!document);
    restoreAction_->setEnabled(!document);
    writeAction_->setEnabled(document && document_->kind == DocumentKind::Backup);
    writeJobAction_->setEnabled(document);
    connectAction_->setEnabled(document);
    compareUnitAction_->setEnabled(document);
    // Printing starts from the shown job; a unit without one has nothing to print.
    printAction_->setEnabled(session_->Panel() != nullptr);
    exportAction_->setEnabled(session_->Panel() != nullptr);
}

bool CMainFrame::OpenDocument(const QString& path) {
    WaitState wait(this);
    DocumentFile file;
    std::int32_t tag = JobFileTag;
    // A file that cannot be used is said, and nothing changes.
    const auto usable = [&] {
        const FileCheck check = OpenDocumentFile(LocalPath(path), file, &tag);
        if (check != FileCheck::Ok) {
            Message(Verdict(TextLoadFailed, {Format(TextCannotUse, Utf8(Shown(path)).constData(),
                                                    Utf8(FileCause(check, tag)).constData()),
                                             Text(TextNothingOpened)}));
        }
        return check == FileCheck::Ok;
    };
    // Before the unsaved changes are asked about, and again after: saving the open document
    // may just have written this very file.
    if (!usable() || !MayLeaveDocument() || !usable()) {
        return false;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A file holds no unit identity: the document is nobody's unit.
    DeviceIdentity identity;
    identity.kind = UnitKind;
    auto source = std::make_unique<ImageJobSource>(file.image, identity, LocalPath(absolute));
    ImageJobSource* opened = source.get();
    ReplaceSession(std::make_unique<UnitSession>(std::move(source)));
    documentSource_ = opened;
    document_ = Document{absolute, file.kind, file.image};
    comparison_.reset();
    if (compareWindow_ != nullptr) {
        compareWindow_->hide();
    }
    SetTabs();
    AddRecent(absolute);
    troubleShown_ = false;
    statusBar()->clearMessage();
    ShowSelectedJob();
    return true;
}

void CMainFrame::OpenFile() {
    const QString path = ChooseFile(FileChoice::OpenDocument, QString());
    if (!path.isEmpty()) {
        OpenDocument(path);
    }
}

bool CMainFrame::SaveDocumentTo(const QString& path) {
    DocumentFile file;
    file.kind = document_->kind;
    file.image = documentSource_->Image();
    std::string why;
    if (!SaveDocumentFile(LocalPath(path), file, &why)) {
        Message(Verdict(TextSaveFailed,
                        {Format(TextCannotWrite, Utf8(Shown(path)).constData(), why.c_str())}));
        return false;
    }
    document_->path = QFileInfo(path).absoluteFilePath();
    document_->saved = file.image;
    documentSource_->SetLocation(LocalPath(document_->path));
    AddRecent(document_->path);
    UpdateUnitStatus();
    UpdateTitle();
    statusBar()->showMessage(Format(TextStatusSaved, Utf8(Shown(document_->path)).constData()));
    return true;
}

bool CMainFrame::SaveDocument() {
    if (!document_) {
        return false;
    }
    FlushEdits();
    return SaveDocumentTo(document_->path);
}

bool CMainFrame::SaveDocumentAs() {
    if (!document_) {
        return false;
    }
    FlushEdits();
    const bool job = document_->kind == DocumentKind::Job;
    QString path =
        ChooseFile(job ? FileChoice::SaveJob : FileChoice::SaveBackup, FileName(document_->path));
    if (path.isEmpty() || !CompleteSavePath(path, job ? JobFileExtension : BackupFileExtension)) {
        return false;
    }
    return SaveDocumentTo(path);
}

void CMainFrame::ConnectToUnit() {
    if (!document_ || !MayLeaveDocument()) {
        return;
    }
    ReplaceSession(
        std::make_unique<UnitSession>(Connection{}, [this] { return RunConnectionDialog(); }));
    AttachChangeLog(*session_);
    document_.reset();
    documentSource_ = nullptr;
    StopComparing();
    setWindowTitle(QStringLiteral("Z9Tool"));
    SetTabs();
    UpdateActions();
    OnTabChanged(0);
}

std::unique_ptr<UnitSession> CMainFrame::OpenUnitSession() {
    const auto ask = [this]() -> std::optional<Connection> {
        ConnectionDialog dialog(attempt_, this);
        return dialog.Run();
    };
    std::optional<Connection> connection = ask();
    if (!connection) {
        return nullptr;
    }
    auto unit = std::make_unique<UnitSession>(std::move(*connection), ask);
    unit->SetMetricDisplay(session_->MetricDisplay());
    AttachChangeLog(*unit);
    lastUnit_ = unit->Identity().serial;
    return unit;
}

void CMainFrame::WriteDocumentToUnit() {
    if (!document_ || document_->kind != DocumentKind::Backup) {
        return;
    }
    FlushEdits();
    const EepromImage image = documentSource_->Image();
    std::unique_ptr<UnitSession> unit = OpenUnitSession();
    if (!unit) {
        return;
    }
    WaitState wait(this);
    const QString message = RestoreImageTo(*unit, image, FileName(document_->path));
    unit.reset();
    if (!message.isEmpty()) {
        Message(message);
    }
}

int CMainFrame::ChooseSlot(int suggested) {
    if (chooseSlot) {
        return chooseSlot(suggested);
    }
    const QByteArray name = Utf8(JobNameText(session_->Panel()->Record()));
    bool ok = false;
    const int slot = QInputDialog::getInt(this, Text(TextMenuWriteJobToUnit).remove('&'),
                                          Format(TextChooseSlot, name.constData()), suggested, 1,
                                          JobCount, 1, &ok);
    return ok ? slot : 0;
}

void CMainFrame::WriteJobToUnit() {
    if (!document_ || session_->Panel() == nullptr) {
        return;
    }
    FlushEdits();
    const JobRecord record = session_->Panel()->Record();
    const int slot = ChooseSlot(session_->JobIndex() + 1);
    if (slot < 1 || slot > JobCount) {
        return;
    }
    std::unique_ptr<UnitSession> unit = OpenUnitSession();
    if (!unit) {
        return;
    }
    WaitState wait(this);
    QString message;
    if (unit->ShowSelectedJob(slot - 1).outcome != SessionOutcome::Done ||
        unit->Panel() == nullptr) {
        message = Verdict(TextLoadFailed, {Text(TextUnitDidNotAnswer), Text(TextNothingWritten)});
    } else {
        message = LoadRecordInto(*unit, record, FileName(document_->path));
        // The last pass of the unit's panel has nothing left to write.
        unit->ClosePanel();
    }
    unit.reset();
    if (!message.isEmpty()) {
        Message(message);
    }
}

EepromImage CMainFrame::CurrentImage() const {
    EepromImage image = document_ ? documentSource_->Image() : unitImage_;
    if (const PanelModel* shown = session_->Panel();
        shown != nullptr && session_->JobIndex() >= 0) {
        PutJob(image, session_->JobIndex(), shown->Record());
    }
    return image;
}

SheetJobs CMainFrame::AskSheetJobs(const QString& caption, bool thisJob) {
    if (askSheetJobs) {
        const SheetJobs chosen = askSheetJobs(thisJob);
        return chosen == SheetJobs::ThisJob && !thisJob ? SheetJobs::Cancel : chosen;
    }
    QMessageBox ask(QMessageBox::Question, caption, caption, QMessageBox::Cancel, this);
    QPushButton* one =
        thisJob ? ask.addButton(Text(TextCompareThisJob), QMessageBox::AcceptRole) : nullptr;
    QPushButton* all = ask.addButton(Text(TextCompareAllJobs), QMessageBox::AcceptRole);
    ask.exec();
    if (ask.clickedButton() == all) {
        return SheetJobs::AllJobs;
    }
    return one != nullptr && ask.clickedButton() == one ? SheetJobs::ThisJob : SheetJobs::Cancel;
}

std::optional<SheetSource> CMainFrame::SheetsToOutput(
    const QString& caption, const std::function<bool()>& chooseDestination) {
    FlushEdits();
    const int shown = session_->Panel() != nullptr ? session_->JobIndex() + 1 : 0;
    std::optional<int> job;
    if (!document_ || document_->kind == DocumentKind::Backup) {
        const SheetJobs chosen = AskSheetJobs(caption, shown > 0);
        if (chosen == SheetJobs::Cancel) {
            return std::nullopt;
        }
        job = chosen == SheetJobs::ThisJob ? std::optional<int>(shown) : std::nullopt;
    }
    if (!chooseDestination()) {
        return std::nullopt;
    }
    WaitState wait(this);
    if (!document_ && !job && view_->EditorOpen()) {
        // The shown job's open editor goes to the unit first: the sheets read it from there.
        FlushEdits();
    }
    EepromImage image = CurrentImage();
    if (!document_ && !job) {
        // The other jobs are on the unit only; the shown one's edits are already there.
        const BackupResult read = session_->Backup();
        // The read may have met a lost unit, or another one: the window says which is there.
        SyncPanel();
        if (read.outcome != SessionOutcome::Done) {
            Message(Verdict(TextLoadFailed, {read.outcome == SessionOutcome::DifferentUnit
                                                 ? OtherUnitAnswered()
                                                 : Text(TextUnitDidNotAnswer)}));
            return std::nullopt;
        }
        image = read.image;
    }
    return document_ ? SheetOfDocument({document_->kind, image},
                                       Utf8(FileName(document_->path)).toStdString(), job)
                     : SheetOfUnit(image, session_->Identity(), job);
}

void CMainFrame::ExportJobSheet() {
    const QString caption = Text(TextMenuExportSheet).remove(QChar(0x2026));
    QString path;
    const std::optional<SheetSource> source = SheetsToOutput(caption, [&] {
        const QString name = document_ ? QFileInfo(document_->path).completeBaseName() : QString();
        path = chooseFile
                   ? chooseFile(FileChoice::SaveSheet, name)
                   : QFileDialog::getSaveFileName(this, caption, name, Text(TextSheetFilter));
        return !path.isEmpty() && CompleteSavePath(path, "pdf");
    });
    if (!source) {
        return;
    }
    WaitState wait(this);
    std::string why;
    if (WriteJobSheetPdf(LocalPath(path), *source, session_->MetricDisplay(), &why)) {
        statusBar()->showMessage(Format(TextSheetWritten, Utf8(Shown(path)).constData()));
    } else {
        Message(Format(TextSheetFailed, why.c_str()));
    }
}

void CMainFrame::PrintJobSheets() {
    const QString caption = Text(TextMenuPrintSheet).remove(QChar(0x2026)).remove(QChar('&'));
    QPrinter printer(QPrinter::HighResolution);
    const QPageLayout page = SheetPageLayout();
    printer.setPageMargins(page.margins(), page.units());
    const std::optional<SheetSource> source = SheetsToOutput(caption, [&] {
        if (choosePrinter) {
            return choosePrinter(printer);
        }
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(caption);
        // Every chosen job is printed: a page range would be ignored, so none is offered.
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        return dialog.exec() == QDialog::Accepted;
    });
    if (!source) {
        return;
    }
    WaitState wait(this);
    // Printing to a file has no printer name: the file stands for it.
    const QByteArray where =
        Utf8(printer.outputFileName().isEmpty() ? printer.printerName()
                                                : Shown(printer.outputFileName()));
    const bool printed =
        PaintJobSheets(printer, *source, session_->MetricDisplay(), QDateTime::currentDateTime()) &&
        printer.printerState() != QPrinter::Error;
    const int count = static_cast<int>(source->jobs.size());
    if (!printed) {
        Message(Format(TextPrintFailed, where.constData()));
    } else if (count == 1) {
        statusBar()->showMessage(Format(TextSheetPrintedOne, where.constData()));
    } else {
        statusBar()->showMessage(Format(TextSheetsPrinted, count, where.constData()));
    }
}

void CMainFrame::CompareWithFile() {
    const QString path = ChooseFile(FileChoice::OpenDocument, QString());
    if (path.isEmpty()) {
        return;
    }
    DocumentFile file;
    std::int32_t tag = JobFileTag;
    const FileCheck check = OpenDocumentFile(LocalPath(path), file, &tag);
    if (check != FileCheck::Ok) {
        Message(Verdict(TextLoadFailed, {Format(TextCannotUse, Utf8(Shown(path)).constData(),
                                                Utf8(FileCause(check, tag)).constData())}));
        return;
    }
    FlushEdits();
    if (!document_ && file.kind == DocumentKind::Backup) {
        // All 14 jobs of the unit are compared: read them once, the shown one follows edits.
        WaitState wait(this);
        ClosePanel();
        const BackupResult read = session_->Backup();
        ShowSelectedJob();
        if (read.outcome != SessionOutcome::Done) {
            Message(Verdict(TextLoadFailed, {Text(TextUnitDidNotAnswer)}));
            return;
        }
        unitImage_ = read.image;
    }
    comparison_ = Comparison{FileName(path), file.image, file.kind == DocumentKind::Job};
    ShowComparison();
}

void CMainFrame::CompareWithUnit() {
    if (!document_) {
        return;
    }
    FlushEdits();
    std::unique_ptr<UnitSession> unit = OpenUnitSession();
    if (!unit) {
        return;
    }
    WaitState wait(this);
    const BackupResult read = unit->Backup();
    const unsigned serial = unit->Identity().serial;
    unit.reset();
    if (read.outcome != SessionOutcome::Done) {
        Message(Verdict(TextLoadFailed, {Text(TextUnitDidNotAnswer)}));
        return;
    }
    comparison_ = Comparison{Format(TextUnitName, serial), read.image, false};
    ShowComparison();
}

void CMainFrame::StopComparing() {
    comparison_.reset();
    if (compareWindow_ != nullptr) {
        compareWindow_->hide();
    }
    if (PanelModel* shown = session_->Panel()) {
        shown->SetReference(nullptr);
    }
}

void CMainFrame::ShowComparison() {
    if (compareWindow_ == nullptr) {
        compareWindow_ = new QDialog(this, Qt::Tool);
        compareWindow_->setObjectName(QStringLiteral("comparison"));
        compareWindow_->setWindowTitle(Text(TextCompareCaption));
        auto* layout = new QVBoxLayout(compareWindow_);
        compareTitle_ = new QLabel(compareWindow_);
        compareTitle_->setWordWrap(true);
        auto* choice = new QHBoxLayout;
        auto* thisJob = new QRadioButton(Text(TextCompareThisJob), compareWindow_);
        compareAll_ = new QRadioButton(Text(TextCompareAllJobs), compareWindow_);
        compareAll_->setObjectName(QStringLiteral("allJobs"));
        thisJob->setChecked(true);
        choice->addWidget(thisJob);
        choice->addWidget(compareAll_);
        choice->addStretch(1);
        compareList_ = new QListWidget(compareWindow_);
        compareList_->setObjectName(QStringLiteral("differences"));
        auto* buttons = new QDialogButtonBox(compareWindow_);
        QPushButton* stop = buttons->addButton(Text(TextCompareStop), QDialogButtonBox::RejectRole);
        connect(stop, &QPushButton::clicked, this, &CMainFrame::StopComparing);
        connect(compareWindow_, &QDialog::rejected, this, &CMainFrame::StopComparing);
        connect(compareAll_, &QRadioButton::toggled, this, [this] { RefreshComparison(); });
        layout->addWidget(compareTitle_);
        layout->addLayout(choice);
        layout->addWidget(compareList_, 1);
        layout->addWidget(buttons);
        compareWindow_->resize(460, 360);
        // Beside the main window where the screen has room, so the marked panel stays in
        // view; else below it.
        const QRect frame = frameGeometry();
        QPoint place = frame.topRight() + QPoint(8, 0);
        if (const QScreen* screen = this->screen()) {
            const QRect work = screen->availableGeometry();
            if (place.x() + compareWindow_->width() > work.right()) {
                place = QPoint(std::max(work.left(), frame.left()), frame.bottom() + 8);
            }
            place.setX(std::clamp(place.x(), work.left(),
                                  std::max(work.left(), work.right() - compareWindow_->width())));
            place.setY(std::clamp(place.y(), work.top(),
                                  std::max(work.top(), work.bottom() - compareWindow_->height())));
        }
        compareWindow_->move(place);
    }
    const QString here = document_ ? FileName(document_->path)
                                   : Format(TextUnitName, unsigned{session_->Identity().serial});
    compareTitle_->setText(
        Format(TextCompareTitle, Utf8(here).constData(), Utf8(comparison_->name).constData()));
    compareAll_->setEnabled(!comparison_->oneJob);
    if (comparison_->oneJob) {
        compareAll_->setChecked(false);
    }
    SyncPanel();
    compareWindow_->show();
    compareWindow_->raise();
}

QStringList CMainFrame::ComparisonLines(bool allJobs) const {
    QStringList lines;
    if (!comparison_) {
        return lines;
    }
    const bool metric = session_->MetricDisplay();
    if (!allJobs || comparison_->oneJob) {
        if (session_->Panel() == nullptr) {
            return lines;
        }
        const JobRecord reference =
            JobOfImage(comparison_->image, comparison_->oneJob ? 0 : session_->JobIndex());
        for (const JobDifference& difference :
             DiffJobs(session_->Panel()->Record(), reference, metric)) {
            lines << DifferenceLine(difference);
        }
    } else {
        int heading = 0;
        for (const ImageDifference& difference :
             DiffImages(CurrentImage(), comparison_->image, metric)) {
            if (!difference.value) {
                lines << QString::fromStdString(FormatImageDifference(difference));
                continue;
            }
            if (difference.job != heading) {
                heading = difference.job;
                lines << Format(TextJobHeading, heading);
            }
            lines << QStringLiteral("  ") + DifferenceLine(*difference.value);
        }
    }
    if (lines.isEmpty()) {
        lines << Text(TextCompareNone);
    }
    return lines;
}

void CMainFrame::RefreshComparison() {
    if (!comparison_ || compareList_ == nullptr) {
        return;
    }
    compareList_->clear();
    compareList_->addItems(ComparisonLines(compareAll_->isChecked()));
}

QStringList CMainFrame::RecentFiles() const {
    return ProgramSettings().value(QString::fromLatin1(RecentFilesKey)).toStringList();
}

void CMainFrame::AddRecent(const QString& path) {
    QStringList files = RecentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > RecentFileCount) {
        files.removeLast();
    }
    ProgramSettings().setValue(QString::fromLatin1(RecentFilesKey), files);
}

void CMainFrame::FillRecentMenu() {
    recentMenu_->clear();
    const QStringList files = RecentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(Shown(path)), this,
                               [this, path] { OpenDocument(path); });
    }
    recentMenu_->setEnabled(!files.isEmpty());
}

}  // namespace z9::qt
