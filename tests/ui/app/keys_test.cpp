// The desktop conventions of the main window: Qt's own dialogs in German, mnemonics in every
// menu and on every dialog button, the window's keys, the Help menu, message icons, byte
// counts, the menu texts of a file, and what the window remembers for the next start.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/files/tagged_file.h"
#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "support/recording_asker.h"
#include "support/typing.h"
#include "support/window_rig.h"
#include "ui/app/asker.h"
#include "ui/app/changes_window.h"
#include "ui/app/comparison_window.h"
#include "ui/app/confirm_dialog.h"
#include "ui/app/connection_dialog.h"
#include "ui/app/document_commands.h"
#include "ui/app/help_commands.h"
#include "ui/app/main_frame.h"
#include "ui/app/messages.h"
#include "ui/app/port_picker.h"
#include "ui/app/qt_texts.h"
#include "ui/app/restore_dialog.h"
#include "ui/app/status_line.h"
#include "ui/app/window_memory.h"

using namespace z9;
using namespace z9::qt;

namespace {

using test::Settle;

// The letter after the first single '&' of a button's or menu item's text, lower case; '\0'
// when there is none.
QChar Mnemonic(const QString& text) {
    // Stops one short of the end, so a lone '&' as the last character is never read past. A
    // doubled '&' stands for a visible one and is skipped as a pair: in "R&&D &X" the pair at 1
    // and 2 is passed over and the '&' at 5 gives 'x'.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] != '&') {
                return text[i + 1].toLower();
            }
            ++i;
        }
    }
    return QChar();
}

// `what` names the menu or dialog in a failure. Every text has a mnemonic, none twice.
void ExpectUniqueMnemonics(const QStringList& texts, const QString& what) {
    // Collects the letters used so far. QVERIFY2 returns from this helper only: the test is marked
    // as failed, but its caller carries on with the next menu or dialog.
    QString seen;
    for (const QString& text : texts) {
        const QChar letter = Mnemonic(text);
        QVERIFY2(!letter.isNull(), qPrintable(what + ": no mnemonic in \"" + text + "\""));
        // The underline of a J runs into its descender: nobody sees it. The German Edit menu's
        // title "&Job" is the unit's own text and stays as it is.
        QVERIFY2(letter != 'j' || text == QStringLiteral("&Job"),
                 qPrintable(what + ": an underlined J in \"" + text + "\""));
        QVERIFY2(!seen.contains(letter),
                 qPrintable(what + ": '" + letter + "' twice, again in \"" + text + "\""));
        seen += letter;
    }
}

// Searches the whole tree of children, shown or not, and leaves out buttons without a text. The
// order is that of the child objects and not of the screen; tests that compare with a fixed list
// depend on it.
QStringList ButtonTexts(const QWidget& dialog) {
    QStringList texts;
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (!button->text().isEmpty()) {
            texts << button->text();
        }
    }
    return texts;
}

// Runs `look` on the next modal dialog once it is up, then closes it.
void OnNextModal(std::function<void(QWidget&)> look) {
    // Has to be called before the blocking call that opens the dialog: the timer then fires inside
    // the dialog's own event loop. While no modal dialog is up, the function queues itself again,
    // and it goes on doing so if none ever opens.
    QTimer::singleShot(0, qApp, [look = std::move(look)] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            OnNextModal(look);
            return;
        }
        look(*dialog);
        // reject acts like Escape, so the blocked call returns with its answer for a cancelled
        // dialog.
        if (auto* box = qobject_cast<QDialog*>(dialog)) {
            box->reject();
        }
    });
}

// A window on a simulated unit, or on `document` without one.
struct Window {
    sim::SimUnit unit{sim::SampleImage()};
    test::RecordingAsker asker;
    // Declared last and therefore destroyed first, while the unit and the asker that the frame was
    // given still exist.
    std::unique_ptr<CMainFrame> frame;

    // An empty name starts the window on the simulated unit.
    explicit Window(const QString& document = {}) {
        // The connect function captures `this`, so a Window has to stay at the address where it
        // was built.
        frame = std::make_unique<CMainFrame>([this]() -> AttemptResult { return test::Plug(unit); },
                                             &asker);
        // Can only be set now, since the frame itself needs the asker in its constructor.
        asker.owner = frame.get();
        frame->Start(document);
        frame->show();
        frame->activateWindow();
        // Keys go to the focus widget, and there is none until the window is active.
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        Settle();
    }

