/*
 * Places and fills the differences window, and runs the comparison behind it. CompareWithPath and
 * CompareWithUnit store the other side in `comparison_`; ShowComparison then opens the window and
 * has the main window sync its panel. Sync gives the panel its reference job and calls Refresh,
 * which replaces the listed lines and `targets_` together. A line activated in the list comes back
 * as a row number, with which JumpTo finds its target in `targets_`. StopComparing drops the
 * comparison, hides the window and clears the reference.
 */
#include "ui/app/comparison_window.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/files/document_file.h"
#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "core/panel/image_diff.h"
#include "core/panel/job_diff.h"
#include "ui/app/asker.h"
#include "ui/app/main_frame.h"
#include "ui/app/messages.h"
#include "ui/app/mnemonics.h"
#include "ui/app/wait_state.h"
#include "ui/app/workbench.h"

namespace z9::qt {

QRect PlaceBeside(const QRect& frame, QSize size, const QRect& work, const QRect& keepClear) {
    // Cutting the size first also keeps the clamps below valid: with a window larger than the free
    // area the upper bound would fall under the lower one.
    size = size.boundedTo(work.size());
    const auto within = [&work, &size](int x, int y) {
        // Moved inside the free area as little as needed.
        return QRect(QPoint(std::clamp(x, work.left(), work.right() + 1 - size.width()),
                            std::clamp(y, work.top(), work.bottom() + 1 - size.height())),
                     size);
    };
    // The `+ 1` terms are there because QRect's right() and bottom() name the last pixel inside. A
    // main window at x 100 and 800 wide has right() 899, so the place to its right starts at 908.
    constexpr int Gap = 8;
    const QRect candidates[] = {
        QRect(QPoint(frame.right() + 1 + Gap, frame.top()), size),
        QRect(QPoint(frame.left() - Gap - size.width(), frame.top()), size),
        QRect(QPoint(frame.left(), frame.bottom() + 1 + Gap), size),
        QRect(QPoint(frame.left(), frame.top() - Gap - size.height()), size),
    };
    for (std::size_t i = 0; i < std::size(candidates); ++i) {
        // Right or left of it the window may slide up or down to fit, below or above it left
        // or right; moved the other way it would cover the main window.
        const QRect& place = candidates[i];
        const QRect slid = within(place.left(), place.top());
        // A place counts only if sliding left the decisive coordinate alone. In a free area 1920
        // wide from 0, a window 460 wide can start at 1460 at most: a start at 908 is kept, one at
        // 1500 would slide to 1460 and is refused, and the left side is tried next.
        if (i < 2 ? slid.left() == place.left() : slid.top() == place.top()) {
            return slid;
        }
    }
    // No room beside it: in the corner of the free area where it covers the least of the main
    // window (the right edge first), and not `keepClear` where a corner leaves it clear.
    const int right = work.right() + 1 - size.width();
    // The order matters when costs are equal: min_element returns the first of the smallest, so
    // right comes before left and top before bottom.
    const QRect corners[] = {within(right, work.top()), within(right, work.bottom()),
                             within(work.left(), work.top()), within(work.left(), work.bottom())};
    // Pairs compare by their first member, so covering `keepClear` outweighs any overlap: a corner
    // hiding 90000 pixels of the main window but not the cell beats one hiding 20000 and the cell.
    // An empty `keepClear` intersects nothing, which leaves the overlap alone to decide.
    const auto cost = [&frame, &keepClear](const QRect& place) {
        const QRect both = place.intersected(frame);
        return std::pair(place.intersects(keepClear),
                         both.isEmpty() ? 0 : both.width() * both.height());
    };
    return *std::min_element(std::begin(corners), std::end(corners),
                             [&cost](const QRect& a, const QRect& b) { return cost(a) < cost(b); });
}

ComparisonWindow::ComparisonWindow(QWidget& frame) : QDialog(&frame, Qt::Tool), frame_(frame) {
    setObjectName(QStringLiteral("comparison"));
    setWindowTitle(Text(TextCompareCaption));
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setWordWrap(true);
    auto* choice = new QHBoxLayout;
    auto* thisJob = new QRadioButton(Text(TextCompareThisJob), this);
    all_ = new QRadioButton(Text(TextCompareAllJobs), this);
    all_->setObjectName(QStringLiteral("allJobs"));
    thisJob->setChecked(true);
    choice->addWidget(thisJob);
    choice->addWidget(all_);
    choice->addStretch(1);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("differences"));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* stop = buttons->addButton(Text(TextCompareStop), QDialogButtonBox::RejectRole);
    connect(stop, &QPushButton::clicked, this, &ComparisonWindow::stopRequested);
    GiveButtonsMnemonics(*this);
    // Dismissing the dialog, as with Esc, ends the comparison just as the Stop button does;
    // otherwise the panel would keep its marks with no window to explain them.
    connect(this, &QDialog::rejected, this, &ComparisonWindow::stopRequested);
    // One of the two radio buttons is checked at a time, so the toggling of `all_` reports a
    // switch in either direction. The connection follows the initial setChecked, which therefore
    // sends nothing.
    connect(all_, &QRadioButton::toggled, this, &ComparisonWindow::jobsChosen);
    // The row number is the link to the commands: it must equal the line's index in the targets
    // made along with the list.
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { emit lineChosen(list_->row(item)); });
    layout->addWidget(title_);
    layout->addLayout(choice);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);
    resize(460, 360);
    PlaceBesideFrame();
}

