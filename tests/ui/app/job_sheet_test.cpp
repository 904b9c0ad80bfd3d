// Job sheets as a reader gets them: the PDF's pages, its searchable text (each job's name and
// every shown value as the core formats it), no page images, and the headless command.

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <QPrinter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>
#include <string>

#include "core/files/document_file.h"
#include "core/files/job_file.h"
#include "core/model/cp1252.h"
#include "core/model/panel_model.h"
#include "core/model/texts.h"
#include "core/panel/job_diff.h"
#include "core/panel/text_panel.h"
#include "core/sim/sample_image.h"
#include "support/recording_asker.h"
#include "ui/app/job_sheet.h"
#include "ui/app/main_frame.h"

using namespace z9;

namespace {

// Output of a poppler tool; fails the test when it cannot run.
QString Tool(const QString& program, const QStringList& arguments) {
    // A tool that never starts, runs past 60 seconds or ends with a non-zero code gives the marker
    // "<failed>" and a warning. The callers' own checks then fail: the marker has no "Pages:" line
    // and none of the texts looked for.
    QProcess process;
    process.start(program, arguments);
    // waitForFinished also returns false when the process could not be started, so a tool that is
    // not installed ends here too.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return QStringLiteral("<failed>");
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Runs of white space as one blank: the PDF's text breaks lines where the page does.
QString Simplified(const QString& text) {
    // replace works in place, hence the copy of the const argument.
    return QString(text).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

// The same number for -f and -l limits pdftotext to that page, counted from 1; the final "-" sends
// the text to standard output. White space comes back simplified, so texts compared with it have
// to be simplified as well.
QString PageText(const QString& pdf, int page) {
    const QString number = QString::number(page);
    return Simplified(Tool(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-f"), number, QStringLiteral("-l"), number, pdf, QStringLiteral("-")}));
}

// Reads the number from pdfinfo's "Pages:" line. Without such a line the result is -1, which no
// expected count equals.
int PageCount(const QString& pdf) {
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                              .match(Tool(QStringLiteral("pdfinfo"), {pdf}));
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

// Takes UTF-8, so text in the unit's code page has to go through Cp1252ToUtf8 first.
QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Builds the same document on each call, so a test can call it again for its expected values
// instead of passing the first one around. The document's image has to be at least as large as the
// sample copied into it.
DocumentFile SampleBackup() {
    DocumentFile document;
    const sim::Eeprom sample = sim::SampleImage();
    std::copy(sample.begin(), sample.end(), document.image.begin());
    return document;
}

// The name and every shown value of a job, as the core names and formats them.
QStringList ExpectedTexts(const JobRecord& job, bool metric) {
    PanelModel model;
    model.SetMetricDisplay(metric);
    // LoadRecord takes a pointer to a changeable record, so the const job is copied first.
    JobRecord record = job;
    model.LoadRecord(&record);
    QStringList texts{Utf8(EscapeControls(Cp1252ToUtf8(JobName(job))))};
    // names and model.Rows() are both indexed by the model's row number; the loop relies on the
    // two staying in step.
    const std::vector<RowName> names = RowNames(model);
    for (int row = 0; row < model.RowCount(); ++row) {
        const RowName& name = names[static_cast<std::size_t>(row)];
        const std::string value = PanelCellText(model, model.Rows()[static_cast<std::size_t>(row)]);
        // Rows without a label, hidden rows and rows without a value are not expected on the
        // sheet. An empty text would prove nothing anyway, as contains("") is true for any page.
        if (name.label.empty() || !model.IsVisible(row) || value.empty()) {
            continue;
        }
        // Label and value are separate entries, so the check does not depend on what the page puts
        // between them. Both are simplified in the same way as PageText's result.
        texts << Simplified(Utf8(name.label)) << Simplified(Utf8(value));
    }
    return texts;
}

// A copy of this process's environment without the variables that name a display or a Qt platform.
// The child would otherwise inherit the ones the test itself runs with.
QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}

// Returns the program's exit code, or -1 when it does not start, takes over two minutes or
// crashes. The tests expect 0, 1 or 2, so -1 never passes for a result.
int RunTool(const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(WithoutDisplay());
    process.start(QStringLiteral(Z9TOOL_PATH), arguments);
    // exitCode means something only after a normal exit, so the exit status is checked first.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return process.exitCode();
}

}  // namespace

// Tests reach the sheets by three ways: WriteJobSheetPdf called directly, the commands of a main
// window, and the program run as a child process. They then read the written file back with the
// poppler tools, which have to be installed. A slot ending in _data fills the rows for the slot of
// the same name.
class JobSheetTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each row, a failed one included. The language is a process-wide setting, so a
    // German row would otherwise carry over into the next test.
    void cleanup() { SetLanguage(Language::English); }

    void sampleBackup_data() {
        QTest::addColumn<bool>("german");
        QTest::addColumn<bool>("metric");
        // A word that has to stand on each page in the row's language.
        QTest::addColumn<QString>("heading");
        QTest::newRow("English, metric") << false << true << QStringLiteral("Value");
        QTest::newRow("German, metric") << true << true << QStringLiteral("Wert");
        QTest::newRow("English, imperial") << false << false << QStringLiteral("Value");
    }
    void sampleBackup() {
        QFETCH(bool, german);
        QFETCH(bool, metric);
        QFETCH(QString, heading);
        // Set before the sheet is written and before the expected texts are made, as both take
        // their wording from the current language.
        SetLanguage(german ? Language::German : Language::English);
        const DocumentFile backup = SampleBackup();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
        std::string why;
        // std::nullopt in place of a job number asks for the whole backup, which gives one page
        // per job. On failure `why` becomes the test's message.
        QVERIFY2(qt::WriteJobSheetPdf(pdf.toStdString(),
                                      qt::SheetOfDocument(backup, "sample.z9b", std::nullopt),
                                      metric, &why),
                 why.c_str());
        QCOMPARE(PageCount(pdf), JobCount);
        // Pages and jobs count from 1 here but JobOfImage counts from 0: page 3 is compared with
        // JobOfImage(image, 2).
        for (int job = 1; job <= JobCount; ++job) {
            const QString text = PageText(pdf, job);
            QVERIFY2(text.contains(QStringLiteral("sample.z9b")), qPrintable(text));
            QVERIFY2(text.contains(heading), qPrintable(text));
            const QString footer =
                QString::asprintf(LoadText(TextSheetPage).c_str(), job, JobCount);
            QVERIFY2(text.contains(footer), qPrintable(text));
            // Each text has to occur somewhere on the job's own page; order and position are not
            // checked. The expected values use the same unit of display as the sheet.
            for (const QString& expected :
                 ExpectedTexts(JobOfImage(backup.image, job - 1), metric)) {
                QVERIFY2(text.contains(expected),
                         qPrintable(QStringLiteral("job %1 lacks \"%2\"").arg(job).arg(expected)));
            }
        }
        // Vector drawing and real text: not a single image on any page.
        const QStringList images = Tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A pdfimages run that failed gives one line, "<failed>", and so is not mistaken for a
        // list without images.
        QCOMPARE(images.size(), 2);  // the list's two heading lines
    }

    // Paper stays light under a dark desktop palette: few dark pixels on the rendered page.
    void darkDesktopPrintsLight() {
        const QPalette saved = QApplication::palette();
        // The two colours are those for buttons and for the window background; the text colours
        // are set to white separately.
        QPalette dark(QColor(40, 40, 40), QColor(20, 20, 20));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Text, Qt::white);
        QApplication::setPalette(dark);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("dark.pdf"));
        const bool written = qt::WriteJobSheetPdf(
            pdf.toStdString(), qt::SheetOfDocument(SampleBackup(), "sample.z9b", 1), true);
        // Restored before the result is checked: a failing QVERIFY leaves the function at once,
        // and the dark palette would stay for the tests after it.
        QApplication::setPalette(saved);
        QVERIFY(written);
        // 30 dots per inch is enough for counting dark pixels. With -singlefile the picture is
        // named page.png, without a page number. The tool's output is not looked at, because a
        // missing picture fails the isNull check below.
        Tool(QStringLiteral("pdftoppm"),
             {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("30"),
              QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
        const QImage page(dir.filePath(QStringLiteral("page.png")));
        QVERIFY(!page.isNull());
        qint64 darkPixels = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                // A grey value under 96 of 255 counts as dark; the palette's backgrounds, 40 and
                // 20, would both fall below it.
                darkPixels += qGray(page.pixel(x, y)) < 96 ? 1 : 0;
            }
        }
        // Fewer than a tenth of the pixels may be dark: of a page of 250 by 350, or 87500 pixels,
        // at most 8749.
        QVERIFY2(darkPixels * 10 < qint64{page.width()} * page.height(),
                 qPrintable(QString::number(darkPixels)));
    }

    void headlessWithoutDisplay() {
        QTemporaryDir dir;
        const QString backup = dir.filePath(QStringLiteral("unit.z9b"));
        QVERIFY(SaveDocumentFile(backup.toStdString(), SampleBackup()));
        const QString pdf = dir.filePath(QStringLiteral("job3.pdf"));
        // The program runs as a child without any display variables and has to end with 0. Job 3
        // on the command line is index 2 for JobOfImage below.
        QCOMPARE(RunTool({QStringLiteral("--sheet"), pdf, QStringLiteral("--job"),
                          QStringLiteral("3"), QStringLiteral("--imperial"), backup}),
                 0);
        QCOMPARE(PageCount(pdf), 1);
        QVERIFY(PageText(pdf, 1).contains(
            Utf8(Cp1252ToUtf8(JobName(JobOfImage(SampleBackup().image, 2))))));
    }

    // The window's export of a job file: its one job, in the display unit chosen in the window.
    void desktopExportFollowsTheDisplayUnit() {
        QTemporaryDir dir;
        const QString jobFile = dir.filePath(QStringLiteral("stahl.z9j"));
        const JobRecord job = JobOfImage(SampleBackup().image, 1);
        QVERIFY(SaveJobFile(jobFile.toStdString(), job));
        const QString pdf = dir.filePath(QStringLiteral("stahl.pdf"));
        test::RecordingAsker asker;
        // The asker answers the question for a file name with this path, so no dialog opens.
        asker.chosen = pdf;
        // The connect function has no unit to give; the window works from the job file passed to
        // Start.
        qt::CMainFrame frame([]() -> qt::AttemptResult { return std::nullopt; }, &asker);
        frame.Start(jobFile);
        QVERIFY(frame.Bench().IsDocument());
        // Set before the export, so the expected texts are made with metric off as well.
        frame.SetMetricDisplay(false);
        frame.Sheets().ExportJobSheet();
        // Exactly one file question, and that one for saving a sheet.
        QCOMPARE(asker.fileChoices, std::vector<qt::FileChoice>{qt::FileChoice::SaveSheet});
        QCOMPARE(PageCount(pdf), 1);
        const QString text = PageText(pdf, 1);
        for (const QString& expected : ExpectedTexts(job, false)) {
            QVERIFY2(text.contains(expected), qPrintable(expected));
        }
        QVERIFY2(text.contains(QStringLiteral("stahl.z9j")), qPrintable(text));
    }

    // File > Print… of a backup through the print hook: the shown job or all 14, each page with
    // its job's name; nothing for a cancelled question or dialog; a failing printer is said.
    void printFromWindow_data() {
        QTest::addColumn<qt::SheetJobs>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("printable");
        QTest::addColumn<int>("pages");  // 0: nothing printed
        QTest::newRow("all jobs") << qt::SheetJobs::AllJobs << true << true << JobCount;
        QTest::newRow("this job") << qt::SheetJobs::ThisJob << true << true << 1;
        QTest::newRow("question cancelled") << qt::SheetJobs::Cancel << true << true << 0;
        QTest::newRow("dialog cancelled") << qt::SheetJobs::AllJobs << false << true << 0;
        QTest::newRow("printer fails") << qt::SheetJobs::ThisJob << true << false << 0;
    }
    void printFromWindow() {
        QFETCH(qt::SheetJobs, answer);
        QFETCH(bool, accepted);
        QFETCH(bool, printable);
        QFETCH(int, pages);
        QTemporaryDir dir;
        const QString backup = dir.filePath(QStringLiteral("unit.z9b"));
        QVERIFY(SaveDocumentFile(backup.toStdString(), SampleBackup()));
        // The folder "missing" is never created, so nothing can be written to that path.
        const QString pdf = printable ? dir.filePath(QStringLiteral("printed.pdf"))
                                      : dir.filePath(QStringLiteral("missing/printed.pdf"));
        test::RecordingAsker asker;
        qt::CMainFrame frame([]() -> qt::AttemptResult { return std::nullopt; }, &asker);
        // Both commands are off until Start has opened a file and are checked again after it.
        QVERIFY(!frame.Sheets().PrintAction()->isEnabled());  // no job shown yet
        QVERIFY(!frame.Sheets().ExportAction()->isEnabled());
        asker.sheetJobs = answer;
        asker.printTo = pdf;
        asker.printAccepted = accepted;
        // A reference, so it also shows the messages that arrive later.
        const std::vector<QString>& messages = asker.messages;
        frame.Start(backup);
        QVERIFY(frame.Sheets().PrintAction()->isEnabled());
        QVERIFY(frame.Sheets().ExportAction()->isEnabled());
        constexpr int shownJob = 4;
        // Tab index 3 is job 4. A job other than the first shows that "this job" follows the
        // selected tab.
        frame.Tabs()->setCurrentIndex(shownJob - 1);
        frame.Sheets().PrintJobSheets();
        const QString status = frame.statusBar()->currentMessage();
        // Without a printed page there is no file and no status text. A cancelled question or
        // dialog stays silent, while the failing printer gives exactly one message.
        if (pages == 0) {
            QVERIFY(!QFile::exists(pdf));
            QVERIFY2(status.isEmpty(), qPrintable(status));
            QCOMPARE(messages.size(), printable ? 0 : 1);
            return;
        }
        QVERIFY2(messages.empty(),
                 qPrintable(QStringList(messages.begin(), messages.end()).join('\n')));
        QCOMPARE(PageCount(pdf), pages);
        // One sheet and several have separate texts; only the second also takes the number of
        // pages, before the path.
        const QString expected =
            pages == 1
                ? QString::asprintf(LoadText(TextSheetPrintedOne).c_str(), qPrintable(pdf))
                : QString::asprintf(LoadText(TextSheetsPrinted).c_str(), pages, qPrintable(pdf));
        QCOMPARE(status, expected);
        for (int page = 1; page <= pages; ++page) {
            // A single page shows the selected job 4; with all jobs, page n is job n.
            const int job = pages == 1 ? shownJob : page;
            const QString name =
                Utf8(Cp1252ToUtf8(JobName(JobOfImage(SampleBackup().image, job - 1))));
            QVERIFY2(PageText(pdf, page).contains(name), qPrintable(name));
        }
    }

    void commandLineErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        // Wrong arguments end with 2, a source file that is missing with 1.
        QTest::addColumn<int>("exitCode");
        // A relative name: it lands in the folder that commandLineErrors makes current, where the
        // test then looks for it.
        const QString out = QStringLiteral("out.pdf");
        QTest::newRow("no source") << QStringList{QStringLiteral("--sheet"), out} << 2;
        QTest::newRow("two sources")
            << QStringList{QStringLiteral("--sheet"), out, QStringLiteral("--demo"),
                           QStringLiteral("x.z9b")}
            << 2;
        // 15 is the first number past the 14 jobs. x.z9b does not exist either, yet the code is 2
        // and not 1: the arguments are judged ahead of the file.
        QTest::newRow("job 15") << QStringList{QStringLiteral("--sheet"), out,
                                               QStringLiteral("--job"), QStringLiteral("15"),
                                               QStringLiteral("x.z9b")}
                                << 2;
        QTest::newRow("job and all")
            << QStringList{QStringLiteral("--sheet"), out,
                           QStringLiteral("--job"),   QStringLiteral("2"),
                           QStringLiteral("--all"),   QStringLiteral("x.z9b")}
            << 2;
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--sheet"), out, QStringLiteral("--bogus"),
                           QStringLiteral("x.z9b")}
            << 2;
        QTest::newRow("missing file")
            << QStringList{QStringLiteral("--sheet"), out, QStringLiteral("missing.z9b")} << 1;
    }
    void commandLineErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        // The child inherits the current folder, so its relative paths refer to this new, empty
        // one.
        QDir::setCurrent(dir.path());
        QCOMPARE(RunTool(arguments), exitCode);
        // A refused command leaves no output file behind.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.pdf"))));
    }
};

// Supplies main and the QApplication that the window and palette tests need. The .moc file is
// included because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(JobSheetTest)
#include "job_sheet_test.moc"
