#pragma once

// The change record of one unit, newest first: every value written to it by either program,
// filterable by job, exportable as CSV. It reads the unit's record file each time it is shown
// or refreshed, so lines z9ctl appended meanwhile appear too.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/session/change_log.h"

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
    // Reads the file again.
    void Refresh();
    // Writes the rows shown (the filter applied) as CSV to the chosen file, safely.
    void ExportCsv();

    // Replaces the file dialog of ExportCsv (empty: cancelled) and its result message.
    std::function<QString(const QString& initialName)> chooseFile;
    std::function<void(const QString& text)> showMessage;

    QTableWidget* Table() { return table_; }
    QComboBox* JobFilter() { return jobFilter_; }

private:
    void Fill();
    std::vector<ChangeEntry> Shown() const;

    std::shared_ptr<const ChangeLog> log_;
    std::optional<std::uint16_t> serial_;
    std::vector<ChangeEntry> entries_;  // oldest first, as the file holds them
    QLabel* title_;
    QComboBox* jobFilter_;
    QTableWidget* table_;
};

}  // namespace z9::qt
