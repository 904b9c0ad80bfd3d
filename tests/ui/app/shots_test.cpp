// Pictures of the main window and of every dialog its commands show, taken through the real
// dialogs (no test hooks): with Z9_SHOTS naming a folder, each is grabbed into a PNG there, so
// two builds can be compared pixel for pixel. Without it the test is skipped.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>

#include "core/files/job_file.h"
#include "core/files/tagged_file.h"
#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/typing.h"
#include "support/window_rig.h"
#include "ui/app/main_frame.h"

using namespace z9;
using namespace z9::qt;

namespace {

using test::Settle;

QAction* MenuAction(QMainWindow& window, TextId id) {
    const QString text = QString::fromStdString(LoadText(id));
    for (QAction* top : window.menuBar()->actions()) {
        if (top->menu() == nullptr) {
            continue;
        }
        for (QAction* action : top->menu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
    }
    return nullptr;
}

// What to do with the next modal dialog that is not a file dialog: its picture's name and how
// to end it.
struct Answer {
    QString shot;
    std::function<void(QWidget&)> end;
};

class Shooter : public QObject {
public:
    explicit Shooter(QString folder) : folder_(std::move(folder)) {
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        qApp->installEventFilter(this);
        timer_.start(20);
    }

    std::deque<QString> files;  // the file dialogs' answers, in turn
    std::deque<Answer> answers;
    // Grabs a modal dialog only once it has been up this long: its focus and selection have
    // settled (and the connection dialog's first attempt has ended).
    int settleMs = 150;

    void Grab(QWidget& widget, const QString& name) {
        // The last write's time of day differs between two runs.
        if (auto* time = widget.findChild<QLabel*>(QStringLiteral("lastWrite"))) {
            time->setText(
                time->text().replace(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d")),
                                     QStringLiteral("hh:mm:ss")));
        }
        widget.grab().save(folder_ + '/' + name + QStringLiteral(".png"));
        taken << name;
    }
    QStringList taken;
    // The restore's progress, as it opens (it runs to its end between two looks otherwise).
    QString onShowOf;
    QString showShot;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && !onShowOf.isEmpty() &&
            object->metaObject()->className() == onShowOf) {
            onShowOf.clear();
            Grab(*static_cast<QWidget*>(object), showShot);
        }
        return false;
    }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            seen_ = nullptr;
            return;
        }
        if (qEnvironmentVariableIsSet("Z9_SHOTS_TRACE")) {
            qInfo("modal %s %s", modal->metaObject()->className(),
                  qPrintable(modal->windowTitle()));
        }
        if (modal == answered_) {
            return;  // left running (the restore's progress), or still closing
        }
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            answered_ = modal;
            if (!this->files.empty()) {
                // Typed as a user would: the dialog's own selection follows its folder's
                // listing, which is read in the background.
                files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                    ->setText(this->files.front());
                this->files.pop_front();
                static_cast<QDialog*>(files)->done(QDialog::Accepted);
            } else {
                files->reject();
            }
            return;
        }
        if (modal != seen_) {
            seen_ = modal;
            since_.start();
        }
        if (since_.elapsed() < settleMs || answers.empty()) {
            return;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        seen_ = nullptr;
        answered_ = modal;
        Grab(*modal, answer.shot);
        answer.end(*modal);
    }

    QString folder_;
    QTimer timer_;
    QWidget* seen_ = nullptr;
    QPointer<QWidget> answered_;
    QElapsedTimer since_;
};

void Reject(QWidget& widget) {
    if (auto* box = qobject_cast<QMessageBox*>(&widget); box != nullptr && box->escapeButton()) {
        box->escapeButton()->click();
        return;
    }
    qobject_cast<QDialog*>(&widget)->reject();
}

void Accept(QWidget& widget) {
    qobject_cast<QDialog*>(&widget)->accept();
}

// Presses the dialog's button with this text.
std::function<void(QWidget&)> Press(TextId id) {
    return [id](QWidget& widget) {
        const QString text = QString::fromStdString(LoadText(id));
        for (QPushButton* button : widget.findChildren<QPushButton*>()) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        Reject(widget);
    };
}

}  // namespace

