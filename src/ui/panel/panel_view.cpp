/*
 * Shows one job's parameter panel in a scrolling viewport and lets the user edit its cells in
 * place. The canvas holds the panel as an image, and each paint places that image at paintOrigin_,
 * the offset that hit tests, editors, frames and marks share, so row rectangles are right only as
 * of the last paint. Model changes come in through PanelModelWatch, which redraws rows at once and
 * queues the job-changed callback. An edit runs from OpenEditor through EditorChanged to
 * EditorClosed, and must be ended before the model, zoom or origin under it changes.
 */
#include "ui/panel/panel_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <optional>
#include <utility>

#include "core/editing/edit_hint.h"
#include "core/editing/edit_start_commit.h"
#include "core/panel/colours.h"
#include "ui/panel/panel_style.h"

namespace z9::qt {

namespace {

bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

}  // namespace

// ---- PanelModelWatch ----

PanelModelWatch::PanelModelWatch(CDevezavoView* view, std::function<void()> jobChanged)
    : view_(view), jobChanged_(std::move(jobChanged)) {}

// A queued call holds a bare this pointer and can still be delivered by the view after the watch
// is gone. Clearing the shared flag first makes that call return without touching the watch.
PanelModelWatch::~PanelModelWatch() {
    DropQueued();
}

// Gathers a burst of changes into one callback. If one handler changes the job three times, the
// first change queues the call, and the other two find the flag still true and return. With an
// empty callback, as in the view's own watch, nothing is queued.
void PanelModelWatch::OnDataChanged() {
    if (!jobChanged_ || (queued_ && *queued_)) {
        return;
    }
    // Each queued call gets its own flag. A call cancelled by DropQueued therefore stays cancelled
    // even if a later change queues a new one before the old one is delivered.
    queued_ = std::make_shared<bool>(true);
    QMetaObject::invokeMethod(
        view_,
        [this, alive = queued_] {
            // The flag is lowered before the callback runs, so a change the callback itself makes
            // to the job queues another call instead of being swallowed.
            if (*alive) {
                *alive = false;
                jobChanged_();
            }
        },
        Qt::QueuedConnection);
}

// The posted call stays in the event queue and does nothing when it arrives. The next data change
// can queue a fresh one straight away.
void PanelModelWatch::DropQueued() {
    if (queued_) {
        *queued_ = false;
    }
}

void PanelModelWatch::OnRowsChanged(std::span<const int> rows) {
    view_->RedrawRows(rows);
}

void PanelModelWatch::OnLayoutChanged() {
    view_->RedrawAll();
}

// ---- CDevezavoView ----

CDevezavoView::CDevezavoView(QWidget* parent)
    : QAbstractScrollArea(parent),
      ownModel_(std::make_unique<PanelModel>()),
      ownWatch_(this, {}),
      scroller_(this) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is down, and the hover frame could not
    // follow the pointer.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the viewport before a paint, so paintEvent has to cover every pixel
    // itself: the image inside the panel, the button colour around it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::ArrowCursor);
    model_ = ownModel_.get();
    model_->SetObserver(&ownWatch_);
}

CDevezavoView::~CDevezavoView() {
    // The edit closed here would clear the status line of a window that may be half gone.
    blockSignals(true);
    // Only the view's own signals are blocked. The editor host's closed signal still reaches
    // EditorClosed, which finishes the edit into the model, so the model must still exist here.
    EndEdit();
    RemoveHoverFrame();
}

