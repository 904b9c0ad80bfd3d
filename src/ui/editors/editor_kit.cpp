#include "ui/editors/editor_kit.h"

#include <qdrawutil.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QToolButton>
#include <QValidator>
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "core/editing/edit_hint.h"
#include "core/editing/edit_start_commit.h"
#include "ui/panel/panel_style.h"

namespace z9::qt {

namespace {

std::function<void()>& BeepHandler() {
    static std::function<void()> handler;
    return handler;
}

void Beep() {
    if (BeepHandler()) {
        BeepHandler()();
    } else {
        QApplication::beep();
    }
}

// Editor event handlers on the stack (single GUI thread).
int eventDepth = 0;

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString ObjectName(int id) {
    return QStringLiteral("editor%1").arg(id);
}

// The request's colours in `widget`'s palette: `textRoles` take textColor, `backRoles`
// backColor.
void ApplyColours(QWidget* widget, const CEditRequest& request,
                  std::initializer_list<QPalette::ColorRole> textRoles,
                  std::initializer_list<QPalette::ColorRole> backRoles) {
    QPalette palette = widget->palette();
    if ((request.validMask & ERM_TEXTCOLOR) != 0) {
        const QColor colour = PanelColour(request.textColor);
        for (const QPalette::ColorRole role : textRoles) {
            palette.setColor(role, colour);
        }
    }
    if ((request.validMask & ERM_BACKCOLOR) != 0) {
        const QColor colour = PanelColour(request.backColor);
        for (const QPalette::ColorRole role : backRoles) {
            palette.setColor(role, colour);
        }
    }
    widget->setPalette(palette);
}

void ApplyFont(QWidget* widget, const CEditRequest& request) {
    if ((request.validMask & ERM_FONT) != 0) {
        widget->setFont(PanelQFont(request.font));
    }
}

QRect RequestRect(const CEditRequest& request) {
    return (request.validMask & ERM_RECT) != 0 ? ToQRect(request.rect) : QRect();
}

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The Enter a field posts itself when it loses the focus.
void PostEnter(QWidget* target) {
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return,
                                                      Qt::NoModifier, QStringLiteral("\r")));
}

}  // namespace

void SetEditorBeepHandler(std::function<void()> handler) {
    BeepHandler() = std::move(handler);
}

// Refuses a text line change that would hold a character the unit cannot store, whichever way
// it came (typed, pasted, dropped), so that nothing is lost later at the commit; remembers the
// character for the field to name it.
class CUnitTextValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& /*position*/) const override {
        if (const std::optional<char32_t> c = FirstUnstorable(input.toStdString())) {
            refused_ = c;
            return Invalid;
        }
        return Acceptable;
    }
    // The character of the last refusal, once.
    std::optional<char32_t> TakeRefused() { return std::exchange(refused_, std::nullopt); }

private:
    mutable std::optional<char32_t> refused_;
};

// ---- CEditorBase ----------------------------------------------------------------------------

CEditorBase::EventScope::EventScope() {
    ++eventDepth;
}

CEditorBase::EventScope::~EventScope() {
    --eventDepth;
}

CEditorBase::CEditorBase(QWidget* self, QWidget* owner, CEditorHost* host, CEditRequest* request)
    : self_(self), owner_(owner), heir_(owner), host_(host), request_(request) {}

void CEditorBase::Destroy() {
    if (destroying_) {
        return;
    }
    destroying_ = true;
    closing_ = true;
    if ((request_->validMask & ERM_DONE) == 0) {
        StoreClosedResult();
    }
    GiveFocusAway();
    ReleaseParts();
    // Nothing of this object may be touched once the widget is deleted.
    const QPointer<CEditorHost> host = host_;
    const std::function<void()> closeHandler = closeHandler_;
    const std::uint32_t result = request_->result;
    if (eventDepth > 0) {
        self_->hide();
        self_->deleteLater();
    } else {
        delete self_;
    }
    if (closeHandler) {
        closeHandler();
    } else if (host) {
        emit host->closed(result);
    }
}

void CEditorBase::CloseLater() {
    if (closing_) {
        return;
    }
    closing_ = true;
    GiveFocusAway();
    self_->hide();
    QMetaObject::invokeMethod(
        qApp,
        [editor = QPointer<QWidget>(self_), base = this] {
            if (editor) {
                base->Destroy();
            }
        },
        Qt::QueuedConnection);
}

void CEditorBase::GiveFocusAway() {
    // A widget that goes with the focus would leave the window without a focus widget; the
    // panel keeps taking keys instead.
    const QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && (focus == self_ || self_->isAncestorOf(focus)) && heir_) {
        heir_->setFocus(Qt::OtherFocusReason);
    }
}

