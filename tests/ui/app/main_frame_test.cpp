// The main window against the in-process simulated unit: start-up, tabs, write-back, display
// units, job files, backup and restore, a swapped unit, a second instance, German texts.

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <deque>

#include "core/files/auto_backup.h"
#include "core/files/file_system.h"
#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "core/files/unit_backups.h"
#include "core/link/serial_port.h"
#include "core/model/cp1252.h"
#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/panel/job_diff.h"
#include "core/session/change_log.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/recording_asker.h"
#include "support/typing.h"
#include "support/window_rig.h"
#include "ui/app/changes_window.h"
#include "ui/app/history_commands.h"
#include "ui/app/last_folders.h"
#include "ui/app/main_frame.h"
#include "ui/app/pass_scheduler.h"
#include "ui/app/restore_dialog.h"
#include "ui/app/single_instance.h"
#include "ui/app/status_line.h"
#include "ui/app/unit_backups_window.h"
#include "ui/app/unit_commands.h"

using namespace z9;
using namespace z9::qt;

namespace {

using Log = std::vector<std::string>;

// A simulated port that can be pulled like a cable: from then on every write fails.
class PullablePort final : public BytePort {
public:
    explicit PullablePort(sim::SimUnit& unit) : inner_(unit) {}
    long Write(const std::uint8_t* data, std::size_t count) override {
        return pulled_ ? -1 : inner_.Write(data, count);
    }
    long Read(std::uint8_t* data, std::size_t count) override { return inner_.Read(data, count); }
    void DiscardInput() override { inner_.DiscardInput(); }
    TickSource& Ticks() { return inner_.Ticks(); }
    void Pull() { pulled_ = true; }

private:
    sim::SimulatedPort inner_;
    bool pulled_ = false;
};

QString NameOf(const JobRecord& record) {
    return QString::fromStdString(Cp1252ToUtf8(JobName(record)));
}

JobRecord Page(const sim::SimUnit& unit, int page) {
    JobRecord record{};
    std::copy_n(unit.Memory().begin() + page * PageSize, PageSize, record.begin());
    return record;
}

using test::Settle;

// Unit A (connected first) and unit B (another serial number, A's jobs in reverse order).
// The connection dialog's attempts connect the units queued in `next`, else A.
struct Bench {
    sim::SimUnit a{sim::SampleImage()};
    sim::SimUnit b{sim::SampleImage()};
    Log log;
    std::deque<sim::SimUnit*> next;
    PullablePort* port = nullptr;
    test::RecordingAsker asker;
    std::vector<QString>& messages = asker.messages;
    QString& chosen = asker.chosen;
    std::vector<Confirmation>& confirmations = asker.confirmations;
    bool& answer = asker.answer;  // the confirmations' answer
    bool refuse = false;          // no unit answers the connection dialog
    int& optionAnswer = asker.optionAnswer;
    QTemporaryDir autoBackups;
    std::unique_ptr<CMainFrame> frame;

    explicit Bench(bool demo = false) {
        b.SetIdentity({24, 0x0B00, UnitKind});
        for (int job = 0; job < JobCount; ++job) {
            std::copy_n(a.Memory().begin() + (JobCount - 1 - job + FirstJobPage) * PageSize,
                        PageSize, b.Memory().begin() + (job + FirstJobPage) * PageSize);
        }
        a.OnCommand([this](const std::string& line) { log.push_back("A " + line); });
        b.OnCommand([this](const std::string& line) { log.push_back("B " + line); });
        frame = std::make_unique<CMainFrame>([this] { return Attach(); }, &asker);
        asker.owner = frame.get();
        frame->Bench().SetAutoBackupFolder(autoBackups.path());
        frame->SetDemo(demo);
        frame->Start();
        Settle();
        log.clear();
    }

    std::optional<Connection> Attach() {
        if (refuse) {
            return std::nullopt;
        }
        sim::SimUnit* unit = &a;
        if (!next.empty()) {
            unit = next.front();
            next.pop_front();
        }
        auto owned = std::make_unique<PullablePort>(*unit);
        port = owned.get();
        Connection connection;
        connection.identity = unit->Identity();
        connection.ticks = &owned->Ticks();
        connection.port = std::move(owned);
        return connection;
    }

    CDevezavoView& View() { return *frame->Panel(); }
    PanelModel& Model() { return View().Model(); }
    int FindEditable(int type) { return test::FindEditableRow(Model(), type); }
    // Types `text` into the editor of the first editable row of `type` and presses Enter.
    int Edit(int type, const char* text) {
        const int row = test::TypeInto(*frame, View(), type, text);
        Settle();
        return row;
    }
    // Opens the editor of the first editable row of `type` and types `text` over its value,
    // without Enter: the editor stays open.
    bool TypeWithoutEnter(int type, const char* text) {
        const int row = FindEditable(type);
        if (row < 0 || !View().BeginEdit(row) || QApplication::focusWidget() == nullptr) {
            return false;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text));
        return true;
    }
    // The backup file last chosen holds exactly the unit's EEPROM.
    bool ChosenBackupIs(const sim::SimUnit& unit) const {
        sim::Eeprom image{};
        return ReadTaggedFile(chosen.toStdString(), image.data(), image.size(), BackupFileTag) &&
               image == unit.Memory();
    }
    // The last message begins with `verdict`; a failure prints the whole message.
    bool LastSaid(const char* verdict) const {
        const QString expected = QString::fromUtf8(verdict);
        if (!messages.empty() && messages.back().startsWith(expected)) {
            return true;
        }
        qWarning("expected a message starting with \"%s\", last was \"%s\"", verdict,
                 messages.empty() ? "(none)" : qPrintable(messages.back()));
        return false;
    }
    int Writes() const {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& l) {
            return l.find("WREE") != std::string::npos;
        }));
    }
};

}  // namespace