void ComparisonWindow::PlaceBesideFrame(const QRect& keepClear) {
    const QScreen* screen = frame_.screen();
    if (screen == nullptr) {
        return;
    }
    // Until this window has been shown its decorations are unknown: the main window's serve.
    const bool known = isVisible() && frameGeometry().size() != size();
    const QWidget& decorated = known ? static_cast<const QWidget&>(*this) : frame_;
    // What the window system adds around the content. resize() takes the size without it and
    // PlaceBeside the size with it: a content of 460 by 360 with decorations of 2 by 32 is placed
    // as 462 by 392.
    const QSize decorations = decorated.frameGeometry().size() - decorated.size();
    const QRect work = screen->availableGeometry();
    const QSize room = work.size() - decorations;
    // Shrinks the content so that content and decorations together fit the free area; PlaceBeside
    // cuts only the rectangle it returns, not the window.
    if (width() > room.width() || height() > room.height()) {
        resize(size().boundedTo(room));
    }
    const QRect place = PlaceBeside(frame_.frameGeometry(), size() + decorations, work, keepClear);
    move(place.topLeft());  // a window's position is that of its frame
}

void ComparisonWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Placed again once the window system has put its frame around it.
    QMetaObject::invokeMethod(
        this, [this] { PlaceBesideFrame(); }, Qt::QueuedConnection);
}

void ComparisonWindow::SetTitle(const QString& text) {
    title_->setText(text);
}

void ComparisonWindow::SetOneJob(bool oneJob) {
    all_->setEnabled(!oneJob);
    if (oneJob) {
        all_->setChecked(false);
    }
}

bool ComparisonWindow::AllJobs() const {
    return all_->isChecked();
}

void ComparisonWindow::SetLines(const QStringList& lines) {
    list_->clear();
    list_->addItems(lines);
}

ComparisonCommands::ComparisonCommands(CMainFrame& frame) : CommandSet(frame) {}

// Has to run before the first Sync, which enables or disables the action stored here.
void ComparisonCommands::AddFileActions(QMenu& file) {
    file.addAction(Text(TextMenuCompareFile), this, &ComparisonCommands::CompareWithFile);
    compareUnitAction_ =
        file.addAction(Text(TextMenuCompareUnit), this, &ComparisonCommands::CompareWithUnit);
}

void ComparisonCommands::Sync() {
    const UnitSession& session = bench_.Session();
    if (PanelModel* shown = bench_.Session().Panel(); shown != nullptr && comparison_) {
        // A job file's image is read at index 0, whichever job is shown. Any other image gives the
        // job with the shown job's index, so the reference changes with the tab.
        const JobRecord reference =
            JobOfImage(comparison_->image, comparison_->oneJob ? 0 : session.JobIndex());
        shown->SetReference(&reference);
    }
    // Runs without a panel too, so the list follows the workbench in that case as well.
    Refresh();
    compareUnitAction_->setEnabled(bench_.IsDocument());
}

void ComparisonCommands::CompareWithFile() {
    const QString path = ask_.ChooseFile(FileChoice::OpenDocument, QString());
    if (!path.isEmpty()) {
        CompareWithPath(path);
    }
}

