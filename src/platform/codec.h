#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace norvane::platform {

// Texts of the family (INI files, profiles, history, help index) are bytes in
// the Windows-1252 code page. These helpers are the one place where they turn
// into QString and back. The five bytes that Windows-1252 leaves undefined map
// to the C1 controls of the same value, so decoding never loses a byte and
// encode(decode(bytes)) == bytes for every input.
QString decodeCp1252(QByteArrayView bytes);

// Characters outside Windows-1252 become '?', as the Windows conversion does.
QByteArray encodeCp1252(QStringView text);

bool isCp1252(QChar c);
// True when every character of text has a byte in the code page.
bool holdsOnlyCp1252(QStringView text);

// Upper-casing as Windows does it for the Windows-1252 code page: a letter is
// replaced only when its upper-case form is a Windows-1252 character too
// (so "ß" and "µ" stay, "ÿ" becomes "Ÿ"). Characters outside the code page,
// as in file names from the local file system, are left alone.
QString upperCp1252(QStringView text);

} // namespace norvane::platform
