#pragma once

// Edit > Find: a small window over the main one. The text typed is looked for in the shown
// job's labels (in both languages) and values, and the matching cells are framed on the panel;
// Enter (or F3) moves to the next match, Shift+Enter (Shift+F3) to the previous one, and
// Alt+Enter opens the editor of the current one. "In all jobs" lists every slot's matches;
// choosing one opens its tab with the cell marked.

#include <QDialog>
#include <vector>

#include "core/session/job_overview.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace z9::qt {

class FindWindow : public QDialog {
    Q_OBJECT

public:
    explicit FindWindow(QWidget* owner);

    QString TextToFind() const;
    bool InAllJobs() const;
    // Where the current match of the shown job is: "2 of 5"; count 0: no match (said only when
    // there is a text).
    void SetPosition(int current, int count);
    // The matches of every job, for "In all jobs".
    void SetResults(const std::vector<FoundValue>& found);
    // Shows the window with its text selected, ready to be typed over.
    void Present();

    QLineEdit* Field() { return field_; }
    QCheckBox* AllJobsBox() { return allJobs_; }
    QTreeWidget* Results() { return results_; }
    QLabel* Position() { return position_; }

signals:
    // The text or "In all jobs" changed.
    void searchChanged();
    // "In all jobs" was ticked.
    void allJobsChosen();
    // Enter (+1) or Shift+Enter (-1) in the field.
    void stepRequested(int direction);
    // Alt+Enter in the field.
    void openRequested();
    // The window changed its height for the list of "In all jobs".
    void resized();
    // The window was closed (Escape, its close button): the marks go.
    void hidden();
    // A line of "In all jobs" was chosen: job jobIndex (0..13), the model's row.
    void resultChosen(int jobIndex, int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLineEdit* field_;
    QLabel* position_;
    QCheckBox* allJobs_;
    QTreeWidget* results_;
};

}  // namespace z9::qt
