/*
 * Runs a simulated machine on the master side of a pseudo-terminal, pacing reception and
 * transmission at one character time each, as if a serial line of the configured frame joined the
 * two ends. run() sets up the pty, signals, link and record file, then loops step() and
 * waitForEvents() until a signal, the timeout, idleness or a close ends it, and finish() writes
 * the report. step() takes characters that are due, fires the timers and puts out characters that
 * are due; waitForEvents() sleeps in ppoll until the next of those times or an event. The
 * timelines m_rxFree and m_txFree carry line time between turns, so a late wake-up is made up with
 * several characters.
 */
#include "simmachine_pty.h"

#include "simmachine_control.h"
#include "simmachine_report.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace norvane::tools::sim {

using namespace std::chrono_literals;

namespace {

// Wakes for pacing no more often than this; faster lines take several
// characters a turn.
constexpr auto MinTick = 100us;
// A pty master reports a missing station only as a lasting hang-up, which
// poll cannot wait for. An inotify watch on the device tells when the
// station opens it, at once: a late start would leave the station's first
// characters waiting in the pty and count them after the machine's first
// XOFF. Without the watch, a closed port is looked at this often.
constexpr auto ClosedPoll = 100ms;
// Closing the master hangs the station's side up, which drops what it has
// not read yet; after the last send the station gets this long for it.
constexpr auto AfterSendLinger = 500ms;
// The ASCII DC1 and DC3 codes of software flow control.
constexpr std::uint8_t XON = 17;
constexpr std::uint8_t XOFF = 19;

void say(const std::string &text)
{
    std::fprintf(stderr, "simmachine: %s\n", text.c_str());
}

// Reads errno, so it must be called straight after the failing call, before anything else can
// change errno.
std::string systemError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// A speed code missing from the table, such as B0, gives 0.
long baudOf(speed_t speed)
{
    static const std::pair<speed_t, long> speeds[] = {
        {B50, 50}, {B75, 75}, {B110, 110}, {B134, 134}, {B150, 150}, {B200, 200}, {B300, 300},
        {B600, 600}, {B1200, 1200}, {B1800, 1800}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600},
        {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
        {B460800, 460800}, {B500000, 500000}, {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000},
        {B1152000, 1152000}, {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000},
        {B3500000, 3500000}, {B4000000, 4000000},
    };
    for (const auto &[code, baud] : speeds) {
        if (code == speed)
            return baud;
    }
    return 0;
}

// The line as the station has set it on its side of the pty, and the
// settings that would change bytes on the way.
std::string stationLine(int master, const Frame &ours, bool &differs)
{
    termios t{};
    // On failure the text is empty and differs stays false, so noteStationLine warns of nothing.
    if (tcgetattr(master, &t) != 0)
        return {};
    Frame theirs;
    theirs.baud = baudOf(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5: theirs.dataBits = 5; break;
    case CS6: theirs.dataBits = 6; break;
    case CS7: theirs.dataBits = 7; break;
    // CS8 reads as 8 bits.
    default: theirs.dataBits = 8; break;
    }
    // With CMSPAR the parity bit is stuck: PARODD set means mark, clear means space.
    theirs.parity = !(t.c_cflag & PARENB) ? 'N'
        : (t.c_cflag & CMSPAR) ? ((t.c_cflag & PARODD) ? 'M' : 'S')
                               : ((t.c_cflag & PARODD) ? 'O' : 'E');
    theirs.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    // Termios knows only one or two stop bits, so our 1.5 and 2 both match the station's 2.
    differs = theirs.baud != ours.baud || theirs.dataBits != ours.dataBits || theirs.parity != ours.parity
        || (theirs.stopBits == 2) != (ours.stopBits > 1);
    // For example 9600 baud with 7 data bits, even parity and 2 stop bits gives "9600 7E2".
    std::string text = std::to_string(theirs.baud) + " " + theirs.text();
    static const std::pair<tcflag_t, const char *> inputFlags[] = {
        {IXON, "IXON"}, {IXOFF, "IXOFF"}, {ICRNL, "ICRNL"}, {INLCR, "INLCR"}, {IGNCR, "IGNCR"}, {ISTRIP, "ISTRIP"},
    };
    static const std::pair<tcflag_t, const char *> localFlags[] = {
        {ICANON, "ICANON"}, {ECHO, "ECHO"}, {ISIG, "ISIG"}, {IEXTEN, "IEXTEN"},
    };
    std::string flags;
    for (const auto &[flag, name] : inputFlags)
        flags += (t.c_iflag & flag) ? std::string(" ") + name : "";
    flags += (t.c_oflag & OPOST) ? " OPOST" : "";
    for (const auto &[flag, name] : localFlags)
        flags += (t.c_lflag & flag) ? std::string(" ") + name : "";
    return flags.empty() ? text : text + ", not raw:" + flags;
}

// The machine's end of the pty. Reception is busy while the station keeps
// characters waiting: each turn takes as many as the line has carried since
// the last one, dated as they would have arrived. Transmission puts a
// character on the line when its time on the wire is over, control
// characters ahead of the program.
class Machine
{
public:
    // m_untilPause takes its first count from m_pauseDice, which the member order initializes just
    // before it.
    Machine(const Options &options, Bytes program)
        : m_options(options)
        , m_program(std::move(program))
        , m_charTime(options.frame.charTime())
        , m_control({options.xoffAfter, options.xoffHold, options.bufferSize, options.drainRate, options.highMark,
                     options.lowMark, options.stopAfter, options.fixedHold},
                    options.seed)
        // Dice of their own: the send's pauses do not move the XOFFs.
        , m_pauseDice(options.seed ? std::optional<std::uint64_t>(*options.seed + 1) : std::nullopt)
        , m_untilPause(m_pauseDice.count(options.pauseAfter))
    {
        // The frame goes into the report for reportText and reportJson.
        m_report.frame = options.frame;
    }

