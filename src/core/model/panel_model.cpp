/*
 * Holds one job record together with the layout rows of its process and reduces each row to a
 * single state word: a value key plus shown, greyed, editable and modified bits. Loading
 * normalises the record, selects the rows for its process and runs the rules. The repaint pass
 * then recomputes the words and reports the rows whose word changed to the observer. Row words are
 * stored by index, not by table, so they are reset whenever the table may change. The modified bit
 * compares the record with the copy kept from loading, or with a reference record while one is
 * set.
 */
#include "core/model/panel_model.h"

#include <algorithm>
#include <cstring>

#include "core/model/derived_values.h"
#include "core/model/param_types.h"
#include "core/model/rules.h"

namespace z9 {

namespace {

// Takes n from 0 to 7; a higher bit is lost in the narrowing to a byte and gives 0.
constexpr std::uint8_t Bit(int n) {
    return static_cast<std::uint8_t>(1u << n);
}

// Phase cells of sequence mode 1 show "CV": never greyed out of step, never marked modified.
bool CvCellInSequence1(const ParamRow& row, const JobRecord& record) {
    return row.IsCvCell() && record[job::SequenceMode] == 1;
}

// A row without a stored byte reads as 0, so its key stays constant and it compares equal between
// any two records.
int StoredByte(const ParamRow& row, const JobRecord& record) {
    const std::optional<int> offset = StoredByteOffset(row);
    return offset ? record[static_cast<std::size_t>(*offset)] : 0;
}

// The one value a label (or text) cell depends on: the ignition-pulse label reads another text
// while the ignition is fixed.
std::uint32_t IgnitionKey(const ParamRow& row, const JobRecord& record) {
    return row.lo() == IgnitionPulseLabel ? (record[job::Flags175] & flags175::FixedIgnition) : 0u;
}

}  // namespace

// No layout table is selected here; that happens in the first load, even when it is given null.
PanelModel::PanelModel() : record_(BlankRecord()), loaded_(BlankRecord()) {
    ResetRowStates();
}

// ---- Loading and copying out ----

void PanelModel::LoadRecord(JobRecord* record) {
    // Also makes the record the baseline for modified marks.
    Load(record, true);
}

// Keeps the earlier baseline, so cells that differ from the record last read still count as
// modified.
void PanelModel::ReplaceRecord(JobRecord* record) {
    Load(record, false);
}

// The caller's record is normalised in place, even when its process code is then rejected. The
// process must be set before the table is selected, and the table before the rules run over its
// rows.
void PanelModel::Load(JobRecord* record, bool asRead) {
    if (record != nullptr) {
        NormaliseOnLoad(*record);
    }
    // Words left by the previous table could by chance equal those of the new rows at the same
    // index and suppress their repaint.
    ResetRowStates();
    if (record != nullptr && IsValidProcess((*record)[job::ProcessCode])) {
        record_ = *record;
        if (asRead) {
            loaded_ = *record;
        }
        process_ = record_[job::ProcessCode];
    } else {
        // The loaded copy stays as it was: a blank panel has no rows to mark anyway.
        record_ = BlankRecord();
        process_ = NoProcess;
    }
    SelectLayoutTable();
    RunRules(true);
}

// Copies the record as edited, not as loaded. On failure the buffer is untouched; in a longer
// buffer the bytes after the record are too.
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
    // The state words have MaxPanelRows slots, so rows past that number are dropped.
    const std::size_t count = std::min<std::size_t>(table.size(), MaxPanelRows);
    rows_.assign(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(count));
    // Kept apart from the row flags because IsEditable overwrites it for rows that depend on pulse
    // data.
    editable_.assign(rows_.size(), false);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        editable_[i] = rows_[i].HasFlag(RowEditable);
    }
    // Counts every selection, even when the same table is chosen again.
    ++tableGeneration_;
}

// ---- Row state words ----

