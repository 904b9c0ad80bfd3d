#include "ui/app/connection_dialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "core/model/texts.h"
#include "core/session/cause_texts.h"
#include "ui/app/port_picker.h"
#include "ui/app/mnemonics.h"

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
// "Open file…", right of Abort.
constexpr int OpenFileLeftUnits = 108;
constexpr int OpenFileWidthUnits = 46;
// The connection dialog's line on what the last attempt found, under the prompt: the dialog is
// this much taller and the button this much lower than in the restore dialog.
constexpr int FindingTopUnits = 21;
constexpr int FindingHeightUnits = 10;
constexpr int FindingGrowthUnits = 10;
// A long finding widens the dialog up to the screen's work area less this on either side.
constexpr int ScreenMarginPixels = 16;
// With the port picker: at least this wide, for an adapter's name, and the picker this far
// under the finding and over the buttons.
constexpr int PickerDialogWidthUnits = 240;
constexpr int PickerGapUnits = 4;

// Attempts take turns across all dialogs: one left running by a closed dialog still holds the
// port it opened, and the next must not find it busy.
std::mutex& AttemptTurn() {
    static std::mutex turn;
    return turn;
}

std::atomic<int> runningAttempts{0};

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
        if (count == Parts || *at < '0' || *at > '9') {
            return {};
        }
        char* end = nullptr;
        parts[count] = std::strtol(at, &end, 10);
        if (parts[count] > MaxPart) {
            return {};
        }
        ++count;
        at = end;
        if (*at == '.') {
            ++at;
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

// A table text with printf placeholders; arguments the text does not use are ignored.
template <typename... Args>
std::string Format(TextId id, Args... args) {
    const std::string format = LoadText(id);
    const int length = std::snprintf(nullptr, 0, format.c_str(), args...);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), args...);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

TextId FindingTextId(const AttemptFinding& found) {
    switch (found.finding) {
        case PortFinding::NoPort:
            return TextFoundNoPort;
        case PortFinding::NoAnswer:
            return TextFoundNoAnswer;
        case PortFinding::NotZ9:
            return found.kind >= 0 ? TextFoundOtherKind : TextFoundNotZ9;
        case PortFinding::BadAnswer:
            return TextFoundBadAnswer;
        case PortFinding::PortFailed:
            return TextFoundPortFailed;
        case PortFinding::Busy:
        case PortFinding::Denied:
        case PortFinding::NotFound:
        case PortFinding::NotSerial:
        case PortFinding::OpenFailed:
            break;
    }
    return TextFoundNotOpened;
}

}  // namespace

AttemptResult AttemptResult::NotFound(std::vector<PortFailure> tried) {
    AttemptResult result(std::nullopt);
    result.failures = std::move(tried);
    result.searched = true;
    return result;
}

AttemptResult::AttemptResult(PortSearch<Connection> search) {
    if (search.found) {
        connection = std::move(search.found);
    } else {
        failures = std::move(search.failures);
        searched = true;
    }
}

ConnectAttempt SerialPortAttempt(std::string explicitPort) {
    return [explicitPort = std::move(explicitPort)]() -> AttemptResult {
        return OpenSerialConnection(explicitPort, 1);
    };
}

int RunningAttempts() {
    return runningAttempts.load();
}

std::string AttemptFindingText(const AttemptResult& result) {
    if (result.connection || !result.searched) {
        return {};
    }
    const AttemptFinding found = SummariseAttempt(result.failures);
    const TextId id = FindingTextId(found);
    // A port that did not open says why in the words of the cause, as z9ctl does.
    std::string text =
        id == TextFoundNotOpened
            ? Format(id, found.path.c_str(),
                     OpenErrorText(
                         found.openError == OpenError::None ? OpenError::Failed : found.openError,
                         CurrentLanguage())
                         .c_str())
            : Format(id, found.path.c_str(), found.kind);
    if (!found.detail.empty()) {
        text +=
            " (" + found.detail + ")";  // "rfc2217://site-a:2001: cannot open (connection refused)"
    }
    if (found.portsTried > 1) {
        text = Format(TextFoundPortsTried, text.c_str(), found.portsTried);
    }
    return text;
}

