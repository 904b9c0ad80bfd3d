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
#include <QWheelEvent>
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
    const QColor text = PanelColour(request.look.textColor);
    for (const QPalette::ColorRole role : textRoles) {
        palette.setColor(role, text);
    }
    const QColor back = PanelColour(request.look.backColor);
    for (const QPalette::ColorRole role : backRoles) {
        palette.setColor(role, back);
    }
    widget->setPalette(palette);
}

void ApplyFont(QWidget* widget, const CEditRequest& request) {
    widget->setFont(PanelQFont(request.look.font, request.look.zoomPercent));
}

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// `widget` is `editor` or lies inside it, its own pop-up windows (a list's drop-down) included:
// unlike QWidget::isAncestorOf, the parent chain is followed across windows.
bool IsPartOf(const QWidget* widget, const QWidget* editor) {
    for (; widget != nullptr; widget = widget->parentWidget()) {
        if (widget == editor) {
            return true;
        }
    }
    return false;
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
    if (!request_->result) {
        StoreClosedResult();
    }
    GiveFocusAway();
    ReleaseParts();
    // Nothing of this object may be touched once the widget is deleted.
    const QPointer<CEditorHost> host = host_;
    const std::function<void()> closeHandler = closeHandler_;
    const EditResult result = request_->result.value_or(ER_CLOSED);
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
    if (IsPartOf(QApplication::focusWidget(), self_) && heir_) {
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
    setFrame(false);
    if (IsNumber()) {
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    ApplyColours(this, *request, {QPalette::Text}, {QPalette::Base});
    ApplyFont(this, *request);
    if (IsNumber()) {
        // Every typed character must pass the filter, which composed input would bypass.
        setAttribute(Qt::WA_InputMethodEnabled, false);
    } else if (const EditText* text = request->Text()) {
        if (text->maxLength != 0) {
            setMaxLength(text->maxLength);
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
    return Request()->Number() != nullptr;
}

std::string CNumberEdit::FieldText() const {
    return text().toStdString();
}

void CNumberEdit::ShowValue() {
    if (const EditNumber* number = Request()->Number()) {
        setText(FromUtf8(EditDisplayText(*number)));
    } else if (const EditText* text = Request()->Text()) {
        setText(FromUtf8(text->text));
    }
}

void CNumberEdit::ShowStepped() {
    ShowValue();
    setModified(true);
    selectAll();
}

void CNumberEdit::StepBy(int delta) {
    EditNumber* number = Request()->Number();
    if (number == nullptr || Closing()) {
        return;
    }
    const ArrowStepResult step = ArrowStep(*number, FieldText(), delta);
    if (!step.snapped && !step.stepped) {
        return;
    }
    number->raw = step.raw;
    if (step.stepped) {
        NotifyChange();
    }
    ShowStepped();
}

void CNumberEdit::StepToEnd(int delta) {
    EditNumber* number = Request()->Number();
    if (number == nullptr || Closing()) {
        return;
    }
    if (const std::optional<std::int32_t> raw = StepEditValue(*number, delta, true)) {
        number->raw = *raw;
        NotifyChange();
        ShowStepped();
    }
}

bool CNumberEdit::event(QEvent* event) {
    return HandleEvent(event, [this, event] { return QLineEdit::event(event); });
}

bool CNumberEdit::FilterTyped(QKeyEvent* event) {
    const EditNumber* number = Request()->Number();
    const QString typed = event->text();
    // Editing keys (backspace, delete, control combinations) are the field's own business.
    const bool editingKey = std::any_of(typed.begin(), typed.end(), [](QChar c) {
        return c.unicode() < u' ' || c.unicode() == u'\x7f';
    });
    // A text field takes every character; its validator guards what the unit can store.
    if (number == nullptr || typed.isEmpty() || editingKey) {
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
        switch (FilterEditChar(*number, field, start, end, c)) {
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
    const bool stepKey = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                         key == Qt::Key_PageDown;
    if (!stepKey) {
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
        case Qt::Key_PageUp:
            StepBy(PageSteps);
            break;
        case Qt::Key_PageDown:
            StepBy(-PageSteps);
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

void CNumberEdit::wheelEvent(QWheelEvent* event) {
    // A number takes one step per notch, like the arrow keys; a text leaves the wheel to the
    // panel behind it.
    if (!IsNumber() || Closing()) {
        QLineEdit::wheelEvent(event);
        return;
    }
    event->accept();
    // A fine-grained wheel sends parts of a notch: they add up to one step.
    wheelRest_ += event->angleDelta().y();
    while (wheelRest_ >= WheelNotch || wheelRest_ <= -WheelNotch) {
        const int direction = wheelRest_ > 0 ? 1 : -1;
        wheelRest_ -= direction * WheelNotch;
        StepBy(direction);
    }
}

void CNumberEdit::InputRefused() {
    Beep();
    if (textValidator_ == nullptr) {
        return;
    }
    if (const std::optional<char32_t> c = textValidator_->TakeRefused()) {
        Say(UnstorableNotice(*c));
    } else if (const EditText* text = Request()->Text(); text != nullptr && text->maxLength > 0) {
        Say(TooLongNotice(text->maxLength));
    }
}

EditReadBack CNumberEdit::TakeTypedNumber() {
    EditNumber& value = *Request()->Number();
    const std::string field = FieldText();
    const EditReadBack typed = ReadEditNumber(value, field);
    if (typed.raw) {
        value.raw = *typed.raw;
        // The value is taken as it always was; the user now hears what happened to it.
        Say(ClampNotice(value, field));
    }
    return typed;
}

void CNumberEdit::TakeTypedText() {
    if (EditText* text = Request()->Text()) {
        text->text = ReadEditText(FieldText(), text->maxLength);
    }
}

void CNumberEdit::Finish(bool enter) {
    EditResult result = ER_CANCEL;
    if (enter && isModified()) {
        if (IsNumber()) {
            if (const EditReadBack typed = TakeTypedNumber(); typed.inexact) {
                ShowValue();
            }
        } else {
            TakeTypedText();
        }
        result = ER_OK;
    }
    Request()->result = result;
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
    Request()->result = ER_CLOSED;
    if (IsNumber()) {
        TakeTypedNumber();
    } else {
        TakeTypedText();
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
    const QRect cell = ToQRect(request->rect);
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
    return HandleEvent(event, [this, event] { return QWidget::event(event); });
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
    CloseLater();
}

void CSpinContainer::StoreClosedResult() {
    // The field stores the result with the typed value as it goes; without it, only how the
    // editor closed is left to say.
    if (!field_) {
        Request()->result = ER_CLOSED;
    }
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

    const EditChoice& choice = *request->Choice();
    const int count = choice.itemCount();
    constexpr int MostRows = 10;
    constexpr int EmptyRows = 3;
    setMaxVisibleItems(count == 0 ? EmptyRows : std::min(count + 1, MostRows));

    const int thumb = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const QRect cell = ToQRect(request->rect);
    setGeometry(cell.adjusted(-frame, -frame, thumb + frame, frame));

    for (const std::string& item : choice.items) {
        addItem(FromUtf8(item));
    }
    setCurrentIndex(choice.selection);
    opening_ = choice.selection;
    connect(this, &QComboBox::currentIndexChanged, this, &CChoiceList::CheckSelection);
}

void CChoiceList::CheckSelection() {
    const int current = currentIndex();
    EditChoice& choice = *Request()->Choice();
    if (!Closing() && current != choice.selection) {
        choice.selection = current;
        NotifyChange();
    }
}

bool CChoiceList::event(QEvent* event) {
    return HandleEvent(event, [this, event] { return QComboBox::event(event); });
}

void CChoiceList::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (Closing()) {
        return;
    }
    CEditRequest& request = *Request();
    EditChoice& choice = *request.Choice();
    if (IsEnter(event->key())) {
        const int current = currentIndex();
        request.result = current != opening_ ? ER_OK : ER_CANCEL;
        if (current != opening_) {
            choice.selection = current;
        }
    } else if (event->key() == Qt::Key_Escape) {
        request.result = ER_CANCEL;
        choice.selection = opening_;
    } else {
        QComboBox::keyPressEvent(event);
        event->accept();
        return;
    }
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
    // The list's own drop-down takes the focus while it is open and gives it back when it
    // closes: that is not leaving the editor. Its list view is given the focus with an ordinary
    // reason, not the popup one, so where the focus went decides.
    if (!Closing() && event->reason() != Qt::PopupFocusReason &&
        !IsPartOf(QApplication::focusWidget(), this)) {
        PostEnter(this);
    }
}

void CChoiceList::StoreClosedResult() {
    Request()->result = ER_CLOSED;
    Request()->Choice()->selection = currentIndex();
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
    // Each kind edits its own sort of value.
    const bool fits = request->kind == EK_LIST       ? request->Choice() != nullptr
                      : request->kind == EK_SPINEDIT ? request->Number() != nullptr
                                                     : request->Choice() == nullptr;
    if (!fits) {
        return false;
    }
    QWidget* window = nullptr;
    switch (request->kind) {
        case EK_EDIT: {
            auto* edit = new CNumberEdit(request, owner, this, parent);
            edit->setGeometry(ToQRect(request->rect));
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

constexpr int FrameRing = 2;

}  // namespace

CFocusFrame::CFocusFrame(const PixelRect& parameter, const PanelMetrics& metrics, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("focusFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Just outside the parameter's box, at every zoom (4 / 3 pixels at 100 %).
    const int outsideX = metrics.boxDx + metrics.lineWidth;
    const int outsideY = metrics.boxDy + metrics.lineWidth;
    setGeometry(ToQRect(parameter).adjusted(-outsideX, -outsideY, outsideX, outsideY));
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
