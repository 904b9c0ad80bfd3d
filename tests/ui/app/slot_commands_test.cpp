// Slot operations and confirmations whose changes are ticked, on the main window over an
// in-process unit: what is asked, that Cancel sends no write, that OK leaves the unit as worked
// out by hand, one undo step per slot written, and the change record's lines.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>

#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "core/model/cp1252.h"
#include "core/model/texts.h"
#include "core/session/change_log.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/recording_asker.h"
#include "support/records.h"
#include "support/window_rig.h"
#include "ui/app/confirm_dialog.h"
#include "ui/app/history_commands.h"
#include "ui/app/main_frame.h"
#include "ui/app/overview_commands.h"
#include "ui/app/overview_window.h"
#include "ui/app/slot_commands.h"
#include "ui/app/unit_commands.h"

using namespace z9;
using namespace z9::qt;

namespace {

using test::Settle;

JobRecord Slot(const sim::Eeprom& memory, int job) {
    JobRecord record{};
    std::copy_n(memory.begin() + (job - 1 + FirstJobPage) * PageSize, PageSize, record.begin());
    return record;
}

void SetSlot(sim::Eeprom& memory, int job, const JobRecord& record) {
    std::copy(record.begin(), record.end(), memory.begin() + (job - 1 + FirstJobPage) * PageSize);
}

QString NameOf(const JobRecord& record) {
    return QString::fromStdString(Cp1252ToUtf8(JobName(record)));
}

// The unit with the sample jobs, the window on it, its change record in a folder of its own.
struct Rig {
    sim::SimUnit unit{sim::SampleImage()};
    std::vector<std::string> log;
    test::RecordingAsker asker;
    QTemporaryDir dir;
    std::shared_ptr<ChangeLog> record =
        std::make_shared<ChangeLog>(dir.filePath("log").toStdString());
    std::unique_ptr<CMainFrame> frame;

    Rig() {
        unit.OnCommand([this](const std::string& line) { log.push_back(line); });
        frame = std::make_unique<CMainFrame>([this] { return test::Plug(unit); }, &asker);
        asker.owner = frame.get();
        frame->Bench().SetAutoBackupFolder(dir.filePath("auto"));
        frame->Bench().SetChangeLog(record);
        frame->Start();
        Settle();
        log.clear();
    }
    // The tab of job `job` (1..14) shown, and the traffic that took forgotten.
    void Show(int job) {
        frame->Tabs()->setCurrentIndex(job - 1);
        Settle();
        log.clear();
    }
    int Writes() const {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& l) {
            return l.find("WREE") != std::string::npos;
        }));
    }
    // The jobs and operations of the change record's lines.
    std::vector<std::pair<int, std::string>> Recorded() const {
        std::vector<std::pair<int, std::string>> lines;
        for (const ChangeEntry& entry : ReadChangeLog(record->PathFor(unit.Identity().serial))) {
            if (lines.empty() || lines.back() != std::pair(entry.job, entry.operation)) {
                lines.emplace_back(entry.job, entry.operation);
            }
        }
        return lines;
    }
    const JobHistory& History() { return frame->Bench().History(); }
};

// Bytes in which two records differ.
int Differing(const JobRecord& a, const JobRecord& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

}  // namespace

class SlotCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", configHome_.path().toLocal8Bit()); }
    void init() { SetLanguage(Language::English); }

    // Copy job 3 into slot 9: asked, Cancel writes nothing; OK writes only the differing bytes,
    // the unit then holds job 3 in both slots and nothing else changed, one undo step puts
    // slot 9 back.
    void copyToSlot() {
        Rig rig;
        const sim::Eeprom original = rig.unit.Memory();
        rig.Show(3);
        rig.asker.slot = 9;
        rig.asker.answer = false;
        rig.frame->Slots().CopyJob();
        QCOMPARE(rig.asker.slotQuestions.size(), std::size_t{1});
        QCOMPARE(
            rig.asker.slotQuestions[0],
            QStringLiteral("Copy job 3 \"%1\" into slot (1-14):").arg(NameOf(Slot(original, 3))));
        QCOMPARE(rig.asker.confirmations.size(), std::size_t{1});
        const Confirmation& asked = rig.asker.confirmations[0];
        QCOMPARE(asked.caption, QStringLiteral("Copy Job to Slot"));
        QCOMPARE(asked.text, QStringLiteral("Job 9 \"%1\" will be replaced by a copy of job 3 "
                                            "\"%2\".")
                                 .arg(NameOf(Slot(original, 9)), NameOf(Slot(original, 3))));
        QCOMPARE(asked.accept, QStringLiteral("Copy"));
        QVERIFY(!asked.choices.empty());
        QCOMPARE(rig.Writes(), 0);
        QVERIFY(rig.unit.Memory() == original);

        rig.asker.answer = true;
        rig.frame->Slots().CopyJob(3);
        sim::Eeprom expected = original;
        SetSlot(expected, 9, Slot(original, 3));
        QVERIFY(rig.unit.Memory() == expected);
        QCOMPARE(rig.Writes(), Differing(Slot(original, 9), Slot(original, 3)));
        QCOMPARE(rig.frame->Tabs()->currentIndex(), 8);  // the copy in sight
        QCOMPARE(rig.asker.messages.back(),
                 QStringLiteral("Slots changed successfully\n\nJob 9 loaded and verified: %1 "
                                "bytes written.")
                     .arg(rig.Writes()));
        QCOMPARE(rig.asker.messageKinds.back(), MessageKind::Information);  // a success's icon
        QCOMPARE(rig.Recorded(), (std::vector<std::pair<int, std::string>>{{9, "job copy"}}));
        // One step: undone, slot 9 is as it was and there is none left.
        QVERIFY(rig.History().NextUndo(8) != nullptr);
        rig.frame->History().Undo();
        Settle();
        QVERIFY(rig.unit.Memory() == original);
        QVERIFY(rig.History().NextUndo(8) == nullptr);
    }

    // The overview's context menu copies the line chosen there, not the job shown.
    void copyFromTheOverviewsMenu() {
        Rig rig;
        const sim::Eeprom original = rig.unit.Memory();
        rig.frame->Overview().ShowOverview();
        Settle();
        OverviewWindow& overview = rig.frame->Overview().Overview();
        overview.List()->setCurrentItem(overview.List()->topLevelItem(2));
        QAction* copy = nullptr;
        for (QAction* action : overview.ContextMenu()->actions()) {
            copy = action->text() == QStringLiteral("&Copy Job to Slot…") ? action : copy;
        }
        QVERIFY(copy != nullptr && copy->isEnabled());
        rig.asker.slot = 9;
        rig.asker.answer = true;
        copy->trigger();
        Settle();
        QCOMPARE(
            rig.asker.slotQuestions.back(),
            QStringLiteral("Copy job 3 \"%1\" into slot (1-14):").arg(NameOf(Slot(original, 3))));
        sim::Eeprom expected = original;
        SetSlot(expected, 9, Slot(original, 3));
        QVERIFY(rig.unit.Memory() == expected);
    }

    // Swap jobs 1 and 4: both slots written, one step each, the tab back on job 1.
    void swapJobs() {
        Rig rig;
        const sim::Eeprom original = rig.unit.Memory();
        rig.asker.slot = 4;
        rig.asker.answer = false;
        rig.frame->Slots().SwapJobs();
        QCOMPARE(rig.Writes(), 0);
        QVERIFY(rig.unit.Memory() == original);
        QCOMPARE(rig.asker.confirmations.back().text,
                 QStringLiteral("Job 1 \"%1\" and job 4 \"%2\" will change places.")
                     .arg(NameOf(Slot(original, 1)), NameOf(Slot(original, 4))));
        // With two slots, each choice names its job.
        QVERIFY(rig.asker.confirmations.back().choices.front().text.startsWith("Job 1: "));
        QVERIFY(rig.asker.confirmations.back().choices.back().text.startsWith("Job 4: "));

        // Everything ticked: the rules add nothing to the jobs as they are.
        QVERIFY2(rig.asker.confirmations.back().added.isEmpty(),
                 qPrintable(rig.asker.confirmations.back().added.join('|')));
        rig.asker.answer = true;
        rig.frame->Slots().SwapJobs();
        sim::Eeprom expected = original;
        SetSlot(expected, 1, Slot(original, 4));
        SetSlot(expected, 4, Slot(original, 1));
        QVERIFY(rig.unit.Memory() == expected);
        QCOMPARE(rig.Writes(), 2 * Differing(Slot(original, 1), Slot(original, 4)));
        QCOMPARE(rig.frame->Tabs()->currentIndex(), 0);
        QCOMPARE(rig.Recorded(),
                 (std::vector<std::pair<int, std::string>>{{1, "job swap"}, {4, "job swap"}}));
        for (const int job : {0, 3}) {
            const HistoryStep* step = rig.History().NextUndo(job);
            QVERIFY(step != nullptr);
            QVERIFY(step->before == Slot(original, job + 1));
        }
        rig.frame->History().Undo();  // job 1's step, the tab shown
        Settle();
        QVERIFY(Slot(rig.unit.Memory(), 1) == Slot(original, 1));
        QVERIFY(rig.History().NextUndo(0) == nullptr);
    }

    // Clear Slot: the shown slot gets the blank record, as the rules leave it on a panel.
    void clearSlot() {
        Rig rig;
        const sim::Eeprom original = rig.unit.Memory();
        rig.Show(2);
        rig.asker.answer = false;
        rig.frame->Slots().ClearSlot();
        QCOMPARE(rig.Writes(), 0);
        const Confirmation& asked = rig.asker.confirmations.back();
        QCOMPARE(asked.text, QStringLiteral("Job 2 \"%1\" will be cleared to an empty slot.")
                                 .arg(NameOf(Slot(original, 2))));
        // Another process (none): the whole job is one choice, its values listed under it.
        QCOMPARE(asked.choices.size(), std::size_t{1});
        QVERIFY(asked.choices[0].text.startsWith(QStringLiteral("Process: ")));
        QVERIFY(asked.choices[0].text.endsWith(QStringLiteral(" -> (empty)")));
        QVERIFY(!asked.choices[0].details.isEmpty());

        rig.asker.answer = true;
        rig.frame->Slots().ClearSlot();
        sim::Eeprom expected = original;
        SetSlot(expected, 2, test::BlankRecordAfterRules());
        QVERIFY(rig.unit.Memory() == expected);
        QCOMPARE(rig.Writes(), Differing(Slot(original, 2), test::BlankRecordAfterRules()));
        QCOMPARE(rig.Recorded(), (std::vector<std::pair<int, std::string>>{{2, "job clear"}}));
        QVERIFY(rig.History().NextUndo(1) != nullptr);
        // An empty slot cleared again: nothing to ask or write.
        rig.log.clear();
        const std::size_t asks = rig.asker.confirmations.size();
        rig.frame->Slots().ClearSlot();
        QCOMPARE(rig.asker.confirmations.size(), asks);
        QCOMPARE(rig.Writes(), 0);
    }

    // On a backup opened as a document the operations edit the image; the unit is not asked.
    void copyInADocument() {
        Rig rig;
        const QString path = rig.dir.filePath("unit.z9b");
        const sim::Eeprom original = rig.unit.Memory();
        QVERIFY(
            WriteTaggedFile(path.toStdString(), original.data(), original.size(), BackupFileTag));
        rig.frame->ReplaceSession();
        rig.log.clear();
        rig.asker.chosen = path;
        rig.frame->Start(path);
        Settle();
        QVERIFY(rig.frame->Bench().IsDocument());
        rig.asker.slot = 14;
        rig.frame->Slots().CopyJob(1);
        QCOMPARE(rig.log.size(), std::size_t{0});
        const EepromImage* image = rig.frame->Bench().DocumentImage();
        QVERIFY(image != nullptr);
        QVERIFY(JobOfImage(*image, 13) == Slot(original, 1));
        QVERIFY(rig.frame->Bench().IsModified());
        rig.frame->History().Undo();
        Settle();
        QVERIFY(JobOfImage(*rig.frame->Bench().DocumentImage(), 13) == Slot(original, 14));
    }

    // A load whose file differs in three values, two of them ticked: exactly those two reach
    // the unit.
    void loadWritesOnlyTheTickedValues() {
        Rig rig;
        const JobRecord before = Slot(rig.unit.Memory(), 1);
        JobRecord file = before;
        file[job::GasPreFlow] = static_cast<std::uint8_t>(file[job::GasPreFlow] + 3);
        file[176] = 'Q';  // the name's first letter
        file[job::AlarmTime] = static_cast<std::uint8_t>(file[job::AlarmTime] + 1);
        rig.asker.chosen = rig.dir.filePath("three.z9j");
        QVERIFY(SaveJobFile(rig.asker.chosen.toStdString(), file));
        rig.asker.tick = [](Confirmation& confirmation) {
            QCOMPARE(confirmation.choices.size(), std::size_t{3});
            for (ConfirmChoice& choice : confirmation.choices) {
                choice.checked = !choice.text.startsWith("Job name");
            }
        };
        rig.frame->Units().LoadJob();
        QVERIFY(rig.asker.confirmations.back().added.isEmpty());
        JobRecord expected = before;
        expected[job::GasPreFlow] = file[job::GasPreFlow];
        expected[job::AlarmTime] = file[job::AlarmTime];
        QVERIFY(Slot(rig.unit.Memory(), 1) == expected);
        QCOMPARE(rig.Writes(), 2);
    }

    // The rules run on the ticked values: P3 continuing with phase 5 puts phases 4 and 5 in
    // use; the confirmation lists that as the rules' addition, and the unit gets it.
    void loadShowsWhatTheRulesAdd() {
        Rig rig;
        JobRecord slot = test::IPulsRecord("Chain");
        slot[job::PhaseEnable] = 0x07;
        slot[job::PhaseByte(job::NextPhase, 3)] = 0;
        SetSlot(rig.unit.Memory(), 2, slot);
        rig.Show(2);
        JobRecord file = slot;
        file[job::PhaseByte(job::NextPhase, 3)] = 5;
        file[job::PhaseEnable] = 0x1F;
        rig.asker.chosen = rig.dir.filePath("chain.z9j");
        QVERIFY(SaveJobFile(rig.asker.chosen.toStdString(), file));
        // I-Puls shows neither byte: both are listed by offset, and only the next phase is
        // ticked.
        rig.asker.tick = [](Confirmation& confirmation) {
            QCOMPARE(confirmation.list, (QStringList{QStringLiteral("byte 42: 0x00 -> 0x05"),
                                                     QStringLiteral("byte 167: 0x07 -> 0x1f")}));
            confirmation.choices[1].checked = false;
        };
        rig.frame->Units().LoadJob();
        QCOMPARE(rig.asker.confirmations.back().added,
                 QStringList{QStringLiteral("byte 167: 0x07 -> 0x1f")});
        const JobRecord now = Slot(rig.unit.Memory(), 2);
        QCOMPARE(int(now[job::PhaseByte(job::NextPhase, 3)]), 5);
        QCOMPARE(int(now[job::PhaseEnable]), 0x1F);
    }

    // The restore confirmation lists each differing job by number and name with its values;
    // only the ticked jobs are written.
    void restoreListsJobsAndWritesOnlyTheTicked() {
        Rig rig;
        const sim::Eeprom original = rig.unit.Memory();
        const QString path = rig.dir.filePath("Z9.z9b");
        QVERIFY(
            WriteTaggedFile(path.toStdString(), original.data(), original.size(), BackupFileTag));
        const QString name2 = NameOf(Slot(original, 2));
        const QString name4 = NameOf(Slot(original, 4));
        for (const auto& [job, text] :
             {std::pair(2, "Changed two"), std::pair(4, "Changed four")}) {
            JobRecord record = Slot(rig.unit.Memory(), job);
            test::SetText(record, job::TextLine(0), job::TextLineLength, text);
            SetSlot(rig.unit.Memory(), job, record);
        }
        SetSlot(rig.unit.Memory(), 6, BlankRecord());  // erased: it has no name to show
        const sim::Eeprom changed = rig.unit.Memory();
        rig.asker.chosen = path;
        rig.asker.tick = [](Confirmation& confirmation) {
            confirmation.choices[1].checked = false;  // job 4 stays
        };
        rig.frame->Units().RestoreUnit();
        const Confirmation& asked = rig.asker.confirmations.back();
        QCOMPARE(asked.choices.size(), std::size_t{3});
        QCOMPARE(asked.choices[2].text, QStringLiteral("Job 6 (empty)"));
        QCOMPARE(asked.choices[0].text, QStringLiteral("Job 2 \"Changed two\""));
        QCOMPARE(asked.choices[0].details,
                 QStringList{QStringLiteral("Job name: Changed two -> %1").arg(name2)});
        QCOMPARE(asked.choices[1].text, QStringLiteral("Job 4 \"Changed four\""));
        QCOMPARE(asked.choices[1].details,
                 QStringList{QStringLiteral("Job name: Changed four -> %1").arg(name4)});
        sim::Eeprom expected = changed;
        SetSlot(expected, 2, Slot(original, 2));
        SetSlot(expected, 6, Slot(original, 6));
        QVERIFY(rig.unit.Memory() == expected);
        QVERIFY(rig.asker.messages.back().startsWith("Data loaded successfully"));
    }

    // The real dialog: a check box per choice, details under it, what the rules add following
    // the ticks, and nothing to go ahead with while nothing is ticked.
    void dialogTicksChoicesAndShowsWhatTheRulesAdd() {
        Confirmation question;
        question.caption = QStringLiteral("Load");
        question.text = QStringLiteral("Two changes");
        question.accept = QStringLiteral("Go");
        question.choices = {{QStringLiteral("first"), {QStringLiteral("its value")}},
                            {QStringLiteral("second"), {}}};
        question.addedByRules = [](const std::vector<bool>& ticked) {
            return ticked[0] ? QStringList() : QStringList{QStringLiteral("rule: third")};
        };
        bool checked = false;
        QTimer::singleShot(0, [&checked] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            // A failed check leaves through Cancel rather than hanging in the dialog.
            const auto close = qScopeGuard([dialog] {
                if (dialog->isVisible()) {
                    dialog->reject();
                }
            });
            auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("choices"));
            auto* added = dialog->findChild<QPlainTextEdit*>(QStringLiteral("added"));
            QPushButton* go = nullptr;
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                go = button->text().remove(QLatin1Char('&')) == QStringLiteral("Go") ? button : go;
            }
            QVERIFY(tree != nullptr && added != nullptr && go != nullptr);
            QCOMPARE(tree->topLevelItemCount(), 2);
            QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("its value"));
            QVERIFY(!(tree->topLevelItem(0)->child(0)->flags() & Qt::ItemIsUserCheckable));
            QVERIFY(added->isHidden());
            tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
            QCOMPARE(added->toPlainText(), QStringLiteral("rule: third"));
            QVERIFY(!added->isHidden());
            tree->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
            QVERIFY(!go->isEnabled());
            tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
            QVERIFY(go->isEnabled());
            checked = true;
            go->click();
        });
        QVERIFY(AskConfirmation(question, nullptr));
        QVERIFY(checked);
        QCOMPARE(question.Ticked(), (std::vector<bool>{false, true}));
        QCOMPARE(question.added, QStringList{QStringLiteral("rule: third")});
    }

    void germanTexts() {
        SetLanguage(Language::German);
        Rig rig;
        const sim::Eeprom original = rig.unit.Memory();
        QStringList edit;
        for (QAction* top : rig.frame->menuBar()->actions()) {
            if (top->menu() != nullptr) {
                for (QAction* item : top->menu()->actions()) {
                    edit << item->text();
                }
            }
        }
        QVERIFY(edit.contains(QString::fromUtf8("Job in Speicherplatz &kopieren…")));
        QVERIFY(edit.contains(QString::fromUtf8("Speicherplatz l&eeren")));
        rig.asker.slot = 5;
        rig.asker.answer = false;
        rig.frame->Slots().SwapJobs();
        QCOMPARE(rig.asker.slotQuestions.back(),
                 QString::fromUtf8("Job 1 \"%1\" tauschen mit dem Job in Speicherplatz (1-14):")
                     .arg(NameOf(Slot(original, 1))));
        QCOMPARE(rig.asker.confirmations.back().accept, QStringLiteral("Tauschen"));
        QCOMPARE(rig.Writes(), 0);
    }

private:
    QTemporaryDir configHome_;
};

QTEST_MAIN(SlotCommandsTest)
#include "slot_commands_test.moc"
