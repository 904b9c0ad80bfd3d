#pragma once

// The wait state of a file command: busy cursor and a disabled main window, ended on every path
// out of the command.

#include <QApplication>
#include <QPointer>
#include <QWidget>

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

}  // namespace z9::qt
