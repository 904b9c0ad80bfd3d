/*
 * Builds the Find window and turns what is done in it into signals; it does no searching itself. A
 * listener to searchChanged reads TextToFind and InAllJobs, and gives its answer back through
 * SetPosition and SetResults. Each line of the list carries its job and row as data, which come
 * back in resultChosen when the line is activated.
 */
#include "ui/app/find_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/app/messages.h"

namespace z9::qt {

namespace {

// Both roles are stored on column 0 and hold numbers counted from 0, unlike the job number shown
// in that column.
constexpr int JobRole = Qt::UserRole;
constexpr int RowRole = Qt::UserRole + 1;

}  // namespace

FindWindow::FindWindow(QWidget* owner) : QDialog(owner, Qt::Tool) {
    setObjectName(QStringLiteral("find"));
    setWindowTitle(Text(TextFindCaption));
    auto* layout = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("findText"));
    field_->setClearButtonEnabled(true);
    // Lets eventFilter see Enter before the field and the dialog act on it.
    field_->installEventFilter(this);
    position_ = new QLabel(this);
    position_->setObjectName(QStringLiteral("findPosition"));
    // Room for two numbers of three digits, so that the field beside it keeps its width while the
    // count changes.
    position_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000 / 000")));
    line->addWidget(field_, 1);
    line->addWidget(position_);
    allJobs_ = new QCheckBox(Text(TextFindAllJobs), this);
    allJobs_->setObjectName(QStringLiteral("findAllJobs"));
    results_ = new QTreeWidget(this);
    results_->setObjectName(QStringLiteral("findResults"));
    results_->setRootIsDecorated(false);
    results_->setAllColumnsShowFocus(true);
    results_->setHeaderLabels(
        {Text(TextOverviewJob), Text(TextFindParameter), Text(TextFindValue)});
    results_->setVisible(false);
    layout->addLayout(line);
    layout->addWidget(allJobs_);
    layout->addWidget(results_, 1);
    connect(field_, &QLineEdit::textChanged, this, &FindWindow::searchChanged);
    connect(allJobs_, &QCheckBox::toggled, this, [this](bool all) {
        results_->setVisible(all);
        // Its width stays; the list takes eight lines.
        const int lines = all ? results_->header()->sizeHint().height() +
                                    8 * fontMetrics().height() + 2 * results_->frameWidth()
                              : 0;
        // With a header of 20, a font height of 16 and a frame of 1, the list gets 20 + 128 + 2 =
        // 150 pixels. Unticked, the 0 becomes 1.
        results_->setFixedHeight(std::max(lines, 1));
        // Written with this->, because the bare name would mean the constructor's local variable,
        // which is not captured. The list's height must be set before the size hint is read.
        resize(width(), this->layout()->sizeHint().height());
        // Sent after the resize, so that listeners find the new height.
        emit resized();
        if (all) {
            emit allJobsChosen();
        }
        emit searchChanged();
    });
    connect(results_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // Reads column 0 whichever column was activated, as only that one holds the data.
        emit resultChosen(item->data(0, JobRole).toInt(), item->data(0, RowRole).toInt());
    });
    resize(420, sizeHint().height());
}

QString FindWindow::TextToFind() const {
    return field_->text();
}

bool FindWindow::InAllJobs() const {
    return allJobs_->isChecked();
}

// current counts from 0: current 1 and count 5 give the numbers 2 and 5. With count 0, current is
// not used, and a text of blanks only counts as no text.
void FindWindow::SetPosition(int current, int count) {
    if (count > 0) {
        position_->setText(Format(TextFindPosition, current + 1, count));
    } else {
        position_->setText(field_->text().trimmed().isEmpty() ? QString() : Text(TextFindNoMatch));
    }
}

// Replaces the whole list; the tree owns the new items and deletes them at the next clear. Job
// index 0 shows as 1 while its data stays 0.
void FindWindow::SetResults(const std::vector<FoundValue>& found) {
    results_->clear();
    for (const FoundValue& value : found) {
        auto* item = new QTreeWidgetItem(results_);
        item->setText(0, QString::number(value.jobIndex + 1));
        item->setText(1, QString::fromStdString(value.cell.name));
        item->setText(2, QString::fromStdString(value.cell.value));
        item->setData(0, JobRole, value.jobIndex);
        item->setData(0, RowRole, value.cell.row);
    }
    for (int column = 0; column < results_->columnCount(); ++column) {
        results_->resizeColumnToContents(column);
    }
}

void FindWindow::Present() {
    show();
    raise();
    activateWindow();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

// Placed here because Escape, the close button and a hide from code all end in a hide event.
void FindWindow::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    emit hidden();
}

bool FindWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return is the main keyboard's key, Enter the keypad's.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Kept from the dialog, whose default would close it.
            if ((key->modifiers() & Qt::AltModifier) != 0) {
                // Alt is tested first, so Alt+Shift+Enter opens the editor and does not step back.
                emit openRequested();
            } else {
                emit stepRequested((key->modifiers() & Qt::ShiftModifier) != 0 ? -1 : 1);
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace z9::qt
