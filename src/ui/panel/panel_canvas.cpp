#include "ui/panel/panel_canvas.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <utility>

#include "core/panel/row_drawing.h"
#include "ui/editors/editor_kit.h"
#include "ui/panel/panel_style.h"

namespace z9::qt {

void DrawEdges(QPainter& painter, const PixelRect& rect, const QColor& colour, std::uint32_t mask,
               int lineWidth) {
    for (const EdgeSpan& s : EdgeSpans(rect, mask, lineWidth)) {
        // Axis-parallel, drawn towards growing coordinates, end point excluded.
        const int w = s.x1 == s.x2 ? 1 : s.x2 - s.x1;
        const int h = s.y1 == s.y2 ? 1 : s.y2 - s.y1;
        if ((s.x1 == s.x2 && s.y1 == s.y2) || w <= 0 || h <= 0) {
            continue;
        }
        painter.fillRect(QRect(s.x1, s.y1, w, h), colour);
    }
}

bool PanelCanvas::IsLaidOut(const PanelModel& model) const {
    return laidOutModel_ == &model && laidOutGeneration_ == model.TableGeneration();
}

void PanelCanvas::Clear() {
    if (!image_.isNull()) {
        spare_ = std::move(image_);
    }
    image_ = QImage();
    geometry_ = {};
    laidOutModel_ = nullptr;
}

void PanelCanvas::Render(PanelModel& model) {
    model.SelectLayoutTable();
    model.ResetRowStates();
    if (!image_.isNull()) {
        spare_ = std::move(image_);
    }
    image_ = QImage();
    geometry_ = {};
    laidOutModel_ = &model;
    laidOutGeneration_ = model.TableGeneration();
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
    const QSize pixels(qRound(size.width * ratio_), qRound(size.height * ratio_));
    // Only an image nobody else holds (a window may still show the last one) is drawn over.
    if (spare_.size() == pixels && spare_.isDetached()) {
        image_ = std::move(spare_);
        spare_ = QImage();
    } else {
        spare_ = QImage();
        image_ = QImage(pixels, QImage::Format_RGB32);
    }
    image_.setDevicePixelRatio(ratio_);
    image_.fill(PanelColour(colour::PanelBack));
    {
        QPainter painter(&image_);
        DrawGroupFrames(painter, geometry_, QApplication::palette());
    }
    // Every state word was reset, so every row is drawn, in table order, over the frames.
    RedrawChangedRows(model);
}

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
        DrawPanelRow(painter, model, geometry_, row, QApplication::palette());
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
    image_ = QImage();
    spare_ = QImage();
    laidOutModel_ = nullptr;
}

void PanelCanvas::SetZoom(int percent) {
    percent = ClampZoom(percent);
    if (percent == zoom_) {
        return;
    }
    zoom_ = percent;
    Clear();
    spare_ = QImage();
}

void DrawGroupFrames(QPainter& painter, const PanelGeometry& geometry, const QPalette& palette) {
    const QColor frameColour = PanelColour(colour::Text, palette);
    for (const PixelRect& frame : GroupFrames(geometry)) {
        DrawEdges(painter, frame, frameColour, EdgeAllDouble, geometry.metrics.lineWidth);
    }
}

void DrawPanelRow(QPainter& painter, const PanelModel& model, const PanelGeometry& geometry,
                  int row, const QPalette& palette) {
    const RowDrawing plan = PlanRow(model, geometry, row);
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
    const int baseline = plan.cell.top + metrics.ascent();
    painter.setFont(font);
    painter.setClipRect(ToQRect(plan.cell));
    for (const TextPass& pass : plan.passes) {
        painter.setPen(PanelColour(pass.colour, palette));
        painter.drawText(QPoint(x + pass.dx, baseline + pass.dy), text);
    }
    painter.setClipping(false);
}

}  // namespace z9::qt