class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Settings (the zoom, recent files) start empty at every run, whatever a run before
        // left behind.
        qputenv("XDG_CONFIG_HOME", configHome_.path().toLocal8Bit());
    }
    void init() { SetLanguage(Language::English); }

    void startUpConnectsAndShowsJob1() {
        Bench bench;
        QCOMPARE(bench.frame->windowTitle().toStdString(), ConnectedTitle(bench.a.Identity()));
        // The version is the build's (the CMake project version), not a number typed here.
        QVERIFY(bench.frame->windowTitle().startsWith("Z9Tool " Z9_VERSION " - Z9 S/N "));
        QCOMPARE(bench.frame->Tabs()->count(), JobCount);
        QCOMPARE(bench.frame->Tabs()->tabText(13), QStringLiteral("Job14"));
        QCOMPARE(JobName(bench.Model().Record()), JobName(Page(bench.a, FirstJobPage)));
        QCOMPARE(bench.frame->Tabs()->focusPolicy(), Qt::NoFocus);
    }

    void selectingATabReadsItsPage() {
        Bench bench;
        bench.frame->Tabs()->setCurrentIndex(4);
        Settle();
        // Nothing was edited, so the old job's last pass sends nothing; job 5 is read from page 6.
        QCOMPARE(bench.log, (Log{"A RDEP 6"}));
        QCOMPARE(bench.Model().ProcessCode(), int(Page(bench.a, 6)[job::ProcessCode]));
        QCOMPARE(bench.frame->Bench().Session().JobIndex(), 4);
    }

    // One typed value: one pass, one page read and exactly the bytes that changed.
    void editWritesExactlyTheChangedBytes() {
        Bench bench;
        bench.frame->Tabs()->setCurrentIndex(3);
        Settle();
        bench.log.clear();
        const JobRecord before = Page(bench.a, 5);
        const int row = bench.Edit(PT_WIRE_SPEED, "7.7");
        QVERIFY(row >= 0);
        const JobRecord after = Page(bench.a, 5);
        QVERIFY(after == bench.Model().Record());
        int differing = 0;
        for (int i = 0; i < PageSize; ++i) {
            differing += before[static_cast<std::size_t>(i)] != after[static_cast<std::size_t>(i)];
        }
        QVERIFY(differing >= 1);
        QCOMPARE(bench.log.front(), std::string("A RDEP 5"));
        // The pass's read and the read that confirms what was written.
        QCOMPARE(std::count(bench.log.begin(), bench.log.end(), "A RDEP 5"), 2);
        QCOMPARE(bench.log.back(), std::string("A RDEP 5"));
        QCOMPARE(bench.Writes(), differing);
        QCOMPARE(int(after[static_cast<std::size_t>(
                     bench.Model().Rows()[static_cast<std::size_t>(row)].off())]),
                 77);
    }

    void imperialReReadsTheJob() {
        Bench bench;
        QVERIFY(bench.frame->MetricAction()->isChecked());
        bench.frame->ImperialAction()->trigger();
        Settle();
        QVERIFY(bench.frame->ImperialAction()->isChecked());
        QVERIFY(!bench.frame->MetricAction()->isChecked());
        QVERIFY(!bench.Model().MetricDisplay());
        // The job is in memory: formatted again, nothing read and nothing written.
        QCOMPARE(bench.log, Log{});
    }

    void saveAndLoadAJobFile() {
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("job1.z9j");
        bench.frame->Units().SaveJob();
        QVERIFY(bench.LastSaid("Data saved successfully"));
        JobRecord saved{};
        QVERIFY(LoadJobFile(bench.chosen.toStdString(), saved));
        QVERIFY(saved == bench.Model().Record());

        // Into Job2: written to the unit at once.
        bench.frame->Tabs()->setCurrentIndex(1);
        Settle();
        bench.log.clear();
        bench.frame->Units().LoadJob();
        QVERIFY(bench.LastSaid("Data loaded successfully"));
        QVERIFY(Page(bench.a, 3) == bench.Model().Record());
        QVERIFY(bench.Writes() > 0);

        // A backup offered as a job is refused and nothing is written.
        bench.log.clear();
        bench.chosen = dir.filePath("unit.z9b");
        std::array<std::uint8_t, EepromSize> image{};
        QVERIFY(
            WriteTaggedFile(bench.chosen.toStdString(), image.data(), image.size(), BackupFileTag));
        bench.frame->Units().LoadJob();
        QVERIFY(bench.LastSaid("Loading the data failed"));
        QCOMPARE(bench.Writes(), 0);
    }

    void backupAndRestore() {
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("Z9.z9b");
        bench.frame->Units().BackupUnit();
        QVERIFY(bench.LastSaid("Data saved successfully"));
        QVERIFY(bench.ChosenBackupIs(bench.a));

        // The unit changes; the restore brings it back and the tab is read again.
        bench.a.Memory()[100] ^= 0xFF;
        bench.a.Memory()[FirstJobPage * PageSize + 200] ^= 0x0F;
        bench.log.clear();
        bench.frame->Units().RestoreUnit();
        QVERIFY(bench.LastSaid("Data loaded successfully"));
        QVERIFY(bench.ChosenBackupIs(bench.a));  // the unit is the file again
        QCOMPARE(bench.Writes(), 2);
        // The tab shows the job as the verifying read found it: no read after it.
        QCOMPARE(bench.log.back(), std::string("A RDEP 15"));
        QVERIFY(bench.Model().Record() == Page(bench.a, FirstJobPage));
        QVERIFY(bench.frame->isEnabled());
    }

    // A unit that confirms writes it does not keep: the load is reported failed, and a live
    // edit it did not keep says so with the count, instead of looking done.
    void unkeptWritesAreReportedNotDone() {
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("job1.z9j");
        bench.frame->Units().SaveJob();
        bench.frame->Tabs()->setCurrentIndex(1);
        Settle();
        sim::Faults forgetful;
        forgetful.forgetEvery = 4;
        bench.a.SetFaults(forgetful);
        bench.frame->Units().LoadJob();
        QVERIFY(bench.LastSaid("Loading the data failed"));
        QVERIFY(Page(bench.a, 3) != bench.Model().Record());

        sim::Faults keepsNothing;
        keepsNothing.forgetEvery = 1;
        bench.a.SetFaults(keepsNothing);
        const std::size_t before = bench.messages.size();
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "9.1") >= 0);
        QCOMPARE(bench.messages.size(), before + 1);
        // The count is what the unit lacks: the edit's byte and the bytes the load left out.
        const JobRecord onUnit = Page(bench.a, 3);
        int lacking = 0;
        for (std::size_t i = 0; i < onUnit.size(); ++i) {
            lacking += onUnit[i] != bench.Model().Record()[i] ? 1 : 0;
        }
        QVERIFY(lacking > 1);
        QVERIFY2(bench.messages.back().startsWith(
                     QStringLiteral("The Z9 did not keep %1 bytes of this job").arg(lacking)),
                 qPrintable(bench.messages.back()));
    }

    // Load: the confirmation names both jobs, the file and every differing value. Cancel
    // writes nothing and says nothing; Load writes, verifies and says how much.
    void loadAsksFirstAndCancelWritesNothing() {
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("alu.z9j");
        JobRecord file = Page(bench.a, 3);
        file[job::GasPreFlow] = static_cast<std::uint8_t>(file[job::GasPreFlow] + 3);
        file[176] = 'Q';  // the name
        QVERIFY(SaveJobFile(bench.chosen.toStdString(), file));
        bench.frame->Tabs()->setCurrentIndex(1);
        Settle();
        const JobRecord before = Page(bench.a, 3);
        const std::vector<JobDifference> differences = DiffJobs(before, file, true);
        QVERIFY(differences.size() > 1);
        bench.answer = false;
        bench.log.clear();
        const std::size_t messages = bench.messages.size();
        bench.frame->Units().LoadJob();
        QCOMPARE(bench.confirmations.size(), std::size_t{1});
        const Confirmation asked = bench.confirmations.back();
        QCOMPARE(asked.text, QStringLiteral("Job 2 \"%1\" will be replaced by \"%2\" from alu.z9j: "
                                            "%3 values differ.")
                                 .arg(NameOf(before), NameOf(file))
                                 .arg(differences.size()));
        QCOMPARE(asked.list.size(), int(differences.size()));
        QCOMPARE(asked.list.front(), QString::fromStdString(FormatJobDifference(differences[0])));
        QCOMPARE(asked.accept, QStringLiteral("Load"));
        QCOMPARE(bench.Writes(), 0);
        QVERIFY(Page(bench.a, 3) == before);
        QCOMPARE(bench.messages.size(), messages);

        bench.answer = true;
        bench.frame->Units().LoadJob();
        QVERIFY(bench.LastSaid("Data loaded successfully\n\nJob 2 loaded and verified: "));
        QVERIFY(Page(bench.a, 3) == bench.Model().Record());
        QVERIFY(bench.messages.back().endsWith(
            QStringLiteral("%1 bytes written.").arg(bench.Writes())));
        QVERIFY(bench.frame->Status().LastWriteStatus()->text().startsWith(
            QStringLiteral("Job 2: %1 bytes written ").arg(bench.Writes())));

        // The same file again: nothing differs, nothing is asked or written.
        bench.log.clear();
        bench.frame->Units().LoadJob();
        QCOMPARE(bench.confirmations.size(), std::size_t{2});
        QVERIFY(bench.LastSaid("Data loaded successfully\n\nJob 2 already held these values"));
        QCOMPARE(bench.Writes(), 0);
    }

    // A file that differs from the slot in one value only is asked about too, in the singular.
    void loadOfOneDifferentValueAsksToo() {
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("one.z9j");
        const JobRecord before = Page(bench.a, 3);
        JobRecord file = before;
        file[job::GasPreFlow] = static_cast<std::uint8_t>(file[job::GasPreFlow] + 3);
        QVERIFY(SaveJobFile(bench.chosen.toStdString(), file));
        bench.frame->Tabs()->setCurrentIndex(1);
        Settle();
        bench.answer = false;
        bench.frame->Units().LoadJob();
        QCOMPARE(bench.confirmations.size(), std::size_t{1});
        const Confirmation& asked = bench.confirmations.back();
        QCOMPARE(asked.text, QStringLiteral("Job 2 \"%1\" will be replaced by \"%1\" from one.z9j: "
                                            "1 value differs.")
                                 .arg(NameOf(before)));
        QCOMPARE(asked.list.size(), 1);
        QCOMPARE(bench.Writes(), 0);
        QVERIFY(Page(bench.a, 3) == before);
    }

    // A job of another process: the confirmation says the process changes (a count of values
    // would compare unlike rows), in the language shown.
    void loadOfAnotherProcessSaysSo() {
        SetLanguage(Language::German);
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("crni.z9j");
        const JobRecord file = Page(bench.a, FirstJobPage + 2);
        QVERIFY(file[job::ProcessCode] != bench.Model().Record()[job::ProcessCode]);
        QVERIFY(SaveJobFile(bench.chosen.toStdString(), file));
        bench.answer = false;
        bench.frame->Units().LoadJob();
        QCOMPARE(bench.confirmations.size(), std::size_t{1});
        const Confirmation& asked = bench.confirmations.back();
        QVERIFY2(asked.text.contains(QString::fromUtf8("das Verfahren ändert sich (")),
                 qPrintable(asked.text));
        QVERIFY(asked.list.front().startsWith("Verfahren: "));
        QCOMPARE(bench.Writes(), 0);
    }

    // Every refused file says which file, why, and that the unit got nothing.
    void fileRefusalsSayWhyAndThatNothingWasWritten() {
        Bench bench;
        QTemporaryDir dir;
        const std::string job = dir.filePath("job.z9j").toStdString();
        QVERIFY(SaveJobFile(job, Page(bench.a, 3)));
        EepromImage image = bench.a.Memory();
        const std::string backup = dir.filePath("unit.z9b").toStdString();
        QVERIFY(WriteTaggedFile(backup, image.data(), image.size(), BackupFileTag));
        QFile::copy(dir.filePath("job.z9j"), dir.filePath("damaged.z9j"));
        {
            QFile damaged(dir.filePath("damaged.z9j"));
            QVERIFY(damaged.open(QIODevice::ReadWrite));
            damaged.seek(10);
            const char changed = static_cast<char>(Page(bench.a, 3)[10] ^ 1);
            damaged.write(&changed, 1);
            QFile shortFile(dir.filePath("short.z9b"));
            QVERIFY(shortFile.open(QIODevice::WriteOnly));
            shortFile.write(QByteArray(100, 'x'));
        }
        const struct {
            const char* file;
            bool asJob;
            const char* cause;
        } cases[] = {
            {"missing.z9j", true, "file not found"},
            {"unit.z9b", true, "not a job file (wrong tag)"},
            {"damaged.z9j", true, "damaged (wrong sum)"},
            {"job.z9j", false, "not a backup file (wrong tag)"},
            {"short.z9b", false, "too short for a Z9 file"},
        };
        for (const auto& c : cases) {
            bench.chosen = dir.filePath(c.file);
            bench.log.clear();
            if (c.asJob) {
                bench.frame->Units().LoadJob();
            } else {
                bench.frame->Units().RestoreUnit();
            }
            QCOMPARE(bench.messages.back(),
                     QStringLiteral("Loading the data failed\n\n%1 cannot be used: %2\n"
                                    "Nothing was written to the unit.")
                         .arg(QDir::toNativeSeparators(bench.chosen), QString::fromUtf8(c.cause)));
            QCOMPARE(bench.Writes(), 0);
            QVERIFY(bench.confirmations.empty());
        }
    }

    // A name with a dot but no extension ("Stahl 1.0 MAG") is saved with one, so that the
    // open dialog lists it; a file of that completed name is replaced only when confirmed.
    void savedNameWithADotGetsItsExtension() {
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("Stahl 1.0 MAG");
        const QString saved = bench.chosen + QStringLiteral(".z9j");
        bench.frame->Units().SaveJob();
        QVERIFY(QFile::exists(saved));
        QVERIFY(!QFile::exists(bench.chosen));
        QVERIFY(bench.LastSaid("Data saved successfully\n\nJob 1 saved to "));
        QVERIFY(bench.messages.back().endsWith(QDir::toNativeSeparators(saved)));

        QFile::remove(saved);
        QFile other(saved);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("keep");
        other.close();
        bench.answer = false;
        const std::size_t messages = bench.messages.size();
        bench.frame->Units().SaveJob();
        QCOMPARE(bench.confirmations.back().text,
                 QDir::toNativeSeparators(saved) +
                     QStringLiteral(" already exists. Do you want to replace it?"));
        QCOMPARE(QFileInfo(saved).size(), qint64{4});
        QCOMPARE(bench.messages.size(), messages);
        bench.answer = true;
        bench.frame->Units().SaveJob();
        QCOMPARE(QFileInfo(saved).size(), qint64{JobFileLength + 12});

        bench.chosen = dir.filePath("unit 1.2");
        bench.frame->Units().BackupUnit();
        QVERIFY(QFile::exists(bench.chosen + QStringLiteral(".z9b")));
    }

    // Restore: the confirmation counts the bytes and names the jobs; Cancel writes nothing and
    // keeps no automatic backup; Restore keeps the unit's contents first, then restores.
    void restoreConfirmsAndBacksUpFirst() {
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("Z9.z9b");
        bench.frame->Units().BackupUnit();
        const sim::Eeprom original = bench.a.Memory();
        // Not job 1: the tab shows it, and closing the tab writes the panel's job back.
        bench.a.Memory()[(FirstJobPage + 1) * PageSize + 200] ^= 0x0F;
        bench.a.Memory()[(FirstJobPage + 3) * PageSize + 10] ^= 0x0F;
        bench.a.Memory()[(FirstJobPage + 3) * PageSize + 11] ^= 0x0F;
        const sim::Eeprom changed = bench.a.Memory();
        const std::string folder = bench.autoBackups.path().toStdString();

        bench.answer = false;
        bench.log.clear();
        bench.frame->Units().RestoreUnit();
        QCOMPARE(bench.Writes(), 0);
        QVERIFY(bench.a.Memory() == changed);
        QVERIFY(AutoBackupsOf(folder, 0x0A3F).empty());
        const Confirmation asked = bench.confirmations.back();
        QCOMPARE(asked.text, QStringLiteral("Restore Z9 S/N 0a3f from Z9.z9b: 3 bytes to change."));
        QCOMPARE(asked.list, QStringList{QStringLiteral("Jobs that change: 2, 4")});
        QVERIFY(asked.note.isEmpty());
        QVERIFY(asked.optionChecked);
        QVERIFY(bench.Model().Record() == Page(bench.a, FirstJobPage));  // the tab is back

        bench.answer = true;
        bench.frame->Units().RestoreUnit();
        QVERIFY(bench.LastSaid("Data loaded successfully\n\nRestore verified: 3 bytes written."));
        QVERIFY(bench.a.Memory() == original);
        const std::vector<std::string> kept = AutoBackupsOf(folder, 0x0A3F);
        QCOMPARE(kept.size(), std::size_t{1});
        EepromImage before{};
        QVERIFY(ReadTaggedFile(kept[0], before.data(), before.size(), BackupFileTag));
        QVERIFY(before == changed);
        QVERIFY(bench.frame->Status().LastWriteStatus()->text().startsWith(
            "Restore: 3 bytes written "));

        // Another unit's settings in the file: said, and still allowed. Without the option,
        // no automatic backup.
        EepromImage clone = bench.a.Memory();
        clone[5] ^= 0x01;
        QVERIFY(
            WriteTaggedFile(bench.chosen.toStdString(), clone.data(), clone.size(), BackupFileTag));
        bench.optionAnswer = 0;
        bench.frame->Units().RestoreUnit();
        QVERIFY(bench.confirmations.back().note.contains("another unit"));
        QVERIFY(bench.LastSaid("Data loaded successfully"));
        QVERIFY(bench.a.Memory() == clone);
        QCOMPARE(AutoBackupsOf(folder, 0x0A3F).size(), std::size_t{1});
    }

    // A backup is offered a name with the unit and the local time, and is listed with the
    // unit's automatic backups; the list compares each with the unit as read once, and a
    // backup chosen there is restored through the restore's confirmation, whose success names
    // the automatic backup it made.
    void unitBackupsListsManualAndAutomaticOnesAndRestoresOne() {
        Bench bench;
        QTemporaryDir dir;
        const auto nameAt = [](std::time_t when) {
            char name[64];
            const std::tm local = LocalTime(when);
            std::strftime(name, sizeof name, "Z9_0A3F_%Y-%m-%d_%H%M.z9b", &local);
            return QString::fromLatin1(name);
        };
        const QString early = nameAt(std::time(nullptr));
        bench.chosen = dir.filePath("first.z9b");
        bench.frame->Units().BackupUnit();
        const QString late = nameAt(std::time(nullptr));
        QVERIFY(bench.asker.initialNames.back() == early ||
                bench.asker.initialNames.back() == late);
        const sim::Eeprom original = bench.a.Memory();
        bench.a.Memory()[(FirstJobPage + 2) * PageSize + 30] ^= 0x0F;  // job 3
        const sim::Eeprom changed = bench.a.Memory();
        bench.frame->Units().RestoreUnit();
        QVERIFY(bench.a.Memory() == original);
        const std::string folder = bench.autoBackups.path().toStdString();
        const std::vector<std::string> kept = AutoBackupsOf(folder, 0x0A3F);
        QCOMPARE(kept.size(), std::size_t{1});
        QVERIFY(
            bench.LastSaid("Data loaded successfully\n\nRestore verified: 1 byte written.\n"
                           "The unit's contents before the restore are in the automatic "
                           "backup " +
                           QDir::toNativeSeparators(QString::fromStdString(kept[0])).toUtf8()));

        // The list: one read of the unit, nothing written; the manual backup equals the unit,
        // the automatic one (the unit before the restore) does not.
        bench.log.clear();
        bench.frame->Backups().ShowUnitBackups();
        QCOMPARE(static_cast<int>(std::count_if(
                     bench.log.begin(), bench.log.end(),
                     [](const std::string& line) { return line.starts_with("A RDEP"); })),
                 16);
        QCOMPARE(bench.Writes(), 0);
        QCOMPARE(bench.asker.backupLists.size(), std::size_t{1});
        const BackupListRequest& request = bench.asker.backupLists.back();
        QCOMPARE(request.unit, 0x0A3F);
        QVERIFY(request.connected);
        QCOMPARE(request.units, std::vector<std::uint16_t>{0x0A3F});
        const std::vector<UnitBackup> listed = request.list(0x0A3F);
        QCOMPARE(listed.size(), std::size_t{2});
        const auto manual = std::find_if(listed.begin(), listed.end(),
                                         [](const UnitBackup& one) { return !one.automatic; });
        QVERIFY(manual != listed.end());
        QCOMPARE(QString::fromStdString(manual->path),
                 QFileInfo(dir.filePath("first.z9b")).absoluteFilePath());
        QCOMPARE(manual->match, UnitBackup::Match::Equal);
        const auto automatic = std::find_if(listed.begin(), listed.end(),
                                            [](const UnitBackup& one) { return one.automatic; });
        QCOMPARE(automatic->path, kept[0]);
        QCOMPARE(automatic->match, UnitBackup::Match::Differs);
        QVERIFY(request.list(0x0B00).empty());

        // The window shows them so; its Restore hands back the chosen file.
        UnitBackupsDialog window(request, nullptr);
        QTreeWidget* rows = window.List();
        QCOMPARE(rows->topLevelItemCount(), 2);
        QTreeWidgetItem* autoRow = nullptr;
        for (int row = 0; row < 2; ++row) {
            QTreeWidgetItem* item = rows->topLevelItem(row);
            const bool isAuto = item->text(1) == QStringLiteral("automatic, before a restore");
            QCOMPARE(item->text(1), isAuto ? QStringLiteral("automatic, before a restore")
                                           : QStringLiteral("backup"));
            QCOMPARE(item->text(2), QStringLiteral("4108 bytes"));
            QCOMPARE(item->text(3), isAuto ? QStringLiteral("no") : QStringLiteral("yes"));
            if (isAuto) {
                autoRow = item;
            }
        }
        QVERIFY(autoRow != nullptr);
        QCOMPARE(window.windowTitle(), QStringLiteral("Backups of Z9 S/N 0a3f"));
        rows->setCurrentItem(autoRow);
        QTimer::singleShot(0, &window,
                           [&window] { window.Button(BackupAction::Restore)->click(); });
        const BackupListAnswer answer = window.Run();
        QCOMPARE(answer.action, BackupAction::Restore);
        QCOMPARE(answer.path, QString::fromStdString(kept[0]));

        // Restored from the list: asked first, then the unit holds the automatic backup.
        bench.asker.onBackupList = [&answer](const BackupListRequest&) { return answer; };
        const std::size_t asked = bench.confirmations.size();
        bench.frame->Backups().ShowUnitBackups();
        QCOMPARE(bench.confirmations.size(), asked + 1);
        QVERIFY(bench.a.Memory() == changed);
    }

    // Every file dialog opens in the folder last used for its kind of file; a kind not used
    // yet, or whose folder is gone, starts where it always did.
    void fileDialogsStartInTheLastFolderOfTheirKind() {
        ProgramSettings().remove(QStringLiteral("lastFolder"));
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("backups")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("gone")));
        const QString backups = dir.filePath(QStringLiteral("backups"));
        QCOMPARE(StartPath(FileChoice::LoadBackup, QStringLiteral("*.z9b")),
                 QStringLiteral("*.z9b"));
        RememberFolder(FileChoice::SaveBackup, backups + QStringLiteral("/Z9_0A3F.z9b"));
        RememberFolder(FileChoice::OpenDocument, dir.filePath(QStringLiteral("gone/x.z9b")));
        RememberFolder(FileChoice::SaveSheet, QString());  // cancelled: nothing kept
        QVERIFY(QDir(dir.filePath(QStringLiteral("gone"))).removeRecursively());
        QCOMPARE(StartPath(FileChoice::LoadBackup, QStringLiteral("*.z9b")),
                 backups + QStringLiteral("/*.z9b"));
        QCOMPARE(StartPath(FileChoice::SaveBackup, QStringLiteral("Z9_0A3F_2027-01-02_1530.z9b")),
                 backups + QStringLiteral("/Z9_0A3F_2027-01-02_1530.z9b"));
        QCOMPARE(StartPath(FileChoice::SaveJob, QStringLiteral("Stahl.z9j")),
                 QStringLiteral("Stahl.z9j"));
        QCOMPARE(StartPath(FileChoice::OpenDocument, QString()), QString());
        QCOMPARE(StartPath(FileChoice::SaveSheet, QStringLiteral("Job 1.pdf")),
                 QStringLiteral("Job 1.pdf"));

