// The in-place editors driven like a user: keys and clicks go to the editor, and a stand-in for
// the panel records what reaches it (value changes and closing notices from the host's signals,
// forwarded Tab keys).

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <vector>

#include "core/model/texts.h"
#include "support/list_click.h"
#include "ui/editors/editor_kit.h"
#include "ui/panel/panel_style.h"

using namespace z9;
using namespace z9::qt;

namespace {

constexpr int PanelEditorId = 999;
constexpr PixelRect Cell{10, 20, 60, 38};

// The panel's side of an edit.
class Owner : public QWidget {
public:
    std::vector<int> changes;  // the request's raw value (lists: selection) at each changed()
    int closed = 0;            // closed() count
    std::vector<int> tabs;     // forwarded keys
    std::function<void()> onClosed;
    std::function<void()> onTab;

    // Hears `host`'s signals about the editor of `request`.
    void Listen(CEditorHost& host, const CEditRequest& request) {
        QObject::connect(&host, &CEditorHost::changed, this, [this, &request] {
            changes.push_back(request.Choice() != nullptr ? request.Choice()->selection
                                                          : request.Number()->raw);
        });
        QObject::connect(&host, &CEditorHost::closed, this, [this, &request](std::uint32_t result) {
            QCOMPARE(result, request.result);
            ++closed;
            if (onClosed) {
                onClosed();
            }
        });
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            tabs.push_back(static_cast<QKeyEvent*>(event)->key());
            if (onTab) {
                onTab();
            }
            return true;
        }
        return QWidget::event(event);
    }
};

CEditRequest BaseRequest(EditKind kind) {
    CEditRequest request;
    request.kind = kind;
    request.rect = Cell;
    return request;
}

// Shown 0.1 + (raw - 1) * 0.1 for raw 1..250; raw 25 shows 2.5.
CEditRequest DecimalRequest(EditKind kind) {
    CEditRequest request = BaseRequest(kind);
    EditNumber number;
    number.isDecimal = true;
    number.decimalBase = 0.1f;
    number.decimalStep = 0.1f;
    number.rawMin = 1;
    number.rawRange = 249;
    number.decimals = 1;
    number.raw = 25;
    request.value = number;
    return request;
}

// Shown 50 + (raw - 25) * 2 for raw 25..250; raw 30 shows 60.
CEditRequest UnsignedRequest(EditKind kind, int raw = 30) {
    CEditRequest request = BaseRequest(kind);
    EditNumber number;
    number.base = 50;
    number.step = 2;
    number.rawMin = 25;
    number.rawRange = 225;
    number.raw = raw;
    request.value = number;
    return request;
}

// Shown -98 + (raw - 76) * 2 for raw 76..174.
CEditRequest SignedRequest(EditKind kind) {
    CEditRequest request = UnsignedRequest(kind);
    EditNumber& number = *request.Number();
    number.isSigned = true;
    number.base = -98;
    number.rawMin = 76;
    number.rawRange = 98;
    number.raw = 100;
    return request;
}

CEditRequest TextRequest(int maxLength) {
    CEditRequest request = BaseRequest(EK_EDIT);
    request.value = EditText{maxLength, "abc"};
    return request;
}

CEditRequest ListRequest(int itemCount, int selection) {
    CEditRequest request = BaseRequest(EK_LIST);
    EditChoice choice;
    for (int i = 0; i < itemCount; ++i) {
        choice.items.push_back("Item " + std::to_string(i));
    }
    choice.selection = selection;
    request.value = choice;
    return request;
}

CEditRequest NamedRequest(const QString& name, EditKind kind = EK_EDIT) {
    if (name == "decimal") {
        return DecimalRequest(kind);
    }
    if (name == "signed") {
        return SignedRequest(kind);
    }
    if (name == "atMax") {
        return UnsignedRequest(kind, 250);
    }
    if (name == "text") {
        return TextRequest(0);
    }
    if (name == "text2") {
        return TextRequest(2);
    }
    return UnsignedRequest(kind);
}

// Delivers what is posted: value changes, the posted point, the queued close, deferred deletes.
void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            // A character no key code names, as a keyboard layout or compose key delivers it.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(widget, &press);
        }
        Settle();
    }
}

const QChar Omega(0x3A9);  // no Windows-1252 byte

enum Close { ByEnter, ByEscape, ByFocusLoss, FromOutside };

// The ways a user opens a list's drop-down, and chooses in it.
enum Drop { ByF4, ByAltDown, BySpace, ByArrowClick };
enum Choose { ByKeys, ByMouse };

// The middle of a list's arrow, where the user clicks it.
QPoint ArrowCentre(QComboBox* list) {
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.subControls = QStyle::SC_All;
    return list->style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, list)
        .center();
}

