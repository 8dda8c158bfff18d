#include "qtserialport.h"

#include "platform/comports.h"
#include "platform/qtserialport_link.h"

#include "platform/systemreason.h"

#include <QMetaObject>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sys/ioctl.h>
#include <vector>

namespace norvane::platform {

namespace {

// The links of the ports open now. A lost display connection ends the
// program with exit(1) from inside the event loop (Qt's "The X11 connection
// broke", Xlib's I/O error handler, Qt's Wayland client alike), so that no
// destructor of the program's runs; the ports are closed at that exit as
// closing them would, so that their lock files go and the next user can
// open the device.
std::mutex g_openLinksMutex;
std::vector<PortLink *> g_openLinks;

void closeOpenLinks()
{
    const std::lock_guard<std::mutex> locker(g_openLinksMutex);
    for (PortLink *link : g_openLinks)
        link->stop();
    g_openLinks.clear();
}

void trackLink(PortLink *link)
{
    // Registered after the first open: the handler then runs before the
    // static objects that opening made are destroyed.
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(closeOpenLinks); });
    const std::lock_guard<std::mutex> locker(g_openLinksMutex);
    g_openLinks.push_back(link);
}

void forgetLink(PortLink *link)
{
    const std::lock_guard<std::mutex> locker(g_openLinksMutex);
    g_openLinks.erase(std::remove(g_openLinks.begin(), g_openLinks.end(), link), g_openLinks.end());
}

} // namespace

QtSerialPortNG::QtSerialPortNG(QObject *parent) : TSerialPortNG(parent)
{
}

// No events from here on: whoever listens may be going away too.
QtSerialPortNG::~QtSerialPortNG()
{
    if (m_link) {
        forgetLink(m_link.get());
        m_link->stop();
    }
}

void QtSerialPortNG::SetActive(bool active)
{
    if (!active) {
        if (m_link)
            closeLink();
        return;
    }
    if (m_link) {
        if (m_link->isOpen())
            return;
        // Gone, and the report still on its way: report it now.
        closeLink();
    }
    open();
}

bool QtSerialPortNG::Active() const
{
    return m_link && m_link->isOpen();
}

void QtSerialPortNG::open()
{
    const QString device = SerialDeviceFor(CommPort());
    if (device.isEmpty()) {
        emit ProcessError(
            PlaceOpen, 0,
            QStringLiteral("„%1“ ist keiner Schnittstelle zugeordnet").arg(CommPort()));
        return;
    }
    LinkSettings settings;
    settings.commPort = CommPort();
    settings.device = device;
    settings.baudRate = BaudRate();
    settings.dataBits = DataBits();
    settings.stopBits = StopBits();
    settings.parity = ParityType();
    settings.flow = FlowControl();

    DropClusters();
    const quint64 session = ++m_session;
    auto link = std::make_unique<PortLink>(settings, [this, session](const LinkEvent &event) {
        QMetaObject::invokeMethod(
            this, [this, session, event] { onLinkEvent(session, event); }, Qt::QueuedConnection);
    });
    QList<LinkEvent> errors;
    if (link->open(&errors)) {
        m_link = std::move(link);
        trackLink(m_link.get());
        m_rts = true;
        m_dtr = true;
    }
    for (const LinkEvent &error : std::as_const(errors))
        emit ProcessError(error.place, error.code, error.text);
}

// A link that ended by itself is reported here, once, whoever reaps it.
void QtSerialPortNG::closeLink()
{
    const std::unique_ptr<PortLink> link = std::move(m_link);
    forgetLink(link.get());
    ++m_session;
    m_rts = false;
    m_dtr = false;
    link->stop();
    if (const auto gone = link->goneReport())
        emit ProcessError(gone->place, gone->code, gone->text);
}

