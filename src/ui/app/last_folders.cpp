/*
 * Maps each kind of file choice to a settings key and keeps the last used folder under it.
 * RememberFolder writes the entry after a choice, and StartPath reads it for the next dialog.
 */
#include "ui/app/last_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "ui/app/main_frame.h"

namespace z9::qt {
namespace {

// Loading and saving a kind share its folder: a job saved is looked for there again.
QString Key(FileChoice choice) {
    switch (choice) {
        case FileChoice::SaveJob:
        case FileChoice::LoadJob:
            return QStringLiteral("lastFolder/jobs");
        case FileChoice::SaveBackup:
        case FileChoice::LoadBackup:
            return QStringLiteral("lastFolder/backups");
        case FileChoice::OpenDocument:
            return QStringLiteral("lastFolder/documents");
        case FileChoice::SaveSheet:
            return QStringLiteral("lastFolder/sheets");
        // Leaves the switch for the return below. Without a default case, compilers can warn about
        // a choice added later.
        case FileChoice::SaveRecord:
            break;
    }
    return QStringLiteral("lastFolder/records");
}

}  // namespace

QString StartPath(FileChoice choice, const QString& initialName) {
    const QString folder = ProgramSettings().value(Key(choice)).toString();
    // The folder is checked on every use, since it may have been removed since it was stored.
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || QFileInfo(initialName).isAbsolute()) {
        return initialName;
    }
    return QDir(folder).filePath(initialName);
}

void RememberFolder(FileChoice choice, const QString& chosen) {
    if (chosen.isEmpty()) {
        return;
    }
    // Stores the absolute folder, so later changes of the working directory do not matter.
    ProgramSettings().setValue(Key(choice), QFileInfo(chosen).absolutePath());
}

}  // namespace z9::qt
