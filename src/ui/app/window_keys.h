#pragma once

// Keys of the whole window that no menu item carries: Ctrl+Tab and Ctrl+PgDn show the next
// job, Ctrl+Shift+Tab and Ctrl+PgUp the previous one (from the last to the first and back),
// wherever the focus is, an open editor included (its value is committed first, as for a click
// on the tab).

#include "ui/app/command_set.h"

namespace z9::qt {

class WindowKeys final : public CommandSet {
public:
    // Adds its actions to the window.
    explicit WindowKeys(CMainFrame& frame);

    void Sync() override {}
    // The job `direction` tabs on (+1 next, -1 previous), wrapping round.
    void SwitchJob(int direction);
};

}  // namespace z9::qt