    // Counts from 0: Job 1 is tab 0, Job 14 is tab 13.
    int Tab() const { return frame->Tabs()->currentIndex(); }
    // Sends the key to whatever has the focus at that moment, the panel or an open editor, as a
    // real keyboard would. Settle runs before returning, so a test can check the effect straight
    // away.
    void Key(int key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
        Settle();
    }
};

}  // namespace

// The tests share one settings folder and one backup file, both in config_. Whatever a window
// remembers is therefore found by the windows of later tests, and a test that switches a
// remembered setting on has to switch it off again.
class KeysTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test, so that the very first window already uses the temporary
    // folder.
    void initTestCase() {
        // What the window remembers goes to a folder of this run's own.
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        // The backup is written once for the whole run. Tests open and change it in the window but
        // must not save it, or later tests would start from other values.
        const auto image = sim::SampleImage();
        QVERIFY(WriteTaggedFile(Backup().toStdString(), image.data(), image.size(), BackupFileTag));
    }

    // Runs after each row. The program's language and the one of Qt's own texts are separate
    // process-wide settings, so both are set back to English.
    void cleanup() {
        SetLanguage(Language::English);
        UseQtTexts(Language::English);
        QApplication::setFont(QFont());
    }

    // ---- Qt's own texts ----

    // Qt's German translation (Debian's qt6-translations-l10n, beside the program on
    // Windows): the file dialog and the names of keys are German, and English again after.
    void qtDialogsSpeakTheProgramsLanguage() {
        SetLanguage(Language::German);
        QVERIFY(UseQtTexts(Language::German));
        QFileDialog dialog;
        // A native dialog would be drawn by the system with the system's texts, and its buttons
        // could not be found as child widgets.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Speichern unter"));
        const auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons != nullptr);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
        QCOMPARE(dialog.labelText(QFileDialog::LookIn), QStringLiteral("Suchen in:"));
        QCOMPARE(dialog.labelText(QFileDialog::FileName), QStringLiteral("Datei&name:"));
        QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText),
                 QStringLiteral("Strg+O"));

        // Key names are translated when toString is called, so the same key sequence reads
        // differently after the switch.
        QVERIFY(UseQtTexts(Language::English));
        QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText),
                 QStringLiteral("Ctrl+O"));
    }

    // ---- Mnemonics ----

    void everyMenuHasUniqueMnemonics_data() {
        // The language travels as an int and is cast back in the test.
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("document");
        QTest::newRow("English, unit") << int(Language::English) << false;
        QTest::newRow("English, file") << int(Language::English) << true;
        QTest::newRow("German, unit") << int(Language::German) << false;
        QTest::newRow("German, file") << int(Language::German) << true;
    }
    // Every menu of the window as it is built at run time (each command class adds its own
    // items), the menu bar included.
    void everyMenuHasUniqueMnemonics() {
        QFETCH(int, language);
        QFETCH(bool, document);
        // Has to come before the window is built, since the menus take their texts from the
        // language set at that time.
        SetLanguage(static_cast<Language>(language));
        Window window(document ? Backup() : QString());
        QStringList bar;
        for (const QAction* top : window.frame->menuBar()->actions()) {
            bar << top->text();
        }
        ExpectUniqueMnemonics(bar, QStringLiteral("menu bar"));
        // Finds submenus too, such as Recent Files, which the menu bar's own list does not
        // contain.
        const QList<QMenu*> menus = window.frame->findChildren<QMenu*>();
        QVERIFY(menus.size() >= 5);  // File, Recent Files, Edit, Display, Help
        for (QMenu* menu : menus) {
            emit menu->aboutToShow();  // the items as they are when the menu opens
            QStringList items;
            for (const QAction* action : menu->actions()) {
                // Separators and hidden items have no letter to press and would fail the check for
                // a missing mnemonic.
                if (!action->isSeparator() && action->isVisible()) {
                    items << action->text();
                }
            }
            ExpectUniqueMnemonics(items, menu->title());
        }
    }

    // The clashes that were: the German File menu's S, Z and D, and Imperial / Zoom In.
    void formerClashesHaveTheirOwnLetters_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("menu");  // index in the menu bar
        // One letter per item in the order of the menu, so a moved or added item changes the
        // string too.
        QTest::addColumn<QString>("letters");
        QTest::newRow("German File")
            << int(Language::German) << 0 << QStringLiteral("fzpuswrihvtgxdb");
        QTest::newRow("English Display")
            << int(Language::English) << 2 << QStringLiteral("midzorvc");
        QTest::newRow("German Job") << int(Language::German) << 1 << QStringLiteral("rwslkteci\u00FC");
    }
    void formerClashesHaveTheirOwnLetters() {
        QFETCH(int, language);
        QFETCH(int, menu);
        QFETCH(QString, letters);
        SetLanguage(static_cast<Language>(language));
        Window window;
        QString found;
        // Goes by the position in the menu bar: 0 is File, 1 the job menu, 2 Display. Only
        // separators are skipped here, so hidden items count as well, unlike in
        // everyMenuHasUniqueMnemonics.
        for (const QAction* action : window.frame->menuBar()->actions()[menu]->menu()->actions()) {
            if (!action->isSeparator()) {
                // An item without a mnemonic adds a null character, which makes the comparison
                // fail instead of going unnoticed.
                found += Mnemonic(action->text());
            }
        }
        QCOMPARE(found, letters);
    }

    void dialogButtonsHaveMnemonics_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("fontScale");  // 2: fonts as at QT_SCALE_FACTOR=2
        // Exact texts in the order ButtonTexts finds them, not just the letters.
        QTest::addColumn<QStringList>("connectButtons");
        QTest::addColumn<QStringList>("saveButtons");
        QTest::newRow("English") << int(Language::English) << 1
                                 << QStringList{"&Abort", QString::fromUtf8("&Open file…")}
                                 << QStringList{"&Save", "&Discard", "&Cancel"};
        const QStringList german{"&Abbrechen", QString::fromUtf8("&Datei öffnen…")};
        const QStringList germanSave{"&Speichern", "&Verwerfen", "&Abbrechen"};
        QTest::newRow("German") << int(Language::German) << 1 << german << germanSave;
        // The same texts in doubled type, where a button that is too narrow would cut off its
        // text.
        QTest::newRow("German, large font") << int(Language::German) << 2 << german << germanSave;
    }
    void dialogButtonsHaveMnemonics() {
        QFETCH(int, language);
        QFETCH(int, fontScale);
        QFETCH(QStringList, connectButtons);
        QFETCH(QStringList, saveButtons);
        SetLanguage(static_cast<Language>(language));
        UseQtTexts(static_cast<Language>(language));
        QFont font;
        // Scales the current size, so 9 points become 18 in the large row. It is set before the
        // dialogs are built, so that their layouts are made with it.
        font.setPointSizeF(font.pointSizeF() * fontScale);
        QApplication::setFont(font);

        // The connect function never has a unit to give, and none is needed, as only the dialog's
        // buttons are looked at.
        ConnectionDialog connection([] { return std::nullopt; }, nullptr);
        connection.OfferOpenFile();
        QCOMPARE(ButtonTexts(connection), connectButtons);
        // "Datei öffnen…" whole, and inside the dialog.
        QPushButton* openFile = connection.OpenFileButton();
        // The size hint is the width the whole text needs; a narrower button would clip it.
        QVERIFY(openFile->sizeHint().width() <= openFile->width());
        // right() is left plus width minus 1, so a button that ends at the dialog's last pixel
        // still passes.
        QVERIFY(openFile->geometry().right() < connection.width());
        // A row too wide for the dialog can also stick out on the left, where the check of the
        // right edge would not see it.
        for (const QPushButton* button : connection.findChildren<QPushButton*>()) {
            QVERIFY(button->geometry().left() >= 0);
        }

        // An empty connection is enough to build the restore dialog. The session is declared first
        // because the dialog is handed a reference to it and has to go before it.
        UnitSession session(Connection{}, [] { return std::nullopt; });
        const RestoreDialog restore(session, EepromImage{}, nullptr);
        ExpectUniqueMnemonics(ButtonTexts(restore), QStringLiteral("restore"));
        // Declared before the windows that are given it, and so destroyed after them: a QWidget
        // that goes first deletes the children it still has, which must not happen to objects on
        // the stack.
        QWidget owner;
        const ChangesWindow changes(&owner);
        ExpectUniqueMnemonics(ButtonTexts(changes), QStringLiteral("changes"));
        const ComparisonWindow comparison(owner);
        ExpectUniqueMnemonics(ButtonTexts(comparison), QStringLiteral("comparison"));
        const HelpWindow help(&owner, QStringLiteral("help"));
        ExpectUniqueMnemonics(ButtonTexts(help), QStringLiteral("help"));

        Confirmation question;
        question.caption = QStringLiteral("Z9Tool");
        question.text = QStringLiteral("?");
        question.option = Text(TextBackUpFirst);
        question.accept = Text(TextButtonRestore);
        QStringList confirmButtons;
        // Registered before the call that blocks. The button texts are copied while the dialog is
        // up, because it no longer exists once the call has returned.
        OnNextModal([&](QWidget& dialog) { confirmButtons = ButtonTexts(dialog); });
        // The helper rejects the dialog, which has to count as "no".
        QVERIFY(!AskConfirmation(question, nullptr));
        QCOMPARE(confirmButtons.size(), 3);  // the option, Restore, Cancel
        ExpectUniqueMnemonics(confirmButtons, QStringLiteral("confirmation"));

        // The asker that opens real dialogs, in contrast to the recording one the windows of these
        // tests use.
        DialogAsker asker(nullptr);
        QStringList boxButtons;
        OnNextModal([&](QWidget& dialog) { boxButtons = ButtonTexts(dialog); });
        // Closing the box without a choice has to mean Cancel, never Save or Discard.
        QCOMPARE(asker.AskSave(QStringLiteral("?")), SaveChoice::Cancel);
        QCOMPARE(boxButtons, saveButtons);
        OnNextModal([&](QWidget& dialog) { boxButtons = ButtonTexts(dialog); });
        QCOMPARE(asker.AskSheetJobs(QStringLiteral("Sheets"), true), SheetJobs::Cancel);
        ExpectUniqueMnemonics(boxButtons, QStringLiteral("sheet question"));
        OnNextModal([&](QWidget& dialog) { boxButtons = ButtonTexts(dialog); });
        asker.Message(QStringLiteral("!"));
        QCOMPARE(boxButtons, QStringList{"&OK"});
        OnNextModal([&](QWidget& dialog) { boxButtons = ButtonTexts(dialog); });
        // A rejected slot dialog answers 0.
        QCOMPARE(asker.ChooseSlot(3, QStringLiteral("Stahl")), 0);
        // saveButtons[2] is the Cancel text in the row's language, "&Cancel" or "&Abbrechen".
        QCOMPARE(boxButtons, (QStringList{"&OK", saveButtons[2]}));  // and Cancel
    }

    // ---- Keys ----

    void ctrlTabAndCtrlPageSwitchJobs_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("then");  // the same key once more, from an open editor
        const int ctrl = int(Qt::ControlModifier);
        const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl+Tab") << 0 << int(Qt::Key_Tab) << ctrl << 1 << 2;
        QTest::newRow("Ctrl+PgDn") << 0 << int(Qt::Key_PageDown) << ctrl << 1 << 2;
        // Qt reports Shift+Tab as Key_Backtab, so the simulated key has to use that code together
        // with both modifiers.
        QTest::newRow("Ctrl+Shift+Tab") << 2 << int(Qt::Key_Backtab) << ctrlShift << 1 << 0;
        QTest::newRow("Ctrl+PgUp") << 2 << int(Qt::Key_PageUp) << ctrl << 1 << 0;
        // The jobs form a ring: back from tab 0 leads to 13 and then 12, and forward from 13 leads
        // to 0 and then 1.
        QTest::newRow("Ctrl+PgUp on Job1") << 0 << int(Qt::Key_PageUp) << ctrl << 13 << 12;
        QTest::newRow("Ctrl+Tab on Job14") << 13 << int(Qt::Key_Tab) << ctrl << 0 << 1;
    }
    // Whatever has the focus, the panel or its open editor (committed first); no editor opens.
    void ctrlTabAndCtrlPageSwitchJobs() {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, to);
        QFETCH(int, then);
        Window window;
        window.frame->Tabs()->setCurrentIndex(from);
        Settle();
        window.Key(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(window.Tab(), to);
        // Tab alone opens an editor on the panel; with Ctrl held it must not.
        QVERIFY(!window.frame->Panel()->EditorOpen());

        // From an open editor: its value reaches the unit before the job changes.
        CDevezavoView& view = *window.frame->Panel();
        // Searched in the job shown now, which is `to`. A negative row would mean that this job
        // has no wire speed that can be edited.
        const int row = test::FindEditableRow(view.Model(), PT_WIRE_SPEED);
        QVERIFY(row >= 0 && view.BeginEdit(row));
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(field != nullptr);
        // With everything selected, the typed digits replace the old value instead of being added
        // to it.
        field->selectAll();
        QTest::keyClicks(field, "7.7");
        // A copy, since the unit's memory changes underneath. It is taken after typing but before
        // the key, so a difference later on comes from the commit that the key causes. The job's
        // value must not be 7.7 already, or nothing would change.
        const std::vector<std::uint8_t> before(window.unit.Memory().begin(),
                                               window.unit.Memory().end());
        window.Key(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(window.Tab(), then);
        QVERIFY(!window.frame->Panel()->EditorOpen());
        QVERIFY(std::vector<std::uint8_t>(window.unit.Memory().begin(),
                                          window.unit.Memory().end()) != before);
    }

    // Tab keeps moving between the values of one job.
    void tabStaysOnTheJob() {
        Window window;
        window.Key(Qt::Key_Tab, Qt::NoModifier);
        // The first Tab, sent to the panel, opens an editor. The second one goes to that editor
        // and has to leave one open on the same job.
        QVERIFY(window.frame->Panel()->EditorOpen());
        window.Key(Qt::Key_Tab, Qt::NoModifier);
        QCOMPARE(window.Tab(), 0);
        QVERIFY(window.frame->Panel()->EditorOpen());
    }

    // Ctrl+Q is File > Exit: the last pass, the question about a changed file, then the end.
    void ctrlQExitsLikeFileExit() {
        {
            // The inner block ends this window before the second one opens. With a unit and no
            // changed file nothing is asked, and the asker counts the request to quit instead of
            // ending the test program.
            Window window;
            window.Key(Qt::Key_Q, Qt::ControlModifier);
            QCOMPARE(window.asker.quits, 1);
        }
        Window file(Backup());
        // TypeInto gives a negative result when it fails; the file counts as changed afterwards.
        QVERIFY(test::TypeInto(*file.frame, *file.frame->Panel(), PT_WIRE_SPEED, "7.7") >= 0);
        Settle();
        // Cancelling the question about the changed file also cancels the exit, hence one question
        // and no quit.
        file.asker.saveAnswer = SaveChoice::Cancel;
        file.Key(Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(file.asker.saveQuestions, 1);
        QCOMPARE(file.asker.quits, 0);
    }

    void f1OpensTheGuide_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("heading");  // the guide's second heading
        QTest::newRow("English") << int(Language::English) << QStringLiteral("Connecting");
        QTest::newRow("German") << int(Language::German) << QStringLiteral("Verbinden");
    }
    void f1OpensTheGuide() {
        QFETCH(int, language);
        QFETCH(QString, heading);
        SetLanguage(static_cast<Language>(language));
        Window window;
        // Goes to the focused panel, so this also shows that the key works there and not just from
        // the menu.
        window.Key(Qt::Key_F1, Qt::NoModifier);
        HelpWindow* guide = window.frame->Help().Window(HelpCommands::Page::Guide);
        // The pointer is checked for null first, as it would be when the key opened nothing.
        QVERIFY(guide != nullptr && guide->isVisible());
        QVERIFY(guide->Browser()->toPlainText().contains(heading));
    }

    // ---- Help ----

    void helpPagesSayWhatTheyShould_data() {
        QTest::addColumn<int>("language");
        // The empty string stands for the separator, whose action has no text.
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<QString>("keysLine");
        QTest::addColumn<QString>("licence");
        QTest::newRow("English") << int(Language::English)
                                 << QStringList{"&Guide", "&Keys", "&Colours and Frames", "",
                                                "&About Z9Tool"}
                                 << QStringLiteral("Ctrl+Tab, Ctrl+PgDn")
                                 << QStringLiteral("MIT (Expat)");
        QTest::newRow("German") << int(Language::German)
                                << QStringList{"&Anleitung", QString::fromUtf8("&Tastenkürzel"),
                                               "&Farben und Rahmen", "",
                                               QString::fromUtf8("Ü&ber Z9Tool")}
                                << QStringLiteral("Strg+Tab, Strg+Bild ab")
                                << QStringLiteral("MIT-Lizenz (Expat)");
    }
    void helpPagesSayWhatTheyShould() {
        QFETCH(int, language);
        QFETCH(QStringList, menu);
        QFETCH(QString, keysLine);
        QFETCH(QString, licence);
        SetLanguage(static_cast<Language>(language));
        Window window;
        // Help is the last menu of the bar.
        QMenu* help = window.frame->menuBar()->actions().last()->menu();
        QVERIFY(help != nullptr);
        QStringList items;
        for (const QAction* action : help->actions()) {
            items << action->text();
        }
        QCOMPARE(items, menu);
        QCOMPARE(help->actions().first()->shortcut(), QKeySequence(Qt::Key_F1));

        HelpCommands& commands = window.frame->Help();
        // Show has to come before Window(page) is used, because the pointer is followed here
        // without a check.
        commands.Show(HelpCommands::Page::Keys);
        QVERIFY(
            commands.Window(HelpCommands::Page::Keys)->Browser()->toPlainText().contains(keysLine));
        commands.Show(HelpCommands::Page::Legend);
        QTextBrowser* legend = commands.Window(HelpCommands::Page::Legend)->Browser();
        // Seven sample cells (Find's frame the last), each drawn.
        QCOMPARE(legend->toHtml().count(QStringLiteral("<img src=\"sample:")), 7);
        // The pictures are named sample:0 to sample:6. A name without a resource gives an empty
        // variant and so a null image, which the count of tags above would not reveal.
        for (int sample = 0; sample < 7; ++sample) {
            const QVariant image = legend->document()->resource(
                QTextDocument::ImageResource, QUrl(QStringLiteral("sample:%1").arg(sample)));
            QVERIFY(!image.value<QImage>().isNull());
        }
        commands.Show(HelpCommands::Page::About);
        const QString about = commands.Window(HelpCommands::Page::About)->Browser()->toPlainText();
        // The two version macros are fixed when the test is compiled, so the page has to name the
        // same versions this test was built with.
        for (const QString& part :
             {QStringLiteral(Z9_VERSION), QStringLiteral(QT_VERSION_STR), QStringLiteral("LGPLv3"),
              licence, QStringLiteral("https://download.qt.io/official_releases/qt/"),
              QStringLiteral("qt6-base")}) {
            QVERIFY2(about.contains(part), qPrintable(part));
        }
        // The main window stays usable beside them.
        QVERIFY(!commands.Window(HelpCommands::Page::About)->isModal());
    }

    // ---- Messages ----

    void messageBoxesShowTheirKind_data() {
        // The text is all that Message receives, so the icon has to follow from its wording: one
        // row each for a success, a failure and a cancelled action.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("success") << QStringLiteral("Data saved successfully\n\nJob 1 saved")
                                 << int(QMessageBox::Information);
        QTest::newRow("failure") << QStringLiteral(
                                        "Loading the data failed\n\nNothing was "
                                        "written.")
                                 << int(QMessageBox::Critical);
        QTest::newRow("cancelled") << QStringLiteral("Restore cancelled\n\nThe restore stopped")
                                   << int(QMessageBox::Warning);
    }
    void messageBoxesShowTheirKind() {
        QFETCH(QString, text);
        QFETCH(int, icon);
        DialogAsker asker(nullptr);
        // No icon has the value -1, so the comparison also fails when no box came up.
        int shown = -1;
        OnNextModal(
            [&](QWidget& dialog) { shown = int(qobject_cast<QMessageBox*>(&dialog)->icon()); });
        asker.Message(text);
        QCOMPARE(shown, icon);
    }

    // The job-sheet question is not its own caption again.
    void sheetQuestionAsksWhichJobs() {
        DialogAsker asker(nullptr);
        QString caption;
        QString question;
        // Caption and text are read while the box is open, as it is gone once AskSheetJobs
        // returns.
        OnNextModal([&](QWidget& dialog) {
            caption = dialog.windowTitle();
            question = qobject_cast<QMessageBox*>(&dialog)->text();
        });
        asker.AskSheetJobs(QStringLiteral("Export Job Sheet (PDF)"), true);
        QCOMPARE(caption, QStringLiteral("Export Job Sheet (PDF)"));
        QCOMPARE(question, QStringLiteral("Which jobs go on the sheets?"));
    }

    void writtenBytesTakeTheirPlural_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("bytes");
        // The number 1 takes the singular in both languages; 2 and 104 take the plural.
        QTest::addColumn<QString>("line");
        QTest::newRow("1, English")
            << int(Language::English) << 1 << QStringLiteral("Written to the unit: 1 byte.");
        QTest::newRow("2, English")
            << int(Language::English) << 2 << QStringLiteral("Written to the unit: 2 bytes.");
        QTest::newRow("1, German")
            << int(Language::German) << 1 << QStringLiteral("In die Z9 geschrieben: 1 Byte.");
        QTest::newRow("104, German")
            << int(Language::German) << 104 << QStringLiteral("In die Z9 geschrieben: 104 Bytes.");
    }
    void writtenBytesTakeTheirPlural() {
        QFETCH(int, language);
        QFETCH(int, bytes);
        QFETCH(QString, line);
        SetLanguage(static_cast<Language>(language));
        QCOMPARE(WrittenLine(bytes), line);
    }

    // A write-back the unit did not keep, counted the same way.
    void bytesNotKeptTakeTheirPlural() {
        // Only the beginning is compared, up to and including the counted noun; the rest of the
        // message may change freely.
        QVERIFY(DidNotKeepMessage(1).startsWith(
            QStringLiteral("The Z9 did not keep 1 byte of this job, although")));
        QVERIFY(DidNotKeepMessage(3).startsWith(QStringLiteral("The Z9 did not keep 3 bytes of")));
        SetLanguage(Language::German);
        QVERIFY(DidNotKeepMessage(1).startsWith(
            QStringLiteral("Die Z9 hat 1 Byte dieses Jobs nicht behalten")));
    }

    // One value typed: "Job 1: 1 byte written …"; a file opened: nothing of the unit's write.
    void statusBarForgetsTheUnitsWriteForAFile() {
        Window window;
        // Typing into a window on the unit writes the value, which is what puts a text into the
        // label checked next.
        QVERIFY(test::TypeInto(*window.frame, *window.frame->Panel(), PT_WIRE_SPEED, "7.7") >= 0);
        Settle();
        QVERIFY(window.frame->Status().LastWriteStatus()->text().startsWith(
            QStringLiteral("Job 1: 1 byte written ")));
        // Opening a file replaces the unit in the same window, so the label has to be emptied
        // rather than just never filled.
        QVERIFY(window.frame->Documents().OpenDocument(Backup()));
        Settle();
        QCOMPARE(window.frame->Status().LastWriteStatus()->text(), QString());
    }

    // "(Z9->PC)" only while a unit is shown.
    void jobCommandsNameTheDirectionOfAUnit() {
        // Reads the menu afresh on each call, because the texts differ between a unit and a file.
        const auto items = [](CMainFrame& frame) {
            QStringList texts;
            for (const QAction* action : frame.menuBar()->actions()[1]->menu()->actions()) {
                texts << action->text();
            }
            // Positions 3 and 4: the save and the load command of the job.
            return texts.mid(3, 2);  // after Undo, Redo and a separator
        };
        Window window;
        QCOMPARE(items(*window.frame),
                 (QStringList{"&Save Z9 Job (Z9->PC)", "&Load Z9 Job (PC->Z9)"}));
        QVERIFY(window.frame->Documents().OpenDocument(Backup()));
        Settle();
        QCOMPARE(items(*window.frame), (QStringList{QString::fromUtf8("&Save Job as File…"),
                                                    QString::fromUtf8("&Load Job from File…")}));
    }

    // ---- Remembered ----

    void placeIsKeptWithinTheScreen_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("placed");
        QTest::newRow("inside") << QRect(100, 50, 820, 420) << QPoint(100, 50);
        // The right edge would be at 1000 + 820 = 1820, beyond 1280, so x becomes 1280 - 820 = 460
        // and y stays. Below the bottom it works the same way: 900 - 420 gives 480.
        QTest::newRow("off the right") << QRect(1000, 50, 820, 420) << QPoint(460, 50);
        QTest::newRow("above the top") << QRect(10, -30, 820, 420) << QPoint(10, 0);
        QTest::newRow("below the bottom") << QRect(10, 700, 820, 420) << QPoint(10, 480);
        // A window larger than the screen cannot fit, so its top left corner wins and goes to 0,
        // 0.
        QTest::newRow("larger") << QRect(-5, -5, 1400, 1000) << QPoint(0, 0);
    }
    void placeIsKeptWithinTheScreen() {
        QFETCH(QRect, frame);
        QFETCH(QPoint, placed);
        QCOMPARE(PlaceWithin(frame, QRect(0, 0, 1280, 900)), placed);
    }

    // The window comes back where it was when the program ended.
    void windowComesBackWhereItWas() {
        // Outlives the first window, whose position has to be compared with that of the second.
        int top = 0;
        {
            Window window;
            const QRect work = window.frame->screen()->availableGeometry();
            // The lowest place where the whole frame still fits: with 800 pixels of height and a
            // frame of 420 it lies 380 below the top. A frame taller than the work area would give
            // a negative distance, so that is held at 0.
            top = work.top() + std::max(0, work.height() - window.frame->frameGeometry().height());
            window.frame->move(window.frame->x(), top);
            Settle();
            // Ends this window the way the program ends, before the next one is built from the
            // same settings folder.
            window.frame->ExitProgram();
        }
        Window again;
        QCOMPARE(again.frame->frameGeometry().top(), top);
    }

    // Metric at every start unless "Remember the Display Unit" is on.
    void displayUnitIsKeptOnlyWhenAsked() {
        {
            // Each window in this test stands for one start of the program; all of them share the
            // settings folder. Here Imperial is chosen without the option, so the next start has
            // to be metric again.
            Window window;
            QVERIFY(!window.frame->Memory().RememberUnitAction()->isChecked());
            window.frame->ImperialAction()->trigger();
        }
        {
            Window window;
            QVERIFY(window.frame->MetricAction()->isChecked());
            // Switched on before the unit is changed, so that the next start finds both the option
            // and Imperial.
            window.frame->Memory().RememberUnitAction()->trigger();
            window.frame->ImperialAction()->trigger();
        }
        {
            Window window;
            QVERIFY(window.frame->Memory().RememberUnitAction()->isChecked());
            QVERIFY(window.frame->ImperialAction()->isChecked());
            // The menu's mark and the session's own setting have to agree; a mark alone would not
            // change the values shown.
            QVERIFY(!window.frame->Bench().Session().MetricDisplay());
            // Also leaves the option off for the tests that follow, as they share the settings.
            window.frame->Memory().RememberUnitAction()->trigger();  // off again
        }
        Window window;
        QVERIFY(window.frame->MetricAction()->isChecked());
        // With the option off, the Imperial of the window before is forgotten.
        QVERIFY(window.frame->Bench().Session().MetricDisplay());
    }

    // The picker names a port as people know it; on Windows the device prefix stays hidden.
    void portsAreShownByTheirNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
