#pragma once

// Edit start and edit commit: per parameter type, how a panel row is prepared for its in-place
// editor (range, scale, items, current value) and how the editor's result goes back into the job
// bytes. Both work on the panel model; the model's observer carries the "job changed" and
// repaint notices, and the results below tell the panel what it still has to do itself.

#include <cstdint>
#include <vector>

#include "core/editing/edit_request.h"
#include "core/editing/edit_value.h"
#include "core/model/gas_material.h"
#include "core/model/panel_model.h"

namespace z9 {

// What the panel knows at the moment an edit starts.
struct EditStartContext {
    bool metricDisplay = true;  // wire speeds in m/min (else inch/min)
    // The edit was started by a left click: two-valued parameters change at once, no editor.
    bool mouseButtonDown = false;
    // Panel origin of the last paint in window coordinates; it carries the scroll position.
    int originX = 0;
    int originY = 0;
    // The row's rectangle in panel coordinates, as the panel's layout placed it.
    PixelRect cell;
    int zoomPercent = 100;  // the zoom of that layout
};

enum class EditStart {
    Refused,  // no editor: not editable, no editor for the type, or a list refuses
    Open,     // the request is complete: open an editor of request.kind on the row
    Toggled,  // a click changed the job at once; rules run, owner notified, no editor
};

// Fills `request` for an edit of `row` and takes the model's edit snapshot (for every editable
// row). The request is reset first. The material and gas lists rebuild the model's list copies.
EditStart PrepareEdit(PanelModel& model, int row, CEditRequest& request,
                      const EditStartContext& context);

enum class EditCommit {
    Refused,  // the job is unchanged
    Same,     // the job already holds the value: no rules, no notice
    Written,  // bytes changed; rules run and the owner notified
};
constexpr bool IsAccepted(EditCommit commit) {
    return commit != EditCommit::Refused;
}

// Writes the editor's value from `request` into the job bytes of `row`: for each live change
// of the open editor and once more after it closed with ER_OK or ER_CLOSED. A list selection
// outside the items chooses nothing and gives Same. A process change replaces the model's rows
// (the observer's OnLayoutChanged).
EditCommit CommitEdit(PanelModel& model, int row, const CEditRequest& request);

// The types edited as a number of the row's stored byte (number editor with spin buttons).
bool IsNumberType(int type);

// Does the material fix the wire diameter? Then neither the diameter nor the cold wire is
// edited.
bool DiameterFixedByMaterial(const JobRecord& record);

// The processes the MIG process list offers, in list order: 0, 1 and 2 as far as the record's
// material permits them (the list never offers the other MIG processes).
std::vector<int> MigProcessChoices(const JobRecord& record);

// Is list gas `entry` the job's gas `jobGas`? Names compare without regard to case (ASCII);
// MIG processes also compare the code, TIG processes the name alone.
bool IsJobGas(int process, const GasEntry& jobGas, const GasEntry& entry);

}  // namespace z9
