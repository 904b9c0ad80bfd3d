#include "core/model/panel_model.h"

#include <algorithm>
#include <cstring>

#include "core/model/derived_values.h"
#include "core/model/param_types.h"
#include "core/model/rules.h"

namespace z9 {

namespace {

constexpr std::uint8_t Bit(int n) {
    return static_cast<std::uint8_t>(1u << n);
}

// Phase cells of sequence mode 1 show "CV": never greyed out of step, never marked modified.
bool CvCellInSequence1(const ParamRow& row, const JobRecord& record) {
    return row.IsCvCell() && record[job::SequenceMode] == 1;
}

int StoredByte(const ParamRow& row, const JobRecord& record) {
    const std::optional<int> offset = StoredByteOffset(row);
    return offset ? record[static_cast<std::size_t>(*offset)] : 0;
}

}  // namespace

PanelModel::PanelModel()
    : record_(BlankRecord()), loaded_(BlankRecord()), snapshot_(BlankRecord()) {
    ResetRowStates();
}

// ---- Loading and copying out ----

void PanelModel::LoadRecord(JobRecord* record) {
    if (record != nullptr) {
        NormaliseOnLoad(*record);
    }
    ResetRowStates();
    if (record != nullptr && IsValidProcess((*record)[job::ProcessCode])) {
        record_ = *record;
        loaded_ = *record;
        process_ = record_[job::ProcessCode];
    } else {
        // The loaded copy stays as it was: a blank panel has no rows to mark anyway.
        record_ = BlankRecord();
        process_ = NoProcess;
    }
    SelectLayoutTable();
    RunRules(true);
}

bool PanelModel::CopyCurrentRecord(std::uint8_t* buffer, std::size_t length) const {
    if (buffer == nullptr || length < record_.size()) {
        return false;
    }
    std::memcpy(buffer, record_.data(), record_.size());
    return true;
}

// ---- Rows ----

void PanelModel::SelectLayoutTable() {
    const std::span<const ParamRow> table = SelectLayout(process_);
    const std::size_t count = std::min<std::size_t>(table.size(), MaxPanelRows);
    rows_.assign(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(count));
    laidOut_ = false;
}

// ---- Row state words ----

std::uint32_t PanelModel::RowState(int row) const {
    if (row < 0 || row >= MaxPanelRows) {
        return 0;
    }
    return states_[static_cast<std::size_t>(row)];
}

void PanelModel::SetRowState(int row, std::uint32_t word) {
    if (row >= 0 && row < MaxPanelRows) {
        states_[static_cast<std::size_t>(row)] = word;
    }
}

void PanelModel::ResetRowStates() {
    states_.fill(RowStateUnknown);
}

std::uint32_t PanelModel::ValueKey(const ParamRow& row) const {
    const std::uint8_t flags = record_[job::Flags175];
    switch (row.type()) {
        case PT_BIT:
            return (1u << (row.lo() & 15)) & static_cast<std::uint32_t>(StoredByte(row, record_));
        case PT_TEXT:
        case PT_LABEL:
        case PT_MATERIAL:
        case PT_GAS:
            // Texts carry no key; a text edit and a list application force the repaint.
            return row.lo() == 17 ? (flags & flags175::FixedIgnition) : 0u;
        case PT_VOLTAGE_CALC:
        case PT_CURRENT_CALC:
        case PT_BASE_CURRENT:
        case PT_BASE_TIME:
            return static_cast<std::uint32_t>(ComputedValue(row, record_, process_).value_or(0)) &
                   0xFF;
        case PT_CHAR_SLOPE:
            return StoredByte(row, record_) & 0xFFu;
        case PT_TIG_PROCESS:
            return static_cast<std::uint32_t>(process_);
        case PT_TIG_WIRE:
            return record_[job::WireDiameter] != 0 ? 1u : 0u;
        case PT_MIG_PROCESS:
            return static_cast<std::uint32_t>(std::min(process_ >= 3 ? process_ - 1 : process_, 5));
        case PT_CHAR_MODE:
            return flags & flags175::AutoCharSlope;
        default:
            return static_cast<std::uint32_t>(StoredByte(row, record_));
    }
}

bool PanelModel::UpdateRowState(int row) {
    if (row < 0 || row >= RowCount()) {
        return false;
    }
    const ParamRow& r = rows_[static_cast<std::size_t>(row)];
    std::uint32_t& stored = states_[static_cast<std::size_t>(row)];
    if (!CarriesValue(r.type())) {
        stored = 0;
        return false;
    }
    std::uint32_t bits = 0;
    if (IsVisible(row)) {
        if (IsGreyed(row)) {
            bits = RowStateShown | RowStateGreyed;
        } else if (IsEditable(row)) {
            bits = RowStateShown | RowStateEditable;
        } else {
            bits = RowStateShown;
        }
        if ((bits & RowStateEditable) != 0 && Differs(row, loaded_)) {
            bits |= RowStateModified;
        }
    }
    const std::uint32_t word = (ValueKey(r) & RowStateKeyMask) | bits;
    if (word == stored) {
        return false;
    }
    stored = word;
    return true;
}

std::vector<int> PanelModel::UpdateRowStates() {
    std::vector<int> changed;
    for (int row = 0; row < RowCount(); ++row) {
        if (UpdateRowState(row)) {
            changed.push_back(row);
        }
    }
    return changed;
}

bool PanelModel::PhaseInUse(int phase) const {
    if (IsMig(process_) && record_[job::EndCrater] != 0 && phase == PhaseCount) {
        return true;
    }
    if (phase >= 3 && phase <= PhaseCount) {
        return (record_[job::PhaseEnable] & Bit(phase - 1)) != 0;
    }
    return phase == 1 || phase == 2;
}

// Does the material supply pulse data for the model's process?
bool PanelModel::HasPulseData() const {
    return PulseDataFor(record_, process_);
}

bool PanelModel::IsVisible(int row) const {
    if (row < 0 || row >= RowCount()) {
        return false;
    }
    const ParamRow& r = rows_[static_cast<std::size_t>(row)];
    const JobRecord& rec = record_;
    const bool migEndCrater = IsMig(process_) && rec[job::EndCrater] != 0;

    if (r.HasFlag(RowColdWireOnly) && rec[job::WireDiameter] == 0) {
        return false;
    }
    if (r.HasFlag(RowP7Header)) {
        const int c = r.lo() & 15;
        if (migEndCrater && c == 6) {
            return true;
        }
        const int v = StoredByte(r, rec);
        if (c != 0 && (v & (1 << (c - 1))) == 0) {
            return false;
        }
    }
    if (r.HasFlag(RowStaysShown)) {
        return true;
    }
    if (r.HasFlag(RowExpert) && rec[job::UserLevel] == 0) {
        return false;
    }
    if (r.HasFlag(RowPulseDataOnly) && !HasPulseData()) {
        return false;
    }
    if (r.HasFlag(RowDurationBySequence)) {
        if (migEndCrater && r.phase() == PhaseCount) {
            return true;
        }
        if (rec[job::SequenceMode] == 2) {
            return false;
        }
    }
    const bool secondFeed = (rec[job::Flags175] & flags175::SecondWireFeed) != 0;
    if (r.HasFlag(RowSecondFeedOnly) && !secondFeed) {
        return false;
    }
    if (r.HasFlag(RowHiddenWithSecondFeed) && secondFeed) {
        return false;
    }
    if (r.HasFlag(RowMotorMonitored)) {
        const int m = rec[job::MotorMonitoring] & 0x7E;
        const int p = r.phase();
        if ((p != 0 && (m & (1 << (p - 1))) == 0) || (p == 0 && m == 0)) {
            return false;
        }
    }
    const int p = r.phase();
    return p == 0 || PhaseInUse(p);
}

bool PanelModel::IsGreyed(int row) const {
    if (row < 0 || row >= RowCount()) {
        return false;
    }
    const ParamRow& r = rows_[static_cast<std::size_t>(row)];
    const JobRecord& rec = record_;
    const bool migEndCrater = IsMig(process_) && rec[job::EndCrater] != 0;

    if (r.HasFlag(RowExpert) && rec[job::UserLevel] == 0) {
        return true;
    }
    if (CvCellInSequence1(r, rec)) {
        return true;
    }
    const bool secondFeed = (rec[job::Flags175] & flags175::SecondWireFeed) != 0;
    if ((r.HasFlag(RowSecondFeedOnly) && !secondFeed) ||
        (r.HasFlag(RowHiddenWithSecondFeed) && secondFeed)) {
        return true;
    }
    if (r.HasFlag(RowGreyedByFixedDiameter) && rec[job::PulseDataFlags] != NoPulseData &&
        (rec[job::MaterialPermissions] & permit::FixedDiameterMask) != 0) {
        return true;
    }
    if (r.HasFlag(RowP7Header)) {
        const int c = r.lo() & 15;
        const int v = StoredByte(r, rec);
        if ((v & (1 << c)) != 0) {
            if (migEndCrater && c == 5) {
                return false;
            }
            return (v & (1 << (c + 1))) != 0;
        }
        // A header on bit 0 has no lower phase: nothing to grey it by.
        return c > 0 && (v & (1 << (c - 1))) == 0;
    }
    if (r.HasFlag(RowDurationBySequence) && rec[job::SequenceMode] == 3) {
        const int p = r.phase();
        if (migEndCrater && p == PhaseCount) {
            return false;
        }
        if (p > 1) {
            return (rec[job::PhaseMask63] & Bit(p - 1)) != 0;
        }
    }
    return false;
}

bool PanelModel::IsEditable(int row) {
    if (row < 0 || row >= RowCount()) {
        return false;
    }
    ParamRow& r = rows_[static_cast<std::size_t>(row)];
    switch (r.type()) {
        case PT_CHAR_SLOPE:
            if ((record_[job::Flags175] & flags175::AutoCharSlope) != 0) {
                return false;
            }
            break;
        case PT_BASE_CURRENT:
        case PT_BASE_TIME:
            // With pulse data the base values are computed; only their corrections are edited.
            r.d8 = HasPulseData() ? (r.d8 & ~RowEditable) : (r.d8 | RowEditable);
            break;
        case PT_BASE_CURRENT_CORR:
        case PT_BASE_TIME_CORR:
            r.d8 = HasPulseData() ? (r.d8 | RowEditable) : (r.d8 & ~RowEditable);
            break;
        default:
            break;
    }
    return r.HasFlag(RowEditable);
}

bool PanelModel::Differs(int row, const JobRecord& other) const {
    if (row < 0 || row >= RowCount()) {
        return false;
    }
    const ParamRow& r = rows_[static_cast<std::size_t>(row)];
    if (CvCellInSequence1(r, record_)) {
        return false;
    }
    const auto bitOf = [](const JobRecord& rec, int offset, std::uint8_t mask) {
        return (rec[static_cast<std::size_t>(offset)] & mask) != 0;
    };
    switch (r.type()) {
        case PT_BIT: {
            const int mask = 1 << (r.lo() & 15);
            return (StoredByte(r, record_) & mask) != (StoredByte(r, other) & mask);
        }
        case PT_TEXT:
        case PT_MATERIAL:
        case PT_GAS: {
            const int offset = r.off();
            const int length = std::min(r.hi(), JobRecordSize - offset);
            if (offset < 0 || offset >= JobRecordSize || length <= 0) {
                return false;
            }
            return ReadFixedText(record_, offset, length) != ReadFixedText(other, offset, length);
        }
        case PT_VOLTAGE_CALC:
        case PT_CURRENT_CALC:
        case PT_BASE_CURRENT:
        case PT_BASE_TIME:
            return ComputedValue(r, record_, process_) != ComputedValue(r, other, process_);
        case PT_LABEL:
            return r.lo() == 17 && bitOf(record_, job::Flags175, flags175::FixedIgnition) !=
                                       bitOf(other, job::Flags175, flags175::FixedIgnition);
        case PT_TIG_PROCESS:
        case PT_MIG_PROCESS:
            return record_[job::ProcessCode] != other[job::ProcessCode];
        case PT_TIG_WIRE:
            return (record_[job::WireDiameter] == 0) != (other[job::WireDiameter] == 0);
        case PT_CHAR_MODE:
            return bitOf(record_, job::Flags175, flags175::AutoCharSlope) !=
                   bitOf(other, job::Flags175, flags175::AutoCharSlope);
        default:
            // Type 17 reads byte 167 + lo through its byte source, like every other byte.
            return StoredByte(r, record_) != StoredByte(r, other);
    }
}

// ---- Changes ----

bool PanelModel::ApplyMaterialEntry(const MaterialEntry& entry, int position) {
    if (process_ == NoProcess || !ApplyMaterial(record_, entry, position)) {
        return false;
    }
    ResetRowStates();
    RunRules(true);
    NotifyDataChanged();
    return true;
}

bool PanelModel::ApplyGasEntry(const GasEntry& entry) {
    if (process_ == NoProcess || !ApplyGas(record_, entry)) {
        return false;
    }
    ResetRowStates();
    RunRules(true);
    NotifyDataChanged();
    return true;
}

void PanelModel::AfterRowEdit(int row) {
    if (row >= 0 && row < RowCount()) {
        ApplyByteRule(record_, process_, rows_[static_cast<std::size_t>(row)].off());
    }
    RunRules(true);
}

void PanelModel::RunRules(bool repaint) {
    const std::size_t count = std::min<std::size_t>(rows_.size(), states_.size());
    ::z9::RunRules(record_, process_, std::span<const ParamRow>(rows_.data(), count),
                   std::span<const std::uint32_t>(states_.data(), count));
    if (repaint) {
        RepaintChangedRows();
    }
}

bool PanelModel::ChangeProcess(int process) {
    if (process_ == NoProcess || !IsValidProcess(process) || process == process_) {
        return false;
    }
    const RecordMaterial material = MaterialFromRecord(record_);
    process_ = process;
    record_[job::ProcessCode] = static_cast<std::uint8_t>(process);
    WriteTigVariant(record_, process);
    // A material the new process cannot take keeps its bytes; the rules then trim its pulse
    // data to what the permissions allow.
    ApplyMaterial(record_, material.entry, material.position);
    ResetRowStates();
    SelectLayoutTable();
    if (observer_ != nullptr) {
        observer_->OnLayoutChanged();
    }
    return true;
}

void PanelModel::RepaintChangedRows() {
    const std::vector<int> changed = UpdateRowStates();
    if (observer_ != nullptr) {
        observer_->OnRowsChanged(changed);
    }
}

void PanelModel::NotifyDataChanged() {
    if (observer_ != nullptr) {
        observer_->OnDataChanged();
    }
}

// ---- Edit snapshot ----

void PanelModel::TakeEditSnapshot() {
    snapshot_ = record_;
}

void PanelModel::RestoreEditSnapshot() {
    record_ = snapshot_;
    RepaintChangedRows();
}

// ---- List copies ----

std::vector<MaterialEntry>* PanelModel::MaterialListCopy() {
    return materialCopy_ ? &*materialCopy_ : nullptr;
}

const std::vector<MaterialEntry>* PanelModel::MaterialListCopy() const {
    return materialCopy_ ? &*materialCopy_ : nullptr;
}

std::vector<MaterialEntry>& PanelModel::NewMaterialListCopy(std::span<const MaterialEntry> source) {
    materialCopy_.emplace(source.begin(), source.end());
    return *materialCopy_;
}

std::vector<MaterialEntry>& PanelModel::NewMaterialListCopy() {
    return NewMaterialListCopy(Lists().materials);
}

void PanelModel::FreeMaterialListCopy() {
    materialCopy_.reset();
}

std::vector<GasEntry>* PanelModel::GasListCopy() {
    return gasCopy_ ? &*gasCopy_ : nullptr;
}

const std::vector<GasEntry>* PanelModel::GasListCopy() const {
    return gasCopy_ ? &*gasCopy_ : nullptr;
}

std::vector<GasEntry>& PanelModel::NewGasListCopy(std::span<const GasEntry> source) {
    gasCopy_.emplace(source.begin(), source.end());
    return *gasCopy_;
}

std::vector<GasEntry>& PanelModel::NewGasListCopy() {
    return NewGasListCopy(Lists().gases);
}

void PanelModel::FreeGasListCopy() {
    gasCopy_.reset();
}

}  // namespace z9
