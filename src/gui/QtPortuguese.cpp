/*
 * Loads Qt's Brazilian Portuguese texts and installs them in the application, leaving no
 * translator behind when either step fails.
 */
#include "gui/QtPortuguese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace robo {

QTranslator* install_qt_portuguese(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::location(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        // The parent would otherwise keep the unused translator until the application goes.
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace robo
