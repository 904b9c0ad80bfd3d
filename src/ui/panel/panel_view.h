#pragma once

// The panel window: shows one job on its tab and ties the panel model to the user. It finds
// the parameter under the mouse, marks it with the hover frame, opens the in-place editors,
// moves through the editable parameters with Tab, scrolls (bars, keys, wheel, drag; see
// panel_scroller.h), and passes the editor's changes and end to the core's edit session. Every
// rule (states, texts, limits, commits) is the core's; this class draws and forwards input.
// Changes of the job reach the model's owner through the model's observer, not through here.

#include <QAbstractScrollArea>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/editing/edit_request.h"
#include "core/editing/edit_session.h"
#include "core/model/panel_model.h"
#include "ui/editors/editor_kit.h"
#include "ui/panel/panel_canvas.h"
#include "ui/panel/panel_scroller.h"

namespace z9::qt {

// The control id of the in-place editor.
inline constexpr int EditorControlId = 999;

class CDevezavoView;

// The observer of a panel model shown in a view: the model's repaint requests go to the view,
// and "the job changed" goes to whoever writes the job back, once per turn of the event loop
// however many changes one handler made (the write-back pass compares every byte anyway). The
// owner of the model sets it as the model's observer.
class PanelModelWatch : public PanelModelObserver {
public:
    PanelModelWatch(CDevezavoView* view, std::function<void()> jobChanged);
    ~PanelModelWatch() override;
    PanelModelWatch(const PanelModelWatch&) = delete;
    PanelModelWatch& operator=(const PanelModelWatch&) = delete;

    void OnDataChanged() override;
    void OnRowsChanged(std::span<const int> rows) override;
    void OnLayoutChanged() override;
    // A pass that runs now compares the whole page: the one queued is not needed any more (and
    // must not run later inside another operation's dialog).
    void DropQueued();

private:
    CDevezavoView* view_;
    std::function<void()> jobChanged_;
    // The call of jobChanged is queued; it runs only while this watch lives.
    std::shared_ptr<bool> queued_;
};

class CDevezavoView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CDevezavoView(QWidget* parent = nullptr);
    ~CDevezavoView() override;

    // The model shown: nullptr selects the view's own; otherwise one owned elsewhere, which must
    // outlive its attachment. The owner of a model observes it (PanelModelWatch).
    void AttachModel(PanelModel* model);
    PanelModel& Model() { return *model_; }
    const PanelModel& Model() const { return *model_; }

    // The current record; false when length < 256.
    bool GetJob(std::uint8_t* buffer, std::size_t length) const;

    // The display unit of the shown values (also set on the model).
    void SetMetricDisplay(bool metric);

    // The zoom in percent (75..200): ends an edit, lays the panel out again at that size and
    // keeps the panel point at the middle of the window where it is.
    void SetZoom(int percent);
    int Zoom() const { return canvas_.Zoom(); }

    // The first editable row whose rectangle (moved by the panel origin) contains `point`
    // (viewport coordinates); -1 for none.
    int HitTest(QPoint point) const;
    // The first shown value cell (editable, greyed or read-only) at `point`; -1 for none.
    int ValueRowAt(QPoint point) const;
    // What a value cell's tool tip says: its title ("Wire feed 1 [P2]") and, for a number, the
    // range, unit and step as the open editor's hint words them; for a greyed cell what makes it
    // editable, for a framed one what the frame means; empty for no cell.
    QString ToolTipAt(QPoint point);
    // The next editable row after `row` in `direction` (+1 or -1), wrapping; -1 when none.
    int NextEditableRow(int row, int direction) const;
    // Opens an editor on `row` (-1: the row under the mouse). false when none opened.
    bool BeginEdit(int row);
    // The same for the row at `point` (viewport coordinates), as a click starts it.
    bool BeginEditAt(QPoint point, bool mouseButtonDown);
    // Closes an open editor; it reports its end (and the edit is committed) before this
    // returns. true when there was one.
    bool EndEdit();
    bool RemoveHoverFrame();
    // Brings shown value cell `row` into view and puts the hover frame around it (a jump to a
    // value from elsewhere): the cell's rectangle on the screen; none when the row shows no value.
    std::optional<QRect> MarkCell(int row);
    void SetupScrollBars();
    // The rows Find matched, framed over the panel; `current` (one of them, or -1) framed
    // thicker and scrolled into view. Another model clears them.
    void SetFindMarks(std::vector<int> rows, int current);
    const std::vector<int>& FindMarks() const { return findMarks_; }
    int CurrentFindMark() const { return currentFindMark_; }

