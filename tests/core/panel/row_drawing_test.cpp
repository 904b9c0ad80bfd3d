/*
 * Checks the pure functions that turn a parameter row into drawing data. One part goes from a
 * row's type and limits to a text anchor, font and inverse flag, and from the anchor to an x
 * position. Another expands an edge bitmask into line segments, and the last pairs rows that open
 * and close a frame and derives the frame's rectangle. The expected values are literal pixel
 * coordinates, so a change of one pixel in the drawing rules fails here.
 */
#include "core/panel/row_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "core/model/param_types.h"

namespace z9 {
namespace {

// Value-initialises the row first, so fields a case does not set, such as the borders, keep their
// defaults.
ParamRow Row(int type, int lo, int hi) {
    ParamRow row{};
    row.SetType(type);
    row.SetLo(lo);
    row.SetHi(hi);
    return row;
}

TEST(RowDrawing, LookByType) {
    struct Case {
        // The limits choose the look as well as the type does: a PT_LABEL goes left and inverse
        // with hi 1, right with 2 and centred with 6, while PT_TEXT switches font on lo.
        int type, lo, hi;
        TextAnchor anchor;
        PanelFont font;
        bool inverse;
    };
    const Case cases[] = {
        {PT_WIRE_SPEED, 10, 200, TextAnchor::Right, PanelFont::Normal, false},
        {PT_HUNDREDTHS_B, 0, 250, TextAnchor::Centre, PanelFont::Normal, false},
        {PT_BIT, 0x10, 22, TextAnchor::Centre, PanelFont::Normal, true},
        {PT_BIT, 0x20, 0, TextAnchor::Right, PanelFont::Normal, false},
        {PT_TEXT, 1, 20, TextAnchor::Left, PanelFont::Second, true},  // the top text line
        {PT_TEXT, 2, 20, TextAnchor::Left, PanelFont::Normal, false},
        {PT_LABEL, 0, 1, TextAnchor::Left, PanelFont::Normal, true},  // "Start", "P2"
        {PT_LABEL, 0, 2, TextAnchor::Right, PanelFont::Normal, false},
        {PT_LABEL, 0, 6, TextAnchor::Centre, PanelFont::Normal, false},
        {PT_BREAK, 0, 0, TextAnchor::None, PanelFont::Normal, false},
    };
    for (const Case& c : cases) {
        const RowLook look = RowLookOf(Row(c.type, c.lo, c.hi));
        EXPECT_EQ(look.anchor, c.anchor) << c.type << " " << c.lo << " " << c.hi;
        EXPECT_EQ(look.font, c.font) << c.type;
        EXPECT_EQ(look.inverse, c.inverse) << c.type;
    }
}

TEST(RowDrawing, TextLeftByAnchor) {
    // The cell is 41 wide and the text 20. Right gives 51 - 20 = 31; centre has 21 spare pixels,
    // whose half rounds down to 10, giving 10 + 10 = 20.
    const PixelRect cell{10, 0, 51, 18};
    EXPECT_EQ(TextLeft(cell, TextAnchor::Left, 20), 10);
    EXPECT_EQ(TextLeft(cell, TextAnchor::Right, 20), 31);
    EXPECT_EQ(TextLeft(cell, TextAnchor::Centre, 20), 20);
}

// The double sides put their second line outside (left, top) or inside (right, bottom), and a
// double top raises the vertical lines by one pixel so the corners close.
TEST(RowDrawing, EdgeSpansOfDoubleAndSingleSides) {
    const PixelRect r{10, 20, 110, 40};
    EXPECT_EQ(EdgeSpans(r, EdgeAllDouble), (std::vector<EdgeSpan>{{10, 19, 10, 40},
                                                                  {9, 19, 9, 40},
                                                                  {110, 19, 110, 40},
                                                                  {109, 19, 109, 40},
                                                                  {10, 20, 110, 20},
                                                                  {10, 19, 110, 19},
                                                                  {10, 40, 110, 40},
                                                                  {10, 39, 110, 39}}));
    // Without a top edge the vertical lines start at 20, not 19, and the single right side adds no
    // second line. Vectors are compared, so the order of the spans counts too.
    EXPECT_EQ(EdgeSpans(r, FrameEdgeLeft | BorderRight),
              (std::vector<EdgeSpan>{{10, 20, 10, 40}, {9, 20, 9, 40}, {110, 20, 110, 40}}));
    EXPECT_TRUE(EdgeSpans(r, 0).empty());
}

// Rules two pixels thick are the 100 % rules drawn twice as large: every pixel a 2 x 2 block.
TEST(RowDrawing, ThickEdgesAreTheThinOnesScaledUp) {
    using Pixels = std::set<std::pair<int, int>>;
    const auto pixels = [](const std::vector<EdgeSpan>& spans) {
        Pixels set;
        for (const EdgeSpan& s : spans) {
            // Ends are exclusive, but a line has equal coordinates across its direction, so the
            // maximum gives it one pixel there: {10, 19, 10, 40} covers x 10 and y 19 to 39.
            for (int x = s.x1; x < std::max(s.x2, s.x1 + 1); ++x) {
                for (int y = s.y1; y < std::max(s.y2, s.y1 + 1); ++y) {
                    set.insert({x, y});
                }
            }
        }
        return set;
    };
    const PixelRect r{10, 20, 110, 40};
    for (const std::uint32_t mask :
         {EdgeAllDouble, std::uint32_t{BorderAll}, FrameEdgeLeft | FrameEdgeTop | BorderRight,
          FrameEdgeBottom | BorderLeft}) {
        Pixels scaled;
        // Pixel (10, 20) becomes (20, 40), (20, 41), (21, 40) and (21, 41). Comparing sets ignores
        // how the spans are split or overlap.
        for (const auto& [x, y] : pixels(EdgeSpans(r, mask))) {
            for (const auto& [dx, dy] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}}) {
                scaled.insert({2 * x + dx, 2 * y + dy});
            }
        }
        EXPECT_EQ(pixels(EdgeSpans({20, 40, 220, 80}, mask, 2)), scaled) << mask;
    }
}

TEST(RowDrawing, GroupFramesPairOpeningAndClosingRows) {
    std::vector<ParamRow> rows(3);
    rows[0].SetBorders(FrameOpens(1));
    rows[1].SetBorders(FrameCloses(2));  // closes a frame nobody opened: ignored
    rows[2].SetBorders(FrameCloses(1));
    PanelGeometry geometry;
    geometry.rects = {{8, 7, 50, 25}, {}, {60, 29, 120, 47}};
    geometry.frames = GroupFramesOf(rows);
    EXPECT_EQ(geometry.frames, (std::vector<GroupFrame>{{0, 2}}));
    // The frame runs from row 0 to row 2 with a margin of 3 pixels sideways and 2 vertically: 8 -
    // 3, 7 - 2, 120 + 3, 47 + 2. The empty middle rectangle does not affect it.
    EXPECT_EQ(GroupFrames(geometry), (std::vector<PixelRect>{{5, 5, 123, 49}}));
}

}  // namespace
}  // namespace z9
