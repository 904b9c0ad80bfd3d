#pragma once

// The job overview: the unit's (or the document's) slots in a list, one line each with the
// job's name, process, material, gas, wire diameter and main wire feed; blank slots greyed.
// Double-click or Enter opens the slot's tab. Its own window beside the main one: the main
// window keeps the panel's size, and the list is read at a glance while the panel is worked on.

#include <QDialog>
#include <vector>

#include "core/session/job_overview.h"

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;

namespace z9::qt {

class OverviewWindow : public QDialog {
    Q_OBJECT

public:
    explicit OverviewWindow(QWidget* owner);

    // The rows to show; `shownJob` (0..13, -1 none) is selected.
    void SetRows(const std::vector<OverviewRow>& rows, int shownJob);
    // A line above the list: why it shows nothing, or which unit it shows; empty hides it.
    void SetNote(const QString& text);

    // Context-menu actions beyond Open, for the selected slot (see SelectedSlot); in the order
    // added, after a separator.
    void AddSlotAction(QAction* action);
    // The selected slot, 0..13; -1 when none.
    int SelectedSlot() const;

    QTreeWidget* List() { return list_; }
    QMenu* ContextMenu() { return menu_; }
    QAction* OpenAction() { return open_; }

signals:
    // Open the tab of job `jobIndex` (0..13).
    void slotOpened(int jobIndex);

private:
    QLabel* note_;
    QTreeWidget* list_;
    QMenu* menu_;
    QAction* open_;
    bool separated_ = false;
    int shownJob_ = -1;  // the tab shown at the last SetRows
};

}  // namespace z9::qt
