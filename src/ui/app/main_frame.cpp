#include "ui/app/main_frame.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/panel/job_diff.h"
#include "ui/app/cell_commands.h"
#include "ui/app/comparison_window.h"
#include "ui/app/document_commands.h"
#include "ui/app/help_commands.h"
#include "ui/app/history_commands.h"
#include "ui/app/job_sheet.h"
#include "ui/app/messages.h"
#include "ui/app/overview_commands.h"
#include "ui/app/pass_scheduler.h"
#include "ui/app/slot_commands.h"
#include "ui/app/status_line.h"
#include "ui/app/unit_backups_window.h"
#include "ui/app/unit_commands.h"
#include "ui/app/wait_state.h"
#include "ui/app/window_keys.h"
#include "ui/app/window_memory.h"

namespace z9::qt {

namespace {

constexpr char ZoomKey[] = "panelZoom";

}  // namespace

// The program has no organisation name, and the data folder (automatic backups) must stay
// where it is.
QSettings ProgramSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Z9Tool"),
                     QStringLiteral("Z9Tool"));
}

CommandSet::CommandSet(CMainFrame& frame)
    : QObject(&frame), frame_(frame), bench_(frame.Bench()), ask_(frame.Ask()) {}

CMainFrame::CMainFrame(ConnectAttempt attempt, Asker* asker, QWidget* parent)
    : QMainWindow(parent),
      attempt_(std::move(attempt)),
      ownAsker_(asker == nullptr ? std::make_unique<DialogAsker>(this) : nullptr),
      ask_(asker != nullptr ? asker : ownAsker_.get()),
      bench_(
          std::make_unique<UnitSession>(Connection{}, [this] { return RunConnectionDialog(); })) {
    setWindowTitle(QStringLiteral("Z9Tool"));
    // A fixed-size window: minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/z9tool-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/z9tool-32.png"), QSize(32, 32));
    setWindowIcon(icon);

    bench_.Session().SetMetricDisplay(true);
    units_ = new UnitCommands(*this);
    documents_ = new DocumentCommands(*this);
    sheets_ = new SheetCommands(*this);
    comparison_ = new ComparisonCommands(*this);
    history_ = new HistoryCommands(*this);
    backups_ = new BackupListCommands(*this);
    slots_ = new SlotCommands(*this);
    overview_ = new OverviewCommands(*this);
    help_ = new HelpCommands(*this);
    keys_ = new WindowKeys(*this);
    memory_ = new WindowMemory(*this);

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
    auto* unwrittenBar = new QLabel(central);
    unwrittenBar->setObjectName(QStringLiteral("unwritten"));
    unwrittenBar->setWordWrap(true);
    unwrittenBar->setMargin(4);
    unwrittenBar->setStyleSheet(
        QStringLiteral("QLabel { background: #fff1c2; color: #4d3800; border-bottom: 1px solid "
                       "#d9b200; }"));
    unwrittenBar->setVisible(false);
    view_ = new CDevezavoView(central);
    view_->setObjectName(QStringLiteral("panel"));
    passes_ = new PassScheduler(
        view_, [this] { WriteBackChangedJob(); }, this);
    new CellCommands(*this);  // the panel's cell menu, owned by this window
    bool zoomKept = false;
    const int zoom = ProgramSettings().value(QString::fromLatin1(ZoomKey)).toInt(&zoomKept);
    view_->SetZoom(zoomKept ? zoom : 100);  // a setting that is no number means none
    layout->addWidget(tabs_);
    layout->addWidget(unwrittenBar);
    layout->addWidget(view_, 1);
    setCentralWidget(central);
    SetUpSession();

    auto* unitStatus = new QLabel(this);
    unitStatus->setObjectName(QStringLiteral("unitStatus"));
    auto* connectButton = new QPushButton(Text(TextStatusConnect), this);
    connectButton->setObjectName(QStringLiteral("connect"));
    connectButton->setFocusPolicy(Qt::NoFocus);
    connectButton->setVisible(false);
    connect(connectButton, &QPushButton::clicked, this, &CMainFrame::Connect);
    auto* lastWrite = new QLabel(this);
    lastWrite->setObjectName(QStringLiteral("lastWrite"));
    // Permanent, so that a passing message never hides "Not connected" and the way back.
    statusBar()->addPermanentWidget(unitStatus);
    statusBar()->addPermanentWidget(connectButton);
    statusBar()->addPermanentWidget(lastWrite);
    status_ = std::make_unique<StatusLine>(*statusBar(), bench_, *ask_, *unitStatus, *connectButton,
                                           *lastWrite, *unwrittenBar);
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
    bench_.Session().SetPanelDropHook([this] { view_->AttachModel(nullptr); });
    // An open editor's job as it began takes a unit's byte as soon as a pass does.
    bench_.Session().SetUnitByteHook(
        [this](int offset, std::uint8_t value) { view_->TakeUnitByte(offset, value); });
    bench_.Session().SetTroubleHook([this] { status_->ShowTrouble(); });
}

