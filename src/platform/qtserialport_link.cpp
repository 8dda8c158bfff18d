#include "qtserialport_link.h"

#include "platform/portlock.h"
#include "platform/qtserialport.h"
#include "platform/qtserialport_modem.h"
#include "platform/systemreason.h"

#include <QMutexLocker>
#include <QSerialPort>
#include <QThread>

#include <algorithm>
#include <asm/termbits.h>
#include <cerrno>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace norvane::platform {

namespace {

using namespace std::chrono_literals;
using Clock = SerialPace::Clock;

// Where TIOCMIWAIT does not work, the lines are read this often: a change
// still shows within the 50 ms the lamps and the handshake may take.
constexpr auto LinePollInterval = 20ms;

// A descriptor that keeps reporting input and then has none is broken;
// waking for it forever would burn a processor.
constexpr int EmptyWakeLimit = 100;

enum Refused : quint32 {
    RefusedBaud = 0x01,
    RefusedDataBits = 0x02,
    RefusedParity = 0x04,
    RefusedStopBits = 0x08,
    RefusedFlow = 0x10,
};

QString parityName(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("keine");
    case 1:
        return QStringLiteral("ungerade");
    case 2:
        return QStringLiteral("gerade");
    case 3:
        return QStringLiteral("Mark");
    case 4:
        return QStringLiteral("Space");
    }
    return QString::number(code);
}

QString systemError(int error)
{
    return SystemReason(error);
}

// No time at all: wait for input or a wake-up only.
constexpr Clock::time_point Never = Clock::time_point::max();

} // namespace

PortLink::PortLink(LinkSettings settings, Post post)
    : m_settings(std::move(settings))
    , m_post(std::move(post))
    , m_queueLimit(QtSerialPortNG::QueueLimitAt(m_settings.baudRate))
    , m_queueLowMark(m_queueLimit / 2)
{
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_wakeError = m_wakeFd < 0 ? errno : 0;
}