void ComparisonCommands::CompareWithPath(const QString& path) {
    DocumentFile file;
    std::int32_t tag = JobFileTag;
    // `tag` starts as the job file's and is handed to the message if the check fails.
    const FileCheck check = OpenDocumentFile(LocalPath(path), file, &tag);
    if (check != FileCheck::Ok) {
        ask_.Message(CannotUseMessage(path, check, tag, 0));
        return;
    }
    frame_.FlushEdits();
    // Only a backup compared with a live unit needs the unit's whole image. A document has its
    // image at hand, and a job file is compared with the shown record alone.
    if (!bench_.IsDocument() && file.kind == DocumentKind::Backup) {
        // All 14 jobs of the unit are compared: read them once, the shown one follows edits.
        WaitState wait(&frame_);
        frame_.ClosePanel();
        const BackupResult read = bench_.Session().Backup();
        // The panel is closed for the read and the selected job shown again before the outcome is
        // checked, so a failed read does not leave the window without its panel. It also returns
        // before `unitImage_` and `comparison_` are assigned, which keeps an earlier comparison as
        // it was.
        frame_.ShowSelectedJob();
        if (read.outcome != SessionOutcome::Done) {
            ask_.Message(Verdict(TextLoadFailed, {Text(TextUnitDidNotAnswer)}));
            return;
        }
        unitImage_ = read.image;
    }
    comparison_ = Comparison{FileName(path), file.image, file.kind == DocumentKind::Job};
    ShowComparison();
}

void ComparisonCommands::CompareWithUnit() {
    if (!bench_.IsDocument()) {
        return;
    }
    frame_.FlushEdits();
    std::unique_ptr<UnitSession> unit = frame_.OpenUnitSession();
    if (!unit) {
        return;
    }
    WaitState wait(&frame_);
    const BackupResult read = unit->Backup();
    // Taken out now because the session is gone after reset(). The session ends before any message
    // appears, so it is not held open while the user reads.
    const unsigned serial = unit->Identity().serial;
    unit.reset();
    if (read.outcome != SessionOutcome::Done) {
        ask_.Message(Verdict(TextLoadFailed, {Text(TextUnitDidNotAnswer)}));
        return;
    }
    comparison_ = Comparison{Format(TextUnitName, serial), read.image, false};
    ShowComparison();
}

void ComparisonCommands::StopComparing() {
    // Reset before the rest, so a Refresh from here on returns at once. The window is only hidden,
    // and ShowComparison uses it again.
    comparison_.reset();
    if (window_ != nullptr) {
        window_->hide();
    }
    if (PanelModel* shown = bench_.Session().Panel()) {
        shown->SetReference(nullptr);
    }
}

// Starts from the stored image and lays the shown job's record over it, so edits on the panel
// count at once. With job index 2 shown, the third job comes from the panel and the others from
// the stored image. Without a panel or a job the stored image is returned unchanged.
EepromImage ComparisonCommands::CurrentImage() const {
    const UnitSession& session = bench_.Session();
    EepromImage image = bench_.IsDocument() ? *bench_.DocumentImage() : unitImage_;
    if (const PanelModel* shown = session.Panel(); shown != nullptr && session.JobIndex() >= 0) {
        PutJob(image, session.JobIndex(), shown->Record());
    }
    return image;
}

// Expects `comparison_` to be set. The window is made on first use, with the main window as its
// parent and owner, and its signals are connected that one time.
void ComparisonCommands::ShowComparison() {
    if (window_ == nullptr) {
        window_ = new ComparisonWindow(frame_);
        connect(window_, &ComparisonWindow::stopRequested, this,
                &ComparisonCommands::StopComparing);
        connect(window_, &ComparisonWindow::jobsChosen, this, [this] { Refresh(); });
        connect(window_, &ComparisonWindow::lineChosen, this, &ComparisonCommands::JumpTo);
    }
    const QString here = bench_.IsDocument()
                             ? FileName(bench_.DocumentPath())
                             : Format(TextUnitName, unsigned{bench_.Session().Identity().serial});
    window_->SetTitle(
        Format(TextCompareTitle, Utf8(here).constData(), Utf8(comparison_->name).constData()));
    window_->SetOneJob(comparison_->oneJob);
    // Comes after the window exists and has its one-job state: the sync leads to Refresh, which
    // does nothing without a window and asks it whether all jobs are wanted.
    frame_.SyncPanel();
    // An open window is left where the user has moved it.
    if (!window_->isVisible()) {
        window_->PlaceBesideFrame();  // where the main window is now
    }
    window_->show();
    window_->raise();
}