void SetAbortHandler(std::function<void()> handler) {
    AbortHandler() = std::move(handler);
}

std::string ProgramVersion() {
    static const std::string version = FourPartVersion(BuildVersion);
    return version;
}

std::string ConnectedTitle(const DeviceIdentity& identity) {
    return "Z9Tool " + ProgramVersion() + " - Z9 S/N " + SerialNumberText(identity.serial) + " v" +
           FirmwareVersionText(identity.firmware);
}

QRect DialogUnitRect(const QFontMetrics& metrics, int x, int y, int width, int height) {
    // The classic dialog base units: the average width of the 52 letters, rounded, and the
    // font height.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    const int baseY = metrics.height();
    const auto toX = [baseX](int units) { return (units * baseX + 2) / 4; };
    const auto toY = [baseY](int units) { return (units * baseY + 4) / 8; };
    return QRect(toX(x), toY(y), toX(x + width) - toX(x), toY(y + height) - toY(y));
}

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

// What the worker hands over. Owned jointly by the dialog and the worker, so that either may go
// first; the worker never touches the dialog itself, only posts to it while the dialog still
// waits (checked under the lock, which the dialog takes before it goes).
struct ConnectionDialog::AttemptRun {
    std::mutex mutex;
    bool finished = false;   // result holds what the attempt handed back
    bool abandoned = false;  // the dialog let go: the worker closes what it made
    std::optional<AttemptResult> result;
};

ConnectionDialog::ConnectionDialog(ConnectAttempt attempt, QWidget* owner)
    // A caption but neither system menu nor close box: the only ways out are a unit, Abort and
    // Escape.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      attempt_(std::make_shared<const ConnectAttempt>(std::move(attempt))),
      timer_(new QTimer(this)) {
    setModal(true);
    setWindowTitle(Text(TextConnectCaption));
    prompt_ = new QLabel(Text(TextConnectPrompt), this);
    prompt_->setObjectName(QStringLiteral("prompt"));
    const int extra = LayOutSmallDialog(*this, *prompt_);
    const QFontMetrics metrics(font());

    finding_ = new QLabel(this);
    finding_->setObjectName(QStringLiteral("finding"));
    finding_->setAlignment(Qt::AlignCenter);
    QRect findingRect =
        DialogUnitRect(metrics, TextLeftUnits, FindingTopUnits, TextWidthUnits, FindingHeightUnits);
    findingRect.setWidth(findingRect.width() + extra);
    finding_->setGeometry(findingRect);
    const int growth = DialogUnitRect(metrics, 0, 0, 0, FindingGrowthUnits).height();
    setFixedSize(width(), height() + growth);

    abort_ = new QPushButton(Text(TextConnectAbort), this);
    QRect buttonRect = DialogUnitRect(metrics, ButtonLeftUnits, ButtonTopUnits, ButtonWidthUnits,
                                      ButtonHeightUnits);
    buttonRect.translate(extra / 2, growth);
    abort_->setGeometry(buttonRect);
    // Abort ends the program with whatever has not reached the unit: only a deliberate click
    // (or Space on it) does that, never an Enter meant for the window below.
    abort_->setAutoDefault(false);
    abort_->setDefault(false);
    abort_->setFocus();
    GiveButtonsMnemonics(*this);
    connect(abort_, &QPushButton::clicked, this, &ConnectionDialog::Abort);

    // Single shot, restarted after each failed attempt: an attempt can take seconds, and a
    // periodic timer would start the next one behind it.
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &ConnectionDialog::TryConnect);
    if (std::shared_ptr<PortChoice> choice = CurrentPortChoice()) {
        AddPortPicker(std::move(choice));
    }
}