PortLink::~PortLink()
{
    stop();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool PortLink::open(QList<LinkEvent> *errors)
{
    const auto cannotServe = [&](int error) {
        errors->append({LinkEvent::Error, QtSerialPortNG::PlaceOpen, quint32(error),
                        QStringLiteral("%1: Die Schnittstelle lässt sich nicht bedienen: %2")
                            .arg(m_settings.commPort, systemError(error))});
        return false;
    };
    if (m_wakeFd < 0)
        return cannotServe(m_wakeError);
    m_thread.reset(QThread::create([this] { run(); }));
    // Names the thread in top and the debugger.
    m_thread->setObjectName(m_settings.commPort);
    m_thread->start();
    // A thread that could not be started never answers.
    while (!m_opened.tryAcquire(1, 50)) {
        if (!m_thread->isRunning() && !m_opened.tryAcquire()) {
            m_thread.reset();
            return cannotServe(EAGAIN);
        }
    }
    *errors = m_openErrors;
    if (!m_openOk) {
        m_thread->wait();
        m_thread.reset();
    }
    return m_openOk;
}

void PortLink::stop()
{
    if (!m_thread)
        return;
    m_stopping = true;
    wake();
    m_thread->wait();
    m_thread.reset();
}

void PortLink::queueWrite(const QByteArray &bytes, bool continuesLine)
{
    bool wakeUp = false;
    {
        QMutexLocker locker(&m_mutex);
        m_queue.push_back({bytes, continuesLine});
        // Under the lock: the thread clears them only when it finds the
        // queue empty or with room, so neither hides this write.
        m_txQueued = true;
        if ((m_unhanded += bytes.size()) >= m_queueLimit)
            m_full = true;
        wakeUp = std::exchange(m_idle, false);
    }
    if (wakeUp)
        wake();
}

int PortLink::dropPendingLines()
{
    int dropped = 0;
    {
        QMutexLocker locker(&m_mutex);
        // What was taken from the queue has begun; the pieces that follow it
        // belong to its line.
        auto keep = m_queue.begin();
        while (keep != m_queue.end() && keep->continuesLine)
            ++keep;
        for (auto it = keep; it != m_queue.end(); ++it) {
            dropped += it->continuesLine ? 0 : 1;
            m_unhanded -= it->bytes.size();
        }
        m_queue.erase(keep, m_queue.end());
        if (m_full && m_unhanded.load() < m_queueLowMark) {
            m_full = false;
            m_post({LinkEvent::WriteDone, 0, 0, {}});
        }
    }
    // The line may have fallen idle with this: the thread says so.
    wake();
    return dropped;
}

void PortLink::purgeTx()
{
    {
        QMutexLocker locker(&m_mutex);
        // What the thread has taken already it counts off itself, when it
        // drops it.
        for (const PendingWrite &write : m_queue)
            m_unhanded -= write.bytes.size();
        m_queue.clear();
        m_purge = true;
        m_full = false;
        m_txQueued = false;
    }
    wake();
}

void PortLink::receivedHandled()
{
    if (--m_rxUnhandled == 0 && m_gated.exchange(false))
        wake();
}

QByteArray PortLink::takeReceived()
{
    QMutexLocker locker(&m_mutex);
    return std::exchange(m_received, QByteArray());
}

int PortLink::switchLine(int line, bool on)
{
    QMutexLocker locker(&m_fdMutex);
    if (m_fd < 0)
        return ENODEV;
    if (!m_hasLines)
        return 0;
    return ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0 ? 0 : errno;
}

void PortLink::wake()
{
    ::eventfd_write(m_wakeFd, 1);
}

void PortLink::refuse(const QString &text)
{
    m_openErrors.append({LinkEvent::Error, QtSerialPortNG::PlaceSetting, 0, text});
}

void PortLink::run()
{
    // Created here so that it belongs to this thread, whose event loop never
    // runs: QSerialPort's notifiers then never read from under us.
    QSerialPort port;
    if (!openDevice(port)) {
        m_opened.release();
        return;
    }
    const int fd = port.handle();
    m_opened.release();
    finish(port, serve(fd));
}

bool PortLink::openDevice(QSerialPort &port)
{
    const LinkSettings &s = m_settings;
    port.setPortName(s.device);
    if (!port.open(QIODevice::ReadWrite)) {
        // A lock file that another process holds, or left behind, needs its
        // owner or root; QSerialPort only says that locking failed.
        const std::optional<PortLock> lock
            = port.error() == QSerialPort::PermissionError ? FindPortLock(s.device) : std::nullopt;
        m_openErrors.append({LinkEvent::Error, QtSerialPortNG::PlaceOpen, quint32(port.error()),
                             lock ? PortLockReason(s.commPort, s.device, *lock)
                                  : QStringLiteral("%1 (%2) lässt sich nicht öffnen: %3")
                                        .arg(s.commPort, s.device, SystemReasonOf(port.errorString()))});
        return false;
    }
    const int fd = port.handle();
    // No later open of the device but root's succeeds: a program that reads
    // the port without a lock file (cat, a script) would take the machine's
    // characters away. QSerialPort asks for it too, but goes on quietly when
    // it is refused.
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        m_openErrors.append({LinkEvent::Error, QtSerialPortNG::PlaceSetting, quint32(error),
                             QStringLiteral("%1 (%2) lässt sich nicht für Norvane allein öffnen: %3")
                                 .arg(s.commPort, s.device, systemError(error))});
    }
    // QSerialPort keeps others out with a lock file too; programs such as
    // picocom look for flock, and TIOCEXCL does not hold for root.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        port.close();
        m_openErrors.append({LinkEvent::Error, QtSerialPortNG::PlaceOpen, quint32(error),
                             QStringLiteral("%1 (%2) ist von einem anderen Programm belegt")
                                 .arg(s.commPort, s.device)});
        return false;
    }

    quint32 refused = 0;
    applySettings(port, &refused);
    checkSettings(fd, refused);

    int lines = 0;
    m_hasLines = ::ioctl(fd, TIOCMGET, &lines) == 0;
    if (m_hasLines) {
        int bits = TIOCM_DTR | TIOCM_RTS;
        if (::ioctl(fd, TIOCMBIS, &bits) != 0) {
            m_openErrors.append({LinkEvent::Error, QtSerialPortNG::PlaceLine, quint32(errno),
                                 QStringLiteral("%1: DTR und RTS lassen sich nicht einschalten: %2")
                                     .arg(s.commPort, systemError(errno))});
        }
        ::ioctl(fd, TIOCMGET, &lines);
        m_lines = lines;
        m_watch = std::make_unique<ModemWatch>(ModemWatch::onDevice(fd), [this] {
            m_linesDirty = true;
            wake();
        });
        m_pollLines = !m_watch->start();
    }
    updateHolds();

    {
        QMutexLocker locker(&m_fdMutex);
        m_fd = fd;
    }
    m_open = true;
    m_openOk = true;
    return true;
}

