/*
 * Turns a typed name and value into one edit of a panel row. A name is folded and split into label
 * and phase, then compared with the labels each row has in both languages, which yields matching
 * rows or, failing that, suggestions. Only a single shown and editable row goes further: an edit
 * session is started on it, the value is written into the session's request as number, text or
 * choice, and the session is finished against the model. Each refusal comes back as a reason text,
 * and a commit that fails after changing the record is undone from the session's snapshot.
 */
#include "core/editing/assign.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>

#include "core/editing/edit_hint.h"
#include "core/editing/edit_session.h"
#include "core/editing/edit_value.h"
#include "core/model/layout_tables.h"
#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/panel/job_diff.h"

namespace z9 {

namespace {

struct TypedName {
    std::string label;  // folded
    std::optional<std::string> phase;
};

// Splits at the last opening bracket, and only if the name ends in a closing one. With "Wire feed
// 1 [P2]" folded to the same 16 characters, the bracket is at 12, so the phase starts at 13 and
// has 16 - 12 - 2 = 2 characters, "p2". Without such an ending the whole name is the label and the
// phase stays unset, which is different from the empty phase that "[]" gives.
TypedName ParseName(std::string_view name) {
    const std::string folded = FoldCase(name);
    TypedName typed{folded, std::nullopt};
    const std::size_t open = folded.rfind('[');
    if (!folded.empty() && folded.back() == ']' && open != std::string::npos) {
        // The cut makes new ends, here the blank before the bracket, so each part is folded again
        // just as the row labels it is compared with are.
        typed.label = FoldCase(folded.substr(0, open));
        typed.phase = FoldCase(folded.substr(open + 1, folded.size() - open - 2));
    }
    return typed;
}

// Every label a row is found by: its name in both languages and, on a line headed by a
// two-state choice, that choice's texts of both states.
std::vector<std::vector<std::string>> LabelsByRow(const PanelModel& model,
                                                  std::vector<RowName>& shown) {
    const std::size_t count = model.Rows().size();
    std::vector<std::vector<std::string>> labels(count);
    const std::vector<GridCells> placed = GridCellsOf(model.Rows());
    for (const Language language : {Language::English, Language::German}) {
        const LanguageScope scope(language);
        const std::vector<RowName> names = RowNames(model);
        for (std::size_t i = 0; i < count; ++i) {
            // A row without a label keeps an empty list, so no typed name can match it.
            if (names[i].label.empty()) {
                continue;
            }
            labels[i].push_back(FoldCase(names[i].label));
            const std::size_t head = LineHead(model.Rows(), placed, i);
            const ParamRow& first = model.Rows()[head];
            const ParamTypeInfo& info = TypeOf(first.type());
            // The state texts count only if the head row really leads its line and is not the last
            // row.
            if (info.choice == Choice::TwoState && !first.HasFlag(RowP7Header) &&
                LineHead(model.Rows(), placed, head) == head && head + 1 < count) {
                for (const bool set : {false, true}) {
                    labels[i].push_back(FoldCase(
                        LoadText(static_cast<TextId>(StateTextId(info, first, set)), language)));
                }
            }
        }
    }
    // Read again outside the language scopes, so messages and phases use the language in force for
    // the caller.
    shown = RowNames(model);
    return labels;
}

// Keeps first-seen order and drops repeats, so there can be fewer candidates than matching rows.
void AddCandidate(std::vector<std::string>& candidates, const std::string& name) {
    if (std::find(candidates.begin(), candidates.end(), name) == candidates.end()) {
        candidates.push_back(name);
    }
}

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        out += (out.empty() ? "" : ", ") + item;
    }
    return out;
}

// Takes an optional sign, digits and at most one point: "+5", ".5" and "5." pass, while "8,5",
// "1e3", "-" and an empty text do not.
bool IsStrictNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits > 0;
}

std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // A blank text must leave here, since substr with npos as its start would throw.
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The typed number as the editor takes it; refused beyond the range unless clamping. What
// was adjusted is said as the panel's editor says it.
AssignResult FillNumber(EditNumber& number, const std::string& text, const AssignOptions& options) {
    if (!IsStrictNumber(text)) {
        return {false, "'" + text + "' is not a number"};
    }
    const EditReadBack read = ReadEditNumber(number, text, EditRounding::Nearest);
    if (!read.raw) {
        return {false, "'" + text + "' gives no value"};
    }
    // When the value was clamped, raw already holds the end of the range. It is put into a copy so
    // that the message can show that end while the request's own number stays as it was.
    if (read.clamp != EditClamp::None && !options.clamp) {
        EditNumber end = number;
        end.raw = *read.raw;
        return {false, EditDisplayText(end) + " is the " +
                           (read.clamp == EditClamp::ToMaximum ? "maximum" : "minimum")};
    }
    // The notice is built before raw is overwritten, so it sees the number as the session offered
    // it.
    AssignResult result{true, ClampNotice(number, text)};
    number.raw = *read.raw;
    return result;
}

AssignResult FillText(EditText& field, const std::string& text) {
    if (const std::optional<char32_t> c = FirstUnstorable(text)) {
        return {false, UnstorableNotice(*c)};
    }
    // A text that the length limit would alter is refused instead of being stored shortened. A
    // maxLength of 0 switches this check off.
    if (field.maxLength > 0 && ReadEditText(text, field.maxLength) != text) {
        return {false, TooLongNotice(field.maxLength)};
    }
    field.text = text;
    return {true, {}};
}

