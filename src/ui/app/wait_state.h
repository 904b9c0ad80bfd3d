#pragma once

// The wait state of a file command: busy cursor and a disabled main window, ended on every path
// out of the command; and work that waits until no operation's dialog runs its loop.

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace z9::qt {

class WaitState {
public:
    explicit WaitState(QWidget* window) : window_(window), wasEnabled_(window->isEnabled()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        window->setEnabled(false);
    }
    ~WaitState() {
        if (window_ && wasEnabled_) {
            window_->setEnabled(true);
        }
        QApplication::restoreOverrideCursor();
    }
    WaitState(const WaitState&) = delete;
    WaitState& operator=(const WaitState&) = delete;

private:
    QPointer<QWidget> window_;
    bool wasEnabled_;
};

// Runs `work` (on `context`, while it lives) once the event loop at `level` runs again: a
// later dialog of an operation (a connection dialog, the restore's) runs a loop of its own, and
// what the operation works on must not change under it.
inline void RunWhenLoopAt(QObject* context, int level, std::function<void()> work) {
    QTimer::singleShot(0, context, [context, level, work = std::move(work)]() mutable {
        if (QThread::currentThread()->loopLevel() > level) {
            QTimer::singleShot(50, context, [context, level, work = std::move(work)]() mutable {
                RunWhenLoopAt(context, level, std::move(work));
            });
            return;
        }
        work();
    });
}

}  // namespace z9::qt
