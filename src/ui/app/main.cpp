// z9tool: the desktop service tool. Waits for a unit, shows its 14 jobs as tabs and writes
// every change back at once.

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/link/discovery.h"
#include "core/model/texts.h"
#include "core/session/change_log.h"
#include "core/session/stop_request.h"
#include "ui/app/connection_dialog.h"
#include "ui/app/console.h"
#include "ui/app/demo_unit.h"
#include "ui/app/document_commands.h"
#include "ui/app/job_sheet.h"
#include "ui/app/main_frame.h"
#include "ui/app/messages.h"
#include "ui/app/port_picker.h"
#include "ui/app/qt_texts.h"
#include "ui/app/single_instance.h"

namespace {

struct Options {
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Serial port of the unit (else $Z9_PORT, else "
                                           "the first USB unit found)."),
                            QStringLiteral("PATH")};
    QCommandLineOption demo{QStringLiteral("demo"),
                            QStringLiteral("Start the built-in simulated unit and use it.")};
    QCommandLineOption sheet{QStringLiteral("sheet"),
                             QStringLiteral("Write job sheets of FILE, --port or --demo to OUT "
                                            "as PDF without a window, then end."),
                             QStringLiteral("OUT")};
    QCommandLineOption job{QStringLiteral("job"),
                           QStringLiteral("With --sheet: only job N (1-14)."), QStringLiteral("N")};
    QCommandLineOption all{QStringLiteral("all"),
                           QStringLiteral("With --sheet: every job (the default).")};
    QCommandLineOption imperial{QStringLiteral("imperial"),
                                QStringLiteral("With --sheet: values in inch/min.")};
};

void SetUp(QCommandLineParser& parser, const Options& options) {
    QCoreApplication::setApplicationName(QStringLiteral("Z9Tool"));
    QCoreApplication::setApplicationVersion(QString::fromStdString(z9::qt::ProgramVersion()));
    parser.setApplicationDescription(QStringLiteral("Service tool for the Z9 welding control"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.port);
    parser.addOption(options.demo);
    for (const QCommandLineOption* option :
         {&options.sheet, &options.job, &options.all, &options.imperial}) {
        parser.addOption(*option);
    }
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

// --help, --help-all and --version printed here rather than by the parser: on Windows the
// parser puts them in a message box when the program has no console window, even where its
// output is redirected. --help-all is --help: the one option Qt adds to it is the QML
// debugger's, which this program has no use for. The exit status, or -1 for anything else.
int AnswerHelpOrVersion(QCommandLineParser& parser) {
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(parser.errorText()));
        return 1;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
    } else if (parser.isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
    } else {
        return -1;
    }
    std::fflush(stdout);
    return 0;
}

bool AsksForSheet(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sheet") == 0 || std::strncmp(argv[i], "--sheet=", 8) == 0) {
            return true;
        }
    }
    return false;
}

// Windows users set no LANG: there the language is the user's display language, unless one
// of the usual variables says otherwise.
void ChooseWindowsLanguage() {
#ifdef _WIN32
    if (qEnvironmentVariableIsEmpty("LC_ALL") && qEnvironmentVariableIsEmpty("LC_MESSAGES") &&
        qEnvironmentVariableIsEmpty("LANG")) {
        const bool german =
            QLocale::system().uiLanguages().value(0).startsWith(QStringLiteral("de"));
        z9::SetLanguage(german ? z9::Language::German : z9::Language::English);
    }
#endif
}

constexpr int ExitUsage = 2;

int Usage(const char* why) {
    std::fprintf(stderr, "z9tool: %s\n", why);
    return ExitUsage;
}

