#include "ui/app/comparison_window.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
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

ComparisonWindow::ComparisonWindow(QWidget& frame) : QDialog(&frame, Qt::Tool) {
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
    connect(this, &QDialog::rejected, this, &ComparisonWindow::stopRequested);
    connect(all_, &QRadioButton::toggled, this, &ComparisonWindow::jobsChosen);
    layout->addWidget(title_);
    layout->addLayout(choice);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);
    resize(460, 360);
    // Beside the main window where the screen has room, so the marked panel stays in view;
    // else below it.
    const QRect outer = frame.frameGeometry();
    QPoint place = outer.topRight() + QPoint(8, 0);
    if (const QScreen* screen = frame.screen()) {
        const QRect work = screen->availableGeometry();
        if (place.x() + width() > work.right()) {
            place = QPoint(std::max(work.left(), outer.left()), outer.bottom() + 8);
        }
        place.setX(
            std::clamp(place.x(), work.left(), std::max(work.left(), work.right() - width())));
        place.setY(
            std::clamp(place.y(), work.top(), std::max(work.top(), work.bottom() - height())));
    }
    move(place);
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

void ComparisonCommands::AddFileActions(QMenu& file) {
    file.addAction(Text(TextMenuCompareFile), this, &ComparisonCommands::CompareWithFile);
    compareUnitAction_ =
        file.addAction(Text(TextMenuCompareUnit), this, &ComparisonCommands::CompareWithUnit);
}

void ComparisonCommands::Sync() {
    const UnitSession& session = bench_.Session();
    if (PanelModel* shown = bench_.Session().Panel(); shown != nullptr && comparison_) {
        const JobRecord reference =
            JobOfImage(comparison_->image, comparison_->oneJob ? 0 : session.JobIndex());
        shown->SetReference(&reference);
    }
    Refresh();
    compareUnitAction_->setEnabled(bench_.IsDocument());
}

void ComparisonCommands::CompareWithFile() {
    const QString path = ask_.ChooseFile(FileChoice::OpenDocument, QString());
    if (path.isEmpty()) {
        return;
    }
    DocumentFile file;
    std::int32_t tag = JobFileTag;
    const FileCheck check = OpenDocumentFile(LocalPath(path), file, &tag);
    if (check != FileCheck::Ok) {
        ask_.Message(CannotUseMessage(path, check, tag, 0));
        return;
    }
    frame_.FlushEdits();
    if (!bench_.IsDocument() && file.kind == DocumentKind::Backup) {
        // All 14 jobs of the unit are compared: read them once, the shown one follows edits.
        WaitState wait(&frame_);
        frame_.ClosePanel();
        const BackupResult read = bench_.Session().Backup();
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
    comparison_.reset();
    if (window_ != nullptr) {
        window_->hide();
    }
    if (PanelModel* shown = bench_.Session().Panel()) {
        shown->SetReference(nullptr);
    }
}

EepromImage ComparisonCommands::CurrentImage() const {
    const UnitSession& session = bench_.Session();
    EepromImage image = bench_.IsDocument() ? *bench_.DocumentImage() : unitImage_;
    if (const PanelModel* shown = session.Panel(); shown != nullptr && session.JobIndex() >= 0) {
        PutJob(image, session.JobIndex(), shown->Record());
    }
    return image;
}

void ComparisonCommands::ShowComparison() {
    if (window_ == nullptr) {
        window_ = new ComparisonWindow(frame_);
        connect(window_, &ComparisonWindow::stopRequested, this,
                &ComparisonCommands::StopComparing);
        connect(window_, &ComparisonWindow::jobsChosen, this, [this] { Refresh(); });
    }
    const QString here = bench_.IsDocument()
                             ? FileName(bench_.DocumentPath())
                             : Format(TextUnitName, unsigned{bench_.Session().Identity().serial});
    window_->SetTitle(
        Format(TextCompareTitle, Utf8(here).constData(), Utf8(comparison_->name).constData()));
    window_->SetOneJob(comparison_->oneJob);
    frame_.SyncPanel();
    window_->show();
    window_->raise();
}

QStringList ComparisonCommands::ComparisonLines(bool allJobs) const {
    QStringList lines;
    if (!comparison_) {
        return lines;
    }
    const UnitSession& session = bench_.Session();
    const bool metric = session.MetricDisplay();
    if (!allJobs || comparison_->oneJob) {
        if (session.Panel() == nullptr) {
            return lines;
        }
        const JobRecord reference =
            JobOfImage(comparison_->image, comparison_->oneJob ? 0 : session.JobIndex());
        for (const JobDifference& difference :
             DiffJobs(session.Panel()->Record(), reference, metric)) {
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

void ComparisonCommands::Refresh() {
    if (!comparison_ || window_ == nullptr) {
        return;
    }
    window_->SetLines(ComparisonLines(window_->AllJobs()));
}

}  // namespace z9::qt
