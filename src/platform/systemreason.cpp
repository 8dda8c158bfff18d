#include "systemreason.h"

#include <cerrno>

namespace norvane::platform {

namespace {

struct Reason
{
    int error;
    const char *text;
};

// A station's locale is often C or English, and the operator reads German.
constexpr Reason Reasons[] = {
    {EACCES, "Zugriff verweigert"},
    {EPERM, "Zugriff verweigert"},
    {EBUSY, "Das Gerät ist belegt"},
    // Qt's own German text for it, which the README quotes.
    {ENOENT, "Die Datei oder das Verzeichnis konnte nicht gefunden werden"},
    // What a USB adapter answers once it has been pulled out.
    {ENODEV, "Das Gerät ist nicht vorhanden"},
    {ENXIO, "Kein solches Gerät oder keine solche Adresse"},
    {EIO, "Ein-/Ausgabefehler"},
};

} // namespace

QString SystemReason(int error)
{
    for (const Reason &reason : Reasons) {
        if (reason.error == error)
            return QString::fromUtf8(reason.text);
    }
    return qt_error_string(error);
}

QString SystemReasonOf(const QString &qtText)
{
    for (const Reason &reason : Reasons) {
        if (qtText == qt_error_string(reason.error))
            return QString::fromUtf8(reason.text);
    }
    return qtText;
}

} // namespace norvane::platform
