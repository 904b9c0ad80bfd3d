#include "ui/app/main_frame.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTime>
#include <QVBoxLayout>
#include <ctime>

#include "core/files/auto_backup.h"
#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "core/model/cp1252.h"
#include "core/model/texts.h"
#include "core/panel/job_diff.h"
#include "ui/app/restore_dialog.h"
#include "ui/app/wait_state.h"

namespace z9::qt {

namespace {

QString Text(TextId id) {
    return QString::fromStdString(LoadText(id));
}

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A text with printf placeholders, filled: strings are passed as UTF-8.
template <typename... Args>
QString Format(TextId id, Args... args) {
    return QString::asprintf(LoadText(id).c_str(), args...);
}

QByteArray Utf8(const QString& text) {
    return text.toUtf8();
}

QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A result message: the short verdict, then what happened beneath it.
QString Verdict(TextId verdict, const QStringList& lines) {
    QString text = Text(verdict);
    if (!lines.isEmpty()) {
        text += QStringLiteral("\n\n") + lines.join('\n');
    }
    return text;
}

QString LinkCause(LinkError error) {
    switch (error) {
        case LinkError::WriteFailed:
            return Text(TextLinkWriteFailed);
        case LinkError::Timeout:
        case LinkError::None:
            return Text(TextLinkTimeout);
        case LinkError::ReadFailed:
            return Text(TextLinkReadFailed);
        case LinkError::BadChecksum:
            return Text(TextLinkBadChecksum);
        case LinkError::BadTag:
            return Text(TextLinkBadTag);
        case LinkError::WrongKind:
            return Text(TextLinkWrongKind);
    }
    return Text(TextLinkTimeout);
}

QString FileCause(FileCheck check, std::int32_t expectedTag) {
    switch (check) {
        case FileCheck::Missing:
            return Text(TextFileMissing);
        case FileCheck::Unreadable:
            return Text(TextFileUnreadable);
        case FileCheck::TooShort:
            return Text(TextFileTooShort);
        case FileCheck::WrongTag:
            return Text(expectedTag == JobFileTag ? TextNotAJobFile : TextNotABackup);
        case FileCheck::WrongLength:
            return Text(TextFileWrongLength);
        case FileCheck::BadSum:
            return Text(TextFileDamaged);
        case FileCheck::Ok:
            break;
    }
    return {};
}

QString WrittenLine(int bytes) {
    return bytes > 0 ? Format(TextBytesWritten, bytes) : Text(TextNothingWritten);
}

// "job 1, jobs 3, 10" style list of what an image comparison covers.
QString PlacesText(const ImageComparison& comparison) {
    QStringList parts;
    if (comparison.SettingsDiffer()) {
        parts << Text(TextUnitSettings);
    }
    if (!comparison.Jobs().empty()) {
        parts << Format(TextJobsList, JobNumbersText(comparison.Jobs()).c_str());
    }
    return parts.join(QStringLiteral("; "));
}

QString JobNameText(const JobRecord& record) {
    return QString::fromStdString(Cp1252ToUtf8(JobName(record)));
}

}  // namespace

CMainFrame::CMainFrame(ConnectAttempt attempt, QWidget* parent)
    : QMainWindow(parent), attempt_(std::move(attempt)) {
    setWindowTitle(QStringLiteral("Z9Tool"));
    // A fixed-size window: minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/z9tool-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/z9tool-32.png"), QSize(32, 32));
    setWindowIcon(icon);

    session_ =
        std::make_unique<UnitSession>(Connection{}, [this] { return RunConnectionDialog(); });
    session_->SetMetricDisplay(true);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs_ = new QTabBar(central);
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(true);
    for (int job = 0; job < JobCount; ++job) {
        tabs_->addTab(QString::asprintf(LoadText(TextJobTab).c_str(), job + 1));
    }
    view_ = new CDevezavoView(central);
    view_->setObjectName(QStringLiteral("panel"));
    watch_ = std::make_unique<PanelModelWatch>(view_, [this] { WriteBackChangedJob(); });
    layout->addWidget(tabs_);
    layout->addWidget(view_, 1);
    setCentralWidget(central);
    // The view lets go of a model before the session destroys it.
    session_->SetPanelDropHook([this] { view_->AttachModel(nullptr); });
    session_->SetTroubleHook([this] {
        // Painted at once: the retries and the wait before the connection dialog block the
        // event loop for seconds.
        troubleShown_ = true;
        statusBar()->showMessage(Text(TextStatusReconnecting));
        statusBar()->repaint();
    });

    unitStatus_ = new QLabel(this);
    unitStatus_->setObjectName(QStringLiteral("unitStatus"));
    connectButton_ = new QPushButton(Text(TextStatusConnect), this);
    connectButton_->setObjectName(QStringLiteral("connect"));
    connectButton_->setFocusPolicy(Qt::NoFocus);
    connectButton_->setVisible(false);
    connect(connectButton_, &QPushButton::clicked, this, &CMainFrame::Connect);
    lastWrite_ = new QLabel(this);
    lastWrite_->setObjectName(QStringLiteral("lastWrite"));
    statusBar()->addWidget(unitStatus_);
    statusBar()->addWidget(connectButton_);
    statusBar()->addPermanentWidget(lastWrite_);
    statusBar()->setSizeGripEnabled(false);

    connect(tabs_, &QTabBar::currentChanged, this, &CMainFrame::OnTabChanged);
    // The open editor's range and step, and what a commit did to a typed value.
    connect(view_, &CDevezavoView::statusHint, this, [this](const QString& text) {
        if (text.isEmpty()) {
            statusBar()->clearMessage();
        } else {
            statusBar()->showMessage(text);
        }
    });
    connect(view_, &CDevezavoView::neighbourJobRequested, this, [this](int direction) {
        const int next = tabs_->currentIndex() + direction;
        if (next >= 0 && next < tabs_->count()) {
            tabs_->setCurrentIndex(next);
        }
    });
    BuildMenu();
}

CMainFrame::~CMainFrame() {
    // Closing the window (not File > Exit) writes nothing more.
    view_->AttachModel(nullptr);
    session_->SetPanelDropHook({});
}

void CMainFrame::BuildMenu() {
    QMenu* file = menuBar()->addMenu(Text(TextMenuFile));
    file->addAction(Text(TextMenuBackup), this, &CMainFrame::BackupUnit);
    file->addAction(Text(TextMenuRestore), this, &CMainFrame::RestoreUnit);
    file->addSeparator();
    file->addAction(Text(TextMenuExit), this, &CMainFrame::ExitProgram);
    QMenu* edit = menuBar()->addMenu(Text(TextMenuEdit));
    edit->addAction(Text(TextMenuSaveJob), this, &CMainFrame::SaveJob);
    edit->addAction(Text(TextMenuLoadJob), this, &CMainFrame::LoadJob);
    QMenu* display = menuBar()->addMenu(Text(TextMenuDisplay));
    auto* units = new QActionGroup(this);
    units->setExclusive(true);
    metricAction_ =
        display->addAction(Text(TextMenuMetric), this, [this] { SetMetricDisplay(true); });
    imperialAction_ =
        display->addAction(Text(TextMenuImperial), this, [this] { SetMetricDisplay(false); });
    for (QAction* action : {metricAction_, imperialAction_}) {
        action->setCheckable(true);
        units->addAction(action);
    }
    metricAction_->setChecked(session_->MetricDisplay());
    imperialAction_->setChecked(!session_->MetricDisplay());
}

void CMainFrame::Start() {
    // Centred on the available area of the screen nearest to the window's first place.
    const QRect first(0, 0, InitialWindowWidth, InitialWindowHeight);
    QScreen* screen = QGuiApplication::screenAt(first.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect work = screen != nullptr ? screen->availableGeometry() : first;
    const int left = work.left() + (work.width() - InitialWindowWidth) / 2;
    const int top = work.top() + (work.height() - InitialWindowHeight) / 2;
    setFixedSize(InitialWindowWidth, InitialWindowHeight + statusBar()->sizeHint().height());
    move(left, top);
    tabs_->setCurrentIndex(0);
    OnTabChanged(0);
}

// ---- Connection ----

std::optional<Connection> CMainFrame::RunConnectionDialog() {
    hide();
    ConnectionDialog dialog(attempt_, this);
    std::optional<Connection> connection = dialog.Run();
    if (connection) {
        setWindowTitle(TitleFor(connection->identity));
    }
    troubleShown_ = false;
    statusBar()->clearMessage();
    show();
    // The frame decorations are known now: keep the outer size (the status bar below the
    // panel's area).
    const QSize frame = frameGeometry().size() - geometry().size();
    if (!frame.isEmpty()) {
        setFixedSize(InitialWindowWidth - frame.width(),
                     InitialWindowHeight - frame.height() + statusBar()->sizeHint().height());
    }
    if (!connection) {
        // Left with Escape: say so, and offer the way back.
        unitStatus_->setText(Text(TextStatusNotConnected));
        connectButton_->setVisible(true);
    }
    return connection;
}

QString CMainFrame::TitleFor(const DeviceIdentity& identity) const {
    QString title = QString::fromStdString(ConnectedTitle(identity));
    if (demo_) {
        title += ' ' + Text(TextDemoTitle);
    }
    return title;
}

void CMainFrame::Connect() {
    connectButton_->setVisible(false);
    OnTabChanged(tabs_->currentIndex());
}

void CMainFrame::UpdateUnitStatus() {
    if (!session_->IsConnected()) {
        unitStatus_->setText(Text(TextStatusNotConnected));
        connectButton_->setVisible(true);
        return;
    }
    if (troubleShown_) {
        troubleShown_ = false;
        statusBar()->clearMessage();
    }
    const DeviceIdentity& identity = session_->Identity();
    const std::string firmware = FirmwareVersionText(identity.firmware);
    QString text;
    if (demo_) {
        text = Format(TextStatusDemo, unsigned{identity.serial}, firmware.c_str());
    } else {
        const std::string location = session_->Source().Location();
        const std::string port = !location.empty() ? location : std::string("-");
        text = Format(TextStatusUnit, unsigned{identity.serial}, firmware.c_str(), port.c_str());
    }
    unitStatus_->setText(text);
    connectButton_->setVisible(false);
}

void CMainFrame::NoteWrite(int job, int bytes) {
    const QByteArray time = Utf8(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    lastWrite_->setText(job > 0 ? Format(TextStatusLastWrite, job, bytes, time.constData())
                                : Format(TextStatusRestored, bytes, time.constData()));
}

// ---- Tabs and write-back ----

void CMainFrame::WriteBackChangedJob() {
    const unsigned oldSerial = session_->Identity().serial;
    const int job = session_->JobIndex() + 1;
    const WriteBackResult result = WriteBackJob();
    // An edit the unit did not keep, or that went nowhere, must not look done; the job load
    // reports its own.
    if (result.outcome == SessionOutcome::VerifyFailed) {
        Message(Format(TextUnitDidNotKeep, result.mismatched));
    } else if (result.outcome == SessionOutcome::DifferentUnit) {
        Message(
            Format(TextOtherUnitChangeLost, unsigned{session_->Identity().serial}, job, oldSerial));
    }
}

void CMainFrame::SyncPanel() {
    PanelModel* shown = session_->Panel();
    if (shown != nullptr && &view_->Model() != shown) {
        // Every change of the job it shows comes straight here for the write-back.
        shown->SetObserver(watch_.get());
        view_->AttachModel(shown);
        view_->setFocus();
    }
    UpdateUnitStatus();
}

WriteBackResult CMainFrame::WriteBackJob() {
    const int job = session_->JobIndex() + 1;
    const WriteBackResult result = session_->WriteBackJob();
    if (result.written > 0) {
        NoteWrite(job, result.written);
    }
    SyncPanel();
    return result;
}

void CMainFrame::OnTabChanged(int) {
    if (changingTab_) {
        return;
    }
    changingTab_ = true;
    ClosePanel();
    ShowSelectedJob();
    changingTab_ = false;
}

void CMainFrame::ClosePanel() {
    // An open editor commits its value before the last pass.
    view_->EndEdit();
    view_->RemoveHoverFrame();
    session_->ClosePanel();
    SyncPanel();
}

void CMainFrame::ShowSelectedJob() {
    const int selected = tabs_->currentIndex();
    if (selected < 0 || selected >= JobCount) {
        return;
    }
    const ShowResult shown = session_->ShowSelectedJob(selected);
    SyncPanel();
    if (shown.unitChanged) {
        Message(Format(TextOtherUnitAnswered, unsigned{session_->Identity().serial}));
    }
}

void CMainFrame::SetMetricDisplay(bool metric) {
    session_->SetMetricDisplay(metric);
    metricAction_->setChecked(metric);
    imperialAction_->setChecked(!metric);
    // Read again and shown in the new unit.
    OnTabChanged(tabs_->currentIndex());
}

void CMainFrame::ExitProgram() {
    ClosePanel();
    if (quitProgram) {
        quitProgram();
        return;
    }
    QCoreApplication::exit(0);
}

// ---- Files ----

QString CMainFrame::ChooseFile(FileChoice choice, const QString& initialName) {
    if (chooseFile) {
        return chooseFile(choice, initialName);
    }
    const bool job = choice == FileChoice::SaveJob || choice == FileChoice::LoadJob;
    const bool save = choice == FileChoice::SaveJob || choice == FileChoice::SaveBackup;
    QFileDialog dialog(this);
    dialog.setNameFilter(job ? QStringLiteral("Z9 Jobs (*.z9j)")
                             : QStringLiteral("Z9 Backups (*.z9b)"));
    dialog.setDefaultSuffix(job ? QStringLiteral("z9j") : QStringLiteral("z9b"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening takes any name: a missing file is reported by the load itself.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!initialName.contains('*')) {
        dialog.selectFile(initialName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

void CMainFrame::Message(int textId) {
    Message(Text(static_cast<TextId>(textId)));
}

void CMainFrame::Message(const QString& text) {
    if (showMessage) {
        showMessage(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Z9Tool"), text, QMessageBox::Ok, this);
    box.exec();
}

bool CMainFrame::Confirm(Confirmation& confirmation) {
    if (confirm) {
        return confirm(confirmation);
    }
    return AskConfirmation(confirmation, this);
}

bool CMainFrame::CompleteSavePath(QString& path, const char* extension) {
    const QString completed = QFile::decodeName(WithExtension(LocalPath(path), extension).c_str());
    if (completed == path) {
        return true;  // the dialog asked about this very name
    }
    path = completed;
    if (!QFileInfo::exists(path)) {
        return true;
    }
    Confirmation replace;
    replace.caption = QStringLiteral("Z9Tool");
    replace.text = Format(TextReplaceExisting, Utf8(Shown(path)).constData());
    replace.accept = Text(TextButtonReplace);
    return Confirm(replace);
}

QString CMainFrame::AutoBackupFolder() const {
    if (!autoBackupFolder.isEmpty()) {
        return autoBackupFolder;
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // No data folder (no home): the automatic backup is refused rather than put in "/backups".
    return data.isEmpty() ? QString() : data + QStringLiteral("/backups");
}

void CMainFrame::SaveJob() {
    WaitState wait(this);
    JobRecord record{};
    if (session_->Panel() == nullptr || !view_->GetJob(record.data(), record.size())) {
        Message(Verdict(TextSaveFailed, {Text(TextNoJobShown)}));
        return;
    }
    const int job = session_->JobIndex() + 1;
    QString path =
        ChooseFile(FileChoice::SaveJob, QString::fromStdString(MakeFileName(JobName(record))));
    if (path.isEmpty() || !CompleteSavePath(path, JobFileExtension)) {
        return;
    }
    std::string why;
    if (SaveJobFile(LocalPath(path), record, &why)) {
        Message(Verdict(TextSaveSucceeded,
                        {Format(TextJobSavedTo, job, Utf8(Shown(path)).constData())}));
    } else {
        Message(Verdict(TextSaveFailed,
                        {Format(TextCannotWrite, Utf8(Shown(path)).constData(), why.c_str())}));
    }
}

void CMainFrame::LoadJob() {
    WaitState wait(this);
    const QString path = ChooseFile(FileChoice::LoadJob, QStringLiteral("*.z9j"));
    if (path.isEmpty()) {
        return;
    }
    std::vector<std::uint8_t> data;
    const FileCheck check = CheckTaggedFile(LocalPath(path), JobFileLength, JobFileTag, &data);
    if (check != FileCheck::Ok) {
        Message(Verdict(TextLoadFailed, {Format(TextCannotUse, Utf8(Shown(path)).constData(),
                                                Utf8(FileCause(check, JobFileTag)).constData()),
                                         Text(TextNothingWritten)}));
        return;
    }
    JobRecord record{};
    std::copy(data.begin(), data.end(), record.begin());
    // An open editor's value belongs to the job that the file replaces.
    view_->EndEdit();
    if (session_->Panel() == nullptr) {
        Message(Verdict(TextLoadFailed, {Text(TextNoJobShown), Text(TextNothingWritten)}));
        return;
    }
    const int job = session_->JobIndex() + 1;
    const JobRecord current = session_->Panel()->Record();
    const std::vector<JobDifference> differences =
        DiffJobs(current, record, session_->MetricDisplay());
    if (!differences.empty()) {
        Confirmation question;
        question.caption = Text(TextLoadCaption);
        const QByteArray from = Utf8(JobNameText(current));
        const QByteArray to = Utf8(JobNameText(record));
        const QByteArray file = Utf8(QFileInfo(path).fileName());
        const JobDifference& first = differences.front();
        if (first.kind == JobDifference::Kind::Process) {
            // Another process lays out other rows: a count of values would mean nothing.
            const QByteArray change =
                QString::fromStdString(first.before + " -> " + first.after).toUtf8();
            question.text = Format(TextConfirmLoadProcess, job, from.constData(), to.constData(),
                                   file.constData(), change.constData());
        } else if (differences.size() == 1) {
            question.text =
                Format(TextConfirmLoadOne, job, from.constData(), to.constData(), file.constData());
        } else {
            question.text = Format(TextConfirmLoad, job, from.constData(), to.constData(),
                                   file.constData(), static_cast<int>(differences.size()));
        }
        for (const JobDifference& difference : differences) {
            // The process line in the language shown, like the panel's own label.
            question.list << (difference.kind == JobDifference::Kind::Process
                                  ? Text(TextFirstLabel) + QStringLiteral(": ") +
                                        QString::fromStdString(difference.before + " -> " +
                                                               difference.after)
                                  : QString::fromStdString(FormatJobDifference(difference)));
        }
        question.accept = Text(TextButtonLoad);
        if (!Confirm(question)) {
            return;
        }
    }
    const unsigned oldSerial = session_->Identity().serial;
    session_->SetJob(record);
    const WriteBackResult result = WriteBackJob();
    switch (result.outcome) {
        case SessionOutcome::Done:
        case SessionOutcome::Deferred:
            Message(Verdict(TextLoadSucceeded,
                            {result.written > 0 ? Format(TextJobLoadedVerified, job, result.written)
                                                : Format(TextJobAlreadyHeld, job)}));
            break;
        case SessionOutcome::VerifyFailed:
            Message(Verdict(TextLoadFailed, {Format(TextUnitDidNotKeep, result.mismatched)}));
            break;
        case SessionOutcome::DifferentUnit:
            Message(Verdict(TextLoadFailed,
                            {Format(TextOtherUnitChangeLost, unsigned{session_->Identity().serial},
                                    job, oldSerial),
                             WrittenLine(result.written)}));
            break;
        default:
            Message(
                Verdict(TextLoadFailed, {Text(TextUnitDidNotAnswer), WrittenLine(result.written)}));
            break;
    }
}

void CMainFrame::BackupUnit() {
    WaitState wait(this);
    // The whole unit first: a file only ever holds the pages of one unit.
    const BackupResult backup = session_->Backup();
    SyncPanel();
    if (backup.outcome == SessionOutcome::DifferentUnit) {
        Message(Verdict(TextSaveFailed,
                        {Format(TextOtherUnitAnswered, unsigned{session_->Identity().serial})}));
        return;
    }
    if (backup.outcome != SessionOutcome::Done) {
        Message(Verdict(TextSaveFailed, {Text(TextUnitDidNotAnswer)}));
        return;
    }
    const unsigned serial = session_->Identity().serial;
    QString path =
        ChooseFile(FileChoice::SaveBackup,
                   QString::fromStdString(DefaultBackupName(session_->Identity().serial)));
    if (path.isEmpty() || !CompleteSavePath(path, BackupFileExtension)) {
        return;
    }
    std::string why;
    if (WriteTaggedFile(LocalPath(path), backup.image.data(), backup.image.size(), BackupFileTag,
                        &why)) {
        Message(Verdict(TextSaveSucceeded,
                        {Format(TextBackupSavedTo, serial, Utf8(Shown(path)).constData())}));
    } else {
        Message(Verdict(TextSaveFailed,
                        {Format(TextCannotWrite, Utf8(Shown(path)).constData(), why.c_str())}));
    }
}

void CMainFrame::RestoreUnit() {
    WaitState wait(this);
    const QString path = ChooseFile(FileChoice::LoadBackup, QStringLiteral("*.z9b"));
    if (path.isEmpty()) {
        return;
    }
    std::vector<std::uint8_t> data;
    const FileCheck check =
        CheckTaggedFile(LocalPath(path), BackupFileLength, BackupFileTag, &data);
    if (check != FileCheck::Ok) {
        Message(Verdict(TextLoadFailed, {Format(TextCannotUse, Utf8(Shown(path)).constData(),
                                                Utf8(FileCause(check, BackupFileTag)).constData()),
                                         Text(TextNothingWritten)}));
        return;
    }
    EepromImage image{};
    std::copy(data.begin(), data.end(), image.begin());
    ClosePanel();
    // The unit as it is now: what the confirmation compares and the automatic backup keeps.
    const BackupResult before = session_->Backup();
    if (before.outcome != SessionOutcome::Done) {
        ShowSelectedJob();
        Message(Verdict(TextLoadFailed,
                        {before.outcome == SessionOutcome::DifferentUnit
                             ? Format(TextOtherUnitAnswered, unsigned{session_->Identity().serial})
                             : Text(TextUnitDidNotAnswer),
                         Text(TextNothingWritten)}));
        return;
    }
    const unsigned serial = session_->Identity().serial;
    const ImageComparison differences = CompareImages(before.image, image);
    QString autoBackup;
    if (differences.bytes > 0) {
        Confirmation question;
        question.caption = Text(TextRestoreCaption);
        question.text = Format(TextConfirmRestore, serial,
                               Utf8(QFileInfo(path).fileName()).constData(), differences.bytes);
        if (!differences.Jobs().empty()) {
            question.list << Format(TextJobsThatChange, JobNumbersText(differences.Jobs()).c_str());
        }
        if (differences.SettingsDiffer()) {
            question.note = differences.Jobs().empty()
                                ? Text(TextOnlySettingsChange) + ' ' + Text(TextLooksLikeOtherUnit)
                                : Text(TextLooksLikeOtherUnit);
        }
        question.option = Text(TextBackUpFirst);
        question.optionChecked = true;
        question.accept = Text(TextButtonRestore);
        if (!Confirm(question)) {
            ShowSelectedJob();
            return;
        }
        if (question.optionChecked) {
            std::string why;
            autoBackup = QFile::decodeName(WriteAutoBackup(LocalPath(AutoBackupFolder()),
                                                           static_cast<std::uint16_t>(serial),
                                                           before.image, std::time(nullptr), &why)
                                               .c_str());
            if (autoBackup.isEmpty()) {
                ShowSelectedJob();
                Message(Verdict(TextLoadFailed, {Format(TextAutoBackupFailed, why.c_str()),
                                                 Text(TextNothingWritten)}));
                return;
            }
        }
    }
    RestoreResult restored;
    {
        RestoreDialog dialog(*session_, image, this);
        if (onRestoreDialog) {
            onRestoreDialog(dialog);
        }
        restored = dialog.Run();
    }
    if (restored.written > 0) {
        NoteWrite(0, restored.written);
    }
    // Whatever the outcome, the tab shows the unit as it is now.
    ShowSelectedJob();
    QStringList lines;
    const auto addressPlace = [](int address) {
        const int job = JobOfAddress(address);
        return job == 0 ? Text(TextUnitSettings) : Format(TextJobNumber, job);
    };
    switch (restored.outcome) {
        case SessionOutcome::Done:
            Message(Verdict(TextLoadSucceeded, {Format(TextRestoreVerified, restored.written)}));
            return;
        case SessionOutcome::ReadFailed:
            lines << Format(TextPageNotRead, restored.failedPage,
                            Utf8(LinkCause(restored.cause)).constData())
                  << Text(TextNothingWritten);
            break;
        case SessionOutcome::WriteFailed:
        case SessionOutcome::Cancelled: {
            const QString cause = restored.outcome == SessionOutcome::Cancelled
                                      ? Text(TextStoppedByUser)
                                      : LinkCause(restored.cause);
            lines << Format(TextRestoreStoppedAt, restored.failedAddress,
                            Utf8(addressPlace(restored.failedAddress)).constData(),
                            Utf8(cause).constData());
            if (restored.written > 0) {
                lines << Format(TextPartlyRestored, restored.written, restored.remaining.bytes,
                                Utf8(PlacesText(restored.remaining)).constData());
            } else {
                lines << Text(TextNothingWritten);
            }
            break;
        }
        default:  // VerifyFailed
            if (restored.mismatched > 0) {
                lines << Format(TextRestoreNotKept, restored.mismatched, restored.failedAddress);
            } else {
                lines << Format(TextPageNotRead, restored.failedPage,
                                Utf8(LinkCause(restored.cause)).constData());
            }
            lines << WrittenLine(restored.written);
            break;
    }
    if (!autoBackup.isEmpty() && restored.written > 0) {
        lines << Format(TextAutoBackupIn, Utf8(Shown(autoBackup)).constData());
    }
    Message(Verdict(TextLoadFailed, lines));
}

}  // namespace z9::qt
