#include "ui/app/changes_window.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/files/tagged_file.h"
#include "core/model/texts.h"
#include "ui/app/messages.h"
#include "ui/app/mnemonics.h"

namespace z9::qt {

namespace {

constexpr TextId Columns[] = {TextColumnTime,      TextColumnJob,   TextColumnOperation,
                              TextColumnParameter, TextColumnPhase, TextColumnOld,
                              TextColumnNew,       TextColumnBytes, TextColumnResult};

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
    resize(900, 420);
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

std::vector<ChangeEntry> ChangesWindow::Shown() const {
    const int job = jobFilter_->currentData().toInt();
    std::vector<ChangeEntry> shown;
    // Newest first.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (job == 0 || entry->job == job) {
            shown.push_back(*entry);
        }
    }
    return shown;
}

void ChangesWindow::Fill() {
    const std::vector<ChangeEntry> shown = Shown();
    table_->setRowCount(static_cast<int>(shown.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const ChangeEntry& entry = shown[static_cast<std::size_t>(row)];
        const QString cells[] = {
            QString::fromStdString(entry.time),
            entry.job > 0 ? QString::number(entry.job) : QStringLiteral("-"),
            QString::fromStdString(entry.operation),
            QString::fromStdString(entry.label),
            QString::fromStdString(entry.phase),
            QString::fromStdString(entry.before),
            QString::fromStdString(entry.after),
            QString::fromStdString(ChangeBytesText(entry.bytes)),
            QString::fromStdString(entry.result),
        };
        for (int column = 0; column < table_->columnCount(); ++column) {
            table_->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
    table_->resizeColumnsToContents();
}

void ChangesWindow::ExportCsv() {
    if (!serial_) {
        return;
    }
    const QString initial = QString::asprintf("Z9_%04X.csv", unsigned{*serial_});
    QString path;
    if (chooseFile) {
        path = chooseFile(initial);
    } else {
        path = QFileDialog::getSaveFileName(this, Text(TextChangesExport).remove('&'), initial,
                                            QStringLiteral("CSV (*.csv)"));
    }
    if (path.isEmpty()) {
        return;
    }
    std::vector<std::string> header;
    header.push_back(LoadText(TextColumnTime));
    header.push_back("S/N");
    for (const TextId id : Columns) {
        if (id != TextColumnTime) {
            header.push_back(LoadText(id));
        }
    }
    const std::string csv = ChangeRecordCsv(Shown(), header);
    std::string why;
    const bool saved = WriteFileReplacing(LocalPath(path),
                                          std::vector<std::uint8_t>(csv.begin(), csv.end()), &why);
    const QString result = SaveResultMessage(saved, QString(), path, why);
    if (showMessage) {
        showMessage(result);
    } else {
        QMessageBox::information(this, QStringLiteral("Z9Tool"), result);
    }
}

}  // namespace z9::qt
