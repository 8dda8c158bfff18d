#include "modemlamps.h"

namespace norvane::station {

namespace {

using platform::TSerialPortNG;

constexpr LedPicture lineShows(bool on)
{
    return on ? LedPicture::RedLit : LedPicture::GreenLit;
}

constexpr LedPicture restOf(Led led)
{
    switch (led) {
    case Led::TxD:
    case Led::RxD:
        return LedPicture::GreenDark;
    case Led::CTSHold:
    case Led::DSRHold:
    case Led::RLSHold:
    case Led::XOffHold:
    case Led::XOnSend:
        return LedPicture::GreenLit;
    default:
        return LedPicture::Rest;
    }
}

} // namespace

ModemLamps::ModemLamps(ModemLampsView &view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
    // A panel painted before the first showing shows the rest pictures.
    for (int n = 0; n < LedCount; ++n)
        set(Led(n), restOf(Led(n)));
}

void ModemLamps::Attach(TSerialPortNG &port)
{
    if (m_port)
        disconnect(m_port, nullptr, this, nullptr);
    m_port = &port;
    connect(&port, &TSerialPortNG::CommEvent, this, &ModemLamps::CommEvent);
    connect(&port, &TSerialPortNG::CommStat, this, &ModemLamps::CommStat);
    connect(&port, &TSerialPortNG::TxQueueEmptyEvent, this, &ModemLamps::TxQueueEmptyEvent);
    connect(&port, &TSerialPortNG::RxCharEvent, this, &ModemLamps::RxCharEvent);
}

void ModemLamps::InitLeds()
{
    m_rxActivity = false;
    m_rxLedArmed = false;
    m_view.RunBlinkTick(false);
    for (int n = 0; n < LedCount; ++n)
        set(Led(n), restOf(Led(n)));
    RepaintLeds();
}

void ModemLamps::UpdateModemLeds()
{
    if (!m_port)
        return;
    set(Led::CTS, lineShows(m_port->CTSState()));
    set(Led::DSR, lineShows(m_port->DSRState()));
    set(Led::RI, lineShows(m_port->RingState()));
    set(Led::DCD, lineShows(m_port->RLSDState()));
    // The line event of a batch of received characters follows its
    // character event at once; darkening RxD here would make the flash too
    // short to see. The blink tick darkens it.
    if (!m_rxActivity)
        set(Led::RxD, LedPicture::GreenDark);
    RepaintLeds();
}

void ModemLamps::RepaintLeds()
{
    for (int n = 0; n < LedCount; ++n) {
        m_painted[std::size_t(n)] = m_images[std::size_t(n)];
        m_view.RepaintLed(Led(n));
    }
}

// The port's busy events come once a block or a batch of lines, and
// painting costs more than a line takes at a fast baud rate: these lamps
// are painted on a change of picture only.
void ModemLamps::repaint(Led led)
{
    const auto n = std::size_t(led);
    if (m_painted[n] == m_images[n])
        return;
    m_painted[n] = m_images[n];
    m_view.RepaintLed(led);
}

void ModemLamps::TxStarted()
{
    // A refused write gets no transmit-queue-empty event to put TxD out.
    if (!m_port || m_port->TxQueueEmpty())
        return;
    set(Led::TxD, LedPicture::GreenLit);
    repaint(Led::TxD);
}

void ModemLamps::Timer1Timer()
{
    if (m_rxLedArmed) {
        set(Led::RxD, LedPicture::GreenDark);
        repaint(Led::RxD);
        m_rxActivity = false;
        m_rxLedArmed = false;
    }
    if (m_rxActivity)
        m_rxLedArmed = true;
    else
        m_view.RunBlinkTick(false);
}

void ModemLamps::CommEvent()
{
    UpdateModemLeds();
}

void ModemLamps::CommStat()
{
    if (!m_port)
        return;
    const quint32 flags = m_port->CommStateFlags();
    set(Led::CTSHold, lineShows(flags & platform::fCtlHold));
    set(Led::DSRHold, lineShows(flags & platform::fDsrHold));
    set(Led::RLSHold, lineShows(flags & platform::fRlsHold));
    set(Led::XOffHold, lineShows(flags & platform::fXoffHold));
    set(Led::XOnSend, lineShows(flags & platform::fXOffSent));
}

void ModemLamps::TxQueueEmptyEvent()
{
    set(Led::TxD, LedPicture::GreenDark);
    repaint(Led::TxD);
}

void ModemLamps::RxCharEvent()
{
    set(Led::RxD, LedPicture::GreenLit);
    repaint(Led::RxD);
    m_rxActivity = true;
    m_rxLedArmed = false;
    m_view.RunBlinkTick(true);
}

} // namespace norvane::station