// A key to whatever has the keyboard, as the user types it: the open drop-down, else the focus
// widget.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}

void DropDown(QComboBox* list, Drop how) {
    switch (how) {
        case ByF4:
            Press(Qt::Key_F4);
            break;
        case ByAltDown:
            Press(Qt::Key_Down, Qt::AltModifier);
            break;
        case BySpace:
            Press(Qt::Key_Space);
            break;
        case ByArrowClick:
            QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, ArrowCentre(list));
            break;
    }
}

}  // namespace

class EditorKitTest : public QObject {
    Q_OBJECT

private:
    Owner* owner_ = nullptr;
    std::unique_ptr<CEditorHost> host_;
    CEditRequest request_;
    int beeps_ = 0;
    QStringList notices_;

    // Opens an editor over the owner and gives it the focus, as the panel does.
    void Open(const CEditRequest& request) {
        request_ = request;
        host_ = std::make_unique<CEditorHost>();
        owner_->Listen(*host_, request_);
        host_->SetNoticeHandler(
            [this](const std::string& notice) { notices_ << QString::fromStdString(notice); });
        QVERIFY(host_->Create(owner_, owner_, PanelEditorId, &request_));
        host_->FocusWidget()->setFocus();
        QCOMPARE(QApplication::focusWidget(), host_->FocusWidget());
    }
    QWidget* Field() const { return host_->FocusWidget(); }
    CNumberEdit* Edit() const { return qobject_cast<CNumberEdit*>(host_->FocusWidget()); }
    // Ends the open editor `field` one of the four ways.
    void CloseBy(Close how, QWidget* field) {
        switch (how) {
            case ByEnter:
                QTest::keyClick(field, Qt::Key_Return);
                break;
            case ByEscape:
                QTest::keyClick(field, Qt::Key_Escape);
                break;
            case ByFocusLoss:
                owner_->setFocus();
                break;
            case FromOutside:
                QVERIFY(host_->DestroyEditor());
                // Synchronous: the notice is in and the widget gone on return.
                QCOMPARE(owner_->closed, 1);
                QVERIFY(owner_->findChildren<QWidget*>().isEmpty());
                QVERIFY(!host_->DestroyEditor());
                break;
        }
    }
    void ExpectClosedOnce(std::uint32_t result) {
        Settle();
        QVERIFY(request_.result.has_value());
        QCOMPARE(std::uint32_t(*request_.result), result);
        QCOMPARE(owner_->closed, 1);
        QVERIFY(host_ == nullptr || host_->Window() == nullptr);
        QVERIFY(owner_->findChildren<QWidget*>().isEmpty());
    }
    // A list of five with item 2 chosen, its drop-down opened `how`; null when it did not open.
    QPointer<QComboBox> OpenDroppedDown(Drop how) {
        Open(ListRequest(5, 2));
        const QPointer<QComboBox> list = qobject_cast<QComboBox*>(host_->Window());
        DropDown(list, how);
        Settle();
        return list && list->view()->isVisible() ? list : nullptr;
    }

private slots:
    void initTestCase() { SetLanguage(Language::English); }

    void init() {
        beeps_ = 0;
        notices_.clear();
        SetEditorBeepHandler([this] { ++beeps_; });
        owner_ = new Owner;
        owner_->setFocusPolicy(Qt::StrongFocus);
        owner_->resize(300, 200);
        owner_->show();
        QVERIFY(QTest::qWaitForWindowActive(owner_));
    }

    void cleanup() {
        host_.reset();
        delete owner_;
        owner_ = nullptr;
        Settle();
        SetEditorBeepHandler({});
    }

    void numberKeys_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QList<int>>("changes");
        QTest::addColumn<QString>("notice");  // what the owner is told, "" for nothing

