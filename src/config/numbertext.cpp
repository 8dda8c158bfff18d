/*
 * Converts number text to a 32-bit value with an ok flag by scanning blanks, then a base prefix or
 * a sign, then digits. StrToInt throws wherever ConvertNumberText reports failure.
 */
#include "numbertext.h"

#include "platform/error.h"

#include <limits>

namespace norvane::config {

namespace {

constexpr qint32 kOverflowPositive = std::numeric_limits<qint32>::max();
constexpr qint32 kOverflowNegative = std::numeric_limits<qint32>::min();

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int d = -1;
    if (u >= u'0' && u <= u'9')
        d = u - u'0';
    else if (u >= u'a' && u <= u'f')
        d = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        d = u - u'A' + 10;
    // Letters a to f pass the range checks but are rejected in base 10 by this comparison with the
    // base.
    return d < base ? d : -1;
}

} // namespace

NumberText ConvertNumberText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    if (i == n)
        return {};

    int base = 10;
    bool negative = false;
    const QChar first = text[i];
    // A prefix excludes a sign, so "$-5" stops at "-" with no digit and gives 0.
    if (first == QLatin1Char('$') || first == QLatin1Char('x') || first == QLatin1Char('X')) {
        base = 16;
        ++i;
    } else if (first == QLatin1Char('0') && i + 1 < n
               && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    } else if (first == QLatin1Char('+') || first == QLatin1Char('-')) {
        negative = first == QLatin1Char('-');
        ++i;
    }

    // Accumulate in 64 bits and stop growing once the value is beyond any
    // 32-bit reading, so that arbitrarily long digit runs cannot overflow.
    constexpr quint64 kCap = quint64(1) << 33;
    quint64 magnitude = 0;
    qsizetype digits = 0;
    for (; i < n; ++i, ++digits) {
        const int d = digitValue(text[i], base);
        if (d < 0)
            break;
        // Digits are still counted after the cap, so a long run is still checked to its end.
        if (magnitude < kCap)
            magnitude = magnitude * base + d;
    }
    if (digits == 0)
        return {};

    const bool complete = i == n;
    if (base == 16) {
        if (magnitude > 0xFFFFFFFFu)
            return {kOverflowPositive, false};
        // Hex up to FFFFFFFF is taken as unsigned bits: "$FFFFFFFF" gives -1.
        return {qint32(quint32(magnitude)), complete};
    }
    if (complete && negative) {
        // 2^31 is still allowed here: "-2147483648" gives the 32-bit minimum.
        if (magnitude > quint64(1) << 31)
            return {kOverflowNegative, false};
        return {qint32(-qint64(magnitude)), true};
    }
    // Only an incomplete negative text reaches here; it keeps its digits' value without the sign
    // unless that value overflows.
    if (magnitude > quint64(kOverflowPositive))
        return {negative ? kOverflowNegative : kOverflowPositive, false};
    return {qint32(magnitude), complete};
}

qint32 StrToInt(const QString &text)
{
    const NumberText number = ConvertNumberText(text);
    if (!number.ok)
        throw Error(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
    return number.value;
}

} // namespace norvane::config
