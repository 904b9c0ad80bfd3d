/*
 * Adds window-wide shortcuts to the main window as menu-less actions, whose triggers all end in
 * one method that moves the tab bar's current index. The tab bar holds the only state, so the keys
 * act on whichever tab is current when pressed.
 */
#include "ui/app/window_keys.h"

#include <QAction>
#include <QKeySequence>
#include <QTabBar>

#include "ui/app/main_frame.h"

namespace z9::qt {

WindowKeys::WindowKeys(CMainFrame& frame) : CommandSet(frame) {
    const auto add = [this](int direction, const QList<QKeySequence>& keys) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        // The panel's editors must not keep these for themselves.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, direction] { SwitchJob(direction); });
        frame_.addAction(action);
    };
    // Shift+Tab arrives as Backtab, with Shift still held.
    add(1, {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    add(-1, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
             QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
}

void WindowKeys::SwitchJob(int direction) {
    QTabBar* tabs = frame_.Tabs();
    const int count = tabs->count();
    if (count < 2) {
        return;
    }
    // Adding count keeps the sum from going negative, since % keeps the sign in C++: from tab 0 of
    // 3, direction -1 gives (0 - 1 + 3) % 3 = 2, the last tab.
    tabs->setCurrentIndex((tabs->currentIndex() + direction + count) % count);
}

}  // namespace z9::qt
