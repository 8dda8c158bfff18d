/*
 * Installs Qt's German catalogues for qtbase and qtserialport, taken from Qt's translations
 * directory, for as long as the object lives, and removes them again when it is destroyed.
 */
#include "qttexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace norvane::platform {

QtGermanTexts::QtGermanTexts()
{
    for (const char *module : {"qtbase", "qtserialport"}) {
        auto catalogue = std::make_unique<QTranslator>();
        // Only a catalogue that both loaded and installed is kept, so the destructor removes just
        // what Qt holds; a failed one is freed at the end of the loop pass.
        if (catalogue->load(QLocale(QLocale::German), QString::fromLatin1(module), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))
            && QCoreApplication::installTranslator(catalogue.get()))
            m_catalogues.push_back(std::move(catalogue));
    }
}

QtGermanTexts::~QtGermanTexts()
{
    for (const auto &catalogue : m_catalogues)
        QCoreApplication::removeTranslator(catalogue.get());
}

} // namespace norvane::platform
