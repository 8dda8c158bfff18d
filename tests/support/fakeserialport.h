#pragma once

#include "platform/serialport.h"

#include <QElapsedTimer>
#include <QStringList>

namespace norvane::test {

// A port without a device. It writes down, with the milliseconds since it
// was made, every open, close, output-line change and write, and lets a test
// play the machine: received blocks, input lines, hold flags and errors.
class FakeSerialPort : public platform::TSerialPortNG
{
    Q_OBJECT

public:
    struct Entry
    {
        qint64 ms;
        QString what;  // "open", "close", "RTS on", "DTR off", "write <latin-1 text>"
    };

    explicit FakeSerialPort(QObject *parent = nullptr);

    void SetActive(bool active) override;
    bool Active() const override { return m_active; }
    void SetRTSState(bool on) override;
    bool RTSState() const override { return m_rts; }
    void SetDTRState(bool on) override;
    bool DTRState() const override { return m_dtr; }
    bool CTSState() const override { return m_active && m_cts; }
    bool DSRState() const override { return m_active && m_dsr; }
    bool RLSDState() const override { return m_active && m_rlsd; }
    bool RingState() const override { return m_active && m_ring; }
    quint32 CommStateFlags() const override { return m_flags; }
    // One write at a time: what the port holds has begun, and no line is
    // pending behind it.
    using TSerialPortNG::SendString;
    void SendString(const QByteArray &s, bool continuesLine) override;
    bool SendInProgress() const override { return m_sending; }
    int DropPendingLines() override { return 0; }
    bool TxQueueEmpty() const override { return !m_sending && m_unsent.isEmpty(); }
    quint64 TxCount() const override { return m_txCount; }
    void PurgeTx() override;

    // What the port did, in order; a close or purge that drops characters
    // not yet on the line notes them first as "dropped <latin-1 text>".
    QList<Entry> log;
    QStringList actions() const;
    // The bytes of every write, in order.
    QList<QByteArray> writes;
    // The settings in force at the last open.
    QString openedWith;

    // Whether the next open succeeds (the device exists and is free).
    bool openable = true;
    // With holdWrites, a write stays in progress until finishWrite().
    bool holdWrites = false;
    void finishWrite();
    // With holdDrain, a finished write stays in the transmit queue, as under
    // a machine's XOFF, until drain(); only then the queue reads empty.
    bool holdDrain = false;
    void drain();
    // count characters of a held write go out: the write makes progress but
    // is not finished.
    void trickle(quint64 count) { m_txCount += count; }

    // The machine's side.
    void receive(const QByteArray &block);
    void setInputLines(bool cts, bool dsr, bool rlsd, bool ring);
    void setHoldFlags(quint32 flags);
    void fail(quint32 place, const QString &message);
    // The device goes away: the port closes, a write under way is lost.
    void vanish();

private:
    void record(const QString &what);

    QElapsedTimer m_clock;
    bool m_active = false;
    bool m_rts = false;
    bool m_dtr = false;
    bool m_cts = false;
    bool m_dsr = false;
    bool m_rlsd = false;
    bool m_ring = false;
    bool m_sending = false;
    // Written, not yet on the line: the write under way and what is held.
    QByteArray m_unsent;
    // How often m_unsent was dropped (a close, a purge, the device gone).
    quint64 m_drops = 0;
    quint64 m_txCount = 0;
    quint32 m_flags = 0;
};

} // namespace norvane::test
