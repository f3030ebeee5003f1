/*
 * Loads Qt's base texts at most once successfully and hands them to the running application, which
 * parents the translator and so deletes it at its own end.
 */
#include "startup/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installQtChineseTranslations() {
    // Kept for the whole run: the application only refers to it.
    static QTranslator* translator = nullptr;
    if (translator) return true;
    auto* loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QStringLiteral("qtbase_zh_CN"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    // Set only after a successful load, so a failed call leaves it null and a later call tries
    // again.
    translator = loaded;
    return true;
}