void ConnectionDialog::AddPortPicker(std::shared_ptr<PortChoice> choice) {
    choice_ = choice;
    picker_ = new PortPicker(std::move(choice), this);
    const QFontMetrics metrics(font());
    const int left = DialogUnitRect(metrics, TextLeftUnits, 0, 0, 0).x();
    int wanted = std::max(DialogUnitRect(metrics, 0, 0, PickerDialogWidthUnits, 0).width(),
                          picker_->sizeHint().width() + 2 * left);
    if (const QScreen* screen = this->screen()) {
        wanted = std::min(wanted, screen->availableGeometry().width() - 2 * ScreenMarginPixels);
    }
    Widen(wanted - width());
    const int gap = DialogUnitRect(metrics, 0, 0, 0, PickerGapUnits).height();
    const int top = finding_->geometry().bottom() + 1 + gap;
    const int pickerHeight = picker_->sizeHint().height();
    picker_->setGeometry(left, top, width() - 2 * left, pickerHeight);
    // The buttons go under it, as far below it as they were below the finding.
    const int shift = top + pickerHeight - finding_->geometry().bottom() - 1;
    abort_->move(abort_->x(), abort_->y() + shift);
    setFixedSize(width(), height() + shift);
    connect(picker_, &PortPicker::changed, this, &ConnectionDialog::PortChanged);
    connect(picker_, &PortPicker::refused, this, [this](const QString& why) {
        if (!why.isEmpty()) {
            ShowFinding(why);
        }
    });
}

void ConnectionDialog::PortChanged() {
    // The next attempt is on the new choice, at once: one still waiting on the old port is let
    // go (it closes what it opens).
    Abandon();
    const std::string port = choice_->Port();
    const std::string shown = port.empty() ? LoadText(TextPickerAutomatic) : port;
    ShowFinding(QString::fromStdString(Format(TextPickerTrying, shown.c_str())));
    if (isVisible()) {
        timer_->start(0);
    }
}

ConnectionDialog::~ConnectionDialog() {
    Abandon();
}

void ConnectionDialog::OfferOpenFile() {
    if (openFile_ != nullptr) {
        return;
    }
    openFile_ = new QPushButton(Text(TextConnectOpenFile), this);
    openFile_->setObjectName(QStringLiteral("openFile"));
    // Enter chooses nothing here: the way out is a deliberate click or Escape.
    openFile_->setAutoDefault(false);
    const QFontMetrics metrics(font());
    QRect rect = DialogUnitRect(metrics, OpenFileLeftUnits, 0, OpenFileWidthUnits, 0);
    rect.moveTop(abort_->y());
    rect.setHeight(abort_->height());
    rect.translate(abort_->x() - DialogUnitRect(metrics, ButtonLeftUnits, 0, 0, 0).x(), 0);
    GiveButtonsMnemonics(*this);
    // A text longer than the button ("Datei öffnen…", large fonts) widens it, and the dialog
    // twice as much, so that Abort stays in the middle and the margin on the right is kept.
    if (const int missing = openFile_->sizeHint().width() - rect.width(); missing > 0) {
        setFixedSize(width() + 2 * missing, height());
        for (QLabel* line : {prompt_, finding_}) {
            line->resize(line->width() + 2 * missing, line->height());
        }
        abort_->move(abort_->x() + missing, abort_->y());
        rect.translate(missing, 0);
        rect.setWidth(rect.width() + missing);
    }
    openFile_->setGeometry(rect);
    connect(openFile_, &QPushButton::clicked, this, [this] {
        openFileChosen_ = true;
        reject();
    });
}

std::optional<Connection> ConnectionDialog::Run() {
    connection_.reset();
    openFileChosen_ = false;
    exec();
    return std::exchange(connection_, std::nullopt);
}

void ConnectionDialog::done(int result) {
    timer_->stop();
    // Escape does not wait for an attempt that waits for a silent device.
    Abandon();
    QDialog::done(result);
}

void ConnectionDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreAndRaise(*this);
    if (!connection_ && !running_) {
        timer_->start(FirstTryDelayMs);
    }
}

