/*
 * Draws a parameter panel into an image and redraws as little of it as it can. Render lays the
 * model out, plans each shown row and compares those plans with the ones kept beside the spare
 * image, so that going from one model to another with the same layout repaints just the rows that
 * differ. RedrawRows and RedrawChangedRows then paint single rows over the current image. The
 * image, its geometry, its row plans and the whole_ flag belong together: Clear moves them into
 * the spare, and the next Render uses that up.
 */
#include "ui/panel/panel_canvas.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "ui/editors/editor_kit.h"
#include "ui/panel/panel_style.h"

namespace z9::qt {

// Fills each span as a rectangle. A span from x 10 to 14 on one y is 4 wide and 1 high and covers
// pixels 10 to 13.
void DrawEdges(QPainter& painter, const PixelRect& rect, const QColor& colour, std::uint32_t mask,
               int lineWidth) {
    for (const EdgeSpan& s : EdgeSpans(rect, mask, lineWidth)) {
        // Axis-parallel, drawn towards growing coordinates, end point excluded.
        const int w = s.x1 == s.x2 ? 1 : s.x2 - s.x1;
        const int h = s.y1 == s.y2 ? 1 : s.y2 - s.y1;
        // A span without length would otherwise come out as a 1 by 1 dot, since both sizes fall
        // back to 1.
        if ((s.x1 == s.x2 && s.y1 == s.y2) || w <= 0 || h <= 0) {
            continue;
        }
        painter.fillRect(QRect(s.x1, s.y1, w, h), colour);
    }
}

bool PanelCanvas::IsLaidOut(const PanelModel& model) const {
    // Compares the model's address and table generation, not its values: a changed value needs
    // RedrawChangedRows, not a new layout.
    return laidOutModel_ == &model && laidOutGeneration_ == model.TableGeneration();
}

namespace {

// Would the two plans put the same pixels on the image?
bool SamePlan(const RowDrawing& a, const RowDrawing& b) {
    const auto samePass = [](const TextPass& x, const TextPass& y) {
        return x.dx == y.dx && x.dy == y.dy && x.colour == y.colour;
    };
    // The mark's box counts only while the mark is drawn; without it, a different markBox leaves
    // the pixels alike.
    return a.cell == b.cell && a.box == b.box && a.background == b.background &&
           a.edges == b.edges && a.lineWidth == b.lineWidth && a.modifiedMark == b.modifiedMark &&
           (!a.modifiedMark || a.markBox == b.markBox) && a.text == b.text &&
           a.look.anchor == b.look.anchor && a.look.font == b.look.font &&
           a.look.inverse == b.look.inverse &&
           std::equal(a.passes.begin(), a.passes.end(), b.passes.begin(), b.passes.end(), samePass);
}

// Touching counts: an edge may be drawn on the last pixel of a box.
bool Overlap(const PixelRect& a, const PixelRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

void PanelCanvas::KeepAsSpare() {
    // With no image the earlier spare stays, so a second Clear in a row does not lose it.
    if (image_.isNull()) {
        return;
    }
    spare_ = {std::move(image_), std::move(geometry_), std::move(plans_),
              QApplication::palette().cacheKey(), whole_};
    image_ = QImage();
    plans_.clear();
    whole_ = false;
}

void PanelCanvas::Clear() {
    KeepAsSpare();
    image_ = QImage();
    geometry_ = {};
    laidOutModel_ = nullptr;
}

void PanelCanvas::Render(PanelModel& model) {
    model.SelectLayoutTable();
    model.ResetRowStates();
    // Drawn again for the same model (a new layout table, a forced render): from scratch. Only
    // the image of a model shown before (see Clear) is drawn into.
    image_ = QImage();
    plans_.clear();
    whole_ = false;
    geometry_ = {};
    // Set before the early returns below, so a model with nothing to show counts as laid out and
    // Size does not render it again on each call.
    laidOutModel_ = &model;
    laidOutGeneration_ = model.TableGeneration();
    rowsDrawnByRender_ = 0;
    if (!IsValidProcess(model.ProcessCode()) || model.Rows().empty()) {
        return;
    }
    QtTextMeasurer measurer(zoom_);
    geometry_ = LayoutPanel(measurer, model.Rows(), model.Record(), model.ProcessCode(),
                            model.MetricDisplay(), zoom_);
    const PanelSize size = geometry_.size;
    if (size.width <= 0 || size.height <= 0) {
        return;
    }
    // Every state word was reset: the rows whose word is now known are the ones drawn, in
    // table order, over the frames.
    const std::vector<int> shown = model.UpdateRowStates();
    // Indexed by table row; a row that is not shown keeps an empty entry.
    plans_.assign(static_cast<std::size_t>(model.RowCount()), std::nullopt);
    for (const int row : shown) {
        plans_[static_cast<std::size_t>(row)] = PlanRow(model, geometry_, row);
    }
    const QPalette& palette = QApplication::palette();
    const QSize pixels(qRound(size.width * ratio_), qRound(size.height * ratio_));
    // Only an image nobody else holds (a window may still show the last one) is drawn over.
    const bool pixelsFit =
        !spare_.image.isNull() && spare_.image.size() == pixels && spare_.image.isDetached();
    // The old pixels can stand in for unchanged rows only if they came from a full render in table
    // order with the same palette and geometry. Equal plan counts let the rows be compared by
    // index.
    const bool sameLayout = pixelsFit && spare_.whole && spare_.palette == palette.cacheKey() &&
                            spare_.geometry == geometry_ && spare_.plans.size() == plans_.size();
    std::vector<bool> draw(plans_.size(), true);
    if (sameLayout) {
        for (std::size_t row = 0; row < plans_.size(); ++row) {
            const auto& now = plans_[row];
            const auto& was = spare_.plans[row];
            draw[row] = now.has_value() != was.has_value() || (now && !SamePlan(*now, *was));
        }
        // A row drawn again covers what later rows drew over its box: they follow it.
        for (std::size_t row = 0; row < plans_.size(); ++row) {
            if (!draw[row] || !plans_[row]) {
                continue;
            }
            // One pass is enough for chains: if row 2 marks row 5, the outer loop reaches row 5
            // later and marks what that one overlaps.
            for (std::size_t later = row + 1; later < plans_.size(); ++later) {
                if (!draw[later] && plans_[later] &&
                    Overlap(plans_[row]->box, plans_[later]->box)) {
                    draw[later] = true;
                }
            }
        }
        // A row that is no longer drawn cannot be taken off: draw everything.
        for (std::size_t row = 0; row < plans_.size(); ++row) {
            if (draw[row] && !plans_[row] && spare_.plans[row]) {
                draw.assign(plans_.size(), true);
                break;
            }
        }
    }
    const bool everything =
        !sameLayout || std::all_of(draw.begin(), draw.end(), [](bool d) { return d; });
    // The buffer is reused even when the layout differs; everything is true then, and the fill
    // below wipes the old panel.
    if (pixelsFit) {
        image_ = std::move(spare_.image);
    } else {
        image_ = QImage(pixels, QImage::Format_RGB32);
    }
    spare_ = {};
    // Must be set before the painter begins, so that it draws in panel pixels and Qt scales them
    // to the device.
    image_.setDevicePixelRatio(ratio_);
    QPainter painter(&image_);
    if (everything) {
        image_.fill(PanelColour(colour::PanelBack));
        DrawGroupFrames(painter, geometry_, palette);
    }
    for (std::size_t row = 0; row < plans_.size(); ++row) {
        if (plans_[row] && (everything || draw[row])) {
            DrawRowPlan(painter, *plans_[row], geometry_, palette);
            ++rowsDrawnByRender_;
        }
    }
    whole_ = true;
}

// Returns the boxes painted, in panel pixels, for the caller to update on screen. Rows outside the
// table are skipped.
std::vector<QRect> PanelCanvas::RedrawRows(const PanelModel& model, std::span<const int> rows) {
    std::vector<QRect> dirty;
    if (image_.isNull()) {
        return dirty;
    }
    QPainter painter(&image_);
    for (const int row : rows) {
        if (row < 0 || row >= model.RowCount()) {
            continue;
        }
        RowDrawing plan = PlanRow(model, geometry_, row);
        DrawRowPlan(painter, plan, geometry_, QApplication::palette());
        if (static_cast<std::size_t>(row) < plans_.size()) {
            plans_[static_cast<std::size_t>(row)] = std::move(plan);
        }
        // Drawn over its neighbours, out of table order: no longer a full render.
        whole_ = false;
        dirty.push_back(ToQRect(RowBox(geometry_.RowRect(row), geometry_.metrics)));
    }
    return dirty;
}

std::vector<QRect> PanelCanvas::RedrawChangedRows(PanelModel& model) {
    const std::vector<int> changed = model.UpdateRowStates();
    return RedrawRows(model, changed);
}

PanelSize PanelCanvas::Size(PanelModel& model) {
    if (!IsLaidOut(model)) {
        Render(model);
    }
    // A model can be laid out and still have no image, for example without rows; its size is then
    // empty.
    if (image_.isNull()) {
        return {};
    }
    return geometry_.size;
}

void PanelCanvas::SetDevicePixelRatio(qreal ratio) {
    if (ratio <= 0 || qFuzzyCompare(ratio, ratio_)) {
        return;
    }
    ratio_ = ratio;
    // The spare goes too, as its pixels were drawn for the old ratio. Forgetting the model makes
    // the next Size render again.
    image_ = QImage();
    spare_ = {};
    laidOutModel_ = nullptr;
}

void PanelCanvas::SetZoom(int percent) {
    // Clamped before the comparison, so asking for more than the limit while already at it changes
    // nothing.
    percent = ClampZoom(percent);
    if (percent == zoom_) {
        return;
    }
    zoom_ = percent;
    Clear();
    // Has to follow Clear, which has just put the image of the old zoom into the spare.
    spare_ = {};
}

void DrawGroupFrames(QPainter& painter, const PanelGeometry& geometry, const QPalette& palette) {
    const QColor frameColour = PanelColour(colour::Text, palette);
    for (const PixelRect& frame : GroupFrames(geometry)) {
        DrawEdges(painter, frame, frameColour, EdgeAllDouble, geometry.metrics.lineWidth);
    }
}

void DrawPanelRow(QPainter& painter, const PanelModel& model, const PanelGeometry& geometry,
                  int row, const QPalette& palette) {
    DrawRowPlan(painter, PlanRow(model, geometry, row), geometry, palette);
}

void DrawRowPlan(QPainter& painter, const RowDrawing& plan, const PanelGeometry& geometry,
                 const QPalette& palette) {
    // A clip left on the painter would cut the box and its edges.
    painter.setClipping(false);
    painter.fillRect(ToQRect(plan.box), PanelColour(plan.background, palette));
    DrawEdges(painter, plan.box, PanelColour(colour::Text, palette), plan.edges, plan.lineWidth);
    if (plan.modifiedMark) {
        DrawEdges(painter, plan.markBox, PanelColour(colour::ModifiedMark, palette), EdgeAllDouble,
                  plan.lineWidth);
    }
    if (plan.passes.empty()) {
        return;
    }
    const QFont& font = PanelQFont(plan.look.font, geometry.metrics.zoomPercent);
    const QFontMetrics metrics(font);
    const QString text =
        QString::fromUtf8(plan.text.data(), static_cast<qsizetype>(plan.text.size()));
    const int x = TextLeft(plan.cell, plan.look.anchor, metrics.horizontalAdvance(text));
    // drawText takes the baseline, not the top: a cell top of 20 and an ascent of 11 give 31.
    const int baseline = plan.cell.top + metrics.ascent();
    painter.setFont(font);
    // Text wider than its cell is cut off here instead of running over the neighbouring rows.
    painter.setClipRect(ToQRect(plan.cell));
    // Passes are painted in order, each shifted by its own offset, so a later one lies on top.
    for (const TextPass& pass : plan.passes) {
        painter.setPen(PanelColour(pass.colour, palette));
        painter.drawText(QPoint(x + pass.dx, baseline + pass.dy), text);
    }
    painter.setClipping(false);
}

}  // namespace z9::qt
