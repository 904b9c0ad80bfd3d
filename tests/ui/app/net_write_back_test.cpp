// The main window's write-back to a unit behind a serial device server: the same typed value,
// written through ser2net by socket:// and by rfc2217://, leaves the unit's EEPROM exactly as
// the same edit through the unit's local port does.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <string>

#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/sim/pty_server.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/recording_asker.h"
#include "support/ser2net.h"
#include "support/temp_dir.h"
#include "ui/app/connection_dialog.h"
#include "ui/app/main_frame.h"
#include "ui/app/port_picker.h"
#include "ui/app/status_line.h"

using namespace z9;
using namespace z9::qt;

namespace {

enum class Route { Local, Raw, Telnet };

// The sample unit on a pseudo-terminal, the main window connected to it by `route`, and Wire
// feed of job 4 set to `typed`; `memory` gets the unit's EEPROM afterwards. A failed step fails
// the test.
void EditThrough(Route route, const char* typed, sim::Eeprom& memory) {
    test::TempDir dir;
    sim::SimUnit unit{sim::SampleImage()};
    sim::PtyOptions options;
    options.linkPath = dir / "tty";
    auto server = std::make_unique<sim::ServerThread>(unit, options);
    QVERIFY2(server->Started(), server->StartError().c_str());
    test::Ser2net ser2net;
    std::string port = options.linkPath;
    if (route != Route::Local) {
        std::string why;
        QVERIFY2(ser2net.Start(std::filesystem::canonical(port).string(), dir.Path(), &why),
                 why.c_str());
        port = route == Route::Raw ? ser2net.Raw() : ser2net.Telnet();
    }
    {
        // Messages are printed: none is expected, and one says what went wrong.
        struct : test::RecordingAsker {
            void Message(const QString& text, qt::MessageKind) override {
                qWarning("%s", qPrintable(text));
            }
        } asker;
        CMainFrame frame(SerialPortAttempt(port), &asker);
        frame.Start();
        QTRY_VERIFY_WITH_TIMEOUT(frame.Bench().Session().Panel() != nullptr, 10000);
        frame.Tabs()->setCurrentIndex(3);
        QTRY_VERIFY_WITH_TIMEOUT(frame.Bench().Session().JobIndex() == 3, 10000);
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        PanelModel& model = frame.Panel()->Model();
        int row = 0;
        while (row < model.RowCount() &&
               (model.Rows()[static_cast<std::size_t>(row)].type() != PT_WIRE_SPEED ||
                (model.RowState(row) & RowStateEditable) == 0)) {
            ++row;
        }
        QVERIFY2(row < model.RowCount() && frame.Panel()->BeginEdit(row), "an editable wire feed");
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(field != nullptr);
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        // The pass runs queued after the commit and names what it wrote in the status bar.
        QTRY_VERIFY_WITH_TIMEOUT(!frame.Status().LastWriteStatus()->text().isEmpty(), 10000);
    }
    server.reset();  // the unit is no longer served: its memory holds still
    memory = unit.Memory();
}

// Runs the dialog, `act`s on its picker once the first attempt (the automatic search) has
// reported, and gives up (Escape) after 20 s.
std::optional<Connection> PickAndRun(ConnectionDialog& dialog,
                                     const std::function<void(PortPicker&)>& act) {
    QTimer poll;
    QElapsedTimer waiting;
    waiting.start();
    bool acted = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* finding = dialog.findChild<QLabel*>(QStringLiteral("finding"));
        if (!acted && dialog.isVisible() && finding != nullptr && !finding->text().isEmpty()) {
            acted = true;
            act(*dialog.Picker());
        } else if (waiting.elapsed() > 20000) {
            poll.stop();
            dialog.reject();
        }
    });
    poll.start(10);
    return dialog.Run();
}

}  // namespace

class NetWriteBackTest : public QObject {
    Q_OBJECT

private slots:
    void init() { SetLanguage(Language::English); }

    void writeBackThroughAUrlEqualsTheLocalPort_data() {
        QTest::addColumn<int>("route");
        QTest::newRow("socket") << int(Route::Raw);
        QTest::newRow("rfc2217") << int(Route::Telnet);
    }
    void writeBackThroughAUrlEqualsTheLocalPort() {
        QFETCH(int, route);
        sim::Eeprom local{};
        EditThrough(Route::Local, "7.7", local);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(local != sim::SampleImage(), "the edit reached the local unit");
        sim::Eeprom remote{};
        EditThrough(static_cast<Route>(route), "7.7", remote);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(remote == local);
    }

