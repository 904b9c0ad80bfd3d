#include "ui/panel/panel_style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QString>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>

namespace z9::qt {

namespace {
// Lightness steps (0..255) between greyed text and the cell behind it.
constexpr int MinGreyContrast = 80;
}  // namespace

QColor PanelColour(std::uint32_t index, const QPalette& palette) {
    switch (index) {
        case colour::Text:
        case colour::InverseBack:
            return palette.color(QPalette::Active, QPalette::Text);
        case colour::InverseText:
        case colour::PanelBack:
            return palette.color(QPalette::Active, QPalette::Base);
        case colour::EditableBack:
            return palette.color(QPalette::Active, QPalette::Midlight);
        case colour::GreyText: {
            // Greyed values sit on the editable cells' light background. Some styles make
            // disabled text nearly as light as that; then take the grey halfway between text
            // and window, so a greyed value stays readable, as the classic grey text is.
            const QColor grey = palette.color(QPalette::Disabled, QPalette::Text);
            const QColor back = palette.color(QPalette::Active, QPalette::Midlight);
            if (std::abs(grey.lightness() - back.lightness()) >= MinGreyContrast) {
                return grey;
            }
            const QColor text = palette.color(QPalette::Active, QPalette::Text);
            const QColor base = palette.color(QPalette::Active, QPalette::Base);
            return QColor((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                          (text.blue() + base.blue()) / 2);
        }
        case colour::GreyHighlight:
            return palette.color(QPalette::Active, QPalette::Light);
        case colour::ModifiedMark:
            return QColor(0, 0, 255);
        case colour::FindMark:
            return QColor(255, 128, 0);  // apart from the blue of a modified value
        default:
            return QColor(0, 0, 0);
    }
}

QColor PanelColour(std::uint32_t index) {
    return PanelColour(index, QApplication::palette());
}

namespace {

// fontconfig maps the two Windows face names to metric-compatible faces (Liberation).
QFont MakeFont(PanelFont which, int cellHeight) {
    QFont font(which == PanelFont::Normal ? QStringLiteral("Arial")
                                          : QStringLiteral("Courier New"));
    font.setStyleHint(which == PanelFont::Normal ? QFont::SansSerif : QFont::TypeWriter);
    font.setWeight(QFont::Normal);
    font.setKerning(false);
    // Crisp, single-colour glyphs: the engraved look of greyed values needs exact pixels.
    font.setStyleStrategy(QFont::NoAntialias);
    int chosen = 1;
    for (int size = 1; size <= cellHeight; ++size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= cellHeight) {
            chosen = size;
        }
    }
    font.setPixelSize(chosen);
    return font;
}

}  // namespace

int PanelCellHeightAt(int zoomPercent) {
    return ZoomedLength(PanelCellHeight, ClampZoom(zoomPercent));
}

const QFont& PanelQFont(PanelFont font, int zoomPercent) {
    // One pair per cell height; a run sees at most the few zoom steps.
    static std::map<int, std::array<std::optional<QFont>, 2>> fonts;
    const int cellHeight = PanelCellHeightAt(zoomPercent);
    auto& slot = fonts[cellHeight][font == PanelFont::Normal ? 0 : 1];
    if (!slot) {
        slot = MakeFont(font, cellHeight);
    }
    return *slot;
}

int QtTextMeasurer::TextWidth(std::string_view utf8, PanelFont font) {
    return QFontMetrics(PanelQFont(font, zoom_))
        .horizontalAdvance(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

}  // namespace z9::qt
