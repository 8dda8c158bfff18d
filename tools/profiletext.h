#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace norvane::tools {

// Machine profiles from readable text, for the demo and for test fixtures.
// A profile is a file of 256-byte records: a length byte, the text in
// Windows-1252, zero padding.

// One record holding text, which must fit 255 bytes once encoded.
QByteArray profileRecord(const QString &text);

// One record per line of a UTF-8 text (a UTF-8 byte-order mark is dropped);
// CR LF or LF ends a line, an empty text gives no record. A line that is not
// UTF-8, holds a character that Windows-1252 lacks or is too long gives no
// profile: error then says which line and why.
struct ProfileText
{
    QByteArray bytes;
    QString error;
};
ProfileText profileFromText(const QByteArray &utf8Text);

// The records of the lines given, in order.
QByteArray profileFromLines(const QStringList &lines);

} // namespace norvane::tools
