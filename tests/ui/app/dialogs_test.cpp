// The connection and restore dialogs on the offscreen platform, against simulated units: what
// they hand back, which keys end them, what they say, and what reaches the unit. The connection
// dialog's attempts run on a worker thread; what they share with the test is atomic or is read
// only after the dialog has ended.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/link/serial_port.h"
#include "core/model/texts.h"
#include "core/sim/pty_server.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/temp_dir.h"
#include "ui/app/connection_dialog.h"
#include "ui/app/restore_dialog.h"

// Runs each dialog for real and feeds it from inside: the connection dialog takes an attempt
// callback that returns a unit or nothing, and the restore dialog takes a session on a simulated
// unit whose command hook records what arrives. Since Run blocks, input has to come from within
// its event loop, either through the polling timer in RunUntil or through an action queued by
// WhenModal. The slots share the language, the abort handler and the count of open ports, so init
// resets the first two and cleanup waits until no attempt is running. Declaring the metatype lets
// a list of port failures be a column in a test's data table.
Q_DECLARE_METATYPE(std::vector<z9::PortFailure>)

using namespace z9;
using namespace z9::qt;

namespace {

// The unit behind an in-process port, as OpenSerialConnection would hand it over.
Connection Plug(sim::SimUnit& unit) {
    // The address of the tick source is taken while `port` still owns the object, because the move
    // on the next step leaves `port` null. Moving a unique_ptr does not move the object it points
    // to, so the address stays right inside the Connection.
    auto port = std::make_unique<sim::SimulatedPort>(unit);
    TickSource* ticks = &port->Ticks();
    return Connection{std::move(port), unit.Identity(), ticks};
}

// One production-like attempt: open the unit's port and accept it only if Identify does.
std::optional<Connection> IdentifyOn(sim::SimUnit& unit) {
    Connection connection = Plug(unit);
    // On a refusal the local connection goes out of scope here and takes its port with it, so a
    // rejected device is not held between attempts.
    if (!Identify(*connection.port, connection.identity, *connection.ticks)) {
        return std::nullopt;
    }
    return connection;
}

// Runs `action` with the modal dialog once its event loop is running; may be called from an
// attempt's thread.
void WhenModal(std::function<void(QWidget*)> action) {
    // Queued on the application object, so the action runs on the GUI thread whichever thread
    // calls this. The modal widget is looked up when the action runs, not when it is queued, and
    // it is null if no modal dialog is up by then.
    QMetaObject::invokeMethod(
        qApp, [action] { action(QApplication::activeModalWidget()); }, Qt::QueuedConnection);
}

// Runs the dialog until `ready` holds, then `act`s on it; gives up (Escape) after 20 s.
std::optional<Connection> RunUntil(ConnectionDialog& dialog, const std::function<bool()>& ready,
                                   const std::function<void()>& act) {
    // The timer and the clock live on this stack frame and the lambda refers to them. That holds
    // because Run blocks until the dialog has ended, and both are destroyed on return.
    QTimer poll;
    QElapsedTimer waiting;
    waiting.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ready()) {
            // Stopped before acting, so `act` runs once even if it enters an event loop of its own
            // or the dialog takes a while to end.
            poll.stop();
            act();
        } else if (waiting.elapsed() > 20000) {
            // Giving up only ends the dialog. Run then returns without a connection, and the
            // caller's own checks have to tell this from the expected end.
            poll.stop();
            dialog.reject();
        }
    });
    // Starts before Run, but the first tick can come only once the dialog's event loop is turning.
    // From then on `ready` is asked about every 10 ms on the GUI thread, so it may look at
    // widgets.
    poll.start(10);
    return dialog.Run();
}

// Looked up by object name because the dialog holds a second label, the prompt. The result is null
// if no label has that name.
QLabel* Finding(const ConnectionDialog& dialog) {
    return dialog.findChild<QLabel*>(QStringLiteral("finding"));
}

// Ports a test's attempts made and have not closed yet.
std::atomic<int> openPorts{0};

// A port that only counts itself: for what happens to a connection nobody takes.
class CountedPort final : public BytePort {
public:
    // Construction and destruction are the whole bookkeeping: a Connection that is dropped
    // anywhere, on either thread, lowers the count through its unique_ptr. Copying is deleted
    // because a copy would lower the count without having raised it.
    CountedPort() { ++openPorts; }
    ~CountedPort() override { --openPorts; }
    CountedPort(const CountedPort&) = delete;
    CountedPort& operator=(const CountedPort&) = delete;
    long Write(const std::uint8_t*, std::size_t count) override { return static_cast<long>(count); }
    long Read(std::uint8_t*, std::size_t) override { return 0; }
    void DiscardInput() override {}
};

