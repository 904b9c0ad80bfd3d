// The job overview and Find of the main window against the in-process simulated unit: the
// overview's one read, opening a slot from it, a write-back refreshing its line, the find
// marks on the panel, stepping and opening a match, the matches of all jobs, a document's
// overview without any read.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>

#include "core/files/tagged_file.h"
#include "core/model/texts.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/recording_asker.h"
#include "support/window_rig.h"
#include "ui/app/find_window.h"
#include "ui/app/main_frame.h"
#include "ui/app/overview_commands.h"
#include "ui/app/overview_window.h"

using namespace z9;
using namespace z9::qt;

namespace {

using Log = std::vector<std::string>;
using test::Settle;

Log Reads(int first, int last) {
    Log lines;
    for (int page = first; page <= last; ++page) {
        lines.push_back("RDEP " + std::to_string(page));
    }
    return lines;
}

// The main window on the sample unit, its commands logged; or, with a file, on that document
// with no unit to be found.
struct Desk {
    sim::SimUnit unit{sim::SampleImage()};
    Log log;
    int attempts = 0;
    bool unitAvailable = true;
    test::RecordingAsker asker;
    QTemporaryDir dir;
    std::unique_ptr<CMainFrame> frame;

    explicit Desk(const QString& document = {}) {
        unit.OnCommand([this](const std::string& line) { log.push_back(line); });
        frame = test::FrameOn(unit, attempts, unitAvailable, asker, dir.filePath("auto"));
        frame->Start(document);
        frame->show();
        Settle();
        log.clear();
    }

    OverviewCommands& Commands() { return frame->Overview(); }
    QTreeWidget& List() { return *Commands().Overview().List(); }
    QString Cell(int job, int column) {
        const QTreeWidgetItem* item = List().topLevelItem(job);
        return item != nullptr ? item->text(column) : QString();
    }
    // Types `text` into the find window's field, key by key.
    void Find(const char* text) {
        Commands().ShowFind();
        QLineEdit* field = Commands().Finder().Field();
        field->clear();
        QTest::keyClicks(field, QString::fromUtf8(text));
        Settle();
    }
};

}  // namespace

class OverviewTest : public QObject {
    Q_OBJECT

private slots:
    void init() { SetLanguage(Language::English); }

    // The overview is read with a backup's reads, nothing else; its lines are the sample's
    // jobs (job 3: bytes 176.. "CrNi 1.0 I-Puls", process 0 I-Puls, gas "Ar+O2"); the tabs
    // then name their jobs.
    void OverviewIsOneBackupRead() {
        Desk desk;
        desk.Commands().ShowOverview();
        Settle();
        QCOMPARE(desk.log, Reads(0, 15));
        QCOMPARE(desk.List().topLevelItemCount(), JobCount);
        QCOMPARE(desk.Cell(2, 1), QStringLiteral("CrNi 1.0 I-Puls"));
        QCOMPARE(desk.Cell(2, 2), QStringLiteral("I-Puls"));
        QCOMPARE(desk.Cell(2, 4), QStringLiteral("Ar+O2"));
        QCOMPARE(desk.frame->Tabs()->tabToolTip(2), QStringLiteral("CrNi 1.0 I-Puls"));
        QCOMPARE(desk.frame->Tabs()->tabText(2), QStringLiteral("Job3"));
        // Shown again: nothing more is read.
        desk.log.clear();
        desk.Commands().ShowOverview();
        QCOMPARE(desk.log, Log{});
    }