AssignResult FillChoice(EditChoice& list, const std::string& text) {
    const std::string wanted = FoldCase(text);
    for (std::int32_t i = 0; i < list.itemCount(); ++i) {
        std::string item = list.items[static_cast<std::size_t>(i)];
        // The job's own material, marked by the list, is chosen by its name too.
        if (item.size() > 1 && item.back() == '*') {
            item.pop_back();
        }
        // An item "X*" answers to both "X" and "X*". The first match wins, and without a match the
        // selection is left alone.
        if (FoldCase(item) == wanted ||
            FoldCase(list.items[static_cast<std::size_t>(i)]) == wanted) {
            list.selection = i;
            return {true, {}};
        }
    }
    return {false, "no choice '" + text + "' (choices: " + Joined(list.items) + ")"};
}

}  // namespace

NamedRows FindNamedRows(const PanelModel& model, std::string_view name) {
    NamedRows found;
    std::vector<RowName> names;
    const std::vector<std::vector<std::string>> labels = LabelsByRow(model, names);
    const TypedName typed = ParseName(name);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const bool labelFits =
            std::find(labels[i].begin(), labels[i].end(), typed.label) != labels[i].end();
        // Labels match in either language, but the phase is compared only with the one shown in
        // the current language.
        const bool phaseFits = !typed.phase || FoldCase(names[i].phase) == *typed.phase;
        if (labelFits && phaseFits) {
            found.rows.push_back(static_cast<int>(i));
            AddCandidate(found.candidates, names[i].Text());
        }
    }
    if (!typed.phase && found.rows.size() > 1) {
        // Without a phase, a value without phases goes before the phases of its line.
        std::vector<int> plain;
        std::copy_if(
            found.rows.begin(), found.rows.end(), std::back_inserter(plain),
            [&names](int row) { return names[static_cast<std::size_t>(row)].phase.empty(); });
        // Exactly one phaseless row settles the ambiguity; with none or several, all matches stay
        // and the caller must refuse.
        if (plain.size() == 1) {
            found.rows = plain;
            found.candidates = {names[static_cast<std::size_t>(plain.front())].Text()};
        }
    }
    if (!found.rows.empty()) {
        return found;
    }
    // Nothing matched, so only suggestions are gathered from here on. rows stays empty, which is
    // how the caller recognises an unknown name.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        for (const auto& label : labels[i]) {
            // An empty label is contained in every text, so it is skipped here and ends up with
            // the full list of names below.
            if (!typed.label.empty() && label.find(typed.label) != std::string::npos) {
                AddCandidate(found.candidates, names[i].Text());
            }
        }
    }
    if (found.candidates.empty()) {
        for (const auto& row : names) {
            if (!row.label.empty()) {
                AddCandidate(found.candidates, row.Text());
            }
        }
    }
    return found;
}

AssignResult AssignValue(PanelModel& model, std::string_view name, std::string_view value,
                         const AssignOptions& options) {
    const std::string quoted = "'" + std::string(name) + "'";
    const NamedRows named = FindNamedRows(model, name);
    if (named.rows.empty()) {
        return {false,
                "no value is named " + quoted + " (names: " + Joined(named.candidates) + ")"};
    }
    if (named.rows.size() > 1) {
        return {false, quoted + " names several values: " + Joined(named.candidates)};
    }
    const int row = named.rows.front();
    const std::uint32_t state = model.RowState(row);
    if ((state & RowStateShown) == 0) {
        return {false, quoted + " is not shown in this job"};
    }
    const std::string notEditable = quoted + " cannot be changed in this job";
    if ((state & RowStateEditable) == 0) {
        return {false, notEditable};
    }
    EditSession session;
    EditStartContext context;
    context.metricDisplay = options.metricDisplay;
    if (session.Start(model, row, context) != EditStart::Open) {
        return {false, notEditable};
    }
    CEditRequest& request = session.Request();
    // Blanks around a number or a list item are dropped, but in a text line they are part of the
    // value and are kept.
    const std::string text = request.Text() != nullptr ? std::string(value) : Trimmed(value);
    AssignResult filled;
    if (EditNumber* number = request.Number()) {
        filled = FillNumber(*number, text, options);
    } else if (EditText* field = request.Text()) {
        filled = FillText(*field, text);
    } else {
        filled = FillChoice(*request.Choice(), text);
        if (!filled.done) {
            // The choice's texts in the other language name the same items in the same order.
            const Language other =
                CurrentLanguage() == Language::German ? Language::English : Language::German;
            EditSession again;
            const LanguageScope scope(other);
            // The second session serves only to look up the item's index under the other language.
            // That index is copied into the first request, and the second session is abandoned
            // without ever being finished.
            if (again.Start(model, row, context) == EditStart::Open &&
                FillChoice(*again.Request().Choice(), text).done) {
                request.Choice()->selection = again.Request().Choice()->selection;
                filled = {true, {}};
            }
            again.Abandon();
        }
    }
    if (!filled.done) {
        session.Abandon();
        return {false, quoted + ": " + filled.reason};
    }
    request.result = ER_OK;
    if (session.Finish(model) != EditEnd::Committed) {
        // A commit that did not succeed may still have altered the record. Restoring the snapshot
        // keeps a refusal free of side effects, and the repaint is needed only if something really
        // differed.
        if (model.Record() != session.Snapshot()) {
            model.Record() = session.Snapshot();
            model.RepaintChangedRows();
        }
        return {false, quoted + " cannot take '" + text + "' in this job"};
    }
    return filled;
}

}  // namespace z9
