// The main window's write-back to a unit behind a serial device server: the same typed value,
// written through ser2net by socket:// and by rfc2217://, leaves the unit's EEPROM exactly as
// the same edit through the unit's local port does.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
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
};

QTEST_MAIN(NetWriteBackTest)
#include "net_write_back_test.moc"
