/*
 * Shows the slots as lines of a tree widget and turns activation, or Open in the context menu,
 * into slotOpened. SetRows rebuilds the whole list on each call, and a line's position is what
 * stands for its slot: slotOpened and SelectedSlot both give the top-level index, so the rows must
 * come in job order, starting with job 0. Actions added from outside go into the same menu and
 * find their target through SelectedSlot.
 */
#include "ui/app/overview_window.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/app/messages.h"

namespace z9::qt {

namespace {

// Same order and number as the cells in SetRows; these headers also fix the column count its loops
// use.
constexpr TextId Columns[] = {TextOverviewJob,      TextOverviewName, TextOverviewProcess,
                              TextOverviewMaterial, TextOverviewGas,  TextOverviewDiameter,
                              TextOverviewWireFeed};

// Makes a menu text fit for a title: without the mnemonic's ampersand and the ellipsis.
QString MenuText(TextId id) {
    return Text(id).remove('&').remove(QString::fromUtf8("…"));
}

QString NameCell(const OverviewRow& row) {
    switch (row.state) {
        case SlotState::Blank:
            return Text(TextSlotBlank);
        case SlotState::Uninitialised:
            return QString::fromStdString(row.name) + ' ' + Text(TextSlotUninitialised);
        case SlotState::Job:
            break;
    }
    return QString::fromStdString(row.name);
}

}  // namespace

OverviewWindow::OverviewWindow(QWidget* owner) : QDialog(owner, Qt::Window) {
    setObjectName(QStringLiteral("overview"));
    setWindowTitle(MenuText(TextMenuOverview));
    auto* layout = new QVBoxLayout(this);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("overviewNote"));
    note_->setWordWrap(true);
    note_->setVisible(false);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("slots"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    QStringList headers;
    for (const TextId id : Columns) {
        headers << Text(id);
    }
    list_->setHeaderLabels(headers);
    list_->header()->setStretchLastSection(false);
    // Enter and a double-click both activate the item.
    connect(list_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { emit slotOpened(list_->indexOfTopLevelItem(item)); });
    menu_ = new QMenu(this);
    open_ = menu_->addAction(Text(TextMenuOpenSlot));
    // The slot is looked up when Open fires, as the action can be triggered with no line current.
    connect(open_, &QAction::triggered, this, [this] {
        if (const int slot = SelectedSlot(); slot >= 0) {
            emit slotOpened(slot);
        }
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right-click below the last line brings up no menu. On a line, that line becomes
        // current first, so that an action reading SelectedSlot meets the line under the mouse;
        // the point is in viewport coordinates, hence the mapping.
        if (QTreeWidgetItem* item = list_->itemAt(at)) {
            list_->setCurrentItem(item);
            menu_->popup(list_->viewport()->mapToGlobal(at));
        }
    });
    layout->addWidget(note_);
    layout->addWidget(list_, 1);
}

void OverviewWindow::SetRows(const std::vector<OverviewRow>& rows, int shownJob) {
    // Must be read before clear(), which leaves no current item.
    const int selected = SelectedSlot();
    list_->clear();
    for (const OverviewRow& row : rows) {
        auto* item = new QTreeWidgetItem(list_);
        const QString cells[] = {QString::number(row.job),
                                 NameCell(row),
                                 QString::fromStdString(row.process),
                                 QString::fromStdString(row.material),
                                 QString::fromStdString(row.gas),
                                 QString::fromStdString(row.diameter),
                                 QString::fromStdString(row.wireFeed)};
        for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
            item->setText(column, cells[column]);
        }
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        if (row.state != SlotState::Job) {
            const QBrush grey = palette().brush(QPalette::Disabled, QPalette::Text);
            for (int column = 0; column < list_->columnCount(); ++column) {
                item->setForeground(column, grey);
            }
        }
    }
    int width = 0;
    for (int column = 0; column < list_->columnCount(); ++column) {
        list_->resizeColumnToContents(column);
        width += list_->columnWidth(column);
    }
    // As wide as the columns and as high as the 14 lines, without scrolling.
    const int frame = list_->frameWidth() * 2;
    const int bar = list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    list_->setMinimumWidth(width + frame + bar);
    // sizeHintForRow needs a row to measure, so an empty list keeps its earlier minimum height.
    if (!rows.empty()) {
        list_->setMinimumHeight(list_->header()->sizeHint().height() + frame + 4 +
                                list_->sizeHintForRow(0) * JobCount);
    }
    // The line follows the tab; between tab changes the user's choice stays.
    const int current = shownJob != shownJob_ || selected < 0 ? shownJob : selected;
    shownJob_ = shownJob;
    if (current >= 0 && current < list_->topLevelItemCount()) {
        list_->setCurrentItem(list_->topLevelItem(current));
    }
}

void OverviewWindow::SetNote(const QString& text) {
    note_->setText(text);
    note_->setVisible(!text.isEmpty());
}

// The separator goes in with the first action, so a menu with Open alone has none. The menu does
// not take ownership of the action.
void OverviewWindow::AddSlotAction(QAction* action) {
    if (!separated_) {
        menu_->addSeparator();
        separated_ = true;
    }
    menu_->addAction(action);
}

int OverviewWindow::SelectedSlot() const {
    QTreeWidgetItem* item = list_->currentItem();
    return item != nullptr ? list_->indexOfTopLevelItem(item) : -1;
}

}  // namespace z9::qt