    // Closes only what setUp opened; removeLink does nothing once finish has removed the link.
    ~Machine()
    {
        if (m_record)
            std::fclose(m_record);
        if (m_master >= 0)
            close(m_master);
        if (m_signals >= 0)
            close(m_signals);
        if (m_openings >= 0)
            close(m_openings);
        removeLink();
    }

    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    // Returns 1 only when set-up fails, after saying why; every other end returns 0 after
    // finish().
    int run()
    {
        if (const std::string error = setUp(); !error.empty()) {
            say(error);
            return 1;
        }
        // The slave's path is flushed to stdout at once, so a caller reading the pipe can open the
        // port.
        std::printf("%s\n", m_device.c_str());
        std::fflush(stdout);
        // The timeout counts from the end of set-up; zero leaves m_end unset until a send's end
        // sets it.
        if (m_options.timeout.count() > 0)
            m_end = Clock::now() + m_options.timeout;

        // Each turn catches up with the time that has passed, then sleeps until the next thing is
        // due; a quit in step() skips the sleep.
        while (!m_quit) {
            step(Clock::now());
            if (!m_quit)
                waitForEvents(Clock::now());
        }
        finish();
        return 0;
    }

private:
    // Only the last byte of a queued group carries the group's kind, so a multi-byte stop sequence
    // counts once.
    enum class Kind { Data, Xoff, Xon, Stop, Other };
    struct Outgoing
    {
        std::uint8_t byte;
        Kind kind;
    };

