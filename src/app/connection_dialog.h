#pragma once

// The connection dialog: asks the user to connect a unit and tries, 55 ms after it opens and
// then every 500 ms, to find, open and identify one. Abort ends the whole program at once;
// Escape closes the dialog without a unit.

#include <QDialog>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "files/unit_session.h"

class QFontMetrics;
class QLabel;
class QTimer;

namespace z9::qt {

inline constexpr int FirstTryDelayMs = 55;
inline constexpr int RetryDelayMs = 500;
// The process's exit status after Abort (-1 as an 8-bit status).
inline constexpr int AbortExitCode = 255;

// One attempt: find, open and identify a unit; nullopt when none answered (the attempt has
// closed whatever it opened).
using ConnectAttempt = std::function<std::optional<Connection>()>;

// What Abort (and Enter) do: by default end the process at once with AbortExitCode, without
// any cleanup or write-back. Tests replace it; {} restores the default.
void SetAbortHandler(std::function<void()> handler);

// The build's four-part version, "%d.%d.%d.%d" ("1.0.0.1").
std::string ProgramVersion();
// The main window's title after a connection: "Z9Tool %s - Z9 S/N %04x v%.2f" with the program
// version, the serial number and (firmware + 500) * 0.01.
std::string ConnectedTitle(const DeviceIdentity& identity);

// The small dialogs are laid out in dialog units (a quarter of the font's average character
// width, an eighth of its height), so their proportions hold whatever font the desktop uses.
QRect DialogUnitRect(const QFontMetrics& metrics, int x, int y, int width, int height);
// Sizes `dialog` to 160 x 51 dialog units and places `text` at 7, 7, 146 x 13, centred. A text
// too long for that widens the dialog; the extra pixels are returned so that the control below
// the text can follow.
int LayOutSmallDialog(QDialog& dialog, QLabel& text);
// Centres the dialog on its screen's work area and brings it to the front.
void CentreAndRaise(QDialog& dialog);

class ConnectionDialog : public QDialog {
    Q_OBJECT

public:
    ConnectionDialog(ConnectAttempt attempt, QWidget* owner);
    ~ConnectionDialog() override;

    // Runs modally until a unit answers (its connection) or Escape (nullopt). Never returns
    // after Abort unless a test replaced the abort handler (then nullopt).
    std::optional<Connection> Run();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void TryConnect();
    void Abort();

    ConnectAttempt attempt_;
    QTimer* timer_;
    std::optional<Connection> connection_;
};

}  // namespace z9::qt