void PortLink::applySettings(QSerialPort &port, quint32 *refused)
{
    const LinkSettings &s = m_settings;
    if (s.baudRate == 0 || s.baudRate > quint32(std::numeric_limits<qint32>::max())
        || !port.setBaudRate(qint32(s.baudRate))) {
        *refused |= RefusedBaud;
        refuse(QStringLiteral("%1: Baudrate %2 nicht übernommen").arg(s.commPort).arg(s.baudRate));
    }
    if (s.dataBits < 5 || s.dataBits > 8 || !port.setDataBits(QSerialPort::DataBits(s.dataBits))) {
        *refused |= RefusedDataBits;
        refuse(QStringLiteral("%1: %2 Datenbits nicht übernommen").arg(s.commPort).arg(s.dataBits));
    }
    static const QSerialPort::Parity parities[]
        = {QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity,
           QSerialPort::MarkParity, QSerialPort::SpaceParity};
    if (s.parity > 4 || !port.setParity(parities[s.parity])) {
        *refused |= RefusedParity;
        refuse(QStringLiteral("%1: Parität %2 nicht übernommen")
                   .arg(s.commPort, parityName(s.parity)));
    }
    // Linux has no 1.5 stop bits, and QSerialPort quietly sets one instead.
    if (s.stopBits == 1) {
        *refused |= RefusedStopBits;
        refuse(QStringLiteral("%1: 1,5 Stoppbits gibt es hier nicht").arg(s.commPort));
    } else if (s.stopBits != 0 && s.stopBits != 2) {
        *refused |= RefusedStopBits;
        refuse(QStringLiteral("%1: Stoppbit-Code %2 nicht übernommen")
                   .arg(s.commPort)
                   .arg(s.stopBits));
    } else if (!port.setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop)) {
        *refused |= RefusedStopBits;
        refuse(QStringLiteral("%1: Stoppbits nicht übernommen").arg(s.commPort));
    }
    // XON/XOFF and DSR/DTR are handled here, RTS/CTS by the kernel.
    const bool rtsCts = s.flow == TSerialPortNG::Handshake::RtsCts;
    if (!port.setFlowControl(rtsCts ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl)) {
        *refused |= RefusedFlow;
        refuse(QStringLiteral("%1: Handshake nicht übernommen").arg(s.commPort));
    }
}

// Drivers, and pseudo-terminals, may take a setting without complaint and
// keep their own: compare with what the device reports, and pace the writes
// by that.
void PortLink::checkSettings(int fd, quint32 refused)
{
    const LinkSettings &s = m_settings;
    struct termios2 tio = {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        m_pace.emplace(s.baudRate > 0 ? s.baudRate : 9600,
                       SerialPace::frameBits(std::clamp<int>(s.dataBits, 5, 8), s.parity != 0,
                                             s.stopBits == 2 ? 2 : 1));
        return;
    }
    const quint32 baud = tio.c_ospeed;
    const int dataBits = 5 + int((tio.c_cflag & CSIZE) / CS6);
    int parity = 0;
    if (tio.c_cflag & PARENB) {
        if (tio.c_cflag & CMSPAR)
            parity = (tio.c_cflag & PARODD) ? 3 : 4;
        else
            parity = (tio.c_cflag & PARODD) ? 1 : 2;
    }
    const bool twoStop = tio.c_cflag & CSTOPB;
    const bool rtsCts = tio.c_cflag & CRTSCTS;

    const QString &port = s.commPort;
    // A UART meets a rate within a few percent; drivers report what they met.
    if (!(refused & RefusedBaud)
        && qAbs(qint64(baud) - qint64(s.baudRate)) * 100 > qint64(s.baudRate) * 3)
        refuse(QStringLiteral("%1: Baudrate %2 nicht übernommen, das Gerät arbeitet mit %3")
                   .arg(port)
                   .arg(s.baudRate)
                   .arg(baud));
    if (!(refused & RefusedDataBits) && dataBits != s.dataBits)
        refuse(QStringLiteral("%1: %2 Datenbits nicht übernommen, das Gerät arbeitet mit %3")
                   .arg(port)
                   .arg(s.dataBits)
                   .arg(dataBits));
    if (!(refused & RefusedParity) && parity != s.parity)
        refuse(QStringLiteral("%1: Parität %2 nicht übernommen, das Gerät arbeitet mit %3")
                   .arg(port, parityName(s.parity), parityName(parity)));
    if (!(refused & RefusedStopBits) && twoStop != (s.stopBits == 2))
        refuse(QStringLiteral("%1: Stoppbits nicht übernommen, das Gerät arbeitet mit %2")
                   .arg(port)
                   .arg(twoStop ? 2 : 1));
    if (!(refused & RefusedFlow)
        && (rtsCts != (s.flow == TSerialPortNG::Handshake::RtsCts)
            || (tio.c_iflag & (IXON | IXOFF | IXANY))))
        refuse(QStringLiteral("%1: Handshake nicht übernommen").arg(port));

    m_pace.emplace(baud > 0 ? baud : 9600,
                   SerialPace::frameBits(dataBits, parity != 0, twoStop ? 2 : 1));
}