QStringList ComparisonCommands::ComparisonLines(bool allJobs,
                                                std::vector<LineTarget>* targets) const {
    QStringList lines;
    std::vector<LineTarget> leads;
    // Text and target are added together here and nowhere else, so that line n of the list belongs
    // to target n.
    const auto add = [&lines, &leads](const QString& line, LineTarget target) {
        lines << line;
        leads.push_back(std::move(target));
    };
    const auto valueTarget = [](int job, const JobDifference& difference) {
        return difference.kind == JobDifference::Kind::Value
                   ? LineTarget{job, difference.label, difference.phase}
                   : LineTarget{job, {}, {}};
    };
    // This return and the one for a missing panel give no lines and leave `targets` as the caller
    // passed it.
    if (!comparison_) {
        return lines;
    }
    const UnitSession& session = bench_.Session();
    const bool metric = session.MetricDisplay();
    // `oneJob` is tested here too: a job file is compared with the shown job whatever `allJobs`
    // says.
    if (!allJobs || comparison_->oneJob) {
        if (session.Panel() == nullptr) {
            return lines;
        }
        const JobRecord reference =
            JobOfImage(comparison_->image, comparison_->oneJob ? 0 : session.JobIndex());
        for (const JobDifference& difference :
             DiffJobs(session.Panel()->Record(), reference, metric)) {
            add(DifferenceLine(difference), valueTarget(session.JobIndex(), difference));
        }
    } else {
        // Jobs count from 1 in the differences and from 0 in the targets, and 0 means no heading
        // yet. Differences in jobs 3, 3 and 5 give heading 3, two lines, heading 5 and one line,
        // with target jobs 2, 2, 2, 4, 4. A heading is written whenever the job changes, so this
        // relies on differences arriving grouped by job.
        int heading = 0;
        for (const ImageDifference& difference :
             DiffImages(CurrentImage(), comparison_->image, metric)) {
            // A difference outside the jobs has no value to frame; its empty target has job -1, at
            // which JumpTo stops.
            if (!difference.value) {
                add(QString::fromStdString(FormatImageDifference(difference)), {});
                continue;
            }
            if (difference.job != heading) {
                heading = difference.job;
                add(Format(TextJobHeading, heading), {heading - 1, {}, {}});
            }
            add(QStringLiteral("  ") + DifferenceLine(*difference.value),
                valueTarget(heading - 1, *difference.value));
        }
    }
    if (lines.isEmpty()) {
        add(Text(TextCompareNone), {});
    }
    if (targets != nullptr) {
        *targets = std::move(leads);
    }
    return lines;
}

void ComparisonCommands::JumpTo(int line) {
    if (line < 0 || line >= static_cast<int>(targets_.size())) {
        return;
    }
    // A copy, not a reference: changing the tab can sync the panel, and Refresh then replaces
    // `targets_`.
    const LineTarget target = targets_[static_cast<std::size_t>(line)];
    if (target.job < 0 || target.job >= frame_.Tabs()->count()) {
        return;
    }
    // The job's tab (the tab change writes the shown job back first), then its value.
    if (frame_.Tabs()->currentIndex() != target.job) {
        frame_.Tabs()->setCurrentIndex(target.job);
    }
    const PanelModel* shown = bench_.Session().Panel();
    if (shown == nullptr || bench_.Session().JobIndex() != target.job) {
        return;  // the tab stayed where it was (its changes have not reached the unit)
    }
    frame_.activateWindow();
    if (target.label.empty()) {
        return;
    }
    // Label and phase must both match, as one label can occur with several phases. A matching row
    // for which the panel gives no cell is passed over and the search goes on.
    const std::vector<RowName> names = RowNames(*shown);
    for (std::size_t row = 0; row < names.size(); ++row) {
        if (names[row].label != target.label || names[row].phase != target.phase) {
            continue;
        }
        if (const std::optional<QRect> cell = frame_.Panel()->MarkCell(static_cast<int>(row))) {
            // The framed cell must not lie under this window.
            if (window_ != nullptr && window_->frameGeometry().intersects(*cell)) {
                window_->PlaceBesideFrame(*cell);
            }
            return;
        }
    }
}

void ComparisonCommands::Refresh() {
    if (!comparison_ || window_ == nullptr) {
        return;
    }
    // The list and `targets_` are renewed in the same call; updating one without the other would
    // send a double-click to the wrong value.
    window_->SetLines(ComparisonLines(window_->AllJobs(), &targets_));
}

}  // namespace z9::qt