void CMainFrame::SetDemo(bool demo) {
    demo_ = demo;
    status_->SetDemo(demo);
}

CMainFrame::~CMainFrame() {
    // Closing the window (not File > Exit) writes nothing more.
    view_->AttachModel(nullptr);
    bench_.Session().SetPanelDropHook({});
    bench_.Session().SetUnitByteHook({});
}

void CMainFrame::BuildMenu() {
    // Each command set adds its own actions, in the order the menus have always had.
    QMenu* file = menuBar()->addMenu(Text(TextMenuFile));
    documents_->AddFileActions(*file);
    file->addSeparator();
    units_->AddFileActions(*file);
    backups_->AddFileActions(*file);
    documents_->AddConnectAction(*file);
    file->addSeparator();
    comparison_->AddFileActions(*file);
    sheets_->AddFileActions(*file);
    file->addSeparator();
    file->addAction(Text(TextMenuExit), QKeySequence(Qt::CTRL | Qt::Key_Q), this,
                    &CMainFrame::ExitProgram);
    QMenu* edit = menuBar()->addMenu(Text(TextMenuEdit));
    history_->AddEditActions(*edit);
    edit->addSeparator();
    units_->AddEditActions(*edit);
    edit->addSeparator();
    slots_->AddEditActions(*edit);
    overview_->AddEditActions(*edit);
    slots_->AddOverviewActions(*overview_);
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
    metricAction_->setChecked(bench_.Session().MetricDisplay());
    imperialAction_->setChecked(!bench_.Session().MetricDisplay());
    memory_->AddDisplayActions(*display);
    display->addSeparator();
    QAction* zoomIn = display->addAction(Text(TextMenuZoomIn), this, [this] { StepZoom(1); });
    // Ctrl+= too: on many keyboards "+" needs Shift.
    zoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    display->addAction(Text(TextMenuZoomOut), QKeySequence::ZoomOut, this,
                       [this] { StepZoom(-1); });
    display->addAction(Text(TextMenuZoomReset), QKeySequence(Qt::CTRL | Qt::Key_0), this,
                       [this] { StepZoom(0); });
    display->addSeparator();
    overview_->AddDisplayActions(*display);
    history_->AddDisplayActions(*display);
    help_->AddHelpMenu(*menuBar());
    for (CommandSet* commands :
         std::initializer_list<CommandSet*>{units_, documents_, comparison_, sheets_, slots_}) {
        commands->Sync();
    }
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
    memory_->Restore();
    if (!documentPath.isEmpty() && documents_->OpenDocument(documentPath)) {
        return;
    }
    tabs_->setCurrentIndex(0);
    OnTabChanged(0);
}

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
        QString title = QString::fromStdString(ConnectedTitle(connection->identity));
        if (demo_) {
            title += ' ' + Text(TextDemoTitle);
        }
        setWindowTitle(title);
    }
    status_->EndTrouble();
    if (connection && bench_.Session().UnwrittenBytes() > 0) {
        statusBar()->showMessage(Format(TextWritingUnwrittenCount, bench_.Session().JobIndex() + 1,
                                        ByteCountText(bench_.Session().UnwrittenBytes()).c_str()));
    }
    if (!isVisible()) {
        show();
        // The frame decorations are known now: keep the outer size.
        FitWindow(WorkArea());
    }
    if (!connection) {
        // Left with Escape: say so, and offer the way back.
        status_->ShowNotConnected();
    }
    return connection;
}

void CMainFrame::OpenFileWhenIdle(int level) {
    // The session the operation works on must not be replaced under it.
    RunWhenLoopAt(this, level, [this] {
        openFileChosen_ = false;
        documents_->OpenFile();
    });
}

void CMainFrame::Connect() {
    status_->ConnectButton()->setVisible(false);
    OnTabChanged(tabs_->currentIndex());
}

void CMainFrame::WriteBackChangedJob() {
    const WriteBackResult result = WriteBackJob(true);
    // An edit the unit did not keep must not look done; the job load reports its own.
    if (result.outcome == SessionOutcome::VerifyFailed) {
        ask_->Message(DidNotKeepMessage(result.mismatched));
    }
}

