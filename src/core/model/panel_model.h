#pragma once

// The data half of the job panel: the record being shown, the copy of its process's layout
// table and one state word per row. The state words let the panel repaint only the rows whose
// look changed, and let navigation and editing find the editable rows. The model knows no
// window system: it reports job changes and repaint requests to an observer (in the desktop
// program, the main window's watch on the shown job).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/model/gas_material.h"
#include "core/model/job_record.h"
#include "core/model/layout_tables.h"

namespace z9 {

// A working copy of one of the process-wide lists, as a choice editor builds it; none until one
// is made.
template <typename Entry>
class ListCopy {
public:
    // nullptr while there is no copy.
    std::vector<Entry>* Get() { return copy_ ? &*copy_ : nullptr; }
    const std::vector<Entry>* Get() const { return copy_ ? &*copy_ : nullptr; }
    // Drops any old copy and makes a fresh one of `source`.
    std::vector<Entry>& Make(std::span<const Entry> source) {
        copy_.emplace(source.begin(), source.end());
        return *copy_;
    }
    void Free() { copy_.reset(); }

private:
    std::optional<std::vector<Entry>> copy_;
};

// The row array holds at most this many rows; the tables hold at most 118.
inline constexpr int MaxPanelRows = 512;

// Row state word: a value key in the low 24 bits and the state bits above.
inline constexpr std::uint32_t RowStateKeyMask = 0x00FFFFFF;
inline constexpr std::uint32_t RowStateShown = 0x01000000;
inline constexpr std::uint32_t RowStateEditable = 0x02000000;  // shown, not greyed, editable
inline constexpr std::uint32_t RowStateGreyed = 0x04000000;    // shown, drawn disabled
inline constexpr std::uint32_t RowStateModified = 0x10000000;  // editable and differs from load
// Not yet computed; equals no computed word, so the row counts as changed at the next update.
inline constexpr std::uint32_t RowStateUnknown = 0xFFFFFFFF;

// What the model tells its owner. Calls arrive synchronously from inside the model operation;
// a desktop front end queues its write-back from OnDataChanged, so that it runs once after the
// current handler has finished.
class PanelModelObserver {
public:
    virtual ~PanelModelObserver() = default;
    // The job changed (WM_SVDATACHANGED): the owner writes the changed bytes to the unit.
    virtual void OnDataChanged() = 0;
    // Repaint request. The model has already recomputed every row's state word; `rows` lists
    // the rows whose word changed, in table order (may be empty). A panel that is laid out
    // redraws these rows; one that is not laid out repaints the whole window instead.
    virtual void OnRowsChanged(std::span<const int> rows) = 0;
    // The layout table was replaced by an edit (process change): invalidate and erase the whole
    // panel window; the next paint lays it out anew.
    virtual void OnLayoutChanged() = 0;
};

// Why a shown value is greyed (drawn disabled, not editable): the one rule that greys it.
enum class GreyCause {
    None,
    StandardUser,      // an expert value while User is Standard
    SequenceMode,      // the sequence mode does not use it ("CV" cells, sequence-set durations)
    SingleWire,        // a value of the second wire feed while there is one wire
    DoubleWire,        // a value only a single wire uses while there are two
    MaterialFixes,     // the material's pulse data fix the wire diameter
    NextPhaseOn,       // a phase switch whose following phase is on: that one goes off first
    PreviousPhaseOff,  // a phase switch whose preceding phase is off: that one goes on first
};

class PanelModel {
public:
    // No rows, no list copies; the blank record with process NoProcess and every state word
    // RowStateUnknown.
    PanelModel();

    PanelModel(const PanelModel&) = delete;
    PanelModel& operator=(const PanelModel&) = delete;

    // Not owned; nullptr for none. Without an observer the model still keeps its state words.
    void SetObserver(PanelModelObserver* observer) { observer_ = observer; }
    PanelModelObserver* Observer() const { return observer_; }

    // ---- Loading and copying out ----

    // Loads a job record, or blanks the model for nullptr. The TIG-variant normalisation is
    // applied to *record in place (the caller decides what happens to the normalised bytes).
    // A record whose byte 14 is not 0..8 gives the blank record (the loaded copy then keeps its
    // previous bytes). Selects the layout table, runs the rules and repaints every row.
    void LoadRecord(JobRecord* record);
    // The same for another state of the job already shown (an undo, a redo, a value set by
    // name): the loaded copy stays the job as read, so every value that still differs from it
    // keeps its modified mark.
    void ReplaceRecord(JobRecord* record);
    // The 256 bytes of the current record; false (buffer untouched) when length < 256.
    bool CopyCurrentRecord(std::uint8_t* buffer, std::size_t length) const;

    // ---- Record, process, rows ----

    // The job being shown and edited. Editors write bytes here, then call AfterRowEdit.
    JobRecord& Record() { return record_; }
    const JobRecord& Record() const { return record_; }
    // The record as loaded: the reference for the modified mark.
    const JobRecord& LoadedCopy() const { return loaded_; }
    // A job to compare with instead of the loaded copy (nullptr: the loaded copy again): every
    // shown value that differs from it carries the modified mark, greyed ones too, since a
    // comparison is about every value. Repaints the rows whose mark changed.
    void SetReference(const JobRecord* reference);
    bool HasReference() const { return reference_.has_value(); }
    // 0..8, or NoProcess for the blank record.
    int ProcessCode() const { return process_; }