    // The model's repaint requests (PanelModelWatch): the rows whose state word changed, and a
    // new layout.
    void RedrawRows(std::span<const int> rows);
    void RedrawAll();

    // State, for the window that owns the view and for tests.
    int EditRow() const { return edit_.Row(); }
    bool TakeRevertedLive() { return edit_.TakeRevertedLive(); }
    // A byte a pass took from the unit into the model while an editor is open (see
    // EditSession::TakeUnitByte).
    void TakeUnitByte(int offset, std::uint8_t value) { edit_.TakeUnitByte(offset, value); }
    // The job as it was when the open edit began.
    const JobRecord& EditSnapshot() const { return edit_.Snapshot(); }
    bool EditorOpen() const;
    int HoverRow() const { return hoverRow_; }
    // The cell the keyboard's context menu is for: the one under the hover frame, else the one
    // edited last while it is shown; -1 for none.
    int FocusedCell() const;
    QWidget* EditorWidget() const;
    CEditRequest& Request() { return edit_.Request(); }
    QPoint PanelOrigin() const { return paintOrigin_; }
    // Lays out first when needed.
    PanelSize Size() { return canvas_.Size(*model_); }
    const PanelCanvas& Canvas() const { return canvas_; }

signals:
    // Arrow keys with no scroll bar in their direction: select the previous (-1) or next (+1)
    // job tab.
    void neighbourJobRequested(int direction);
    // A line for the status bar; empty: clear it. When an editor opens, its row's range, step
    // and unit ("Wire feed 1 [P2]: 0.0 … 25.0 m/min, step 0.1"); when the editor changed or
    // refused input, what it did ("99 is above the maximum: 25.0 set"). The hint is cleared
    // when the edit ends; a notice stays until the next edit starts or the job is replaced.
    void statusHint(const QString& text);
    // The context menu of value cell `row` is asked for (a right click on it, or the Menu key or
    // Shift+F10 on the cell under the hover frame or last edited), to show at `globalPos`. The
    // window that owns the view fills and shows it.
    void cellMenuRequested(int row, QPoint globalPos);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QRect RowToolTipRect(QPoint point) const;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool OpenEditor(int row, bool mouseButtonDown);
    void PostBeginEdit(int row);
    void HandleSize();
    void EditorChanged();
    void EditorClosed();
    void TabKey(bool backwards);
    bool FocusIsOnPanel() const;
    QRect RowWindowRect(int row) const;
    // The first row at `point` whose state word has `stateBit`.
    int RowAt(QPoint point, std::uint32_t stateBit) const;
    void ShowHoverFrame(int row);
    void ShowHint(const std::string& text);
    void ShowNotice(const std::string& text);
    void ClearHint();

    std::unique_ptr<PanelModel> ownModel_;
    PanelModel* model_ = nullptr;
    PanelModelWatch ownWatch_;
    EditSession edit_;
    std::unique_ptr<CEditorHost> editor_;
    QPointer<CFocusFrame> hoverFrame_;
    int hoverRow_ = -1;
    int lastEditRow_ = -1;  // of the model shown
    QPoint paintOrigin_{65536, 65536};
    bool painted_ = false;
    PanelScroller scroller_;
    // Set while BeginEdit scrolls its editor into view (or MarkCell its cell): the editor moved
    // with the content, so the new origin must not end the edit that is just opening.
    bool keepEditorOnOriginChange_ = false;
    PanelCanvas canvas_;
    // Status line: something of ours is shown; it is a notice the edit gave (kept after the
    // edit ends); the editor that reopens after a refused commit keeps that notice.
    bool hintShown_ = false;
    bool noticeGiven_ = false;
    bool keepNoticeOnReopen_ = false;
    std::vector<int> findMarks_;
    int currentFindMark_ = -1;
};

}  // namespace z9::qt