        // Below the range counts as the minimum; the snapped value is shown.
        QTest::newRow("decimal 0.0 Enter") << "decimal"
                                           << "0.0" << int(Qt::Key_Return) << 1 << "0.1"
                                           << QList<int>{} << "0.0 is below the minimum: 0.1 set";
        QTest::newRow("decimal 3.7 Enter")
            << "decimal"
            << "3.7" << int(Qt::Key_Return) << 37 << "3.7" << QList<int>{} << "";
        QTest::newRow("decimal 99 Enter") << "decimal"
                                          << "99" << int(Qt::Key_Return) << 250 << "99"
                                          << QList<int>{} << "99 is above the maximum: 25.0 set";
        // 2.5 steps round half away from zero.
        QTest::newRow("unsigned 55 Enter")
            << "unsigned"
            << "55" << int(Qt::Key_Return) << 28 << "56" << QList<int>{} << "55 rounded to 56";
        QTest::newRow("unsigned 55 Up")
            << "unsigned"
            << "55" << int(Qt::Key_Up) << 29 << "58" << QList<int>{29} << "";
        QTest::newRow("unsigned 55 Down")
            << "unsigned"
            << "55" << int(Qt::Key_Down) << 26 << "52" << QList<int>{26} << "";
        QTest::newRow("home") << "unsigned"
                              << "" << int(Qt::Key_Home) << 25 << "50" << QList<int>{25} << "";
        QTest::newRow("signed below range") << "signed"
                                            << "-120" << int(Qt::Key_Return) << 76 << "-120"
                                            << QList<int>{} << "-120 is below the minimum: -98 set";
        QTest::newRow("signed above range") << "signed"
                                            << "120" << int(Qt::Key_Return) << 174 << "120"
                                            << QList<int>{} << "120 is above the maximum: 98 set";
        QTest::newRow("Up at maximum")
            << "atMax"
            << "" << int(Qt::Key_Up) << 250 << "500" << QList<int>{} << "";
        QTest::newRow("End at maximum")
            << "atMax"
            << "" << int(Qt::Key_End) << 250 << "500" << QList<int>{250} << "";
        // Ten steps, read back rounded the way they go first; at an end they stop there.
        QTest::newRow("unsigned PgUp")
            << "unsigned"
            << "" << int(Qt::Key_PageUp) << 40 << "80" << QList<int>{40} << "";
        QTest::newRow("unsigned 55 PgUp")
            << "unsigned"
            << "55" << int(Qt::Key_PageUp) << 38 << "76" << QList<int>{38} << "";
        QTest::newRow("unsigned 55 PgDn to the minimum")
            << "unsigned"
            << "55" << int(Qt::Key_PageDown) << 25 << "50" << QList<int>{25} << "";
        QTest::newRow("decimal PgDn")
            << "decimal"
            << "" << int(Qt::Key_PageDown) << 15 << "1.5" << QList<int>{15} << "";
        QTest::newRow("PgUp at maximum")
            << "atMax"
            << "" << int(Qt::Key_PageUp) << 250 << "500" << QList<int>{250} << "";
        QTest::newRow("Left moves the caret only")
            << "unsigned"
            << "" << int(Qt::Key_Left) << 30 << "60" << QList<int>{} << "";
    }

    void numberKeys() {
        QFETCH(QString, request);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, raw);
        QFETCH(QString, shown);
        QFETCH(QList<int>, changes);
        QFETCH(QString, notice);

        Open(NamedRequest(request));
        QLineEdit* edit = Edit();
        TypeText(edit, typed);
        QTest::keyClick(edit, static_cast<Qt::Key>(key));
        QCOMPARE(edit->text(), shown);  // still there: Enter closes from the event loop
        Settle();
        QCOMPARE(request_.Number()->raw, raw);
        QCOMPARE(QList<int>(owner_->changes.begin(), owner_->changes.end()), changes);
        QCOMPARE(beeps_, 0);
        QCOMPARE(notices_, notice.isEmpty() ? QStringList() : QStringList{notice});
        if (key == Qt::Key_Return) {
            ExpectClosedOnce(ER_OK);
        } else {
            QCOMPARE(owner_->closed, 0);
            QVERIFY(host_->Window() != nullptr);
        }
    }

    void wheelSteps_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QList<int>>("turns");  // angle deltas of the wheel events, in order
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QList<int>>("changes");

        QTest::newRow("one notch up")
            << "unsigned" << QList<int>{120} << 31 << "62" << QList<int>{31};
        QTest::newRow("three notches down")
            << "unsigned" << QList<int>{-120, -120, -120} << 27 << "54" << QList<int>{29, 28, 27};
        QTest::newRow("two notches in one event")
            << "decimal" << QList<int>{240} << 27 << "2.7" << QList<int>{26, 27};
        QTest::newRow("half notches add up")
            << "unsigned" << QList<int>{60, 60, 60} << 31 << "62" << QList<int>{31};
        QTest::newRow("up at maximum")
            << "atMax" << QList<int>{120} << 250 << "500" << QList<int>{};
        QTest::newRow("down to the minimum and past it")
            << "unsigned" << QList<int>{-120, -120, -120, -120, -120, -120, -120} << 25 << "50"
            << QList<int>{29, 28, 27, 26, 25};
    }

    void wheelSteps() {
        QFETCH(QString, request);
        QFETCH(QList<int>, turns);
        QFETCH(int, raw);
        QFETCH(QString, shown);
        QFETCH(QList<int>, changes);

        Open(NamedRequest(request));
        QLineEdit* edit = Edit();
        for (const int turn : turns) {
            const QPointF at(edit->rect().center());
            QWheelEvent wheel(at, edit->mapToGlobal(at), QPoint(), QPoint(0, turn), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(edit, &wheel);
            QVERIFY(wheel.isAccepted());  // the panel behind does not scroll
            Settle();
        }
        QCOMPARE(edit->text(), shown);
        QCOMPARE(request_.Number()->raw, raw);
        QCOMPARE(QList<int>(owner_->changes.begin(), owner_->changes.end()), changes);
        QCOMPARE(owner_->closed, 0);
    }

    void decimalShowsRaw() {
        Open(DecimalRequest(EK_EDIT));
        QCOMPARE(Edit()->text(), QString("2.5"));
        QCOMPARE(Edit()->selectedText(), QString("2.5"));
    }

    void typedCharacters_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("atEnd");  // caret after the text instead of all selected
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<QString>("notice");  // the last one, "" for none

        QTest::newRow("second decimal digit") << "decimal" << true << "3"
                                              << "2.5" << 1 << "";
        QTest::newRow("comma types a point") << "decimal" << false << "3,5"
                                             << "3.5" << 0 << "";
        QTest::newRow("second point") << "decimal" << false << "1..,"
                                      << "1." << 2 << "";
        QTest::newRow("letter in a number") << "unsigned" << false << "7x"
                                            << "7" << 1 << "";
        QTest::newRow("sign in unsigned") << "unsigned" << false << "-"
                                          << "60" << 1 << "";
        QTest::newRow("sign in signed") << "signed" << false << "-1"
                                        << "-1" << 0 << "";
        QTest::newRow("sign not in front") << "signed" << false << "1-"
                                           << "1" << 1 << "";
        QTest::newRow("text takes everything") << "text" << false << "a,-x"
                                               << "a,-x" << 0 << "";
        // A full line and a character the unit cannot store: refused with a beep and a word.
        QTest::newRow("text limit") << "text2" << false << "xyz"
                                    << "xy" << 1 << "Only 2 characters fit in this line";
        QTest::newRow("text beyond the code page")
            << "text" << false << QString("a") + Omega + "b"
            << "ab" << 1 << QString("'") + Omega + "' cannot be stored in the Z9";
        QTest::newRow("text with umlaut and euro")
            << "text" << false << QString::fromUtf8("\u00e4\u20ac")
            << QString::fromUtf8("\u00e4\u20ac") << 0 << "";
    }

    void typedCharacters() {
        QFETCH(QString, request);
        QFETCH(bool, atEnd);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, beeps);
        QFETCH(QString, notice);

        Open(NamedRequest(request));
        if (atEnd) {
            Edit()->end(false);
        }
        TypeText(Edit(), typed);
        QCOMPARE(Edit()->text(), shown);
        QCOMPARE(beeps_, beeps);
        QCOMPARE(notices_.isEmpty() ? QString() : notices_.last(), notice);
        QCOMPARE(notices_.size(), beeps > 0 && request.startsWith("text") ? beeps : 0);
    }

    // Pasting bypasses the key filter: a cut or refused paste is said all the same.
    void pastedText_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("notice");

        QTest::newRow("fits") << "de"
                              << "abcde"
                              << "";
        QTest::newRow("cut at the limit") << "defgh"
                                          << "abcde"
                                          << "Only 5 characters fit in this line";
        QTest::newRow("refused whole") << QString("d") + Omega << "abc"
                                       << QString("'") + Omega + "' cannot be stored in the Z9";
    }

    void pastedText() {
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        QFETCH(QString, notice);

        Open(TextRequest(5));
        Edit()->end(false);
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(Edit(), Qt::Key_V, Qt::ControlModifier);
        Settle();
        QCOMPARE(Edit()->text(), shown);
        QCOMPARE(beeps_, notice.isEmpty() ? 0 : 1);
        QCOMPARE(notices_, notice.isEmpty() ? QStringList() : QStringList{notice});
    }

    // A value taken to the range when the editor is closed from outside is said as well.
    void closeFromOutsideSaysTheClamp() {
        Open(DecimalRequest(EK_SPINEDIT));
        TypeText(Edit(), "30");
        QVERIFY(host_->DestroyEditor());
        QCOMPARE(request_.result, ER_CLOSED);
        QCOMPARE(request_.Number()->raw, 250);
        QCOMPARE(notices_, QStringList{"30 is above the maximum: 25.0 set"});
    }

    void closing_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("text");

        const int edit = EK_EDIT;
        const int spin = EK_SPINEDIT;
        QTest::newRow("Enter unmodified")
            << "unsigned" << edit << "" << int(ByEnter) << int(ER_CANCEL) << 30 << "";
        QTest::newRow("Enter typed")
            << "unsigned" << edit << "70" << int(ByEnter) << int(ER_OK) << 35 << "";
        QTest::newRow("Escape typed")
            << "unsigned" << edit << "70" << int(ByEscape) << int(ER_CANCEL) << 30 << "";
        QTest::newRow("focus lost")
            << "unsigned" << edit << "70" << int(ByFocusLoss) << int(ER_OK) << 35 << "";
        QTest::newRow("outside") << "unsigned" << edit << "70" << int(FromOutside) << int(ER_CLOSED)
                                 << 35 << "";
        QTest::newRow("outside, empty text keeps raw")
            << "unsigned" << edit << "\b" << int(FromOutside) << int(ER_CLOSED) << 30 << "";
        QTest::newRow("text Enter")
            << "text2" << edit << "xyz" << int(ByEnter) << int(ER_OK) << 0 << "xy";
        QTest::newRow("text outside")
            << "text" << edit << "xyz" << int(FromOutside) << int(ER_CLOSED) << 0 << "xyz";
        QTest::newRow("text Escape")
            << "text" << edit << "xyz" << int(ByEscape) << int(ER_CANCEL) << 0 << "abc";
        QTest::newRow("spin Enter")
            << "unsigned" << spin << "70" << int(ByEnter) << int(ER_OK) << 35 << "";
        QTest::newRow("spin Escape")
            << "unsigned" << spin << "70" << int(ByEscape) << int(ER_CANCEL) << 30 << "";
        QTest::newRow("spin focus lost")
            << "unsigned" << spin << "70" << int(ByFocusLoss) << int(ER_OK) << 35 << "";
        QTest::newRow("spin outside")
            << "unsigned" << spin << "70" << int(FromOutside) << int(ER_CLOSED) << 35 << "";
    }

    // Every way out stores one result and sends exactly one closing notice.
    void closing() {
        QFETCH(QString, request);
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(int, how);
        QFETCH(int, result);
        QFETCH(int, raw);
        QFETCH(QString, text);

        Open(NamedRequest(request, static_cast<EditKind>(kind)));
        if (typed == "\b") {
            QTest::keyClick(Edit(), Qt::Key_Backspace);
        } else {
            TypeText(Edit(), typed);
        }
        CloseBy(static_cast<Close>(how), Edit());
        ExpectClosedOnce(static_cast<std::uint32_t>(result));
        if (const EditNumber* number = request_.Number()) {
            QCOMPARE(number->raw, raw);
        } else {
            QCOMPARE(QString::fromStdString(request_.Text()->text), text);
        }
        QVERIFY(owner_->findChild<QLineEdit*>() == nullptr);
        QVERIFY(owner_->hasFocus());
        host_.reset();
        QCOMPARE(owner_->closed, 1);
    }

    void tabGoesToOwner_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("forwarded");

        const int shift = int(Qt::ShiftModifier);
        const int none = int(Qt::NoModifier);
        QTest::newRow("edit Tab") << int(EK_EDIT) << int(Qt::Key_Tab) << none << int(Qt::Key_Tab);
        QTest::newRow("edit Shift+Tab")
            << int(EK_EDIT) << int(Qt::Key_Tab) << shift << int(Qt::Key_Backtab);
        QTest::newRow("edit Ctrl+Shift+Tab")
            << int(EK_EDIT) << int(Qt::Key_Tab) << int(Qt::ShiftModifier | Qt::ControlModifier)
            << int(Qt::Key_Tab);
        QTest::newRow("spin Tab") << int(EK_SPINEDIT) << int(Qt::Key_Tab) << none
                                  << int(Qt::Key_Tab);
        QTest::newRow("spin Backtab")
            << int(EK_SPINEDIT) << int(Qt::Key_Backtab) << shift << int(Qt::Key_Backtab);
        QTest::newRow("list Tab") << int(EK_LIST) << int(Qt::Key_Tab) << none << int(Qt::Key_Tab);
    }

    void tabGoesToOwner() {
        QFETCH(int, kind);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, forwarded);

        Open(kind == EK_LIST ? ListRequest(4, 1) : UnsignedRequest(static_cast<EditKind>(kind)));
        QTest::keyClick(Field(), static_cast<Qt::Key>(key),
                        static_cast<Qt::KeyboardModifiers>(modifiers));
        QCOMPARE(owner_->tabs, std::vector<int>{forwarded});
        QCOMPARE(QApplication::focusWidget(), Field());  // Qt's focus chain did not move
        Settle();
        QCOMPARE(owner_->closed, 0);
    }

    // The panel ends the edit from inside the editor's own notices and keys.
    void ownerEndsEditFromItsHandlers_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("onTab");  // else: deletes the host at the closing notice

        for (const int kind : {int(EK_EDIT), int(EK_SPINEDIT), int(EK_LIST)}) {
            const QByteArray name = QByteArray::number(kind);
            QTest::newRow(name + " Tab ends edit") << kind << true;
            QTest::newRow(name + " notice deletes host") << kind << false;
        }
    }

    void ownerEndsEditFromItsHandlers() {
        QFETCH(int, kind);
        QFETCH(bool, onTab);

        Open(kind == EK_LIST ? ListRequest(4, 1) : UnsignedRequest(static_cast<EditKind>(kind)));
        if (onTab) {
            owner_->onTab = [this] { QVERIFY(host_->DestroyEditor()); };
            QTest::keyClick(Field(), Qt::Key_Tab);
            QCOMPARE(owner_->closed, 1);
            ExpectClosedOnce(ER_CLOSED);
        } else {
            owner_->onClosed = [this] { host_.reset(); };
            QTest::keyClick(Field(), Qt::Key_Escape);
            ExpectClosedOnce(ER_CANCEL);
            QVERIFY(host_ == nullptr);
        }
        QVERIFY(owner_->findChildren<QWidget*>().isEmpty());
    }

    void spinMovement_data() {
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<QList<int>>("changes");

        // Raw 100 to start with.
        QTest::newRow("jump up 5") << QList<int>{55} << QList<int>{105};
        QTest::newRow("jump down 5") << QList<int>{45} << QList<int>{95};
        QTest::newRow("wrap 100 to 0 is one up")
            << QList<int>{70, 90, 100, 0} << QList<int>{120, 140, 150, 151};
        QTest::newRow("wrap 0 to 100 is one down")
            << QList<int>{30, 10, 0, 100} << QList<int>{80, 60, 50, 49};
        QTest::newRow("no movement") << QList<int>{50} << QList<int>{};
    }

    void spinMovement() {
        QFETCH(QList<int>, positions);
        QFETCH(QList<int>, changes);

        Open(UnsignedRequest(EK_SPINEDIT, 100));
        auto* spin = qobject_cast<CSpinContainer*>(host_->Window());
        QVERIFY(spin != nullptr);
        for (const int position : positions) {
            spin->Buttons()->SetPosition(position);
        }
        Settle();
        QCOMPARE(QList<int>(owner_->changes.begin(), owner_->changes.end()), changes);
        if (!changes.isEmpty()) {
            QCOMPARE(request_.Number()->raw, changes.back());
            QCOMPARE(Edit()->text(), QString::number(50 + (changes.back() - 25) * 2));
        }
    }

    void spinButtons() {
        Open(UnsignedRequest(EK_SPINEDIT, 100));
        auto* spin = qobject_cast<CSpinContainer*>(host_->Window());
        // Typed but not entered: the buttons step from the typed value, rounded their way.
        TypeText(Edit(), "55");
        QTest::mouseClick(spin->Buttons()->findChild<QToolButton*>("up"), Qt::LeftButton);
        QTest::mouseClick(spin->Buttons()->findChild<QToolButton*>("down"), Qt::LeftButton);
        QTest::mouseClick(spin->Buttons()->findChild<QToolButton*>("down"), Qt::LeftButton);
        Settle();
        QCOMPARE(owner_->changes, (std::vector<int>{29, 28, 27}));
        QCOMPARE(spin->Buttons()->Position(), 49);
        QCOMPARE(QApplication::focusWidget(), Field());
    }

    void spinLayout() {
        Open(UnsignedRequest(EK_SPINEDIT));
        QWidget* spin = host_->Window();
        const int thumb = spin->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, spin);
        QCOMPARE(spin->objectName(), QString("editor999"));
        QCOMPARE(spin->geometry(), QRect(10, 20, 50 + 3 + thumb, 18));
        QCOMPARE(Field()->objectName(), QString("editor1000"));
        QCOMPARE(Field()->geometry(), QRect(0, 0, 53, 18));
        auto* buttons = spin->findChild<CSpinButtons*>("editor1001");
        QVERIFY(buttons != nullptr);
        QCOMPARE(buttons->geometry(), QRect(53, 0, thumb, 18));
        QCOMPARE(buttons->Position(), 50);
    }

    void twoItemListClicksThrough() {
        Open(ListRequest(2, 0));
        auto* list = qobject_cast<QComboBox*>(host_->Window());
        QTest::mouseClick(list, Qt::LeftButton);
        QVERIFY(!list->view()->isVisible());
        QCOMPARE(list->currentIndex(), 1);
        Settle();
        QCOMPARE(owner_->changes, std::vector<int>{1});
        QCOMPARE(request_.Choice()->selection, 1);
        QTest::mouseClick(list, Qt::LeftButton);  // after the last, the first
        Settle();
        QCOMPARE(owner_->changes, (std::vector<int>{1, 0}));
        QCOMPARE(owner_->closed, 0);
    }

    void listClosing_data() {
        QTest::addColumn<int>("downs");
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("selection");
        QTest::addColumn<QList<int>>("changes");

        // Opens on item 2 of 5.
        QTest::newRow("moved, Escape restores")
            << 1 << int(ByEscape) << int(ER_CANCEL) << 2 << QList<int>{3};
        QTest::newRow("moved, Enter") << 2 << int(ByEnter) << int(ER_OK) << 4 << QList<int>{3, 4};
        QTest::newRow("unmoved, Enter") << 0 << int(ByEnter) << int(ER_CANCEL) << 2 << QList<int>{};
        QTest::newRow("moved, focus lost")
            << 1 << int(ByFocusLoss) << int(ER_OK) << 3 << QList<int>{3};
        QTest::newRow("moved, outside")
            << 1 << int(FromOutside) << int(ER_CLOSED) << 3 << QList<int>{3};
    }

    void listClosing() {
        QFETCH(int, downs);
        QFETCH(int, how);
        QFETCH(int, result);
        QFETCH(int, selection);
        QFETCH(QList<int>, changes);

        Open(ListRequest(5, 2));
        for (int i = 0; i < downs; ++i) {
            QTest::keyClick(Field(), Qt::Key_Down);
        }
        Settle();
        CloseBy(static_cast<Close>(how), Field());
        ExpectClosedOnce(static_cast<std::uint32_t>(result));
        QCOMPARE(request_.Choice()->selection, selection);
        QCOMPARE(QList<int>(owner_->changes.begin(), owner_->changes.end()), changes);
    }

    // The drop-down opens from the keys and the arrow as a plain combo box's does; moving in it
    // changes nothing, a choice is one value change and leaves the editor open.
    void listDropDownChoosesOnce_data() {
        QTest::addColumn<int>("drop");
        QTest::addColumn<int>("choose");
        QTest::addColumn<int>("chosen");

        // Opens on item 2 of 5; the keys go down two items, the mouse takes item 0.
        QTest::newRow("F4, keys") << int(ByF4) << int(ByKeys) << 4;
        QTest::newRow("Alt+Down, keys") << int(ByAltDown) << int(ByKeys) << 4;
        QTest::newRow("Space, keys") << int(BySpace) << int(ByKeys) << 4;
        QTest::newRow("arrow, keys") << int(ByArrowClick) << int(ByKeys) << 4;
        QTest::newRow("arrow, mouse") << int(ByArrowClick) << int(ByMouse) << 0;
        QTest::newRow("F4, mouse") << int(ByF4) << int(ByMouse) << 0;
    }

    void listDropDownChoosesOnce() {
        QFETCH(int, drop);
        QFETCH(int, choose);
        QFETCH(int, chosen);

        const QPointer<QComboBox> list = OpenDroppedDown(static_cast<Drop>(drop));
        QVERIFY(list);
        QCOMPARE(owner_->closed, 0);
        if (choose == ByKeys) {
            Press(Qt::Key_Down);
            Press(Qt::Key_Down);
            Settle();
            QCOMPARE(owner_->changes, std::vector<int>{});
            Press(Qt::Key_Return);
        } else {
            z9::test::ClickListItem(list, chosen);
        }
        Settle();
        QVERIFY(list);
        QVERIFY(!list->view()->isVisible());
        QCOMPARE(owner_->changes, std::vector<int>{chosen});
        QCOMPARE(request_.Choice()->selection, chosen);
        QCOMPARE(owner_->closed, 0);
        QCOMPARE(QApplication::focusWidget(), list.data());
        Press(Qt::Key_Return);
        ExpectClosedOnce(ER_OK);
        QCOMPARE(request_.Choice()->selection, chosen);
        QCOMPARE(owner_->changes, std::vector<int>{chosen});
    }

    // Closing the drop-down without a choice keeps the value and the editor; the next Escape
    // cancels the edit.
    void listDropDownClosedWithoutChoice_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("F4") << int(Qt::Key_F4);
    }

    void listDropDownClosedWithoutChoice() {
        QFETCH(int, key);

        const QPointer<QComboBox> list = OpenDroppedDown(ByF4);
        QVERIFY(list);
        Press(Qt::Key_Down);
        Press(static_cast<Qt::Key>(key));
        Settle();
        QVERIFY(list);
        QVERIFY(!list->view()->isVisible());
        QCOMPARE(owner_->closed, 0);
        QCOMPARE(list->currentIndex(), 2);
        QCOMPARE(request_.Choice()->selection, 2);
        QCOMPARE(QApplication::focusWidget(), list.data());
        Press(Qt::Key_Escape);
        ExpectClosedOnce(ER_CANCEL);
        QCOMPARE(request_.Choice()->selection, 2);
        QCOMPARE(owner_->changes, std::vector<int>{});
    }

    // The panel ends the edit while the drop-down is open: it goes with the list, keeping the
    // value, and the owner has the keyboard again.
    void listDroppedDownClosedFromOutside() {
        const QPointer<QComboBox> list = OpenDroppedDown(ByF4);
        QVERIFY(list);
        Press(Qt::Key_Down);
        CloseBy(FromOutside, list);
        ExpectClosedOnce(ER_CLOSED);
        QCOMPARE(request_.Choice()->selection, 2);
        QCOMPARE(owner_->changes, std::vector<int>{});
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        QCOMPARE(QApplication::focusWidget(), owner_);
    }

    void listLayout_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("rows");

        QTest::newRow("empty") << 0 << 3;
        QTest::newRow("two") << 2 << 3;
        QTest::newRow("five") << 5 << 6;
        QTest::newRow("nine") << 9 << 10;
        QTest::newRow("twelve") << 12 << 10;
    }

    void listLayout() {
        QFETCH(int, items);
        QFETCH(int, rows);

        Open(ListRequest(items, 0));
        auto* list = qobject_cast<QComboBox*>(host_->Window());
        QCOMPARE(list->count(), items);
        QCOMPARE(list->maxVisibleItems(), rows);
        const int thumb = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        const int frame = list->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, list);
        QCOMPARE(list->geometry(),
                 QRect(10 - frame, 20 - frame, 50 + thumb + 2 * frame, 18 + 2 * frame));
    }

    void requestLook() {
        Open(UnsignedRequest(EK_EDIT));
        QCOMPARE(Edit()->geometry(), QRect(10, 20, 50, 18));
        QVERIFY(Edit()->alignment() & Qt::AlignRight);
        QCOMPARE(Edit()->palette().color(QPalette::Text), PanelColour(EditTextColour));
        QCOMPARE(Edit()->palette().color(QPalette::Base), PanelColour(EditBackColour));
        QCOMPARE(Edit()->font(), PanelQFont(PanelFont::Normal));
        host_.reset();

        CEditRequest list = ListRequest(3, 0);
        list.look.textColor = EditHighlightTextColour;
        list.look.backColor = EditHighlightBackColour;
        list.look.font = PanelFont::Second;
        Open(list);
        auto* combo = qobject_cast<QComboBox*>(host_->Window());
        QCOMPARE(combo->view()->palette().color(QPalette::Text),
                 PanelColour(EditHighlightTextColour));
        QCOMPARE(combo->view()->palette().color(QPalette::Base),
                 PanelColour(EditHighlightBackColour));
        QCOMPARE(combo->font(), PanelQFont(PanelFont::Second));
    }

    void hostRefusesOtherKinds() {
        CEditorHost host;
        CEditRequest request = UnsignedRequest(static_cast<EditKind>(3));
        QVERIFY(!host.Create(owner_, owner_, PanelEditorId, &request));
        // Each kind edits its own sort of value.
        CEditRequest text = TextRequest(0);
        text.kind = EK_SPINEDIT;
        CEditRequest list = ListRequest(2, 0);
        list.kind = EK_EDIT;
        for (CEditRequest* mismatched : {&text, &list}) {
            QVERIFY(!host.Create(owner_, owner_, PanelEditorId, mismatched));
        }
        CEditRequest number = UnsignedRequest(EK_LIST);
        QVERIFY(!host.Create(owner_, owner_, PanelEditorId, &number));
        QVERIFY(!host.Create(owner_, owner_, PanelEditorId, nullptr));
        QVERIFY(host.Window() == nullptr);
        QVERIFY(!host.DestroyEditor());
        QVERIFY(owner_->findChildren<QWidget*>().isEmpty());
    }

    void focusFrameRing() {
        CFocusFrame frame({10, 20, 110, 40}, MetricsAt(100), owner_);
        QCOMPARE(frame.geometry(), QRect(QPoint(6, 17), QPoint(113, 42)));
        // Just outside the parameter's box at any zoom: 6 + 2 and 4 + 2 at 200 %.
        CFocusFrame large({20, 40, 220, 80}, MetricsAt(200), owner_);
        QCOMPARE(large.geometry(), QRect(QPoint(12, 34), QPoint(227, 85)));
        const QRegion mask = frame.mask();
        for (const QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(107, 25), QPoint(106, 24),
                               QPoint(50, 1), QPoint(1, 13)}) {
            QVERIFY2(mask.contains(p), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
        }
        for (const QPoint p : {QPoint(2, 2), QPoint(105, 23), QPoint(50, 13)}) {
            QVERIFY2(!mask.contains(p), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
        }
        QVERIFY(frame.testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(frame.focusPolicy(), Qt::NoFocus);
        // Raised: light on the top-left, dark on the bottom-right.
        const QImage image = frame.grab().toImage();
        QVERIFY(qGray(image.pixel(0, 5)) > qGray(image.pixel(107, 5)));
    }
};

QTEST_MAIN(EditorKitTest)
#include "editor_kit_test.moc"
