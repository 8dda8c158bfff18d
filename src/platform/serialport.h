#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

namespace norvane::platform {

// The hold flags of a port, as the lamps read them: why transmission waits,
// and whether the port itself has sent XOFF.
enum CommStateFlag : quint32 {
    fCtlHold = 0x01,   // waiting for CTS
    fDsrHold = 0x02,   // waiting for DSR
    fRlsHold = 0x04,   // waiting for RLSD (carrier)
    fXoffHold = 0x08,  // waiting because XOFF was received
    fXOffSent = 0x10,  // waiting because XOFF was sent
    fEof = 0x20,
    fTxim = 0x40,
};

// The specific line events of one batch, in the order they are reported.
enum CommEventFlag : quint32 {
    evBreak = 0x01,
    evCts = 0x02,
    evDsr = 0x04,
    evErr = 0x08,
    evRing = 0x10,
    evRlsd = 0x20,
    evRxChar = 0x40,
    evRxFlag = 0x80,
    evTxEmpty = 0x100,
};

// A serial port as the transfer windows use it; the only place the program
// touches a serial line. Line settings given while the port is closed are
// kept and applied when it opens. All events arrive on the thread that owns
// the port, and each batch of line events ends with CommEvent.
//
// Received bytes wait in the port as blocks, in the order they arrived, until
// the program takes them; RxClusterEvent announces each one.
class TSerialPortNG : public QObject
{
    Q_OBJECT

public:
    // The handshakes of the profile's flow code.
    enum class Handshake { None = 0, XonXoff = 1, RtsCts = 2, DsrDtr = 3 };
    // The place of a ProcessError. Its code is the QSerialPort::SerialPortError
    // for a device that did not open, else the system error number, or 0.
    enum ErrorPlace : quint32 {
        PlaceOpen = 1,     // the device did not open
        PlaceSetting = 2,  // a line setting the device refused; the port is open
        PlaceLine = 3,     // an output line that could not be switched
        PlaceWrite = 4,    // SendString refused: port closed or a write under way
        PlaceDevice = 5,   // the device went away; the port is closed
    };

    static constexpr char XON = 17;
    static constexpr char XOFF = 19;

    using QObject::QObject;

    // "COM" + number; which device that is, is the platform's business.
    void SetCommPort(const QString &name) { m_commPort = name; }
    QString CommPort() const { return m_commPort; }
    void SetBaudRate(quint32 baud) { m_baudRate = baud; }
    quint32 BaudRate() const { return m_baudRate; }
    void SetDataBits(quint8 bits) { m_dataBits = bits; }
    quint8 DataBits() const { return m_dataBits; }
    // 0 one, 1 one and a half, 2 two stop bits.
    void SetStopBits(quint8 code) { m_stopBits = code; }
    quint8 StopBits() const { return m_stopBits; }
    // 0 none, 1 odd, 2 even, 3 mark, 4 space.
    void SetParityType(quint8 code) { m_parity = code; }
    quint8 ParityType() const { return m_parity; }
    void SetFlowControl(Handshake handshake) { m_flow = handshake; }
    Handshake FlowControl() const { return m_flow; }

    // Opening takes the device exclusively, applies the line settings (one
    // the device refuses is reported through ProcessError only), switches
    // DTR and RTS on and starts the events. Read Active back to learn
    // whether the port opened. Closing a closed port does nothing.
    virtual void SetActive(bool active) = 0;
    virtual bool Active() const = 0;

    // Output lines; switching them on a closed port does nothing.
    virtual void SetRTSState(bool on) = 0;
    virtual bool RTSState() const = 0;
    virtual void SetDTRState(bool on) = 0;
    virtual bool DTRState() const = 0;

    // The latest readings of the input lines; off while closed.
    virtual bool CTSState() const = 0;
    virtual bool DSRState() const = 0;
    virtual bool RLSDState() const = 0;
    virtual bool RingState() const = 0;
    // CommStateFlag bits.
    virtual quint32 CommStateFlags() const = 0;

    // Queues the line s behind what the port still has to send and returns
    // at once. The port takes lines until it holds about a kilobyte;
    // SendInProgress then reads true until it has room again, which
    // SendFinished announces, once. Few enough characters are on their way
    // at any time that a stop from the machine takes effect within a handful
    // of characters. Refused, with ProcessError, while SendInProgress or
    // while the port is closed.
    void SendString(const QByteArray &s) { SendString(s, false); }
    // The same for a piece of a long line: continuesLine says that s goes on
    // with the line of the write before it, so that DropPendingLines keeps
    // it with that line.
    virtual void SendString(const QByteArray &s, bool continuesLine) = 0;
    virtual bool SendInProgress() const = 0;
    // Drops the lines that have not begun to go out, so that a stop ends the
    // send after the line under way; the pieces of that line stay. Returns
    // how many lines were dropped. Until the program has handled a block of
    // received bytes (a stop from the machine may be in it), no new line
    // begins.
    virtual int DropPendingLines() = 0;
    // Whether everything handed to SendString has left the port: no write
    // under way or held back, and its last character on the line.
    // TxQueueEmptyEvent announces the change. What has not left when the
    // port closes is lost.
    virtual bool TxQueueEmpty() const = 0;
    // The characters put on the line since the port opened: a write that
    // makes no progress shows as a count that stands still.
    virtual quint64 TxCount() const = 0;
    // Drops every character that has not left yet, the rest of the write
    // under way included; the port then reads idle at once.
    virtual void PurgeTx() = 0;

    // The size of the oldest waiting block, -1 when none waits.
    int NextClusterSize() const { return m_clusters.isEmpty() ? -1 : int(m_clusters.first().size()); }
    // Removes the oldest waiting block; empty when none waits.
    QByteArray ReadNextClusterAsString() { return m_clusters.isEmpty() ? QByteArray() : m_clusters.takeFirst(); }

signals:
    // SendInProgress has turned false: the next write may start.
    void SendFinished();
    void RxClusterEvent();
    // The specific events of a batch; each comes before the batch's CommEvent.
    void RxCharEvent();
    void TxQueueEmptyEvent();
    void LineStateEvent(quint32 events);
    // The general line event, last of each batch, with the batch's CommEventFlag bits.
    void CommEvent(quint32 events);
    // The hold flags, or the queues, changed.
    void CommStat();
    // A failure that the port reports and carries on from: a refused line
    // setting, a write cut off, a device that went away (the port is then
    // closed).
    void ProcessError(quint32 place, quint32 code, const QString &message);

protected:
    // Queues a received block; the implementation then emits RxClusterEvent.
    void QueueCluster(const QByteArray &block) { m_clusters.append(block); }
    void DropClusters() { m_clusters.clear(); }

private:
    QString m_commPort;
    quint32 m_baudRate = 9600;
    quint8 m_dataBits = 8;
    quint8 m_stopBits = 0;
    quint8 m_parity = 0;
    Handshake m_flow = Handshake::None;
    QList<QByteArray> m_clusters;
};

} // namespace norvane::platform
