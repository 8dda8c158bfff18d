#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace norvane::platform {

// Texts of the family (INI files, profiles, history, help index) are bytes in
// the Windows-1252 code page. These helpers are the one place where they turn
// into QString and back. The five bytes that Windows-1252 leaves undefined map
// to the C1 controls of the same value, so decoding never loses a byte and
// encode(decode(bytes)) == bytes for every input.
QString decodeCp1252(QByteArrayView bytes);

// Characters outside Windows-1252 become '?', as the Windows conversion does.
QByteArray encodeCp1252(QStringView text);

// Pairs of bytes, low byte first; an odd last byte is no character and is
// dropped.
QString decodeUtf16Le(QByteArrayView bytes);

// The bytes as UTF-8; nullopt when they are not valid UTF-8. A byte-order
// mark at the start is kept as a character.
std::optional<QString> decodeUtf8(QByteArrayView bytes);

enum class TextEncoding { Windows1252, Utf8, Utf16Le };

struct DecodedText
{
    QString text;
    TextEncoding encoding = TextEncoding::Windows1252;
};

// A configuration file as Windows programs write it and as Linux editors do:
// UTF-16LE after a UTF-16LE byte-order mark; else UTF-8 when the bytes after
// a UTF-8 mark, if there is one, are valid UTF-8; else Windows-1252. A text
// that the family's Windows programs wrote stays exact, since letters of
// Windows-1252 above 127 almost never form valid UTF-8, and plain ASCII reads
// the same either way. A mark is not part of the text.
DecodedText decodeTextFile(QByteArrayView bytes);

bool isCp1252(QChar c);
// True when every character of text has a byte in the code page.
bool holdsOnlyCp1252(QStringView text);

// Upper-casing as Windows does it for the Windows-1252 code page: a letter is
// replaced only when its upper-case form is a Windows-1252 character too
// (so "ß" and "µ" stay, "ÿ" becomes "Ÿ"). Characters outside the code page,
// as in file names from the local file system, are left alone.
QString upperCp1252(QStringView text);

} // namespace norvane::platform