// Ends the edit while model_ still points to the old model, because EditorClosed writes the value
// through that pointer. Passing null goes back to the view's own empty model. The observer of an
// attached model is not set here.
void CDevezavoView::AttachModel(PanelModel* model) {
    EndEdit();
    RemoveHoverFrame();
    ClearHint();
    model_ = model != nullptr ? model : ownModel_.get();
    findMarks_.clear();  // rows of the previous model
    currentFindMark_ = -1;
    lastEditRow_ = -1;
    canvas_.Clear();  // the image belongs to the previous model
    viewport()->update();
    SetupScrollBars();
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

// ---- Repaint requests ----

void CDevezavoView::RedrawRows(std::span<const int> rows) {
    // With a current layout, the rows are drawn into the image even before the first paint, but
    // screen updates wait for painted_, since paintOrigin_ is not known until then. The returned
    // rectangles are in panel coordinates and need that origin added. Without a current layout the
    // whole viewport is updated, and the paint lays the panel out again.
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

void CDevezavoView::RedrawAll() {
    // Only asks for a paint; the canvas itself finds in Size that the model needs a new layout.
    if (painted_) {
        viewport()->update();
    }
}

// ---- Events ----

bool CDevezavoView::event(QEvent* event) {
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

bool CDevezavoView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // The rectangle ties the tip to its cell: Qt hides it once the pointer leaves that
            // area.
            QToolTip::showText(help->globalPos(), text, viewport(), RowToolTipRect(help->pos()));
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

QRect CDevezavoView::RowToolTipRect(QPoint point) const {
    const int row = ValueRowAt(point);
    return row < 0 ? QRect() : RowWindowRect(row);
}

// Builds the tip from the row's title. For an editable number, the title gives way to the hint its
// editor would show, which takes a trial request that is never opened. Reasons for greying or
// framing follow, each on a line of its own. The result is empty off the cells and while an editor
// is open.
QString CDevezavoView::ToolTipAt(QPoint point) {
    const int row = ValueRowAt(point);
    if (row < 0 || EditorOpen()) {
        return {};
    }
    const RowNaming naming = NameRow(*model_, row);
    const int type = model_->Rows()[static_cast<std::size_t>(row)].type();
    std::string tip = RowTitle(naming);
    if (IsNumberType(type) && (model_->RowState(row) & RowStateEditable) != 0) {
        // Filling a number's request changes nothing (only lists build working copies).
        CEditRequest request;
        EditStartContext context;
        context.metricDisplay = model_->MetricDisplay();
        context.cell = canvas_.Geometry().RowRect(row);
        if (PrepareEdit(*model_, row, request, context) == EditStart::Open) {
            tip = EditHint(naming, request);
        }
    }
    for (const std::string& why : {GreyedHint(*model_, row), FrameHint(*model_, row)}) {
        if (!why.empty()) {
            tip += "\n" + why;
        }
    }
    return QString::fromStdString(tip);
}

// Keeps Qt from moving the focus by itself; TabKey decides when the focus leaves the panel.
bool CDevezavoView::focusNextPrevChild(bool) {
    return false;
}

void CDevezavoView::paintEvent(QPaintEvent*) {
    // Drawn again for a screen with another scaling (the window moved, or the setting changed).
    canvas_.SetDevicePixelRatio(viewport()->devicePixelRatioF());
    QPainter painter(viewport());
    const int width = viewport()->width();
    const int height = viewport()->height();
    // Size may lay out and render the panel, so it comes after the pixel ratio is set (a new ratio
    // drops the image) and before the image is used.
    const PanelSize size = canvas_.Size(*model_);
    // A panel narrower than the viewport is centred, otherwise the scroll bar shifts it. In a
    // viewport 800 wide, a panel of 600 starts at x = 100; a panel of 1000 with the bar at 150
    // starts at x = -150.
    const int x = width > size.width ? (width - size.width) / 2 : -horizontalScrollBar()->value();
    const int y = height > size.height ? (height - size.height) / 2 : -verticalScrollBar()->value();
    const QPoint origin(x, y);
    if (origin != paintOrigin_) {
        // A new origin moves every row under an open editor or hover frame: re-set them.
        if (!keepEditorOnOriginChange_) {
            // Queued because HandleSize destroys child widgets and changes the scroll bars, which
            // must not happen in the middle of a paint.
            QMetaObject::invokeMethod(this, &CDevezavoView::HandleSize, Qt::QueuedConnection);
        }
        paintOrigin_ = origin;
    }
    painted_ = true;
    if (canvas_.HasImage()) {
        painter.drawImage(origin, canvas_.Image());
    }
    if (!findMarks_.empty() && canvas_.IsLaidOut(*model_)) {
        // Over the image, which stays as the rows drew it: the marks come and go with a search.
        const QColor mark = PanelColour(colour::FindMark, palette());
        for (const int row : findMarks_) {
            // The rows were handed over earlier, so an index beyond the model's present table is
            // passed over.
            if (row < 0 || row >= model_->RowCount()) {
                continue;
            }
            // Just outside the cell, so that its text and its own marks stay readable.
            const int w = row == currentFindMark_ ? 3 : 2;
            // For a cell of 100 x 18, the current mark (w = 3) gives a box of 106 x 24, and its
            // four strips fill just the 3-pixel margin. QRect's bottom and right are the last
            // pixels inside, hence the "- w + 1" below.
            const QRect box = RowWindowRect(row).adjusted(-w, -w, w, w);
            painter.fillRect(QRect(box.left(), box.top(), box.width(), w), mark);
            painter.fillRect(QRect(box.left(), box.bottom() - w + 1, box.width(), w), mark);
            painter.fillRect(QRect(box.left(), box.top(), w, box.height()), mark);
            painter.fillRect(QRect(box.right() - w + 1, box.top(), w, box.height()), mark);
        }
    }
    const QRect panel(x, y, size.width, size.height);
    // Clipping the panel out lets one fill paint the surroundings without flicker over the image.
    // It also covers any part of a find mark that sticks out of the panel, so the fill comes after
    // the marks.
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

// Ends the edit and the hover frame because both were placed for the old origin. Runs on a resize,
// and from the event queue when a paint found a new origin.
void CDevezavoView::HandleSize() {
    EndEdit();
    RemoveHoverFrame();
    SetupScrollBars();
}

void CDevezavoView::SetupScrollBars() {
    scroller_.Fit(canvas_.Size(*model_));
}

void CDevezavoView::scrollContentsBy(int dx, int dy) {
    // Scrolling the viewport moves its child widgets too, so an open editor and the hover frame
    // travel with their cells. The update then repaints everything, which also brings paintOrigin_
    // up to date.
    viewport()->scroll(dx, dy);
    viewport()->update();
}

// ---- Hit test, navigation, editing ----

void CDevezavoView::SetFindMarks(std::vector<int> rows, int current) {
    findMarks_ = std::move(rows);
    currentFindMark_ = current;
    // `current` is a row number, not a position in the list; a negative one means no current mark.
    // The 3-pixel margin in the next step is the width of the current row's mark, so the mark
    // comes into view with its cell.
    if (current >= 0 && current < model_->RowCount() && canvas_.IsLaidOut(*model_)) {
        scroller_.KeepInView(RowWindowRect(current).adjusted(-3, -3, 3, 3));
    }
    viewport()->update();
}

QRect CDevezavoView::RowWindowRect(int row) const {
    return ToQRect(canvas_.Geometry().RowRect(row)).translated(paintOrigin_);
}

// Returns the first row in table order that has the state bit and contains the point, so where
// cells overlap the lower index wins. Without a current layout the rectangles would belong to
// another table, hence -1.
int CDevezavoView::RowAt(QPoint point, std::uint32_t stateBit) const {
    if (!canvas_.IsLaidOut(*model_)) {
        return -1;
    }
    for (int row = 0; row < model_->RowCount(); ++row) {
        if ((model_->RowState(row) & stateBit) != 0 && RowWindowRect(row).contains(point)) {
            return row;
        }
    }
    return -1;
}

int CDevezavoView::HitTest(QPoint point) const {
    return RowAt(point, RowStateEditable);
}

int CDevezavoView::ValueRowAt(QPoint point) const {
    return RowAt(point, RowStateShown);
}

// Walks the table cyclically from `row`, which is itself not a candidate. With 5 rows and row 3,
// going forward tries 4, 0, 1, 2 and gives up on reaching 3 again. Since the result may have
// wrapped, callers compare it with the starting row.
int CDevezavoView::NextEditableRow(int row, int direction) const {
    const int count = model_->RowCount();
    if (count == 0) {
        return -1;
    }
    const int start = row;
    int r = row;
    // The bound matters for a start of -1: r wraps within 0..count-1 and never equals it, so the
    // count ends the loop when no row is editable.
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

// A negative row stands for the editable cell under the mouse pointer.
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
    // Taken before EndEdit, because closing an editor that is still open can set the flag again
    // for its own queued reopening. Clearing it here limits it to one opening, even a failed one.
    const bool keepNotice = std::exchange(keepNoticeOnReopen_, false);
    RemoveHoverFrame();
    // The old edit has to finish before Start puts a new row into edit_. A refused start thus
    // still leaves the previous editor closed.
    EndEdit();
    EditStartContext context;
    context.metricDisplay = model_->MetricDisplay();
    context.mouseButtonDown = mouseButtonDown;
    context.originX = paintOrigin_.x();
    context.originY = paintOrigin_.y();
    context.cell = canvas_.Geometry().RowRect(row);
    context.zoomPercent = canvas_.Geometry().metrics.zoomPercent;
    if (edit_.Start(*model_, row, context) != EditStart::Open) {
        return false;
    }
    auto host = std::make_unique<CEditorHost>();
    host->SetNoticeHandler([this](const std::string& text) { ShowNotice(text); });
    // A value change is applied once the editor's own handler has returned; the end is
    // committed at once, before whatever closed the editor goes on.
    connect(host.get(), &CEditorHost::changed, this, &CDevezavoView::EditorChanged,
            Qt::QueuedConnection);
    connect(host.get(), &CEditorHost::closed, this, &CDevezavoView::EditorClosed);
    if (!host->Create(viewport(), this, EditorControlId, &edit_.Request())) {
        edit_.Abandon();
        return false;
    }
    editor_ = std::move(host);
    lastEditRow_ = row;
    if (keepNotice) {
        noticeGiven_ = true;  // the refusal that brought the editor back stays in view
    } else {
        noticeGiven_ = false;
        ShowHint(EditHint(NameRow(*model_, row), edit_.Request()));
    }

    // Keep the editor inside the visible area: shift the panel by what sticks out.
    keepEditorOnOriginChange_ = true;
    // The repaint moves paintOrigin_ at once, while the flag is set. Were it left to a later
    // paint, the new origin would queue HandleSize and close the editor just opened.
    if (scroller_.KeepInView(editor_->Window()->geometry())) {
        viewport()->repaint();
    }
    keepEditorOnOriginChange_ = false;
    if (QWidget* focus = editor_->FocusWidget()) {
        focus->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

// Opens the editor from the event loop, once the handler that closed the previous one has
// returned. If the row cannot be edited any more, whatever editor is open is closed.
void CDevezavoView::PostBeginEdit(int row) {
    QMetaObject::invokeMethod(
        this,
        [this, row] {
            if (!BeginEdit(row)) {
                EndEdit();
            }
        },
        Qt::QueuedConnection);
}

// Taking the host out of editor_ first means that code run by the closing signal sees no open
// editor and cannot close it twice. EditorClosed runs inside DestroyEditor and finishes the edit,
// so Abandon must come after it. Returns false when there was no editor or it had already closed
// itself.
bool CDevezavoView::EndEdit() {
    if (!editor_) {
        return false;
    }
    // The editor reports its end (closed, at once) while the edit still names its row.
    std::unique_ptr<CEditorHost> host = std::move(editor_);
    // An editor that closed itself has already reported; its host is all that is left.
    const bool wasOpen = host->DestroyEditor();
    host.reset();
    edit_.Abandon();
    return wasOpen;
}

bool CDevezavoView::EditorOpen() const {
    // The host outlives an editor that closed itself, so the window is checked as well.
    return editor_ && editor_->Window() != nullptr;
}

// hoverRow_ is reset in both branches, so a key press or Tab cannot act on a row whose frame is
// gone.
bool CDevezavoView::RemoveHoverFrame() {
    if (!hoverFrame_) {
        hoverRow_ = -1;
        return false;
    }
    delete hoverFrame_.data();
    hoverRow_ = -1;
    return true;
}

void CDevezavoView::EditorChanged() {
    // The signal is queued and may arrive after the edit has ended; there is then nothing to apply
    // it to.
    if (!edit_.IsOpen()) {
        return;
    }
    edit_.Change(*model_);
    viewport()->repaint();
}

// Runs inside the editor's closing signal. A refused value reopens the same row, but through the
// queue, as the old editor is still being taken down. ShowNotice sets noticeGiven_, which keeps
// the refusal in the status line here, and keepNoticeOnReopen_ carries it through the reopening.
void CDevezavoView::EditorClosed() {
    if (!edit_.IsOpen()) {
        return;
    }
    const int row = edit_.Row();
    if (edit_.Finish(*model_) == EditEnd::Reopen) {
        // A text the unit cannot store is refused whole: name the character.
        if (const EditText* text = edit_.Request().Text()) {
            if (const std::optional<char32_t> c = FirstUnstorable(text->text)) {
                ShowNotice(UnstorableNotice(*c));
                keepNoticeOnReopen_ = true;
            }
        }
        PostBeginEdit(row);
    }
    if (!noticeGiven_) {
        ClearHint();
    }
    viewport()->repaint();
}

// ---- Keyboard ----

void CDevezavoView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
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
        case Qt::Key_Menu:
        case Qt::Key_F10:
            // F10 counts as the menu key only with Shift and no other modifier; otherwise it goes
            // on to the steps below like any other key.
            if (key == Qt::Key_Menu || event->modifiers() == Qt::ShiftModifier) {
                QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
                contextMenuEvent(&menu);
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    // Comes before the arrow keys' other use. With just a vertical bar shown, Up and Down scroll,
    // while Left and Right fall through and change the job.
    if (scroller_.Key(key, ctrl)) {
        return;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down) {
        // No scroll bar in that direction: the arrows move between the jobs.
        emit neighbourJobRequested(key == Qt::Key_Left || key == Qt::Key_Up ? -1 : 1);
        return;
    }
    // Any other key on the parameter under the mouse starts its edit; a modifier pressed alone
    // (for Ctrl+wheel, say) does not.
    if (!EditorOpen() && hoverRow_ >= 0 && !IsModifierKey(key) && OpenEditor(hoverRow_, false)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// A hovered cell is opened first, whatever the direction. Otherwise a wrapped result means the end
// of the panel: with editable rows 2, 5 and 9, Tab from 9 yields 2, which is not greater, so the
// focus leaves. Going backwards, -1 must be ruled out separately because it is smaller than any
// row.
void CDevezavoView::TabKey(bool backwards) {
    if (!EditorOpen() && hoverRow_ >= 0) {
        OpenEditor(hoverRow_, false);
        return;
    }
    const int editRow = edit_.Row();
    const int r = NextEditableRow(editRow, backwards ? -1 : 1);
    if (!backwards && r > editRow) {
        OpenEditor(r, false);
        return;
    }
    if (backwards && r != -1 && r < editRow) {
        OpenEditor(r, false);
        return;
    }
    // Leave the panel for the window's next tab stop, if it has another one.
    QWidget* next = backwards ? previousInFocusChain() : nextInFocusChain();
    // The focus chain is a ring, so coming back to the view means there is no other stop and the
    // focus stays. Child widgets, such as an editor's, are skipped.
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

void CDevezavoView::wheelEvent(QWheelEvent* event) {
    scroller_.Wheel(*event);
    event->accept();
}

void CDevezavoView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    const bool byMouse = event->reason() == QContextMenuEvent::Mouse;
    const int row = byMouse ? ValueRowAt(event->pos()) : FocusedCell();
    // The Menu key may come as a key and as the context menu event it makes: one menu.
    if (row < 0 || EditorOpen() || QApplication::activePopupWidget() != nullptr) {
        return;
    }
    // From the keyboard, below the cell, as a menu drops from its title.
    emit cellMenuRequested(
        row, byMouse ? event->globalPos()
                     : viewport()->mapToGlobal(RowWindowRect(row).bottomLeft() + QPoint(0, 1)));
}

// Picks the cell for a menu asked for by keyboard: the hovered one, else the last one edited.
// Either may have become hidden since, so both are checked.
int CDevezavoView::FocusedCell() const {
    for (const int row : {hoverRow_, lastEditRow_}) {
        if (row >= 0 && (model_->RowState(row) & RowStateShown) != 0) {
            return row;
        }
    }
    return -1;
}

void CDevezavoView::SetZoom(int percent) {
    percent = ClampZoom(percent);
    if (percent == canvas_.Zoom()) {
        return;
    }
    // The editor was built for the old zoom's cell and fonts, so it is closed before the layout
    // changes.
    EndEdit();
    RemoveHoverFrame();
    // Where the middle of the window is on the panel, as a fraction of its size.
    const auto middle = [](const QScrollBar* bar, int page, int size) {
        // With the bar at 300, a page of 400 and a panel of 1000, the middle is (300 + 200) / 1000
        // = 0.5. If the panel grows to 1500, the bar goes to 0.5 * 1500 - 200 = 550, and the same
        // spot stays in the middle.
        return size > 0 ? (bar->value() + page / 2.0) / size : 0.5;
    };
    const PanelSize before = canvas_.Size(*model_);
    const double fx = middle(horizontalScrollBar(), viewport()->width(), before.width);
    const double fy = middle(verticalScrollBar(), viewport()->height(), before.height);
    canvas_.SetZoom(percent);
    // The new ranges must be in place before the values are set, since a scroll bar clamps its
    // value to its range.
    SetupScrollBars();
    const PanelSize after = canvas_.Size(*model_);
    horizontalScrollBar()->setValue(qRound(fx * after.width - viewport()->width() / 2.0));
    verticalScrollBar()->setValue(qRound(fy * after.height - viewport()->height() / 2.0));
    viewport()->update();
}

// ---- Mouse ----

void CDevezavoView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        // A click off the editable cells closes the editor, takes the focus and, if the panel
        // scrolls vertically, begins a drag.
        if (!BeginEditAt(point, true)) {
            EndEdit();
            setFocus(Qt::MouseFocusReason);
            if (scroller_.HasBar(Qt::Vertical)) {
                scroller_.StartDrag(point);
            }
        }
    }
    event->accept();
}

void CDevezavoView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (scroller_.Dragging()) {
        scroller_.Drag(point);
    } else if (isEnabled() && FocusIsOnPanel()) {
        const int row = HitTest(point);
        if (row < 0) {
            RemoveHoverFrame();
        } else if (row != hoverRow_) {
            ShowHoverFrame(row);
        }
    }
    event->accept();
}

void CDevezavoView::ShowHoverFrame(int row) {
    RemoveHoverFrame();
    auto* frame =
        new CFocusFrame(canvas_.Geometry().RowRect(row), canvas_.Geometry().metrics, viewport());
    // The frame is built in panel coordinates and then shifted to where the panel is painted.
    frame->move(frame->pos() + paintOrigin_);
    frame->show();
    hoverFrame_ = frame;
    hoverRow_ = row;
}

// Scrolls a row into view, puts the hover frame on it and returns its rectangle in screen
// coordinates; nullopt for a row out of range or not shown. The rectangle is read after the last
// repaint, when the origin is final.
std::optional<QRect> CDevezavoView::MarkCell(int row) {
    if (row < 0 || row >= model_->RowCount() || (model_->RowState(row) & RowStateShown) == 0) {
        return std::nullopt;
    }
    EndEdit();
    // Painted now, so that a panel just shown is laid out and its origin known; the frame is
    // put where that origin says, and must not go with the change of origin.
    keepEditorOnOriginChange_ = true;
    viewport()->repaint();
    if (scroller_.KeepInView(RowWindowRect(row))) {
        viewport()->repaint();
    }
    keepEditorOnOriginChange_ = false;
    ShowHoverFrame(row);
    const QRect cell = RowWindowRect(row);
    return QRect(viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

void CDevezavoView::mouseReleaseEvent(QMouseEvent* event) {
    scroller_.EndDrag();
    event->accept();
}

void CDevezavoView::ShowHint(const std::string& text) {
    // Remembers whether text from here is on the status line, so that ClearHint sends an empty
    // hint only when there is something to remove.
    hintShown_ = !text.empty();
    emit statusHint(QString::fromStdString(text));
}

void CDevezavoView::ShowNotice(const std::string& text) {
    // Tells EditorClosed to leave this text standing when the editor goes.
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
    // Focus on the view or on a widget containing it counts. Focus inside an open editor, a child
    // of the view, does not, so no hover frame appears while the user types.
    return focus != nullptr && (focus == this || focus->isAncestorOf(this));
}

}  // namespace z9::qt