// GCC 12 reports the failure list inside the optional result below as maybe uninitialized
// when it inlines the worker; it is constructed on every path.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void ConnectionDialog::TryConnect() {
    if (running_) {
        return;
    }
    auto run = std::make_shared<AttemptRun>();
    running_ = run;
    ++runningAttempts;
    // The dialog's event loop goes on meanwhile: Abort must act even while an identify waits
    // seconds for a device that does not answer.
    std::thread([run, attempt = attempt_, dialog = this] {
        {
            const std::lock_guard<std::mutex> turn(AttemptTurn());
            std::optional<AttemptResult> result(*attempt ? (*attempt)()
                                                         : AttemptResult(std::nullopt));
            std::unique_lock<std::mutex> lock(run->mutex);
            if (!run->abandoned) {
                run->result = std::move(result);
                run->finished = true;
                // Queued to a dialog that is still there: it takes this lock before it goes, and
                // a posted call dies with its receiver.
                QMetaObject::invokeMethod(
                    dialog, [dialog] { dialog->AttemptFinished(); }, Qt::QueuedConnection);
            }
            lock.unlock();
            // An abandoned connection is closed here, before the next attempt may start.
            result.reset();
        }
        --runningAttempts;
    }).detach();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void ConnectionDialog::AttemptFinished() {
    std::optional<AttemptResult> result;
    if (running_) {
        const std::lock_guard<std::mutex> lock(running_->mutex);
        if (running_->finished) {
            result = std::move(running_->result);
        }
    }
    if (!result) {
        return;  // the call of an attempt already let go of
    }
    running_.reset();
    if (result->connection) {
        connection_ = std::move(result->connection);
        if (choice_) {
            choice_->NoteConnected(connection_->location, connection_->identity.serial);
        }
        accept();
        return;
    }
    if (result->searched) {
        ShowFinding(QString::fromStdString(AttemptFindingText(*result)));
    }
    if (picker_ != nullptr) {
        picker_->Refresh();  // an adapter plugged in meanwhile
    }
    if (isVisible()) {
        timer_->start(RetryDelayMs);
    }
}

void ConnectionDialog::Abandon() {
    if (!running_) {
        return;
    }
    std::optional<AttemptResult> made;
    {
        const std::lock_guard<std::mutex> lock(running_->mutex);
        running_->abandoned = true;
        made = std::move(running_->result);
    }
    running_.reset();
    // `made`, if the attempt finished first, closes its port as it goes.
}

void ConnectionDialog::ShowFinding(const QString& text) {
    const QFontMetrics metrics(finding_->font());
    // Fractional advances, rounded up: a pixel short and the text would be elided.
    const int needed =
        static_cast<int>(std::ceil(QFontMetricsF(finding_->font()).horizontalAdvance(text)));
    int grow = needed - finding_->width();
    if (grow > 0) {
        // Wider, never narrower while it is open: alternating findings must not make it jump.
        if (const QScreen* screen = this->screen()) {
            const int room = screen->availableGeometry().width() - 2 * ScreenMarginPixels;
            grow = std::min(grow, room - frameGeometry().width());
        }
    }
    Widen(grow);
    // What still does not fit loses its middle; the whole text stays in the tool tip.
    const QString shown = metrics.elidedText(text, Qt::ElideMiddle, finding_->width());
    finding_->setText(shown);
    finding_->setToolTip(shown == text ? QString() : text);
}

void ConnectionDialog::Widen(int grow) {
    if (grow <= 0) {
        return;
    }
    setFixedSize(width() + grow, height());
    move(x() - grow / 2, y());
    for (QWidget* line : {static_cast<QWidget*>(prompt_), static_cast<QWidget*>(finding_),
                          static_cast<QWidget*>(picker_)}) {
        if (line != nullptr) {
            line->resize(line->width() + grow, line->height());
        }
    }
    abort_->move(abort_->x() + grow / 2, abort_->y());
    if (openFile_ != nullptr) {
        openFile_->move(openFile_->x() + grow / 2, openFile_->y());
    }
}

void ConnectionDialog::Abort() {
    timer_->stop();
    if (const std::function<void()>& handler = AbortHandler()) {
        handler();
        reject();
        return;
    }
    // At once: no destructors, no write-back of the shown job, no confirmation, and no wait for
    // an attempt still running.
    std::_Exit(AbortExitCode);
}

}  // namespace z9::qt
