#pragma once

#include "platform/serialport.h"

#include <algorithm>
#include <memory>

namespace norvane::platform {

class PortLink;
struct LinkEvent;

// The serial port on a real device, through QSerialPort, for Linux.
//
// The device comes from SerialDeviceFor(CommPort()). While the port is open
// a thread of its own serves the device (PortLink): it reads everything that
// arrives, hands a write to the driver a few characters ahead of the line
// (SerialPace) so that a stop from the machine takes effect within some
// fourteen characters, and follows the modem lines. XON/XOFF and DSR/DTR are
// done here, not by the kernel; RTS/CTS by the kernel's CRTSCTS, with the
// writes held here too while CTS is off. A write held by the handshake waits
// without a time-out: the program decides when to give up, and closing the
// port drops it.
//
// RTS and DTR are switched by ioctl, also under RTS/CTS, where QSerialPort
// would refuse: a port switch selects its channel by RTS pulses whatever the
// handshake. Under RTS/CTS the driver may drive RTS itself again when its
// receive buffer fills or empties. A device without modem lines (a
// pseudo-terminal) takes the switches without complaint and reads all input
// lines as off.
//
// Events reach the owning thread through its event loop, in the order the
// link thread saw them. Closing drops whatever has not been delivered yet.
class QtSerialPortNG : public TSerialPortNG
{
    Q_OBJECT

public:
    // The write queue takes lines until it holds about half a second of the
    // line, never less than a kilobyte, and reports room again below half
    // of that: the program hands a batch of lines at a time and hears back
    // a few times a second, not once a line. How far ahead it is does not
    // matter to a stop: lines not begun are dropped, and none begins before
    // the program has seen what the machine sent.
    static constexpr qsizetype QueueLimitAt(quint32 baud)
    {
        return std::max<qsizetype>(1024, qsizetype(baud / 20));
    }

    explicit QtSerialPortNG(QObject *parent = nullptr);
    ~QtSerialPortNG() override;

    void SetActive(bool active) override;
    bool Active() const override;

    void SetRTSState(bool on) override;
    bool RTSState() const override;
    void SetDTRState(bool on) override;
    bool DTRState() const override;

    bool CTSState() const override;
    bool DSRState() const override;
    bool RLSDState() const override;
    bool RingState() const override;
    quint32 CommStateFlags() const override;

    using TSerialPortNG::SendString;
    void SendString(const QByteArray &s, bool continuesLine) override;
    bool SendInProgress() const override;
    int DropPendingLines() override;
    bool TxQueueEmpty() const override;
    quint64 TxCount() const override;
    void PurgeTx() override;

private:
    void open();
    void closeLink();
    void onLinkEvent(quint64 session, const LinkEvent &event);
    bool inputLine(int line) const;
    void switchLine(int line, bool on, bool *state);

    std::unique_ptr<PortLink> m_link;
    // Counts the sessions, so that an event of a closed one is not taken for
    // one of the next.
    quint64 m_session = 0;
    bool m_rts = false;
    bool m_dtr = false;
};

} // namespace norvane::platform
