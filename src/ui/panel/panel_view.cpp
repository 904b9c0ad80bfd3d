#include "ui/panel/panel_view.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <optional>
#include <utility>

#include "core/editing/edit_hint.h"
#include "core/editing/edit_start_commit.h"
#include "ui/panel/panel_events.h"

namespace z9::qt {

namespace {

bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

}  // namespace

CDevezavoView::CDevezavoView(QWidget* parent)
    : QAbstractScrollArea(parent), ownModel_(std::make_unique<PanelModel>()) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::ArrowCursor);
    // A click in the bar's trough moves half a page, as the keyboard's page keys do.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setSingleStep(1);
        connect(bar, &QAbstractSlider::actionTriggered, bar, [bar](int action) {
            const int half = bar->pageStep() / 2;
            if (action == QAbstractSlider::SliderPageStepAdd) {
                bar->setSliderPosition(std::min(bar->maximum(), bar->value() + half));
            } else if (action == QAbstractSlider::SliderPageStepSub) {
                bar->setSliderPosition(std::max(bar->minimum(), bar->value() - half));
            }
        });
    }
    model_ = ownModel_.get();
    model_->SetObserver(this);
}

CDevezavoView::~CDevezavoView() {
    // The edit closed here would clear the status line of a window that may be half gone.
    blockSignals(true);
    EndEdit();
    RemoveHoverFrame();
    if (model_ != nullptr && model_->Observer() == this) {
        model_->SetObserver(nullptr);
    }
}

void CDevezavoView::AttachModel(PanelModel* model) {
    EndEdit();
    RemoveHoverFrame();
    ClearHint();
    if (model_->Observer() == this) {
        model_->SetObserver(nullptr);
    }
    model_ = model != nullptr ? model : ownModel_.get();
    model_->SetObserver(this);
    canvas_.Clear();  // the image belongs to the previous model
    viewport()->update();
    SetupScrollBars();
}

bool CDevezavoView::SetJob(const JobRecord* record) {
    RemoveHoverFrame();
    EndEdit();
    // A notice about the edit of the job being replaced would mislead.
    ClearHint();
    if (record != nullptr) {
        JobRecord copy = *record;
        model_->LoadRecord(&copy);
    }
    viewport()->update();
    if (isVisible()) {
        viewport()->repaint();
    }
    SetupScrollBars();
    return true;
}

bool CDevezavoView::GetJob(std::uint8_t* buffer, std::size_t length) const {
    return buffer != nullptr && model_->CopyCurrentRecord(buffer, length);
}

void CDevezavoView::SetMetricDisplay(bool metric) {
    model_->SetMetricDisplay(metric);
}

QWidget* CDevezavoView::EditorWidget() const {
    return EditorOpen() ? editor_->Window() : nullptr;
}

// ---- Model notices ----

void CDevezavoView::OnDataChanged() {
    NotifyJobChanged();
}

void CDevezavoView::NotifyJobChanged() {
    if (dataChangedPending_) {
        return;
    }
    dataChangedPending_ = true;
    QCoreApplication::postEvent(this, new PanelMessage(SvDataChanged, 0, 0));
}

void CDevezavoView::OnRowsChanged(std::span<const int> rows) {
    if (canvas_.IsLaidOut(*model_)) {
        const std::vector<QRect> dirty = canvas_.RedrawRows(*model_, rows);
        if (painted_) {
            for (const QRect& r : dirty) {
                viewport()->update(r.translated(paintOrigin_));
            }
        }
    } else if (painted_) {
        viewport()->update();
    }
}

void CDevezavoView::OnLayoutChanged() {
    if (painted_) {
        viewport()->update();
    }
}

// ---- Events ----

