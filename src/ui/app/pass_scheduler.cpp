#include "ui/app/pass_scheduler.h"

#include <QTimer>
#include <utility>

namespace z9::qt {

namespace {

// Tells a live step of an open editor from a commit: a commit is announced after its edit
// ended, even when the next editor is open by the time the queued write-back runs.
class StepWatch final : public PanelModelWatch {
public:
    StepWatch(CDevezavoView* view, std::function<void()> jobChanged, bool& committed)
        : PanelModelWatch(view, std::move(jobChanged)), view_(view), committed_(committed) {}
    void OnDataChanged() override {
        if (view_->EditRow() < 0) {
            committed_ = true;
        }
        PanelModelWatch::OnDataChanged();
    }

private:
    CDevezavoView* view_;
    bool& committed_;
};

}  // namespace

PassScheduler::PassScheduler(CDevezavoView* view, std::function<void()> runPass, QObject* parent)
    : QObject(parent),
      view_(view),
      runPass_(std::move(runPass)),
      watch_(std::make_unique<StepWatch>(
          view, [this] { Changed(); }, committed_)),
      pause_(new QTimer(this)) {
    pause_->setSingleShot(true);
    pause_->setInterval(LiveStepPauseMs);
    connect(pause_, &QTimer::timeout, this, [this] { runPass_(); });
}

PassScheduler::~PassScheduler() = default;

PanelModelObserver* PassScheduler::Watch() {
    return watch_.get();
}

void PassScheduler::Changed() {
    if (!std::exchange(committed_, false) && view_->EditRow() >= 0) {
        // A live step: the screen shows it now, the unit gets the value the steps pause at.
        // The editor's closing commit (or Escape's undo of live steps) comes here with the
        // editor closed, and its pass goes out at once.
        pause_->start();
    } else {
        runPass_();
    }
}

void PassScheduler::Cancel() {
    watch_->DropQueued();
    pause_->stop();
    committed_ = false;
}

void PassScheduler::SetPause(int ms) {
    pause_->setInterval(ms);
}

bool PassScheduler::Pending() const {
    return pause_->isActive();
}

}  // namespace z9::qt
