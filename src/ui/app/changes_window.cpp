#include "ui/app/changes_window.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/files/tagged_file.h"
#include "core/model/texts.h"
#include "ui/app/messages.h"
#include "ui/app/mnemonics.h"

namespace z9::qt {

namespace {

constexpr TextId Columns[] = {TextColumnTime,      TextColumnJob, TextColumnOperation,
                              TextColumnParameter, TextColumnOld, TextColumnNew,
                              TextColumnResult};

}  // namespace

ChangesWindow::ChangesWindow(QWidget* owner) : QDialog(owner, Qt::Window) {
    setObjectName(QStringLiteral("changes"));
    setWindowTitle(Text(TextMenuChanges).remove('&').remove(QString::fromUtf8("…")));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    title_ = new QLabel(this);
    jobFilter_ = new QComboBox(this);
    jobFilter_->setObjectName(QStringLiteral("jobFilter"));
    jobFilter_->addItem(Text(TextCompareAllJobs), 0);
    for (int job = 1; job <= JobCount; ++job) {
        jobFilter_->addItem(Format(TextJobTab, job), job);
    }
    top->addWidget(title_, 1);
    top->addWidget(jobFilter_);
    table_ = new QTableWidget(this);
    table_->setObjectName(QStringLiteral("records"));
    table_->setColumnCount(static_cast<int>(std::size(Columns)));
    QStringList headers;
    for (const TextId id : Columns) {
        headers << Text(id);
    }
    table_->setHorizontalHeaderLabels(headers);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* exportButton =
        buttons->addButton(Text(TextChangesExport), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(Text(TextButtonClose), QDialogButtonBox::RejectRole);
    connect(exportButton, &QPushButton::clicked, this, &ChangesWindow::ExportCsv);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    GiveButtonsMnemonics(*this);
    connect(jobFilter_, &QComboBox::currentIndexChanged, this, &ChangesWindow::Fill);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    layout->addWidget(buttons);
    resize(1000, 520);
}

void ChangesWindow::Show(std::shared_ptr<const ChangeLog> log,
                         std::optional<std::uint16_t> serial) {
    log_ = std::move(log);
    serial_ = serial;
    Refresh();
    show();
    raise();
}

void ChangesWindow::Refresh() {
    entries_.clear();
    if (!log_ || !serial_) {
        title_->setText(Text(TextChangesNoUnit));
        Fill();
        return;
    }
    std::string why;
    entries_ = ReadChangeLog(log_->PathFor(*serial_), &why);
    title_->setText(why.empty() ? Format(TextChangesTitle, unsigned{*serial_})
                                : Format(TextChangesUnreadable, why.c_str()));
    Fill();
}

void ChangesWindow::SetMetricDisplay(bool metric) {
    if (metric_ != metric) {
        metric_ = metric;
        Fill();
    }
}

std::vector<ReadableChange> ChangesWindow::Shown() const {
    const int job = jobFilter_->currentData().toInt();
    std::vector<ReadableChange> changes = ReadableChanges(entries_, metric_);
    std::vector<ReadableChange> shown;
    // Newest first.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        if (job == 0 || change->job == job) {
            shown.push_back(std::move(*change));
        }
    }
    return shown;
}

void ChangesWindow::Fill() {
    const std::vector<ReadableChange> shown = Shown();
    table_->setRowCount(0);
    // A change's time, job and operation head its first row only, so that its values read as
    // one change.
    const auto add = [this](const ReadableChange& change, const ReadableValue* value, bool first) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        const QString cells[] = {
            first ? QString::fromStdString(change.time) : QString(),
            first ? QString::fromStdString(change.jobText) : QString(),
            first ? QString::fromStdString(change.operation) : QString(),
            value != nullptr ? QString::fromStdString(value->name) : QString(),
            value != nullptr ? QString::fromStdString(value->Before()) : QString(),
            value != nullptr ? QString::fromStdString(value->After()) : QString(),
            QString::fromStdString(change.result),
        };
        for (int column = 0; column < table_->columnCount(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (value != nullptr && column == 3) {
                item->setToolTip(QString::fromStdString(value->Text()));
            }
            table_->setItem(row, column, item);
        }
    };
    for (const ReadableChange& change : shown) {
        for (const ReadableValue& value : change.values) {
            add(change, &value, &value == change.values.data());
        }
        if (change.values.empty()) {
            add(change, nullptr, true);
        }
    }
    table_->resizeColumnsToContents();
    // A long list of addresses keeps the values in sight: its tool tip has it whole.
    const int widest = fontMetrics().averageCharWidth() * 48;
    for (int column = 0; column < table_->columnCount(); ++column) {
        table_->setColumnWidth(column, std::min(table_->columnWidth(column), widest));
    }
}

std::optional<char> ChangesWindow::AskSeparator(char proposed) {
    if (chooseSeparator) {
        return chooseSeparator(proposed);
    }
    QDialog dialog(this);
    dialog.setWindowTitle(Text(TextChangesExportTitle));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(Text(TextChangesSeparator), &dialog));
    auto* comma = new QRadioButton(Text(TextChangesComma), &dialog);
    auto* semicolon = new QRadioButton(Text(TextChangesSemicolon), &dialog);
    (proposed == ';' ? semicolon : comma)->setChecked(true);
    layout->addWidget(comma);
    layout->addWidget(semicolon);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    GiveButtonsMnemonics(dialog);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return semicolon->isChecked() ? ';' : ',';
}

void ChangesWindow::BackInFront() {
    raise();
    activateWindow();
}

void ChangesWindow::ExportCsv() {
    if (!serial_) {
        return;
    }
    // Where numbers are written with a decimal comma, spreadsheets split a CSV at semicolons.
    const std::optional<char> separator = AskSeparator(QLocale().decimalPoint() == ',' ? ';' : ',');
    BackInFront();
    if (!separator) {
        return;
    }
    const QString initial = QString::asprintf("Z9_%04X.csv", unsigned{*serial_});
    QString path;
    if (chooseFile) {
        path = chooseFile(initial);
    } else {
        path = QFileDialog::getSaveFileName(this, Text(TextChangesExportTitle), initial,
                                            Text(TextChangesCsvFiles));
    }
    BackInFront();
    if (path.isEmpty()) {
        return;
    }
    const std::string csv = ReadableChangesCsv(Shown(), *separator);
    std::string why;
    const bool saved = WriteFileReplacing(LocalPath(path),
                                          std::vector<std::uint8_t>(csv.begin(), csv.end()), &why);
    const QByteArray shownPath = Utf8(z9::qt::Shown(path));
    const QString result = saved
                               ? Format(TextChangesExported, shownPath.constData())
                               : Format(TextChangesNotExported, shownPath.constData(), why.c_str());
    if (showMessage) {
        showMessage(result, saved);
    } else if (saved) {
        QMessageBox::information(this, windowTitle(), result);
    } else {
        QMessageBox::warning(this, windowTitle(), result);
    }
    BackInFront();
}

}  // namespace z9::qt
