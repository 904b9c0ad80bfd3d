/*
 * Moves the panel by setting the values of the scroll area's two bars; no position is kept here,
 * so the bars alone say where the content sits. Fit sets their ranges and pages, and the other
 * movements rely on the bars clamping to those. Keys and wheel turns become steps that Post queues
 * and Scroll carries out later, while KeepInView and Drag set the bars at once. A drag adds one
 * piece of state, the anchor, which lasts from StartDrag to EndDrag.
 */
#include "ui/panel/panel_scroller.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

namespace z9::qt {

PanelScroller::PanelScroller(QAbstractScrollArea* area) : area_(area) {
    for (QScrollBar* bar : {area_->horizontalScrollBar(), area_->verticalScrollBar()}) {
        bar->setSingleStep(1);
        // Qt emits actionTriggered after moving the slider position a full page but before the
        // value follows, so value() is still the old one and the position set here replaces the
        // full page. With value 100 and page step 400 the bar goes to 300, not 500.
        QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar](int action) {
            const int half = bar->pageStep() / 2;
            if (action == QAbstractSlider::SliderPageStepAdd) {
                bar->setSliderPosition(std::min(bar->maximum(), bar->value() + half));
            } else if (action == QAbstractSlider::SliderPageStepSub) {
                bar->setSliderPosition(std::max(bar->minimum(), bar->value() - half));
            }
        });
    }
}

QScrollBar* PanelScroller::Bar(Qt::Orientation orientation) const {
    return orientation == Qt::Horizontal ? area_->horizontalScrollBar()
                                         : area_->verticalScrollBar();
}

bool PanelScroller::HasBar(Qt::Orientation orientation) const {
    return Bar(orientation)->isVisible();
}

void PanelScroller::Fit(PanelSize size) {
    // A new range can show or hide a bar, which resizes the viewport and leads back here through
    // the resize handler; the flag lets the outer calculation finish first.
    if (fitting_) {
        return;
    }
    fitting_ = true;
    QScrollBar* hbar = area_->horizontalScrollBar();
    QScrollBar* vbar = area_->verticalScrollBar();
    const int extent = area_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area_);
    // The whole area, as if no bar were shown.
    const int fullWidth = area_->viewport()->width() + (vbar->isVisible() ? extent : 0);
    const int fullHeight = area_->viewport()->height() + (hbar->isVisible() ? extent : 0);
    int usableWidth = fullWidth;
    int usableHeight = fullHeight;
    // One bar can make the other necessary. With an area of 400 x 300, bars 16 wide and a panel of
    // 410 x 290, the width does not fit, the horizontal bar leaves 284 of the height, and so the
    // width shrinks to 384; the ranges become 0..26 and 0..6.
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
    fitting_ = false;
}

void PanelScroller::Post(Qt::Orientation orientation, Step step) {
    // The area is the context object, so Qt drops a queued step when the area is destroyed first.
    // The lambda also uses this object, which must therefore live as long as the area.
    QMetaObject::invokeMethod(
        area_, [this, orientation, step] { Scroll(orientation, step); }, Qt::QueuedConnection);
}

void PanelScroller::Scroll(Qt::Orientation orientation, Step step) {
    QScrollBar* bar = Bar(orientation);
    // Read when the step runs, not when it was posted, so several queued steps add up.
    const int position = bar->value();
    const int half = bar->pageStep() / 2;
    int next = position;
    switch (step) {
        case Step::LineUp:
            next = position > bar->minimum() ? position - 1 : position;
            break;
        case Step::LineDown:
            next = position < bar->maximum() ? position + 1 : position;
            break;
        case Step::PageUp:
            next = std::max(bar->minimum(), position - half);
            break;
        case Step::PageDown:
            next = std::min(bar->maximum(), position + half);
            break;
        case Step::Top:
            next = bar->minimum();
            break;
        case Step::Bottom:
            next = bar->maximum();
            break;
    }
    if (next != position) {
        bar->setValue(next);
    }
}

