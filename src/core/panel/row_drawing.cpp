#include "core/panel/row_drawing.h"

#include "core/model/param_types.h"
#include "core/panel/format.h"

namespace z9 {

namespace {

constexpr int BoxDx = 3;
constexpr int BoxDy = 2;
constexpr int MarkDx = 2;
constexpr int MarkDy = 1;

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

PixelRect RowBox(const PixelRect& cell) {
    return Widen(cell, BoxDx, BoxDy);
}

RowDrawing PlanRow(const PanelModel& model, const PanelGeometry& geometry, int row) {
    RowDrawing plan;
    if (row < 0 || row >= model.RowCount() ||
        static_cast<std::size_t>(row) >= geometry.rects.size()) {
        return plan;
    }
    const ParamRow& r = model.Rows()[static_cast<std::size_t>(row)];
    const std::uint32_t state = model.RowState(row);
    const bool shown = (state & RowStateShown) != 0;

    plan.cell = geometry.rects[static_cast<std::size_t>(row)];
    plan.box = RowBox(plan.cell);
    plan.look = RowLookOf(r);
    plan.edges = geometry.borders[static_cast<std::size_t>(row)] & 0xFF;
    plan.background = model.EditableFlag(row) && shown ? colour::EditableBack : colour::PanelBack;
    std::uint32_t textColour = colour::Text;
    if (plan.look.inverse) {
        textColour = colour::InverseText;
        plan.background = colour::InverseBack;
    }
    // A hidden row still shows as its empty ruled box.
    if (!shown || plan.look.anchor == TextAnchor::None) {
        return plan;
    }
    plan.modifiedMark = (state & RowStateModified) != 0;
    plan.markBox = Widen(plan.cell, MarkDx, MarkDy);
    plan.text = FormatRowValue(r, model.Record(), model.ProcessCode(), model.MetricDisplay());
    if (plan.text.empty()) {
        return plan;
    }
    if ((state & RowStateGreyed) == 0) {
        plan.passes.push_back({0, 0, textColour});
    } else {
        // Engraved: a light edge one pixel right and down, the grey text on top; on an inverse
        // cell the two colours swap.
        const bool inverse = textColour == colour::InverseText;
        plan.passes.push_back({1, 1, inverse ? colour::GreyText : colour::GreyHighlight});
        plan.passes.push_back({0, 0, inverse ? colour::GreyHighlight : colour::GreyText});
    }
    return plan;
}

std::vector<PixelRect> GroupFrames(const PanelGeometry& geometry) {
    std::vector<PixelRect> frames;
    for (const GroupFrame& frame : geometry.frames) {
        const PixelRect& from = geometry.rects[static_cast<std::size_t>(frame.openingRow)];
        const PixelRect& to = geometry.rects[static_cast<std::size_t>(frame.closingRow)];
        frames.push_back(Widen({from.left, from.top, to.right, to.bottom}, BoxDx, BoxDy));
    }
    return frames;
}

std::vector<EdgeSpan> EdgeSpans(const PixelRect& rect, std::uint32_t mask) {
    const int l = rect.left;
    const int t = rect.top;
    const int r = rect.right;
    const int b = rect.bottom;
    const int e = (mask & FrameEdgeTop) != 0 ? 1 : 0;  // a double top raises the double sides
    constexpr int p = 0;
    std::vector<EdgeSpan> spans;
    if ((mask & FrameEdgeLeft) != 0) {
        spans.push_back({l, t - e, l, b});
        spans.push_back({l - 1, t - e, l - 1, b + p});
    }
    if ((mask & FrameEdgeRight) != 0) {
        spans.push_back({r, t - e, r, b + p});
        spans.push_back({r - 1, t - e, r - 1, b});
    }
    if ((mask & FrameEdgeTop) != 0) {
        spans.push_back({l, t, r, t});
        spans.push_back({l, t - 1, r + p, t - 1});
    }
    if ((mask & FrameEdgeBottom) != 0) {
        spans.push_back({l, b, r + p, b});
        spans.push_back({l, b - 1, r, b - 1});
    }
    if ((mask & BorderLeft) != 0) {
        spans.push_back({l, t, l, b});
    }
    if ((mask & BorderRight) != 0) {
        spans.push_back({r, t, r, b});
    }
    if ((mask & BorderTop) != 0) {
        spans.push_back({l, t, r, t});
    }
    if ((mask & BorderBottom) != 0) {
        spans.push_back({l, b, r, b});
    }
    return spans;
}

}  // namespace z9