std::uint32_t PanelModel::RowState(int row) const {
    // The limit is the number of slots, not of rows, so a slot beyond the current table can be
    // read as well.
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

// Computed and text rows are settled by shape first; only the rest go by choice. The key tells
// whether a cell must be drawn again, so it follows what the cell shows rather than the raw byte.
std::uint32_t PanelModel::ValueKey(const ParamRow& row) const {
    const ParamTypeInfo& info = TypeOf(row.type());
    switch (info.shape) {
        case ValueShape::Computed:
            // The whole value, as far as the word has room: a current that moves by 256 A must
            // still change the key, or its cell is not drawn again.
            return static_cast<std::uint32_t>(ComputedValue(row, record_, process_).value_or(0)) &
                   RowStateKeyMask;
        case ValueShape::Text:
            // Texts carry no key; a text edit and a list application force the repaint.
            return IgnitionKey(row, record_);
        default:
            break;
    }
    switch (info.choice) {
        case Choice::Label:
            return IgnitionKey(row, record_);
        case Choice::TwoState: {
            const int byte = StoredByte(row, record_);
            // With NonZero a byte going from 1 to 5 keeps key 1 and causes no repaint; otherwise
            // only the row's own bits count, not others in the same byte.
            return info.stateBits == StateBits::NonZero
                       ? (byte != 0 ? 1u : 0u)
                       : static_cast<std::uint32_t>(byte & StateMask(info, row));
        }
        case Choice::TigProcess:
            return static_cast<std::uint32_t>(process_);
        case Choice::MigProcess:
            return static_cast<std::uint32_t>(ProcessTextIndex(info, process_).value_or(0));
        default:
            return static_cast<std::uint32_t>(StoredByte(row, record_));
    }
}

// Returns true when the word changed. Rows that carry no value get word 0 and are never reported.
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
        // Grey wins over editable. IsEditable also refreshes the stored editable flag, so a hidden
        // or greyed row keeps the flag it had.
        if (IsGreyed(row)) {
            bits = RowStateShown | RowStateGreyed;
        } else if (IsEditable(row)) {
            bits = RowStateShown | RowStateEditable;
        } else {
            bits = RowStateShown;
        }
        // Against a reference every shown row is compared, greyed ones included; against the
        // loaded copy only editable rows are.
        if (reference_ ? Differs(row, *reference_)
                       : (bits & RowStateEditable) != 0 && Differs(row, loaded_)) {
            bits |= RowStateModified;
        }
    }
    // The key is masked so that it cannot spill into the state bits. A hidden row still carries
    // its key, so a change of its value is reported too.
    const std::uint32_t word = (ValueKey(r) & RowStateKeyMask) | bits;
    if (word == stored) {
        return false;
    }
    stored = word;
    return true;
}

// Visits every row and returns the changed ones in ascending order; a second call with nothing
// altered returns an empty list.
std::vector<int> PanelModel::UpdateRowStates() {
    std::vector<int> changed;
    for (int row = 0; row < RowCount(); ++row) {
        if (UpdateRowState(row)) {
            changed.push_back(row);
        }
    }
    return changed;
}

// Phases 1 and 2 are always in use. From 3 on, bit phase - 1 decides, so phase 3 tests 0x04. On a
// MIG process a non-zero end-crater byte puts the last phase in use whatever its bit says.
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

// The order of the tests matters: the cold-wire and header tests can hide any row, while
// RowStaysShown skips all that follow.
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
        // The low four bits of lo give the header's own bit c. It is shown when the bit below is
        // set: c = 3 needs 0x04. With c = 0 there is no such condition.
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
        // The end crater uses the last phase in any sequence mode, so its duration stays visible
        // even in mode 2.
        if (migEndCrater && r.phase() == PhaseCount) {
            return true;
        }
        if (rec[job::SequenceMode] == 2) {
            return false;
        }
    }
    const bool secondFeed = (rec[job::Flags175] & flags175::SecondWireFeed) != 0;
    // A placeholder carries both flags, so one of these two tests hides it whichever way the bit
    // stands.
    if (r.HasFlag(RowSecondFeedOnly) && !secondFeed) {
        return false;
    }
    if (r.HasFlag(RowHiddenWithSecondFeed) && secondFeed) {
        return false;
    }
    if (r.HasFlag(RowMotorMonitored)) {
        // Bits 0 and 7 are masked off. Phase 2 tests 0x02 and phase 7 tests 0x40, a phase 1 row
        // never passes, and a row without a phase needs at least one bit left.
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
    return GreyedBy(row) != GreyCause::None;
}