class ShotsTest : public QObject {
    Q_OBJECT

private slots:
    void everyDialog() {
        const QString folder = qEnvironmentVariable("Z9_SHOTS");
        if (folder.isEmpty()) {
            QSKIP("Z9_SHOTS names no folder");
        }
        QDir().mkpath(folder);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        QApplication::setCursorFlashTime(0);  // a caret that blinks differs between two shots
        // A fixed folder: its name is in the messages.
        QDir dir(QStringLiteral("/tmp/z9-shot-files"));
        dir.removeRecursively();
        QVERIFY(dir.mkpath(dir.path()));
        const auto& sample = sim::SampleImage();
        EepromImage image{};
        std::copy(sample.begin(), sample.end(), image.begin());
        EepromImage other = image;
        for (std::size_t i = JobByteAddress(0, 0); i < other.size(); i += 7) {
            other[i] = static_cast<std::uint8_t>(other[i] ^ 1);
        }
        const QString backup = dir.filePath(QStringLiteral("other.z9b"));
        const QString jobFile = dir.filePath(QStringLiteral("job.z9j"));
        const QString taken = dir.filePath(QStringLiteral("taken"));
        QVERIFY(WriteTaggedFile(backup.toStdString(), other.data(), other.size(), BackupFileTag));
        QVERIFY(SaveJobFile(jobFile.toStdString(), JobOfImage(image, 5)));
        QVERIFY(SaveJobFile((taken + QStringLiteral(".z9j")).toStdString(), JobOfImage(image, 0)));

        sim::SimUnit unit{sim::SampleImage()};
        bool plugged = false;
        CMainFrame frame([&]() -> AttemptResult {
            if (!plugged) {
                return std::nullopt;
            }
            return test::Plug(unit);
        });
        Shooter shooter(folder);
        // The connection dialog after its first attempt found nothing; then the unit answers.
        shooter.settleMs = 400;
        shooter.answers.push_back(
            {QStringLiteral("connection"), [&](QWidget&) { plugged = true; }});
        frame.Start();
        Settle();
        shooter.settleMs = 150;
        frame.setFixedSize(InitialWindowWidth, InitialWindowHeight);
        Settle();
        shooter.Grab(frame, QStringLiteral("main_unit"));

        // Edit > Load Z9 Job: the confirmation, then cancelled.
        shooter.files.push_back(jobFile);
        shooter.answers.push_back({QStringLiteral("confirm_load"), Reject});
        MenuAction(frame, TextMenuLoadJob)->trigger();
        // A file that cannot be used: the result message.
        shooter.files.push_back(dir.filePath(QStringLiteral("missing.z9j")));
        shooter.answers.push_back({QStringLiteral("message_load_failed"), Accept});
        MenuAction(frame, TextMenuLoadJob)->trigger();
        // Edit > Save Z9 Job onto a name whose completed form exists: the replace question.
        shooter.files.push_back(taken);
        shooter.answers.push_back({QStringLiteral("confirm_replace"), Reject});
        MenuAction(frame, TextMenuSaveJob)->trigger();
        // File > Restore Z9: the confirmation (no automatic backup: its name has the time),
        // the progress and the result.
        shooter.files.push_back(backup);
        shooter.answers.push_back({QStringLiteral("confirm_restore"), [](QWidget& widget) {
                                       for (QCheckBox* box : widget.findChildren<QCheckBox*>()) {
                                           box->setChecked(false);
                                       }
                                       Press(TextButtonRestore)(widget);
                                   }});
        shooter.onShowOf = QStringLiteral("z9::qt::RestoreDialog");
        shooter.showShot = QStringLiteral("restore_progress");
        shooter.answers.push_back({QStringLiteral("message_restored"), Accept});
        MenuAction(frame, TextMenuRestore)->trigger();
        Settle();
        // File > Export Job Sheet: this job or all, cancelled.
        shooter.answers.push_back({QStringLiteral("sheet_jobs"), Reject});
        MenuAction(frame, TextMenuExportSheet)->trigger();
        // Display > Changes, without a record.
        MenuAction(frame, TextMenuChanges)->trigger();
        Settle();
        for (QDialog* window : frame.findChildren<QDialog*>()) {
            if (window->isVisible()) {
                shooter.Grab(*window, QStringLiteral("changes"));
                window->hide();
            }
        }
        // File > Compare with File: the differences window.
        shooter.files.push_back(backup);
        MenuAction(frame, TextMenuCompareFile)->trigger();
        Settle();
        if (auto* compare = frame.findChild<QDialog*>(QStringLiteral("comparison"))) {
            shooter.Grab(*compare, QStringLiteral("comparison"));
            compare->reject();
        }
        Settle();

        // A document: File > Open, changed, then the questions of leaving it and the slot.
        shooter.files.push_back(backup);
        MenuAction(frame, TextMenuOpen)->trigger();
        Settle();
        shooter.Grab(frame, QStringLiteral("main_document"));
        auto* view = frame.findChild<CDevezavoView*>(QStringLiteral("panel"));
        QVERIFY(view != nullptr);
        QVERIFY(test::TypeInto(frame, *view, PT_WIRE_SPEED, "9.9") >= 0);
        Settle();
        shooter.Grab(frame, QStringLiteral("main_modified"));
        shooter.answers.push_back({QStringLiteral("choose_slot"), Reject});
        MenuAction(frame, TextMenuWriteJobToUnit)->trigger();
        shooter.answers.push_back({QStringLiteral("ask_save"), Press(TextButtonCancel)});
        MenuAction(frame, TextMenuConnectToUnit)->trigger();
        Settle();
        QVERIFY2(shooter.answers.empty(), "a dialog did not come");
        qInfo("%s", qPrintable(shooter.taken.join(' ')));
    }
};

QTEST_MAIN(ShotsTest)
#include "shots_test.moc"
