/*
 * Searches one panel for a piece of text and gives back the matching value cells. The row names
 * are taken once in each language, and both lists run parallel to the model's rows, so one index
 * joins names, state and shown text.
 */
#include "core/panel/job_find.h"

#include "core/model/texts.h"
#include "core/panel/format.h"
#include "core/panel/text_panel.h"

namespace z9 {

std::string CellTextWithUnit(const PanelModel& model, const RowName& name, int row) {
    return WithUnit(PanelCellText(model, model.Rows()[static_cast<std::size_t>(row)]), name.unit);
}

std::vector<FoundCell> FindCells(const PanelModel& model, std::string_view text) {
    const std::string wanted = FoldCase(text);
    std::vector<FoundCell> found;
    // An empty text is contained in every string, so without this return all shown cells would
    // match.
    if (wanted.empty()) {
        return found;
    }
    const Language shown = CurrentLanguage();
    const Language other = shown == Language::English ? Language::German : Language::English;
    std::vector<RowName> otherNames;
    {
        // The scope ends before the next RowNames call, so the names and values handed back are in
        // the user's language.
        const LanguageScope scope(other);
        otherNames = RowNames(model);
    }
    const std::vector<RowName> names = RowNames(model);
    const auto contains = [&wanted](const std::string& haystack) {
        return FoldCase(haystack).find(wanted) != std::string::npos;
    };
    for (int i = 0; i < model.RowCount(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (names[at].label.empty() || (model.RowState(i) & RowStateShown) == 0) {
            continue;
        }
        const std::string value = PanelCellText(model, model.Rows()[at]);
        if (contains(names[at].label) || contains(otherNames[at].label) || contains(value)) {
            found.push_back({i, names[at].Text(), CellTextWithUnit(model, names[at], i)});
        }
    }
    return found;
}

}  // namespace z9
