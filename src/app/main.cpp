// z9tool: the desktop service tool. Waits for a unit, shows its 14 jobs as tabs and writes
// every change back at once.

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/connection_dialog.h"
#include "app/demo_unit.h"
#include "app/main_frame.h"
#include "app/single_instance.h"
#include "link/discovery.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Z9Tool"));
    QApplication::setApplicationVersion(QString::fromStdString(z9::qt::ProgramVersion()));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Service tool for the Z9 welding control"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Serial port of the unit (else $Z9_PORT, else "
                       "the first USB unit found)."),
        QStringLiteral("PATH"));
    const QCommandLineOption demoOption(
        QStringLiteral("demo"), QStringLiteral("Start the built-in simulated unit and use it."));
    parser.addOption(portOption);
    parser.addOption(demoOption);
    // Ends the process itself for --help, --version or an unknown option, so these answer even
    // while another instance holds the lock.
    parser.process(app);

    // A second start ends at once and quietly while the first one runs.
    if (!z9::AcquireSingleInstance()) {
        return 0;
    }

    // Declared before the frame and so destroyed after it: the simulated unit is still there while
    // the frame and its session are torn down.
    std::unique_ptr<z9::qt::DemoUnit> demo;
    std::string port = z9::ExplicitPort(parser.value(portOption).toStdString());
    if (parser.isSet(demoOption)) {
        std::string error;
        demo = z9::qt::DemoUnit::Start(&error);
        if (!demo) {
            std::fprintf(stderr, "z9tool: cannot start the simulated unit: %s\n", error.c_str());
            return 1;
        }
        // With --demo the simulated unit's link replaces a port given by --port or the
        // environment.
        port = demo->PortPath();
    }

    // The lambda keeps its own copy of the port, since the connection dialog calls it again for
    // each attempt.
    z9::qt::CMainFrame frame([port] { return z9::OpenSerialConnection(port); });
    frame.Start();
    frame.show();
    const int code = QApplication::exec();
    return code;
}
