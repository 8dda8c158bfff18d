#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace norvane::tools::sim {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// The lengths of pauses: each as given, or, with a seed, drawn anew for
// every pause, a count from 1 and a time from 0 up to twice the given value.
// So pauses fall at other places in every run, and the seed replays one.
class PauseDice
{
public:
    explicit PauseDice(std::optional<std::uint64_t> seed = std::nullopt);

    long count(long given);
    std::chrono::milliseconds time(std::chrono::milliseconds given);

private:
    std::optional<std::mt19937_64> m_engine;
};

// The control's side of reception, without any I/O: what it makes of each
// character that reaches it, when it tells the station to stop and to go on,
// and what it counts. Times are those at which a character has completely
// arrived, or at which a character of the control has gone out.
//
// Flow control works in one of two ways: XOFF after every xoffAfter
// characters, held for xoffHold; or an input buffer that the control drains
// at drainRate characters per second, with XOFF above the high mark and XON
// at the low mark. A character that finds the buffer full is lost, as in a
// control whose XOFF the station did not honour. With a seed, the counts
// and holds of the first way are drawn at random (PauseDice).
class ControlInput
{
public:
    struct Settings
    {
        long xoffAfter = 0;
        std::chrono::milliseconds xoffHold{1000};
        long bufferSize = 0;
        double drainRate = 0;
        long highMark = 0;
        long lowMark = 0;
        long stopAfter = 0;
        // With a seed, only the counts are drawn: every XOFF is held for
        // xoffHold, long enough for the station to show how late it stops.
        bool fixedHold = false;
    };

    enum Action : unsigned { None = 0, SendXoff = 1, SendXon = 2, SendStop = 4 };

    struct Counts
    {
        long received = 0;
        long xoffEpisodes = 0;
        long afterXoffMax = 0;  // characters that arrived after an XOFF had gone out, most in one episode
        long afterXoffTotal = 0;
        // The same for each episode, in order: a mean hides the stop that
        // came late.
        std::vector<long> afterXoff;
        long overflow = 0;
        long bufferMax = 0;
        long stopsSent = 0;
        long afterStop = 0;
    };

    explicit ControlInput(const Settings &settings, std::optional<std::uint64_t> seed = std::nullopt);

    // The station opened the port: an empty buffer and no XOFF in force.
    void restart(TimePoint now);

    // Action bits for the character that completed at t.
    unsigned charArrived(TimePoint t);
    // Action bits due at now.
    unsigned timePassed(TimePoint now);
    // When timePassed will have something to do, if ever.
    std::optional<TimePoint> deadline() const;

    // The control's characters asked for by an action went out at t.
    void xoffSent(TimePoint t);
    void xonSent(TimePoint t);
    void stopSent(TimePoint t);

    // With the episode still open counted in.
    Counts counts() const;

private:
    enum class Flow { Running, XoffWanted, Holding, XonWanted };

    double fillAt(TimePoint t) const;
    void closeEpisode();

    Settings m_settings;
    PauseDice m_dice;
    // The count and the hold of the XOFF under way or next.
    long m_xoffAfter = 0;
    std::chrono::milliseconds m_xoffHold{0};
    Counts m_counts;
    Flow m_flow = Flow::Running;
    TimePoint m_xoffAt;
    long m_episode = 0;
    long m_sinceXon = 0;
    long m_sinceOpen = 0;
    double m_fill = 0;
    TimePoint m_fillTime;
    std::optional<TimePoint> m_stopAt;
};

} // namespace norvane::tools::sim