void CEditorBase::NotifyChange() const {
    if (host_) {
        emit host_->changed();
    }
}

void CEditorBase::Say(const std::string& notice) const {
    if (notice_ && !notice.empty()) {
        notice_(notice);
    }
}

bool CEditorBase::ForwardTab(QEvent* event) const {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    const bool shiftAlone = (modifiers & Qt::ShiftModifier) != 0 &&
                            (modifiers & (Qt::AltModifier | Qt::ControlModifier)) == 0;
    const bool backwards =
        key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && shiftAlone);
    if (owner_) {
        // The owner may end the edit from here: touch nothing of this editor afterwards.
        QKeyEvent tab(QEvent::KeyPress, backwards ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
        QCoreApplication::sendEvent(owner_, &tab);
    }
    event->accept();
    return true;
}

// ---- CNumberEdit ----------------------------------------------------------------------------

CNumberEdit::CNumberEdit(CEditRequest* request, QWidget* owner, CEditorHost* host, QWidget* parent)
    : QLineEdit(parent), CEditorBase(this, owner, host, request) {
    format_ = (request->validMask & ERM_FORMAT) != 0 ? request->format : 0;
    setFrame((request->style & editstyle::Border) != 0);
    if ((request->style & editstyle::RightAligned) != 0) {
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    ApplyColours(this, *request, {QPalette::Text}, {QPalette::Base});
    ApplyFont(this, *request);
    if (IsNumber()) {
        // Every typed character must pass the filter, which composed input would bypass.
        setAttribute(Qt::WA_InputMethodEnabled, false);
    } else if (HasValue()) {
        if (request->maxLength != 0) {
            setMaxLength(request->maxLength);
        }
        textValidator_ = new CUnitTextValidator(this);
        setValidator(textValidator_);
        // The field stops a full line and refuses such characters without a word: say it.
        connect(this, &QLineEdit::inputRejected, this, &CNumberEdit::InputRefused);
    }
    ShowValue();
    setModified(false);
    selectAll();
}

bool CNumberEdit::IsNumber() const {
    return (format_ & EditValueClassMask) == EF_NUMBER;
}

bool CNumberEdit::HasValue() const {
    return (Request()->validMask & ERM_VALUE) != 0;
}

EditValue CNumberEdit::Value() const {
    EditValue value = EditValueOf(*Request());
    if (format_ == 0) {
        // Without a format the field edits a text, whatever the request's format says.
        value.isNumber = value.isDecimal = value.isSigned = false;
    }
    return value;
}

std::string CNumberEdit::FieldText() const {
    return text().toStdString();
}

void CNumberEdit::ShowValue() {
    if (HasValue()) {
        setText(FromUtf8(EditDisplayText(Value())));
    }
}

void CNumberEdit::ShowStepped() {
    ShowValue();
    setModified(true);
    selectAll();
}

void CNumberEdit::StepBy(int delta) {
    if (!IsNumber() || !HasValue() || Closing()) {
        return;
    }
    const ArrowStepResult step = ArrowStep(Value(), FieldText(), delta);
    if (!step.snapped && !step.stepped) {
        return;
    }
    Request()->raw = step.raw;
    if (step.stepped) {
        NotifyChange();
    }
    ShowStepped();
}

void CNumberEdit::StepToEnd(int delta) {
    if (!IsNumber() || !HasValue() || Closing()) {
        return;
    }
    if (const std::optional<std::int32_t> raw = StepEditValue(Value(), delta, true)) {
        Request()->raw = *raw;
        NotifyChange();
        ShowStepped();
    }
}

bool CNumberEdit::event(QEvent* event) {
    const EventScope scope;
    if (ForwardTab(event)) {
        return true;
    }
    return QLineEdit::event(event);
}

bool CNumberEdit::FilterTyped(QKeyEvent* event) {
    const QString typed = event->text();
    // Editing keys (backspace, delete, control combinations) are the field's own business.
    const bool editingKey = std::any_of(typed.begin(), typed.end(), [](QChar c) {
        return c.unicode() < u' ' || c.unicode() == u'\x7f';
    });
    if (typed.isEmpty() || editingKey) {
        return true;
    }
    const std::string field = FieldText();
    const QString current = text();
    const int first = hasSelectedText() ? selectionStart() : cursorPosition();
    const int last = hasSelectedText() ? selectionEnd() : cursorPosition();
    // Byte positions in the UTF-8 field text.
    const auto start = static_cast<std::size_t>(current.left(first).toUtf8().size());
    const auto end = static_cast<std::size_t>(current.left(last).toUtf8().size());
    for (const char32_t c : typed.toUcs4()) {
        switch (FilterEditChar(Value(), field, start, end, c)) {
            case CharVerdict::Accept:
                break;
            case CharVerdict::Refuse:
                Beep();
                return false;
            case CharVerdict::TypePoint:
                QCoreApplication::postEvent(
                    this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier,
                                        QStringLiteral(".")));
                return false;
        }
    }
    return true;
}