PortLink::Ending PortLink::serve(int fd)
{
    Clock::time_point nextPoll = Clock::now();
    bool driverFull = false;
    int emptyWakes = 0;

    for (;;) {
        if (m_stopping.load())
            return {};
        Clock::time_point now = Clock::now();
        if (m_linesDirty.exchange(false)) {
            if (m_watch && m_watch->unsupported() && !m_pollLines) {
                m_pollLines = true;
                nextPoll = now;
            }
            readLines(fd);
        }
        if (m_pollLines && now >= nextPoll) {
            readLines(fd);
            nextPoll = now + LinePollInterval;
        }

        Clock::time_point wakeAt = Never;
        bool purged = false;
        qsizetype queued = 0;
        {
            QMutexLocker locker(&m_mutex);
            purged = std::exchange(m_purge, false);
            if (purged) {
                m_unhanded -= outRest();
                m_out.clear();
                m_outPos = 0;
            }
            queued = m_unhanded.load() - outRest();
        }
        // The few characters already with the driver go too: what was
        // dropped must not reach the machine after all.
        if (purged)
            ::ioctl(fd, TCFLSH, TCOFLUSH);

        if (outRest() + queued > 0 && m_holds.load() == 0 && !driverFull) {
            // Pieces of at least this many characters: fewer wake-ups.
            const qsizetype least = std::min(m_pace->piece(), outRest() + queued);
            const qsizetype room = m_pace->room(now);
            if (room >= least) {
                {
                    QMutexLocker locker(&m_mutex);
                    pullWrites(room);
                }
                const qsizetype count = std::min(room, outRest());
                if (count > 0) {
                    const ssize_t written = ::write(fd, m_out.constData() + m_outPos, size_t(count));
                    if (written > 0) {
                        m_pace->handed(now, written);
                        m_txCount += quint64(written);
                        m_outPos += written;
                        m_unhanded -= written;
                        checkRoom();
                        continue;
                    }
                    if (written == 0 || errno == EAGAIN)
                        driverFull = true;
                    else if (errno != EINTR)
                        return {true, errno};
                    else
                        continue;
                }
                // Else the next line waits until the program has seen what
                // came in: receivedHandled() wakes the thread.
            } else {
                wakeAt = m_pace->roomFor(least);
            }
        }
        // Nothing left to hand: say so once the last character is out.
        if (m_txQueued.load() && outRest() == 0) {
            const Clock::time_point drained = m_pace->drained();
            if (now >= drained) {
                bool empty = false;
                {
                    QMutexLocker locker(&m_mutex);
                    empty = m_queue.empty();
                    if (empty)
                        m_txQueued = false;
                }
                if (empty)
                    m_post({LinkEvent::TxEmpty, 0, 0, {}});
            } else {
                wakeAt = std::min(wakeAt, drained);
            }
        }
        if (purged && !m_txQueued.load())
            m_post({LinkEvent::TxEmpty, 0, 0, {}});
        if (m_pollLines)
            wakeAt = std::min(wakeAt, nextPoll);
        {
            // Announced under the lock: a write queued after this look
            // wakes the thread.
            QMutexLocker locker(&m_mutex);
            m_idle = m_queue.empty();
            if (!m_idle && outRest() == 0 && wakeAt == Never && !driverFull && m_holds.load() == 0
                && m_rxUnhandled.load() == 0)
                continue;
        }

        timespec timeout = {};
        if (wakeAt != Never) {
            const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::max(Clock::duration::zero(), wakeAt - Clock::now()));
            timeout.tv_sec = time_t(wait.count() / 1000000000);
            timeout.tv_nsec = long(wait.count() % 1000000000);
        }
        pollfd fds[2]
            = {{fd, short(POLLIN | (driverFull ? POLLOUT : 0)), 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::ppoll(fds, 2, wakeAt != Never ? &timeout : nullptr, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return {true, errno};
        }
        if (fds[1].revents & POLLIN) {
            eventfd_t count = 0;
            ::eventfd_read(m_wakeFd, &count);
        }
        if (fds[0].revents & POLLOUT)
            driverFull = false;
        if (fds[0].revents & POLLIN) {
            bool any = false;
            int error = 0;
            if (!readAvailable(fd, &any, &error))
                return {true, error};
            emptyWakes = any ? 0 : emptyWakes + 1;
            if (emptyWakes >= EmptyWakeLimit)
                return {true, EIO};
        }
        // Input that was still waiting has been read above: nothing the
        // machine sent before it went is lost.
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return {true, EIO};
    }
}

void PortLink::pullWrites(qsizetype room)
{
    if (m_outPos > 0 && (m_outPos == m_out.size() || m_outPos >= 4096)) {
        m_out.remove(0, m_outPos);
        m_outPos = 0;
    }
    while (outRest() < room && !m_queue.empty()) {
        const PendingWrite &next = m_queue.front();
        // A new line waits while received bytes are on their way to the
        // program: the machine's stop may be among them, and the line must
        // then not begin.
        if (!next.continuesLine && m_rxUnhandled.load() > 0) {
            m_gated = true;
            if (m_rxUnhandled.load() > 0)
                return;
            m_gated = false;
        }
        m_out += next.bytes;
        m_queue.pop_front();
    }
}

void PortLink::checkRoom()
{
    if (!m_full.load() || m_unhanded.load() >= m_queueLowMark)
        return;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_full || m_unhanded.load() >= m_queueLowMark)
            return;
        m_full = false;
    }
    m_post({LinkEvent::WriteDone, 0, 0, {}});
}