bool CDevezavoView::event(QEvent* event) {
    if (event->type() == SvDataChanged) {
        dataChangedPending_ = false;
        QObject* target = dataTarget_ ? dataTarget_.data() : window();
        if (target != nullptr && target != this) {
            PanelMessage forward(SvDataChanged, 0, 0);
            QCoreApplication::sendEvent(target, &forward);
        }
        return true;
    }
    if (event->type() == SvBeginEdit) {
        const auto* message = static_cast<PanelMessage*>(event);
        if (message->WParam() == 1 && !BeginEdit(static_cast<int>(message->LParam()))) {
            EndEdit();
        }
        return true;
    }
    if (event->type() == SvEditNotify) {
        HandleEditNotify(static_cast<PanelMessage*>(event)->WParam());
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        // Tab belongs to the panel's own navigation, not to Qt's focus chain.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool CDevezavoView::focusNextPrevChild(bool) {
    return false;
}

void CDevezavoView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int width = viewport()->width();
    const int height = viewport()->height();
    const PanelSize size = canvas_.Size(*model_);
    const int x = width > size.width ? (width - size.width) / 2 : -horizontalScrollBar()->value();
    const int y = height > size.height ? (height - size.height) / 2 : -verticalScrollBar()->value();
    const QPoint origin(x, y);
    if (origin != paintOrigin_) {
        // A new origin moves every row under an open editor or hover frame: re-set them.
        if (!keepEditorOnOriginChange_) {
            QMetaObject::invokeMethod(this, &CDevezavoView::HandleSize, Qt::QueuedConnection);
        }
        paintOrigin_ = origin;
    }
    painted_ = true;
    if (canvas_.HasImage()) {
        painter.drawImage(origin, canvas_.Image());
    }
    const QRect panel(x, y, size.width, size.height);
    painter.setClipRegion(QRegion(viewport()->rect()) - QRegion(panel));
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Button));
    painter.setClipping(false);
    const QRect frame = panel.adjusted(-1, -1, 1, 1);
    const QColor frameColour = palette().color(QPalette::WindowText);
    painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 1), frameColour);
    painter.fillRect(QRect(frame.left(), frame.bottom(), frame.width(), 1), frameColour);
    painter.fillRect(QRect(frame.left(), frame.top(), 1, frame.height()), frameColour);
    painter.fillRect(QRect(frame.right(), frame.top(), 1, frame.height()), frameColour);
}

void CDevezavoView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    HandleSize();
}

void CDevezavoView::HandleSize() {
    EndEdit();
    RemoveHoverFrame();
    SetupScrollBars();
}

void CDevezavoView::SetupScrollBars() {
    if (settingUpScroll_) {
        return;
    }
    settingUpScroll_ = true;
    QScrollBar* hbar = horizontalScrollBar();
    QScrollBar* vbar = verticalScrollBar();
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The whole area, as if no bar were shown.
    int fullWidth = viewport()->width() + (vbar->isVisible() ? extent : 0);
    int fullHeight = viewport()->height() + (hbar->isVisible() ? extent : 0);
    const PanelSize size = canvas_.Size(*model_);
    int usableWidth = fullWidth;
    int usableHeight = fullHeight;
    if (fullWidth < size.width) {
        usableHeight -= extent;
    }
    if (usableHeight < size.height) {
        usableWidth -= extent;
    }
    hbar->setPageStep(std::max(usableWidth, 1));
    hbar->setRange(0, std::max(0, size.width - usableWidth));
    vbar->setPageStep(std::max(usableHeight, 1));
    vbar->setRange(0, std::max(0, size.height - usableHeight));
    settingUpScroll_ = false;
}

void CDevezavoView::scrollContentsBy(int dx, int dy) {
    viewport()->scroll(dx, dy);
    viewport()->update();
}

// ---- Hit test, navigation, editing ----

QRect CDevezavoView::RowWindowRect(int row) const {
    return ToQRect(canvas_.Geometry().RowRect(row)).translated(paintOrigin_);
}

int CDevezavoView::HitTest(QPoint point) const {
    if (!canvas_.IsLaidOut(*model_)) {
        return -1;
    }
    for (int row = 0; row < model_->RowCount(); ++row) {
        if ((model_->RowState(row) & RowStateEditable) != 0 && RowWindowRect(row).contains(point)) {
            return row;
        }
    }
    return -1;
}