#ifndef _WIN32  // Windows shows its own file dialog, which a test cannot answer
        // The real dialog: Restore's open dialog shows that folder.
        DialogAsker asker(nullptr);
        QString shown;
        QTimer::singleShot(0, [&shown] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr) {
                shown = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        QCOMPARE(asker.ChooseFile(FileChoice::LoadBackup, QStringLiteral("*.z9b")), QString());
        QCOMPARE(shown, backups);
#endif
    }

    // Cancel in the progress dialog stops before the next byte and says how far it got, what
    // is left, and where the unit's previous contents are.
    void restoreCancelSaysWhereItStopped() {
        Bench bench;
        // A step of job 1 before: the stopped restore changes job 1 part-way, so undoing that
        // step would put back more than it names.
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "6.6") >= 0);
        QVERIFY(bench.frame->History().UndoAction()->isEnabled());
        QTemporaryDir dir;
        bench.chosen = dir.filePath("Z9.z9b");
        EepromImage image = bench.a.Memory();
        for (const int address : {600, 601, 3000}) {
            image[static_cast<std::size_t>(address)] ^= 0xFF;
        }
        QVERIFY(
            WriteTaggedFile(bench.chosen.toStdString(), image.data(), image.size(), BackupFileTag));
        const sim::Eeprom before = bench.a.Memory();
        QStringList phases;
        bench.asker.onRestoreDialog = [&phases](RestoreDialog& dialog) {
            dialog.onProgress = [&dialog, &phases](RestorePhase phase, int address) {
                const QString where = RestoreProgressText(phase, address);
                if (phases.isEmpty() || !phases.back().startsWith(where.left(5))) {
                    phases << where;
                }
                if (phase == RestorePhase::Writing && address == 601) {
                    dialog.CancelButton()->click();
                }
            };
        };
        bench.frame->Units().RestoreUnit();
        const std::vector<std::string> kept =
            AutoBackupsOf(bench.autoBackups.path().toStdString(), 0x0A3F);
        QCOMPARE(kept.size(), std::size_t{1});
        QCOMPARE(bench.messages.back(),
                 QStringLiteral("Restore cancelled\n\nThe restore stopped at address 601 "
                                "(job 1): stopped by the user.\n1 byte written; 2 bytes "
                                "(jobs 1, 10) not restored. The unit is now partly "
                                "restored.\nThe unit's contents before the restore are in the "
                                "automatic backup %1")
                     .arg(QDir::toNativeSeparators(QString::fromStdString(kept[0]))));
        QCOMPARE(bench.a.Memory()[600], image[600]);
        QCOMPARE(bench.a.Memory()[601], before[601]);
        // The confirmation's read is the unit's contents: the restore starts writing.
        QCOMPARE(phases, (QStringList{"Writing: address 0 (settings)"}));
        QCOMPARE(bench.frame->Bench().Session().JobIndex(), 0);
        QVERIFY(!bench.frame->History().UndoAction()->isEnabled());
    }

    // The status bar: the unit, the last write, a lost unit, and "Not connected" with a way
    // back after the connection dialog was left with Escape.
    void statusBarFollowsTheUnit() {
        Bench bench;
        QVERIFY(
            bench.frame->Status().UnitStatus()->text().startsWith("Z9 S/N 0a3f, firmware 5.23, "));
        QVERIFY(bench.frame->Status().LastWriteStatus()->text().isEmpty());
        QVERIFY(bench.frame->Status().ConnectButton()->isHidden());
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "7.7") >= 0);
        QVERIFY(bench.frame->statusBar()->currentMessage().isEmpty());  // the hint is gone
        QVERIFY(QRegularExpression("^Job 1: \\d+ bytes? written \\d\\d:\\d\\d:\\d\\d$")
                    .match(bench.frame->Status().LastWriteStatus()->text())
                    .hasMatch());

        // While an editor is open, the status line gives its range.
        QVERIFY(bench.View().BeginEdit(bench.FindEditable(PT_WIRE_SPEED)));
        QVERIFY(bench.frame->statusBar()->currentMessage().startsWith("Wire in speed: "));
        bench.View().EndEdit();
        Settle();
        QSignalSpy messages(bench.frame->statusBar(), &QStatusBar::messageChanged);
        bench.port->Pull();
        bench.refuse = true;
        QTimer::singleShot(300, [] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "7.9") >= 0);
        // The editor's hint first, then the lost unit.
        QVERIFY(std::any_of(messages.begin(), messages.end(), [](const QList<QVariant>& shown) {
            return shown.front().toString() ==
                   QString::fromUtf8("Unit not answering: reconnecting…");
        }));
        QCOMPARE(bench.frame->Status().UnitStatus()->text(), QStringLiteral("Not connected"));
        QVERIFY(!bench.frame->Status().ConnectButton()->isHidden());

        bench.refuse = false;
        bench.frame->Status().ConnectButton()->click();
        Settle();
        QVERIFY(bench.frame->Status().UnitStatus()->text().startsWith("Z9 S/N 0a3f"));
        QVERIFY(bench.frame->Status().ConnectButton()->isHidden());
        QVERIFY(bench.frame->statusBar()->currentMessage().startsWith(
            "Job 1: the values that had not reached the unit are written now"));
        QVERIFY(bench.Model().Record() == Page(bench.a, FirstJobPage));
    }

    // The unit goes while a value is edited: the window stays under the connection dialog, Enter
    // there does not end the program, the value that did not reach the unit is named over the
    // panel and in the status bar, the tab keeps it, and Connect writes it and says so.
    void lostUnitKeepsTheWindowAndWhatIsNotWritten() {
        Bench bench;
        bench.frame->show();
        const JobRecord before = Page(bench.a, FirstJobPage);
        bench.port->Pull();
        bench.refuse = true;
        bool windowShown = false;
        bool enterKeptTheDialog = false;
        // Timers owned by the window: none outlives the test.
        QTimer::singleShot(300, bench.frame.get(), [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog != nullptr);
            windowShown = bench.frame->isVisible();
            QTest::keyClick(dialog, Qt::Key_Return);
            QTimer::singleShot(100, bench.frame.get(), [&] {
                enterKeptTheDialog = QApplication::activeModalWidget() != nullptr;
                if (QWidget* still = QApplication::activeModalWidget()) {
                    QTest::keyClick(still, Qt::Key_Escape);
                }
            });
        });
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "8.8") >= 0);
        QVERIFY(windowShown);
        QVERIFY(enterKeptTheDialog);
        QVERIFY(Page(bench.a, FirstJobPage) == before);
        QVERIFY(bench.frame->Status().UnwrittenBar()->isVisibleTo(bench.frame.get()));
        QVERIFY2(bench.frame->Status().UnwrittenBar()->text().startsWith(
                     "Not written to the unit (job 1): Wire in speed") &&
                     bench.frame->Status().UnwrittenBar()->text().contains("8.8"),
                 qPrintable(bench.frame->Status().UnwrittenBar()->text()));
        QVERIFY(QRegularExpression("^Job 1: [1-9]\\d* bytes? not written to the unit$")
                    .match(bench.frame->Status().LastWriteStatus()->text())
                    .hasMatch());

        // Another tab would drop the value: the tab stays.
        QTimer::singleShot(300, [] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        bench.frame->Tabs()->setCurrentIndex(3);
        Settle();
        QCOMPARE(bench.frame->Tabs()->currentIndex(), 0);
        QCOMPARE(bench.frame->Bench().Session().JobIndex(), 0);
        QVERIFY(bench.frame->statusBar()->currentMessage().startsWith("The tab stays on job 1"));
        QVERIFY(bench.frame->Status().UnwrittenBar()->isVisibleTo(bench.frame.get()));

        bench.refuse = false;
        bench.frame->Status().ConnectButton()->click();
        Settle();
        QVERIFY(Page(bench.a, FirstJobPage) == bench.Model().Record());
        QVERIFY(Page(bench.a, FirstJobPage) != before);
        QVERIFY(bench.frame->statusBar()->currentMessage().startsWith(
            "Job 1: the values that had not reached the unit are written now ("));
        QVERIFY(!bench.frame->Status().UnwrittenBar()->isVisibleTo(bench.frame.get()));
        QVERIFY(QRegularExpression("^Job 1: \\d+ bytes? written \\d\\d:\\d\\d:\\d\\d$")
                    .match(bench.frame->Status().LastWriteStatus()->text())
                    .hasMatch());
        QVERIFY(bench.messages.empty());

        // Another unit answering a tab switch is said, with the undo steps it cost.
        QVERIFY(bench.frame->History().UndoAction()->isEnabled());
        bench.port->Pull();
        bench.next.push_back(&bench.b);
        bench.frame->Tabs()->setCurrentIndex(2);
        Settle();
        QCOMPARE(bench.frame->Bench().Session().Identity().serial, bench.b.Identity().serial);
        QCOMPARE(bench.frame->statusBar()->currentMessage(),
                 QStringLiteral("Another unit answered: S/N 0b00 (before: S/N 0a3f)"));
        QVERIFY(bench.LastSaid("Another unit (S/N 0b00) answered."));
        QVERIFY(bench.messages.back().endsWith("The undo steps for S/N 0a3f were cleared."));
        QCOMPARE(bench.messages.size(), std::size_t{1});
    }

    // Slots a unit fresh from the factory may hold: shown, left for another tab, shown again. The
    // rules' corrections reach the unit, are said, and are in the change record as such.
    void blankAndUnknownSlotsAreShownAndLeft() {
        for (const int process : {-1, 9, 183, 255}) {
            Bench bench;
            QTemporaryDir data;
            auto log = std::make_shared<ChangeLog>(data.filePath("log").toStdString());
            bench.frame->Bench().SetChangeLog(log);
            const unsigned first = JobByteAddress(4, 0);
            if (process < 0) {
                std::fill_n(bench.a.Memory().begin() + first, PageSize, std::uint8_t{0xFF});
            } else {
                bench.a.Memory()[first + job::ProcessCode] = static_cast<std::uint8_t>(process);
            }
            const sim::Eeprom before = bench.a.Memory();
            bench.frame->Tabs()->setCurrentIndex(4);
            Settle();
            QVERIFY(bench.frame->statusBar()->currentMessage().startsWith("Job 5: "));
            QVERIFY(bench.frame->statusBar()->currentMessage().contains(
                "corrected by the rules on reading"));
            bench.frame->Tabs()->setCurrentIndex(0);
            Settle();
            bench.frame->Tabs()->setCurrentIndex(4);
            Settle();
            QCOMPARE(bench.frame->Bench().Session().JobIndex(), 4);
            std::size_t recorded = 0;
            for (const ChangeEntry& entry :
                 ReadChangeLog(log->PathFor(bench.a.Identity().serial))) {
                QCOMPARE(entry.operation, std::string("corrected by the rules on reading"));
                recorded += entry.bytes.size();
            }
            std::size_t changed = 0;
            for (unsigned address = 0; address < EepromSize; ++address) {
                if (bench.a.Memory()[address] != before[address]) {
                    QCOMPARE(address / PageSize, 6u);
                    ++changed;
                }
            }
            QVERIFY(changed > 0);
            QCOMPARE(recorded, changed);
            QVERIFY(bench.messages.empty());
        }
    }

    // Display > Imperial with an editor open: its value is committed and written by its own
    // pass; the switch itself reads nothing.
    void imperialKeepsAnUnwrittenEdit() {
        Bench bench;
        const int row = bench.FindEditable(PT_WIRE_SPEED);
        QVERIFY(bench.TypeWithoutEnter(PT_WIRE_SPEED, "7.7"));
        bench.frame->ImperialAction()->trigger();
        Settle();
        QVERIFY(!bench.Model().MetricDisplay());
        const std::size_t offset = bench.Model().Rows()[static_cast<std::size_t>(row)].off();
        QCOMPARE(int(Page(bench.a, FirstJobPage)[offset]), 77);
        QVERIFY(Page(bench.a, FirstJobPage) == bench.Model().Record());
        // The edit's pass: its read, its byte, its confirming read.
        char write[32];
        std::snprintf(write, sizeof write, "A WREE %04zX 4D", 512 + offset);  // 77
        QCOMPARE(bench.log, (Log{"A RDEP 2", write, "A RDEP 2"}));
    }

    // A restore of 512 differing bytes: the confirmation's 16 reads, the 512 writes and the 16
    // verifying reads, which also give the shown job.
    void restoreSendsTheReadsOnceAndEachByteOnce() {
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("Z9.z9b");
        EepromImage image = bench.a.Memory();
        for (unsigned address = 8 * PageSize; address < 10 * PageSize; ++address) {
            image[address] ^= 0x01;
        }
        QVERIFY(
            WriteTaggedFile(bench.chosen.toStdString(), image.data(), image.size(), BackupFileTag));
        bench.frame->Units().RestoreUnit();
        QVERIFY(bench.LastSaid("Data loaded successfully"));
        QVERIFY(bench.a.Memory() == image);
        const auto reads = std::count_if(bench.log.begin(), bench.log.end(),
                                         [](const auto& l) { return l.starts_with("A RDEP "); });
        QCOMPARE(reads, 32);
        QCOMPARE(bench.Writes(), 512);
        QCOMPARE(bench.log.size(), std::size_t{544});
        QVERIFY(bench.Model().Record() == Page(bench.a, FirstJobPage));
    }

    // Steps through a list, then Escape: the unit is never written and nothing is recorded.
    void listStepsThenEscapeWriteNothing() {
        Bench bench;
        QTemporaryDir data;
        auto log = std::make_shared<ChangeLog>(data.filePath("log").toStdString());
        bench.frame->Bench().SetChangeLog(log);
        int job = 0;
        while (bench.FindEditable(PT_MATERIAL) < 0 && ++job < JobCount) {
            bench.frame->Tabs()->setCurrentIndex(job);
            Settle();
        }
        const JobRecord original = Page(bench.a, FirstJobPage + job);
        bench.log.clear();
        const int row = bench.FindEditable(PT_MATERIAL);
        QVERIFY(row >= 0 && bench.View().BeginEdit(row));
        for (int step = 0; step < 5; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            Settle();
        }
        QVERIFY(bench.Model().Record() != original);  // the screen follows each step
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        Settle();
        QVERIFY(!bench.frame->Passes().Pending());
        QVERIFY(bench.Model().Record() == original);
        QCOMPARE(bench.log, Log{});
        QVERIFY(ReadChangeLog(log->PathFor(bench.a.Identity().serial)).empty());
    }

    // A burst of spin steps is one pass when the editor closes (or the steps pause): the unit
    // gets what typing the final value alone writes, and the record one entry. Five steps up by
    // the arrow, by Page Up and four steps down, or by five wheel notches.
    void aBurstOfStepsIsOneWrite() {
        enum Burst { Arrows, PageAndArrows, Wheel };
        const auto stepFive = [](Burst burst) {
            const auto key = [](Qt::Key k) {
                QTest::keyClick(QApplication::focusWidget(), k);
                Settle();
            };
            switch (burst) {
                case Arrows:
                    for (int step = 0; step < 5; ++step) {
                        key(Qt::Key_Up);
                    }
                    break;
                case PageAndArrows:
                    key(Qt::Key_PageUp);
                    for (int step = 0; step < 5; ++step) {
                        key(Qt::Key_Down);
                    }
                    break;
                case Wheel:
                    for (int step = 0; step < 5; ++step) {
                        QWidget* field = QApplication::focusWidget();
                        const QPointF at(field->rect().center());
                        QWheelEvent wheel(at, field->mapToGlobal(at), QPoint(), QPoint(0, 120),
                                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                        QCoreApplication::sendEvent(field, &wheel);
                        Settle();
                    }
                    break;
            }
        };
        // The final value typed alone, on a unit of its own.
        Bench typed;
        typed.Edit(PT_WIRE_SPEED, "");
        const int row = typed.FindEditable(PT_WIRE_SPEED);
        const std::size_t offset = typed.Model().Rows()[static_cast<std::size_t>(row)].off();
        const int start = Page(typed.a, FirstJobPage)[offset];
        typed.log.clear();
        const QByteArray final = QByteArray::number((start + 5) / 10.0, 'f', 1);
        QVERIFY(typed.Edit(PT_WIRE_SPEED, final.constData()) == row);
        QCOMPARE(int(Page(typed.a, FirstJobPage)[offset]), start + 5);
        const int alone = typed.Writes();
        QVERIFY(alone >= 1);

        for (const Burst burst : {Arrows, PageAndArrows, Wheel}) {
            for (const bool pause : {false, true}) {
                Bench bench;
                QTemporaryDir data;
                auto log = std::make_shared<ChangeLog>(data.filePath("log").toStdString());
                bench.frame->Bench().SetChangeLog(log);
                bench.frame->Passes().SetPause(60000);  // the steps never pause by themselves
                QVERIFY(bench.View().BeginEdit(row));
                stepFive(burst);
                QCOMPARE(int(bench.Model().Record()[offset]), start + 5);  // shown at once
                QCOMPARE(bench.Writes(), 0);
                QVERIFY(bench.frame->Passes().Pending());
                if (pause) {
                    bench.frame->Passes().SetPause(0);  // the pause comes, the editor stays open
                    Settle();
                    QVERIFY(bench.View().EditorOpen());
                } else {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                    Settle();
                }
                QCOMPARE(bench.Writes(), alone);
                QVERIFY(Page(bench.a, FirstJobPage) == Page(typed.a, FirstJobPage));
                QCOMPARE(ReadChangeLog(log->PathFor(bench.a.Identity().serial)).size(),
                         std::size_t{1});

                // Enter after the pause has nothing left to write.
                if (bench.View().EditorOpen()) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                    Settle();
                    QCOMPARE(bench.Writes(), alone);
                }
                // Five more steps, then Escape before the pause: nothing more is written.
                bench.frame->Passes().SetPause(60000);
                QVERIFY(bench.View().BeginEdit(row));
                bench.log.clear();
                for (int step = 0; step < 5; ++step) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
                    Settle();
                }
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                Settle();
                QVERIFY(!bench.frame->Passes().Pending());
                QCOMPARE(bench.log, Log{});
            }
        }
    }

    // The unit changed the job's name by itself between two passes: the next pass keeps it,
    // the panel shows it and the status bar says so; the user's next step is only theirs.
    void aChangeMadeOnTheUnitIsShownNotWrittenOver() {
        Bench bench;
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "7.7") >= 0);
        bench.a.Memory()[688] = 'Z';  // job 1's name, first letter: 'S' before
        bench.log.clear();
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "7.8") >= 0);
        QCOMPARE(bench.frame->statusBar()->currentMessage(),
                 QStringLiteral("Job 1 changed on the unit: Job name: Stahl 1.0 MAG -> Ztahl 1.0 "
                                "MAG"));
        QCOMPARE(int(bench.a.Memory()[688]), int('Z'));
        QCOMPARE(int(bench.Model().Record()[176]), int('Z'));
        QCOMPARE(bench.Writes(), 1);
        QCOMPARE(bench.frame->Bench().Session().UnwrittenBytes(), 0);
        QVERIFY(!bench.frame->Status().UnwrittenBar()->isVisibleTo(bench.frame.get()));
        QVERIFY(bench.frame->History().UndoAction()->text().contains("7.8"));
        // The next step names the user's value alone, not the unit's name with it.
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "7.9") >= 0);
        QVERIFY(bench.frame->History().UndoAction()->text().contains("7.9"));
        QVERIFY(!bench.frame->History().UndoAction()->text().contains("Job name"));
        QVERIFY(!bench.frame->History().UndoAction()->text().contains("values"));
        // Undoing every step puts back the user's values only; the unit keeps its name.
        for (int step = 0; step < 3; ++step) {
            bench.frame->History().UndoAction()->trigger();
            Settle();
        }
        QVERIFY(!bench.frame->History().UndoAction()->isEnabled());
        QCOMPARE(int(bench.a.Memory()[688]), int('Z'));
        QCOMPARE(int(bench.Model().Record()[176]), int('Z'));
    }

    // Both sides changed the same value: the user's is written, and the status bar says the
    // unit's was replaced.
    void aCollisionWritesTheUsersValueAndSaysSo() {
        Bench bench;
        const int row = bench.FindEditable(PT_WIRE_SPEED);
        const std::size_t offset = bench.Model().Rows()[static_cast<std::size_t>(row)].off();
        bench.a.Memory()[512 + offset] = 50;  // 5.0 m/min, set at the unit
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "7.7") >= 0);
        QCOMPARE(int(bench.a.Memory()[512 + offset]), 77);
        QVERIFY(bench.frame->statusBar()->currentMessage().startsWith(
            "Job 1: the unit's own change was replaced: "));
        QVERIFY(bench.frame->statusBar()->currentMessage().contains("5.0 -> 7.7 m/min"));
    }

    void demoUnitIsNamedInTitleAndStatus() {
        Bench bench(/*demo=*/true);
        QVERIFY(bench.frame->windowTitle().endsWith(" (demo)"));
        QVERIFY(bench.frame->Status().UnitStatus()->text().startsWith("Demo unit: Z9 S/N 0a3f"));
    }

    // Escape after live spin steps: the unit gets the snapshot back at once, no tab change,
    // and the record has the steps that went out and their taking back, said as such.
    void escapePutsTheUnitBackAtOnce() {
        Bench bench;
        QTemporaryDir data;
        auto log = std::make_shared<ChangeLog>(data.filePath("log").toStdString());
        bench.frame->Bench().SetChangeLog(log);
        // No pause: each step goes out as it is made.
        bench.frame->Passes().SetPause(0);
        const JobRecord original = Page(bench.a, FirstJobPage);
        const int row = bench.FindEditable(PT_WIRE_SPEED);
        QVERIFY(row >= 0 && bench.View().BeginEdit(row));
        for (int step = 0; step < 3; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
            Settle();
        }
        QVERIFY(Page(bench.a, FirstJobPage) != original);  // the steps reached the unit
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        Settle();
        QVERIFY(bench.Model().Record() == original);
        QVERIFY(Page(bench.a, FirstJobPage) == original);
        QCOMPARE(bench.frame->Bench().Session().JobIndex(), 0);
        const std::vector<ChangeEntry> entries =
            ReadChangeLog(log->PathFor(bench.a.Identity().serial));
        QCOMPARE(entries.size(), std::size_t{4});
        for (std::size_t step = 0; step < 3; ++step) {
            QCOMPARE(entries[step].operation, std::string("edit"));
        }
        QCOMPARE(entries[3].operation, std::string("edit taken back (Escape)"));
        QCOMPARE(entries[3].after, entries[0].before);
        QCOMPARE(entries[3].before, entries[2].after);
    }

    // The unit changed the job's name by itself while the user steps a value: the step's pass
    // takes the unit's letter, and Escape puts the user's value back but not the old letter;
    // also when Escape comes while that pass is still writing (a reconnection's dialog lets the
    // window go on meanwhile).
    void escapeKeepsWhatTheUnitChangedDuringTheEdit_data() {
        QTest::addColumn<bool>("duringPass");
        QTest::newRow("after the pass") << false;
        QTest::newRow("during the pass") << true;
    }
    void escapeKeepsWhatTheUnitChangedDuringTheEdit() {
        QFETCH(bool, duringPass);
        Bench bench;
        bench.frame->Passes().SetPause(0);
        JobRecord expected = Page(bench.a, FirstJobPage);
        const int row = bench.FindEditable(PT_WIRE_SPEED);
        QVERIFY(row >= 0 && bench.View().BeginEdit(row));
        bench.a.Memory()[688] = 'Z';  // job 1's name, first letter: 'S' before
        bool escaped = false;
        const auto escape = [&] {
            escaped = true;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QCoreApplication::processEvents();  // as a dialog's message loop: the editor closes
        };
        bench.a.OnCommand([&](const std::string& line) {
            if (duringPass && !escaped && line.rfind("WREE", 0) == 0) {
                escape();
            }
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        Settle();
        if (!duringPass) {
            QCOMPARE(int(bench.Model().Record()[176]), int('Z'));
            escape();
            Settle();
        }
        QVERIFY(escaped && !bench.View().EditorOpen());
        expected[176] = 'Z';
        QVERIFY(Page(bench.a, FirstJobPage) == expected);
        QVERIFY(bench.Model().Record() == expected);
    }

    // The job name's editor opened while the pass of the value before it was still to run, and
    // that pass took a letter the unit changed: the user's typing goes in, the letter stays.
    void anEditorOpenedBeforeThePassKeepsTheUnitsLetter() {
        Bench bench;
        QVERIFY(bench.View().BeginEdit(bench.FindEditable(PT_WIRE_SPEED)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        bench.a.Memory()[689] = 'Z';  // job 1's name, second letter: 't' before
        QVERIFY(bench.View().BeginEdit(test::FindEditableRow(bench.Model(), PT_TEXT)));
        Settle();
        QCOMPARE(int(bench.Model().Record()[177]), int('Z'));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), "X");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        Settle();
        QCOMPARE(JobName(Page(bench.a, FirstJobPage)), std::string("SZahl 1.0 MAGX"));
    }

    // One late answer around a tab switch (the old job's last pass, or the new job's read):
    // the new tab shows its own job, and no job lands in another slot.
    void lateAnswerOnATabSwitchMixesNoJobs() {
        for (const unsigned lateMs : {300u, 400u, 600u}) {
            for (const unsigned which : {1u, 2u}) {  // 1: the last pass's read, 2: the new read
                Bench bench;
                const sim::Eeprom before = bench.a.Memory();
                sim::Faults late;
                late.delayAt = bench.a.CommandCount() + which;
                late.delayMs = lateMs;
                bench.a.SetFaults(late);
                bench.frame->Tabs()->setCurrentIndex(4);
                Settle();
                QVERIFY(bench.Model().Record() == Page(bench.a, 6));
                bench.frame->Tabs()->setCurrentIndex(6);  // one more pass over job 5
                Settle();
                QVERIFY(bench.Model().Record() == Page(bench.a, 8));
                QCOMPARE(bench.Writes(), 0);
                QVERIFY(bench.a.Memory() == before);
            }
        }
    }

    // A late answer in the middle of a backup: the file is the unit, never shifted pages.
    void lateAnswerDuringABackupGivesTheUnitsImage() {
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("Z9.z9b");
        sim::Faults late;
        late.delayAt = bench.a.CommandCount() + 5;
        late.delayMs = 400;
        bench.a.SetFaults(late);
        bench.frame->Units().BackupUnit();
        QVERIFY(bench.LastSaid("Data saved successfully"));
        QVERIFY(bench.ChosenBackupIs(bench.a));
    }

    // A typed value without Enter reaches the unit however the editor is left.
    void typedValueWithoutEnterReachesTheUnit() {
        for (int way = 0; way < 3; ++way) {  // tab switch, Imperial, File > Exit
            Bench bench;
            const int row = bench.FindEditable(PT_WIRE_SPEED);
            QVERIFY(row >= 0 && bench.View().BeginEdit(row));
            const auto off =
                static_cast<std::size_t>(bench.Model().Rows()[static_cast<std::size_t>(row)].off());
            auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            QVERIFY(field != nullptr);
            field->selectAll();
            QTest::keyClicks(field, "6.3");
            if (way == 0) {
                bench.frame->Tabs()->setCurrentIndex(2);
            } else if (way == 1) {
                bench.frame->ImperialAction()->trigger();
            } else {
                bench.frame->ExitProgram();
                QCOMPARE(bench.asker.quits, 1);
            }
            Settle();
            QCOMPARE(int(bench.a.Memory()[FirstJobPage * PageSize + off]), 63);
        }
    }

    // Saving into a folder that does not exist says so.
    void unwritableFileReportsSavingFailed() {
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("missing/folder/job.z9j");
        bench.frame->Units().SaveJob();
        QVERIFY(bench.LastSaid("Saving the data failed\n\n"));
#ifdef _WIN32
        // The system's own words for a folder that is not there (ERROR_PATH_NOT_FOUND).
        const QString missing = QString::fromStdString(SystemErrorText(3));
#else
        const QString missing = QStringLiteral("No such file or directory");
#endif
        QVERIFY2(bench.messages.back().endsWith(QDir::toNativeSeparators(bench.chosen) +
                                                QStringLiteral(" cannot be written: ") + missing),
                 qPrintable(bench.messages.back()));
        bench.chosen = dir.filePath("missing/folder/unit.z9b");
        bench.frame->Units().BackupUnit();
        QVERIFY(bench.LastSaid("Saving the data failed"));
    }

    // A restore that fails on the line says so, and the tab is read again.
    void failedRestoreSaysSo() {
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("Z9.z9b");
        bench.frame->Units().BackupUnit();
        bench.a.Memory()[FirstJobPage * PageSize + 190] ^= 0x55;
        sim::Faults keepsNothing;
        keepsNothing.forgetEvery = 1;
        bench.a.SetFaults(keepsNothing);
        bench.frame->Units().RestoreUnit();
        QVERIFY(bench.LastSaid("Loading the data failed"));
        QVERIFY(bench.frame->isEnabled());
        QVERIFY(bench.Model().Record() == Page(bench.a, FirstJobPage));
    }

    // A value typed but not yet entered is part of the backup: it reaches the unit first.
    void backupTakesTheOpenEditorsValue() {
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("Z9.z9b");
        QVERIFY(bench.TypeWithoutEnter(PT_WIRE_SPEED, "3.3"));
        const JobRecord before = Page(bench.a, FirstJobPage);
        bench.frame->Units().BackupUnit();
        QVERIFY(Page(bench.a, FirstJobPage) != before);
        QVERIFY(bench.ChosenBackupIs(bench.a));
        QVERIFY(bench.LastSaid("Data saved successfully"));
    }

    // The same with the unit lost during the backup's reads and another unit plugged in: the
    // write-back the editor queued must not run inside the backup's connection dialog (it would
    // take the other unit in, and the backup would then call it the same): no file of two units.
    void backupWithAnOpenEditorNeverMixesTwoUnits() {
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("Z9.z9b");
        QVERIFY(bench.TypeWithoutEnter(PT_WIRE_SPEED, "3.3"));
        bench.a.OnCommand([&bench](const std::string& line) {
            bench.log.push_back("A " + line);
            if (line == "RDEP 3" && bench.next.empty() && bench.port != nullptr) {
                bench.port->Pull();
                // Unit B stays plugged in: it answers every attempt from now on.
                bench.next.assign(4, &bench.b);
            }
        });
        bench.frame->Units().BackupUnit();
        QVERIFY(!QFile::exists(bench.chosen));
        QVERIFY(bench.LastSaid("Saving the data failed\n\nAnother unit (S/N 0b00) answered."));
    }

    // A message in the status bar never hides the unit's state or the way back to it.
    void messagesLeaveTheUnitStateInSight() {
        Bench bench;
        bench.frame->show();
        bench.port->Pull();
        bench.refuse = true;
        // The tab switch's pass and then its read each wait in the connection dialog.
        QTimer escape;
        QObject::connect(&escape, &QTimer::timeout, [] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        escape.start(200);
        bench.frame->Tabs()->setCurrentIndex(1);
        Settle();
        escape.stop();
        bench.frame->statusBar()->showMessage(QStringLiteral("Zoom 125 %"));
        QVERIFY(bench.frame->Status().UnitStatus()->isVisible());
        QCOMPARE(bench.frame->Status().UnitStatus()->text(), QStringLiteral("Not connected"));
        QVERIFY(bench.frame->Status().ConnectButton()->isVisible());
    }

    // Another unit answers while a backup reads: no file (pages of two units never make one),
    // and the tab shows the new unit's job; the message and the title say so.
    void backupThatLosesTheUnitWritesNoFile() {
        Bench bench;
        QTemporaryDir dir;
        bench.chosen = dir.filePath("Z9.z9b");
        bench.port->Pull();
        bench.next.push_back(&bench.b);
        bench.frame->Units().BackupUnit();
        QVERIFY(!QFile::exists(bench.chosen));
        QVERIFY(
            bench.LastSaid("Saving the data failed\n\nAnother unit (S/N 0b00) answered. "
                           "Nothing was written to it; the tabs now show its jobs."));
        QVERIFY(bench.Model().Record() == Page(bench.b, FirstJobPage));
        QCOMPARE(bench.frame->windowTitle().toStdString(), ConnectedTitle(bench.b.Identity()));
        QVERIFY(bench.frame->isEnabled());
    }

    // Another unit answers the connection dialog during a write-back: it receives nothing of
    // the first unit's job and the tab shows its own job.
    void swappedUnitReceivesNothing() {
        Bench bench;
        const JobRecord bBefore = Page(bench.b, FirstJobPage);
        bench.port->Pull();
        bench.next.push_back(&bench.b);
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "9.9") >= 0);
        Settle();
        QVERIFY(std::none_of(bench.log.begin(), bench.log.end(),
                             [](const std::string& l) { return l.rfind("B WREE", 0) == 0; }));
        QVERIFY(Page(bench.b, FirstJobPage) == bBefore);
        QCOMPARE(JobName(bench.Model().Record()), JobName(bBefore));
        QVERIFY(JobName(bBefore) != JobName(Page(bench.a, FirstJobPage)));
        QCOMPARE(bench.frame->windowTitle().toStdString(), ConnectedTitle(bench.b.Identity()));
        QVERIFY(
            bench.LastSaid("Another unit (S/N 0b00) answered. The change to job 1 of S/N "
                           "0a3f was not written."));
    }

    // Three edits, three undos: the unit's page is the original again; redo replays them.
    // Each undo names its step and is written to the unit at once.
    void undoAndRedoPutTheUnitBack() {
        Bench bench;
        const JobRecord original = Page(bench.a, FirstJobPage);
        QVERIFY(!bench.frame->History().UndoAction()->isEnabled());
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "6.1") >= 0);
        QVERIFY2(bench.frame->History().UndoAction()->text().startsWith("&Undo Wire"),
                 qPrintable(bench.frame->History().UndoAction()->text()));
        QVERIFY(
            bench.frame->History().UndoAction()->text().contains(QString::fromUtf8("\u2192 6.1")));
        const JobRecord first = Page(bench.a, FirstJobPage);
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "6.2") >= 0);
        QVERIFY(bench.Edit(PT_HUNDREDTHS, "0.50") >= 0);
        const JobRecord last = Page(bench.a, FirstJobPage);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(bench.frame->History().UndoAction()->isEnabled());
            bench.frame->History().Undo();
            Settle();
            if (i == 1) {
                QVERIFY(Page(bench.a, FirstJobPage) == first);
            }
        }
        QVERIFY(Page(bench.a, FirstJobPage) == original);
        QVERIFY(bench.Model().Record() == original);
        QVERIFY(!bench.frame->History().UndoAction()->isEnabled());
        for (int i = 0; i < 3; ++i) {
            bench.frame->History().Redo();
            Settle();
        }
        QVERIFY(Page(bench.a, FirstJobPage) == last);
        QVERIFY(!bench.frame->History().RedoAction()->isEnabled());
        // A new edit after an undo ends the redo.
        bench.frame->History().Undo();
        Settle();
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "7.0") >= 0);
        QVERIFY(!bench.frame->History().RedoAction()->isEnabled());
    }

    // The history is per tab and survives switching tabs; a list choice and a click toggle
    // are steps like typed values.
    void undoIsPerTabAndCoversChoicesAndToggles() {
        Bench bench;
        const JobRecord job1 = Page(bench.a, FirstJobPage);
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "6.4") >= 0);
        bench.frame->Tabs()->setCurrentIndex(2);
        Settle();
        QVERIFY(!bench.frame->History().UndoAction()->isEnabled());  // job 3 has no steps
        const JobRecord job3 = Page(bench.a, FirstJobPage + 2);
        // A choice (the user level list) and a toggle (Enter on a two-state cell).
        const int choice = bench.FindEditable(PT_USER_LEVEL);
        QVERIFY(choice >= 0);
        QVERIFY(bench.View().BeginEdit(choice));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        Settle();
        const JobRecord chosen = Page(bench.a, FirstJobPage + 2);
        QVERIFY(chosen != job3);
        // A click toggle (an expert's two-state cell, shown now) is one step.
        const int toggle = bench.FindEditable(PT_BIT);
        QVERIFY(toggle >= 0);
        const PixelRect cell = bench.View().Canvas().Geometry().RowRect(toggle);
        QTest::mouseClick(bench.View().viewport(), Qt::LeftButton, {},
                          QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2) +
                              bench.View().PanelOrigin());
        Settle();
        QVERIFY(Page(bench.a, FirstJobPage + 2) != chosen);
        bench.frame->History().Undo();
        Settle();
        QVERIFY(Page(bench.a, FirstJobPage + 2) == chosen);
        bench.frame->History().Undo();
        Settle();
        QVERIFY(Page(bench.a, FirstJobPage + 2) == job3);
        bench.frame->Tabs()->setCurrentIndex(0);
        Settle();
        QVERIFY(bench.frame->History().UndoAction()->isEnabled());
        bench.frame->History().Undo();
        Settle();
        QVERIFY(Page(bench.a, FirstJobPage) == job1);
    }

    // Another unit answering ends the history: its steps were the first unit's.
    void anotherUnitClearsTheHistory() {
        Bench bench;
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "6.6") >= 0);
        QVERIFY(bench.frame->History().UndoAction()->isEnabled());
        bench.port->Pull();
        bench.next.push_back(&bench.b);
        bench.frame->Tabs()->setCurrentIndex(1);
        Settle();
        bench.frame->Tabs()->setCurrentIndex(0);
        Settle();
        QCOMPARE(bench.frame->Bench().Session().Identity().serial, bench.b.Identity().serial);
        QVERIFY(!bench.frame->History().UndoAction()->isEnabled());
    }

    // An edit and its undo are both in the unit's record; the Changes window shows them newest
    // first, filters by job and exports what it shows as CSV.
    void changesWindowShowsTheRecordNewestFirst() {
        Bench bench;
        QTemporaryDir data;
        auto log = std::make_shared<ChangeLog>(data.filePath("log").toStdString());
        bench.frame->Bench().SetChangeLog(log);
        QVERIFY(bench.Edit(PT_WIRE_SPEED, "6.7") >= 0);
        bench.frame->History().Undo();
        Settle();
        bench.frame->History().ShowChanges();
        ChangesWindow* window = bench.frame->History().Changes();
        QVERIFY(window != nullptr && window->isVisible());
        QTableWidget* table = window->Table();
        QVERIFY(table->rowCount() >= 2);
        // Newest first: the undo's line (6.7 -> old) above the edit's (old -> 6.7), as people
        // read them: the job with its name, the value with its unit, the operation in words.
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("6.7 m/min"));
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("4.0 m/min"));
        QCOMPARE(table->item(1, 4)->text(), QStringLiteral("4.0 m/min"));
        QCOMPARE(table->item(1, 5)->text(), QStringLiteral("6.7 m/min"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Job 1 (Stahl 1.0 MAG)"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("Undo"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("Edit"));
        QVERIFY2(table->item(0, 0)->text().startsWith(QDate::currentDate().toString(Qt::ISODate)),
                 qPrintable(table->item(0, 0)->text()));
        // Local time with the zone's name, not ISO with its offset.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [A-Za-z]"))
                     .match(table->item(0, 0)->text())
                     .hasMatch(),
                 qPrintable(table->item(0, 0)->text()));
        window->JobFilter()->setCurrentIndex(3);  // job 3: nothing written there
        QCOMPARE(table->rowCount(), 0);
        window->JobFilter()->setCurrentIndex(0);

        // The separator is asked, proposed from the locale's decimal separator; the file
        // starts with the byte order mark; the message names it; the window stays in front.
        std::vector<char> proposed;
        char separator = ',';
        window->chooseSeparator = [&](char offered) {
            proposed.push_back(offered);
            return std::optional<char>(separator);
        };
        // A message box over the main window hands the activation to it when it closes.
        const auto showMessage = window->showMessage;
        window->showMessage = [&](const QString& text, bool succeeded) {
            bench.frame->activateWindow();
            QTRY_VERIFY(bench.frame->isActiveWindow());
            showMessage(text, succeeded);
        };
        bench.chosen = data.filePath("z9.csv");
        for (const QLocale& locale : {QLocale(QLocale::English), QLocale(QLocale::German)}) {
            QLocale::setDefault(locale);
            window->ExportCsv();
        }
        QLocale::setDefault(QLocale::c());
        QCOMPARE(proposed, (std::vector<char>{',', ';'}));
        QVERIFY(!bench.messages.empty());
        QCOMPARE(bench.messages.back(), QStringLiteral("The change record was exported to ") +
                                            QDir::toNativeSeparators(bench.chosen));
        QCOMPARE(bench.asker.messageKinds.back(), MessageKind::Information);
        QTRY_VERIFY(window->isActiveWindow());
        QFile csv(bench.chosen);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        QVERIFY(lines.value(0).startsWith("\xEF\xBB\xBFTime,S/N,Job,Job name,Operation,Parameter"));
        QVERIFY2(lines.value(1).contains(",0A3F,1,Stahl 1.0 MAG,Undo,"),
                 lines.value(1).constData());
        QVERIFY2(lines.value(1).contains(",6.7,4.0,m/min,"), lines.value(1).constData());
        QVERIFY2(lines.value(2).contains(",0A3F,1,Stahl 1.0 MAG,Edit,"),
                 lines.value(2).constData());
        QCOMPARE(lines.size() - 2, table->rowCount());  // header + rows, ending in CR LF
        csv.close();                                    // Windows replaces no file that is open
        separator = ';';
        window->ExportCsv();
        QFile again(bench.chosen);  // the export replaced the file
        QVERIFY(again.open(QIODevice::ReadOnly));
        const QList<QByteArray> semicolons = again.readAll().split('\n');
        QVERIFY(semicolons.value(0).startsWith("\xEF\xBB\xBFTime;S/N;Job;Job name;Operation"));
        // Numbers with a decimal comma, as a spreadsheet splitting at semicolons reads them.
        QVERIFY2(semicolons.value(1).contains(";6,7;4,0;m/min;"), semicolons.value(1).constData());
    }

    // File > Exit writes what has not reached the unit yet; the close box writes nothing.
    void exitWritesTheLastChangeCloseBoxDoesNot() {
        for (const bool viaMenu : {true, false}) {
            Bench bench;
            const std::size_t off = job::GasPreFlow;
            const std::uint8_t changed = static_cast<std::uint8_t>(bench.Model().Record()[off] + 1);
            bench.Model().Record()[off] = changed;  // no notice: no pass has run for it
            if (viaMenu) {
                bench.frame->ExitProgram();
                QCOMPARE(bench.asker.quits, 1);
            } else {
                bench.frame->close();
                bench.frame.reset();
            }
            Settle();
            const std::uint8_t onUnit = bench.a.Memory()[FirstJobPage * PageSize + off];
            QCOMPARE(onUnit == changed, viaMenu);
        }
    }

    // Ctrl++ and Ctrl+- step the zoom within 75..200 %, Ctrl+0 resets it, the status bar says
    // it, and the next start shows the last zoom.
    void zoomKeysStepAndAreKept() {
        {
            Bench bench;
            QCOMPARE(bench.frame->Zoom(), 100);
            const int height = bench.View().Size().height;
            const QSize first = bench.frame->size();
            const auto press = [&](QKeySequence::StandardKey key, int times) {
                for (int i = 0; i < times; ++i) {
                    QTest::keySequence(bench.frame.get(), QKeySequence(key));
                }
                Settle();
            };
            press(QKeySequence::ZoomIn, 1);
            QCOMPARE(bench.frame->Zoom(), 125);
            QCOMPARE(bench.frame->statusBar()->currentMessage(), QStringLiteral("Zoom 125 %"));
            QVERIFY(bench.View().Size().height > height);
            press(QKeySequence::ZoomIn, 9);
            QCOMPARE(bench.frame->Zoom(), 200);
            // The window grows with the panel, within the screen, and still cannot be sized.
            const QSize grown = bench.frame->size();
            QVERIFY(grown.width() >= first.width() && grown.height() > first.height());
            QVERIFY(grown.height() <= bench.frame->screen()->availableGeometry().height());
            QCOMPARE(bench.frame->minimumSize(), bench.frame->maximumSize());
            press(QKeySequence::ZoomOut, 9);
            QCOMPARE(bench.frame->Zoom(), 75);
            QVERIFY(bench.View().Size().height < height);
            QTest::keyClick(bench.frame.get(), Qt::Key_0, Qt::ControlModifier);
            QCOMPARE(bench.frame->Zoom(), 100);
            QCOMPARE(bench.View().Size().height, height);
            QCOMPARE(bench.frame->size(), first);
            bench.frame->SetZoom(150);
        }
        Bench again;
        QCOMPARE(again.frame->Zoom(), 150);
        again.frame->SetZoom(100);
    }

    void germanTexts() {
        SetLanguage(Language::German);
        Bench bench;
        QStringList menus;
        for (QAction* action : bench.frame->menuBar()->actions()) {
            menus << action->text();
        }
        QCOMPARE(menus, (QStringList{"&Datei", "&Job", "&Anzeige", "&Hilfe"}));
        QCOMPARE(bench.frame->MetricAction()->text(), QStringLiteral("&Metrisch"));
        QCOMPARE(bench.frame->ImperialAction()->text(), QString::fromUtf8("&Zöllig"));
        QCOMPARE(bench.frame->Tabs()->tabText(0), QStringLiteral("Job1"));
        QTemporaryDir dir;
        bench.chosen = dir.filePath("j.z9j");
        bench.frame->Units().SaveJob();
        QVERIFY(bench.LastSaid("Daten erfolgreich gespeichert"));
    }

    // A second start finds the lock held and ends at once with status 0, no window.
    void secondInstanceEndsAtOnce() {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        QVERIFY(AcquireSingleInstance());
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("Z9_PORT", runtime.filePath("no-such-port"));
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(Z9TOOL_PATH), {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

private:
    QTemporaryDir configHome_;
};

QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