bool PortLink::readAvailable(int fd, bool *any, int *error)
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            takeIn(buffer, count);
            *any = true;
            continue;
        }
        // With VMIN 0 a tty answers 0 when nothing is waiting.
        if (count == 0 || errno == EAGAIN)
            break;
        if (errno == EINTR)
            continue;
        *error = errno;
        return false;
    }
    return true;
}

void PortLink::takeIn(const char *bytes, qsizetype count)
{
    if (m_settings.flow == TSerialPortNG::Handshake::XonXoff) {
        // The last of them counts; both stay in the data, where the
        // program's own start and stop characters may be 17 or 19.
        for (qsizetype i = count; i-- > 0;) {
            if (bytes[i] == TSerialPortNG::XOFF || bytes[i] == TSerialPortNG::XON) {
                m_xoff = bytes[i] == TSerialPortNG::XOFF;
                updateHolds();
                break;
            }
        }
    }
    bool first = false;
    {
        QMutexLocker locker(&m_mutex);
        first = m_received.isEmpty();
        m_received.append(bytes, count);
    }
    // One event for everything that arrives until the window thread takes
    // it: a busy window thread gets bigger blocks, not a flood of events.
    if (first) {
        ++m_rxUnhandled;
        m_post({LinkEvent::Received, 0, 0, {}});
    }
}

void PortLink::readLines(int fd)
{
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) != 0)
        return;
    const int before = m_lines.exchange(lines);
    // The hold flags first: the line event repaints the hold lamps too.
    updateHolds();
    if (const quint32 events = lineEvents(before, lines))
        m_post({LinkEvent::Lines, 0, events, {}});
}

void PortLink::updateHolds()
{
    const quint32 holds = (m_xoff ? quint32(fXoffHold) : 0)
        | (m_hasLines ? lineHolds(m_settings.flow, m_lines.load()) : 0);
    if (m_holds.exchange(holds) != holds)
        m_post({LinkEvent::Holds, 0, 0, {}});
}

void PortLink::finish(QSerialPort &port, const Ending &ending)
{
    m_watch.reset();
    // A driver held by CTS would wait for its queue to drain when closed,
    // for up to half a minute; a device that went away drains nothing.
    if (ending.lost || (m_holds.load() & fCtlHold))
        ::ioctl(port.handle(), TCFLSH, TCOFLUSH);
    {
        QMutexLocker locker(&m_fdMutex);
        port.close();
        m_fd = -1;
    }
    {
        QMutexLocker locker(&m_mutex);
        m_queue.clear();
    }
    m_out.clear();
    m_outPos = 0;
    m_unhanded = 0;
    m_full = false;
    m_txQueued = false;
    m_open = false;
    if (ending.lost) {
        m_gone = LinkEvent{
            LinkEvent::Gone, QtSerialPortNG::PlaceDevice, quint32(ending.error),
            QStringLiteral("%1 (%2): Verbindung zum Gerät verloren: %3")
                .arg(m_settings.commPort, m_settings.device, systemError(ending.error))};
        m_post(*m_gone);
    }
}

} // namespace norvane::platform
