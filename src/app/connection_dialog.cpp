/*
 * Repeats a connection attempt behind a small modal dialog until one yields a connection or the
 * user gives up. Run clears the stored result and enters the modal loop; showing the dialog arms a
 * single-shot timer, whose slot makes one attempt and either stores the connection and accepts or
 * arms the timer again. Closing stops the timer, and Run then hands the stored connection to its
 * caller. The free functions supply the version and title texts and the font-based layout.
 */
#include "app/connection_dialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "model/texts.h"

namespace z9::qt {
namespace {

#ifdef Z9_VERSION
constexpr const char* BuildVersion = Z9_VERSION;
#else
constexpr const char* BuildVersion = "";
#endif

// Both small dialogs: 160 x 51 units, the text at 7, 7, 146 x 13.
constexpr int DialogWidthUnits = 160;
constexpr int DialogHeightUnits = 51;
constexpr int TextLeftUnits = 7;
constexpr int TextTopUnits = 7;
constexpr int TextWidthUnits = 146;
constexpr int TextHeightUnits = 13;
// The Abort button.
constexpr int ButtonLeftUnits = 54;
constexpr int ButtonTopUnits = 30;
constexpr int ButtonWidthUnits = 50;
constexpr int ButtonHeightUnits = 14;

// Built on first use and returned by reference, so the setter and every dialog share one handler.
std::function<void()>& AbortHandler() {
    static std::function<void()> handler;
    return handler;
}

// "1.0.0.1" stays as it is; a shorter version gets zero parts ("1.2" -> "1.2.0.0"), as a
// four-part version resource would hold it. Anything else is no version at all.
std::string FourPartVersion(const std::string& text) {
    constexpr int Parts = 4;
    constexpr long MaxPart = 65535;
    long parts[Parts] = {};
    int count = 0;
    const char* at = text.c_str();
    while (*at != '\0') {
        // Demanding a digit here keeps out the signs and spaces strtol would accept, and also
        // rejects an empty part as in "1..2".
        if (count == Parts || *at < '0' || *at > '9') {
            return {};
        }
        char* end = nullptr;
        parts[count] = std::strtol(at, &end, 10);
        // Digits too long for a long make strtol return LONG_MAX, so this test catches overflow
        // too.
        if (parts[count] > MaxPart) {
            return {};
        }
        ++count;
        at = end;
        if (*at == '.') {
            ++at;
            // Without this test "1.2." would end the loop and pass as "1.2".
            if (*at == '\0') {
                return {};
            }
        } else if (*at != '\0') {
            return {};
        }
    }
    if (count == 0) {
        return {};
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
           std::to_string(parts[2]) + "." + std::to_string(parts[3]);
}

QString Text(TextId id) {
    return QString::fromStdString(LoadText(id));
}

}  // namespace

// An empty function brings back the immediate exit in Abort.
void SetAbortHandler(std::function<void()> handler) {
    AbortHandler() = std::move(handler);
}

std::string ProgramVersion() {
    static const std::string version = FourPartVersion(BuildVersion);
    return version;
}

std::string ConnectedTitle(const DeviceIdentity& identity) {
    char serial[8];
    // Pads to four lower-case hex digits: 0x3F shows as 003f.
    std::snprintf(serial, sizeof serial, "%04x", static_cast<unsigned>(identity.serial));
    return "Z9Tool " + ProgramVersion() + " - Z9 S/N " + serial + " v" +
           FirmwareVersionText(identity.firmware);
}

QRect DialogUnitRect(const QFontMetrics& metrics, int x, int y, int width, int height) {
    // The classic dialog base units: the average width of the 52 letters, rounded, and the
    // font height.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Rounds the advance divided by 52 in integers: 338 gives 13, then 14 / 2 = 7, for an average
    // of 6.5.
    const int baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    const int baseY = metrics.height();
    const auto toX = [baseX](int units) { return (units * baseX + 2) / 4; };
    const auto toY = [baseY](int units) { return (units * baseY + 4) / 8; };
    // Sizes are differences of rounded edges, so rectangles sharing an edge in units also share it
    // in pixels. With baseX 7, x 54 and width 50 give 182 - 95 = 87, while converting 50 alone
    // would give 88.
    return QRect(toX(x), toY(y), toX(x + width) - toX(x), toY(y + height) - toY(y));
}

// The label must already hold its text, since that is measured here. A text of 300 pixels in a box
// of 256 widens both box and dialog by 44, and the caller gets the 44 to shift its other controls.
int LayOutSmallDialog(QDialog& dialog, QLabel& text) {
    const QFontMetrics metrics(dialog.font());
    QRect textRect =
        DialogUnitRect(metrics, TextLeftUnits, TextTopUnits, TextWidthUnits, TextHeightUnits);
    QSize size = DialogUnitRect(metrics, 0, 0, DialogWidthUnits, DialogHeightUnits).size();
    const int extra = std::max(0, metrics.horizontalAdvance(text.text()) - textRect.width());
    textRect.setWidth(textRect.width() + extra);
    size.setWidth(size.width() + extra);
    text.setAlignment(Qt::AlignCenter);
    text.setGeometry(textRect);
    dialog.setFixedSize(size);
    return extra;
}

void CentreAndRaise(QDialog& dialog) {
    if (const QScreen* screen = dialog.screen()) {
        QRect frame = dialog.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog.move(frame.topLeft());
    }
    dialog.raise();
    dialog.activateWindow();
}

ConnectionDialog::ConnectionDialog(ConnectAttempt attempt, QWidget* owner)
    // A caption but neither system menu nor close box: the only ways out are a unit, Abort and
    // Escape.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      attempt_(std::move(attempt)),
      timer_(new QTimer(this)) {
    setModal(true);
    setWindowTitle(Text(TextConnectCaption));
    auto* prompt = new QLabel(Text(TextConnectPrompt), this);
    const int extra = LayOutSmallDialog(*this, *prompt);

    auto* abort = new QPushButton(Text(TextConnectAbort), this);
    QRect buttonRect = DialogUnitRect(QFontMetrics(font()), ButtonLeftUnits, ButtonTopUnits,
                                      ButtonWidthUnits, ButtonHeightUnits);
    // Half the widening keeps the button in the same place relative to the dialog's middle.
    buttonRect.translate(extra / 2, 0);
    abort->setGeometry(buttonRect);
    abort->setDefault(true);
    abort->setFocus();
    connect(abort, &QPushButton::clicked, this, &ConnectionDialog::Abort);

    // Single shot, restarted after each failed attempt: an attempt can block for seconds, and
    // a periodic timer would queue the next one behind it.
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &ConnectionDialog::TryConnect);
}

ConnectionDialog::~ConnectionDialog() = default;

std::optional<Connection> ConnectionDialog::Run() {
    connection_.reset();
    exec();
    // Moving out of an optional leaves it engaged, so exchange is used to empty the member as
    // well. The result is empty when the dialog closed without a connection.
    return std::exchange(connection_, std::nullopt);
}

// Both accept and reject end here, so no pending attempt fires after the dialog has closed.
void ConnectionDialog::done(int result) {
    timer_->stop();
    QDialog::done(result);
}

void ConnectionDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreAndRaise(*this);
    if (!connection_) {
        // Waiting on the timer lets showEvent return before an attempt can block the event loop.
        timer_->start(FirstTryDelayMs);
    }
}

void ConnectionDialog::TryConnect() {
    // An empty attempt counts as a failed one; calling it would throw.
    std::optional<Connection> connection = attempt_ ? attempt_() : std::nullopt;
    if (connection) {
        // Stored before accept, because accept ends the loop in Run, which then takes it.
        connection_ = std::move(connection);
        accept();
    } else if (isVisible()) {
        timer_->start(RetryDelayMs);
    }
}

void ConnectionDialog::Abort() {
    timer_->stop();
    if (const std::function<void()>& handler = AbortHandler()) {
        handler();
        reject();
        return;
    }
    // At once: no destructors, no write-back of the shown job, no confirmation.
    std::_Exit(AbortExitCode);
}

}  // namespace z9::qt
