#pragma once

#include "platform/serialpace.h"
#include "platform/serialport.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QSerialPort;
class QThread;

namespace norvane::platform {

class ModemWatch;

// What a link reports from its thread; the port hands it on to its own.
struct LinkEvent
{
    enum Kind {
        Received,   // takeReceived() has bytes; receivedHandled() follows
        WriteDone,  // the write queue has room again
        TxEmpty,    // all that was queued is, by the pace, out of the line
        Lines,      // code: the CommEventFlag bits of the input lines that changed
        Holds,      // the hold flags changed
        Error,      // a failure the port carries on from
        Gone,       // the device went away; the link has closed it
    };
    Kind kind = Received;
    quint32 place = 0;
    quint32 code = 0;
    QString text;
};

// The device and line settings of one session.
struct LinkSettings
{
    QString commPort;
    QString device;
    quint32 baudRate = 9600;
    quint8 dataBits = 8;
    quint8 stopBits = 0;
    quint8 parity = 0;
    TSerialPortNG::Handshake flow = TSerialPortNG::Handshake::None;
};

// One open session of a serial device. A thread of its own owns the
// QSerialPort, which opens, locks and sets up the device; the thread never
// runs Qt's event loop, so QSerialPort's own notifiers stay quiet and the
// thread reads and writes the descriptor itself: it waits in ppoll for
// input, for a write's next piece (SerialPace) and for the modem lines, and
// holds the writes while the handshake says so. XON and XOFF are handled
// here and not by the kernel, which would swallow them and which USB
// adapters ignore.
class PortLink
{
public:
    // Runs on the link's thread.
    using Post = std::function<void(const LinkEvent &)>;

    PortLink(LinkSettings settings, Post post);
    ~PortLink();
    PortLink(const PortLink &) = delete;
    PortLink &operator=(const PortLink &) = delete;

    // Opens the device and starts serving it; false when it did not open.
    // errors receives the failure, or the settings that the device refused.
    bool open(QList<LinkEvent> *errors);
    // Ends the thread; the device is closed and a write under way dropped.
    void stop();
    // After stop(): the report of a device that went away by itself.
    std::optional<LinkEvent> goneReport() const { return m_gone; }

    bool isOpen() const { return m_open.load(); }
    bool hasLines() const { return m_hasLines; }
    // TIOCM bits of the input lines, as last read.
    int lines() const { return m_lines.load(); }
    quint32 holds() const { return m_holds.load(); }

    // Queues a line, or a piece that continues the line before it.
    void queueWrite(const QByteArray &bytes, bool continuesLine);
    // The queue holds enough; WriteDone follows when it has room again.
    bool full() const { return m_full.load(); }
    // From queueWrite until the last character has left the line.
    bool txQueued() const { return m_txQueued.load(); }
    quint64 txCount() const { return m_txCount.load(); }
    // Drops the lines not begun, keeping the pieces of the line under way;
    // the count of lines dropped.
    int dropPendingLines();
    // Drops what has not left yet; the link reads idle at once.
    void purgeTx();
    QByteArray takeReceived();
    // The program has handled a Received report: a line held back for it
    // may begin.
    void receivedHandled();

    // Switches TIOCM_RTS or TIOCM_DTR; 0, or the system error. Nothing to do
    // on a device without modem lines.
    int switchLine(int line, bool on);

private:
    struct Ending
    {
        bool lost = false;
        int error = 0;
    };

    void run();
    bool openDevice(QSerialPort &port);
    void applySettings(QSerialPort &port, quint32 *refused);
    void checkSettings(int fd, quint32 refused);
    Ending serve(int fd);
    bool readAvailable(int fd, bool *any, int *error);
    void takeIn(const char *bytes, qsizetype count);
    void readLines(int fd);
    void updateHolds();
    void finish(QSerialPort &port, const Ending &ending);
    void refuse(const QString &text);
    void wake();

    const LinkSettings m_settings;
    const Post m_post;
    // The write queue is full at the limit and has room below the low mark.
    const qsizetype m_queueLimit;
    const qsizetype m_queueLowMark;
    std::unique_ptr<QThread> m_thread;
    int m_wakeFd = -1;
    int m_wakeError = 0;

    // Written by the thread before it releases m_opened.
    QSemaphore m_opened;
    bool m_openOk = false;
    QList<LinkEvent> m_openErrors;
    bool m_hasLines = false;

    struct PendingWrite
    {
        QByteArray bytes;
        bool continuesLine = false;
    };

    // What may be handed to the driver now: at most room characters, taken
    // from the queue as far as they may begin. Under m_mutex.
    void pullWrites(qsizetype room);
    qsizetype outRest() const { return m_out.size() - m_outPos; }
    void checkRoom();

    QMutex m_mutex;  // the members up to m_received
    std::deque<PendingWrite> m_queue;
    bool m_purge = false;
    // The thread waits for a write to be queued.
    bool m_idle = false;
    QByteArray m_received;

    // The line switches of the window thread must not meet a closed, and
    // maybe reused, descriptor.
    QMutex m_fdMutex;
    int m_fd = -1;

    std::atomic<bool> m_open{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_full{false};
    std::atomic<bool> m_txQueued{false};
    std::atomic<quint64> m_txCount{0};
    // Queued and not yet handed to the driver: m_queue and what the
    // thread has taken of it into m_out.
    std::atomic<qsizetype> m_unhanded{0};
    // Received reports the program has not handled yet, and whether the
    // thread waits for them before it begins a line.
    std::atomic<int> m_rxUnhandled{0};
    std::atomic<bool> m_gated{false};
    std::atomic<bool> m_linesDirty{false};
    std::atomic<int> m_lines{0};
    std::atomic<quint32> m_holds{0};
    std::optional<LinkEvent> m_gone;

    // The thread's own.
    std::optional<SerialPace> m_pace;
    std::unique_ptr<ModemWatch> m_watch;
    bool m_pollLines = false;
    bool m_xoff = false;
    // The lines taken from the queue, begun, and not all handed yet.
    QByteArray m_out;
    qsizetype m_outPos = 0;
};

} // namespace norvane::platform
