// z9tool: the desktop service tool. Waits for a unit, shows its 14 jobs as tabs and writes
// every change back at once.

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/link/discovery.h"
#include "core/session/change_log.h"
#include "ui/app/connection_dialog.h"
#include "ui/app/demo_unit.h"
#include "ui/app/main_frame.h"
#include "ui/app/single_instance.h"

namespace {

struct Options {
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Serial port of the unit (else $Z9_PORT, else "
                                           "the first USB unit found)."),
                            QStringLiteral("PATH")};
    QCommandLineOption demo{QStringLiteral("demo"),
                            QStringLiteral("Start the built-in simulated unit and use it.")};
};

void SetUp(QCommandLineParser& parser, const Options& options) {
    QCoreApplication::setApplicationName(QStringLiteral("Z9Tool"));
    QCoreApplication::setApplicationVersion(QString::fromStdString(z9::qt::ProgramVersion()));
    parser.setApplicationDescription(QStringLiteral("Service tool for the Z9 welding control"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.port);
    parser.addOption(options.demo);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A job file (*.z9j) or backup (*.z9b) to open "
                                                "without a unit."),
                                 QStringLiteral("[FILE]"));
}

// Whether the command line may ask for help or the version. Those answers need no display, so
// they are given before the window system is even looked for; the parser decides for sure.
bool MayAskForHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "-?", "--help", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options;
    if (MayAskForHelpOrVersion(argc, argv)) {
        // Prints and exits 0 for help and version, 1 for a bad command line; returns otherwise.
        const QCoreApplication parsing(argc, argv);
        QCommandLineParser parser;
        SetUp(parser, options);
        parser.process(parsing);
    }

    // A second start brings the first one's window to the front and ends; it needs no display.
    if (!z9::AcquireSingleInstance()) {
        const QCoreApplication ringing(argc, argv);
        // A file given to the second start is opened by the first.
        QCommandLineParser parser;
        SetUp(parser, options);
        QString file;
        if (parser.parse(ringing.arguments()) && !parser.positionalArguments().isEmpty()) {
            file = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
        }
        z9::RingRunningInstance("Z9ToolIsRunning", 2000, file.toUtf8().toStdString());
        std::fprintf(stderr, "Z9Tool is already running\n");
        return 0;
    }

    QApplication app(argc, argv);
    QCommandLineParser parser;
    SetUp(parser, options);
    parser.process(app);

    std::unique_ptr<z9::qt::DemoUnit> demo;
    std::string port = z9::ExplicitPort(parser.value(options.port).toStdString());
    if (parser.isSet(options.demo)) {
        std::string error;
        demo = z9::qt::DemoUnit::Start(&error);
        if (!demo) {
            std::fprintf(stderr, "z9tool: cannot start the simulated unit: %s\n", error.c_str());
            return 1;
        }
        port = demo->PortPath();
    }

    z9::qt::CMainFrame frame(z9::qt::SerialPortAttempt(port));
    // Every value written to a unit goes into the change record in the user's data folder.
    frame.SetChangeLog(std::make_shared<z9::ChangeLog>(z9::ChangeLogFolder(
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
            .toStdString())));
    z9::ListenForRings(
        [&frame](const std::string& file) {
            // While a dialog is up (the connection dialog, a restore), it is what the user needs
            // to see, and a file must wait for it.
            QWidget* front = QApplication::activeModalWidget();
            if (front == nullptr) {
                front = &frame;
                frame.setWindowState(frame.windowState() & ~Qt::WindowMinimized);
                frame.show();
            }
            front->raise();
            front->activateWindow();
            if (!file.empty() && front == &frame) {
                const QString path = QString::fromStdString(file);
                QTimer::singleShot(0, &frame, [&frame, path] { frame.OpenDocument(path); });
            }
        },
        &app);
    frame.SetDemo(demo != nullptr);
    const QStringList files = parser.positionalArguments();
    frame.Start(files.isEmpty() ? QString() : files.first());
    frame.show();
    const int code = QApplication::exec();
    if (z9::qt::RunningAttempts() > 0) {
        // An attempt still waits for a silent device on its own thread: end without running
        // the static destructors under its feet. The port goes with the process.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