// The first matching cause is returned. Visibility is not checked here, so a hidden row can have a
// cause too; the expert and wire-feed causes reach the screen only on rows with RowStaysShown.
GreyCause PanelModel::GreyedBy(int row) const {
    if (row < 0 || row >= RowCount()) {
        return GreyCause::None;
    }
    const ParamRow& r = rows_[static_cast<std::size_t>(row)];
    const JobRecord& rec = record_;
    const bool migEndCrater = IsMig(process_) && rec[job::EndCrater] != 0;

    if (r.HasFlag(RowExpert) && rec[job::UserLevel] == 0) {
        return GreyCause::StandardUser;
    }
    if (CvCellInSequence1(r, rec)) {
        return GreyCause::SequenceMode;
    }
    const bool secondFeed = (rec[job::Flags175] & flags175::SecondWireFeed) != 0;
    if (r.HasFlag(RowSecondFeedOnly) && !secondFeed) {
        return GreyCause::SingleWire;
    }
    if (r.HasFlag(RowHiddenWithSecondFeed) && secondFeed) {
        return GreyCause::DoubleWire;
    }
    if (r.HasFlag(RowGreyedByFixedDiameter) && rec[job::PulseDataFlags] != NoPulseData &&
        (rec[job::MaterialPermissions] & permit::FixedDiameterMask) != 0) {
        return GreyCause::MaterialFixes;
    }
    if (r.HasFlag(RowP7Header)) {
        const int c = r.lo() & 15;
        const int v = StoredByte(r, rec);
        // Only the two ends of the run of phases can be toggled, so no gap can arise. With v =
        // 0x0C, header 2 is greyed because bit 3 is on, 3 can be switched off, 4 can be switched
        // on, and 5 is greyed because bit 4 is off.
        if ((v & (1 << c)) != 0) {
            // The bit above is the last phase, which the end crater governs, so it must not lock
            // this header.
            if (migEndCrater && c == 5) {
                return GreyCause::None;
            }
            return (v & (1 << (c + 1))) != 0 ? GreyCause::NextPhaseOn : GreyCause::None;
        }
        // A header on bit 0 has no lower phase: nothing to grey it by.
        return c > 0 && (v & (1 << (c - 1))) == 0 ? GreyCause::PreviousPhaseOff : GreyCause::None;
    }
    if (r.HasFlag(RowDurationBySequence) && rec[job::SequenceMode] == 3) {
        const int p = r.phase();
        if (migEndCrater && p == PhaseCount) {
            return GreyCause::None;
        }
        // Phase 2 tests bit 1 (0x02). Phase 1 and rows without a phase are never greyed here.
        if (p > 1 && (rec[job::PhaseMask63] & Bit(p - 1)) != 0) {
            return GreyCause::SequenceMode;
        }
    }
    return GreyCause::None;
}

// Not const: for types that depend on pulse data it stores its result, overriding the flag from
// the table.
bool PanelModel::IsEditable(int row) {
    if (row < 0 || row >= RowCount()) {
        return false;
    }
    const auto at = static_cast<std::size_t>(row);
    switch (TypeOf(rows_[at].type()).editableWhen) {
        case EditableWhen::Flag:
            break;
        case EditableWhen::ManualSlope:
            // Returns without touching the stored flag, so the table's setting applies again once
            // automatic slope is switched off.
            if ((record_[job::Flags175] & flags175::AutoCharSlope) != 0) {
                return false;
            }
            break;
        // With pulse data the base values are computed; only their corrections are edited.
        case EditableWhen::NoPulseData:
            editable_[at] = !HasPulseData();
            break;
        case EditableWhen::PulseData:
            editable_[at] = HasPulseData();
            break;
    }
    return editable_[at];
}

// Gives the flag as last stored, without evaluating the rule; for a manual-slope row it can be
// true while IsEditable returns false.
bool PanelModel::EditableFlag(int row) const {
    return row >= 0 && row < RowCount() && editable_[static_cast<std::size_t>(row)];
}

