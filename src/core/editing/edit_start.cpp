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

constexpr std::uint32_t CommonValidMask =
    ERM_TEXTCOLOR | ERM_BACKCOLOR | ERM_FONT | ERM_FORMAT | ERM_VALUE | ERM_RECT;
constexpr std::uint32_t NumberStyle =
    editstyle::Child | editstyle::Visible | editstyle::RightAligned;
constexpr std::uint32_t TextStyle = editstyle::Child | editstyle::Visible;
constexpr std::uint32_t ListStyle = editstyle::Child | editstyle::Visible | editstyle::Border |
                                    editstyle::VScroll | editstyle::HasStrings |
                                    editstyle::DropDownList;

// The stored byte of a computed cell is a correction around 125 with pulse data and the plain
// value without; stored values from the type's lowest up to this span the editor's range.
constexpr int StoredMax = 255;

std::string Text(int id) {
    if (id < 0 || id > 0xFFFF) {
        return {};
    }
    return LoadText(static_cast<TextId>(id));
}

void CommonFill(CEditRequest& request, const PanelModel& model, const ParamRow& row,
                const EditStartContext& context) {
    request = CEditRequest{};
    request.style = NumberStyle;
    request.format = EF_NUMBER | EF_SCALED;
    request.kind = EK_SPINEDIT;
    request.validMask = CommonValidMask;
    request.decimals = 0;
    // The editor looks like the cell it covers: inverted where the cell is, in the cell's font.
    const RowLook look = RowLookOf(row);
    request.textColor = look.inverse ? EditHighlightTextColour : EditTextColour;
    request.backColor = look.inverse ? EditHighlightBackColour : EditBackColour;
    request.font = look.font;
    const PixelRect& cell = context.cell;
    // One pixel wider on both sides, so the field's frame does not cover the cell's text.
    request.rect = {cell.left + context.originX - 1, cell.top + context.originY,
                    cell.right + context.originX + 1, cell.bottom + context.originY};
    request.rawMin = row.lo();
    request.rawRange = row.hi() - row.lo();
    if (row.off() >= 0 && row.off() < JobRecordSize) {
        request.raw = model.Record()[static_cast<std::size_t>(row.off())];
    }
}

// Range, scale and value of a number cell: the scale, offset and fixed limits come from the
// type's table entry, so the editor shows exactly what the cell shows.
void FillNumber(CEditRequest& request, const PanelModel& model, const ParamRow& row,
                const ParamTypeInfo& info, bool metricDisplay) {
    const JobRecord& record = model.Record();
    const int process = model.ProcessCode();

    if (info.fixedLimits) {
        request.rawMin = info.fixedLimits->lo;
        request.rawRange = info.fixedLimits->hi - info.fixedLimits->lo;
    }
    if (const std::optional<int> offset = StoredByteOffset(row)) {
        request.raw = record[static_cast<std::size_t>(*offset)];
    }
    if (info.shape == ValueShape::Computed) {
        // The editor steps through the derived value the stored byte gives.
        request.rawMin = ComputedValue(row, record, process, info.storedMin).value_or(0);
        request.rawRange =
            ComputedValue(row, record, process, StoredMax).value_or(0) - request.rawMin;
        request.raw = ComputedValue(row, record, process).value_or(0);
    }

    const ValueScale& scale = info.ScaleFor(metricDisplay);
    if (scale.decimals == 0) {
        request.step = scale.num / scale.den;
        request.base = (request.rawMin - info.offset) * request.step;
    } else {
        // In double precision, then stored in the editor's single precision.
        const double step = static_cast<double>(scale.num) / scale.den;
        request.decimalStep = static_cast<float>(step);
        request.decimalBase = static_cast<float>((request.rawMin - info.offset) * step);
        request.decimals = scale.decimals;
        request.format |= EF_DECIMAL;
    }
    if (info.signedInput) {
        request.format |= EF_SIGNED;
    }
}

bool FillText(CEditRequest& request, const PanelModel& model, const ParamRow& row) {
    const int offset = row.off();
    const int length = row.hi();
    if (offset < 0 || length < 0 || offset + length > JobRecordSize) {
        return false;
    }
    request.kind = EK_EDIT;
    request.style = TextStyle;
    request.format = EditClassText;
    request.maxLength = length;
    request.text = Cp1252ToUtf8(ReadFixedText(model.Record(), offset, length));
    return true;
}

void StartList(CEditRequest& request) {
    request.kind = EK_LIST;
    request.style = ListStyle;
    request.validMask &= ~ERM_FORMAT;
}

// After a click toggle: the row's byte rule and the rules, then the owner hears of it.
EditStart Toggled(PanelModel& model, int row) {
    model.AfterRowEdit(row);
    model.NotifyDataChanged();
    return EditStart::Toggled;
}

bool FillMaterialList(CEditRequest& request, PanelModel& model) {
    model.FreeMaterialListCopy();
    if (Lists().materials.empty()) {
        return false;
    }
    std::vector<MaterialEntry>& copy = model.NewMaterialListCopy();
    const JobRecord& record = model.Record();
    std::erase_if(
        copy, [&record](const MaterialEntry& entry) { return !MaterialApplicable(record, entry); });

    const RecordMaterial own = MaterialFromRecord(record);
    const std::string ownName =
        own.position != NoMaterialIndex ? Cp1252ToUtf8(NameText(own.entry.name)) : std::string();
    request.selection = -1;
    for (std::size_t i = 0; i < copy.size(); ++i) {
        request.items.push_back(Cp1252ToUtf8(NameText(copy[i].name)));
        if (MatchMaterial(model.ProcessCode(), own.entry, copy[i]) == MatchFull) {
            request.selection = static_cast<std::int32_t>(i);
        }
    }
    if (request.selection < 0) {
        // The job's own material, marked: the list holds it under another name or not at all.
        copy.push_back(own.entry);
        request.items.push_back(ownName + "*");
        request.selection = request.itemCount() - 1;
    }
    return true;
}

