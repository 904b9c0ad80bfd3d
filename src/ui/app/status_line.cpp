#include "ui/app/status_line.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTime>
#include <utility>

#include "core/panel/job_diff.h"
#include "ui/app/asker.h"
#include "ui/app/messages.h"
#include "ui/app/workbench.h"

namespace z9::qt {

StatusLine::StatusLine(QStatusBar& bar, Workbench& bench, Asker& ask, QLabel& unitStatus,
                       QPushButton& connectButton, QLabel& lastWrite, QLabel& unwrittenBar)
    : bar_(bar),
      bench_(bench),
      ask_(ask),
      unitStatus_(unitStatus),
      connectButton_(connectButton),
      lastWrite_(lastWrite),
      unwrittenBar_(unwrittenBar) {}

void StatusLine::ShowTrouble() {
    troubleShown_ = true;
    bar_.showMessage(Text(TextStatusReconnecting));
    bar_.repaint();
}

void StatusLine::EndTrouble() {
    troubleShown_ = false;
    bar_.clearMessage();
}

void StatusLine::ShowNotConnected() {
    unitStatus_.setText(Text(TextStatusNotConnected));
    connectButton_.setVisible(true);
}

void StatusLine::UpdateUnit() {
    const bool documentBefore = std::exchange(documentShown_, bench_.OpenDocument() != nullptr);
    if (const Workbench::Document* document = bench_.OpenDocument()) {
        if (!documentBefore) {
            // A unit's last write says nothing about the file now shown.
            lastWrite_.clear();
        }
        const QByteArray name = Utf8(FileName(document->path));
        unitStatus_.setText(
            Format(document->kind == DocumentKind::Job ? TextStatusJobFile : TextStatusBackupFile,
                   name.constData()));
        connectButton_.setVisible(false);
        return;
    }
    const UnitSession& session = bench_.Session();
    if (!session.IsConnected()) {
        ShowNotConnected();
        return;
    }
    if (troubleShown_) {
        EndTrouble();
    }
    const DeviceIdentity& identity = session.Identity();
    const std::string firmware = FirmwareVersionText(identity.firmware);
    QString text;
    if (demo_) {
        text = Format(TextStatusDemo, unsigned{identity.serial}, firmware.c_str());
    } else {
        const std::string location = session.Source().Location();
        const std::string port = !location.empty() ? location : std::string("-");
        text = Format(TextStatusUnit, unsigned{identity.serial}, firmware.c_str(), port.c_str());
    }
    unitStatus_.setText(text);
    connectButton_.setVisible(false);
}

void StatusLine::NoteWrite(int job, int bytes) {
    const QByteArray time = Utf8(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    const std::string count = ByteCountText(bytes);
    lastWrite_.setText(job > 0
                           ? Format(TextStatusLastWriteCount, job, count.c_str(), time.constData())
                           : Format(TextStatusRestoredCount, count.c_str(), time.constData()));
}

StatusLine::PassStart StatusLine::BeforePass() const {
    const UnitSession& session = bench_.Session();
    PassStart start;
    start.job = session.JobIndex() + 1;
    start.serial = session.Identity().serial;
    start.unwritten = session.UnwrittenBytes();
    if (const PanelModel* shown = session.Panel()) {
        start.changed = shown->Record() != session.UnitPage();
    }
    return start;
}

void StatusLine::AfterPass(const PassStart& start, const WriteBackResult& result,
                           bool sayOtherUnit) {
    // Into a document nothing is written to a unit: the title's mark says it changed.
    if (bench_.IsDocument()) {
        return;
    }
    if (result.written > 0) {
        NoteWrite(start.job, result.written);
    }
    if (start.unwritten > 0 && result.outcome == SessionOutcome::Done) {
        bar_.showMessage(
            Format(TextUnwrittenWrittenCount, start.job, ByteCountText(result.written).c_str()));
    }
    // What the unit had changed by itself: taken into the panel, or replaced by the user's value.
    const bool metric = bench_.Session().MetricDisplay();
    QStringList found;
    for (const std::string& line :
         {TakenFromUnitText(result, metric), ReplacedOnUnitText(result, metric)}) {
        if (!line.empty()) {
            found << QString::fromStdString(line);
        }
    }
    if (!found.isEmpty()) {
        bar_.showMessage(found.join(QStringLiteral("  ")));
    }
    if (sayOtherUnit && result.outcome == SessionOutcome::DifferentUnit) {
        // Nothing of the job went to the new unit; whether anything was lost depends on
        // whether the job had changes the old one had not received.
        ask_.Message(start.changed
                         ? WithHistoryNote(Format(TextOtherUnitChangeLost,
                                                  unsigned{bench_.Session().Identity().serial},
                                                  start.job, start.serial))
                         : OtherUnitAnswered());
    }
}

QString StatusLine::OtherUnitAnswered() {
    return WithHistoryNote(
        Format(TextOtherUnitAnswered, unsigned{bench_.Session().Identity().serial}));
}

QString StatusLine::WithHistoryNote(const QString& text) {
    const std::optional<std::uint16_t> cleared = bench_.TakeClearedHistory();
    if (!cleared) {
        return text;
    }
    return text + ' ' + Format(TextUndoStepsCleared, unsigned{*cleared});
}

void StatusLine::UpdateUnwritten() {
    const UnitSession& session = bench_.Session();
    const int bytes = bench_.IsDocument() ? 0 : session.UnwrittenBytes();
    if (bytes == 0 || session.Panel() == nullptr) {
        unwrittenBar_.setVisible(false);
        return;
    }
    const int job = session.JobIndex() + 1;
    QStringList values;
    for (const JobDifference& difference :
         DiffJobs(session.UnitPage(), session.Panel()->Record(), session.MetricDisplay())) {
        values << DifferenceLine(difference);
    }
    if (values.isEmpty()) {
        // Bytes no shown value accounts for (a slot without a valid job), or bytes sent without
        // a read since that showed them on the unit.
        values << Format(TextUnshownBytesCount, ByteCountText(bytes).c_str());
    }
    unwrittenBar_.setText(
        Format(TextUnwrittenValues, job, Utf8(values.join(QStringLiteral("; "))).constData()));
    unwrittenBar_.setVisible(true);
    lastWrite_.setText(Format(TextStatusUnwrittenCount, job, ByteCountText(bytes).c_str()));
}

}  // namespace z9::qt
