#pragma once

#include <QStringView>

namespace norvane::config {

// The integer syntax that the INI reader, the profile reader, the profile
// loader and the port switch's channel number accept: leading blanks (32
// only), then decimal digits with an optional sign, or hexadecimal digits
// after "$", "x" or "0x" (no sign), and nothing after the digits.
struct NumberText
{
    qint32 value = 0;
    bool ok = false;
};

// On failure, value still says something that callers pass on:
// - no digit reached (empty text, blanks only, a sign or prefix alone): 0;
// - a stray character after digits: the digits' value in their base, without
//   the sign ("-5x" gives 5, "0x1G" gives 1);
// - a number out of the 32-bit range: a value outside 0..255, so that callers
//   that take only a character code reject it.
NumberText ConvertNumberText(QStringView text);

// The value of a text that must be a whole number text; anything else, the
// empty text included, throws norvane::Error
// ("'<text>' ist kein gültiger Integerwert").
qint32 StrToInt(const QString &text);

} // namespace norvane::config
