#pragma once

// The panel window: shows one job on its tab and ties the panel model to the user. It finds
// the parameter under the mouse, marks it with the hover frame, opens the in-place editors,
// moves through the editable parameters with Tab, scrolls (bars, keys, wheel, drag), commits or
// cancels an edit when its editor ends, and tells the main window after every change of the
// job. Every rule (states, texts, limits, commits) is the core's; this class draws and
// forwards input.

#include <QAbstractScrollArea>
#include <QPoint>
#include <QPointer>
#include <memory>
#include <span>
#include <string>

#include "core/editing/edit_request.h"
#include "core/model/panel_model.h"
#include "ui/editors/editor_kit.h"
#include "ui/panel/panel_canvas.h"

namespace z9::qt {

// The control id of the in-place editor.
inline constexpr int EditorControlId = 999;

class CDevezavoView : public QAbstractScrollArea, public PanelModelObserver {
    Q_OBJECT

public:
    explicit CDevezavoView(QWidget* parent = nullptr);
    ~CDevezavoView() override;

    // The model shown: nullptr selects the view's own; otherwise one owned elsewhere (the unit
    // session's), which must outlive its attachment. The view becomes the model's observer.
    void AttachModel(PanelModel* model);
    PanelModel& Model() { return *model_; }
    const PanelModel& Model() const { return *model_; }

    // Ends any edit, loads `record` into the model (none: keeps the record) and repaints.
    bool SetJob(const JobRecord* record);
    // The current record; false when length < 256.
    bool GetJob(std::uint8_t* buffer, std::size_t length) const;

    // Where SvDataChanged is posted after every change of the job (the main window); by default
    // the view's top-level window.
    void SetDataChangedTarget(QObject* target) { dataTarget_ = target; }
    // The display unit of the shown values (also set on the model).
    void SetMetricDisplay(bool metric);

    // The first editable row whose rectangle (moved by the panel origin) contains `point`
    // (viewport coordinates); -1 for none.
    int HitTest(QPoint point) const;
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
    void SetupScrollBars();
    // Posts SvDataChanged to the main window.
    void NotifyJobChanged();

    // State, for the window that owns the view and for tests.
    int EditRow() const { return editRow_; }
    bool EditorOpen() const;
    int HoverRow() const { return hoverRow_; }
    QWidget* EditorWidget() const;
    CEditRequest& Request() { return request_; }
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

protected:
    // PanelModelObserver
    void OnDataChanged() override;
    void OnRowsChanged(std::span<const int> rows) override;
    void OnLayoutChanged() override;

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, Top, Bottom };

    bool OpenEditor(int row, bool mouseButtonDown);
    void HandleSize();
    void HandleEditNotify(qintptr wParam);
    void PostScroll(Qt::Orientation orientation, ScrollCode code);
    void Scroll(Qt::Orientation orientation, ScrollCode code);
    void TabKey(bool backwards);
    bool FocusIsOnPanel() const;
    void StartDrag(QPoint point);
    void Drag(QPoint point);
    QRect RowWindowRect(int row) const;
    void ShowHint(const std::string& text);
    void ShowNotice(const std::string& text);
    void ClearHint();

    std::unique_ptr<PanelModel> ownModel_;
    PanelModel* model_ = nullptr;
    std::unique_ptr<CEditorHost> editor_;
    QPointer<CFocusFrame> hoverFrame_;
    CEditRequest request_;
    int editRow_ = -1;
    int hoverRow_ = -1;
    QPoint paintOrigin_{65536, 65536};
    bool painted_ = false;
    bool settingUpScroll_ = false;
    bool dragging_ = false;
    QPoint dragAnchor_;
    // A data-changed notice is on its way: later changes in the same handler ride along, since
    // the write-back pass compares every byte.
    bool dataChangedPending_ = false;
    // Set while BeginEdit scrolls its editor into view: the editor moved with the content, so
    // the new origin must not end the edit that is just opening.
    bool keepEditorOnOriginChange_ = false;
    QPointer<QObject> dataTarget_;
    PanelCanvas canvas_;
    // Status line: something of ours is shown; it is a notice the edit gave (kept after the
    // edit ends); the editor that reopens after a refused commit keeps that notice.
    bool hintShown_ = false;
    bool noticeGiven_ = false;
    bool keepNoticeOnReopen_ = false;
};

}  // namespace z9::qt
