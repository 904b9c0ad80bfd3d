#pragma once

// The context menu of a value cell on the panel: Edit, Copy Value, Undo This Job's Last Step and
// Compare…, each the window's own command applied to the cell or its job.

#include <QMenu>
#include <QPoint>
#include <QPointer>

#include "ui/app/command_set.h"

class QWidget;

namespace z9::qt {

class CellCommands final : public CommandSet {
    Q_OBJECT

public:
    // Shows its menu whenever the window's panel asks for one.
    explicit CellCommands(CMainFrame& frame);

    // The menu is made afresh for each cell: nothing to follow.
    void Sync() override {}

    // The menu for `row` of the shown panel, its actions enabled as they apply now; owned by
    // `parent`.
    QMenu* BuildMenu(int row, QWidget* parent);
    // Shows that menu at `globalPos` and returns at once; it goes when it closes.
    void ShowMenu(int row, QPoint globalPos);
    // The menu shown last while it is open.
    QMenu* OpenMenu() const { return menu_; }

private:
    QPointer<QMenu> menu_;
};

}  // namespace z9::qt
