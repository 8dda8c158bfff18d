/*
 * Turns TransferSettings into a PortLine for each direction, opens a serial port with one, and
 * runs the RTS pulse train that ChannelSelection uses to select a channel. OpenTransferPort
 * configures and activates the port only for port types 0 and 1. It collects the port's
 * open-failure texts through a connection that lives only for the call to SetActive.
 * ChannelSelection alternates two 1 ms timers: Einschalten raises RTS and counts down, and
 * Ausschalten lowers RTS and starts Einschalten again.
 */
#include "portsetup.h"

#include "config/numbertext.h"
#include "platform/dialogs.h"
#include "platform/runerrors.h"

#include <QDebug>
#include <QTimer>

#include <limits>

namespace norvane::station {

namespace {

platform::TSerialPortNG::Handshake handshakeOf(quint8 flowCode)
{
    using Handshake = platform::TSerialPortNG::Handshake;
    switch (flowCode) {
    case Flow::XonXoff:
        return Handshake::XonXoff;
    case Flow::RtsCts:
        return Handshake::RtsCts;
    case Flow::DsrDtr:
        return Handshake::DsrDtr;
    default:
        // Any flow code not listed gives no handshake.
        return Handshake::None;
    }
}

QTimer *pulseTimer(QObject *parent)
{
    auto *timer = new QTimer(parent);
    timer->setInterval(1);
    // Each phase of the train is one tick; a coarse timer would stretch it.
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
}

} // namespace

PortLine SendLine(const TransferSettings &s)
{
    return {s.TxCOM, s.TxBAUD, s.TxDATA, s.TxSTOP, s.TxPARITY, s.TxFLUSS};
}

PortLine ReceiveLine(const TransferSettings &s)
{
    return {s.RxCOM, s.RxBAUD, s.RxDATA, s.RxSTOP, s.RxPARITY, s.RxFLUSS};
}

PortOpening OpenTransferPort(platform::TSerialPortNG &port, qint32 portType, const PortLine &line)
{
    if (portType == 0 || portType == 1) {
        // A line with com 3 names the port "COM3".
        port.SetCommPort(QStringLiteral("COM") + QString::number(line.com));
        // Out-of-range values are rejected before the casts, so a negative baud rate or a data
        // value above 255 cannot wrap to a valid-looking one.
        if (line.baud < 0)
            platform::raiseRangeError();
        port.SetBaudRate(quint32(line.baud));
        if (line.data < 0 || line.data > 255)
            platform::raiseRangeError();
        port.SetDataBits(quint8(line.data));
        port.SetStopBits(line.stop);
        port.SetParityType(line.parity);
        port.SetFlowControl(handshakeOf(line.flow));
        QStringList reasons;
        const QMetaObject::Connection failures = QObject::connect(
            &port, &platform::TSerialPortNG::ProcessError, [&reasons](quint32 place, quint32, const QString &text) {
                if (place == platform::TSerialPortNG::PlaceOpen)
                    reasons << text;
            });
        port.SetActive(true);
        // Disconnecting right after SetActive means a later error never reaches the local list
        // once it is gone.
        QObject::disconnect(failures);
        if (port.Active())
            return PortOpening::Opened;
        // The operator's box says no more than that; whoever sets the station
        // up needs the device and the system's reason (no such device, no
        // right to it, in use), and finds them on standard error.
        for (const QString &reason : std::as_const(reasons))
            qWarning().noquote() << reason;
        platform::showErrorBox(QStringLiteral("Achtung, keine Verbindung möglich!"));
        return PortOpening::NotOpened;
    }
    if (portType == 2)
        platform::showMessage(QStringLiteral("Multiport Typ B noch nicht unterstützt!"));
    // Port types other than 0, 1 and 2 give NoPort without any message.
    return PortOpening::NoPort;
}

ChannelSelection::ChannelSelection(platform::TSerialPortNG &port, QObject *parent)
    : QObject(parent)
    , Einschalten(pulseTimer(this))
    , Ausschalten(pulseTimer(this))
    , m_port(port)
{
    platform::bind(Einschalten, &QTimer::timeout, this, &ChannelSelection::EinschaltenTimer);
    platform::bind(Ausschalten, &QTimer::timeout, this, &ChannelSelection::AusschaltenTimer);
}

void ChannelSelection::Select(const QString &mNUMMER)
{
    m_port.SetRTSState(true);
    m_port.SetDTRState(false);
    // DTR is dropped and raised again before the pulse train starts.
    m_port.SetDTRState(true);
    const qint32 number = config::StrToInt(mNUMMER);
    if (number == std::numeric_limits<qint32>::max())
        platform::raiseIntOverflow();
    // Example: number 2 gives a count of 3. There are three RTS-on ticks with two RTS-off phases
    // between them, and RTS stays on at the end. Number 0 gives one on-tick and no off phase. A
    // negative number gives no off phase either.
    m_pulseCount = number + 1;
    Einschalten->start();
}

void ChannelSelection::EinschaltenTimer()
{
    m_port.SetRTSState(true);
    Einschalten->stop();
    --m_pulseCount;
    // When the count reaches zero, neither timer is running any more, and the train ends with RTS
    // on.
    if (m_pulseCount > 0)
        Ausschalten->start();
}

void ChannelSelection::AusschaltenTimer()
{
    m_port.SetRTSState(false);
    Einschalten->start();
    Ausschalten->stop();
}

} // namespace norvane::station
