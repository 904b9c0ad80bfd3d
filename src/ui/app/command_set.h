#pragma once

// A group of the main window's commands: it adds its actions to the menus, works on the
// window's workbench, asks through the window's asker, and brings its actions and windows up
// to date with the workbench when the window syncs its panel.

#include <QObject>

namespace z9::qt {

class Asker;
class CMainFrame;
class Workbench;

class CommandSet : public QObject {
public:
    explicit CommandSet(CMainFrame& frame);

    // The workbench changed (another job, session, document or unit): actions and windows
    // follow it.
    virtual void Sync() = 0;

protected:
    CMainFrame& frame_;
    Workbench& bench_;
    Asker& ask_;
};

}  // namespace z9::qt
