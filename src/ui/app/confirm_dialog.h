#pragma once

// The question asked before a command overwrites data on the unit: what will change, the list
// of changes, an option (such as "back up first"), and the command's own button beside Cancel.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace z9::qt {

// A change the user may leave out: ticked, it is carried out.
struct ConfirmChoice {
    QString text;
    QStringList details;  // shown under it, not to be ticked on their own (a job's values)
    bool checked = true;  // in: the default; out: the user's choice
};

struct Confirmation {
    QString caption;
    QString text;                // what will happen, one paragraph
    QStringList list;            // the changes, one per line (may be empty)
    QString note;                // a remark below the list (may be empty)
    QString option;              // a check box's text; empty for none
    bool optionChecked = false;  // in: the default; out: the user's choice
    QString accept;              // the button that goes ahead ("Load", "Restore")
    // The changes as choices, all ticked: when given, the dialog lists them in place of `list`
    // (which then only says them in plain lines), and only the ticked ones are carried out.
    std::vector<ConfirmChoice> choices;
    // What the rules make of the ticked choices beyond them, listed under the choices as the
    // user ticks; none: nothing to show.
    std::function<QStringList(const std::vector<bool>& ticked)> addedByRules;
    QStringList added;  // out: those lines as last shown

    std::vector<bool> Ticked() const;
};

// Shows the confirmation modally over `owner`; true when the user chose to go ahead.
// confirmation.optionChecked holds the check box's state afterwards.
bool AskConfirmation(Confirmation& confirmation, QWidget* owner);

}  // namespace z9::qt
