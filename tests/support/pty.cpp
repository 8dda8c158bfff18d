/*
 * Implements Pty on top of openpty: the constructor opens the pair, puts the slave in raw mode and
 * makes the master non-blocking. write, read and the two reads built on read all wait through
 * waitFor, which polls the master until a QDeadlineTimer runs out. read waits only for the first
 * byte and then drains whatever is there. readExactly and readUntilQuiet call read in rounds
 * against their own deadline. After closeMaster has set the master to -1, read returns empty at
 * once.
 */
#include "pty.h"

#include <QDeadlineTimer>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace norvane::test {

namespace {

// Waits for the master to become readable or writable; false on time-out.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd pfd = {fd, events, 0};
        // The remaining time is clamped at 0, so an expired deadline polls once without waiting;
        // after an EINTR the loop polls again with what is left.
        const int ready = ::poll(&pfd, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

Pty::Pty()
{
    char name[128] = {};
    // openpty fills name with the slave's path; a failure ends the test run through qFatal.
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        qFatal("cannot open a pseudo-terminal: %s", strerror(errno));
    // Raw, but with the control characters a serial device starts with: a
    // zeroed set would disable START and STOP and hide a kernel XON/XOFF.
    termios raw = {};
    ::tcgetattr(m_slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_slave, TCSANOW, &raw);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = QString::fromLocal8Bit(name);
}

Pty::~Pty()
{
    closeMaster();
    if (m_slave >= 0)
        ::close(m_slave);
}

bool Pty::write(const QByteArray &bytes, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written
            = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (written > 0) {
            done += written;
            continue;
        }
        // EAGAIN means the slave's input is full; it and a zero-byte write both fall through to
        // waiting for room.
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The deadline is set once, so the waits of every round together stay within timeoutMs.
        if (!waitFor(m_master, POLLOUT, deadline))
            return false;
    }
    return true;
}

QByteArray Pty::read(int timeoutMs)
{
    QByteArray bytes;
    if (m_master < 0 || !waitFor(m_master, POLLIN, QDeadlineTimer(timeoutMs)))
        return bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        // On the non-blocking master a drained buffer gives -1 with EAGAIN, which ends the loop
        // like an error or end of file.
        if (count <= 0)
            break;
        bytes.append(buffer, count);
    }
    return bytes;
}

QByteArray Pty::readExactly(qsizetype count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray bytes;
    while (bytes.size() < count && !deadline.hasExpired())
        bytes += read(int(qMax<qint64>(1, deadline.remainingTime())));
    return bytes;
}

QByteArray Pty::readUntilQuiet(int quietMs, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray bytes;
    while (!deadline.hasExpired()) {
        // The deadline is checked only between rounds, so a call can run past timeoutMs by up to
        // quietMs.
        const QByteArray more = read(quietMs);
        if (more.isEmpty())
            break;
        bytes += more;
    }
    return bytes;
}

void Pty::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // With -1, later reads return empty and the destructor does not close the master a second
    // time.
    m_master = -1;
}

} // namespace norvane::test
