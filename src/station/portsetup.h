#pragma once

#include "platform/serialport.h"
#include "station/transfersettings.h"

#include <QObject>

class QTimer;

namespace norvane::station {

// The line settings one transfer window hands to its port.
struct PortLine
{
    qint32 com = 0;
    qint32 baud = 0;
    qint32 data = 0;
    quint8 stop = 0;
    quint8 parity = 0;
    quint8 flow = 0;
};

PortLine SendLine(const TransferSettings &settings);
PortLine ReceiveLine(const TransferSettings &settings);

// What the station's port type made of a transfer window's port.
enum class PortOpening {
    Opened,     // the window goes on with its status text and, for type 1, the channel
    NotOpened,  // "Achtung, keine Verbindung möglich!" has been shown
    NoPort,     // a port type that opens no port (type 2 has said so)
};

// Sets the port up from the line settings and opens it, as port type 0 (a
// plain port) and 1 (a port switch, multiport type A) do; a port that does
// not open writes its device and the reason to standard error too. Type 2
// only says that it is not supported, any other type does nothing. A
// negative baud rate or data bits outside 0..255 throw the range error before
// anything is opened.
PortOpening OpenTransferPort(platform::TSerialPortNG &port, qint32 portType, const PortLine &line);

// Selects the machine's channel on a port switch once the port is open: a DTR
// off-on step, then as many RTS low pulses as the machine's number says, one
// 1 ms timer tick each, with a tick of RTS on between them. Nothing waits for
// the train; a train still running when the port closes ends harmlessly.
class ChannelSelection : public QObject
{
    Q_OBJECT

public:
    explicit ChannelSelection(platform::TSerialPortNG &port, QObject *parent = nullptr);

    // Steps DTR and starts the train for the machine number. A number that is
    // not a whole number text throws "'<text>' ist kein gültiger Integerwert",
    // 2147483647 throws "Integerüberlauf"; both after the DTR step, with no
    // pulse.
    void Select(const QString &mNUMMER);

    qint32 PulseCount() const { return m_pulseCount; }

    void EinschaltenTimer();
    void AusschaltenTimer();

    QTimer *const Einschalten;
    QTimer *const Ausschalten;

private:
    platform::TSerialPortNG &m_port;
    qint32 m_pulseCount = 0;
};

} // namespace norvane::station
