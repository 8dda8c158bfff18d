/*
 * Maps the profile's words to serial codes. Stop bits always yield a code, while parity and flow
 * yield nothing for an unknown word, so the caller can tell it apart from a valid one.
 */
#include "transfersettings.h"

namespace norvane::station {

quint8 StopBitsCode(const QString &word)
{
    if (word == QLatin1String("1"))
        return StopBits::One;
    if (word == QLatin1String("2"))
        return StopBits::Two;
    // Because matching is exact, "1.5", " 1" and an empty word all land here.
    return StopBits::OneAndHalf;
}

std::optional<quint8> ParityCode(const QString &word)
{
    if (word == QLatin1String("Keine"))
        return Parity::None;
    if (word == QLatin1String("ODD"))
        return Parity::Odd;
    if (word == QLatin1String("EVEN"))
        return Parity::Even;
    if (word == QLatin1String("MARK"))
        return Parity::Mark;
    if (word == QLatin1String("SPACE"))
        return Parity::Space;
    return std::nullopt;
}

std::optional<quint8> FlowCode(const QString &word)
{
    if (word == QLatin1String("Keine"))
        return Flow::None;
    if (word == QLatin1String("XOn-XOff"))
        return Flow::XonXoff;
    if (word == QLatin1String("RTS-CTS"))
        return Flow::RtsCts;
    if (word == QLatin1String("DSR-DTR"))
        return Flow::DsrDtr;
    return std::nullopt;
}

} // namespace norvane::station
