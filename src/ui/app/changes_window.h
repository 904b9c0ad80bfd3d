#pragma once

// The change record of one unit, newest first, as people read it: every value written to it by
// either program, with its job, label, phase and unit, filterable by job, exportable as CSV
// for a spreadsheet. It reads the unit's record file each time it is shown or refreshed, so
// lines z9ctl appended meanwhile appear too.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/session/change_log.h"
#include "core/session/change_text.h"

class QComboBox;
class QLabel;
class QTableWidget;

namespace z9::qt {

class ChangesWindow : public QDialog {
    Q_OBJECT

public:
    explicit ChangesWindow(QWidget* owner);

    // The record to show: `log`'s file of unit `serial`; no unit (nullopt) shows that there is
    // none yet.
    void Show(std::shared_ptr<const ChangeLog> log, std::optional<std::uint16_t> serial);
    // Values in metric or imperial units, as the panel shows them.
    void SetMetricDisplay(bool metric);
    // Reads the file again.
    void Refresh();
    // Writes the rows shown (the filter applied) as CSV to the chosen file, safely.
    void ExportCsv();

    // Replace the separator question of ExportCsv (nullopt: cancelled; `proposed` is the
    // locale's), its file dialog (empty: cancelled) and its result message.
    std::function<std::optional<char>(char proposed)> chooseSeparator;
    std::function<QString(const QString& initialName)> chooseFile;
    std::function<void(const QString& text, bool succeeded)> showMessage;

    QTableWidget* Table() { return table_; }
    QComboBox* JobFilter() { return jobFilter_; }

private:
    void Fill();
    std::vector<ReadableChange> Shown() const;
    std::optional<char> AskSeparator(char proposed);
    // After a dialog of its own: the window stays in front of the main window.
    void BackInFront();

    std::shared_ptr<const ChangeLog> log_;
    std::optional<std::uint16_t> serial_;
    bool metric_ = true;
    std::vector<ChangeEntry> entries_;  // oldest first, as the file holds them
    QLabel* title_;
    QComboBox* jobFilter_;
    QTableWidget* table_;
};

}  // namespace z9::qt