// A terminal where nothing answers: identify waits its whole time-out on it.
class SilentPty {
public:
    SilentPty() {
        // Non-blocking, so that Asked can look for input without waiting for it. O_NOCTTY keeps
        // the terminal from becoming the controlling one of the test process.
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            // Set only when all three steps worked, so an empty path tells the test that there is
            // no terminal. The name is copied into the string because ptsname returns a buffer
            // that a later call may overwrite.
            path_ = ptsname(master_);
        }
    }
    ~SilentPty() { close(master_); }
    SilentPty(const SilentPty&) = delete;
    SilentPty& operator=(const SilentPty&) = delete;
    const std::string& Path() const { return path_; }
    // Something was sent to it since the last call.
    bool Asked() const {
        char buffer[64];
        // Reading takes the bytes away, up to 64 a call, so the next call reports newer input or
        // what was left over. With nothing waiting, read returns -1 at once, which counts as not
        // asked.
        return read(master_, buffer, sizeof buffer) > 0;
    }

private:
    int master_ = -1;
    std::string path_;
};

// The handler that was in place before DropRaiseWarning. It must be set before a message is
// forwarded, which initTestCase does by keeping what the installation returns.
QtMessageHandler nextHandler = nullptr;

// The offscreen platform cannot raise windows and says so for every dialog shown.
void DropRaiseWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The whole text has to match. Anything else, including the same complaint in other words, is
    // passed on and still shows up in the output.
    if (message != QLatin1String("This plugin does not support raise()")) {
        nextHandler(type, context, message);
    }
}

// A plain enum, because the values travel through an int column of the data table and come back as
// the int that the switch in endsOnTheUsersInput compares.
enum Input { PressEscape, PressEnter, PressKeypadEnter, ClickAbort };

// Qt Test calls the private slots by name: a slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row. init and cleanup surround every one of these
// runs, so rows do not inherit a language or an abort count from each other.
class DialogsTest : public QObject {
    Q_OBJECT

    int aborts_ = 0;

private slots:
    void initTestCase() { nextHandler = qInstallMessageHandler(DropRaiseWarning); }

    void init() {
        // The language is global and several tests switch it to German. Setting it before each row
        // also covers a test that left early on a failed check.
        SetLanguage(Language::English);
        aborts_ = 0;
        // Never the real one here: it would end the test run.
        SetAbortHandler([this] { ++aborts_; });
    }

    // No attempt of one test may run on into the next.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(RunningAttempts(), 0, 20000); }

    void cleanupTestCase() { SetLanguage(Language::English); }

