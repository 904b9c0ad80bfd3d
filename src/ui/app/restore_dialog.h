#pragma once

// The restore progress dialog: no close box; the restore starts 1 ms after it opens, the bar
// follows the EEPROM address being handled and the line below the text names the phase and
// the address, while the window keeps painting. Cancel (or Escape) stops the restore before
// the next byte; the read-back of what was written cannot be stopped.

#include <QDialog>
#include <optional>

#include "core/session/unit_session.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace z9::qt {

// The restore begins this long after the dialog opens, so that the dialog is on screen first.
inline constexpr int RestoreStartDelayMs = 1;

// "Writing: address 530 (job 1)" in the current language.
QString RestoreProgressText(RestorePhase phase, int address);

class RestoreDialog : public QDialog {
    Q_OBJECT

public:
    // With `unitContents` (the unit's 16 pages as just read), nothing is read before writing.
    RestoreDialog(UnitSession& session, const EepromImage& image, QWidget* owner,
                  std::optional<EepromImage> unitContents = std::nullopt);
    ~RestoreDialog() override;

    // Runs modally: the session's restore of the image, with the progress shown.
    RestoreResult Run();

    // Escape and the window manager's close: a stop request like Cancel; the dialog closes
    // itself when the restore has ended.
    void reject() override;

    // For tests: called on each progress report, inside the restore.
    std::function<void(RestorePhase phase, int address)> onProgress;
    QPushButton* CancelButton() { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RunRestore();
    bool Report(RestorePhase phase, int address);

    UnitSession& session_;
    const EepromImage image_;  // a copy: the caller's buffer may change while the loop pumps
    const std::optional<EepromImage> unitContents_;
    QLabel* where_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer* timer_;
    RestoreResult result_;
    bool started_ = false;
    bool stopRequested_ = false;
};

}  // namespace z9::qt
