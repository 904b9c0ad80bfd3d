#pragma once

// What drawing one panel row means, decided without a toolkit: the background and border boxes,
// the colours (as colour-table indices), the text with its font, anchor and passes, and the
// pixel spans of every edge. The widget layer only executes these plans, so the look of the
// panel is the same on every front end and testable without a display.

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/layout_tables.h"
#include "core/model/panel_model.h"
#include "core/panel/colours.h"
#include "core/panel/layout.h"

namespace z9 {

// Where a row's text is aligned on its rectangle (its top is always the text's top).
enum class TextAnchor { None, Left, Centre, Right };

// Font, alignment and colour inversion by parameter type.
struct RowLook {
    TextAnchor anchor = TextAnchor::None;
    PanelFont font = PanelFont::Normal;
    bool inverse = false;  // window-colour text on a window-text background
};
RowLook RowLookOf(const ParamRow& row);

// The x a text of `width` pixels starts at when aligned by `anchor` on `cell`.
int TextLeft(const PixelRect& cell, TextAnchor anchor, int width);

// One pass of the text: drawn at the anchor moved by (dx, dy) in `colour`.
struct TextPass {
    int dx = 0;
    int dy = 0;
    std::uint32_t colour = colour::Text;
};

struct RowDrawing {
    PixelRect cell;  // the row's rectangle; the text is clipped to it
    PixelRect box;   // widened by 3 / 2 pixels: filled, then the row's own edges drawn on it
    std::uint32_t background = colour::PanelBack;
    std::uint32_t edges = 0;  // low byte of the border word: single and double sides
    int lineWidth = 1;        // of the edges and the modified mark
    bool modifiedMark = false;
    PixelRect markBox;  // widened by 2 / 1 pixels: the double blue frame
    std::string text;   // UTF-8; empty: no text
    RowLook look;
    std::vector<TextPass> passes;  // in drawing order; empty when nothing is written
};

// The plan of `row` in the model's current state (the stored row state word decides shown,
// greyed and modified), placed by `geometry`, the layout of the model's rows.
RowDrawing PlanRow(const PanelModel& model, const PanelGeometry& geometry, int row);

// The area a redrawn row dirties: its rectangle widened by the box margins of `metrics` (3 pixels
// left and right and 2 above and below at 100 %).
PixelRect RowBox(const PixelRect& cell, const PanelMetrics& metrics);

// The group frames of a layout, each widened by the box margins, in table order; every one is
// drawn with all four sides double.
std::vector<PixelRect> GroupFrames(const PanelGeometry& geometry);

// An axis-parallel run of pixels from (x1, y1) up to, but not including, (x2, y2).
struct EdgeSpan {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    constexpr bool operator==(const EdgeSpan&) const = default;
};

// Edge mask bits (as the border word's low byte).
inline constexpr std::uint32_t EdgeAllDouble = 0xF0;

// The lines of the edges in `mask` on `rect`, in drawing order: double left, right, top,
// bottom, then single left, right, top, bottom. The second line of a double left or top side
// lies outside the first, that of a double right or bottom side inside it. Each line is
// `lineWidth` pixels thick (one span per pixel), growing right or down from its position.
std::vector<EdgeSpan> EdgeSpans(const PixelRect& rect, std::uint32_t mask, int lineWidth = 1);

}  // namespace z9