bool PanelScroller::Key(int key, bool ctrl) {
    const bool hbar = HasBar(Qt::Horizontal);
    const bool vbar = HasBar(Qt::Vertical);
    switch (key) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            if (!vbar) {
                return false;
            }
            const bool up = key == Qt::Key_PageUp;
            Post(Qt::Vertical,
                 ctrl ? (up ? Step::Top : Step::Bottom) : (up ? Step::PageUp : Step::PageDown));
            return true;
        }
        case Qt::Key_Home:
        case Qt::Key_End: {
            const Step step = key == Qt::Key_Home ? Step::Top : Step::Bottom;
            // Without Ctrl, Home and End go to the left and right ends, so they need the
            // horizontal bar; with Ctrl they need the vertical one.
            if (ctrl ? !vbar : !hbar) {
                return false;
            }
            Post(ctrl ? Qt::Vertical : Qt::Horizontal, step);
            return true;
        }
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
            if (horizontal ? !hbar : !vbar) {
                return false;
            }
            const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
            Post(horizontal ? Qt::Horizontal : Qt::Vertical,
                 ctrl ? (back ? Step::PageUp : Step::PageDown)
                      : (back ? Step::LineUp : Step::LineDown));
            return true;
        }
        default:
            return false;
    }
}

void PanelScroller::Wheel(const QWheelEvent& event) {
    const int lines = QApplication::wheelScrollLines();
    // Only the sign of the vertical turn counts: with 3 lines set in the system, an upward event
    // queues three line steps, or three half pages with Ctrl.
    const int delta = event.angleDelta().y();
    if (lines <= 0 || delta == 0) {
        return;
    }
    const bool ctrl = (event.modifiers() & Qt::ControlModifier) != 0;
    const Step step =
        delta > 0 ? (ctrl ? Step::PageUp : Step::LineUp) : (ctrl ? Step::PageDown : Step::LineDown);
    for (int i = 0; i < lines; ++i) {
        Post(Qt::Vertical, step);
    }
}

bool PanelScroller::KeepInView(const QRect& box) {
    const QRect client = area_->viewport()->rect();
    // The shift is that of the content, so it is subtracted from the bars: a box ending at 420 in
    // a client area ending at 399 gives dx = -21, and the bar's value grows by 21.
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
    if (dx == 0 && dy == 0) {
        return false;
    }
    // The bars move the content by the clamped amount.
    area_->horizontalScrollBar()->setValue(area_->horizontalScrollBar()->value() - dx);
    area_->verticalScrollBar()->setValue(area_->verticalScrollBar()->value() - dy);
    return true;
}

void PanelScroller::StartDrag(QPoint point) {
    dragging_ = true;
    // The anchor is the viewport position of the panel point that was grabbed; Drag moves it along
    // with the content.
    anchor_ = point;
    area_->viewport()->setCursor(Qt::SizeAllCursor);
}

void PanelScroller::Drag(QPoint point) {
    QScrollBar* vbar = area_->verticalScrollBar();
    int p = vbar->value();
    vbar->setValue(p + (anchor_.y() - point.y()));
    // Reading the value back shows how far the bar really went. From value 100 with maximum 110, a
    // pull from y 50 to 30 asks for 120 and gets 110, so the anchor moves to 40 only.
    int moved = p - vbar->value();
    if (moved != 0) {
        anchor_.ry() += moved;
    }
    QScrollBar* hbar = area_->horizontalScrollBar();
    p = hbar->value();
    hbar->setValue(p + (anchor_.x() - point.x()));
    moved = p - hbar->value();
    if (moved != 0) {
        anchor_.rx() += moved;
    }
    // The anchor now differs from the mouse just where a bar hit its end, and the pointer is put
    // back on the grabbed point. There it asks for no further shift, so this does not repeat
    // itself.
    if (anchor_ != point) {
        QCursor::setPos(area_->viewport()->mapToGlobal(anchor_));
    }
}

void PanelScroller::EndDrag() {
    // Called on releases that ended no drag too; the cursor is then left alone.
    if (dragging_) {
        dragging_ = false;
        area_->viewport()->setCursor(Qt::ArrowCursor);
    }
}

}  // namespace z9::qt
