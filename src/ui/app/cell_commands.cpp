/*
 * Builds the context menu of a panel cell and shows it when the panel view asks for one. Editing
 * and copying act on the given row, while undo and comparison are handed to the frame's own
 * command objects. Enabled states are worked out while the menu is built, and each request builds
 * a new menu.
 */
#include "ui/app/cell_commands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include "core/panel/text_panel.h"
#include "ui/app/comparison_window.h"
#include "ui/app/history_commands.h"
#include "ui/app/main_frame.h"
#include "ui/app/messages.h"
#include "ui/app/workbench.h"

namespace z9::qt {

CellCommands::CellCommands(CMainFrame& frame) : CommandSet(frame) {
    setObjectName(QStringLiteral("cellCommands"));
    connect(frame.Panel(), &CDevezavoView::cellMenuRequested, this, &CellCommands::ShowMenu);
}

QMenu* CellCommands::BuildMenu(int row, QWidget* parent) {
    CDevezavoView* view = frame_.Panel();
    const PanelModel& model = view->Model();
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("cellMenu"));
    // With 20 rows, 0 to 19 are cells; -1 or 20 still gets a menu, with Edit and Copy disabled.
    // Testing this first also keeps the row lookups below in range.
    const bool cell = row >= 0 && row < model.RowCount();
    // The row means this model's table: after another job or layout it is not this cell.
    const auto stillThisCell = [view, shown = &model, generation = model.TableGeneration()] {
        return &view->Model() == shown && shown->TableGeneration() == generation;
    };

    QAction* edit = menu->addAction(Text(TextCellEdit), this, [view, row, stillThisCell] {
        // Once the menu has given the focus back, or the editor would lose it at once.
        QMetaObject::invokeMethod(
            view,
            [view, row, stillThisCell] {
                // Checked inside the queued call, since the table can change between the click and
                // this moment.
                if (stillThisCell()) {
                    view->BeginEdit(row);
                }
            },
            Qt::QueuedConnection);
    });
    edit->setObjectName(QStringLiteral("cellEdit"));
    edit->setEnabled(cell && (model.RowState(row) & RowStateEditable) != 0);

    // The text as the cell shows it now.
    const QString shown = cell ? QString::fromStdString(PanelCellText(
                                     model, model.Rows()[static_cast<std::size_t>(row)]))
                               : QString();
    // The lambda owns a copy of the text, so a later change of the cell does not alter what is
    // copied.
    QAction* copy = menu->addAction(Text(TextCellCopy), this,
                                    [shown] { QGuiApplication::clipboard()->setText(shown); });
    copy->setObjectName(QStringLiteral("cellCopy"));
    copy->setEnabled(cell);

    const UnitSession& session = bench_.Session();
    const int job = session.Panel() != nullptr ? session.JobIndex() : -1;
    QAction* undo = menu->addAction(Text(TextCellUndo), &frame_.History(), &HistoryCommands::Undo);
    undo->setObjectName(QStringLiteral("cellUndo"));
    undo->setEnabled(bench_.History().NextUndo(job) != nullptr);

    menu->addSeparator();
    QAction* compare = menu->addAction(Text(TextCellCompare), &frame_.Comparison(),
                                       &ComparisonCommands::CompareWithFile);
    compare->setObjectName(QStringLiteral("cellCompare"));
    return menu;
}

void CellCommands::ShowMenu(int row, QPoint globalPos) {
    if (menu_) {
        menu_->close();
    }
    menu_ = BuildMenu(row, frame_.Panel());
    // popup() returns at once, so the menu must outlive this function; closing it, by the user or
    // by the next request, deletes it.
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    menu_->popup(globalPos);
}

}  // namespace z9::qt
