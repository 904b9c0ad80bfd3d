#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/editing/edit_request.h"
#include "core/editing/edit_start_commit.h"
#include "core/model/cp1252.h"
#include "core/model/derived_values.h"
#include "core/model/param_types.h"
#include "core/model/texts.h"
#include "core/panel/format.h"
#include "core/panel/row_drawing.h"

namespace z9 {

namespace {

// The stored byte of a computed cell is a correction around 125 with pulse data and the plain
// value without; stored values from the type's lowest up to this span the editor's range.
constexpr int StoredMax = 255;

// An id outside 0 to 0xFFFF yields an empty string before the cast to TextId. Callers still add
// that string as an item, so later items keep their positions.
std::string Text(int id) {
    if (id < 0 || id > 0xFFFF) {
        return {};
    }
    return LoadText(static_cast<TextId>(id));
}

// Runs before the type-specific fillers. It leaves an EditNumber in the request, which FillNumber
// then refines through request.Number(); the text and list paths replace both kind and value.
void CommonFill(CEditRequest& request, const PanelModel& model, const ParamRow& row,
                const EditStartContext& context) {
    request = CEditRequest{};
    request.kind = EK_SPINEDIT;
    // The editor looks like the cell it covers: inverted where the cell is, in the cell's font.
    const RowLook look = RowLookOf(row);
    request.look.textColor = look.inverse ? EditHighlightTextColour : EditTextColour;
    request.look.backColor = look.inverse ? EditHighlightBackColour : EditBackColour;
    request.look.font = look.font;
    request.look.zoomPercent = context.zoomPercent;
    const PixelRect& cell = context.cell;
    // One pixel wider on both sides, so the field's frame does not cover the cell's text.
    request.rect = {cell.left + context.originX - 1, cell.top + context.originY,
                    cell.right + context.originX + 1, cell.bottom + context.originY};
    EditNumber number;
    number.rawMin = row.lo();
    // The range is a width, not an end value: limits of 10 and 50 give rawMin 10 and rawRange 40.
    number.rawRange = row.hi() - row.lo();
    // An offset outside the record leaves raw at its default of 0 instead of indexing past the
    // bytes.
    if (row.off() >= 0 && row.off() < JobRecordSize) {
        number.raw = model.Record()[static_cast<std::size_t>(row.off())];
    }
    request.value = number;
}

// Range, scale and value of a number cell: the scale, offset and fixed limits come from the
// type's table entry, so the editor shows exactly what the cell shows.
void FillNumber(CEditRequest& request, const PanelModel& model, const ParamRow& row,
                const ParamTypeInfo& info, bool metricDisplay) {
    const JobRecord& record = model.Record();
    const int process = model.ProcessCode();
    EditNumber& number = *request.Number();

    // Limits from the type's table entry replace the row's own, so this has to come before rawMin
    // is used for the base below.
    if (info.fixedLimits) {
        number.rawMin = info.fixedLimits->lo;
        number.rawRange = info.fixedLimits->hi - info.fixedLimits->lo;
    }
    // StoredByteOffset decides which byte counts here; without one, the raw value set by
    // CommonFill stays.
    if (const std::optional<int> offset = StoredByteOffset(row)) {
        number.raw = record[static_cast<std::size_t>(*offset)];
    }
    // Minimum, range and current value all move from stored bytes to derived values together, as
    // mixing the two would misplace the value in its range. If storedMin derives 40 and StoredMax
    // derives 120, rawMin is 40 and rawRange 80. A value that cannot be derived counts as 0.
    if (info.shape == ValueShape::Computed) {
        // The editor steps through the derived value the stored byte gives.
        number.rawMin = ComputedValue(row, record, process, info.storedMin).value_or(0);
        number.rawRange =
            ComputedValue(row, record, process, StoredMax).value_or(0) - number.rawMin;
        number.raw = ComputedValue(row, record, process).value_or(0);
    }

    const ValueScale& scale = info.ScaleFor(metricDisplay);
    // The base is what the editor shows at rawMin. With scale 10/1, offset 5 and rawMin 15, the
    // step is 10 and the base (15 - 5) * 10 = 100, so raw 17 shows 100 + 2 * 10 = 120. With 1/10,
    // one decimal, offset 0 and rawMin 20, the step is 0.1 and the base 2.0, so raw 23 shows 2.3.
    if (scale.decimals == 0) {
        number.step = scale.num / scale.den;
        number.base = (number.rawMin - info.offset) * number.step;
    } else {
        // In double precision, then stored in the editor's single precision.
        const double step = static_cast<double>(scale.num) / scale.den;
        number.decimalStep = static_cast<float>(step);
        number.decimalBase = static_cast<float>((number.rawMin - info.offset) * step);
        number.decimals = scale.decimals;
        number.isDecimal = true;
    }
    // Without this flag EditDisplayText prints integers as unsigned and FilterEditChar refuses a
    // typed sign.
    if (info.signedInput) {
        number.isSigned = true;
    }
}

// For text rows hi() is the field's length in bytes, not an upper limit.
bool FillText(CEditRequest& request, const PanelModel& model, const ParamRow& row) {
    const int offset = row.off();
    const int length = row.hi();
    // The whole field must lie inside the record, since ReadFixedText is given only the start and
    // the length.
    if (offset < 0 || length < 0 || offset + length > JobRecordSize) {
        return false;
    }
    request.kind = EK_EDIT;
    // Windows-1252 uses one byte per character, so the byte length also serves as the character
    // limit, even though the editor's text is UTF-8 and may take more bytes.
    request.value = EditText{length, Cp1252ToUtf8(ReadFixedText(model.Record(), offset, length))};
    return true;
}

// Must run before any list filler, because those dereference request.Choice() without a check.
void StartList(CEditRequest& request) {
    request.kind = EK_LIST;
    request.value = EditChoice{};
}

// After a click toggle: the row's byte rule and the rules, then the owner hears of it.
EditStart Toggled(PanelModel& model, int row) {
    model.AfterRowEdit(row);
    model.NotifyDataChanged();
    return EditStart::Toggled;
}

// A fresh working copy of a process-wide list; nullptr (and no copy) when the list is empty.
template <typename Entry>
std::vector<Entry>* FreshCopy(ListCopy<Entry>& copy, const std::vector<Entry>& source) {
    copy.Free();
    return source.empty() ? nullptr : &copy.Make(source);
}

// The entries of `copy` by name as the list's items, the job's own one (isOwn) selected; when
// none is, `own` is added at the end under `ownName`, selected.
template <typename Entry, typename IsOwn>
void ListEntries(EditChoice& list, std::vector<Entry>& copy, IsOwn isOwn, const Entry& own,
                 const std::string& ownName) {
    list.selection = -1;
    for (std::size_t i = 0; i < copy.size(); ++i) {
        list.items.push_back(Cp1252ToUtf8(NameText(copy[i].name)));
        if (isOwn(copy[i])) {
            list.selection = static_cast<std::int32_t>(i);
        }
    }
    if (list.selection < 0) {
        copy.push_back(own);
        list.items.push_back(ownName);
        list.selection = list.itemCount() - 1;
    }
}

bool FillMaterialList(CEditRequest& request, PanelModel& model) {
    std::vector<MaterialEntry>* copy = FreshCopy(model.MaterialCopy(), Lists().materials);
    if (copy == nullptr) {
        return false;
    }
    const JobRecord& record = model.Record();
    std::erase_if(*copy, [&record](const MaterialEntry& entry) {
        return !MaterialApplicable(record, entry);
    });

    const RecordMaterial own = MaterialFromRecord(record);
    const std::string ownName =
        own.position != NoMaterialIndex ? Cp1252ToUtf8(NameText(own.entry.name)) : std::string();
    const int process = model.ProcessCode();
    // Without a match the job's own material, marked: the list holds it under another name or
    // not at all.
    ListEntries(
        *request.Choice(), *copy,
        [&](const MaterialEntry& entry) {
            return MatchMaterial(process, own.entry, entry) == MatchFull;
        },
        own.entry, ownName + "*");
    return true;
}

bool FillGasList(CEditRequest& request, PanelModel& model) {
    std::vector<GasEntry>* copy = FreshCopy(model.GasCopy(), Lists().gases);
    if (copy == nullptr) {
        return false;
    }
    const GasEntry jobGas =
        GasFromRecord(model.Record()).value_or(GasEntry{MakeName(""), NoGasCode});
    const int process = model.ProcessCode();
    ListEntries(
        *request.Choice(), *copy,
        [&](const GasEntry& entry) { return IsJobGas(process, jobGas, entry); }, jobGas,
        Cp1252ToUtf8(NameText(jobGas.name)));
    return true;
}

void FillLevels(CEditRequest& request, const ParamRow& row, const ParamTypeInfo& info, int process,
                std::uint8_t byte) {
    EditChoice& list = *request.Choice();
    // TIG jobs offer one level less.
    const int count = IsTig(process) ? row.hi() : row.hi() + 1;
    for (int i = 0; i < count; ++i) {
        list.items.push_back(Text(info.firstText + i));
    }
    list.selection = byte;
}

void FillTwoStates(CEditRequest& request, const ParamRow& row, const ParamTypeInfo& info,
                   std::uint8_t byte) {
    EditChoice& list = *request.Choice();
    const std::string clear = Text(StateTextId(info, row, false));
    const std::string set = Text(StateTextId(info, row, true));
    list.items.push_back(info.setFirst ? set : clear);
    list.items.push_back(info.setFirst ? clear : set);
    // Index 0 is right when the state agrees with the item order: a set state with setFirst gives
    // 0, a set state without it gives 1.
    list.selection = StateSet(info, row, byte) == info.setFirst ? 0 : 1;
}

void FillDiameters(CEditRequest& request, const ParamRow& row, const ParamTypeInfo& info,
                   std::uint8_t byte) {
    EditChoice& list = *request.Choice();
    // The current item is found by its displayed text, because the position in the list is not the
    // stored byte. If no text matches, the first item stays selected.
    const std::string current = FormatFixed(byte, 1);
    list.selection = 0;
    for (int i = row.lo(); i <= row.hi(); ++i) {
        list.items.push_back(Text(info.firstText + i));
        if (list.items.back() == current) {
            list.selection = list.itemCount() - 1;
        }
    }
}

void FillMigProcesses(CEditRequest& request, const ParamTypeInfo& info, const JobRecord& record,
                      int process) {
    EditChoice& list = *request.Choice();
    // A process the list does not offer (U-Puls) selects nothing, so that closing the list
    // without a choice cannot switch the process.
    list.selection = -1;
    // The selection is a list position, not a process number: with choices 0 and 2, process 2 is
    // selected as item 1.
    for (const int choice : MigProcessChoices(record)) {
        list.items.push_back(Text(info.firstText + choice));
        if (choice == process) {
            list.selection = list.itemCount() - 1;
        }
    }
}

// The value a click on a toggle of two items gives: the other level, the other state.
std::uint8_t Flipped(const ParamTypeInfo& info, const ParamRow& row, std::uint8_t byte) {
    // A byte that is neither of the two levels also goes to lo(): with lo() = 0, 0 becomes 1,
    // while 1 and 5 become 0.
    if (info.choice == Choice::Level) {
        return static_cast<std::uint8_t>(byte == row.lo() ? row.lo() + 1 : row.lo());
    }
    return WithState(info, row, byte, !StateSet(info, row, byte));
}

EditStart PrepareList(CEditRequest& request, PanelModel& model, int rowIndex, const ParamRow& row,
                      const ParamTypeInfo& info, bool click) {
    StartList(request);
    EditChoice& list = *request.Choice();
    JobRecord& record = model.Record();
    if (info.fixedByMaterial && DiameterFixedByMaterial(record)) {
        return EditStart::Refused;
    }
    const std::optional<int> offset = StoredByteOffset(row);
    // Points into the model's own record, so writing through it on a toggle changes the job
    // directly.
    std::uint8_t* byte = offset ? &record[static_cast<std::size_t>(*offset)] : nullptr;
    // The process, material and gas lists find their current value through the model or record, so
    // they do not depend on a stored byte.
    const bool needsByte = info.choice == Choice::Level || info.choice == Choice::TwoState ||
                           info.choice == Choice::Diameter;
    if (needsByte && byte == nullptr) {
        return EditStart::Refused;
    }
    switch (info.choice) {
        case Choice::Level:
            FillLevels(request, row, info, model.ProcessCode(), *byte);
            break;
        case Choice::TwoState:
            FillTwoStates(request, row, info, *byte);
            break;
        case Choice::Diameter:
            FillDiameters(request, row, info, *byte);
            break;
        case Choice::MigProcess:
            FillMigProcesses(request, info, record, model.ProcessCode());
            break;
        case Choice::Material:
            // Material and gas return here and never reach the toggle check below.
            return FillMaterialList(request, model) ? EditStart::Open : EditStart::Refused;
        case Choice::Gas:
            return FillGasList(request, model) ? EditStart::Open : EditStart::Refused;
        case Choice::None:
        case Choice::Label:
        case Choice::TigProcess:
            return EditStart::Refused;
    }
    // The items must be filled by now, as their number decides. A level row with hi() = 2 has two
    // items in a TIG job and flips on a click, but has three in other jobs and opens the list.
    if (click && info.editor == EditorKind::Toggle && list.itemCount() == 2) {
        *byte = Flipped(info, row, *byte);
        return Toggled(model, rowIndex);
    }
    return EditStart::Open;
}

// Gas names are ASCII; other Windows-1252 letters compare as they are.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool IsNumberType(int type) {
    return TypeOf(type).editor == EditorKind::Spin;
}

bool DiameterFixedByMaterial(const JobRecord& record) {
    // The material's permission bits count only while the record has pulse data.
    return record[job::PulseDataFlags] != NoPulseData &&
           (record[job::MaterialPermissions] & permit::FixedDiameterMask) != 0;
}

std::vector<int> MigProcessChoices(const JobRecord& record) {
    // The list names only I-Puls, MIG/MAGm and MAG/CO2; the walk ends at the first permitted
    // process beyond them.
    constexpr int LastListedProcess = ProcessMagCo2;
    std::vector<int> choices;
    for (int process = 0; process <= ProcessQuillo; ++process) {
        if (IsTig(process) || !ProcessPermitted(process, record)) {
            continue;
        }
        // Skipped processes do not end the walk; only a permitted one past the last listed does.
        if (process > LastListedProcess) {
            break;
        }
        choices.push_back(process);
    }
    return choices;
}

bool IsJobGas(int process, const GasEntry& jobGas, const GasEntry& entry) {
    const std::string a = NameText(jobGas.name);
    const std::string b = NameText(entry.name);
    // The size test has to come first, since std::equal reads as many characters from b as a
    // holds.
    const bool sameName = a.size() == b.size() &&
                          std::equal(a.begin(), a.end(), b.begin(),
                                     [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
    return sameName && (IsTig(process) || jobGas.code == entry.code);
}

EditStart PrepareEdit(PanelModel& model, int row, CEditRequest& request,
                      const EditStartContext& context) {
    // The bounds are tested before RowState and Rows() use the index. A refusal here leaves the
    // request untouched, while later ones leave it partly filled.
    if (row < 0 || row >= model.RowCount() || (model.RowState(row) & RowStateEditable) == 0) {
        return EditStart::Refused;
    }
    const ParamRow cell = model.Rows()[static_cast<std::size_t>(row)];
    CommonFill(request, model, cell, context);
    const ParamTypeInfo& info = TypeOf(cell.type());
    switch (info.editor) {
        case EditorKind::Spin:
            FillNumber(request, model, cell, info, context.metricDisplay);
            return EditStart::Open;
        case EditorKind::Text:
            return FillText(request, model, cell) ? EditStart::Open : EditStart::Refused;
        case EditorKind::List:
        // Both kinds build a list; a Toggle type differs only when the edit began with a click.
        case EditorKind::Toggle:
            return PrepareList(request, model, row, cell, info, context.mouseButtonDown);
        case EditorKind::None:
            break;
    }
    return EditStart::Refused;
}

}  // namespace z9
