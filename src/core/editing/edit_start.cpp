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

// Row `lo` bits of the text, material and gas cells.
constexpr int LoHighlight = 0x1;
constexpr int LoPanelFont = 0x2;  // clear: the fixed-pitch second font
// Row `lo` bit of a PT_BIT cell.
constexpr int LoBitHighlight = 0x10;
constexpr int BitNumberMask = 0x0F;

// The stored base-current byte of phase p is a correction around 125 with pulse data and the
// plain value without; these stored values span the editor's range.
constexpr int BaseCurrentStoredMin = 0;
constexpr int BaseTimeStoredMin = 10;
constexpr int StoredMax = 255;

std::string Text(int id) {
    if (id < 0 || id > 0xFFFF) {
        return {};
    }
    return LoadText(static_cast<TextId>(id));
}

void UseHighlight(CEditRequest& request) {
    request.textColor = EditHighlightTextColour;
    request.backColor = EditHighlightBackColour;
}

// Text, material and gas cells: colours and font from the row's `lo`.
void UseTextLook(CEditRequest& request, const ParamRow& row) {
    if ((row.lo() & LoHighlight) != 0) {
        UseHighlight(request);
    }
    if ((row.lo() & LoPanelFont) == 0) {
        request.font = PanelFont::Second;
    }
}

