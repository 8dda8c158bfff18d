#include "serialpace.h"

#include <algorithm>
#include <cmath>

namespace norvane::platform {

namespace {

using namespace std::chrono_literals;

// A machine's overrun allowance after XOFF is often 16 characters; what it
// receives after its XOFF is what was ahead of the wire, plus a character or
// two on its way while the XOFF travels. At 115200 baud fourteen characters
// are 1.2 ms of line time, enough for the window thread to hand over the next
// line.
constexpr qsizetype LeadCharacters = 14;
// Above 115200 baud a millisecond is more than the lead; the lead grows with
// it, or the writer would wake more often than the system keeps time.
constexpr std::chrono::nanoseconds LeadTime = 1ms;
// How late a writer may wake before the line runs dry: what the scheduler
// takes to wake a thread on a busy machine, and at least a few characters.
constexpr std::chrono::nanoseconds WakeMargin = 250us;
constexpr qsizetype MarginCharacters = 3;

qsizetype charactersIn(std::chrono::nanoseconds time, std::chrono::nanoseconds charTime)
{
    return qsizetype((time + charTime - 1ns) / charTime);
}

} // namespace

double SerialPace::frameBits(int dataBits, bool parity, double stopBits)
{
    return 1.0 + dataBits + (parity ? 1.0 : 0.0) + stopBits;
}

SerialPace::SerialPace(quint32 baudRate, double frameBits)
    : m_charTime(
        std::chrono::nanoseconds(std::llround(frameBits * 1e9 / std::max<quint32>(baudRate, 1))))
    , m_lead(std::max(LeadCharacters, charactersIn(LeadTime, m_charTime)))
    , m_piece(m_lead - std::max(MarginCharacters, charactersIn(WakeMargin, m_charTime)))
    , m_wireFree(Clock::time_point::min())
{
}

qsizetype SerialPace::room(Clock::time_point now) const
{
    if (m_wireFree <= now)
        return m_lead;
    // A character only partly on the wire still counts as waiting.
    const qsizetype ahead = charactersIn(m_wireFree - now, m_charTime);
    return std::max<qsizetype>(0, m_lead - ahead);
}

SerialPace::Clock::time_point SerialPace::roomFor(qsizetype count) const
{
    if (m_wireFree == Clock::time_point::min())
        return m_wireFree;
    return m_wireFree - (m_lead - std::min(count, m_lead)) * m_charTime;
}

// A wire that fell idle starts again now: time the writer overslept is not
// made up by a burst.
void SerialPace::handed(Clock::time_point now, qsizetype count)
{
    m_wireFree = std::max(m_wireFree, now) + count * m_charTime;
}

} // namespace norvane::platform
