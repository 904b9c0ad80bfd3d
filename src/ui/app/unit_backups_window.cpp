/*
 * Lets the user pick a backup file of a unit and hands it on to be opened, compared or restored.
 * BackupListCommands reads the connected unit once and builds a request whose `list` function
 * finds the backups of a serial number. The dialog takes such a request, runs that function again
 * when the unit text changes, fills the rows, and ends with an action and a path. It opens and
 * writes nothing itself: the command acts on the answer afterwards.
 */
#include "ui/app/unit_backups_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

#include "ui/app/comparison_window.h"
#include "ui/app/document_commands.h"
#include "ui/app/main_frame.h"
#include "ui/app/messages.h"
#include "ui/app/unit_commands.h"
#include "ui/app/wait_state.h"
#include "ui/app/workbench.h"

namespace z9::qt {
namespace {

// ColumnFile has to stay the last real column: ShowUnit fits the columns before it to their
// contents, and the header stretches the last one.
enum Column { ColumnWritten, ColumnKind, ColumnSize, ColumnEqual, ColumnFile, ColumnCount };

// Four upper-case hexadecimal digits, padded with zeros: 0x2F gives "002F". ShowUnit reads the
// same form back in base 16.
QString SerialText(std::uint16_t serial) {
    return QStringLiteral("%1").arg(serial, 4, 16, QLatin1Char('0')).toUpper();
}

QString MatchText(UnitBackup::Match match) {
    switch (match) {
        case UnitBackup::Match::Equal:
            return Text(TextBackupEqualYes);
        case UnitBackup::Match::Differs:
            return Text(TextBackupEqualNo);
        case UnitBackup::Match::Unusable:
            return Text(TextBackupDamaged);
        case UnitBackup::Match::NotCompared:
            break;
    }
    return Text(TextBackupNotCompared);
}

}  // namespace

QString BackupTimeText(std::time_t when) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(when))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

UnitBackupsDialog::UnitBackupsDialog(BackupListRequest request, QWidget* owner)
    : QDialog(owner), request_(std::move(request)) {
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* unitRow = new QHBoxLayout;
    auto* unitLabel = new QLabel(Text(TextBackupsUnit), this);
    unit_ = new QComboBox(this);
    unit_->setObjectName(QStringLiteral("unit"));
    // Another unit by its serial number: one with backups from the list, or typed.
    unit_->setEditable(true);
    // The request's unit comes first and so is the current text when ShowUnit first runs.
    unit_->addItem(SerialText(request_.unit));
    for (const std::uint16_t serial : request_.units) {
        // The request's unit is in the box already and would otherwise be listed twice.
        if (serial != request_.unit) {
            unit_->addItem(SerialText(serial));
        }
    }
    unitLabel->setBuddy(unit_);
    unitRow->addWidget(unitLabel);
    unitRow->addWidget(unit_);
    unitRow->addStretch(1);
    layout->addLayout(unitRow);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("note"));
    note_->setWordWrap(true);
    layout->addWidget(note_);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("backups"));
    list_->setRootIsDecorated(false);
    list_->setColumnCount(ColumnCount);
    list_->setHeaderLabels({Text(TextBackupsWritten), Text(TextBackupsKind), Text(TextBackupsSize),
                            Text(TextBackupsEqual), Text(TextBackupsFile)});
    list_->header()->setStretchLastSection(true);
    // A long path keeps its start and its name.
    list_->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(list_, 1);

    auto* buttons = new QHBoxLayout;
    open_ = new QPushButton(Text(TextBackupsOpen), this);
    compare_ = new QPushButton(Text(TextBackupsCompare), this);
    restore_ = new QPushButton(Text(TextBackupsRestore), this);
    auto* close = new QPushButton(Text(TextBackupsClose), this);
    for (QPushButton* button : {open_, compare_, restore_, close}) {
        // Without this, Enter in the unit field would press a button, as a dialog's push buttons
        // are auto-default.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    // Index 3 is the place after the three action buttons, so the gap leaves Close alone at the
    // far end.
    buttons->insertStretch(3, 1);
    layout->addLayout(buttons);
    connect(open_, &QPushButton::clicked, this, [this] { Choose(BackupAction::Open); });
    connect(compare_, &QPushButton::clicked, this, [this] { Choose(BackupAction::Compare); });
    connect(restore_, &QPushButton::clicked, this, [this] { Choose(BackupAction::Restore); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { Choose(BackupAction::Open); });
    connect(list_, &QTreeWidget::currentItemChanged, this, &UnitBackupsDialog::UpdateButtons);
    // Connected after the combo box is filled: its first item changes the current text and would
    // call ShowUnit before the list and the buttons exist.
    connect(unit_, &QComboBox::currentTextChanged, this, &UnitBackupsDialog::ShowUnit);
    resize(900, 340);
    ShowUnit();
}

QPushButton* UnitBackupsDialog::Button(BackupAction action) {
    switch (action) {
        case BackupAction::Open:
            return open_;
        case BackupAction::Compare:
            return compare_;
        case BackupAction::Restore:
            return restore_;
        case BackupAction::None:
            break;
    }
    return nullptr;
}

BackupListAnswer UnitBackupsDialog::Run() {
    // Choose fills the answer; leaving by Close or Escape keeps this empty one, and no choice of
    // an earlier run stays.
    answer_ = {};
    exec();
    return answer_;
}

void UnitBackupsDialog::ShowUnit() {
    // Cleared before the serial number is checked, so text that is no serial number leaves no rows
    // to choose from.
    list_->clear();
    bool ok = false;
    const QString typed = unit_->currentText().trimmed();
    const unsigned serial = typed.toUInt(&ok, 16);
    // "2f" gives 0x002F; an empty field, "xyz" or the five digits of "0002F" are refused. What
    // passes fits the 16 bits of the cast below.
    if (!ok || typed.size() > 4 || serial > 0xFFFF) {
        note_->clear();
        UpdateButtons();
        return;
    }
    setWindowTitle(Format(TextBackupsCaption, serial));
    // An unset `list` function counts as a unit with no backups.
    const std::vector<UnitBackup> backups = request_.list
                                                ? request_.list(static_cast<std::uint16_t>(serial))
                                                : std::vector<UnitBackup>{};
    for (const UnitBackup& backup : backups) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(ColumnWritten, BackupTimeText(backup.written));
        item->setText(ColumnKind, Text(backup.automatic ? TextBackupAutomatic : TextBackupManual));
        item->setText(ColumnSize, QString::fromStdString(ByteCountText(static_cast<int>(backup.size))));
        item->setText(ColumnEqual, MatchText(backup.match));
        const QString path = FromLocalPath(backup.path);
        item->setText(ColumnFile, Shown(path));
        item->setToolTip(ColumnFile, Shown(path));
        // The path itself, as the File column holds the text made by Shown(). Choose reads it from
        // this same column and role.
        item->setData(ColumnWritten, Qt::UserRole, path);
    }
    for (int column = 0; column < ColumnFile; ++column) {
        list_->resizeColumnToContents(column);
    }
    // Having no backups goes before not being connected: one note is shown at a time.
    if (backups.empty()) {
        note_->setText(Format(TextNoBackupsOfUnit, serial));
    } else if (!request_.connected) {
        note_->setText(Text(TextBackupsNotConnected));
    } else {
        note_->clear();
    }
    note_->setVisible(!note_->text().isEmpty());
    // The first backup is chosen at once, so the buttons can be used without a click in the list.
    if (list_->topLevelItemCount() > 0) {
        list_->setCurrentItem(list_->topLevelItem(0));
    }
    // Needed for an empty list too, where no current item is set that would trigger it.
    UpdateButtons();
}

