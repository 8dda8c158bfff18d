#include "qtserialport_modem.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sys/ioctl.h>
#include <system_error>

namespace norvane::platform {

namespace {

using namespace std::chrono_literals;

// A driver whose wait returns this many times in a row within a millisecond
// does not wait at all.
constexpr int QuickReturnLimit = 20;

void breakWait(int)
{
}

// The real-time signal that breaks a waiting TIOCMIWAIT, or 0 when some other
// part of the program has a handler on it. The handler is installed without
// SA_RESTART, or the kernel would restart the wait instead of returning.
int breakSignal()
{
    static const int signal = [] {
        const int candidate = SIGRTMIN + 5;
        struct sigaction old = {};
        if (::sigaction(candidate, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            return 0;
        struct sigaction action = {};
        action.sa_handler = breakWait;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        return ::sigaction(candidate, &action, nullptr) == 0 ? candidate : 0;
    }();
    return signal;
}

} // namespace

quint32 lineEvents(int before, int after)
{
    const int changed = before ^ after;
    quint32 events = 0;
    if (changed & TIOCM_CTS)
        events |= evCts;
    if (changed & TIOCM_DSR)
        events |= evDsr;
    if (changed & TIOCM_RNG)
        events |= evRing;
    if (changed & TIOCM_CAR)
        events |= evRlsd;
    return events;
}

quint32 lineHolds(TSerialPortNG::Handshake handshake, int lines)
{
    if (handshake == TSerialPortNG::Handshake::RtsCts && !(lines & TIOCM_CTS))
        return fCtlHold;
    if (handshake == TSerialPortNG::Handshake::DsrDtr && !(lines & TIOCM_DSR))
        return fDsrHold;
    return 0;
}

ModemWatch::ModemWatch(Wait wait, std::function<void()> changed)
    : m_wait(std::move(wait))
    , m_changed(std::move(changed))
{
}

ModemWatch::~ModemWatch()
{
    stop();
}

ModemWatch::Wait ModemWatch::onDevice(int fd)
{
    return [fd] { return ::ioctl(fd, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG); };
}

bool ModemWatch::start()
{
    if (m_thread.joinable())
        return true;
    if (breakSignal() == 0)
        return false;
    m_stop = false;
    m_done = false;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void ModemWatch::stop()
{
    if (!m_thread.joinable())
        return;
    m_stop = true;
    while (!m_done.load()) {
        ::pthread_kill(m_thread.native_handle(), breakSignal());
        std::this_thread::sleep_for(500us);
    }
    m_thread.join();
}

void ModemWatch::run()
{
    // The thread inherits the signal mask of whoever started it.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, breakSignal());
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);

    int quickReturns = 0;
    while (!m_stop.load()) {
        const auto started = std::chrono::steady_clock::now();
        if (m_wait() == 0) {
            quickReturns = std::chrono::steady_clock::now() - started < 1ms ? quickReturns + 1 : 0;
            if (quickReturns >= QuickReturnLimit) {
                m_unsupported = true;
                m_changed();
                break;
            }
            m_changed();
            continue;
        }
        if (errno == EINTR)
            continue;
        // Refused (EINVAL, ENOTTY) or failed: polling takes over; a device
        // that went away is noticed by the reader.
        m_unsupported = true;
        m_changed();
        break;
    }
    m_done = true;
}

} // namespace norvane::platform
