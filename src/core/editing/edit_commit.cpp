#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "core/editing/edit_request.h"
#include "core/editing/edit_start_commit.h"
#include "core/model/cp1252.h"
#include "core/model/derived_values.h"
#include "core/model/param_types.h"

namespace z9 {

namespace {

// Pads a text field to its full length, so that a shorter new text leaves no tail of the old one.
constexpr std::uint8_t Blank = ' ';
// Text rows: the state word that no computed word equals, so the row repaints.
constexpr std::uint32_t TextRepaintWord = 0xFFFF;

// A changed byte: the row's rules, then the owner writes the job to the unit.
EditCommit ChangePath(PanelModel& model, int row) {
    // The rules run before the notice; the other way round the owner would be told of a job whose
    // dependent values are not yet adjusted.
    model.AfterRowEdit(row);
    model.NotifyDataChanged();
    return EditCommit::Written;
}

// An empty offset means that the cell has no stored byte. An equal byte returns before ChangePath,
// so that closing an editor without a change triggers neither rules nor notice.
EditCommit WriteByte(PanelModel& model, int row, std::optional<int> offset, std::uint8_t value) {
    if (!offset) {
        return EditCommit::Refused;
    }
    std::uint8_t& byte = model.Record()[static_cast<std::size_t>(*offset)];
    if (byte == value) {
        return EditCommit::Same;
    }
    byte = value;
    return ChangePath(model, row);
}

// The chosen list position; -1 (nothing chosen) for a request that is no list.
std::int32_t Selection(const CEditRequest& request) {
    const EditChoice* list = request.Choice();
    return list != nullptr ? list->selection : -1;
}

// Handlers that index the items or store the position test this first: unchecked, a selection of
// -1 would be stored as 255.
bool ChoosesItem(const CEditRequest& request) {
    const EditChoice* list = request.Choice();
    return list != nullptr && list->selection >= 0 && list->selection < list->itemCount();
}

EditCommit CommitText(PanelModel& model, int row, const ParamRow& cell,
                      const CEditRequest& request) {
    const int offset = cell.off();
    const int length = cell.hi();
    // For a text row, off() is the first byte and hi() the length of the field, which must end
    // within the record. The later steps write the whole length without further tests.
    if (offset < 0 || length < 0 || offset + length > JobRecordSize) {
        return EditCommit::Refused;
    }
    const EditText* text = request.Text();
    if (text == nullptr) {
        return EditCommit::Refused;
    }
    // The unit stores Windows-1252; a character it cannot hold is refused, never replaced.
    std::optional<std::string> bytes = Utf8ToCp1252(text->text);
    if (!bytes) {
        return EditCommit::Refused;
    }
    // The editor holds at most `hi` characters; the field takes no more.
    bytes->resize(static_cast<std::size_t>(length), static_cast<char>(Blank));
    JobRecord& record = model.Record();
    const auto first = record.begin() + offset;
    // The padding is part of the comparison: "AB" typed over a stored "AB" with blanks up to the
    // end is Same. The cast is needed because char may be signed, and a byte such as 0xE4 would
    // then compare as -28 with 228.
    if (std::equal(bytes->begin(), bytes->end(), first,
                   [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; })) {
        return EditCommit::Same;
    }
    std::transform(bytes->begin(), bytes->end(), first,
                   [](char c) { return static_cast<std::uint8_t>(c); });
    model.SetRowState(row, TextRepaintWord);
    return ChangePath(model, row);
}

// The byte comes from the item's text and not from its position, so the list may hold the
// diameters in any order.
EditCommit CommitWireDiameter(PanelModel& model, int row, const ParamRow& cell,
                              const CEditRequest& request) {
    if (!ChoosesItem(request)) {
        return EditCommit::Same;
    }
    // "1.2" -> 12 tenths of a millimetre.
    const EditChoice& list = *request.Choice();
    const std::string& item = list.items[static_cast<std::size_t>(list.selection)];
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Reads one digit, one separator and one digit. The separator itself is not checked and
    // anything after the third character is ignored, so "0.8" gives 8, while "10.0" is refused
    // because its third character is the point.
    if (item.size() < 3 || !digit(item[0]) || !digit(item[2])) {
        return EditCommit::Refused;
    }
    const int tenths = 10 * (item[0] - '0') + (item[2] - '0');
    return WriteByte(model, row, StoredByteOffset(cell), static_cast<std::uint8_t>(tenths));
}

// Items in the type's order: the state the chosen item names, written unless the byte is in
// it already.
EditCommit CommitTwoState(PanelModel& model, int row, const ParamRow& cell,
                          const ParamTypeInfo& info, const CEditRequest& request) {
    const std::optional<int> offset = StoredByteOffset(cell);
    if (!offset) {
        return EditCommit::Refused;
    }
    if (!ChoosesItem(request)) {
        return EditCommit::Same;
    }
    // Item 0 names the set state when setFirst is true, otherwise the cleared one. With setFirst
    // false, position 1 gives (false == false), which is set.
    const bool set = (Selection(request) == 0) == info.setFirst;
    std::uint8_t& byte = model.Record()[static_cast<std::size_t>(*offset)];
    const std::uint8_t wanted = WithState(info, cell, byte, set);
    // The state is compared as well as the byte: a byte that already reads as the chosen state is
    // kept, even where WithState would write it differently.
    if (StateSet(info, cell, byte) == set || wanted == byte) {
        return EditCommit::Same;
    }
    byte = wanted;
    return ChangePath(model, row);
}

// The list position is itself the stored value: the item at position 3 writes 3.
EditCommit CommitLevel(PanelModel& model, int row, const ParamRow& cell,
                       const CEditRequest& request) {
    if (!ChoosesItem(request)) {
        return EditCommit::Same;
    }
    return WriteByte(model, row, StoredByteOffset(cell),
                     static_cast<std::uint8_t>(Selection(request)));
}

EditCommit CommitProcess(PanelModel& model, int row, const CEditRequest& request) {
    // The position is looked up in the choices computed from the present record, not in the
    // request's item texts, so both must follow the same order.
    const std::vector<int> choices = MigProcessChoices(model.Record());
    const std::int32_t selection = Selection(request);
    if (selection < 0 || static_cast<std::size_t>(selection) >= choices.size()) {
        return EditCommit::Same;
    }
    const int process = choices[static_cast<std::size_t>(selection)];
    // Choosing the present process again has to stop here, because ChangeProcess replaces the
    // model's rows.
    if (process == model.ProcessCode()) {
        return EditCommit::Same;
    }
    if (!model.ChangeProcess(process)) {
        return EditCommit::Refused;
    }
    return ChangePath(model, row);
}

// The entry the closed list chose from the working copy; nullptr without a copy or a choice in it.
template <typename Entry>
const Entry* Chosen(const ListCopy<Entry>& list, const CEditRequest& request) {
    const std::vector<Entry>* copy = list.Get();
    const std::int32_t selection = Selection(request);
    if (copy == nullptr || selection < 0 || static_cast<std::size_t>(selection) >= copy->size()) {
        return nullptr;
    }
    return &(*copy)[static_cast<std::size_t>(selection)];
}

EditCommit CommitMaterial(PanelModel& model, int row, const CEditRequest& request) {
    const MaterialEntry* picked = Chosen(model.MaterialCopy(), request);
    if (picked == nullptr) {
        return EditCommit::Same;
    }
    MaterialEntry chosen = *picked;
    const RecordMaterial own = MaterialFromRecord(model.Record());
    if (MatchMaterial(model.ProcessCode(), own.entry, chosen) == MatchFull) {
        return EditCommit::Same;
    }
    // Looked up by its data alone, so a renamed list material keeps its list position.
    const MaterialPosition found = FindMaterial(NoProcess, chosen);
    if (!found.found) {
        return EditCommit::Refused;
    }
    if (!model.ApplyMaterialEntry(chosen, found.position)) {
        return EditCommit::Refused;
    }
    return ChangePath(model, row);
}

EditCommit CommitGas(PanelModel& model, int row, const CEditRequest& request) {
    if (model.GasCopy().Get() == nullptr) {
        return EditCommit::Refused;
    }
    const GasEntry* picked = Chosen(model.GasCopy(), request);
    if (picked == nullptr) {
        return EditCommit::Same;
    }
    const GasEntry chosen = *picked;
    // The job's own gas unchanged: no rules, no notice. This also keeps a gas the job holds but
    // could not take again (a MIG job on "100%He") from refusing every close of the list.
    const std::optional<GasEntry> jobGas = GasFromRecord(model.Record());
    if (jobGas && IsJobGas(model.ProcessCode(), *jobGas, chosen)) {
        return EditCommit::Same;
    }
    if (!model.ApplyGasEntry(chosen)) {
        return EditCommit::Refused;
    }
    return ChangePath(model, row);
}

}  // namespace

EditCommit CommitEdit(PanelModel& model, int row, const CEditRequest& request) {
    // The range is tested first because RowState is read by this index. The editable flag is read
    // at each commit, so a row that lost it while its editor was open is refused.
    if (row < 0 || row >= model.RowCount() || (model.RowState(row) & RowStateEditable) == 0) {
        return EditCommit::Refused;
    }
    // A copy: a process change replaces the model's rows.
    const ParamRow cell = model.Rows()[static_cast<std::size_t>(row)];

    const ParamTypeInfo& info = TypeOf(cell.type());
    switch (info.editor) {
        case EditorKind::Spin: {
            const EditNumber* number = request.Number();
            if (number == nullptr) {
                return EditCommit::Refused;
            }
            // Only the low byte of raw is stored and the request's range is not tested here, so
            // raw must already lie within it.
            return WriteByte(model, row, StoredByteOffset(cell),
                             static_cast<std::uint8_t>(number->raw & 0xFF));
        }
        case EditorKind::Text:
            return CommitText(model, row, cell, request);
        case EditorKind::List:
        // Lists and toggles leave this switch to share the test for a fixed diameter and the
        // choice of handler below.
        case EditorKind::Toggle:
            break;
        case EditorKind::None:
            return EditCommit::Refused;
    }
    // Stands before the handlers, so that a diameter set by the material is refused whatever item
    // was chosen.
    if (info.fixedByMaterial && DiameterFixedByMaterial(model.Record())) {
        return EditCommit::Refused;
    }
    switch (info.choice) {
        case Choice::Level:
            return CommitLevel(model, row, cell, request);
        case Choice::TwoState:
            return CommitTwoState(model, row, cell, info, request);
        case Choice::Diameter:
            return CommitWireDiameter(model, row, cell, request);
        case Choice::MigProcess:
            return CommitProcess(model, row, request);
        case Choice::Material:
            return CommitMaterial(model, row, request);
        case Choice::Gas:
            return CommitGas(model, row, request);
        // These kinds have no handler here and end in the refusal below, with the job untouched.
        case Choice::None:
        case Choice::Label:
        case Choice::TigProcess:
            break;
    }
    return EditCommit::Refused;
}

}  // namespace z9
