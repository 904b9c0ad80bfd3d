#pragma once

// Display > Job Overview and Edit > Find / Find Next / Find Previous: the slots of the unit or
// the document at a glance, and values looked for by name or value in the shown job and in all
// of them. On a unit the slots come from one read of all its pages (a backup's reads), kept up
// to date by the session's own reads after that (every write-back pass confirms its page, a
// restore reads all back); on a document from its image. The tabs' tool tips name the jobs.

#include <QString>
#include <vector>

#include "core/files/image_compare.h"
#include "ui/app/command_set.h"

class QAction;
class QMenu;

namespace z9::qt {

class FindWindow;
class OverviewWindow;

class OverviewCommands final : public CommandSet {
public:
    explicit OverviewCommands(CMainFrame& frame);

    // Job Overview.
    void AddDisplayActions(QMenu& display);
    // Find, Find Next, Find Previous.
    void AddEditActions(QMenu& edit);
    void Sync() override;

    // Shows the overview; on a unit whose pages are not read yet, reads them first.
    void ShowOverview();
    // Selects the tab of job jobIndex (0..13).
    void OpenSlot(int jobIndex);
    // Edit > Find: the find window, its text selected.
    void ShowFind();
    // The next (+1) or previous (-1) match of the shown job becomes the current one.
    void Step(int direction);
    // The editor of the current match opens.
    void OpenCurrentMatch();
    // "In all jobs": job jobIndex's tab, with its cell `row` the current match.
    void OpenResult(int jobIndex, int row);

    // The overview's context menu: `action` (after Open) acts on SelectedSlot(), 0..13, or -1
    // when no line is chosen.
    void AddSlotAction(QAction* action);
    int SelectedSlot() const;

    // Created on first use.
    OverviewWindow& Overview();
    FindWindow& Finder();

private:
    // The slots' image: the document's, or the unit's as the session last read it; nullptr
    // when it has not been read.
    const EepromImage* Image() const;
    int SlotCount() const;
    // On a unit whose pages are not known yet: reads them (a backup's reads).
    void ReadSlots();
    // ReadSlots once the event loop at `level` runs again, if the overview still wants it.
    void ReadWhenIdle(int level);
    void RefreshOverview();
    // The find window where it covers no cell and no overview line.
    void PlaceFinder();
    void UpdateToolTips();
    // The shown job's matches framed on the panel, the current one kept where it can be.
    void UpdateMatches();
    void ShowMarks();
    void FillResults();

    OverviewWindow* overview_ = nullptr;
    FindWindow* finder_ = nullptr;
    QString note_;
    // The rows of the shown job's matches, in panel order, and the current one's place (-1).
    std::vector<int> matches_;
    int current_ = -1;
    std::vector<QAction*> slotActions_;
    bool placed_ = false;
    bool readQueued_ = false;
    // A result's cell, made current once its tab shows it.
    int wantedJob_ = -1;
    int wantedRow_ = -1;
};

}  // namespace z9::qt