    // A double-click on job 5's line shows job 5 (its page read: page 6); Enter on job 9's too.
    void DoubleClickAndEnterOpenTheSlot() {
        Desk desk;
        desk.Commands().ShowOverview();
        Settle();
        desk.log.clear();
        QTreeWidget& list = desk.List();
        const QRect line = list.visualItemRect(list.topLevelItem(4));
        // A double-click's first click, then the second.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, line.center());
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, line.center());
        Settle();
        QCOMPARE(desk.frame->Tabs()->currentIndex(), 4);
        QCOMPARE(desk.frame->Bench().Session().JobIndex(), 4);
        QCOMPARE(desk.log, Log{"RDEP 6"});
        list.setCurrentItem(list.topLevelItem(8));
        QTest::keyClick(list.viewport(), Qt::Key_Return);
        Settle();
        QCOMPARE(desk.frame->Tabs()->currentIndex(), 8);
        // The context menu's Open, and what other commands add there, act on the line chosen.
        auto* extra = new QAction(QStringLiteral("extra"), desk.frame.get());
        desk.Commands().AddSlotAction(extra);
        QVERIFY(desk.Commands().Overview().ContextMenu()->actions().contains(extra));
        list.setCurrentItem(list.topLevelItem(1));
        QCOMPARE(desk.Commands().SelectedSlot(), 1);
        desk.Commands().Overview().OpenAction()->trigger();
        Settle();
        QCOMPARE(desk.frame->Tabs()->currentIndex(), 1);
    }

    // The unit is replaced by another (its S/N, its first job's name) while the overview is
    // open: once the tab shows the new unit's job, the overview reads and shows its jobs.
    void AnotherUnitIsReadAgain() {
        Desk desk;
        desk.Commands().ShowOverview();
        Settle();
        desk.unit.SetIdentity({24, 0x0B00, UnitKind});
        std::copy_n("Other unit          ", job::TextLineLength,
                    desk.unit.Memory().begin() + JobByteAddress(0, job::TextLine1));
        // The next two answers are lost: the tab's read fails and the unit is looked for again.
        int drops = 2;
        sim::Faults faults;
        faults.spareIdentify = true;
        faults.choose = [&drops](unsigned) {
            sim::CommandFaults fault;
            fault.drop = drops > 0;
            drops -= fault.drop ? 1 : 0;
            return fault;
        };
        desk.unit.SetFaults(faults);
        desk.log.clear();
        desk.frame->Tabs()->setCurrentIndex(1);
        QTRY_COMPARE(desk.Cell(0, 1), QStringLiteral("Other unit"));
        QCOMPARE(std::count(desk.log.begin(), desk.log.end(), "RDEP 15"), 1);
    }

    // A renamed job reaches the unit through the pass; its line follows from the pass's own
    // confirming read (page 2 read twice, bytes written, nothing else).
    void WriteBackRefreshesTheLine() {
        Desk desk;
        desk.Commands().ShowOverview();
        Settle();
        desk.log.clear();
        PanelModel* model = desk.frame->Bench().Session().Panel();
        QVERIFY(model != nullptr);
        WriteFixedText(model->Record(), job::TextLine1, job::TextLineLength, "Stahl 1.0 NEU");
        desk.frame->WriteBackJob();
        Settle();
        QCOMPARE(desk.Cell(0, 1), QStringLiteral("Stahl 1.0 NEU"));
        QCOMPARE(std::count(desk.log.begin(), desk.log.end(), "RDEP 2"), 2);
        QCOMPARE(static_cast<int>(
                     std::count_if(desk.log.begin(), desk.log.end(),
                                   [](const std::string& l) { return l.starts_with("RDEP"); })),
                 2);
        QCOMPARE(desk.frame->Tabs()->tabToolTip(0), QStringLiteral("Stahl 1.0 NEU"));
    }

    // "wire feed" frames job 1's three wire feed cells (Start, P2, P7); Enter moves to the
    // second, Shift+Enter back, Alt+Enter opens the current one's editor.
    void FindMarksStepsAndOpens() {
        Desk desk;
        desk.Find("wire feed");
        CDevezavoView& view = *desk.frame->Panel();
        const std::vector<int> marks = view.FindMarks();
        QCOMPARE(static_cast<int>(marks.size()), 3);
        const std::vector<RowName> names = RowNames(view.Model());
        QCOMPARE(QString::fromStdString(names[static_cast<std::size_t>(marks[1])].Text()),
                 QStringLiteral("Wire feed 1 [P2]"));
        QCOMPARE(view.CurrentFindMark(), marks[0]);
        // Framed in orange just outside the cell, 3 pixels for the current match.
        desk.frame->Panel()->viewport()->repaint();
        const QImage shown = view.viewport()->grab().toImage();
        const PixelRect cell = view.Canvas().Geometry().RowRect(marks[0]);
        const QPoint origin = view.PanelOrigin();
        const int middle = origin.y() + (cell.top + cell.bottom) / 2;
        QCOMPARE(shown.pixelColor(origin.x() + cell.left - 2, middle), QColor(255, 128, 0));
        QCOMPARE(shown.pixelColor(origin.x() + cell.left - 3, middle), QColor(255, 128, 0));
        QLineEdit* field = desk.Commands().Finder().Field();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(view.CurrentFindMark(), marks[1]);
        QCOMPARE(desk.Commands().Finder().Position()->text(), QStringLiteral("2 of 3"));
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(view.CurrentFindMark(), marks[0]);
        QTest::keyClick(field, Qt::Key_Return, Qt::AltModifier);
        Settle();
        QVERIFY(view.EditorOpen());
        QCOMPARE(view.EditRow(), marks[0]);
        view.EndEdit();
        // A German label finds the same cells in an English panel.
        desk.Find("drahtvorschub");
        QCOMPARE(view.FindMarks(), marks);
        desk.Find("no such value");
        QVERIFY(view.FindMarks().empty());
        QCOMPARE(desk.Commands().Finder().Position()->text(), QStringLiteral("No match"));
        // Closed, the find window takes its marks along; F3 brings both back.
        desk.Find("wire feed");
        desk.Commands().Finder().close();
        QVERIFY(view.FindMarks().empty());
        desk.Commands().Step(1);
        QCOMPARE(view.FindMarks(), marks);
    }

    // "In all jobs" with gas "Ar>9%CO2": jobs 1 and 9; choosing job 9's line shows job 9 with
    // its gas cell the current match.
    void FindInAllJobsOpensTheResult() {
        Desk desk;
        desk.Find("Ar>9%CO2");
        desk.Commands().Finder().AllJobsBox()->setChecked(true);
        Settle();
        QTreeWidget* results = desk.Commands().Finder().Results();
        QCOMPARE(results->topLevelItemCount(), 2);
        QCOMPARE(results->topLevelItem(0)->text(0), QStringLiteral("1"));
        QCOMPARE(results->topLevelItem(1)->text(0), QStringLiteral("9"));
        QCOMPARE(results->topLevelItem(1)->text(1), QStringLiteral("Gas"));
        emit results->itemActivated(results->topLevelItem(1), 0);
        Settle();
        QCOMPARE(desk.frame->Tabs()->currentIndex(), 8);
        CDevezavoView& view = *desk.frame->Panel();
        QCOMPARE(view.FindMarks().size(), std::size_t{1});
        const std::vector<RowName> names = RowNames(view.Model());
        QCOMPARE(names[static_cast<std::size_t>(view.CurrentFindMark())].Text(),
                 std::string("Gas"));
        // "gas" in job 2: Gas, Gas pre flow, Gas past flow; the third chosen is the current one.
        desk.Commands().Finder().Field()->setText(QStringLiteral("gas"));
        Settle();
        const QList<QTreeWidgetItem*> job2 =
            results->findItems(QStringLiteral("2"), Qt::MatchExactly, 0);
        QCOMPARE(job2.size(), 3);
        QCOMPARE(job2[2]->text(1), QStringLiteral("Gas past flow"));
        emit results->itemActivated(job2[2], 0);
        Settle();
        QCOMPARE(desk.frame->Tabs()->currentIndex(), 1);
        QCOMPARE(view.FindMarks().size(), std::size_t{3});
        QCOMPARE(RowNames(view.Model())[static_cast<std::size_t>(view.CurrentFindMark())].Text(),
                 std::string("Gas past flow"));
    }

    // A backup opened as a document: its slots without any unit, nothing read.
    void DocumentOverviewReadsNothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath("sample.z9b");
        const sim::Eeprom image = sim::SampleImage();
        QVERIFY(WriteTaggedFile(path.toStdString(), image.data(), image.size(), BackupFileTag));
        Desk desk(path);
        desk.unitAvailable = false;
        const int attempts = desk.attempts;
        desk.Commands().ShowOverview();
        Settle();
        QCOMPARE(desk.attempts, attempts);
        QCOMPARE(desk.List().topLevelItemCount(), JobCount);
        QCOMPARE(desk.Cell(13, 1), QStringLiteral("WIG DC Kaltdraht"));
        QCOMPARE(desk.Cell(13, 6), QStringLiteral("1.5 m/min"));
    }
};

QTEST_MAIN(OverviewTest)
#include "overview_test.moc"