    // Returns an error text or empty; on an error, descriptors already opened are closed by the
    // destructor.
    std::string setUp()
    {
        sigset_t signals;
        sigemptyset(&signals);
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
            sigaddset(&signals, s);
        // Blocked signals are only read from the signalfd and never interrupt; SIGPIPE is ignored
        // so a failed write returns an error instead of ending the process.
        sigprocmask(SIG_BLOCK, &signals, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
        m_signals = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
        if (m_signals < 0)
            return systemError("signalfd");
        if (m_options.realtime) {
            // The lowest real-time priority is above every ordinary process.
            sched_param priority{};
            priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
            m_report.realtime = sched_setscheduler(0, SCHED_FIFO, &priority) == 0;
            if (!m_report.realtime)
                say(systemError("no real-time priority"));
        }

        // Non-blocking, so a read or write in a turn never waits for the station.
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return systemError("pseudo-terminal");
        char name[128];
        if (ptsname_r(m_master, name, sizeof name) != 0)
            return systemError("ptsname");
        m_device = name;
        m_report.device = m_device;

        // Opening and closing the slave once leaves the master in the
        // hang-up state that tells when the station opens it; raw, so that
        // nothing is translated, XON and XOFF included, until it does.
        const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0)
            return systemError(m_device);
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        // cfmakeraw leaves IXANY alone, so all three are cleared explicitly.
        raw.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
        tcsetattr(slave, TCSANOW, &raw);
        close(slave);
        // The master gets the same raw settings.
        tcsetattr(m_master, TCSANOW, &raw);
        m_openings = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Without a watch m_openings stays -1 and waitForEvents polls the closed port every
        // ClosedPoll.
        if (m_openings >= 0 && inotify_add_watch(m_openings, name, IN_OPEN | IN_CLOSE) < 0) {
            close(m_openings);
            m_openings = -1;
        }

        // An existing symbolic link at the path is replaced; any other kind of file there stops
        // set-up.
        if (!m_options.link.empty()) {
            struct stat st{};
            if (lstat(m_options.link.c_str(), &st) == 0) {
                if (!S_ISLNK(st.st_mode))
                    return m_options.link + " exists and is no symbolic link";
                unlink(m_options.link.c_str());
            }
            if (symlink(m_device.c_str(), m_options.link.c_str()) != 0)
                return systemError(m_options.link);
            m_linked = true;
        }
        if (!m_options.recordFile.empty()) {
            m_record = std::fopen(m_options.recordFile.c_str(), "wb");
            if (!m_record)
                return systemError(m_options.recordFile);
        }
        return {};
    }

    // Unlinks the path only while it still points at this device, so a link that another run has
    // made there in the meantime is left alone.
    void removeLink()
    {
        if (!m_linked)
            return;
        m_linked = false;
        char target[256];
        const ssize_t length = readlink(m_options.link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, std::size_t(length)) == m_device)
            unlink(m_options.link.c_str());
    }

    // Reception comes first, so characters that have already arrived are dated and handed to the
    // control input before its timers run; transmit comes last, so XOFFs and start characters
    // queued this turn can go out in it. A close found by receive clears m_open and skips the
    // rest.
    void step(TimePoint now)
    {
        if (!m_open)
            watchForOpening(now);
        if (m_rxBusy)
            receive(now);
        if (m_open)
            timers(now);
        if (m_open)
            transmit(now);
        checkEnd(now);
    }

    // ---- the station opening and closing the port