// --sheet: 0 written, 1 failed, 2 a bad command line.
int RunSheet(const QCommandLineParser& parser, const Options& options) {
    z9::qt::SheetRequest request;
    request.output = z9::qt::LocalPath(parser.value(options.sheet));
    request.metricDisplay = !parser.isSet(options.imperial);
    request.demo = parser.isSet(options.demo);
    request.port = parser.value(options.port).toStdString();
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        return Usage("--sheet takes one FILE");
    }
    request.file = files.isEmpty() ? std::string() : z9::qt::LocalPath(files.first());
    if (request.output.empty()) {
        return Usage("--sheet needs an output file");
    }
    if (int(!request.file.empty()) + int(request.demo) + int(parser.isSet(options.port)) != 1) {
        return Usage("--sheet needs one source: FILE, --port PATH or --demo");
    }
    if (parser.isSet(options.job)) {
        bool number = false;
        const int job = parser.value(options.job).toInt(&number);
        if (!number || job < 1 || job > z9::JobCount || parser.isSet(options.all)) {
            return Usage("--job takes a job number 1-14, and not with --all");
        }
        request.job = job;
    }
    std::string why;
    if (!z9::qt::RunSheetRequest(request, &why)) {
        std::fprintf(stderr, "z9tool: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    z9::qt::UseParentConsole();
    const Options options;
    if (MayAskForHelpOrVersion(argc, argv)) {
        // Prints and exits 0 for help and version, 1 for a bad command line; returns otherwise.
        const QCoreApplication parsing(argc, argv);
        QCommandLineParser parser;
        SetUp(parser, options);
        const int answered = AnswerHelpOrVersion(parser);
        if (answered >= 0) {
            return answered;
        }
        parser.process(parsing);
    }

    if (AsksForSheet(argc, argv)) {
        // Sheets need fonts but no screen: without a chosen platform, draw off-screen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        const QApplication app(argc, argv);
        QCommandLineParser parser;
        SetUp(parser, options);
        if (!parser.parse(QCoreApplication::arguments())) {
            return Usage(parser.errorText().toLocal8Bit().constData());
        }
        return RunSheet(parser, options);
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
    ChooseWindowsLanguage();
    z9::qt::UseQtTexts(z9::CurrentLanguage());
    QCommandLineParser parser;
    SetUp(parser, options);
    parser.process(app);
    // Asked to end (a kill, the session closing): a pass or a restore finishes the byte in
    // flight and records what reached the unit, then the program ends. The flag is looked at
    // from the event loop, which runs again once the operation has stopped.
    z9::StopOnSignals();
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, [] {
        if (z9::StopRequested()) {
            QCoreApplication::exit(0);
        }
    });
    stopWatch.start(200);

    std::unique_ptr<z9::qt::DemoUnit> demo;
    std::string port = z9::ExplicitPort(parser.value(options.port).toStdString());
    if (parser.isSet(options.demo)) {
        std::string error;
        demo = z9::qt::DemoUnit::Start(&error);
        if (!demo) {
            std::fprintf(stderr, "z9tool: cannot start the simulated unit: %s\n", error.c_str());
            return 1;
        }
    }

    // The port: --port (or Z9_PORT) for this run, else the one chosen in the connection dialog
    // last time, else the automatic search. The demo's unit has no port to choose.
    if (!demo) {
        const QString config =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        z9::qt::SetPortChoice(std::make_shared<z9::qt::PortChoice>(
            config.isEmpty() ? std::string()
                             : z9::qt::LocalPath(config + QStringLiteral("/Z9Tool/") +
                                                 QString::fromLatin1(z9::PortSettingsFileName)),
            port));
    }
    z9::qt::CMainFrame frame(
        demo ? z9::qt::ConnectAttempt(
                   [unit = demo.get()]() -> z9::qt::AttemptResult { return unit->Connect(1); })
             : z9::qt::CurrentPortChoice()->Attempt());
    // Every value written to a unit goes into the change record in the user's data folder.
    frame.Bench().SetChangeLog(std::make_shared<z9::ChangeLog>(z9::ChangeLogFolder(
        z9::qt::LocalPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)))));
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
                QTimer::singleShot(0, &frame,
                                   [&frame, path] { frame.Documents().OpenDocument(path); });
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
