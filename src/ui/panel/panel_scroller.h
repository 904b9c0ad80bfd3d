#pragma once

// Scrolling and drag-scrolling of the panel window: the scroll bars' ranges for a panel size,
// the scroll steps of keys and the wheel (run after the current handler, like posted scroll
// messages), keeping an editor in view, and dragging the panel with the mouse. The panel
// window keeps its own business (hit test, editing); this is only where the content sits.

#include <QPoint>
#include <QRect>
#include <Qt>

#include "core/panel/layout.h"

class QAbstractScrollArea;
class QScrollBar;
class QWheelEvent;

namespace z9::qt {

class PanelScroller {
public:
    enum class Step { LineUp, LineDown, PageUp, PageDown, Top, Bottom };

    // Scrolls `area`'s content; one scroll unit is one panel pixel, and a click in a bar's
    // trough moves half a page, as the page keys do.
    explicit PanelScroller(QAbstractScrollArea* area);

    // The bars' ranges and pages for a panel of `size`: a bar shows when the panel does not fit
    // beside the other bar. Not re-entered while it runs.
    void Fit(PanelSize size);
    bool HasBar(Qt::Orientation orientation) const;

    // A step, after the current handler has returned.
    void Post(Qt::Orientation orientation, Step step);
    // A step at once: line steps stop at the ends, page steps move half a page.
    void Scroll(Qt::Orientation orientation, Step step);
    // The keyboard's scroll keys: Page Up/Down, Ctrl+Home/End, Home/End, arrows (with Ctrl a
    // page). true when the key scrolled; false for other keys and for a key whose bar is not
    // shown.
    bool Key(int key, bool ctrl);
    // The wheel: the system's lines per notch, each one line step (with Ctrl a page step).
    void Wheel(const QWheelEvent& event);
    // Moves the content so that `box` (viewport coordinates) lies inside the viewport, as far as
    // the bars allow; true when it moved.
    bool KeepInView(const QRect& box);

    // Drag-scrolling: the panel follows the mouse from `point` on.
    void StartDrag(QPoint point);
    // The mouse is at `point`: move the panel with it; where it cannot, the pointer stays with
    // the panel.
    void Drag(QPoint point);
    void EndDrag();
    bool Dragging() const { return dragging_; }

private:
    QScrollBar* Bar(Qt::Orientation orientation) const;

    QAbstractScrollArea* area_;
    bool fitting_ = false;
    bool dragging_ = false;
    QPoint anchor_;
};

}  // namespace z9::qt
