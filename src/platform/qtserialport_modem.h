#pragma once

#include "platform/serialport.h"

#include <atomic>
#include <functional>
#include <thread>

namespace norvane::platform {

// The CommEventFlag bits (evCts, evDsr, evRlsd, evRing) of the input lines
// that differ between two TIOCMGET readings.
quint32 lineEvents(int before, int after);

// The hold flags a handshake takes from a TIOCMGET reading: fCtlHold while
// CTS is off under RTS/CTS, fDsrHold while DSR is off under DSR/DTR.
quint32 lineHolds(TSerialPortNG::Handshake handshake, int lines);

// Waits on a thread of its own for the driver to report a change of the
// input lines (TIOCMIWAIT), so that a change is seen at once without polling.
// The wait has no time-out, so stop() breaks it with a signal, sent again
// until the thread has seen it: a signal that comes just before the wait
// starts would otherwise be lost.
class ModemWatch
{
public:
    // Blocks until an input line changes: 0, or -1 with errno set.
    using Wait = std::function<int()>;

    // changed runs on the watch's thread after every change, and once more
    // when the watch gives up (see unsupported()).
    ModemWatch(Wait wait, std::function<void()> changed);
    ~ModemWatch();
    ModemWatch(const ModemWatch &) = delete;
    ModemWatch &operator=(const ModemWatch &) = delete;

    // TIOCMIWAIT on fd for CTS, DSR, DCD and RI.
    static Wait onDevice(int fd);

    // False when the watch cannot run here (no signal to break the wait
    // with); the lines must then be polled.
    bool start();
    void stop();
    // The driver does not wait (some USB drivers refuse TIOCMIWAIT or return
    // at once every time): the lines must be polled instead.
    bool unsupported() const { return m_unsupported.load(); }

private:
    void run();

    Wait m_wait;
    std::function<void()> m_changed;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_unsupported{false};
};

} // namespace norvane::platform
