#pragma once

// Mnemonics (the underlined letter that Alt presses) for buttons whose texts come without one:
// texts shared with menus, labels and Qt's own standard buttons.

#include <QChar>
#include <QString>

class QWidget;

namespace z9::qt {

// The mnemonic letter of `text` ("Save &As…" -> 'a'), in lower case; a null QChar when it has
// none ("&&" is a literal ampersand).
QChar MnemonicOf(const QString& text);

// Every button under `dialog` without a mnemonic gets one that no other button there has: the
// first free letter at the start of one of its words, else the first free letter in it (never
// a J, whose underline nobody sees).
void GiveButtonsMnemonics(QWidget& dialog);

}  // namespace z9::qt