    // The connection dialog's picker: a unit on a pty reached by typing its path, then through
    // ser2net by the socket:// address used before; each answer is kept first in the recent
    // ports with the unit's serial number, and the last choice is the next start's port
    // unless --port names another.
    void pickerConnectsToATypedPortAndToARecentAddress() {
        test::TempDir dir;
        sim::SimUnit unit{sim::SampleImage()};  // S/N 0A3F
        sim::PtyOptions options;
        options.linkPath = dir / "tty";
        auto server = std::make_unique<sim::ServerThread>(unit, options);
        QVERIFY2(server->Started(), server->StartError().c_str());
        test::Ser2net ser2net;
        std::string why;
        if (!ser2net.Start(std::filesystem::canonical(options.linkPath).string(), dir.Path(),
                           &why)) {
            QSKIP(why.c_str());
        }
        const std::string file = dir / "config/Z9Tool/ports.txt";
        PortSettings before;
        NoteConnection(before, ser2net.Raw(), 0x1234, 100);
        QVERIFY(WritePortSettings(file, before, &why));
        auto choice = std::make_shared<PortChoice>(file, "");
        choice->candidates = [] { return std::vector<PortDescription>{}; };  // none plugged in
        SetPortChoice(choice);
        struct Reset {
            ~Reset() { SetPortChoice(nullptr); }
        } reset;

        {
            ConnectionDialog dialog(choice->Attempt(), nullptr);
            QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("prompt"))->text(),
                     QStringLiteral("Connect a Z9 to this PC"));
            QComboBox* list = dialog.Picker()->List();
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->itemText(0), QStringLiteral("Search automatically"));
            QCOMPARE(list->itemText(1),
                     QString::fromStdString(ser2net.Raw()) + QStringLiteral(": last Z9 S/N 1234"));
            QCOMPARE(list->currentIndex(), 0);
            const std::optional<Connection> connection =
                PickAndRun(dialog, [&](PortPicker& picker) {
                    picker.Entry()->setText(QStringLiteral("rfc2217://nowhere"));
                    QTest::keyClick(picker.Entry(), Qt::Key_Return);
                    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("finding"))->text(),
                             QStringLiteral("Not a port: rfc2217://nowhere: no port number"));
                    QCOMPARE(choice->Port(), std::string());
                    picker.Entry()->setText(QString::fromStdString(options.linkPath));
                    QTest::keyClick(picker.Entry(), Qt::Key_Return);
                });
            QVERIFY(connection.has_value());
            QCOMPARE(connection->identity.serial, 0x0A3F);
            QCOMPARE(connection->location, options.linkPath);
        }
        QCOMPARE(choice->Port(), options.linkPath);
        {
            ConnectionDialog dialog(choice->Attempt(), nullptr);
            QComboBox* list = dialog.Picker()->List();
            QCOMPARE(list->itemText(list->currentIndex()),
                     QString::fromStdString(options.linkPath + ": last Z9 S/N 0a3f"));
            // Away from the pty first, so that the first attempt finds nothing.
            choice->Choose("");
            list->setCurrentIndex(0);
            const std::optional<Connection> connection =
                PickAndRun(dialog, [&](PortPicker& picker) {
                    picker.List()->setCurrentIndex(
                        picker.List()->findData(QString::fromStdString(ser2net.Raw())));
                });
            QVERIFY(connection.has_value());
            QCOMPARE(connection->location, ser2net.Raw());
        }
        const PortSettings after = ReadPortSettings(file);
        QCOMPARE(after.chosen, ser2net.Raw());
        QCOMPARE(after.recent.size(), std::size_t{2});
        QCOMPARE(after.recent[0].port, ser2net.Raw());
        QCOMPARE(after.recent[0].serial, 0x0A3F);
        QCOMPARE(after.recent[1].port, options.linkPath);
        QCOMPARE(after.recent[1].serial, 0x0A3F);
        QCOMPARE(PortChoice(file, "").Port(), ser2net.Raw());
        QCOMPARE(PortChoice(file, "/dev/ttyS9").Port(), std::string("/dev/ttyS9"));
    }
};

QTEST_MAIN(NetWriteBackTest)
#include "net_write_back_test.moc"
