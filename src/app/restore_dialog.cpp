#include "app/restore_dialog.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "app/connection_dialog.h"
#include "model/texts.h"

namespace z9::qt {
namespace {

// The bar below the text.
constexpr int BarLeftUnits = 7;
constexpr int BarTopUnits = 30;
constexpr int BarWidthUnits = 146;
constexpr int BarHeightUnits = 14;

}  // namespace

RestoreDialog::RestoreDialog(UnitSession& session, const EepromImage& image, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      session_(session),
      image_(image),
      bar_(new QProgressBar(this)),
      timer_(new QTimer(this)) {
    setModal(true);
    setWindowTitle(QString::fromStdString(LoadText(TextRestoreCaption)));
    auto* loading = new QLabel(QString::fromStdString(LoadText(TextRestoreLoading)), this);
    const int extra = LayOutSmallDialog(*this, *loading);

    QRect barRect = DialogUnitRect(QFontMetrics(font()), BarLeftUnits, BarTopUnits, BarWidthUnits,
                                   BarHeightUnits);
    barRect.setWidth(barRect.width() + extra);
    bar_->setGeometry(barRect);
    // One step per EEPROM address; the last position set is the last address, so the bar
    // never quite reaches its end.
    bar_->setRange(0, EepromSize);
    bar_->setValue(0);
    bar_->setTextVisible(false);

    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &RestoreDialog::RunRestore);
}

RestoreDialog::~RestoreDialog() = default;

RestoreResult RestoreDialog::Run() {
    exec();
    return result_;
}

void RestoreDialog::reject() {
    // Not even before the restore starts: Run would then report a restore that never ran.
}

void RestoreDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreAndRaise(*this);
    if (!started_) {
        started_ = true;
        timer_->start(RestoreStartDelayMs);
    }
}

void RestoreDialog::RunRestore() {
    result_ = session_.Restore(image_, [this](int address) {
        bar_->setValue(address);
        // The restore runs inside this timer slot; pumping here keeps the window painting.
        QCoreApplication::processEvents();
    });
    done(result_.Code());
}

}  // namespace z9::qt