    void watchForOpening(TimePoint now)
    {
        // A poll error also leaves the port closed for this turn.
        pollfd p{m_master, POLLIN, 0};
        // Characters left by a station that opened and closed in between
        // count as an opening, so that they are taken.
        if (poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLIN)) == POLLHUP)
            return;
        // Each opening resets the per-opening state, restarts the control input and schedules the
        // start characters and an Open-triggered send.
        m_open = true;
        ++m_report.openings;
        m_lineNoted = false;
        m_dataSinceOpen = false;
        m_control.restart(now);
        // With no start trigger the start characters follow the opening after startDelay, and
        // repeat every startRepeat until data arrives.
        if (!m_options.startChar.empty() && m_options.startTrigger < 0) {
            m_startAt = now + m_options.startDelay;
            m_startRepeating = m_options.startRepeat.count() > 0;
        }
        if (!m_program.empty() && m_options.sendTrigger == SendTrigger::Open && sendsLeft())
            m_sendAt = now + m_options.sendDelay;
    }

    // Drops all queued output and pending timers. m_rxFree and m_txFree keep their values and are
    // moved forward when next used. m_sendsStarted is kept, so a send cut off here still counts
    // towards sendRepeat.
    void closed()
    {
        m_open = false;
        m_rxBusy = false;
        if (m_record)
            std::fflush(m_record);
        if (m_sending)
            say("the station closed the port during a send");
        m_sending = false;
        m_outgoing.clear();
        m_txBlocked = false;
        m_pausedByStation = false;
        m_pausedByUs = false;
        m_resumeAt.reset();
        m_startAt.reset();
        m_sendAt.reset();
        if (m_options.exitOnClose)
            m_quit = true;
    }

    // Reads the station's settings once per opening, at the first character received or the first
    // send.
    void noteStationLine()
    {
        if (m_lineNoted)
            return;
        m_lineNoted = true;
        bool differs = false;
        m_report.stationLine = stationLine(m_master, m_options.frame, differs);
        if (differs || m_report.stationLine.find("not raw") != std::string::npos)
            say("the station set the line to " + m_report.stationLine + ", the machine runs "
                + std::to_string(m_options.frame.baud) + " " + m_options.frame.text());
    }

    // ---- reception at line speed

    void receive(TimePoint now)
    {
        // Reads no more than the line could have carried since m_rxFree. For example, at 9600 baud
        // 8N1 a character takes about 1.04 ms, so 10 ms after m_rxFree due is 9; the 4096-byte
        // buffer caps it.
        const long due = std::min<long>((now - m_rxFree) / m_charTime, 4096);
        if (due <= 0)
            return;
        std::uint8_t buffer[4096];
        const ssize_t got = read(m_master, buffer, std::size_t(due));
        // EIO on the master means the station has closed the slave; EAGAIN or any other error
        // counts as nothing read.
        if (got < 0 && errno == EIO) {
            closed();
            return;
        }
        const long count = std::max<long>(got, 0);
        for (long i = 0; i < count; ++i)
            arrived(buffer[i], m_rxFree + (i + 1) * m_charTime);
        m_rxFree += count * m_charTime;
        // Fewer than due means the pty is empty; reception waits for poll to report input again,
        // and m_rxFree then restarts from the wake-up.
        if (count < due) {
            // The station left the line idle: the next character starts
            // when it is there.
            m_rxBusy = false;
            if (m_record)
                std::fflush(m_record);
        }
    }

    void arrived(std::uint8_t c, TimePoint t)
    {
        noteStationLine();
        // The first character received marks the start of the line's traffic, one character time
        // before it completely arrived.
        if (m_report.lineChars++ == 0)
            m_firstStart = t - m_charTime;
        m_lastEnd = t;
        // With obeyXoff, XON and XOFF only gate our own transmission: they are not recorded and
        // not passed to the control input. An XON moves m_txFree only when it ends a pause, so the
        // send goes on from its arrival and not in a burst.
        if (m_options.obeyXoff && (c == XOFF || c == XON)) {
            const bool resume = c == XON && m_pausedByStation;
            m_pausedByStation = c == XOFF;
            if (resume)
                m_txFree = std::max(m_txFree, t);
            return;
        }
        if (m_record)
            std::fputc(c, m_record);
        // Any data ends the repeating of the start characters.
        if (m_startRepeating) {
            m_startRepeating = false;
            m_startAt.reset();
        }
        m_dataSinceOpen = true;
        act(m_control.charArrived(t), t);
        // startTrigger -1 never equals a byte; each trigger character reschedules the start
        // characters.
        if (c == m_options.startTrigger)
            m_startAt = t + m_options.startDelay;
        if (m_options.sendTrigger == SendTrigger::Char && c == m_options.sendTriggerChar)
            triggerSend(t);
    }

    // Queues, in this order, the XOFF, XON and stop characters the control input asked for.
    void act(unsigned actions, TimePoint now)
    {
        if (actions & ControlInput::SendXoff)
            queue({XOFF}, Kind::Xoff, now);
        if (actions & ControlInput::SendXon)
            queue({XON}, Kind::Xon, now);
        if (actions & ControlInput::SendStop)
            queue(m_options.stopChar, Kind::Stop, now);
    }

    // ---- what the machine sends

    void timers(TimePoint now)
    {
        act(m_control.timePassed(now), now);
        if (m_resumeAt && now >= *m_resumeAt) {
            m_resumeAt.reset();
            m_pausedByUs = false;
            // The line was idle: the send goes on from now, not in a burst.
            if (m_outgoing.empty())
                m_txFree = std::max(m_txFree, now);
        }
        // A repeat is scheduled only while no data has come since the opening.
        if (m_startAt && now >= *m_startAt) {
            queue(m_options.startChar, Kind::Other, now);
            m_startAt.reset();
            if (m_startRepeating && !m_dataSinceOpen)
                m_startAt = now + m_options.startRepeat;
        }
        // Starting a send only resets the position, and transmit takes the program characters from
        // there. When nothing else waits to go out, m_txFree moves up to now, so the idle time is
        // not sent as a burst.
        if (m_sendAt && now >= *m_sendAt) {
            m_sendAt.reset();
            noteStationLine();
            if (!txPending())
                m_txFree = std::max(m_txFree, now);
            m_sending = true;
            m_sendPos = 0;
            ++m_sendsStarted;
        }
    }

    bool sendsLeft() const
    {
        // sendRepeat 0 sends without end; otherwise sends started are counted, not sends finished.
        return m_options.sendRepeat == 0 || m_sendsStarted < m_options.sendRepeat;
    }

    void triggerSend(TimePoint now)
    {
        // Ignored while a send runs or is scheduled, so a second trigger during a send starts no
        // second one.
        if (m_program.empty() || m_sending || m_sendAt || !sendsLeft())
            return;
        if (!m_open) {
            say("no send: the station has not opened the port");
            return;
        }
        m_sendAt = now + m_options.sendDelay;
    }

    bool dataReady() const
    {
        return m_sending && !m_pausedByStation && !m_pausedByUs && m_sendPos < m_program.size();
    }

    bool txPending() const
    {
        return !m_outgoing.empty() || dataReady();
    }

    // When the line was idle, m_txFree first moves up to now, so the queued bytes start from now;
    // otherwise they follow what is already waiting.
    void queue(const Bytes &bytes, Kind kind, TimePoint now)
    {
        if (!txPending())
            m_txFree = std::max(m_txFree, now);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            m_outgoing.push_back({bytes[i], i + 1 == bytes.size() ? kind : Kind::Other});
    }

    // Takes every character whose time on the wire has ended by now, queued control characters
    // first, and writes them in one call.
    void transmit(TimePoint now)
    {
        if (m_txBlocked)
            return;
        std::vector<Outgoing> batch;
        // For example, with a 1 ms character time and m_txFree 3.5 ms behind now, three characters
        // go and m_txFree ends 0.5 ms behind.
        while (m_txFree + m_charTime <= now) {
            if (!m_outgoing.empty()) {
                batch.push_back(m_outgoing.front());
                m_outgoing.pop_front();
            } else if (dataReady()) {
                batch.push_back({m_program[m_sendPos++], Kind::Data});
                // Once the count is used up, the send pauses after this character; queued control
                // characters can still go out in the same batch.
                if (m_options.pauseAfter > 0 && --m_untilPause <= 0)
                    pauseSend();
            } else {
                break;
            }
            m_txFree += m_charTime;
        }
        if (batch.empty())
            return;

        Bytes bytes(batch.size());
        std::transform(batch.begin(), batch.end(), bytes.begin(), [](const Outgoing &o) { return o.byte; });
        const ssize_t written = write(m_master, bytes.data(), bytes.size());
        if (written < 0 && errno == EIO) {
            closed();
            return;
        }
        const std::size_t done = std::size_t(std::max<ssize_t>(written, 0));
        // Only the characters actually written reach the control input or the counts, each with
        // the batch's time.
        for (std::size_t i = 0; i < done; ++i) {
            switch (batch[i].kind) {
            case Kind::Xoff: m_control.xoffSent(now); break;
            case Kind::Xon: m_control.xonSent(now); break;
            case Kind::Stop: m_control.stopSent(now); break;
            case Kind::Data: ++m_report.sent; break;
            case Kind::Other: break;
            }
        }
        if (done < batch.size()) {
            // The station does not read and the pty is full: hold the rest
            // until it takes more.
            for (std::size_t i = batch.size(); i-- > done;) {
                if (batch[i].kind == Kind::Data)
                    --m_sendPos;
                else
                    m_outgoing.push_front(batch[i]);
            }
            m_txBlocked = true;
            ++m_report.sendBlocked;
            return;
        }
        // With exitAfterSend the run ends after the linger once sendsDone reaches sendRepeat, so
        // with sendRepeat 0 it ends after the first send; otherwise an Open-triggered send repeats
        // after sendInterval.
        if (m_sending && m_sendPos == m_program.size()) {
            m_sending = false;
            ++m_report.sendsDone;
            if (m_options.exitAfterSend && m_report.sendsDone >= m_options.sendRepeat)
                endSoon(now + AfterSendLinger);
            else if (m_options.sendTrigger == SendTrigger::Open && sendsLeft())
                m_sendAt = now + m_options.sendInterval;
        }
    }

    // Control characters still go out during the pause.
    void pauseSend()
    {
        m_pausedByUs = true;
        // The pause is timed from the end of the character that used up the count.
        m_resumeAt = m_txFree + m_charTime + m_pauseDice.time(m_options.pause);
        m_untilPause = m_pauseDice.count(m_options.pauseAfter);
        ++m_report.sendPauses;
    }

    // ---- waiting

    void endSoon(TimePoint at)
    {
        // Keeps the earlier end, so a linger never postpones a timeout set earlier.
        if (!m_end || at < *m_end)
            m_end = at;
    }

    void checkEnd(TimePoint now)
    {
        if (m_end && now >= *m_end)
            m_quit = true;
        // The idle end waits for a first character, and counts from the end of the last one only
        // while reception is not busy.
        if (m_options.exitIdle.count() > 0 && m_report.lineChars > 0 && !m_rxBusy
            && now >= m_lastEnd + m_options.exitIdle)
            m_quit = true;
    }

    // Sleeps until the earliest due time (the next character to receive or send, the control
    // input's deadline, the start, send and resume timers, the idle end, the end), or without
    // limit when none is due.
    void waitForEvents(TimePoint now)
    {
        std::optional<TimePoint> next;
        const auto consider = [&next](std::optional<TimePoint> t) {
            if (t && (!next || *t < *next))
                next = t;
        };
        // The MinTick floor lets several characters gather per turn on fast lines.
        const TimePoint soonest = now + MinTick;
        if (m_rxBusy)
            consider(std::max(m_rxFree + m_charTime, soonest));
        if (m_open && !m_txBlocked && txPending())
            consider(std::max(m_txFree + m_charTime, soonest));
        if (m_open) {
            consider(m_control.deadline());
            consider(m_startAt);
            consider(m_sendAt);
            consider(m_resumeAt);
        } else if (m_openings < 0) {
            consider(now + ClosedPoll);
        }
        if (m_options.exitIdle.count() > 0 && m_report.lineChars > 0)
            consider(m_lastEnd + m_options.exitIdle);
        consider(m_end);

        // The master while the port is open, else the watch for its opening.
        pollfd fds[2] = {{m_signals, POLLIN, 0}, {m_open ? m_master : m_openings, 0, 0}};
        // Input is waited for only while reception is idle; while it is busy, the time pacing
        // takes the characters.
        if (m_open && !m_rxBusy)
            fds[1].events |= POLLIN;
        if (m_open && m_txBlocked)
            fds[1].events |= POLLOUT;
        if (!m_open && m_openings >= 0)
            fds[1].events |= POLLIN;
        // With no events for the second descriptor, only the signalfd is polled.
        const nfds_t count = fds[1].events ? 2 : 1;

        timespec timeout{};
        if (next) {
            const auto wait = std::max(Clock::duration::zero(), *next - now);
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
            timeout.tv_sec = seconds.count();
            timeout.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count();
        }
        // On a timeout or error, step() does the work that is due.
        if (ppoll(fds, count, next ? &timeout : nullptr, nullptr) <= 0)
            return;

        if (fds[0].revents & POLLIN)
            takeSignals();
        if (!m_open) {
            // Only the wake-up matters; step() looks whether the station is there.
            char events[4096];
            // Draining the inotify events keeps the watch from staying readable.
            while (m_openings >= 0 && read(m_openings, events, sizeof events) > 0) {
            }
            return;
        }
        const TimePoint woke = Clock::now();
        // POLLOUT ends the blocked state, and transmission goes on from the wake-up, not from
        // where it stopped.
        if (count > 1 && (fds[1].revents & POLLOUT)) {
            m_txBlocked = false;
            m_txFree = std::max(m_txFree, woke);
        }
        if (count > 1 && (fds[1].events & POLLIN)) {
            if (fds[1].revents & POLLIN) {
                // The timeline starts at the wake-up, so the first character is read one character
                // time later.
                m_rxBusy = true;
                m_rxFree = woke;
            } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                closed();
            }
        }
    }

    void takeSignals()
    {
        signalfd_siginfo info{};
        while (read(m_signals, &info, sizeof info) == ssize_t(sizeof info)) {
            // SIGUSR1 triggers a send only with the Signal trigger; any other signal taken here
            // ends the run.
            if (info.ssi_signo == SIGUSR1) {
                if (m_options.sendTrigger == SendTrigger::Signal)
                    triggerSend(Clock::now());
            } else {
                m_quit = true;
            }
        }
    }

    void finish()
    {
        if (m_record)
            std::fflush(m_record);
        // Runs from the start of the first received character to the end of the last.
        m_report.firstToLast = m_report.lineChars > 0 ? std::chrono::duration<double>(m_lastEnd - m_firstStart).count() : 0;
        m_report.control = m_control.counts();
        std::fputs(reportText(m_report).c_str(), stderr);
        if (!m_options.reportFile.empty()) {
            // Written to a temporary file and renamed, so the report file appears only when it is
            // complete.
            const std::string temporary = m_options.reportFile + ".tmp";
            FILE *file = std::fopen(temporary.c_str(), "w");
            const std::string json = reportJson(m_report);
            const bool written = file && std::fputs(json.c_str(), file) >= 0;
            if (!file || std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), m_options.reportFile.c_str()) != 0)
                say(systemError(m_options.reportFile));
        }
        removeLink();
    }

    const Options m_options;
    const Bytes m_program;
    const std::chrono::nanoseconds m_charTime;
    ControlInput m_control;
    PauseDice m_pauseDice;
    // Program characters left before the next pause.
    long m_untilPause = 0;
    Report m_report;

    int m_master = -1;
    int m_signals = -1;
    // The inotify descriptor, -1 without a watch.
    int m_openings = -1;
    std::string m_device;
    bool m_linked = false;
    FILE *m_record = nullptr;
    bool m_quit = false;
    // When the run ends: the timeout, or a shorter linger after the last send.
    std::optional<TimePoint> m_end;

    bool m_open = false;
    bool m_lineNoted = false;
    // Set by data other than obeyed XON and XOFF; stops the start repeats.
    bool m_dataSinceOpen = false;

    // Reception: busy while the station keeps characters waiting; m_rxFree
    // is when the last character taken had completely arrived.
    bool m_rxBusy = false;
    TimePoint m_rxFree;
    TimePoint m_firstStart;
    TimePoint m_lastEnd;

    // Transmission: control characters go ahead of the program.
    std::deque<Outgoing> m_outgoing;
    // When the last character put on the line has completely left it; the next is due one
    // character time later.
    TimePoint m_txFree;
    // Set when the pty took less than a batch; cleared when poll reports POLLOUT.
    bool m_txBlocked = false;
    bool m_pausedByStation = false;
    bool m_pausedByUs = false;
    std::optional<TimePoint> m_resumeAt;
    bool m_sending = false;
    // The index of the next program character to send.
    std::size_t m_sendPos = 0;
    long m_sendsStarted = 0;
    std::optional<TimePoint> m_sendAt;
    std::optional<TimePoint> m_startAt;
    bool m_startRepeating = false;
};

} // namespace

// Blocks until the machine ends; returns 1 when set-up fails, else 0.
int runOnPty(const Options &options, const Bytes &program)
{
    Machine machine(options, program);
    return machine.run();
}

} // namespace norvane::tools::sim
