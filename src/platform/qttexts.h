#pragma once

#include <QTranslator>

#include <memory>
#include <vector>

namespace norvane::platform {

// Qt's own texts in German, for as long as the object lives: the buttons and
// dialogs of qtbase, and the reasons of the serial port's module (a device
// that is locked, gone or cannot be read), which would otherwise reach the
// operator in English. The catalogues come with qt6-translations-l10n; a
// missing one leaves its texts English.
class QtGermanTexts
{
public:
    QtGermanTexts();
    ~QtGermanTexts();
    QtGermanTexts(const QtGermanTexts &) = delete;
    QtGermanTexts &operator=(const QtGermanTexts &) = delete;

private:
    std::vector<std::unique_ptr<QTranslator>> m_catalogues;
};

} // namespace norvane::platform