void UnitBackupsDialog::UpdateButtons() {
    const bool chosen = list_->currentItem() != nullptr;
    open_->setEnabled(chosen);
    // Compare and Restore need the unit as well as a file; Open works with the file alone.
    // `connected` is the state when the request was made.
    compare_->setEnabled(chosen && request_.connected);
    restore_->setEnabled(chosen && request_.connected);
}

void UnitBackupsDialog::Choose(BackupAction action) {
    const QTreeWidgetItem* item = list_->currentItem();
    // A double click comes here without passing the button, so the button's enabled state is
    // checked again. Button() gives null for None, which must not be passed.
    if (item == nullptr || !Button(action)->isEnabled()) {
        return;
    }
    answer_.action = action;
    answer_.path = item->data(ColumnWritten, Qt::UserRole).toString();
    accept();
}

BackupListCommands::BackupListCommands(CMainFrame& frame) : CommandSet(frame) {}

void BackupListCommands::AddFileActions(QMenu& file) {
    file.addAction(Text(TextMenuUnitBackups), this, &BackupListCommands::ShowUnitBackups);
}

void BackupListCommands::ShowUnitBackups() {
    const std::string folder = LocalPath(bench_.AutoBackupFolder());
    BackupListRequest request;
    request.units = UnitsWithBackups(folder);
    std::optional<EepromImage> unitNow;
    if (!bench_.IsDocument() && bench_.Session().IsConnected()) {
        // The unit as it is now, read once for all the comparisons (an open editor's value
        // goes to it first).
        WaitState wait(&frame_);
        frame_.FlushEdits();
        const BackupResult read = bench_.Session().Backup();
        frame_.SyncPanel();
        // Asked after the read, so that the serial number and the connection are those the read
        // left behind.
        request.unit = bench_.Session().Identity().serial;
        request.connected = bench_.Session().IsConnected();
        // Without a complete read there is no image, and the list is made with nothing to compare.
        if (read.outcome == SessionOutcome::Done) {
            unitNow = read.image;
        }
    } else if (bench_.LastUnit()) {
        // No unit to read, as a file is open or nothing is connected: the last unit known, else
        // the first one with backups.
        request.unit = *bench_.LastUnit();
    } else if (!request.units.empty()) {
        request.unit = request.units.front();
    }
    // Everything is captured by value, as the function is called later. The image is passed for
    // its own unit alone: with 002F read, choosing 0031 passes null.
    request.list = [folder, unitNow, compared = request.unit](std::uint16_t serial) {
        return BackupsOfUnit(folder, serial, unitNow && serial == compared ? &*unitNow : nullptr);
    };
    const BackupListAnswer answer = ask_.ChooseUnitBackup(request);
    switch (answer.action) {
        case BackupAction::Open:
            frame_.Documents().OpenDocument(answer.path);
            break;
        case BackupAction::Compare:
            frame_.Comparison().CompareWithPath(answer.path);
            break;
        case BackupAction::Restore:
            // RestoreBackup checks the file and asks for confirmation, so choosing Restore in the
            // list writes nothing yet.
            frame_.Units().RestoreBackup(answer.path);
            break;
        case BackupAction::None:
            break;
    }
}

}  // namespace z9::qt