    // The expected version is 5.00 plus the firmware byte in hundredths: 23 gives 5.23, 104 gives
    // 5.00 + 1.04 = 6.04 and 255 gives 7.55. The serial is four lower-case hex digits with leading
    // zeros, so 0x00FF reads 00ff.
    void titleShowsVersionSerialAndFirmware_data() {
        QTest::addColumn<int>("serial");
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QString>("unitPart");
        QTest::newRow("typical unit") << 0x0A3F << 23 << " - Z9 S/N 0a3f v5.23";
        QTest::newRow("highest firmware byte") << 0x00FF << 255 << " - Z9 S/N 00ff v7.55";
        QTest::newRow("firmware 0, largest serial") << 0xFFFF << 0 << " - Z9 S/N ffff v5.00";
        QTest::newRow("carry into the units") << 0x0000 << 99 << " - Z9 S/N 0000 v5.99";
        QTest::newRow("tenths zero") << 0x1234 << 104 << " - Z9 S/N 1234 v6.04";
    }
    void titleShowsVersionSerialAndFirmware() {
        QFETCH(int, serial);
        QFETCH(int, firmware);
        QFETCH(QString, unitPart);
        const std::string version = ProgramVersion();
        QVERIFY2(QRegularExpression(R"(^\d+\.\d+\.\d+\.\d+$)")
                     .match(QString::fromStdString(version))
                     .hasMatch(),
                 version.c_str());
        // The table holds ints, and these casts bring them to the width of the identity's fields.
        // The rows with firmware 255 and serial 0xFFFF sit at the upper end of those widths.
        const DeviceIdentity identity{static_cast<std::uint8_t>(firmware),
                                      static_cast<std::uint16_t>(serial), UnitKind};
        const QString expected = "Z9Tool " + QString::fromStdString(version) + unitPart;
        QCOMPARE(QString::fromStdString(ConnectedTitle(identity)), expected);

        // QApplication adopts the user's locale; a German one must not turn the point into a
        // comma.
        const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
        // setlocale returns null and changes nothing when the German locale is not installed. The
        // check is then skipped rather than failed.
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
            const std::string underGerman = ConnectedTitle(identity);
            // Put back before the comparison, since a failing QCOMPARE returns from the function
            // at once and would leave the German locale to all later tests.
            std::setlocale(LC_NUMERIC, previous.c_str());
            QCOMPARE(QString::fromStdString(underGerman), expected);
        }
    }

    void dialogTextsFollowTheLanguage_data() {
        QTest::addColumn<int>("language");
        // caption, prompt, button (with its mnemonic)
        QTest::addColumn<QStringList>("connectTexts");
        QTest::addColumn<QStringList>("restoreTexts");  // caption, text
        QTest::newRow("English") << int(Language::English)
                                 << QStringList{"Z9 Connection", "Connect a Z9 to this PC",
                                                "&Abort"}
                                 << QStringList{"Restore Z9", "Loading Data"};
        QTest::newRow("German") << int(Language::German)
                                << QStringList{"Z9 Anschließen",
                                               "Verbinden Sie eine Z9 mit diesem PC", "&Abbrechen"}
                                << QStringList{"Z9 Wiederherstellung", "Lade Daten"};
    }
    void dialogTextsFollowTheLanguage() {
        QFETCH(int, language);
        QFETCH(QStringList, connectTexts);
        QFETCH(QStringList, restoreTexts);
        SetLanguage(static_cast<Language>(language));

        // Built but not run: captions, texts and sizes are already settled by the constructor, so
        // the attempt can be one that finds nothing.
        const ConnectionDialog connect([] { return std::nullopt; }, nullptr);
        // Without a name the lookup returns the first label it meets. The dialog also has the
        // finding label, so this relies on the prompt coming first among the children.
        const auto* prompt = connect.findChild<QLabel*>();
        const auto* abort = connect.findChild<QPushButton*>();
        QVERIFY(prompt != nullptr && abort != nullptr);
        QCOMPARE((QStringList{connect.windowTitle(), prompt->text(), abort->text()}), connectTexts);
        // Enter never ends the program: Abort is pressed only on purpose.
        QVERIFY(!abort->isDefault() && !abort->autoDefault());
        // Both texts fit on their line, German included.
        QVERIFY(prompt->fontMetrics().horizontalAdvance(prompt->text()) <= prompt->width());

        // An empty connection and an empty image are enough here, because the restore is not run
        // and nothing is sent.
        UnitSession session(Connection{}, [] { return std::nullopt; });
        const RestoreDialog restore(session, EepromImage{}, nullptr);
        const auto* loading = restore.findChild<QLabel*>();
        QVERIFY(loading != nullptr);
        QCOMPARE((QStringList{restore.windowTitle(), loading->text()}), restoreTexts);
        // Its one button stops the restore; Enter must not press it by accident.
        const auto* cancel = restore.findChild<QPushButton*>();
        QVERIFY(cancel != nullptr);
        // The table has no column for this label, so the text of the connection dialog's button
        // tells the language: "&Abort" marks the English row, where the restore dialog says
        // "&Cancel". In German both buttons carry the same word.
        QCOMPARE(cancel->text(),
                 connectTexts[2] == "&Abort" ? QString("&Cancel") : QString("&Abbrechen"));
        QVERIFY(!cancel->isDefault() && !cancel->autoDefault());

        // The casts give both pointers one type, which the braced list needs. Without a close
        // button or a system menu the window frame offers no way out, which leaves the keys and
        // the dialogs' own buttons.
        for (const QDialog* dialog :
             {static_cast<const QDialog*>(&connect), static_cast<const QDialog*>(&restore)}) {
            QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
            QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowSystemMenuHint));
            QVERIFY(dialog->isModal());
        }
    }

    // absent: attempts that find no port; foreign: attempts answered by a unit of kind 0x81.
    void connectsToTheFirstZ9ThatAnswers_data() {
        QTest::addColumn<int>("absent");
        QTest::addColumn<int>("foreign");
        QTest::newRow("unit there from the start") << 0 << 0;
        QTest::newRow("unit plugged in later") << 3 << 0;
        QTest::newRow("foreign device answering") << 0 << 2;
        QTest::newRow("nothing, then a foreign device") << 1 << 2;
    }
    // Plays the attempts in a fixed order and checks that the dialog goes on past empty ports and
    // foreign devices, and stops at the first accepted unit.
    void connectsToTheFirstZ9ThatAnswers() {
        QFETCH(int, absent);
        QFETCH(int, foreign);
        sim::SimUnit z9(sim::SampleImage());
        sim::SimUnit other;
        other.SetIdentity({23, 0x0B00, 0x81});
        int otherIdentifies = 0;
        // The comparison adds 1 for an INFO line and 0 for any other. The total is compared with
        // `foreign` below, so a refused device has to be asked exactly once per attempt. The plain
        // int is read only after Run has returned.
        other.OnCommand([&](const std::string& line) { otherIdentifies += line == "INFO"; });

        std::atomic<int> attempts{0};
        ConnectionDialog dialog(
            [&]() -> std::optional<Connection> {
                ++attempts;
                // With absent = 1 and foreign = 2, attempt 1 finds nothing, attempts 2 and 3 reach
                // the foreign unit because they are <= 3, and attempt 4 reaches the Z9. That is
                // the absent + foreign + 1 expected below.
                if (attempts <= absent) {
                    return std::nullopt;
                }
                return IdentifyOn(attempts <= absent + foreign ? other : z9);
            },
            nullptr);
        std::optional<Connection> connection = dialog.Run();

        QVERIFY(connection.has_value());
        QCOMPARE(attempts.load(), absent + foreign + 1);
        QCOMPARE(otherIdentifies, foreign);
        QCOMPARE(connection->identity.serial, z9.Identity().serial);
        QCOMPARE(connection->identity.kind, UnitKind);
        // The port came along open: the caller goes on with it.
        std::uint8_t page[PageSize];
        // Page 2 starts at 2 * PageSize in the unit's memory. Reading it through the returned port
        // and tick source shows that both outlived the dialog's hand-over.
        QVERIFY(ReadPage(*connection->port, 2, page, *connection->ticks));
        QVERIFY(std::equal(page, page + PageSize, z9.Memory().begin() + 2 * PageSize));
        QCOMPARE(aborts_, 0);
        QVERIFY(!dialog.isVisible());
    }

    // Each attempt raises `running` on entry and lowers it before returning. If the retry timer
    // started a second one during the long first, the peak would be 2 and not 1.
    void attemptsNeverOverlap() {
        sim::SimUnit z9;
        std::atomic<int> attempts{0};
        std::atomic<int> running{0};
        std::atomic<int> mostRunning{0};
        std::atomic<bool> onGuiThread{false};
        const QThread* gui = QThread::currentThread();
        ConnectionDialog dialog(
            [&]() -> std::optional<Connection> {
                // Once true it stays true, so a single attempt on the GUI thread is enough to fail
                // the test, even if later ones run elsewhere.
                onGuiThread = onGuiThread || QThread::currentThread() == gui;
                const int attempt = ++attempts;
                mostRunning = std::max(mostRunning.load(), ++running);
                // A slow attempt, longer than a retry, while the event loop runs on.
                if (attempt == 1) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2 * RetryDelayMs));
                }
                --running;
                // The second attempt connects, so a total of exactly 2 also shows that no extra
                // attempt was started while the first one slept.
                return attempt == 1 ? std::nullopt : IdentifyOn(z9);
            },
            nullptr);
        QVERIFY(dialog.Run().has_value());
        QCOMPARE(attempts.load(), 2);
        QCOMPARE(mostRunning.load(), 1);
        QVERIFY(!onGuiThread);
    }

    void findingTextNamesThePort_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<std::vector<PortFailure>>("failures");
        QTest::addColumn<QString>("expected");
        // The fields are the path, the result of opening, the result of talking and, where a
        // device answered, its kind. The link error counts only if opening gave None, and the
        // failures to open therefore leave it at None.
        const PortFailure silent{"/dev/ttyUSB0", OpenError::None, LinkError::Timeout};
        const PortFailure foreign{"/dev/ttyUSB0", OpenError::None, LinkError::WrongKind, 0x81};
        const PortFailure busy{"/dev/ttyUSB0", OpenError::Busy, LinkError::None};
        const PortFailure missing{"/dev/ttyUSB9", OpenError::NotFound, LinkError::None};
        const int en = int(Language::English);
        const int de = int(Language::German);
        QTest::newRow("no port") << en << std::vector<PortFailure>{} << "No USB serial port found";
        QTest::newRow("no answer") << en << std::vector{silent} << "/dev/ttyUSB0: no answer";
        QTest::newRow("not a Z9") << en << std::vector{foreign}
                                  << "/dev/ttyUSB0: answered, but not a Z9 (kind 0x81)";
        // The kind is left at its default here, and the text then has to drop the bracket instead
        // of printing a made-up value.
        QTest::newRow("not a Z9, kind unknown")
            << en
            << std::vector<PortFailure>{{"/dev/ttyUSB0", OpenError::None, LinkError::WrongKind}}
            << "/dev/ttyUSB0: answered, but not a Z9";
        QTest::newRow("busy") << en << std::vector{busy}
                              << "/dev/ttyUSB0: port busy (used by another program)";
        QTest::newRow("no permission")
            << en << std::vector<PortFailure>{{"/dev/ttyACM1", OpenError::Denied, LinkError::None}}
            << "/dev/ttyACM1: no permission (add yourself to the group dialout and log in again)";
        QTest::newRow("no permission, German")
            << de << std::vector<PortFailure>{{"/dev/ttyACM1", OpenError::Denied, LinkError::None}}
            << QString::fromUtf8(
                   "/dev/ttyACM1: keine Berechtigung (fügen Sie sich der Gruppe "
                   "dialout hinzu und melden Sie sich neu an)");
        QTest::newRow("not found") << en << std::vector{missing} << "/dev/ttyUSB9: not found";
        // The winner stands in the middle, so neither the first nor the last entry can pass by
        // position. A device that answered ranks above one that is silent, and the last row puts a
        // silent one above a missing one. The bracket counts all failures, here 3.
        QTest::newRow("several ports: the closest one")
            << en << std::vector{missing, foreign, silent}
            << "/dev/ttyUSB0: answered, but not a Z9 (kind 0x81) (3 ports tried)";
        // The path must come out letter for letter. Used as a format string, %s and %n would read
        // or write through arguments that do not exist.
        QTest::newRow("a % in the path is no placeholder")
            << en << std::vector<PortFailure>{{"/tmp/%s%n", OpenError::None, LinkError::Timeout}}
            << "/tmp/%s%n: no answer";
        PortFailure remote{"rfc2217://site-a:2001", OpenError::Failed, LinkError::None};
        remote.detail = "connection refused";
        QTest::newRow("a network port says its cause")
            << en << std::vector{remote}
            << "rfc2217://site-a:2001: cannot open (connection refused)";
        QTest::newRow("German: no port")
            << de << std::vector<PortFailure>{} << "Keine serielle USB-Schnittstelle gefunden";
        QTest::newRow("German: not a Z9")
            << de << std::vector{foreign}
            << "/dev/ttyUSB0: antwortet, ist aber keine Z9 (Typ 0x81)";
        QTest::newRow("German: busy")
            << de << std::vector{busy}
            << "/dev/ttyUSB0: Schnittstelle belegt (von einem anderen Programm)";
        QTest::newRow("German: several ports")
            << de << std::vector{silent, missing}
            << "/dev/ttyUSB0: keine Antwort (2 Schnittstellen versucht)";
    }
    // Sends the same failures through both ways of making an AttemptResult, which have to give the
    // same line.
    void findingTextNamesThePort() {
        QFETCH(int, language);
        QFETCH(std::vector<PortFailure>, failures);
        QFETCH(QString, expected);
        SetLanguage(static_cast<Language>(language));
        QCOMPARE(QString::fromStdString(AttemptFindingText(AttemptResult::NotFound(failures))),
                 expected);
        // The same from what the desktop's attempt returns.
        QCOMPARE(QString::fromStdString(AttemptFindingText(
                     AttemptResult(PortSearch<Connection>{std::nullopt, failures}))),
                 expected);
        // An attempt that says nothing about the ports, or found the unit, leaves the line empty.
        QCOMPARE(AttemptFindingText(AttemptResult(std::nullopt)), std::string());
        QCOMPARE(AttemptFindingText(AttemptResult(Connection{})), std::string());
    }

    // The desktop's own attempt on a real port path: what the dialog says under its prompt.
    void dialogSaysWhatTheLastAttemptFound_data() {
        QTest::addColumn<bool>("foreignDevice");
        QTest::addColumn<QString>("found");  // after the port's path
        QTest::newRow("no such port") << false << ": not found";
        QTest::newRow("a device of another kind") << true << ": answered, but not a Z9 (kind 0x81)";
    }
    void dialogSaysWhatTheLastAttemptFound() {
        QFETCH(bool, foreignDevice);
        QFETCH(QString, found);
        test::TempDir dir;
        // The name is long on purpose: the finding starts with the whole path, so the line is wide
        // enough to test that the dialog makes room for it.
        const std::string path = dir / "a-rather-long-name-for-the-port-of-the-unit";
        sim::SimUnit unit;
        unit.SetIdentity({23, 0x0B00, 0x81});
        std::unique_ptr<sim::ServerThread> server;
        // Without the server nothing exists at the path, which is the "not found" row. With it,
        // the path links to a terminal where the unit of kind 0x81 answers. The server is declared
        // after the unit and the directory, so it is destroyed before them.
        if (foreignDevice) {
            sim::PtyOptions options;
            options.linkPath = path;
            options.baud = 0;
            server = std::make_unique<sim::ServerThread>(unit, options);
            QVERIFY2(server->Started(), server->StartError().c_str());
        }
        ConnectionDialog dialog(SerialPortAttempt(path), nullptr);
        QLabel* finding = Finding(dialog);
        QVERIFY(finding != nullptr);
        QVERIFY(finding->text().isEmpty());
        const QString expected = QString::fromStdString(path) + found;

        // Waits for the first finding and then ends the dialog as a user would. If no text came
        // within the 20 s, Run returns just the same and the comparison below fails on an empty
        // line.
        QVERIFY(!RunUntil(
                     dialog, [&] { return !finding->text().isEmpty(); }, [&] { dialog.reject(); })
                     .has_value());

        QCOMPARE(finding->text(), expected);
        // The dialog grew to hold the whole line, between the prompt and the button.
        const auto* prompt = dialog.findChild<QLabel*>(QStringLiteral("prompt"));
        const auto* abort = dialog.findChild<QPushButton*>();
        QVERIFY(finding->fontMetrics().horizontalAdvance(expected) <= finding->width());
        QVERIFY(finding->geometry().right() < dialog.width());
        QVERIFY(prompt->geometry().bottom() <= finding->geometry().top());
        QVERIFY(finding->geometry().bottom() <= abort->geometry().top());
        // Centred under the text even after the dialog has grown. The 2 pixels allow for integer
        // rounding of the two centres.
        QVERIFY(std::abs(abort->geometry().center().x() - dialog.width() / 2) <= 2);
    }

    // Abort acts while an attempt waits seconds for a device that does not answer; the attempt
    // goes on alone and closes the port when its identify gives up.
    void abortActsWhileASilentDeviceIsAsked() {
        SilentPty silent;
        QVERIFY(!silent.Path().empty());
        ConnectionDialog dialog(SerialPortAttempt(silent.Path()), nullptr);
        QElapsedTimer sinceAbort;
        auto* abort = dialog.findChild<QPushButton*>();

        // Bytes arriving at the terminal prove that the attempt is now inside its identify. A
        // click before that could meet an attempt that had not started yet, and would show nothing
        // about waiting.
        const std::optional<Connection> connection = RunUntil(
            dialog, [&] { return silent.Asked(); },
            [&] {
                sinceAbort.start();
                QTest::mouseClick(abort, Qt::LeftButton);
            });
        // Read straight after Run, before any other check, so it measures only the time from the
        // click to the dialog's return.
        const qint64 took = sinceAbort.elapsed();

        QVERIFY(!connection.has_value());
        QCOMPARE(aborts_, 1);
        QVERIFY2(took < 1000, QByteArray::number(took));
        // Still asking: the identify alone waits far longer than that.
        QCOMPARE(RunningAttempts(), 1);
        // The attempt still uses the terminal's path, so the test waits for it before opening the
        // port itself and before `silent` closes its end.
        QTRY_COMPARE_WITH_TIMEOUT(RunningAttempts(), 0, 20000);
        QVERIFY(SerialPort::Open(silent.Path()).Ok());
    }

    // Escape while an attempt runs, or after it made a connection the dialog has not taken yet:
    // the dialog goes at once, and the connection is closed by whoever holds it last.
    void escapeLeavesNoPortOpen_data() {
        QTest::addColumn<bool>("finishFirst");
        QTest::newRow("while the attempt waits") << false;
        QTest::newRow("after the attempt handed its port over") << true;
    }
    // The attempt can outlive the dialog and, after a failed check, this function too. It
    // therefore captures by value and shares `release` through a shared_ptr instead of referring
    // to the stack.
    void escapeLeavesNoPortOpen() {
        QFETCH(bool, finishFirst);
        auto release = std::make_shared<std::atomic<bool>>(false);
        ConnectionDialog dialog(
            [release, finishFirst]() -> std::optional<Connection> {
                Connection connection{std::make_unique<CountedPort>(), {}, nullptr};
                if (finishFirst) {
                    // Escape comes after this attempt has ended, but before the dialog takes what
                    // it handed over: the dialog's queue holds this call ahead of the hand-over.
                    WhenModal([](QWidget* modal) {
                        // This runs on the GUI thread and blocks it until the worker has finished.
                        // The hand-over is then waiting in the queue but cannot be delivered, and
                        // Escape gets in first. The limit of about 5 s keeps a stuck attempt from
                        // hanging the test.
                        for (int ms = 0; RunningAttempts() > 0 && ms < 5000; ++ms) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }
                        QTest::keyClick(modal, Qt::Key_Escape);
                    });
                    return connection;
                }
                // Holds the port until the test lets go. The limit of about 10 s ends the attempt
                // even if a failed check returned before `release` was set.
                for (int ms = 0; !*release && ms < 10000; ++ms) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return connection;
            },
            nullptr);
        QElapsedTimer sinceEscape;

        // Only the waiting row acts here, once the attempt has made its port. In the other row the
        // condition holds at the first tick and nothing is done, because the attempt itself has
        // queued the Escape.
        const std::optional<Connection> connection = RunUntil(
            dialog, [&] { return finishFirst || openPorts > 0; },
            [&] {
                if (!finishFirst) {
                    sinceEscape.start();
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                }
            });

        QVERIFY(!connection.has_value());
        QCOMPARE(aborts_, 0);
        if (!finishFirst) {
            QVERIFY2(sinceEscape.elapsed() < 1000, QByteArray::number(sinceEscape.elapsed()));
            QCOMPARE(openPorts.load(), 1);  // the attempt still holds its port
            *release = true;
        }
        // The port of an untaken connection may be released on the worker, so the count is read
        // only after all attempts have ended.
        QTRY_COMPARE_WITH_TIMEOUT(RunningAttempts(), 0, 20000);
        QCOMPARE(openPorts.load(), 0);
    }

    void endsOnTheUsersInput_data() {
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("aborts");
        QTest::addColumn<bool>("connects");  // the dialog goes on and finds the unit
        QTest::newRow("Escape: no unit") << int(PressEscape) << 0 << false;
        QTest::newRow("Enter does not abort") << int(PressEnter) << 0 << true;
        QTest::newRow("keypad Enter does not abort") << int(PressKeypadEnter) << 0 << true;
        QTest::newRow("Abort button") << int(ClickAbort) << 1 << false;
    }
    // Attempt 1 finds nothing, attempt 2 queues the input and finds nothing, and attempt 3 would
    // connect. Input that ends the dialog must therefore leave the count at 2, and input that is
    // ignored must let it reach 3.
    void endsOnTheUsersInput() {
        QFETCH(int, input);
        QFETCH(int, aborts);
        QFETCH(bool, connects);
        sim::SimUnit z9;
        std::atomic<int> attempts{0};
        // The user acts while the dialog waits between attempts; a unit would answer the third.
        ConnectionDialog dialog(
            [&]() -> std::optional<Connection> {
                if (++attempts == 2) {
                    WhenModal([input](QWidget* modal) {
                        // A failing QVERIFY returns from this lambda only. The failure is
                        // recorded, and the dialog goes on until the third attempt connects.
                        QVERIFY(modal != nullptr);
                        switch (input) {
                            case PressEscape:
                                QTest::keyClick(modal, Qt::Key_Escape);
                                break;
                            case PressEnter:
                                QTest::keyClick(modal, Qt::Key_Return);
                                break;
                            case PressKeypadEnter:
                                QTest::keyClick(modal, Qt::Key_Enter, Qt::KeypadModifier);
                                break;
                            case ClickAbort:
                                QTest::mouseClick(modal->findChild<QPushButton*>(), Qt::LeftButton);
                                break;
                        }
                    });
                    return std::nullopt;
                }
                return attempts < 2 ? std::nullopt : IdentifyOn(z9);
            },
            nullptr);

        QCOMPARE(dialog.Run().has_value(), connects);
        QCOMPARE(aborts_, aborts);
        QCOMPARE(attempts.load(), connects ? 3 : 2);
    }

    // The real abort ends the process, so it is tried in a forked child and judged by the exit
    // status the parent collects.
    void abortEndsTheProcessAtOnce() {
        ConnectionDialog dialog([] { return std::nullopt; }, nullptr);
        auto* abort = dialog.findChild<QPushButton*>();
        QVERIFY(abort != nullptr);
        const pid_t child = fork();
        if (child == 0) {
            // Takes the counting handler from init away in the child only, so the click reaches
            // the real ending. The parent's handler is untouched, since the two processes no
            // longer share memory.
            SetAbortHandler({});
            abort->click();
            std::_Exit(0);  // reached only if Abort came back
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // Checked first because the exit status has a meaning only if the child ended by exiting
        // and not by a signal.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), AbortExitCode);
    }

    // changed: addresses where the image differs from the unit.
    void restoreWritesOnlyTheDifferingBytes_data() {
        QTest::addColumn<QList<int>>("changed");
        QList<int> everyAddress;
        for (int address = 0; address < EepromSize; ++address) {
            everyAddress.append(address);
        }
        QTest::newRow("unchanged unit: only page reads") << QList<int>{};
        QTest::newRow("a few bytes, pages 0, 1, 2 and 15")
            << QList<int>{0, 255, 256, 2 * PageSize + 14, EepromSize - 1};
        QTest::newRow("every byte") << everyAddress;
    }
    // Compares the complete command log with the expected one, so a surplus read or write fails as
    // surely as a missing one.
    void restoreWritesOnlyTheDifferingBytes() {
        QFETCH(QList<int>, changed);
        sim::SimUnit unit(sim::SampleImage());
        EepromImage image = unit.Memory();
        for (const int address : changed) {
            // XOR with a mask that is not zero changes every value, so each listed address is
            // certain to differ from the unit whatever the sample holds there.
            image[address] ^= 0x5A;
        }
        UnitSession session(Plug(unit), [] { return std::nullopt; });
        RestoreDialog dialog(session, image, nullptr);
        auto* bar = dialog.findChild<QProgressBar*>();
        QVERIFY(bar != nullptr);

        QStringList log;
        int barBehind = 0;
        bool pumped = false;
        bool pumpedBeforeTheEnd = false;
        unit.OnCommand([&](const std::string& line) {
            log.append(QString::fromStdString(line));
            // A match at position 0 means the line starts with "WREE ". The four characters after
            // it are the address in hex: "WREE 020E .." gives 0x020E = 526, and the bar must
            // already show 526 when that write arrives.
            if (line.rfind("WREE ", 0) == 0) {
                barBehind += bar->value() != std::stoi(line.substr(5, 4), nullptr, 16);
            }
            if (log.size() == 1) {
                // A marker: it runs only if the restore lets the event loop run.
                QMetaObject::invokeMethod(
                    &dialog, [&] { pumped = true; }, Qt::QueuedConnection);
            }
        });
        bool shownToTheEnd = false;
        // Takes its readings at the moment the bar reaches the last address, while the restore is
        // still going on. After Run the marker could have run late and the dialog would be hidden,
        // so neither would prove anything.
        connect(bar, &QProgressBar::valueChanged, &dialog, [&](int value) {
            if (value == EepromSize - 1) {
                pumpedBeforeTheEnd = pumped;
                shownToTheEnd = dialog.isVisible();
            }
        });

        const RestoreResult result = dialog.Run();

        QStringList expected;
        // The expected order is one read of each page, then the writes by rising address, then the
        // read-back. The lists in the table have to be ascending for this to match.
        for (int page = 0; page < EepromPages; ++page) {
            expected.append(QString("RDEP %1").arg(page));
        }
        std::set<int> writtenPages;
        for (const int address : changed) {
            expected.append(QString("WREE %1 %2")
                                .arg(address, 4, 16, QChar('0'))
                                .arg(image[address], 2, 16, QChar('0'))
                                .toUpper());
            // A set, so several changes on one page lead to a single read-back, and the pages come
            // out in rising order.
            writtenPages.insert(address / PageSize);
        }
        // The pages written to are read back.
        for (const int page : writtenPages) {
            expected.append(QString("RDEP %1").arg(page));
        }
        QCOMPARE(log, expected);
        QVERIFY(result.outcome == SessionOutcome::Done);
        QCOMPARE(result.written, int(changed.size()));
        QCOMPARE(dialog.result(), 1);
        QVERIFY(unit.Memory() == image);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), EepromSize);
        // The bar shows the address being handled, so it ends at the last address, one short of
        // its maximum, even when nothing had to be written.
        QCOMPARE(bar->value(), EepromSize - 1);
        QCOMPARE(barBehind, 0);
        // Pending events were handled during the restore.
        QVERIFY(pumpedBeforeTheEnd);
        QVERIFY(shownToTheEnd);
    }

    // answered: commands the unit answers before it falls silent.
    void restoreEndsWhenTheUnitFallsSilent_data() {
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("failedPage");
        QTest::addColumn<int>("failedAddress");
        // A field that does not apply is -1: a failed read names a page and no address, a failed
        // write the reverse. Answering EepromPages commands lets all page reads pass, so the first
        // command to go unanswered is the write to 300.
        QTest::newRow("page read fails twice") << 0 << int(SessionOutcome::ReadFailed) << 0 << -1;
        QTest::newRow("write fails twice")
            << EepromPages << int(SessionOutcome::WriteFailed) << -1 << 300;
    }
    void restoreEndsWhenTheUnitFallsSilent() {
        QFETCH(int, answered);
        QFETCH(int, outcome);
        QFETCH(int, failedPage);
        QFETCH(int, failedAddress);
        sim::SimUnit unit(sim::SampleImage());
        EepromImage image = unit.Memory();
        // Two neighbouring bytes differ. The write to 300 is the one that fails, and 301 shows
        // afterwards whether the restore stopped there or went on.
        image[300] ^= 0xFF;
        image[301] ^= 0xFF;
        int commands = 0;
        const auto silence = [&unit] { unit.SetFaults({.dropEvery = 1}); };
        // Has to happen up front, because the hook below counts from 1 and would never match 0.
        if (answered == 0) {
            silence();
        }
        unit.OnCommand([&](const std::string&) {
            // The fault is switched on while command number `answered` is being reported. That
            // command still gets its answer, and the silence begins with the next one.
            if (++commands == answered) {
                silence();
            }
        });
        UnitSession session(Plug(unit), [] { return std::nullopt; });
        RestoreDialog dialog(session, image, nullptr);

        const RestoreResult result = dialog.Run();

        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.failedPage, failedPage);
        QCOMPARE(result.failedAddress, failedAddress);
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(unit.Memory()[301], sim::SampleImage()[301]);
    }
};

}  // namespace

// Creates the application object that the dialogs and WhenModal's qApp depend on, then runs the
// slots. The moc include after it is needed because a class with Q_OBJECT is defined in a source
// file.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
