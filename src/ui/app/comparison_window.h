#pragma once

// Comparing the shown jobs with a file, or a document with a unit: differing values carry the
// modified mark on the panel and the differences window lists them, for the shown job or all
// 14, as z9ctl diff prints them; the list follows every edit.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/files/image_compare.h"
#include "ui/app/command_set.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QRadioButton;

namespace z9::qt {

// The differences window: a title, "This job / All jobs", the list, and Stop comparing.
class ComparisonWindow final : public QDialog {
    Q_OBJECT

public:
    // Beside `frame` where the screen has room, else below it.
    explicit ComparisonWindow(QWidget& frame);

    void SetTitle(const QString& text);
    // oneJob: only the shown job can be compared.
    void SetOneJob(bool oneJob);
    bool AllJobs() const;
    void SetLines(const QStringList& lines);

signals:
    void stopRequested();
    void jobsChosen();

private:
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
    // The differences as listed, all jobs or the shown one.
    QStringList ComparisonLines(bool allJobs) const;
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
    EepromImage unitImage_{};  // the unit's pages as read when the comparison began
    ComparisonWindow* window_ = nullptr;
    QAction* compareUnitAction_ = nullptr;
};

}  // namespace z9::qt
