// The main window on a file instead of a unit: open, edit, save, the unsaved-changes question,
// refused files, comparing, and sending a document to a unit. No port is opened for a file:
// the window reaches ports only through its connection attempt, which counts its calls.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>

#include "core/files/document_file.h"
#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/panel/job_diff.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/recording_asker.h"
#include "support/typing.h"
#include "support/window_rig.h"
#include "ui/app/cell_commands.h"
#include "ui/app/comparison_window.h"
#include "ui/app/document_commands.h"
#include "ui/app/history_commands.h"
#include "ui/app/main_frame.h"
#include "ui/app/unit_commands.h"

using namespace z9;
using namespace z9::qt;

namespace {

using test::Settle;

EepromImage SampleEeprom() {
    EepromImage image{};
    const auto& sample = sim::SampleImage();
    std::copy(sample.begin(), sample.end(), image.begin());
    return image;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Desk {
    QTemporaryDir dir;
    QString backup = dir.filePath("unit.z9b");
    QString jobFile = dir.filePath("stahl.z9j");
    sim::SimUnit unit{sim::SampleImage()};
    int attempts = 0;
    bool unitAvailable = false;  // whether an attempt finds the unit
    test::RecordingAsker asker;
    std::vector<QString>& messages = asker.messages;
    std::vector<Confirmation>& confirmations = asker.confirmations;
    QString& chosen = asker.chosen;
    int& slot = asker.slot;
    SaveChoice& saveAnswer = asker.saveAnswer;
    int& saveQuestions = asker.saveQuestions;
    std::unique_ptr<CMainFrame> frame;

    Desk() {
        const EepromImage image = SampleEeprom();
        WriteTaggedFile(backup.toStdString(), image.data(), image.size(), BackupFileTag);
        SaveJobFile(jobFile.toStdString(), JobOfImage(image, 1));
        // Another unit's jobs, so that a write changes something.
        for (std::size_t i = JobByteAddress(0, 0); i < unit.Memory().size(); ++i) {
            unit.Memory()[i] = unit.Memory()[i] ^ (i % 7 == 0 ? 1 : 0);
        }
        frame = test::FrameOn(unit, attempts, unitAvailable, asker, dir.filePath("auto"));
    }

    // Starts the program on `path`, as `z9tool FILE` does.
    void Open(const QString& path) {
        frame->Start(path);
        frame->show();
        Settle();
    }

    PanelModel& Model() { return frame->Panel()->Model(); }
    // Types `text` into the editor of the first editable row of `type` and presses Enter.
    bool Edit(int type, const char* text) {
        const int row = test::TypeInto(*frame, *frame->Panel(), type, text);
        Settle();
        return row >= 0;
    }
};

QString Title(const QString& name, bool modified) {
    return QStringLiteral("Z9Tool " Z9_VERSION " - ") + name +
           (modified ? QStringLiteral(" *") : QString());
}

}  // namespace

class DocumentTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // File > Recent Files must not touch the real settings.
        qputenv("XDG_CONFIG_HOME", configHome_.path().toLocal8Bit());
    }
    void init() { SetLanguage(Language::English); }

    // An edit changes exactly its bytes and the trailer's sum; no port is opened.
    void backupEditedAndSavedInPlace() {
        Desk desk;
        desk.Open(desk.backup);
        QVERIFY(desk.frame->Bench().IsDocument());
        QCOMPARE(desk.frame->Tabs()->count(), JobCount);
        QCOMPARE(desk.frame->windowTitle(), Title("unit.z9b", false));
        const QByteArray original = FileBytes(desk.backup);

        desk.frame->Tabs()->setCurrentIndex(2);
        Settle();
        const JobRecord before = desk.Model().Record();
        QVERIFY(desk.Edit(PT_WIRE_SPEED, "7.7"));
        QCOMPARE(desk.frame->windowTitle(), Title("unit.z9b", true));
        const JobRecord after = desk.Model().Record();
        QVERIFY(before != after);

        QTest::keySequence(desk.frame.get(), QKeySequence::Save);
        Settle();
        QCOMPARE(desk.frame->windowTitle(), Title("unit.z9b", false));
        const QByteArray saved = FileBytes(desk.backup);
        QCOMPARE(saved.size(), original.size());
        for (int i = 0; i < saved.size(); ++i) {
            const auto at = static_cast<std::size_t>(i);
            bool expected = false;
            if (i >= int(JobByteAddress(2, 0)) && i < int(JobByteAddress(3, 0))) {
                const auto offset = at - JobByteAddress(2, 0);
                expected = before[offset] != after[offset];
            } else if (i >= BackupFileLength + 8) {
                expected = saved[i] != original[i];  // the sum, checked below
            }
            QVERIFY2((saved[i] != original[i]) == expected, qPrintable(QString::number(i)));
        }
        EepromImage reread{};
        QVERIFY(
            ReadTaggedFile(desk.backup.toStdString(), reread.data(), reread.size(), BackupFileTag));
        QVERIFY(JobOfImage(reread, 2) == after);
        QCOMPARE(desk.attempts, 0);
        QCOMPARE(desk.frame->Documents().RecentFiles().value(0),
                 QFileInfo(desk.backup).absoluteFilePath());
    }

    // Looking at every job changes nothing: no question on closing.
    void viewingEveryJobLeavesTheDocumentUnchanged() {
        Desk desk;
        desk.Open(desk.backup);
        for (int tab = 0; tab < JobCount; ++tab) {
            desk.frame->Tabs()->setCurrentIndex(tab);
            Settle();
        }
        QVERIFY(!desk.frame->Bench().IsModified());
        QVERIFY(desk.frame->close());
        QCOMPARE(desk.saveQuestions, 0);
    }

    // The connection dialog's "Open file…" leaves it without a unit and asks for a file.
    void connectionDialogOffersToOpenAFile() {
        Desk desk;
        desk.chosen = desk.backup;
        QTimer::singleShot(200, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            auto* button = dialog->findChild<QPushButton*>(QStringLiteral("openFile"));
            QVERIFY(button != nullptr);
            button->click();
        });
        desk.frame->Start();
        Settle();
        QTRY_VERIFY(desk.frame->Bench().IsDocument());
        QCOMPARE(desk.frame->Bench().DocumentPath(), QFileInfo(desk.backup).absoluteFilePath());
        QCOMPARE(desk.frame->Tabs()->count(), JobCount);
        QVERIFY(desk.frame->Panel()->Model().RowCount() > 0);
    }

    // A job file: one tab with the job's name; saved unedited it is the same file.
    void jobFileRoundTripsByteForByte() {
        Desk desk;
        desk.Open(desk.jobFile);
        QCOMPARE(desk.frame->Tabs()->count(), 1);
        const JobRecord job = JobOfImage(SampleEeprom(), 1);
        QCOMPARE(desk.frame->Tabs()->tabText(0).toStdString(), JobName(job));
        const QByteArray original = FileBytes(desk.jobFile);
        QVERIFY(desk.frame->Documents().SaveDocument());
        QCOMPARE(FileBytes(desk.jobFile), original);
        QVERIFY(!desk.frame->Bench().IsModified());
        QCOMPARE(desk.attempts, 0);
    }

    // Closing with unsaved changes: Cancel keeps the window, Discard leaves the file, Save
    // writes it.
    void unsavedChangesAreAskedAbout() {
        for (const SaveChoice answer :
             {SaveChoice::Cancel, SaveChoice::Discard, SaveChoice::Save}) {
            Desk desk;
            desk.Open(desk.backup);
            const QByteArray original = FileBytes(desk.backup);
            QVERIFY(desk.Edit(PT_WIRE_SPEED, "6.1"));
            desk.saveAnswer = answer;
            const bool closed = desk.frame->close();
            QCOMPARE(desk.saveQuestions, 1);
            QCOMPARE(closed, answer != SaveChoice::Cancel);
            QCOMPARE(FileBytes(desk.backup) == original, answer != SaveChoice::Save);
            QCOMPARE(desk.attempts, 0);
        }
    }

    // The open document opened again with unsaved changes, and Save chosen: the window shows
    // what was just saved, unchanged, not the file as it was before.
    void reopeningWithSaveShowsWhatWasSaved() {
        Desk desk;
        desk.Open(desk.backup);
        QVERIFY(desk.Edit(PT_WIRE_SPEED, "6.1"));
        const JobRecord edited = desk.Model().Record();
        desk.saveAnswer = SaveChoice::Save;
        QVERIFY(desk.frame->Documents().OpenDocument(desk.backup));
        Settle();
        QCOMPARE(desk.saveQuestions, 1);
        QVERIFY(!desk.frame->Bench().IsModified());
        QVERIFY(desk.Model().Record() == edited);
    }

    // Edit > Save Z9 Job writes the shown job of a backup as a job file.
    void oneJobOfABackupSavedAsJobFile() {
        Desk desk;
        desk.Open(desk.backup);
        desk.frame->Tabs()->setCurrentIndex(5);
        Settle();
        desk.chosen = desk.dir.filePath("six.z9j");
        desk.frame->Units().SaveJob();
        JobRecord saved{};
        QVERIFY(LoadJobFile(desk.chosen.toStdString(), saved));
        QVERIFY(saved == JobOfImage(SampleEeprom(), 5));
        QVERIFY(!desk.frame->Bench().IsModified());
    }

    // A damaged, short, missing or foreign file opens nothing and says why; the document that
    // was open stays.
    void unusableFilesAreRefusedWithTheirCause() {
        Desk desk;
        desk.Open(desk.jobFile);
        QByteArray damaged = FileBytes(desk.backup);
        damaged[100] = char(damaged[100] ^ 0x40);
        QByteArray foreign = FileBytes(desk.backup);
        foreign[BackupFileLength] = 0;  // the tag
        const struct {
            const char* name;
            QByteArray bytes;
            const char* cause;
        } cases[] = {
            {"damaged.z9b", damaged, "damaged (wrong sum)"},
            {"short.z9j", QByteArray(100, 'x'), "too short for a Z9 file"},
            {"foreign.z9b", foreign, "not a job file"},
            {"missing.z9b", QByteArray(), "file not found"},
        };
        for (const auto& c : cases) {
            const QString path = desk.dir.filePath(c.name);
            if (!c.bytes.isEmpty()) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(c.bytes);
            }
            QVERIFY(!desk.frame->Documents().OpenDocument(path));
            QVERIFY2(desk.messages.back().contains(QString::fromUtf8(c.cause)),
                     qPrintable(desk.messages.back()));
            QVERIFY(desk.messages.back().contains("Nothing was opened"));
            QCOMPARE(desk.frame->Bench().DocumentPath(),
                     QFileInfo(desk.jobFile).absoluteFilePath());
        }
        QCOMPARE(desk.attempts, 0);
    }

    // A value cell's context menu, by a right click and by Shift+F10 on the cell edited last:
    // Edit opens its editor (not on a greyed cell), Copy Value puts the shown text on the
    // clipboard, Undo is there once the job has a step, Compare… is the comparison command.
    void cellMenuOffersTheCellsCommands() {
        Desk desk;
        desk.Open(desk.backup);
        QApplication::setActiveWindow(desk.frame.get());
        CDevezavoView& view = *desk.frame->Panel();
        auto* cells = desk.frame->findChild<CellCommands*>();
        QVERIFY(cells != nullptr);
        const auto rightClick = [&](int row) {
            const PixelRect r = view.Canvas().Geometry().RowRect(row);
            const QPoint centre =
                QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2) + view.PanelOrigin();
            QContextMenuEvent event(QContextMenuEvent::Mouse, centre,
                                    view.viewport()->mapToGlobal(centre));
            QCoreApplication::sendEvent(view.viewport(), &event);
            return cells->OpenMenu();
        };
        const auto action = [](QMenu* menu, const char* name) {
            return menu->findChild<QAction*>(QString::fromLatin1(name));
        };
        // As a click does: the menu closes, then the action runs.
        const auto choose = [&](QMenu* menu, const char* name) {
            QAction* chosen = action(menu, name);
            menu->close();
            // The offscreen platform gives the window no activation back after a pop-up.
            QApplication::setActiveWindow(desk.frame.get());
            chosen->trigger();
            Settle();
        };
        const auto states = [&](QMenu* menu) {
            QString s;
            for (const char* name : {"cellEdit", "cellCopy", "cellUndo", "cellCompare"}) {
                s += action(menu, name)->isEnabled() ? '1' : '0';
            }
            menu->close();
            Settle();
            return s;
        };
        const int speed = test::FindEditableRow(desk.Model(), PT_WIRE_SPEED);
        QVERIFY(speed >= 0);
        QMenu* menu = rightClick(speed);
        QVERIFY(menu != nullptr && menu->isVisible());
        QCOMPARE(action(menu, "cellEdit")->text(), QStringLiteral("&Edit"));
        QCOMPARE(action(menu, "cellCompare")->text(), QString::fromUtf8("Co&mpare\u2026"));
        QCOMPARE(states(menu), QStringLiteral("1101"));  // no step to undo yet

        choose(rightClick(speed), "cellEdit");
        QVERIFY(view.EditorOpen());
        QCOMPARE(view.EditRow(), speed);
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(field != nullptr);
        field->selectAll();
        QTest::keyClicks(field, "9.9");
        QTest::keyClick(field, Qt::Key_Return);
        Settle();
        QVERIFY(!view.EditorOpen());

        // From the keyboard: the cell edited last.
        QTest::keyClick(&view, Qt::Key_F10, Qt::ShiftModifier);
        menu = cells->OpenMenu();
        QVERIFY(menu != nullptr);
        QCOMPARE(states(menu), QStringLiteral("1111"));
        choose(rightClick(speed), "cellCopy");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("9.9"));
        choose(rightClick(speed), "cellUndo");
        QCOMPARE(desk.Model().Record(), JobOfImage(SampleEeprom(), 0));

        // A greyed cell can be copied, not edited.
        desk.Model().Record()[job::UserLevel] = 0;
        desk.Model().RunRules(true);
        int greyed = -1;
        for (int row = 0; row < desk.Model().RowCount() && greyed < 0; ++row) {
            if (desk.Model().Rows()[std::size_t(row)].type() == PT_GAS &&
                (desk.Model().RowState(row) & RowStateGreyed) != 0) {
                greyed = row;
            }
        }
        QVERIFY(greyed >= 0);
        QCOMPARE(states(rightClick(greyed)), QStringLiteral("0101"));

        // Compare… asks for the file to compare with.
        desk.chosen = desk.backup;
        choose(rightClick(speed), "cellCompare");
        QVERIFY(desk.frame->Comparison().Window() != nullptr &&
                desk.frame->Comparison().Window()->isVisible());
        desk.frame->Comparison().StopComparing();
    }

    // Compared with another backup: the differing values are marked and listed, and the list
    // follows an edit.
    void comparisonMarksAndListsTheDifferences() {
        Desk desk;
        // The other file: job 1 with two values changed through a panel model, as an edit would.
        EepromImage other = SampleEeprom();
        const QString otherPath = desk.dir.filePath("other.z9b");
        {
            desk.Open(desk.backup);
            QVERIFY(desk.Edit(PT_WIRE_SPEED, "9.9"));
            PutJob(other, 0, desk.Model().Record());
            QVERIFY(WriteTaggedFile(otherPath.toStdString(), other.data(), other.size(),
                                    BackupFileTag));
            desk.saveAnswer = SaveChoice::Discard;
            QVERIFY(desk.frame->Documents().OpenDocument(desk.backup));
            Settle();
        }
        desk.chosen = otherPath;
        desk.frame->Comparison().CompareWithFile();
        Settle();
        QVERIFY(desk.frame->Comparison().Window() != nullptr);
        const JobRecord mine = desk.Model().Record();
        const JobRecord theirs = JobOfImage(other, 0);
        const std::vector<JobDifference> expected = DiffJobs(mine, theirs, true);
        QVERIFY(!expected.empty());
        const QStringList lines = desk.frame->Comparison().ComparisonLines(false);
        QCOMPARE(lines.size(), int(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(lines[int(i)].toStdString(), FormatJobDifference(expected[i]));
        }
        for (int row = 0; row < desk.Model().RowCount(); ++row) {
            const bool shown = (desk.Model().RowState(row) & RowStateShown) != 0;
            const bool marked = (desk.Model().RowState(row) & RowStateModified) != 0;
            QCOMPARE(marked, shown && desk.Model().Differs(row, theirs));
        }
        // All jobs: only job 1 differs.
        const QStringList all = desk.frame->Comparison().ComparisonLines(true);
        QCOMPARE(all.value(0), QStringLiteral("Job 1:"));
        QCOMPARE(all.size(), int(expected.size()) + 1);
        // The same value typed here: the list empties.
        QVERIFY(desk.Edit(PT_WIRE_SPEED, "9.9"));
        QCOMPARE(desk.frame->Comparison().ComparisonLines(false), QStringList{"No differences."});
        desk.frame->Comparison().StopComparing();
        QCOMPARE(desk.frame->Comparison().ComparisonLines(false), QStringList{});
        QCOMPARE(desk.attempts, 0);
    }

    // The differences window beside the main window, inside the screen's free area: outer
    // rectangles worked by hand for a wide screen, a screen too narrow for it beside the main
    // window (docked at the right edge), a second screen, and a 1280 x 900 screen at a device-pixel
    // ratio of 2 (640 x 435 logical pixels free), where the main window fills the screen.
    void differencesWindowIsPlacedInsideTheFreeArea_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("work");
        QTest::addColumn<QRect>("placed");
        QTest::addColumn<QRect>("keepClear");
        const auto add = [](const char* name, QRect frame, QRect work, QRect placed,
                            QSize size = QSize(470, 390), QRect keepClear = QRect()) {
            QTest::newRow(name) << frame << size << work << placed << keepClear;
        };
        const QRect wide(0, 0, 1920, 1050);
        const QRect narrow(0, 0, 1280, 870);
        add("right of it", {550, 300, 820, 450}, wide, {1378, 300, 470, 390});
        add("right of it, slid up", {100, 800, 820, 450}, wide, {928, 660, 470, 390});
        add("left of it", {1000, 100, 820, 450}, wide, {522, 100, 470, 390});
        add("below it", {0, 0, 820, 450}, narrow, {0, 458, 470, 390});
        // Every corner covers 240 x 180 of it: the top right one.
        add("no room: docked top right", {230, 210, 820, 450}, narrow, {810, 0, 470, 390});
        // A cell just framed there: the next corner that covers as little.
        add("no room: docked clear of a cell", {230, 210, 820, 450}, narrow, {810, 480, 470, 390},
            QSize(470, 390), {900, 250, 40, 22});
        // Lower down the screen, the top right corner covers 240 x 80, the bottom one 240 x 230.
        add("no room: docked where it covers least", {230, 310, 820, 450}, narrow,
            {810, 0, 470, 390});
        add("no room, window high: docked bottom right", {230, 100, 820, 450}, narrow,
            {810, 480, 470, 390});
        add("second screen, below", {2000, 100, 820, 450}, {1920, 0, 1280, 1000},
            {2000, 558, 470, 390});
        const QRect ratio2(0, 0, 640, 435);
        add("ratio 2: docked", ratio2, ratio2, {170, 0, 470, 390});
        add("ratio 2: cut to the screen", ratio2, ratio2, ratio2, QSize(700, 500));
    }

    void differencesWindowIsPlacedInsideTheFreeArea() {
        QFETCH(QRect, frame);
        QFETCH(QSize, size);
        QFETCH(QRect, work);
        QFETCH(QRect, placed);
        QFETCH(QRect, keepClear);
        QCOMPARE(PlaceBeside(frame, size, work, keepClear), placed);
    }

    // Shown for a comparison: inside the screen's free area, whole; a double-click on a value's
    // line opens its job's tab and frames its cell.
    void differencesWindowJumpsToAValue() {
        Desk desk;
        EepromImage other = SampleEeprom();
        other[JobByteAddress(2, job::TextLine1)] = '#';  // job 3's name
        const QString otherPath = desk.dir.filePath("other.z9b");
        QVERIFY(
            WriteTaggedFile(otherPath.toStdString(), other.data(), other.size(), BackupFileTag));
        desk.Open(desk.backup);
        desk.chosen = otherPath;
        desk.frame->Comparison().CompareWithFile();
        Settle();
        auto* window = desk.frame->Comparison().Window();
        QVERIFY(window != nullptr && window->isVisible());
        const QRect work = desk.frame->screen()->availableGeometry();
        QVERIFY2(work.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())));

        window->findChild<QRadioButton*>("allJobs")->setChecked(true);
        Settle();
        auto* list = window->findChild<QListWidget*>("differences");
        QVERIFY(list != nullptr);
        const QList<QListWidgetItem*> found =
            list->findItems(QStringLiteral("  Job name: "), Qt::MatchStartsWith);
        QCOMPARE(found.size(), 1);
        QCOMPARE(list->item(list->row(found.front()) - 1)->text(), QStringLiteral("Job 3:"));
        const QRect line = list->visualItemRect(found.front());
        // As the window system delivers a double-click: the first click, then the second.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, line.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, line.center());
        Settle();
        QCOMPARE(desk.frame->Tabs()->currentIndex(), 2);
        QCOMPARE(desk.frame->Bench().Session().JobIndex(), 2);
        CDevezavoView& view = *desk.frame->Panel();
        QVERIFY(view.HoverRow() >= 0);
        const ParamRow& framed = view.Model().Rows()[std::size_t(view.HoverRow())];
        QCOMPARE(framed.type(), int(PT_TEXT));
        QCOMPARE(framed.off(), job::TextLine1);
        QVERIFY(view.findChild<QWidget*>("focusFrame") != nullptr);
        desk.frame->Comparison().StopComparing();
    }

    // A backup document into a unit: confirmed, then written and verified; a job into the
    // chosen slot the same way.
    void documentsAreWrittenToAUnitWithConfirmation() {
        Desk desk;
        desk.Open(desk.backup);
        QVERIFY(desk.Edit(PT_WIRE_SPEED, "8.4"));
        desk.unitAvailable = true;
        desk.frame->Units().WriteDocumentToUnit();
        Settle();
        QCOMPARE(desk.confirmations.size(), std::size_t{1});
        QVERIFY(desk.confirmations.back().text.startsWith("Restore Z9 S/N"));
        QVERIFY2(desk.messages.back().startsWith("Data loaded successfully"),
                 qPrintable(desk.messages.back()));
        EepromImage written{};
        std::copy(desk.unit.Memory().begin(), desk.unit.Memory().end(), written.begin());
        EepromImage document = SampleEeprom();
        PutJob(document, 0, desk.Model().Record());
        QVERIFY(written == document);
        // The automatic backup of what the unit held went to its folder.
        QVERIFY(!QDir(desk.dir.filePath("auto")).entryList(QDir::Files).isEmpty());

        // The shown job (job 3 of the document) into slot 9.
        desk.frame->Tabs()->setCurrentIndex(2);
        Settle();
        QVERIFY(desk.Edit(PT_WIRE_SPEED, "5.5"));
        desk.slot = 9;
        desk.frame->Units().WriteJobToUnit();
        Settle();
        QCOMPARE(desk.confirmations.size(), std::size_t{2});
        QVERIFY(desk.confirmations.back().text.startsWith("Job 9 "));
        // The window names no unit for a document: the question does.
        QCOMPARE(desk.confirmations.back().caption,
                 QString::asprintf("Load Z9 Job - Z9 S/N %04x", desk.unit.Identity().serial));
        QVERIFY2(desk.messages.back().contains("loaded and verified"),
                 qPrintable(desk.messages.back()));
        std::copy(desk.unit.Memory().begin(), desk.unit.Memory().end(), written.begin());
        QVERIFY(JobOfImage(written, 8) == desk.Model().Record());
        // The document itself is still the file's, with its edits unsaved.
        QVERIFY(desk.frame->Bench().IsModified());
    }

    // Undo in a document: the edit goes and with it the unsaved mark; redo brings both back.
    void undoInADocument() {
        Desk desk;
        desk.Open(desk.backup);
        QVERIFY(desk.Edit(PT_WIRE_SPEED, "6.3"));
        QVERIFY(desk.frame->Bench().IsModified());
        QTest::keySequence(desk.frame.get(), QKeySequence::Undo);
        Settle();
        QVERIFY(!desk.frame->Bench().IsModified());
        QCOMPARE(desk.frame->windowTitle(), Title("unit.z9b", false));
        desk.frame->History().Redo();
        Settle();
        QVERIFY(desk.frame->Bench().IsModified());
        QCOMPARE(desk.attempts, 0);
    }

    // Back to the unit: unsaved changes are asked about first; Cancel stays on the file.
    void connectingToAUnitLeavesTheDocument() {
        Desk desk;
        desk.Open(desk.jobFile);
        QVERIFY(desk.Edit(PT_WIRE_SPEED, "6.6"));
        desk.frame->Documents().ConnectToUnit();
        QCOMPARE(desk.saveQuestions, 1);
        QVERIFY(desk.frame->Bench().IsDocument());
        QCOMPARE(desk.attempts, 0);

        desk.saveAnswer = SaveChoice::Discard;
        desk.unitAvailable = true;
        desk.frame->Documents().ConnectToUnit();
        Settle();
        QVERIFY(!desk.frame->Bench().IsDocument());
        QCOMPARE(desk.frame->Tabs()->count(), JobCount);
        QVERIFY(desk.attempts >= 1);
        QVERIFY(desk.frame->Bench().Session().IsConnected());
        QCOMPARE(desk.frame->Bench().Session().Identity().serial, desk.unit.Identity().serial);
        QVERIFY(desk.Model().RowCount() > 0);
        QVERIFY(desk.frame->windowTitle().contains("S/N"));
    }

private:
    QTemporaryDir configHome_;
};

QTEST_MAIN(DocumentTest)
#include "document_test.moc"
