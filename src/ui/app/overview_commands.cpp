#include "ui/app/overview_commands.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QThread>
#include <algorithm>

#include "core/files/document_file.h"
#include "core/panel/job_find.h"
#include "core/session/job_overview.h"
#include "ui/app/find_window.h"
#include "ui/app/main_frame.h"
#include "ui/app/messages.h"
#include "ui/app/overview_window.h"
#include "ui/app/wait_state.h"
#include "ui/app/workbench.h"

namespace z9::qt {

namespace {

// First shown beside the main window where the screen has room (right, then below), so that
// the panel stays in sight; else at the screen's bottom right.
void PlaceBeside(QWidget& window, const QWidget& main) {
    const QScreen* screen = main.screen();
    const QRect free = screen != nullptr ? screen->availableGeometry() : QRect();
    const QRect beside = main.frameGeometry();
    const QSize size = window.frameGeometry().size();
    QPoint at(beside.right() + 1, beside.top());
    if (at.x() + size.width() > free.right() + 1) {
        at = QPoint(beside.left(), beside.bottom() + 1);
    }
    if (at.y() + size.height() > free.bottom() + 1) {
        at = QPoint(free.right() + 1 - size.width(), free.bottom() + 1 - size.height());
    }
    window.move(at);
}

}  // namespace

OverviewCommands::OverviewCommands(CMainFrame& frame) : CommandSet(frame) {}

void OverviewCommands::AddDisplayActions(QMenu& display) {
    display.addAction(Text(TextMenuOverview), QKeySequence(Qt::CTRL | Qt::Key_J), this,
                      &OverviewCommands::ShowOverview);
}

void OverviewCommands::AddEditActions(QMenu& edit) {
    edit.addSeparator();
    // F3 and Ctrl+F work in the find window too: it is a window of its own.
    QAction* find =
        edit.addAction(Text(TextMenuFind), QKeySequence::Find, this, &OverviewCommands::ShowFind);
    QAction* next =
        edit.addAction(Text(TextMenuFindNext), QKeySequence::FindNext, this, [this] { Step(1); });
    QAction* previous = edit.addAction(Text(TextMenuFindPrevious), QKeySequence::FindPrevious, this,
                                       [this] { Step(-1); });
    for (QAction* action : {find, next, previous}) {
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
}

OverviewWindow& OverviewCommands::Overview() {
    if (overview_ == nullptr) {
        overview_ = new OverviewWindow(&frame_);
        connect(overview_, &OverviewWindow::slotOpened, this, &OverviewCommands::OpenSlot);
        for (QAction* action : slotActions_) {
            overview_->AddSlotAction(action);
        }
    }
    return *overview_;
}

void OverviewCommands::AddSlotAction(QAction* action) {
    // The window is made when it is first shown; until then the action waits here.
    slotActions_.push_back(action);
    if (overview_ != nullptr) {
        overview_->AddSlotAction(action);
    }
}

int OverviewCommands::SelectedSlot() const {
    return overview_ != nullptr ? overview_->SelectedSlot() : -1;
}

FindWindow& OverviewCommands::Finder() {
    if (finder_ == nullptr) {
        finder_ = new FindWindow(&frame_);
        connect(finder_, &FindWindow::searchChanged, this, [this] {
            current_ = -1;
            UpdateMatches();
            FillResults();
        });
        connect(finder_, &FindWindow::stepRequested, this, &OverviewCommands::Step);
        connect(finder_, &FindWindow::openRequested, this, &OverviewCommands::OpenCurrentMatch);
        connect(finder_, &FindWindow::resultChosen, this, &OverviewCommands::OpenResult);
        // The slots come from the overview's image: read once when they are first wanted.
        connect(finder_, &FindWindow::allJobsChosen, this, [this] {
            ReadSlots();
            FillResults();
        });
        // Grown or shrunk by its list: placed again, so that it covers no cell.
        connect(finder_, &FindWindow::resized, this, &OverviewCommands::PlaceFinder);
        connect(finder_, &FindWindow::hidden, this, &OverviewCommands::UpdateMatches);
    }
    return *finder_;
}

const EepromImage* OverviewCommands::Image() const {
    if (bench_.IsDocument()) {
        return bench_.DocumentImage();
    }
    const std::optional<EepromImage>& contents = bench_.Session().Contents();
    return contents ? &*contents : nullptr;
}

int OverviewCommands::SlotCount() const {
    const Workbench::Document* document = bench_.OpenDocument();
    return document != nullptr ? DocumentJobCount(document->kind) : JobCount;
}

void OverviewCommands::Sync() {
    UpdateToolTips();
    if (overview_ != nullptr && overview_->isVisible()) {
        RefreshOverview();
        if (Image() == nullptr && bench_.Session().IsConnected() && !readQueued_) {
            // Another unit, or a unit after a document: its pages are read once the operation
            // that brought it has ended, as the menu command would read them.
            readQueued_ = true;
            ReadWhenIdle(QThread::currentThread()->loopLevel());
        }
    }
    if (finder_ != nullptr) {
        UpdateMatches();
        if (finder_->isVisible()) {
            FillResults();
        }
    }
}

void OverviewCommands::ReadWhenIdle(int level) {
    // The unit is not read under another operation's dialog.
    RunWhenLoopAt(this, level, [this] {
        readQueued_ = false;
        if (overview_->isVisible() && Image() == nullptr && bench_.Session().IsConnected()) {
            ReadSlots();
            RefreshOverview();
        }
    });
}

void OverviewCommands::ReadSlots() {
    note_.clear();
    if (Image() != nullptr) {
        return;
    }
    // The unit's pages as a backup reads them, once: from then on the session's own reads
    // keep them.
    WaitState wait(&frame_);
    const BackupResult read = bench_.Session().Backup();
    if (read.outcome == SessionOutcome::DifferentUnit) {
        // The new unit's pages, as the tab now shows its job.
        note_ = bench_.Session().Backup().outcome == SessionOutcome::Done
                    ? Text(TextOverviewOtherUnit)
                    : Text(TextOverviewUnread);
    } else if (read.outcome != SessionOutcome::Done) {
        note_ = Text(TextOverviewUnread);
    }
    frame_.SyncPanel();
}

void OverviewCommands::ShowOverview() {
    ReadSlots();
    RefreshOverview();
    if (!Overview().isVisible() && !placed_) {
        Overview().adjustSize();
        PlaceBeside(Overview(), frame_);
        placed_ = true;
    }
    Overview().show();
    Overview().raise();
    Overview().activateWindow();
}

void OverviewCommands::RefreshOverview() {
    const UnitSession& session = bench_.Session();
    const int shown = session.Panel() != nullptr ? session.JobIndex() : -1;
    if (const EepromImage* image = Image()) {
        Overview().SetRows(OverviewRows(*image, session.MetricDisplay(), SlotCount()), shown);
        Overview().SetNote(note_);
    } else {
        Overview().SetRows({}, -1);
        Overview().SetNote(note_.isEmpty() ? Text(TextOverviewUnread) : note_);
    }
}

void OverviewCommands::UpdateToolTips() {
    QTabBar* tabs = frame_.Tabs();
    const EepromImage* image = Image();
    const UnitSession& session = bench_.Session();
    for (int tab = 0; tab < tabs->count() && tab < JobCount; ++tab) {
        QString name;
        if (session.Panel() != nullptr && session.JobIndex() == tab) {
            name = JobNameText(session.Panel()->Record());
        } else if (image != nullptr) {
            name = JobNameText(JobOfImage(*image, tab));
            if (SlotStateOf(JobOfImage(*image, tab)) == SlotState::Blank) {
                name = Text(TextSlotBlank);
            }
        }
        tabs->setTabToolTip(tab, name);
    }
}

void OverviewCommands::OpenSlot(int jobIndex) {
    if (jobIndex < 0 || jobIndex >= frame_.Tabs()->count()) {
        return;
    }
    frame_.Tabs()->setCurrentIndex(jobIndex);
    frame_.activateWindow();
    frame_.raise();
}

void OverviewCommands::PlaceFinder() {
    // Where no cell and no overview line is covered: below the main window, its right
    // edges lined up, else above it, else beside it; over the panel's bottom right when
    // the screen has no room.
    const QScreen* screen = frame_.screen();
    const QRect free = screen != nullptr ? screen->availableGeometry() : QRect();
    const QRect main = frame_.frameGeometry();
    const QSize size = Finder().frameGeometry().size();
    const QRect taken =
        overview_ != nullptr && overview_->isVisible() ? overview_->frameGeometry() : QRect();
    const QPoint places[] = {{main.right() + 1 - size.width(), main.bottom() + 1},
                             {main.right() + 1 - size.width(), main.top() - size.height()},
                             {main.right() + 1, main.top()}};
    QPoint at(main.right() + 1 - size.width(), main.bottom() + 1 - size.height());
    for (const QPoint& place : places) {
        const QRect box(place, size);
        if (free.contains(box) && !box.intersects(taken)) {
            at = place;
            break;
        }
    }
    Finder().move(at);
}

void OverviewCommands::ShowFind() {
    if (!Finder().isVisible()) {
        PlaceFinder();
    }
    Finder().Present();
    UpdateMatches();
    FillResults();
}

void OverviewCommands::UpdateMatches() {
    const PanelModel* model = bench_.Session().Panel();
    const int previous = current_ >= 0 && current_ < static_cast<int>(matches_.size())
                             ? matches_[static_cast<std::size_t>(current_)]
                             : -1;
    matches_.clear();
    // Marks while the find window is open; F3 opens it again with its text.
    if (model != nullptr && finder_ != nullptr && finder_->isVisible()) {
        for (const FoundCell& cell : FindCells(*model, finder_->TextToFind().toStdString())) {
            matches_.push_back(cell.row);
        }
    }
    // A result's cell, once its job is the one shown (the tab change passes through no job).
    int wanted = previous;
    if (wantedRow_ >= 0 && model != nullptr && bench_.Session().JobIndex() == wantedJob_) {
        wanted = std::exchange(wantedRow_, -1);
    }
    const auto at = std::find(matches_.begin(), matches_.end(), wanted);
    current_ = at != matches_.end() ? static_cast<int>(at - matches_.begin())
               : matches_.empty()   ? -1
                                    : 0;
    ShowMarks();
}

void OverviewCommands::ShowMarks() {
    frame_.Panel()->SetFindMarks(matches_,
                                 current_ >= 0 ? matches_[static_cast<std::size_t>(current_)] : -1);
    if (finder_ != nullptr) {
        finder_->SetPosition(current_, static_cast<int>(matches_.size()));
    }
}

void OverviewCommands::FillResults() {
    if (finder_ == nullptr || !finder_->InAllJobs()) {
        return;
    }
    const EepromImage* image = Image();
    finder_->SetResults(image != nullptr
                            ? FindInImage(*image, finder_->TextToFind().toStdString(),
                                          bench_.Session().MetricDisplay(), SlotCount())
                            : std::vector<FoundValue>{});
}

void OverviewCommands::Step(int direction) {
    if (finder_ == nullptr || !finder_->isVisible() || finder_->TextToFind().trimmed().isEmpty()) {
        ShowFind();
        return;
    }
    if (matches_.empty()) {
        frame_.statusBar()->showMessage(Text(TextFindNoMatch));
        return;
    }
    const int count = static_cast<int>(matches_.size());
    current_ = ((current_ < 0 ? (direction > 0 ? -1 : 0) : current_) + direction + count) % count;
    ShowMarks();
    frame_.statusBar()->showMessage(Format(TextFindPosition, current_ + 1, count));
}

void OverviewCommands::OpenCurrentMatch() {
    if (current_ < 0 || current_ >= static_cast<int>(matches_.size())) {
        return;
    }
    frame_.activateWindow();
    frame_.Panel()->BeginEdit(matches_[static_cast<std::size_t>(current_)]);
}

void OverviewCommands::OpenResult(int jobIndex, int row) {
    wantedRow_ = row;
    wantedJob_ = jobIndex;
    if (jobIndex == bench_.Session().JobIndex() && bench_.Session().Panel() != nullptr) {
        UpdateMatches();
    } else {
        // The tab change syncs the window, which makes the cell current.
        OpenSlot(jobIndex);
    }
    frame_.activateWindow();
}

}  // namespace z9::qt
