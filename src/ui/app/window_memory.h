#pragma once

// What the window keeps for the next start besides the zoom: where it was, and, when the user
// turned on Display > Remember the Display Unit, Metric or Imperial (otherwise every start is
// metric).

#include <QPoint>
#include <QRect>

#include "ui/app/command_set.h"

class QAction;
class QMenu;

namespace z9::qt {

// The top left of a window of outer size `frame.size()` last at `frame.topLeft()`, moved just
// as far as it takes to lie wholly in `work` (a screen's free area); at `work`'s top left when
// it is larger than that.
QPoint PlaceWithin(const QRect& frame, const QRect& work);

class WindowMemory final : public CommandSet {
public:
    explicit WindowMemory(CMainFrame& frame);

    // Remember the Display Unit.
    void AddDisplayActions(QMenu& display);
    void Sync() override {}

    // At start, before the first job is shown: the window where it was last (on the screen it
    // was on, or the nearest, and within its free area), and the remembered display unit.
    void Restore();
    // The window's place, for the next start.
    void SavePlace();
    // Metric or Imperial was chosen: kept while remembering is on.
    void NoteDisplayUnit(bool metric);
    void SetRememberDisplayUnit(bool remember);

    QAction* RememberUnitAction() { return rememberUnit_; }

private:
    QAction* rememberUnit_ = nullptr;
};

}  // namespace z9::qt