void CNumberEdit::keyPressEvent(QKeyEvent* event) {
    // Keys stay with the editor, as in a native field: none reaches the panel behind it.
    event->accept();
    if (Closing()) {
        return;
    }
    const int key = event->key();
    if (IsEnter(key) || key == Qt::Key_Escape) {
        Finish(key != Qt::Key_Escape);
        return;
    }
    if (!FilterTyped(event)) {
        return;
    }
    if (key != Qt::Key_Up && key != Qt::Key_Down) {
        QLineEdit::keyPressEvent(event);
        event->accept();
    }
    switch (key) {
        case Qt::Key_Up:
            StepBy(1);
            break;
        case Qt::Key_Down:
            StepBy(-1);
            break;
        case Qt::Key_Home:
            StepToEnd(-1);
            break;
        case Qt::Key_End:
            StepToEnd(1);
            break;
        default:
            break;
    }
}

void CNumberEdit::InputRefused() {
    Beep();
    if (textValidator_ == nullptr) {
        return;
    }
    if (const std::optional<char32_t> c = textValidator_->TakeRefused()) {
        Say(UnstorableNotice(*c));
    } else if (Request()->maxLength > 0) {
        Say(TooLongNotice(Request()->maxLength));
    }
}

EditReadBack CNumberEdit::TakeTypedNumber() {
    const EditValue value = Value();
    const std::string field = FieldText();
    const EditReadBack typed = ReadEditNumber(value, field);
    if (typed.raw) {
        Request()->raw = *typed.raw;
        // The value is taken as it always was; the user now hears what happened to it.
        Say(ClampNotice(value, field));
    }
    return typed;
}

void CNumberEdit::Finish(bool enter) {
    CEditRequest& request = *Request();
    request.result = ER_CANCEL;
    if (enter && isModified()) {
        if (IsNumber()) {
            if (const EditReadBack typed = TakeTypedNumber(); typed.inexact) {
                ShowValue();
            }
        } else {
            request.text = ReadEditText(FieldText(), request.maxLength);
        }
        request.result = ER_OK;
    }
    request.validMask |= ERM_DONE;
    CloseLater();
}

void CNumberEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Leaving the field is Enter; a context menu of its own is not leaving it.
    if (!Closing() && event->reason() != Qt::PopupFocusReason) {
        PostEnter(this);
    }
}

void CNumberEdit::StoreClosedResult() {
    CEditRequest& request = *Request();
    request.validMask |= ERM_DONE;
    request.result = ER_CLOSED;
    if (IsNumber()) {
        TakeTypedNumber();
    } else {
        request.text = ReadEditText(FieldText(), request.maxLength);
    }
}

// ---- CSpinButtons ---------------------------------------------------------------------------

namespace {

// Strides of a held button after these many milliseconds.
struct Acceleration {
    qint64 afterMs;
    int stride;
};
constexpr Acceleration Accelerations[] = {{5000, 20}, {2000, 5}, {0, 1}};

}  // namespace

CSpinButtons::CSpinButtons(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    setFocusPolicy(Qt::NoFocus);
    const std::pair<QToolButton*, int> buttons[] = {{up_, 1}, {down_, -1}};
    for (const auto& [button, direction] : buttons) {
        button->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
        button->setObjectName(direction > 0 ? QStringLiteral("up") : QStringLiteral("down"));
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::pressed, this, &CSpinButtons::Press);
        connect(button, &QToolButton::clicked, this, [this, d = direction] { Click(d); });
    }
}

void CSpinButtons::SetPosition(int position) {
    position = std::clamp(position, Lowest, Highest);
    if (position != position_) {
        position_ = position;
        emit Moved(position_);
    }
}

void CSpinButtons::resizeEvent(QResizeEvent* /*event*/) {
    const int upper = height() / 2;
    up_->setGeometry(0, 0, width(), upper);
    down_->setGeometry(0, upper, width(), height() - upper);
}