int CDevezavoView::NextEditableRow(int row, int direction) const {
    const int count = model_->RowCount();
    if (count == 0) {
        return -1;
    }
    const int start = row;
    int r = row;
    for (int tries = 0; tries <= count; ++tries) {
        r += direction > 0 ? 1 : -1;
        if (r >= count) {
            r = 0;
        } else if (r < 0) {
            r = count - 1;
        }
        if (r == start) {
            return -1;
        }
        if ((model_->RowState(r) & RowStateEditable) != 0) {
            return r;
        }
    }
    return -1;
}

bool CDevezavoView::BeginEdit(int row) {
    if (row < 0) {
        return BeginEditAt(viewport()->mapFromGlobal(QCursor::pos()), false);
    }
    return OpenEditor(row, (QApplication::mouseButtons() & Qt::LeftButton) != 0);
}

bool CDevezavoView::BeginEditAt(QPoint point, bool mouseButtonDown) {
    const int row = HitTest(point);
    if (row < 0) {
        return false;
    }
    return OpenEditor(row, mouseButtonDown);
}

bool CDevezavoView::OpenEditor(int row, bool mouseButtonDown) {
    const bool keepNotice = std::exchange(keepNoticeOnReopen_, false);
    RemoveHoverFrame();
    EndEdit();
    EditStartContext context;
    context.metricDisplay = model_->MetricDisplay();
    context.mouseButtonDown = mouseButtonDown;
    context.originX = paintOrigin_.x();
    context.originY = paintOrigin_.y();
    context.cell = canvas_.Geometry().RowRect(row);
    if (PrepareEdit(*model_, row, request_, context) != EditStart::Open) {
        return false;
    }
    auto host = std::make_unique<CEditorHost>();
    host->SetNoticeHandler([this](const std::string& text) { ShowNotice(text); });
    if (!host->Create(viewport(), this, EditorControlId, &request_)) {
        return false;
    }
    editor_ = std::move(host);
    editRow_ = row;
    if (keepNotice) {
        noticeGiven_ = true;  // the refusal that brought the editor back stays in view
    } else {
        noticeGiven_ = false;
        ShowHint(EditHint(NameRow(*model_, row), request_));
    }

    // Keep the editor inside the visible area: shift the panel by what sticks out.
    const QRect client = viewport()->rect();
    const QRect box = editor_->Window()->geometry();
    int dx = 0;
    int dy = 0;
    if (box.left() < client.left()) {
        dx = client.left() - box.left();
    } else if (box.right() > client.right()) {
        dx = client.right() - box.right();
    }
    if (box.top() < client.top()) {
        dy = client.top() - box.top();
    } else if (box.bottom() > client.bottom()) {
        dy = client.bottom() - box.bottom();
    }
    if (dx != 0 || dy != 0) {
        keepEditorOnOriginChange_ = true;
        // The bars move the content (and the editor with it) by the clamped amount.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - dx);
        verticalScrollBar()->setValue(verticalScrollBar()->value() - dy);
        viewport()->repaint();
        keepEditorOnOriginChange_ = false;
    }
    if (QWidget* focus = editor_->FocusWidget()) {
        focus->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

bool CDevezavoView::EndEdit() {
    if (!editor_) {
        return false;
    }
    // The editor reports its end (SvEditNotify 1, sent) while editRow_ still names its row.
    std::unique_ptr<CEditorHost> host = std::move(editor_);
    // An editor that closed itself has already reported; its host is all that is left.
    const bool wasOpen = host->DestroyEditor();
    host.reset();
    editRow_ = -1;
    return wasOpen;
}

bool CDevezavoView::EditorOpen() const {
    return editor_ && editor_->Window() != nullptr;
}

bool CDevezavoView::RemoveHoverFrame() {
    if (!hoverFrame_) {
        hoverRow_ = -1;
        return false;
    }
    delete hoverFrame_.data();
    hoverRow_ = -1;
    return true;
}

void CDevezavoView::HandleEditNotify(qintptr wParam) {
    if (editRow_ < 0) {
        return;
    }
    if (wParam == EditClosed) {
        const int row = editRow_;
        const EditEnd end = FinishEdit(*model_, row, request_);
        if (end == EditEnd::Reopen) {
            // A text the unit cannot store is refused whole: name the character.
            const EditValue value = EditValueOf(request_);
            if (const std::optional<char32_t> c = FirstUnstorable(value.text);
                c && !value.isNumber && (request_.kind & EditKindMask) != EK_LIST) {
                ShowNotice(UnstorableNotice(*c));
                keepNoticeOnReopen_ = true;
            }
            QCoreApplication::postEvent(this, new PanelMessage(SvBeginEdit, 1, row));
        }
        if (!noticeGiven_) {
            ClearHint();
        }
        editRow_ = -1;
        viewport()->repaint();
    } else if (wParam == EditChanged) {
        CommitEdit(*model_, editRow_, request_);
        viewport()->repaint();
    }
}

// ---- Keyboard ----

void CDevezavoView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    const bool hbar = horizontalScrollBar()->isVisible();
    const bool vbar = verticalScrollBar()->isVisible();
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            const bool backwards =
                key == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) != 0;
            if (EditorOpen()) {
                // The Tab comes from inside the editor: move on once its handler has returned.
                QMetaObject::invokeMethod(
                    this, [this, backwards] { TabKey(backwards); }, Qt::QueuedConnection);
            } else {
                TabKey(backwards);
            }
            return;
        }
        case Qt::Key_Escape:
            event->ignore();  // the main window has no use for it
            return;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (vbar) {
                const bool up = key == Qt::Key_PageUp;
                PostScroll(Qt::Vertical, ctrl ? (up ? ScrollCode::Top : ScrollCode::Bottom)
                                              : (up ? ScrollCode::PageUp : ScrollCode::PageDown));
                return;
            }
            break;
        case Qt::Key_Home:
        case Qt::Key_End: {
            const ScrollCode code = key == Qt::Key_Home ? ScrollCode::Top : ScrollCode::Bottom;
            if (ctrl && vbar) {
                PostScroll(Qt::Vertical, code);
                return;
            }
            if (!ctrl && hbar) {
                PostScroll(Qt::Horizontal, code);
                return;
            }
            break;
        }
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const bool back = key == Qt::Key_Left;
            if (hbar) {
                PostScroll(Qt::Horizontal,
                           ctrl ? (back ? ScrollCode::PageUp : ScrollCode::PageDown)
                                : (back ? ScrollCode::LineUp : ScrollCode::LineDown));
            } else {
                emit neighbourJobRequested(back ? -1 : 1);
            }
            return;
        }
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const bool back = key == Qt::Key_Up;
            if (vbar) {
                PostScroll(Qt::Vertical, ctrl ? (back ? ScrollCode::PageUp : ScrollCode::PageDown)
                                              : (back ? ScrollCode::LineUp : ScrollCode::LineDown));
            } else {
                emit neighbourJobRequested(back ? -1 : 1);
            }
            return;
        }
        default:
            break;
    }
    // Any other key on the parameter under the mouse starts its edit; a modifier pressed alone
    // (for Ctrl+wheel, say) does not.
    if (!EditorOpen() && hoverRow_ >= 0 && !IsModifierKey(key) && OpenEditor(hoverRow_, false)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CDevezavoView::TabKey(bool backwards) {
    if (!EditorOpen() && hoverRow_ >= 0) {
        OpenEditor(hoverRow_, false);
        return;
    }
    const int r = NextEditableRow(editRow_, backwards ? -1 : 1);
    if (!backwards && r > editRow_) {
        OpenEditor(r, false);
        return;
    }
    if (backwards && r != -1 && r < editRow_) {
        OpenEditor(r, false);
        return;
    }
    // Leave the panel for the window's next tab stop, if it has another one.
    QWidget* next = backwards ? previousInFocusChain() : nextInFocusChain();
    while (next != nullptr && next != this) {
        if (!isAncestorOf(next) && next->isEnabled() && next->isVisible() &&
            (next->focusPolicy() & Qt::TabFocus) != 0 && next->window() == window()) {
            RemoveHoverFrame();
            next->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return;
        }
        next = backwards ? next->previousInFocusChain() : next->nextInFocusChain();
    }
}

// ---- Scrolling ----

void CDevezavoView::PostScroll(Qt::Orientation orientation, ScrollCode code) {
    QMetaObject::invokeMethod(
        this, [this, orientation, code] { Scroll(orientation, code); }, Qt::QueuedConnection);
}

void CDevezavoView::Scroll(Qt::Orientation orientation, ScrollCode code) {
    QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    const int position = bar->value();
    const int half = bar->pageStep() / 2;
    int next = position;
    switch (code) {
        case ScrollCode::LineUp:
            next = position > bar->minimum() ? position - 1 : position;
            break;
        case ScrollCode::LineDown:
            next = position < bar->maximum() ? position + 1 : position;
            break;
        case ScrollCode::PageUp:
            next = std::max(bar->minimum(), position - half);
            break;
        case ScrollCode::PageDown:
            next = std::min(bar->maximum(), position + half);
            break;
        case ScrollCode::Top:
            next = bar->minimum();
            break;
        case ScrollCode::Bottom:
            next = bar->maximum();
            break;
    }
    if (next != position) {
        bar->setValue(next);
    }
}

void CDevezavoView::wheelEvent(QWheelEvent* event) {
    const int lines = QApplication::wheelScrollLines();
    const int delta = event->angleDelta().y();
    if (lines <= 0 || delta == 0) {
        event->accept();
        return;
    }
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    const ScrollCode code = delta > 0 ? (ctrl ? ScrollCode::PageUp : ScrollCode::LineUp)
                                      : (ctrl ? ScrollCode::PageDown : ScrollCode::LineDown);
    for (int i = 0; i < lines; ++i) {
        PostScroll(Qt::Vertical, code);
    }
    event->accept();
}

// ---- Mouse ----

void CDevezavoView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        if (!BeginEditAt(point, true)) {
            EndEdit();
            setFocus(Qt::MouseFocusReason);
            if (verticalScrollBar()->isVisible()) {
                StartDrag(point);
            }
        }
    }
    event->accept();
}

