/*
 * Switches Qt's own texts by installing or removing a single German translator.
 */
#include "ui/app/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace z9::qt {

bool UseQtTexts(Language language) {
    // One translator for the run, the application's child; a test switches languages with it.
    static QTranslator* german = nullptr;
    if (german == nullptr) {
        german = new QTranslator(QCoreApplication::instance());
    }
    // Taken out first in either case: load() then fills a translator that is not in use, and a
    // repeated call for German does not install it twice.
    QCoreApplication::removeTranslator(german);
    if (language != Language::German) {
        return true;
    }
    const QString name = QStringLiteral("qtbase_de");
    const bool loaded = german->load(name, QCoreApplication::applicationDirPath() +
                                               QStringLiteral("/translations")) ||
                        german->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return loaded && QCoreApplication::installTranslator(german);
}

}  // namespace z9::qt
