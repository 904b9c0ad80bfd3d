#pragma once

// The connection dialog: asks the user to connect a unit and tries, 55 ms after it opens and
// then 500 ms after each failed attempt, to find, open and identify one; a second line says
// what the last attempt found. Abort ends the whole program at once; Escape closes the dialog
// without a unit.

#include <QDialog>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/session/unit_session.h"

class QFontMetrics;
class QLabel;
class QPushButton;
class QTimer;

namespace z9::qt {

class PortChoice;
class PortPicker;

inline constexpr int FirstTryDelayMs = 55;
inline constexpr int RetryDelayMs = 500;
// The process's exit status after Abort (-1 as an 8-bit status).
inline constexpr int AbortExitCode = 255;

// What one attempt hands back: the connection when a unit answered, else (when the attempt
// can tell) every port it tried and why no Z9 answered there. Made implicitly from what
// OpenSerialConnection returns, and from a bare connection or std::nullopt, which say nothing
// about the ports.
struct AttemptResult {
    std::optional<Connection> connection;
    std::vector<PortFailure> failures;  // what was tried, when `searched`
    bool searched = false;              // false: nothing to report

    AttemptResult(std::nullopt_t) {}
    AttemptResult(std::optional<Connection> found) : connection(std::move(found)) {}
    AttemptResult(Connection found) : connection(std::move(found)) {}
    AttemptResult(PortSearch<Connection> search);
    // No unit: what was tried (empty when there was no candidate port).
    static AttemptResult NotFound(std::vector<PortFailure> tried);
};

// One attempt: find, open and identify a unit; no connection when none answered (the attempt
// has closed whatever it opened). Attempts run on a worker thread, one at a time in the whole
// process, so that the dialog stays responsive while a silent device is waited for: whatever
// an attempt touches must not be used by the GUI thread meanwhile. An attempt whose dialog
// has gone (Escape, Abort) is left to finish; its connection is then closed on that thread.
using ConnectAttempt = std::function<AttemptResult()>;

// The desktop's attempt: OpenSerialConnection on explicitPort (discovery when empty), with one
// identify per port, since the dialog tries again anyway.
ConnectAttempt SerialPortAttempt(std::string explicitPort);

// Attempts still running on their worker threads, including those of closed dialogs. A program
// that ends while one runs should end with std::_Exit: the attempt may still use objects that
// the static destructors take away (main.cpp does so).
int RunningAttempts();

// The dialog's second line: what an attempt that found no unit found, naming the port, in the
// current language. Empty for a result that says nothing about the ports.
std::string AttemptFindingText(const AttemptResult& result);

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
    // Does not wait for a running attempt: it is left to finish and close what it opened.
    ~ConnectionDialog() override;

    // Runs modally until a unit answers (its connection) or Escape (nullopt). Never returns
    // after Abort unless a test replaced the abort handler (then nullopt).
    std::optional<Connection> Run();
    // Offers "Open file…" beside Abort, for working on a file without a unit; Run then ends
    // without a unit and OpenFileChosen() says so.
    void OfferOpenFile();
    bool OpenFileChosen() const { return openFileChosen_; }
    QPushButton* OpenFileButton() { return openFile_; }
    // The port picker, shown when the process has a port choice (SetPortChoice); else none.
    PortPicker* Picker() { return picker_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct AttemptRun;

    void TryConnect();
    void AttemptFinished();
    // Lets go of a running attempt; a connection it already made is closed here.
    void Abandon();
    void ShowFinding(const QString& text);
    // The dialog `grow` pixels wider, its lines and buttons kept centred.
    void Widen(int grow);
    void AddPortPicker(std::shared_ptr<PortChoice> choice);
    // The picker chose another port: the next attempt uses it, at once.
    void PortChanged();
    void Abort();

    std::shared_ptr<const ConnectAttempt> attempt_;
    QTimer* timer_;
    QLabel* prompt_;
    QLabel* finding_;
    QPushButton* abort_;
    QPushButton* openFile_ = nullptr;
    PortPicker* picker_ = nullptr;
    std::shared_ptr<PortChoice> choice_;
    bool openFileChosen_ = false;
    std::shared_ptr<AttemptRun> running_;  // shared with the worker thread
    std::optional<Connection> connection_;
};

}  // namespace z9::qt
