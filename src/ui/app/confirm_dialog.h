#pragma once

// The question asked before a command overwrites data on the unit: what will change, the list
// of changes, an option (such as "back up first"), and the command's own button beside Cancel.

#include <QDialog>
#include <QString>
#include <QStringList>

namespace z9::qt {

struct Confirmation {
    QString caption;
    QString text;                // what will happen, one paragraph
    QStringList list;            // the changes, one per line (may be empty)
    QString note;                // a remark below the list (may be empty)
    QString option;              // a check box's text; empty for none
    bool optionChecked = false;  // in: the default; out: the user's choice
    QString accept;              // the button that goes ahead ("Load", "Restore")
};

// Shows the confirmation modally over `owner`; true when the user chose to go ahead.
// confirmation.optionChecked holds the check box's state afterwards.
bool AskConfirmation(Confirmation& confirmation, QWidget* owner);

}  // namespace z9::qt
