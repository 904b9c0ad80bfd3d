#pragma once

// Qt's own texts (file and print dialogs, standard buttons, the names of keys in shortcuts:
// "Strg+O") in the language of the program's texts.

#include "core/model/texts.h"

namespace z9::qt {

// German: Qt's German translation is installed, taken from beside the program (where the
// Windows installer puts it) or else from where the system's Qt keeps its translations; false
// when neither has it. English: Qt's own texts (a German translation installed before is
// removed). Needs the application object.
bool UseQtTexts(Language language);

}  // namespace z9::qt