void CMainFrame::SyncPanel() {
    UnitSession& session = bench_.Session();
    PanelModel* shown = session.Panel();
    if (shown != nullptr && &view_->Model() != shown) {
        // Every change of the job it shows comes straight here for the write-back.
        shown->SetObserver(passes_->Watch());
        view_->AttachModel(shown);
        view_->setFocus();
        // A new panel (another tab, a job read again): steps count from here.
        bench_.StartSteps();
    }
    if (const std::optional<std::uint16_t> before = bench_.FollowUnit()) {
        statusBar()->showMessage(
            Format(TextStatusOtherUnit, unsigned{session.Identity().serial}, unsigned{*before}));
    }
    status_->UpdateUnit();
    status_->UpdateUnwritten();
    UpdateTitle();
    for (CommandSet* commands : std::initializer_list<CommandSet*>{
             comparison_, history_, units_, documents_, sheets_, slots_, overview_}) {
        commands->Sync();
    }
}

WriteBackResult CMainFrame::WriteBackJob(bool sayOtherUnit) {
    passes_->Cancel();
    history_->NoteStep();
    if (Panel() != nullptr && Panel()->TakeRevertedLive()) {
        // Escape after live steps: what of them reached the unit is taken back, and said so.
        bench_.Session().SetNextOperation(OperationRevert);
    }
    const StatusLine::PassStart start = status_->BeforePass();
    const WriteBackResult result = bench_.Session().WriteBackJob();
    bench_.TakeUnitChanges(result);
    SyncPanel();
    status_->AfterPass(start, result, sayOtherUnit);
    return result;
}

void CMainFrame::OnTabChanged(int) {
    if (changingTab_) {
        return;
    }
    changingTab_ = true;
    const int shownJob = bench_.Session().Panel() != nullptr ? bench_.Session().JobIndex() : -1;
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
    history_->NoteStep();
    passes_->Cancel();
    const StatusLine::PassStart start = status_->BeforePass();
    const WriteBackResult result =
        keepUnwritten ? bench_.Session().ClosePanelIfWritten() : bench_.Session().ClosePanel();
    SyncPanel();
    status_->AfterPass(start, result, true);
    return bench_.Session().Panel() == nullptr;
}

void CMainFrame::ShowSelectedJob(const std::optional<EepromImage>& unitContents) {
    const int selected = tabs_->currentIndex();
    if (selected < 0 || selected >= JobCount) {
        return;
    }
    const ShowResult shown = unitContents ? bench_.Session().ShowSelectedJobFrom(
                                                selected, JobOfImage(*unitContents, selected))
                                          : bench_.Session().ShowSelectedJob(selected);
    SyncPanel();
    if (const int corrected = bench_.Session().PendingCorrections(); corrected > 0) {
        // Said, since the slot's bytes change without anybody editing them (and a document
        // shows them as a change).
        statusBar()->showMessage(
            Format(TextCorrectedOnReadingCount, selected + 1, ByteCountText(corrected).c_str()));
    }
    if (shown.unitChanged) {
        ask_->Message(status_->OtherUnitAnswered());
    }
}

void CMainFrame::SetMetricDisplay(bool metric) {
    bench_.Session().SetMetricDisplay(metric);
    metricAction_->setChecked(metric);
    imperialAction_->setChecked(!metric);
    memory_->NoteDisplayUnit(metric);
    // The job is in memory: only its layout changes, and an unwritten edit stays for its pass.
    view_->EndEdit();
    bench_.Session().ApplyMetricDisplay(metric);
    view_->AttachModel(bench_.Session().Panel());
    overview_->Sync();  // the overview's values and the find marks in the new unit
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
    // The order of the two limits matters. The screen cuts the zoomed size down first and the
    // first size is applied last, so on a work area smaller than that the window keeps its first
    // size. At 80 % zoom it is as large as at 100 %.
    return QSize(ZoomedLength(InitialWindowWidth, zoom), ZoomedLength(InitialWindowHeight, zoom))
        .boundedTo(work.size() - QSize(0, statusBar()->sizeHint().height()))
        .expandedTo(QSize(InitialWindowWidth, InitialWindowHeight));
}