    // The copied layout rows (112, 118 or none), as the table has them.
    const std::vector<ParamRow>& Rows() const { return rows_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }

    // Copies the layout table of the model's process afresh (none for 5, 8 and NoProcess) and
    // counts the selection. Does not touch the state words or notify anyone.
    void SelectLayoutTable();
    // Counts the table selections: a panel laid out at another count lays out again.
    std::uint64_t TableGeneration() const { return tableGeneration_; }

    // Display unit of the panel (metric m/min or imperial inch/min); the model itself does not
    // read it, it is kept here for the panel's formatting and layout. Metric by default.
    bool MetricDisplay() const { return metricDisplay_; }
    void SetMetricDisplay(bool metric) { metricDisplay_ = metric; }

    // ---- Row state words ----

    // Stored word of the row; 0 for an index outside 0..MaxPanelRows - 1.
    std::uint32_t RowState(int row) const;
    // Overwrites one stored word (an edited text sets 0xFFFF so the row repaints).
    void SetRowState(int row, std::uint32_t word);
    // Every word RowStateUnknown, so every row counts as changed at the next update.
    void ResetRowStates();

    // Recomputes and stores the row's word; true when it differs from the stored one. Rows of
    // type 0 or above 59 store 0 and report unchanged, as do indices outside the rows.
    bool UpdateRowState(int row);
    // UpdateRowState for every row in table order; the rows that changed.
    std::vector<int> UpdateRowStates();

    bool IsVisible(int row) const;
    bool IsGreyed(int row) const;
    // The rule that greys the row; None when it is not greyed.
    GreyCause GreyedBy(int row) const;
    // The table's RowEditable flag, or for base values and their corrections whether a pulse
    // line computes them; updates the row's editable flag.
    bool IsEditable(int row);
    // The row's editable flag as the last IsEditable left it (the table's flag before):
    // the panel draws an editable cell's background by it.
    bool EditableFlag(int row) const;
    // Does the value the row shows in the current record differ from the one it would show in
    // `other`?
    bool Differs(int row, const JobRecord& other) const;

    // ---- Changes ----

    // Writes a material entry (with its material-list position, or NoMaterialIndex) into the
    // record; false and no change for the blank record or an entry that does not fit
    // the process. On success: state words reset, rules with repaint, owner notified.
    bool ApplyMaterialEntry(const MaterialEntry& entry, int position);
    // The same for a gas entry.
    bool ApplyGasEntry(const GasEntry& entry);
    // After a committed edit or a click toggle of the row: the per-byte rule for the row's job
    // byte, then the rules with repaint. Does not notify the owner (the caller does).
    void AfterRowEdit(int row);
    // The general rule pass on the current record; with repaint the state words are recomputed
    // and the observer is told which rows changed.
    void RunRules(bool repaint);
    // Process change by an edit: re-derives the material for the new process, writes byte 14,
    // resets the state words, selects the new layout table and asks for a full repaint
    // (OnLayoutChanged). Runs no rules and does not notify the owner (the change path does).
    // false and no change when the process is not 0..8, equals the current one, or the model
    // is blank.
    bool ChangeProcess(int process);

    // Repaint request: recompute the state words and pass the changed rows to the observer.
    void RepaintChangedRows();
    // Tells the owner that the job changed (WM_SVDATACHANGED).
    void NotifyDataChanged();

    // ---- Working copies of the gas and material lists (built by the choice editors) ----

    ListCopy<MaterialEntry>& MaterialCopy() { return materialCopy_; }
    const ListCopy<MaterialEntry>& MaterialCopy() const { return materialCopy_; }
    ListCopy<GasEntry>& GasCopy() { return gasCopy_; }
    const ListCopy<GasEntry>& GasCopy() const { return gasCopy_; }

private:
    // LoadRecord; `asRead`: the record also becomes the loaded copy.
    void Load(JobRecord* record, bool asRead);
    // Writes the rules' consequences of an entry written into the record (ApplyMaterialEntry,
    // ApplyGasEntry); false when it was not.
    bool AfterEntry(bool applied);

    std::uint32_t ValueKey(const ParamRow& row) const;
    bool PhaseInUse(int phase) const;
    bool HasPulseData() const;

    PanelModelObserver* observer_ = nullptr;
    JobRecord record_{};
    JobRecord loaded_{};
    std::optional<JobRecord> reference_;
    int process_ = NoProcess;
    std::vector<ParamRow> rows_;
    std::vector<bool> editable_;  // per row: the editable flag, kept apart from the table rows
    std::array<std::uint32_t, MaxPanelRows> states_{};
    std::uint64_t tableGeneration_ = 0;
    bool metricDisplay_ = true;
    ListCopy<MaterialEntry> materialCopy_;
    ListCopy<GasEntry> gasCopy_;
};

}  // namespace z9
