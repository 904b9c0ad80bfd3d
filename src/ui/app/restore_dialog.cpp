#include "ui/app/restore_dialog.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "core/model/texts.h"
#include "ui/app/connection_dialog.h"
#include "ui/app/mnemonics.h"

namespace z9::qt {
namespace {

// Below the text: the phase line, the bar, and Cancel.
constexpr int WhereLeftUnits = 7;
constexpr int WhereTopUnits = 22;
constexpr int WhereWidthUnits = 146;
constexpr int WhereHeightUnits = 10;
constexpr int BarLeftUnits = 7;
constexpr int BarTopUnits = 34;
constexpr int BarWidthUnits = 146;
constexpr int BarHeightUnits = 14;
constexpr int CancelLeftUnits = 54;
constexpr int CancelTopUnits = 54;
constexpr int CancelWidthUnits = 50;
constexpr int CancelHeightUnits = 14;
constexpr int HeightUnits = 75;

QString Text(TextId id) {
    return QString::fromStdString(LoadText(id));
}

}  // namespace

QString RestoreProgressText(RestorePhase phase, int address) {
    const TextId phaseText = phase == RestorePhase::Reading   ? TextPhaseReading
                             : phase == RestorePhase::Writing ? TextPhaseWriting
                                                              : TextPhaseVerifying;
    const int job = JobOfAddress(address);
    const QByteArray name = Text(phaseText).toUtf8();
    return job == 0 ? QString::asprintf(LoadText(TextProgressSettings).c_str(), name.constData(),
                                        address)
                    : QString::asprintf(LoadText(TextProgressJob).c_str(), name.constData(),
                                        address, job);
}

RestoreDialog::RestoreDialog(UnitSession& session, const EepromImage& image, QWidget* owner,
                             std::optional<EepromImage> unitContents)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      session_(session),
      image_(image),
      unitContents_(std::move(unitContents)),
      timer_(new QTimer(this)) {
    setModal(true);
    setWindowTitle(Text(TextRestoreCaption));
    // In reading order: the text, the phase line, the bar, the button.
    auto* loading = new QLabel(Text(TextRestoreLoading), this);
    where_ = new QLabel(this);
    bar_ = new QProgressBar(this);
    cancel_ = new QPushButton(Text(TextButtonCancel), this);
    const int extra = LayOutSmallDialog(*this, *loading);
    const QFontMetrics metrics(font());
    setFixedHeight(DialogUnitRect(metrics, 0, 0, 1, HeightUnits).height());

    QRect whereRect =
        DialogUnitRect(metrics, WhereLeftUnits, WhereTopUnits, WhereWidthUnits, WhereHeightUnits);
    whereRect.setWidth(whereRect.width() + extra);
    where_->setGeometry(whereRect);
    where_->setAlignment(Qt::AlignCenter);
    where_->setObjectName(QStringLiteral("where"));

    QRect barRect =
        DialogUnitRect(metrics, BarLeftUnits, BarTopUnits, BarWidthUnits, BarHeightUnits);
    barRect.setWidth(barRect.width() + extra);
    bar_->setGeometry(barRect);
    // One step per EEPROM address; the last position set is the last address, so the bar
    // never quite reaches its end.
    bar_->setRange(0, EepromSize);
    bar_->setValue(0);
    bar_->setTextVisible(false);

    QRect cancelRect = DialogUnitRect(metrics, CancelLeftUnits, CancelTopUnits, CancelWidthUnits,
                                      CancelHeightUnits);
    cancelRect.translate(extra / 2, 0);
    cancel_->setGeometry(cancelRect);
    cancel_->setAutoDefault(false);
    GiveButtonsMnemonics(*this);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        stopRequested_ = true;
        cancel_->setEnabled(false);
    });

    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &RestoreDialog::RunRestore);
}

RestoreDialog::~RestoreDialog() = default;

RestoreResult RestoreDialog::Run() {
    exec();
    return result_;
}

void RestoreDialog::reject() {
    // Never closes by itself: Run would then report a restore that did not end.
    if (started_ && cancel_->isEnabled()) {
        cancel_->click();
    }
}

void RestoreDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreAndRaise(*this);
    if (!started_) {
        started_ = true;
        timer_->start(RestoreStartDelayMs);
    }
}

bool RestoreDialog::Report(RestorePhase phase, int address) {
    if (phase == RestorePhase::Writing) {
        bar_->setValue(address);
    }
    if (phase == RestorePhase::Verifying) {
        // Everything is written: what is left is only looking.
        cancel_->setEnabled(false);
    }
    // The text changes once per page, or every 64 bytes while writing: enough to follow.
    if (phase != RestorePhase::Writing || address % 64 == 0) {
        where_->setText(RestoreProgressText(phase, address));
    }
    if (onProgress) {
        onProgress(phase, address);
    }
    // The restore runs inside this timer slot; pumping here keeps the window painting and
    // lets Cancel be pressed.
    QCoreApplication::processEvents();
    return !stopRequested_;
}

void RestoreDialog::RunRestore() {
    const RestoreMonitor monitor = [this](RestorePhase phase, int address) {
        return Report(phase, address);
    };
    result_ = unitContents_ ? session_.RestoreOnto(image_, *unitContents_, monitor)
                            : session_.RestoreMonitored(image_, monitor);
    done(result_.Code());
}

}  // namespace z9::qt