void CMainFrame::FitWindow(const QRect& work) {
    const QSize outer = WindowSizeFor(work);
    // The decorations are known once the window is shown; the status bar lies below the
    // panel's area.
    QSize frame = frameGeometry().size() - geometry().size();
    // Before the window is shown its frame is unknown and counts as zero. RunConnectionDialog
    // therefore calls this again right after show().
    if (!isVisible() || frame.width() < 0 || frame.height() < 0) {
        frame = QSize(0, 0);
    }
    // Centre and size are taken before the resize: one to grow about, the other to tell whether
    // anything changed.
    const QPoint centre = frameGeometry().center();
    const QSize before = size();
    // The target is the outer size, so the frame is taken off to get the inner one; the status
    // bar's height is then added below.
    setFixedSize(outer.width() - frame.width(),
                 outer.height() - frame.height() + statusBar()->sizeHint().height());
    if (!isVisible() || size() == before) {
        return;  // a window that keeps its size stays where the user put it
    }
    // Grown or shrunk about its centre, and kept on the screen.
    QRect placed(QPoint(0, 0), frameGeometry().size());
    placed.moveCenter(centre);
    // QRect::right() is left + width - 1, hence the + 1: on an area from 0 to 1919 a window of 800
    // may start at 1120 at most. std::clamp needs its lower limit not to exceed the upper one, so
    // for a window wider than the area max makes both the left edge.
    placed.moveLeft(std::clamp(placed.left(), work.left(),
                               std::max(work.left(), work.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), work.top(),
                              std::max(work.top(), work.bottom() + 1 - placed.height())));
    move(placed.topLeft());
}

void CMainFrame::StepZoom(int direction) {
    // Direction 0 means back to 100 %. The qualified name calls the free function that finds the
    // next step, not this method.
    SetZoom(direction == 0 ? 100 : z9::StepZoom(view_->Zoom(), direction));
}

void CMainFrame::SetZoom(int percent) {
    percent = ClampZoom(percent);
    if (percent != view_->Zoom()) {
        view_->SetZoom(percent);
        FitWindow(WorkArea());
        ProgramSettings().setValue(QString::fromLatin1(ZoomKey), percent);
    }
    // Shown even when nothing changed, so that a zoom key pressed at the limit still gets an
    // answer.
    statusBar()->showMessage(Format(TextZoomShown, percent));
}

int CMainFrame::Zoom() const {
    return view_->Zoom();
}

void CMainFrame::ExitProgram() {
    if (!documents_->MayLeaveDocument()) {
        return;
    }
    ClosePanel();
    memory_->SavePlace();
    ask_->Quit();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!documents_->MayLeaveDocument()) {
        event->ignore();
        return;
    }
    memory_->SavePlace();
    QMainWindow::closeEvent(event);
}

void CMainFrame::FlushEdits() {
    view_->EndEdit();
    if (bench_.Session().Panel() != nullptr) {
        // The write-back the edit queued runs now; the queued call then finds nothing to do.
        WriteBackJob();
    }
}

void CMainFrame::ReplaceSession(std::unique_ptr<UnitSession> next,
                                std::optional<Workbench::Document> document) {
    ClosePanel();
    if (next == nullptr) {
        next =
            std::make_unique<UnitSession>(Connection{}, [this] { return RunConnectionDialog(); });
    }
    view_->AttachModel(nullptr);
    bench_.Session().SetPanelDropHook({});
    bench_.Session().SetUnitByteHook({});
    bench_.Session().SetTroubleHook({});
    const bool toDocument = document.has_value();
    bench_.ReplaceSession(std::move(next), std::move(document));
    SetUpSession();
    if (toDocument) {
        // A file has no connection to be in trouble with.
        status_->EndTrouble();
    }
}

void CMainFrame::SetTabs() {
    changingTab_ = true;
    while (tabs_->count() > 0) {
        tabs_->removeTab(tabs_->count() - 1);
    }
    if (const Workbench::Document* document = bench_.OpenDocument();
        document != nullptr && document->kind == DocumentKind::Job) {
        // One job: the tab carries its name, as the file does.
        const QString name = JobNameText(JobOfImage(*bench_.DocumentImage(), 0));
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
    const Workbench::Document* document = bench_.OpenDocument();
    if (document == nullptr) {
        return;
    }
    QString title = QStringLiteral("Z9Tool ") + QString::fromStdString(ProgramVersion()) +
                    QStringLiteral(" - ") + FileName(document->path);
    if (bench_.IsModified()) {
        title += QStringLiteral(" *");
    }
    setWindowTitle(title);
    if (document->kind == DocumentKind::Job && tabs_->count() == 1 && bench_.Session().Panel()) {
        const QString name = JobNameText(bench_.Session().Panel()->Record());
        tabs_->setTabText(0, name.isEmpty() ? Format(TextJobTab, 1) : name);
    }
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
    unit->SetMetricDisplay(bench_.Session().MetricDisplay());
    bench_.AttachChangeLog(*unit);
    bench_.NoteUnit(unit->Identity().serial);
    return unit;
}

}  // namespace z9::qt