void QtSerialPortNG::onLinkEvent(quint64 session, const LinkEvent &event)
{
    if (session != m_session || !m_link)
        return;
    switch (event.kind) {
    case LinkEvent::Received: {
        const QByteArray bytes = m_link->takeReceived();
        if (!bytes.isEmpty()) {
            QueueCluster(bytes);
            emit RxClusterEvent();
            emit RxCharEvent();
            emit CommEvent(evRxChar);
        }
        // A handler may have closed the port.
        if (session == m_session && m_link)
            m_link->receivedHandled();
        return;
    }
    case LinkEvent::WriteDone:
        emit SendFinished();
        return;
    case LinkEvent::TxEmpty:
        emit TxQueueEmptyEvent();
        emit CommEvent(evTxEmpty);
        return;
    case LinkEvent::Lines:
        emit LineStateEvent(event.code);
        emit CommEvent(event.code);
        return;
    case LinkEvent::Holds:
        emit CommStat();
        return;
    case LinkEvent::Error:
        emit ProcessError(event.place, event.code, event.text);
        return;
    case LinkEvent::Gone:
        closeLink();
        return;
    }
}

void QtSerialPortNG::SetRTSState(bool on)
{
    switchLine(TIOCM_RTS, on, &m_rts);
}

bool QtSerialPortNG::RTSState() const
{
    return Active() && m_rts;
}

void QtSerialPortNG::SetDTRState(bool on)
{
    switchLine(TIOCM_DTR, on, &m_dtr);
}

bool QtSerialPortNG::DTRState() const
{
    return Active() && m_dtr;
}

void QtSerialPortNG::switchLine(int line, bool on, bool *state)
{
    if (!Active())
        return;
    if (const int error = m_link->switchLine(line, on)) {
        emit ProcessError(
            PlaceLine, quint32(error),
            QStringLiteral("%1: %2 lässt sich nicht %3schalten: %4")
                .arg(CommPort(), line == TIOCM_RTS ? QStringLiteral("RTS") : QStringLiteral("DTR"),
                     on ? QStringLiteral("ein") : QStringLiteral("aus"), SystemReason(error)));
        return;
    }
    *state = on;
}

bool QtSerialPortNG::inputLine(int line) const
{
    return Active() && (m_link->lines() & line);
}

bool QtSerialPortNG::CTSState() const
{
    return inputLine(TIOCM_CTS);
}

bool QtSerialPortNG::DSRState() const
{
    return inputLine(TIOCM_DSR);
}

bool QtSerialPortNG::RLSDState() const
{
    return inputLine(TIOCM_CAR);
}

bool QtSerialPortNG::RingState() const
{
    return inputLine(TIOCM_RNG);
}

quint32 QtSerialPortNG::CommStateFlags() const
{
    return Active() ? m_link->holds() : 0;
}

void QtSerialPortNG::SendString(const QByteArray &s, bool continuesLine)
{
    if (!Active()) {
        // Gone, and the report still on its way: that is why the write
        // fails, and the report is made now, once.
        if (m_link) {
            closeLink();
            return;
        }
        emit ProcessError(PlaceWrite, 0, QStringLiteral("%1 ist nicht geöffnet").arg(CommPort()));
        return;
    }
    if (m_link->full()) {
        emit ProcessError(PlaceWrite, 0,
                          QStringLiteral("%1: Die vorige Sendung läuft noch").arg(CommPort()));
        return;
    }
    if (!s.isEmpty())
        m_link->queueWrite(s, continuesLine);
}

bool QtSerialPortNG::SendInProgress() const
{
    return m_link && m_link->full();
}

int QtSerialPortNG::DropPendingLines()
{
    return m_link ? m_link->dropPendingLines() : 0;
}

bool QtSerialPortNG::TxQueueEmpty() const
{
    return !m_link || !m_link->txQueued();
}

quint64 QtSerialPortNG::TxCount() const
{
    return m_link ? m_link->txCount() : 0;
}

void QtSerialPortNG::PurgeTx()
{
    if (m_link)
        m_link->purgeTx();
}

} // namespace norvane::platform