void CommonFill(CEditRequest& request, const PanelModel& model, const ParamRow& row,
                const EditStartContext& context) {
    request = CEditRequest{};
    request.style = NumberStyle;
    request.format = EF_NUMBER | EF_SCALED;
    request.kind = EK_SPINEDIT;
    request.validMask = CommonValidMask;
    request.decimals = 0;
    request.textColor = EditTextColour;
    request.backColor = EditBackColour;
    request.font = PanelFont::Normal;
    const PixelRect cell = RowRect(row);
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
    const int phase = row.lo();

    if (info.fixedLimits) {
        request.rawMin = info.fixedLimits->lo;
        request.rawRange = info.fixedLimits->hi - info.fixedLimits->lo;
    }
    if (info.byte == ValueByte::PhaseLo) {
        const int offset = info.byteBase + row.lo();
        if (offset >= 0 && offset < JobRecordSize) {
            request.raw = record[static_cast<std::size_t>(offset)];
        }
    }
    if (row.type() == PT_BASE_CURRENT) {
        request.rawMin = BaseCurrent(phase, record, process, BaseCurrentStoredMin);
        request.rawRange = BaseCurrent(phase, record, process, StoredMax) - request.rawMin;
        request.raw = BaseCurrent(phase, record, process);
    } else if (row.type() == PT_BASE_TIME) {
        request.rawMin = BaseTime(phase, record, process, BaseTimeStoredMin);
        request.rawRange = BaseTime(phase, record, process, StoredMax) - request.rawMin;
        request.raw = BaseTime(phase, record, process);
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
    // Values around 125 are signed; the characteristic slope field takes a sign as well.
    if (info.offset != 0 || row.type() == PT_CHAR_SLOPE) {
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
    UseTextLook(request, row);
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

bool FillMaterialList(CEditRequest& request, PanelModel& model, const ParamRow& row) {
    UseTextLook(request, row);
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

bool FillGasList(CEditRequest& request, PanelModel& model, const ParamRow& row) {
    UseTextLook(request, row);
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

EditStart PrepareList(CEditRequest& request, PanelModel& model, int rowIndex, const ParamRow& row,
                      const ParamTypeInfo& info, bool click) {
    StartList(request);
    JobRecord& record = model.Record();
    const int process = model.ProcessCode();
    const int off = row.off();
    const bool byteInRecord = off >= 0 && off < JobRecordSize;
    std::uint8_t* byte = byteInRecord ? &record[static_cast<std::size_t>(off)] : nullptr;

    switch (row.type()) {
        case PT_USER_LEVEL: {
            if (byte == nullptr) {
                return EditStart::Refused;
            }
            // TIG jobs offer one level less.
            const int count = IsTig(process) ? row.hi() : row.hi() + 1;
            for (int i = 0; i < count; ++i) {
                request.items.push_back(Text(info.firstText + i));
            }
            request.selection = *byte;
            if (click && count == 2) {
                *byte = static_cast<std::uint8_t>(*byte == row.lo() ? row.lo() + 1 : row.lo());
                return Toggled(model, rowIndex);
            }
            return EditStart::Open;
        }
        case PT_BIT: {
            if (byte == nullptr) {
                return EditStart::Refused;
            }
            const int bit = row.lo() & BitNumberMask;
            // Bits 8..15 address nothing in the byte.
            const auto mask = static_cast<std::uint8_t>((1u << bit) & 0xFF);
            request.items.push_back(Text(info.clearText + row.hi()));
            request.items.push_back(Text(info.setText + row.hi()));
            request.selection = (*byte & mask) != 0 ? 1 : 0;
            if ((row.lo() & LoBitHighlight) != 0) {
                UseHighlight(request);
            }
            if (click) {
                *byte ^= mask;
                return Toggled(model, rowIndex);
            }
            return EditStart::Open;
        }
        case PT_WIRE_DIAMETER: {
            if (byte == nullptr || DiameterFixedByMaterial(record)) {
                return EditStart::Refused;
            }
            const std::string current = FormatFixed(*byte, 1);
            request.selection = 0;
            for (int i = row.lo(); i <= row.hi(); ++i) {
                request.items.push_back(Text(info.firstText + i));
                if (request.items.back() == current) {
                    request.selection = request.itemCount() - 1;
                }
            }
            return EditStart::Open;
        }
        case PT_TIG_WIRE: {
            if (DiameterFixedByMaterial(record)) {
                return EditStart::Refused;
            }
            std::uint8_t& diameter = record[job::WireDiameter];
            request.items.push_back(Text(info.setText));    // "Wire feed"
            request.items.push_back(Text(info.clearText));  // "no wire"
            request.selection = diameter != 0 ? 0 : 1;
            if (click) {
                diameter = diameter != 0 ? 0 : TigWireOnDiameter;
                return Toggled(model, rowIndex);
            }
            return EditStart::Open;
        }
        case PT_CHAR_MODE: {
            std::uint8_t& flags = record[job::Flags175];
            request.items.push_back(Text(info.setText));    // "Char. (Auto)"
            request.items.push_back(Text(info.clearText));  // "Char. (Manual)"
            request.selection = (flags & flags175::AutoCharSlope) != 0 ? 0 : 1;
            if (click) {
                flags ^= flags175::AutoCharSlope;
                return Toggled(model, rowIndex);
            }
            return EditStart::Open;
        }
        case PT_MIG_PROCESS: {
            // A process the list does not offer (U-Puls) selects nothing, so that closing the
            // list without a choice cannot switch the process.
            request.selection = -1;
            for (const int choice : MigProcessChoices(record)) {
                request.items.push_back(Text(info.firstText + choice));
                if (choice == process) {
                    request.selection = request.itemCount() - 1;
                }
            }
            return EditStart::Open;
        }
        case PT_MATERIAL:
            return FillMaterialList(request, model, row) ? EditStart::Open : EditStart::Refused;
        case PT_GAS:
            return FillGasList(request, model, row) ? EditStart::Open : EditStart::Refused;
        default:
            return EditStart::Refused;
    }
}

bool IsListType(int type) {
    switch (type) {
        case PT_USER_LEVEL:
        case PT_BIT:
        case PT_WIRE_DIAMETER:
        case PT_MATERIAL:
        case PT_GAS:
        case PT_TIG_WIRE:
        case PT_MIG_PROCESS:
        case PT_CHAR_MODE:
            return true;
        default:
            return false;
    }
}

// Gas names are ASCII; other Windows-1252 letters compare as they are.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool IsNumberType(int type) {
    switch (type) {
        case PT_INTEGER:
        case PT_CURRENT_2A:
        case PT_CURRENT_4A:
        case PT_VOLTAGE:
        case PT_TENTHS:
        case PT_HUNDREDTHS:
        case PT_HUNDREDTHS_B:
        case PT_VOLT_CORRECTION:
        case PT_STEP_04:
        case PT_CHAR_SLOPE:
        case PT_WIRE_SPEED:
        case PT_BASE_CURRENT:
        case PT_BASE_TIME:
        case PT_BASE_CURRENT_CORR:
        case PT_BASE_TIME_CORR:
            return true;
        default:
            return false;
    }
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
    const ParamTypeInfo* info = FindParamType(cell.type());
    if (info == nullptr) {
        return EditStart::Refused;
    }
    if (IsNumberType(cell.type())) {
        FillNumber(request, model, cell, *info, context.metricDisplay);
        return EditStart::Open;
    }
    if (cell.type() == PT_TEXT) {
        return FillText(request, model, cell) ? EditStart::Open : EditStart::Refused;
    }
    if (IsListType(cell.type())) {
        return PrepareList(request, model, row, cell, *info, context.mouseButtonDown);
    }
    return EditStart::Refused;
}

}  // namespace z9