void CDevezavoView::StartDrag(QPoint point) {
    dragging_ = true;
    dragAnchor_ = point;
    viewport()->setCursor(Qt::SizeAllCursor);
}

void CDevezavoView::Drag(QPoint point) {
    QScrollBar* vbar = verticalScrollBar();
    int p = vbar->value();
    vbar->setValue(p + (dragAnchor_.y() - point.y()));
    int moved = p - vbar->value();
    if (moved != 0) {
        dragAnchor_.ry() += moved;
    }
    QScrollBar* hbar = horizontalScrollBar();
    p = hbar->value();
    hbar->setValue(p + (dragAnchor_.x() - point.x()));
    moved = p - hbar->value();
    if (moved != 0) {
        dragAnchor_.rx() += moved;
    }
    // The panel follows the pointer; where it cannot, the pointer stays with the panel.
    if (dragAnchor_ != point) {
        QCursor::setPos(viewport()->mapToGlobal(dragAnchor_));
    }
}

void CDevezavoView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (dragging_) {
        Drag(point);
    } else if (isEnabled() && FocusIsOnPanel()) {
        const int row = HitTest(point);
        if (row < 0) {
            RemoveHoverFrame();
        } else if (row != hoverRow_) {
            RemoveHoverFrame();
            auto* frame = new CFocusFrame(canvas_.Geometry().RowRect(row), viewport());
            frame->move(frame->pos() + paintOrigin_);
            frame->show();
            hoverFrame_ = frame;
            hoverRow_ = row;
        }
    }
    event->accept();
}

void CDevezavoView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_) {
        dragging_ = false;
        viewport()->setCursor(Qt::ArrowCursor);
    }
    event->accept();
}

void CDevezavoView::ShowHint(const std::string& text) {
    hintShown_ = !text.empty();
    emit statusHint(QString::fromStdString(text));
}

void CDevezavoView::ShowNotice(const std::string& text) {
    noticeGiven_ = true;
    ShowHint(text);
}

void CDevezavoView::ClearHint() {
    noticeGiven_ = false;
    if (hintShown_) {
        ShowHint({});
    }
}

bool CDevezavoView::FocusIsOnPanel() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == this || focus->isAncestorOf(this));
}

}  // namespace z9::qt
