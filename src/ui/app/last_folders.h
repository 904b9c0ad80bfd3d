#pragma once

// Every file dialog opens in the folder last used for its kind of file (job files, backups,
// documents, job sheets, change-record exports), kept in the program's settings.

#include <QString>

#include "ui/app/asker.h"

namespace z9::qt {

// `initialName` in the folder last used for the kind of `choice`; as it is when none was used
// yet (or the folder is gone) or when it names a folder itself.
QString StartPath(FileChoice choice, const QString& initialName);
// `chosen` (a file's path; empty: cancelled, nothing kept) was chosen for `choice`.
void RememberFolder(FileChoice choice, const QString& chosen);

}  // namespace z9::qt
