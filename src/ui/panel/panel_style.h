#pragma once

// The panel's colours and fonts on Qt. Colours are looked up by colour-table index and read from
// the palette at every use, so a palette change shows at the next drawing. The two fonts and the
// text-width measuring are shared by every panel and editor of the program.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <cstdint>

#include "core/panel/layout.h"
#include "core/panel/row_drawing.h"

namespace z9::qt {

// The colour of a table index (z9::colour), from `palette`; black for an index the table does not
// have.
QColor PanelColour(std::uint32_t index, const QPalette& palette);
// The same from the application's palette.
QColor PanelColour(std::uint32_t index);

// The requested cell height of both panel fonts: the font size setting -180 / -10.
inline constexpr int PanelCellHeight = 18;

// The cell height of the panel fonts at a zoom.
int PanelCellHeightAt(int zoomPercent);

// The proportional panel font ("Arial") and the fixed-pitch second font ("Courier New"), each
// at the largest pixel size whose line height fits the cell height of `zoomPercent`. Created on
// first use (a QApplication must exist) and kept for the whole run.
const QFont& PanelQFont(PanelFont font, int zoomPercent = 100);

// Measures with the panel fonts of one zoom; the cell height is the same for both fonts, so
// every grid line has the same height whatever the faces' own metrics are.
class QtTextMeasurer : public TextMeasurer {
public:
    explicit QtTextMeasurer(int zoomPercent = 100) : zoom_(ClampZoom(zoomPercent)) {}
    int TextWidth(std::string_view utf8, PanelFont font) override;
    int CellHeight() override { return PanelCellHeightAt(zoom_); }

private:
    int zoom_;
};

}  // namespace z9::qt
