#pragma once

// Typing into the panel as a user does, for the main window's tests: the first editable row of
// a type, opened, its text replaced and Enter pressed.

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

#include "core/model/panel_model.h"
#include "ui/panel/panel_view.h"

namespace z9::test {

// The first editable row of parameter type `type`; -1 when none.
inline int FindEditableRow(const PanelModel& model, int type) {
    for (int row = 0; row < model.RowCount(); ++row) {
        if (model.Rows()[static_cast<std::size_t>(row)].type() == type &&
            (model.RowState(row) & RowStateEditable) != 0) {
            return row;
        }
    }
    return -1;
}

// Types `text` into the editor of the first editable row of `type` in `view` (of the active
// `window`) and presses Enter; the row, or -1 when no editor opened.
inline int TypeInto(QWidget& window, qt::CDevezavoView& view, int type, const char* text) {
    const int row = FindEditableRow(view.Model(), type);
    // A window shown meanwhile (the differences, a dialog's owner) may hold the focus.
    QApplication::setActiveWindow(&window);
    if (row < 0 || !view.BeginEdit(row)) {
        return -1;
    }
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (field == nullptr) {
        return -1;
    }
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    return row;
}

}  // namespace z9::test
