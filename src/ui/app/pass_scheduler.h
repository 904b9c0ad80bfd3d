#pragma once

// When the write-back pass for a change of the shown job goes out: a commit (an editor's closing
// value, a click toggle, Escape's undo of live steps) at once; the live steps of an open editor
// (keys, wheel, spin buttons, a list) once they pause, so a burst of steps is one write to the
// unit while the screen shows every step.

#include <QObject>
#include <functional>
#include <memory>

#include "ui/panel/panel_view.h"

class QTimer;

namespace z9::qt {

// How long the live steps of an open editor pause before the unit gets their value.
inline constexpr int LiveStepPauseMs = 300;

class PassScheduler : public QObject {
    Q_OBJECT

public:
    // `runPass` is the pass; `view` tells a live step (its editor still open) from a commit.
    PassScheduler(CDevezavoView* view, std::function<void()> runPass, QObject* parent);
    ~PassScheduler() override;

    // What the shown job's model reports its changes to.
    PanelModelObserver* Watch();
    // A pass runs now: the queued or waiting one is not needed any more.
    void Cancel();
    // For tests: the pause (LiveStepPauseMs), and whether steps wait for it.
    void SetPause(int ms);
    bool Pending() const;

private:
    void Changed();

    CDevezavoView* view_;
    std::function<void()> runPass_;
    std::unique_ptr<PanelModelWatch> watch_;
    QTimer* pause_;
    bool committed_ = false;  // a change since the last pass was a commit, not a live step
};

}  // namespace z9::qt