#ifdef Q_OS_WIN
        // With the escapes resolved, the path begins with two backslashes, a dot and another
        // backslash; just COM12 is to be shown.
        QTest::newRow("COM port") << QStringLiteral("\\\\.\\COM12") << QStringLiteral("COM12");
#else
        QTest::newRow("tty") << QStringLiteral("/dev/ttyUSB0") << QStringLiteral("/dev/ttyUSB0");
#endif
        // A network address has no prefix to hide and is shown unchanged on every system.
        QTest::newRow("address") << QStringLiteral("socket://bench:4001")
                                 << QStringLiteral("socket://bench:4001");
    }
    void portsAreShownByTheirNames() {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        z9::PortDescription port;
        port.path = path.toStdString();
        // With nothing but a path, the label is the shown name alone, without an empty pair of
        // brackets.
        QCOMPARE(z9::qt::PortLabel(port), shown);
        QCOMPARE(z9::qt::ShownPortName(port.path), shown);
        // With ids and a maker the label grows by two blanks, the maker's name and the two ids in
        // brackets, joined by a colon.
        port.vendorId = "0403";
        port.productId = "6001";
        port.manufacturer = "FTDI";
        QCOMPARE(z9::qt::PortLabel(port), shown + QStringLiteral("  FTDI (0403:6001)"));
    }

    // The field for another port shows the system's own kind of port name as its example.
    void portEntryHintsAtThisSystemsPorts() {
        auto choice = std::make_shared<PortChoice>(std::string(), std::string());
        // An empty list in place of the machine's real ports keeps the test independent of what is
        // plugged in. It is set before the picker is built from the choice.
        choice->candidates = [] { return std::vector<PortDescription>{}; };
        PortPicker picker(choice, nullptr);
#ifdef Q_OS_WIN
        QCOMPARE(picker.Entry()->placeholderText(), QStringLiteral("COM3 or socket://HOST:PORT"));
#else
        QCOMPARE(picker.Entry()->placeholderText(),
                 QStringLiteral("/dev/ttyS0 or socket://HOST:PORT"));
#endif
    }

private:
    // Gives only the path; the file itself is written by initTestCase.
    QString Backup() const { return config_.filePath(QStringLiteral("unit.z9b")); }

    // Lives as long as the test object, so the settings and the backup last for the whole run and
    // the folder is deleted at its end.
    QTemporaryDir config_;
};

// Supplies main with the QApplication that the windows need; the .moc file follows because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(KeysTest)
#include "keys_test.moc"