bool FillGasList(CEditRequest& request, PanelModel& model) {
    model.FreeGasListCopy();
    if (Lists().gases.empty()) {
        return false;
    }
    std::vector<GasEntry>& copy = model.NewGasListCopy();
    const GasEntry jobGas =
        GasFromRecord(model.Record()).value_or(GasEntry{MakeName(""), NoGasCode});

    request.selection = -1;
    for (std::size_t i = 0; i < copy.size(); ++i) {
        request.items.push_back(Cp1252ToUtf8(NameText(copy[i].name)));
        if (IsJobGas(model.ProcessCode(), jobGas, copy[i])) {
            request.selection = static_cast<std::int32_t>(i);
        }
    }
    if (request.selection < 0) {
        copy.push_back(jobGas);
        request.items.push_back(Cp1252ToUtf8(NameText(jobGas.name)));
        request.selection = request.itemCount() - 1;
    }
    return true;
}

void FillLevels(CEditRequest& request, const ParamRow& row, const ParamTypeInfo& info, int process,
                std::uint8_t byte) {
    // TIG jobs offer one level less.
    const int count = IsTig(process) ? row.hi() : row.hi() + 1;
    for (int i = 0; i < count; ++i) {
        request.items.push_back(Text(info.firstText + i));
    }
    request.selection = byte;
}

void FillTwoStates(CEditRequest& request, const ParamRow& row, const ParamTypeInfo& info,
                   std::uint8_t byte) {
    const int shift = info.textsByRowHi ? row.hi() : 0;
    const std::string clear = Text(info.clearText + shift);
    const std::string set = Text(info.setText + shift);
    request.items.push_back(info.setFirst ? set : clear);
    request.items.push_back(info.setFirst ? clear : set);
    request.selection = StateSet(info, row, byte) == info.setFirst ? 0 : 1;
}

void FillDiameters(CEditRequest& request, const ParamRow& row, const ParamTypeInfo& info,
                   std::uint8_t byte) {
    const std::string current = FormatFixed(byte, 1);
    request.selection = 0;
    for (int i = row.lo(); i <= row.hi(); ++i) {
        request.items.push_back(Text(info.firstText + i));
        if (request.items.back() == current) {
            request.selection = request.itemCount() - 1;
        }
    }
}

void FillMigProcesses(CEditRequest& request, const ParamTypeInfo& info, const JobRecord& record,
                      int process) {
    // A process the list does not offer (U-Puls) selects nothing, so that closing the list
    // without a choice cannot switch the process.
    request.selection = -1;
    for (const int choice : MigProcessChoices(record)) {
        request.items.push_back(Text(info.firstText + choice));
        if (choice == process) {
            request.selection = request.itemCount() - 1;
        }
    }
}

// The value a click on a toggle of two items gives: the other level, the other state.
std::uint8_t Flipped(const ParamTypeInfo& info, const ParamRow& row, std::uint8_t byte) {
    if (info.choice == Choice::Level) {
        return static_cast<std::uint8_t>(byte == row.lo() ? row.lo() + 1 : row.lo());
    }
    return WithState(info, row, byte, !StateSet(info, row, byte));
}

EditStart PrepareList(CEditRequest& request, PanelModel& model, int rowIndex, const ParamRow& row,
                      const ParamTypeInfo& info, bool click) {
    StartList(request);
    JobRecord& record = model.Record();
    if (info.fixedByMaterial && DiameterFixedByMaterial(record)) {
        return EditStart::Refused;
    }
    const std::optional<int> offset = StoredByteOffset(row);
    std::uint8_t* byte = offset ? &record[static_cast<std::size_t>(*offset)] : nullptr;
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
            return FillMaterialList(request, model) ? EditStart::Open : EditStart::Refused;
        case Choice::Gas:
            return FillGasList(request, model) ? EditStart::Open : EditStart::Refused;
        case Choice::None:
        case Choice::Label:
        case Choice::TigProcess:
            return EditStart::Refused;
    }
    if (click && info.editor == EditorKind::Toggle && request.itemCount() == 2) {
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
    const bool sameName = a.size() == b.size() &&
                          std::equal(a.begin(), a.end(), b.begin(),
                                     [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
    return sameName && (IsTig(process) || jobGas.code == entry.code);
}

EditValue EditValueOf(const CEditRequest& request) {
    EditValue value;
    value.isNumber = (request.format & EditValueClassMask) == EF_NUMBER;
    value.isDecimal = (request.format & EF_DECIMAL) != 0;
    value.isSigned = (request.format & EF_SIGNED) != 0;
    value.base = request.base;
    value.step = request.step;
    value.decimalBase = request.decimalBase;
    value.decimalStep = request.decimalStep;
    value.decimals = request.decimals;
    value.rawMin = request.rawMin;
    value.rawRange = request.rawRange;
    value.raw = request.raw;
    value.maxLength = request.maxLength;
    value.text = request.text;
    return value;
}

EditStart PrepareEdit(PanelModel& model, int row, CEditRequest& request,
                      const EditStartContext& context) {
    if (row < 0 || row >= model.RowCount() || (model.RowState(row) & RowStateEditable) == 0) {
        return EditStart::Refused;
    }
    // Cancelling brings this back, including whatever the editor applies live.
    model.TakeEditSnapshot();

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
        case EditorKind::Toggle:
            return PrepareList(request, model, row, cell, info, context.mouseButtonDown);
        case EditorKind::None:
            break;
    }
    return EditStart::Refused;
}

}  // namespace z9