bool PanelModel::Differs(int row, const JobRecord& other) const {
    if (row < 0 || row >= RowCount()) {
        return false;
    }
    const ParamRow& r = rows_[static_cast<std::size_t>(row)];
    if (CvCellInSequence1(r, record_)) {
        return false;
    }
    const ParamTypeInfo& info = TypeOf(r.type());
    switch (info.shape) {
        case ValueShape::Text: {
            const int offset = r.off();
            // Clamps the text to the end of the record; a text that starts outside it or has no
            // length counts as equal.
            const int length = std::min(r.hi(), JobRecordSize - offset);
            if (offset < 0 || offset >= JobRecordSize || length <= 0) {
                return false;
            }
            return ReadFixedText(record_, offset, length) != ReadFixedText(other, offset, length);
        }
        case ValueShape::Computed:
            // Both sides are computed for the model's process, not the other record's. A missing
            // value differs from 0 here, although the two share one key.
            return ComputedValue(r, record_, process_) != ComputedValue(r, other, process_);
        default:
            break;
    }
    switch (info.choice) {
        case Choice::Label:
            return IgnitionKey(r, record_) != IgnitionKey(r, other);
        case Choice::TwoState:
            // Compares the states rather than the bytes, so a neighbouring flag in the same byte
            // does not mark this cell.
            return StateSet(info, r, static_cast<std::uint8_t>(StoredByte(r, record_))) !=
                   StateSet(info, r, static_cast<std::uint8_t>(StoredByte(r, other)));
        case Choice::TigProcess:
        case Choice::MigProcess:
            return record_[job::ProcessCode] != other[job::ProcessCode];
        default:
            // The characteristic slope reads byte 167 + lo through its byte source, like every
            // other byte.
            return StoredByte(r, record_) != StoredByte(r, other);
    }
}

// ---- Changes ----

bool PanelModel::ApplyMaterialEntry(const MaterialEntry& entry, int position) {
    // Without a process the record is not touched, because the second operand is then not
    // evaluated.
    return AfterEntry(process_ != NoProcess && ApplyMaterial(record_, entry, position));
}

bool PanelModel::ApplyGasEntry(const GasEntry& entry) {
    return AfterEntry(process_ != NoProcess && ApplyGas(record_, entry));
}

bool PanelModel::AfterEntry(bool applied) {
    if (!applied) {
        return false;
    }
    // Texts carry no key, so only a reset gets them repainted.
    ResetRowStates();
    RunRules(true);
    // Sent after the rules, so the observer finds the record already adjusted.
    NotifyDataChanged();
    return true;
}

// The rule for the row's own byte runs before the general rules. A row out of range skips it but
// still gets the general pass.
void PanelModel::AfterRowEdit(int row) {
    if (row >= 0 && row < RowCount()) {
        ApplyByteRule(record_, process_, rows_[static_cast<std::size_t>(row)].off());
    }
    RunRules(true);
}

void PanelModel::RunRules(bool repaint) {
    // Both spans get the same length, so each row the rules see has its state word.
    const std::size_t count = std::min<std::size_t>(rows_.size(), states_.size());
    ::z9::RunRules(record_, process_, std::span<const ParamRow>(rows_.data(), count),
                   std::span<const std::uint32_t>(states_.data(), count));
    if (repaint) {
        RepaintChangedRows();
    }
}

// Returns false and changes nothing without a current process, for an invalid code or for the same
// process. The loaded copy is kept, and the rules are left to a later RunRules call.
bool PanelModel::ChangeProcess(int process) {
    if (process_ == NoProcess || !IsValidProcess(process) || process == process_) {
        return false;
    }
    // Must be read before the process code and variant in the record are overwritten.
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

// The reference is copied, so the caller's record need not outlive the call. Null goes back to
// comparing with the loaded copy.
void PanelModel::SetReference(const JobRecord* reference) {
    if (reference != nullptr) {
        reference_ = *reference;
    } else {
        reference_.reset();
    }
    RepaintChangedRows();
}

// The words are updated even without an observer, and an observer is called even when the list is
// empty.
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

}  // namespace z9