void CSpinButtons::Press() {
    // Auto-repeat reports pressed again between repeats: only the first press starts the clock.
    if (!held_.isValid()) {
        held_.start();
    }
}

void CSpinButtons::Click(int direction) {
    int stride = 1;
    if (held_.isValid()) {
        const qint64 elapsed = held_.elapsed();
        for (const Acceleration& step : Accelerations) {
            if (elapsed >= step.afterMs) {
                stride = step.stride;
                break;
            }
        }
    }
    if (!up_->isDown() && !down_->isDown()) {
        held_.invalidate();  // released: the next press starts slowly again
    }
    int next = position_ + direction * stride;
    if (next > Highest) {
        next = Lowest;
    } else if (next < Lowest) {
        next = Highest;
    }
    SetPosition(next);
}

// ---- CSpinContainer -------------------------------------------------------------------------

CSpinContainer::CSpinContainer(CEditRequest* request, QWidget* owner, CEditorHost* host, int id,
                               QWidget* parent)
    : QWidget(parent), CEditorBase(this, owner, host, request) {
    const int thumb = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // One pixel wider on both sides and one to the right, with room for the buttons.
    const QRect cell = RequestRect(*request);
    setGeometry(QRect(QPoint(cell.left(), cell.top()),
                      QPoint(cell.right() + 2 + thumb + 1, cell.bottom())));
    const int w = width();
    const int h = height();

    // The field's value changes go to the host directly, Tab to the owner; its end is ours.
    field_ = new CNumberEdit(request, owner, host, this);
    field_->setObjectName(ObjectName(id + 1));
    field_->SetCloseHandler([this] { FieldClosed(); });
    field_->setGeometry(0, 0, w - thumb, h);

    buttons_ = new CSpinButtons(this);
    buttons_->setObjectName(ObjectName(id + 2));
    buttons_->setGeometry(w - thumb, 0, thumb, h);
    connect(buttons_, &CSpinButtons::Moved, this, &CSpinContainer::SpinMoved);

    setFocusProxy(field_);
}

void CSpinContainer::SetNoticeHandler(EditorNoticeHandler handler) {
    if (field_) {
        field_->SetNoticeHandler(handler);
    }
    CEditorBase::SetNoticeHandler(std::move(handler));
}

void CSpinContainer::SpinMoved(int position) {
    const int distance = std::abs(lastPosition_ - position);
    if (distance == 0 || !field_) {
        return;
    }
    bool up = position > lastPosition_;
    int count = distance;
    // A stride this long went round the end of the range: one step on in the old direction.
    constexpr int WrapDistance = 20;
    if (distance > WrapDistance) {
        up = !up;
        count = 1;
    }
    lastPosition_ = position;
    field_->StepBy(up ? count : -count);
}

bool CSpinContainer::event(QEvent* event) {
    const EventScope scope;
    if (ForwardTab(event)) {
        return true;
    }
    return QWidget::event(event);
}

void CSpinContainer::FieldClosed() {
    // The field closed itself (Enter, Escape, focus lost): the container goes with it.
    if (!Closing()) {
        Destroy();
    }
}

void CSpinContainer::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (Closing() || (!IsEnter(event->key()) && event->key() != Qt::Key_Escape)) {
        return;
    }
    Request()->result = IsEnter(event->key()) ? ER_OK : ER_CANCEL;
    Request()->validMask |= ERM_DONE;
    CloseLater();
}

void CSpinContainer::StoreClosedResult() {
    // The field stores the value and ERM_DONE as it goes.
    Request()->result = ER_CLOSED;
}

void CSpinContainer::ReleaseParts() {
    // The buttons go with the container.
    if (field_) {
        field_->Destroy();
    }
}

// ---- CChoiceList ----------------------------------------------------------------------------

CChoiceList::CChoiceList(CEditRequest* request, QWidget* owner, CEditorHost* host, QWidget* parent)
    : QComboBox(parent), CEditorBase(this, owner, host, request) {
    ApplyColours(this, *request, {QPalette::Text, QPalette::ButtonText},
                 {QPalette::Base, QPalette::Button});
    ApplyColours(view(), *request, {QPalette::Text}, {QPalette::Base});
    ApplyFont(this, *request);
    ApplyFont(view(), *request);

    const int count = request->itemCount();
    constexpr int MostRows = 10;
    constexpr int EmptyRows = 3;
    setMaxVisibleItems(count == 0 ? EmptyRows : std::min(count + 1, MostRows));

    const int thumb = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const QRect cell = RequestRect(*request);
    setGeometry(cell.adjusted(-frame, -frame, thumb + frame, frame));

    for (const std::string& item : request->items) {
        addItem(FromUtf8(item));
    }
    setCurrentIndex(request->selection);
    opening_ = request->selection;
    connect(this, &QComboBox::currentIndexChanged, this, &CChoiceList::CheckSelection);
}

