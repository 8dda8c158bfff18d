#pragma once

#include <QtGlobal>

#include <chrono>

namespace norvane::platform {

// When characters may be handed to a serial driver so that only a few of
// them are ever waiting to go out. The driver's own queue cannot be trusted
// for that: USB adapters report it late or not at all and a pseudo-terminal
// has none. So the pace models the wire itself, from the baud rate and the
// character frame, and lets the writer run a few characters ahead of it: an
// XOFF or a stop character from the machine then stops the flow within that
// many characters, while the next line can follow without the line falling
// idle.
class SerialPace
{
public:
    using Clock = std::chrono::steady_clock;

    // The bits of one character on the line: start bit, data bits, parity
    // bit when there is one, stop bits (1.5 counts as such).
    static double frameBits(int dataBits, bool parity, double stopBits);

    SerialPace(quint32 baudRate, double frameBits);

    std::chrono::nanoseconds charTime() const { return m_charTime; }
    // How many characters may be ahead of the wire at most.
    qsizetype lead() const { return m_lead; }
    // The size of the pieces a long write goes out in: the lead less a
    // margin for a writer that wakes late. Fewer, bigger pieces mean fewer
    // wake-ups, and each wake-up costs processor time.
    qsizetype piece() const { return m_piece; }

    // Characters that may be handed to the driver at now.
    qsizetype room(Clock::time_point now) const;
    // The earliest time at which count characters may be handed.
    Clock::time_point roomFor(qsizetype count) const;
    // Records that count characters went to the driver at now.
    void handed(Clock::time_point now, qsizetype count);
    // When the last character handed so far will have left.
    Clock::time_point drained() const { return m_wireFree; }

private:
    std::chrono::nanoseconds m_charTime;
    qsizetype m_lead;
    qsizetype m_piece;
    Clock::time_point m_wireFree;
};

} // namespace norvane::platform
