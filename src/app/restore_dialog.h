#pragma once

// The restore progress dialog: no buttons, no close box; the restore starts 1 ms after it opens
// and the bar follows the EEPROM address being handled, while the window keeps painting.

#include <QDialog>

#include "files/unit_session.h"

class QProgressBar;
class QTimer;

namespace z9::qt {

// The restore begins this long after the dialog opens, so that the dialog is on screen first.
inline constexpr int RestoreStartDelayMs = 1;

class RestoreDialog : public QDialog {
    Q_OBJECT

public:
    RestoreDialog(UnitSession& session, const EepromImage& image, QWidget* owner);
    ~RestoreDialog() override;

    // Runs modally: the session's Restore of the image, with the progress shown.
    RestoreResult Run();

    // Escape and the window manager's close end up here and are ignored: a half-run restore
    // cannot be taken back, and the dialog closes itself when the restore ends.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RunRestore();

    UnitSession& session_;
    const EepromImage image_;  // a copy: the caller's buffer may change while the loop pumps
    QProgressBar* bar_;
    QTimer* timer_;
    RestoreResult result_;
    bool started_ = false;
};

}  // namespace z9::qt
