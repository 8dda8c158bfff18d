/*
 * Plays a serial port with no device behind it, one write at a time. A write is logged, kept in
 * m_unsent, and marked as sending; a queued finishWrite call, or a test's own call under
 * holdWrites, ends it with SendFinished. Finished bytes move into TxCount either at once or
 * through drain, which also reports the empty transmit queue. m_drops counts each discard (close,
 * purge, vanish), so finishWrite can tell whether a SendFinished handler threw the queue away. The
 * machine-side methods only set state and emit the signals a real device would.
 */
#include "fakeserialport.h"

#include <QMetaObject>

namespace norvane::test {

using namespace platform;

FakeSerialPort::FakeSerialPort(QObject *parent)
    : TSerialPortNG(parent)
{
    // Log times are counted from construction.
    m_clock.start();
}

void FakeSerialPort::record(const QString &what)
{
    log.append({m_clock.elapsed(), what});
}

QStringList FakeSerialPort::actions() const
{
    QStringList texts;
    for (const Entry &entry : log)
        texts << entry.what;
    return texts;
}

void FakeSerialPort::SetActive(bool active)
{
    // Opening an open port or closing a closed one does nothing and logs nothing.
    if (active == m_active)
        return;
    if (!active) {
        if (!m_unsent.isEmpty())
            record(QStringLiteral("dropped ") + QString::fromLatin1(m_unsent));
        m_unsent.clear();
        ++m_drops;
        m_active = m_sending = false;
        m_rts = m_dtr = false;
        DropClusters();
        record(QStringLiteral("close"));
        return;
    }
    // An open that is not allowed fails silently: Active stays false and no entry is logged.
    if (!openable)
        return;
    m_active = true;
    m_rts = m_dtr = true;
    openedWith = QStringLiteral("%1 %2 %3 stop%4 parity%5 flow%6")
                         .arg(CommPort())
                         .arg(BaudRate())
                         .arg(DataBits())
                         .arg(StopBits())
                         .arg(ParityType())
                         .arg(int(FlowControl()));
    record(QStringLiteral("open"));
}

void FakeSerialPort::SetRTSState(bool on)
{
    if (!m_active)
        return;
    m_rts = on;
    record(on ? QStringLiteral("RTS on") : QStringLiteral("RTS off"));
}

void FakeSerialPort::SetDTRState(bool on)
{
    if (!m_active)
        return;
    m_dtr = on;
    record(on ? QStringLiteral("DTR on") : QStringLiteral("DTR off"));
}

void FakeSerialPort::SendString(const QByteArray &s, bool continuesLine)
{
    Q_UNUSED(continuesLine);
    // A write during another write is refused with a PlaceWrite error instead of being queued.
    if (!m_active || m_sending) {
        emit ProcessError(PlaceWrite, 0, QStringLiteral("write refused"));
        return;
    }
    if (s.isEmpty())
        return;
    record(QStringLiteral("write ") + QString::fromLatin1(s));
    writes.append(s);
    m_unsent += s;
    m_sending = true;
    // Queued, so SendFinished comes only after SendString has returned to its caller.
    if (!holdWrites)
        QMetaObject::invokeMethod(this, &FakeSerialPort::finishWrite, Qt::QueuedConnection);
}

void FakeSerialPort::finishWrite()
{
    if (!m_sending)
        return;
    m_sending = false;
    // Taken before SendFinished, whose handlers may write again, purge or close.
    const qsizetype finished = m_unsent.size();
    const quint64 drops = m_drops;
    emit SendFinished();
    if (holdDrain)
        return;
    // The next write may follow at once, so that the queue never reads
    // empty: the finished one has gone out all the same, and the count
    // shows it, as a real port's does while a send goes on.
    if (m_sending && m_drops == drops) {
        // Example: "N10\n" (4 bytes) finishes and a handler writes "N20\n"; m_unsent holds 8
        // bytes, the first 4 go and TxCount grows by 4.
        m_txCount += quint64(finished);
        m_unsent.remove(0, finished);
        return;
    }
    drain();
}

void FakeSerialPort::drain()
{
    // Fires the empty-queue signals only when nothing is under way and something was still held.
    if (m_sending || m_unsent.isEmpty())
        return;
    m_txCount += quint64(m_unsent.size());
    m_unsent.clear();
    emit TxQueueEmptyEvent();
    emit CommEvent(evTxEmpty);
}

void FakeSerialPort::PurgeTx()
{
    if (!m_unsent.isEmpty())
        record(QStringLiteral("dropped ") + QString::fromLatin1(m_unsent));
    m_unsent.clear();
    ++m_drops;
    m_sending = false;
}

void FakeSerialPort::receive(const QByteArray &block)
{
    QueueCluster(block);
    emit RxClusterEvent();
    emit RxCharEvent();
    emit CommEvent(evRxChar);
}

void FakeSerialPort::setInputLines(bool cts, bool dsr, bool rlsd, bool ring)
{
    // Only the lines that changed set event bits; with no change, no signal is sent.
    quint32 events = 0;
    if (cts != m_cts)
        events |= evCts;
    if (dsr != m_dsr)
        events |= evDsr;
    if (ring != m_ring)
        events |= evRing;
    if (rlsd != m_rlsd)
        events |= evRlsd;
    m_cts = cts;
    m_dsr = dsr;
    m_rlsd = rlsd;
    m_ring = ring;
    if (events == 0)
        return;
    emit LineStateEvent(events);
    emit CommEvent(events);
}

void FakeSerialPort::setHoldFlags(quint32 flags)
{
    m_flags = flags;
    emit CommStat();
}

void FakeSerialPort::fail(quint32 place, const QString &message)
{
    emit ProcessError(place, 0, message);
}

void FakeSerialPort::vanish()
{
    // Unlike SetActive(false), it leaves RTS and DTR as they were and logs only "vanished".
    m_active = false;
    m_sending = false;
    m_unsent.clear();
    ++m_drops;
    record(QStringLiteral("vanished"));
    emit ProcessError(PlaceDevice, 0, QStringLiteral("device gone"));
}

} // namespace norvane::test
