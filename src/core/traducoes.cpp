/*
 * Makes Brazilian Portuguese Qt's default locale and installs Qt's own translation files for the
 * base and multimedia modules. Returns whether any of them was found.
 */
#include "core/traducoes.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool CarregaTraducoesQt(QCoreApplication& app) {
    const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    // Month and day names, and the dates Qt's dialogs show (dd/MM/yyyy).
    QLocale::setDefault(brasil);
    const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool algum = false;
    for (const char* modulo : {"qtbase", "qtmultimedia"}) {
        // The translator is parented to the application, so it lives as long as the application. A
        // translator that fails to load is deleted at once.
        auto* t = new QTranslator(&app);
        if (t->load(brasil, QString::fromLatin1(modulo), QStringLiteral("_"), pasta)) {
            app.installTranslator(t);
            algum = true;
        } else {
            delete t;
        }
    }
    return algum;
}
