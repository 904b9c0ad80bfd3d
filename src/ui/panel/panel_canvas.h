#pragma once

// The panel's off-screen image: laid out and drawn whole once per layout, then only the rows
// whose state word changed are drawn again. The plans come from the core (row_drawing.h); this
// class only turns them into pixels with the program's fonts and the palette's colours.

#include <QImage>
#include <QPalette>
#include <QRect>
#include <optional>
#include <span>
#include <vector>

#include "core/model/panel_model.h"
#include "core/panel/layout.h"
#include "core/panel/row_drawing.h"

class QPainter;

namespace z9::qt {

class PanelCanvas {
public:
    // Full layout and drawing: selects the model's layout table afresh, lays it out, fills the
    // image and draws the group frames and every row. A blank model gets no image. The canvas
    // is then laid out for the model's table. When the image given up by the last Clear (the
    // job shown before) has the same layout and was drawn whole, only the rows whose drawing
    // differs are drawn into it (with the rows drawn over them): a tab switch between jobs of one
    // process.
    void Render(PanelModel& model);
    // Rows the last Render drew (all of them, or those that differed from the last image).
    int RowsDrawnByRender() const { return rowsDrawnByRender_; }
    // Draws `rows` (whose state words the model has just recomputed) into the image; returns
    // the panel areas they cover (widened by 3 / 2 pixels) for the window to update.
    std::vector<QRect> RedrawRows(const PanelModel& model, std::span<const int> rows);
    // Recomputes every row's state word and draws the rows whose word changed.
    std::vector<QRect> RedrawChangedRows(PanelModel& model);

    // Lays out and renders first when the model needs it; (0, 0) without an image. In logical
    // pixels.
    PanelSize Size(PanelModel& model);
    const QImage& Image() const { return image_; }
    bool HasImage() const { return !image_.isNull(); }
    const PanelGrid& Grid() const { return geometry_.grid; }
    // The last layout: where every row of the model's table is drawn.
    const PanelGeometry& Geometry() const { return geometry_; }
    // Is the image that of the model's current table (rendered since its last selection)?
    bool IsLaidOut(const PanelModel& model) const;
    // Drops the image and the layout (a new model is shown); the pixels are kept for reuse.
    void Clear();
    // Device pixels per logical pixel of the screen the panel is shown on: the image is drawn
    // in device pixels, so text and rules stay sharp at 125-200 % scaling, while the layout and
    // every rectangle stay in logical pixels. A new ratio drops the image (drawn again next).
    void SetDevicePixelRatio(qreal ratio);
    qreal DevicePixelRatio() const { return ratio_; }
    // The zoom in percent (75..200): laid out again with fonts and grid of that size. A new zoom
    // drops the image and the layout (both made again next).
    void SetZoom(int percent);
    int Zoom() const { return zoom_; }

private:
    // An image with what was drawn into it: the layout and each row's plan (none for a row that
    // was not drawn). `whole`: it is exactly a full render of those plans (no row was drawn again
    // over its neighbours since).
    struct Drawn {
        QImage image;
        PanelGeometry geometry;
        std::vector<std::optional<RowDrawing>> plans;
        qint64 palette = 0;
        bool whole = false;
    };
    // The last image, kept over Clear: the next job is drawn into its pixels (at a device-pixel
    // ratio of 2 a new image costs megabytes of fresh memory on every tab switch), and with the
    // same layout only where it differs.
    Drawn spare_;
    void KeepAsSpare();

    QImage image_;
    std::vector<std::optional<RowDrawing>> plans_;
    bool whole_ = false;
    int rowsDrawnByRender_ = 0;
    PanelGeometry geometry_;
    const PanelModel* laidOutModel_ = nullptr;
    std::uint64_t laidOutGeneration_ = 0;
    qreal ratio_ = 1.0;
    int zoom_ = 100;
};

// Draws the edges of `mask` on `rect` (exclusive end points) in `colour`, `lineWidth` thick.
void DrawEdges(QPainter& painter, const PixelRect& rect, const QColor& colour, std::uint32_t mask,
               int lineWidth);
// Draws the group frames of `geometry`, and row `row` of the model as its plan says, on any
// painter (the off-screen image, a printed page) in the colours of `palette`.
void DrawGroupFrames(QPainter& painter, const PanelGeometry& geometry, const QPalette& palette);
void DrawPanelRow(QPainter& painter, const PanelModel& model, const PanelGeometry& geometry,
                  int row, const QPalette& palette);
// The same for a row's plan already made.
void DrawRowPlan(QPainter& painter, const RowDrawing& plan, const PanelGeometry& geometry,
                 const QPalette& palette);

}  // namespace z9::qt
