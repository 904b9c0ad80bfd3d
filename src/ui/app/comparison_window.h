#pragma once

// Comparing the shown jobs with a file, or a document with a unit: differing values carry the
// modified mark on the panel and the differences window lists them, for the shown job or all
// 14, as z9ctl diff prints them; the list follows every edit.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "core/files/image_compare.h"
#include "ui/app/command_set.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QRadioButton;

namespace z9::qt {

// Where a window of outer size `size` goes beside the main window (outer rectangle `frame`) on a
// screen whose free area is `work`, so that the panel stays in view: right of it, else left of
// it, else below, else above, the first place where it fits whole, level with the main window's
// top (or left) edge as far as the free area allows. Without such a place it is docked in the
// corner of the free area where it covers the least of the main window (the right ones first),
// one that leaves `keepClear` (a cell just framed) clear where there is one. Always inside
// `work` (a size larger than `work` is cut to it).
QRect PlaceBeside(const QRect& frame, QSize size, const QRect& work,
                  const QRect& keepClear = QRect());

// The differences window: a title, "This job / All jobs", the list, and Stop comparing.
class ComparisonWindow final : public QDialog {
    Q_OBJECT

public:
    explicit ComparisonWindow(QWidget& frame);

    // Beside the main window, inside the screen's free area (PlaceBeside), leaving `keepClear`
    // (screen coordinates) clear where it can.
    void PlaceBesideFrame(const QRect& keepClear = QRect());

    void SetTitle(const QString& text);
    // oneJob: only the shown job can be compared.
    void SetOneJob(bool oneJob);
    bool AllJobs() const;
    void SetLines(const QStringList& lines);

signals:
    void stopRequested();
    void jobsChosen();
    // Line `line` of the list was double-clicked (or Enter pressed on it).
    void lineChosen(int line);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget& frame_;
    QLabel* title_;
    QRadioButton* all_;
    QListWidget* list_;
};

class ComparisonCommands final : public CommandSet {
public:
    explicit ComparisonCommands(CMainFrame& frame);

    // Compare with File, Compare with Unit.
    void AddFileActions(QMenu& file);
    void Sync() override;

    void CompareWithFile();
    // The shown jobs (or the unit's 14) compared with the job or backup file at `path`.
    void CompareWithPath(const QString& path);
    void CompareWithUnit();
    void StopComparing();
    // Where a line of the list leads: the job and the value's name (none: the job alone).
    struct LineTarget {
        int job = -1;  // -1: nowhere (a unit byte, "no differences")
        std::string label;
        std::string phase;
    };
    // The differences as listed, all jobs or the shown one; with `targets`, where each leads.
    QStringList ComparisonLines(bool allJobs, std::vector<LineTarget>* targets = nullptr) const;
    // Opens line `line`'s job and frames its value (a double-click in the list).
    void JumpTo(int line);
    // What the tabs show: the document's image, or the unit's as read for a comparison; the
    // shown job as the panel holds it.
    EepromImage CurrentImage() const;
    QDialog* Window() { return window_; }

private:
    struct Comparison {
        QString name;
        EepromImage image{};
        bool oneJob = false;  // a job file: its job against the shown one
    };

    void ShowComparison();
    void Refresh();

    std::optional<Comparison> comparison_;
    EepromImage unitImage_{};          // the unit's pages as read when the comparison began
    std::vector<LineTarget> targets_;  // of the lines shown
    ComparisonWindow* window_ = nullptr;
    QAction* compareUnitAction_ = nullptr;
};

}  // namespace z9::qt
