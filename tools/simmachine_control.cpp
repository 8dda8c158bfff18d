/*
 * Models the control's reception as a flow state. charArrived moves Running to XoffWanted and
 * returns SendXoff, xoffSent makes it Holding, timePassed moves Holding to XonWanted with SendXon,
 * and xonSent returns it to Running. The flow advances past a request only when the caller reports
 * that the character went out. In buffer mode the fill is stored with its time and fillAt drains
 * it on demand. Characters arriving while an XOFF is out form an episode, recorded when the XON
 * goes out or the port reopens.
 */
#include "simmachine_control.h"

#include <algorithm>
#include <cmath>

namespace norvane::tools::sim {

PauseDice::PauseDice(std::optional<std::uint64_t> seed)
{
    if (seed)
        m_engine.emplace(*seed);
}

// The remainder, not a standard distribution: the engine's sequence is the
// same everywhere, the distributions' is not.
long PauseDice::count(long given)
{
    if (!m_engine || given <= 0)
        return given;
    return 1 + long((*m_engine)() % std::uint64_t(2 * given));
}

std::chrono::milliseconds PauseDice::time(std::chrono::milliseconds given)
{
    if (!m_engine || given.count() <= 0)
        return given;
    // The range is 0 to twice the given time, both ends included, so a hold of 1000 ms becomes 0
    // to 2000 ms; count gives 1 to 200 for 100.
    return std::chrono::milliseconds((*m_engine)() % std::uint64_t(2 * given.count() + 1));
}

ControlInput::ControlInput(const Settings &settings, std::optional<std::uint64_t> seed)
    : m_settings(settings)
    , m_dice(seed)
    , m_xoffAfter(m_dice.count(settings.xoffAfter))
    , m_xoffHold(settings.xoffHold)
{
}

void ControlInput::restart(TimePoint now)
{
    // The episode is closed before m_flow is reset, since closeEpisode looks at the flow; the
    // counts carry over from one opening to the next.
    closeEpisode();
    m_flow = Flow::Running;
    m_sinceXon = 0;
    m_sinceOpen = 0;
    m_fill = 0;
    m_fillTime = now;
    m_stopAt.reset();
}

double ControlInput::fillAt(TimePoint t) const
{
    const double seconds = std::chrono::duration<double>(t - m_fillTime).count();
    // The fill drains linearly from the last stored fill and never goes below 0: fill 100 at 480
    // per second gives 52 after 0.1 s.
    return std::max(0.0, m_fill - m_settings.drainRate * std::max(0.0, seconds));
}

unsigned ControlInput::charArrived(TimePoint t)
{
    ++m_counts.received;
    ++m_sinceOpen;
    if (m_stopAt && t > *m_stopAt)
        ++m_counts.afterStop;
    // A character counts toward the episode only once the XOFF has gone out, until the XON goes
    // out; none count while the XOFF is merely wanted.
    if ((m_flow == Flow::Holding || m_flow == Flow::XonWanted) && t > m_xoffAt)
        ++m_episode;

    unsigned actions = None;
    // The test is for equality, so the stop is asked for once per opening; restart sets
    // m_sinceOpen back to 0.
    if (m_settings.stopAfter > 0 && m_sinceOpen == m_settings.stopAfter)
        actions |= SendStop;

    if (m_settings.bufferSize > 0) {
        // Characters of a batch may carry times before the last drain.
        if (t > m_fillTime) {
            m_fill = fillAt(t);
            m_fillTime = t;
        }
        if (m_fill + 1 > double(m_settings.bufferSize))
            ++m_counts.overflow;
        else
            m_fill += 1;
        m_counts.bufferMax = std::max(m_counts.bufferMax, long(std::ceil(m_fill)));
        // The XOFF is asked for only from Running, so a buffer above the high mark asks once per
        // episode.
        if (m_flow == Flow::Running && m_fill >= double(m_settings.highMark)) {
            m_flow = Flow::XoffWanted;
            actions |= SendXoff;
        }
    } else if (m_settings.xoffAfter > 0 && m_flow == Flow::Running) {
        if (++m_sinceXon >= m_xoffAfter) {
            m_flow = Flow::XoffWanted;
            actions |= SendXoff;
        }
    }
    return actions;
}

unsigned ControlInput::timePassed(TimePoint now)
{
    if (m_flow != Flow::Holding)
        return None;
    // The tolerance keeps rounding from leaving the deadline a hair short.
    if (m_settings.bufferSize > 0 ? fillAt(now) <= double(m_settings.lowMark) + 1e-6
                                  : now >= m_xoffAt + m_xoffHold) {
        m_flow = Flow::XonWanted;
        return SendXon;
    }
    return None;
}

std::optional<TimePoint> ControlInput::deadline() const
{
    if (m_flow != Flow::Holding)
        return std::nullopt;
    if (m_settings.bufferSize == 0)
        return m_xoffAt + m_xoffHold;
    const double seconds = (m_fill - double(m_settings.lowMark)) / m_settings.drainRate;
    // ceil rounds up, so timePassed at this time finds the fill at the low mark: fill 192, low
    // mark 64 and 480 per second give 0.267 s after m_fillTime.
    return m_fillTime + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
}

void ControlInput::xoffSent(TimePoint t)
{
    if (m_flow != Flow::XoffWanted)
        return;
    m_flow = Flow::Holding;
    m_xoffAt = t;
    m_xoffHold = m_settings.fixedHold ? m_settings.xoffHold : m_dice.time(m_settings.xoffHold);
    m_episode = 0;
    ++m_counts.xoffEpisodes;
}

void ControlInput::xonSent(TimePoint)
{
    if (m_flow != Flow::XonWanted)
        return;
    closeEpisode();
    m_flow = Flow::Running;
    m_sinceXon = 0;
    m_xoffAfter = m_dice.count(m_settings.xoffAfter);
}

void ControlInput::stopSent(TimePoint t)
{
    ++m_counts.stopsSent;
    m_stopAt = t;
}

void ControlInput::closeEpisode()
{
    if (m_flow != Flow::Holding && m_flow != Flow::XonWanted)
        return;
    m_counts.afterXoffMax = std::max(m_counts.afterXoffMax, m_episode);
    m_counts.afterXoffTotal += m_episode;
    m_counts.afterXoff.push_back(m_episode);
    m_episode = 0;
}

ControlInput::Counts ControlInput::counts() const
{
    Counts counts = m_counts;
    // The open episode is added to a copy and stays open in the object.
    if (m_flow == Flow::Holding || m_flow == Flow::XonWanted) {
        counts.afterXoffMax = std::max(counts.afterXoffMax, m_episode);
        counts.afterXoffTotal += m_episode;
        counts.afterXoff.push_back(m_episode);
    }
    return counts;
}

} // namespace norvane::tools::sim
