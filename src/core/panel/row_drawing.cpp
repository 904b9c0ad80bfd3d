/*
 * Turns one panel row into a plan of plain data: boxes, colours, text and text passes, without
 * drawing anything. PlanRow takes the row's state from the model and its rectangle and border word
 * from the geometry, gets font, anchor and inversion from RowLookOf, and stops early when there is
 * no text to write. TextLeft and EdgeSpans then turn an anchor or an edge mask into pixel
 * positions. Nothing here keeps state between calls, but the geometry must have been laid out for
 * the same rows as the model.
 */
#include "core/panel/row_drawing.h"

#include <algorithm>

#include "core/model/param_types.h"
#include "core/panel/format.h"

namespace z9 {

namespace {

PixelRect Widen(const PixelRect& r, int dx, int dy) {
    return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

// Label-like cells (labels, the TIG wire and the characteristic mode) choose their alignment
// and inversion in `hi`.
constexpr int HiInverse = 0x01;
constexpr int HiRightAligned = 0x02;
constexpr int HiCentred = 0x04;
// Bit cells (ON/OFF, END/P7) in `lo`.
constexpr int BitLoInverse = 0x10;
constexpr int BitLoRightAligned = 0x20;
// Text cells (job texts, material, gas) in `lo`.
constexpr int TextLoInverse = 0x01;

}  // namespace

// The parameter type picks the kind of look, and for some kinds the row's own `lo` or `hi` bits
// refine it. With CellLook::None the anchor stays TextAnchor::None, which PlanRow takes as a row
// without text.
RowLook RowLookOf(const ParamRow& row) {
    RowLook look;
    look.font = RowFont(row);
    switch (TypeOf(row.type()).look) {
        case CellLook::Right:
            look.anchor = TextAnchor::Right;
            break;
        case CellLook::Centre:
            look.anchor = TextAnchor::Centre;
            break;
        case CellLook::BitLo:
            look.anchor =
                (row.lo() & BitLoRightAligned) != 0 ? TextAnchor::Right : TextAnchor::Centre;
            look.inverse = (row.lo() & BitLoInverse) != 0;
            break;
        case CellLook::TextLo:
            look.anchor = TextAnchor::Left;
            look.inverse = (row.lo() & TextLoInverse) != 0;
            break;
        // The centred bit is tested first, so it wins when the right-aligned bit is set too; with
        // neither bit the label is left-aligned.
        case CellLook::LabelHi:
            look.anchor = (row.hi() & HiCentred) != 0        ? TextAnchor::Centre
                          : (row.hi() & HiRightAligned) != 0 ? TextAnchor::Right
                                                             : TextAnchor::Left;
            look.inverse = (row.hi() & HiInverse) != 0;
            break;
        case CellLook::None:
            break;
    }
    return look;
}

// For a cell from 10 to 51 and a text 20 wide, Right gives 31 and Centre gives 61 / 2 - 10 = 20. A
// text wider than its cell starts left of the cell when right-aligned. None falls through to the
// left edge.
int TextLeft(const PixelRect& cell, TextAnchor anchor, int width) {
    switch (anchor) {
        case TextAnchor::Right:
            return cell.right - width;
        case TextAnchor::Centre:
            // Centred on the integer middle, as the text alignment of the platform does.
            return (cell.left + cell.right) / 2 - width / 2;
        default:
            return cell.left;
    }
}

PixelRect RowBox(const PixelRect& cell, const PanelMetrics& metrics) {
    return Widen(cell, metrics.boxDx, metrics.boxDy);
}

RowDrawing PlanRow(const PanelModel& model, const PanelGeometry& geometry, int row) {
    RowDrawing plan;
    // The sign is tested before the cast, since a negative row would become a huge index. An index
    // out of range yields the default plan, which has no text and no passes.
    if (row < 0 || row >= model.RowCount() ||
        static_cast<std::size_t>(row) >= geometry.rects.size()) {
        return plan;
    }
    const ParamRow& r = model.Rows()[static_cast<std::size_t>(row)];
    const std::uint32_t state = model.RowState(row);
    const bool shown = (state & RowStateShown) != 0;

    plan.cell = geometry.rects[static_cast<std::size_t>(row)];
    const PanelMetrics& m = geometry.metrics;
    plan.box = RowBox(plan.cell, m);
    plan.lineWidth = m.lineWidth;
    plan.look = RowLookOf(r);
    plan.edges = geometry.borders[static_cast<std::size_t>(row)] & 0xFF;
    plan.background = model.EditableFlag(row) && shown ? colour::EditableBack : colour::PanelBack;
    std::uint32_t textColour = colour::Text;
    // Inversion comes after the editable choice and replaces it, so an inverse cell looks the same
    // whether or not it can be edited.
    if (plan.look.inverse) {
        textColour = colour::InverseText;
        plan.background = colour::InverseBack;
    }
    // A hidden row still shows as its empty ruled box.
    if (!shown || plan.look.anchor == TextAnchor::None) {
        return plan;
    }
    plan.modifiedMark = (state & RowStateModified) != 0;
    plan.markBox = Widen(plan.cell, m.markDx, m.markDy);
    plan.text = FormatRowValue(r, model.Record(), model.ProcessCode(), model.MetricDisplay());
    // The modified mark is already set by now, so a changed row with an empty value keeps its
    // mark.
    if (plan.text.empty()) {
        return plan;
    }
    if ((state & RowStateGreyed) == 0) {
        plan.passes.push_back({0, 0, textColour});
    } else {
        // Engraved: a light edge one rule right and down, the grey text on top; on an inverse
        // cell the two colours swap.
        const bool inverse = textColour == colour::InverseText;
        // The shift follows the rule thickness: with a line width of 2 the first pass lies at (2,
        // 2). The pass at (0, 0) must come second so that it covers the first where they overlap.
        const int d = m.lineWidth;
        plan.passes.push_back({d, d, inverse ? colour::GreyText : colour::GreyHighlight});
        plan.passes.push_back({0, 0, inverse ? colour::GreyHighlight : colour::GreyText});
    }
    return plan;
}

std::vector<PixelRect> GroupFrames(const PanelGeometry& geometry) {
    std::vector<PixelRect> frames;
    for (const GroupFrame& frame : geometry.frames) {
        // The frame takes its left and top from the opening row and its right and bottom from the
        // closing one; rows between them do not stretch it. Both indices must lie within `rects`.
        const PixelRect& from = geometry.rects[static_cast<std::size_t>(frame.openingRow)];
        const PixelRect& to = geometry.rects[static_cast<std::size_t>(frame.closingRow)];
        frames.push_back(Widen({from.left, from.top, to.right, to.bottom}, geometry.metrics.boxDx,
                               geometry.metrics.boxDy));
    }
    return frames;
}

std::vector<EdgeSpan> EdgeSpans(const PixelRect& rect, std::uint32_t mask, int lineWidth) {
    // A width of zero or less still draws lines one pixel thick.
    const int w = std::max(1, lineWidth);
    const int l = rect.left;
    const int t = rect.top;
    const int r = rect.right;
    const int b = rect.bottom;
    // With t = 10 and w = 2 the outer top line fills y = 8 and 9, so double sides start at 8 to
    // close the corners.
    const int e = (mask & FrameEdgeTop) != 0 ? w : 0;  // a double top raises the double sides
    std::vector<EdgeSpan> spans;
    // A rule `w` pixels thick grows right of (below) its position: one span per pixel.
    const auto vertical = [&](int x, int y1, int y2) {
        for (int k = 0; k < w; ++k) {
            spans.push_back({x + k, y1, x + k, y2});
        }
    };
    const auto horizontal = [&](int y, int x1, int x2) {
        for (int k = 0; k < w; ++k) {
            spans.push_back({x1, y + k, x2, y + k});
        }
    };
    if ((mask & FrameEdgeLeft) != 0) {
        vertical(l, t - e, b);
        vertical(l - w, t - e, b);
    }
    if ((mask & FrameEdgeRight) != 0) {
        vertical(r, t - e, b);
        vertical(r - w, t - e, b);
    }
    if ((mask & FrameEdgeTop) != 0) {
        horizontal(t, l, r);
        horizontal(t - w, l, r);
    }
    if ((mask & FrameEdgeBottom) != 0) {
        horizontal(b, l, r);
        horizontal(b - w, l, r);
    }
    if ((mask & BorderLeft) != 0) {
        vertical(l, t, b);
    }
    if ((mask & BorderRight) != 0) {
        vertical(r, t, b);
    }
    if ((mask & BorderTop) != 0) {
        horizontal(t, l, r);
    }
    if ((mask & BorderBottom) != 0) {
        horizontal(b, l, r);
    }
    return spans;
}

}  // namespace z9
