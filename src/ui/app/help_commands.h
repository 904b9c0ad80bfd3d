#pragma once

// The Help menu: the guide (F1), the keys, the legend of the panel's colours and frames, and
// About (version, Qt, licences, where Qt's source is). Each page opens in a window of its own
// beside the main window, which stays usable.

#include <QDialog>
#include <QString>

#include "ui/app/command_set.h"

class QMenu;
class QMenuBar;
class QTextBrowser;

namespace z9::qt {

// A help page: its text in a browser (links open outside), and Close.
class HelpWindow final : public QDialog {
public:
    HelpWindow(QWidget* owner, const QString& name);

    QTextBrowser* Browser() { return browser_; }

private:
    QTextBrowser* browser_;
};

class HelpCommands final : public CommandSet {
public:
    enum class Page { Guide, Keys, Legend, About };

    explicit HelpCommands(CMainFrame& frame);

    // The Help menu at the end of the menu bar.
    void AddHelpMenu(QMenuBar& bar);
    void Sync() override {}

    // Opens (or brings to the front) the page's window.
    void Show(Page page);
    // The page's window, once it has been opened.
    HelpWindow* Window(Page page) { return windows_[static_cast<int>(page)]; }

    // The pages' texts in the current language, as the windows show them.
    static QString AboutHtml();
    static QString LegendHtml();

private:
    HelpWindow* windows_[4] = {};
};

}  // namespace z9::qt