void CChoiceList::CheckSelection() {
    const int current = currentIndex();
    if (!Closing() && current != Request()->selection) {
        Request()->selection = current;
        NotifyChange();
    }
}

bool CChoiceList::event(QEvent* event) {
    const EventScope scope;
    if (ForwardTab(event)) {
        return true;
    }
    return QComboBox::event(event);
}

void CChoiceList::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (Closing()) {
        return;
    }
    CEditRequest& request = *Request();
    if (IsEnter(event->key())) {
        const int current = currentIndex();
        request.result = current != opening_ ? ER_OK : ER_CANCEL;
        if (current != opening_) {
            request.selection = current;
        }
    } else if (event->key() == Qt::Key_Escape) {
        request.result = ER_CANCEL;
        request.selection = opening_;
    } else {
        QComboBox::keyPressEvent(event);
        event->accept();
        return;
    }
    request.validMask |= ERM_DONE;
    CloseLater();
}

void CChoiceList::mousePressEvent(QMouseEvent* event) {
    // One or two items: a click takes the next one instead of opening the list.
    if (event->button() == Qt::LeftButton && (count() == 1 || count() == 2)) {
        event->accept();
        const int next = currentIndex() + 1;
        setCurrentIndex(next < count() ? next : 0);
        return;
    }
    QComboBox::mousePressEvent(event);
}

void CChoiceList::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    // The list's own drop-down takes the focus without ending the edit.
    if (!Closing() && event->reason() != Qt::PopupFocusReason) {
        PostEnter(this);
    }
}

void CChoiceList::StoreClosedResult() {
    CEditRequest& request = *Request();
    request.validMask |= ERM_DONE;
    request.result = ER_CLOSED;
    request.selection = currentIndex();
}

// ---- CEditorHost ----------------------------------------------------------------------------

CEditorHost::~CEditorHost() {
    DestroyEditor();
}

bool CEditorHost::Create(QWidget* parent, QWidget* owner, int id, CEditRequest* request) {
    if (request == nullptr) {
        return false;
    }
    DestroyEditor();
    QWidget* window = nullptr;
    switch (request->kind & EditKindMask) {
        case EK_EDIT: {
            auto* edit = new CNumberEdit(request, owner, this, parent);
            edit->setGeometry(RequestRect(*request));
            window = edit;
            editor_ = edit;
            focus_ = edit;
            break;
        }
        case EK_SPINEDIT: {
            auto* spin = new CSpinContainer(request, owner, this, id, parent);
            window = spin;
            editor_ = spin;
            focus_ = spin->Field();
            break;
        }
        case EK_LIST: {
            auto* list = new CChoiceList(request, owner, this, parent);
            window = list;
            editor_ = list;
            focus_ = list;
            break;
        }
        default:
            return false;
    }
    editor_->SetNoticeHandler(notice_);
    window->setObjectName(ObjectName(id));
    window_ = window;
    window->show();
    return true;
}

bool CEditorHost::DestroyEditor() {
    CEditorBase* editor = window_ ? editor_ : nullptr;
    window_ = nullptr;
    focus_ = nullptr;
    editor_ = nullptr;
    if (editor == nullptr || editor->Destroying()) {
        return false;
    }
    // A slot of closed() may delete this host: nothing of it is used afterwards.
    editor->Destroy();
    return true;
}

QWidget* CEditorHost::Window() const {
    return window_ && !editor_->Destroying() ? window_.data() : nullptr;
}

QWidget* CEditorHost::FocusWidget() const {
    return Window() != nullptr ? focus_.data() : nullptr;
}

// ---- CFocusFrame ----------------------------------------------------------------------------

namespace {

constexpr int FrameOutsideX = 4;
constexpr int FrameOutsideY = 3;
constexpr int FrameRing = 2;

}  // namespace

CFocusFrame::CFocusFrame(const PixelRect& parameter, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("focusFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(
        ToQRect(parameter).adjusted(-FrameOutsideX, -FrameOutsideY, FrameOutsideX, FrameOutsideY));
    // Only the ring shows: the parameter inside stays visible.
    setMask(QRegion(rect()).subtracted(
        QRegion(rect().adjusted(FrameRing, FrameRing, -FrameRing, -FrameRing))));
    show();
}

void CFocusFrame::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), false);
}

}  // namespace z9::qt
