#pragma once

#include "platform/serialport.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <optional>

namespace norvane::station {

// The thirteen lamps of a transfer window's serial-line panel, in the order
// RepaintLeds redraws them.
enum class Led : quint8 {
    CTS,
    DCD,
    RTS,
    DSR,
    RI,
    DTR,
    TxD,
    RxD,
    CTSHold,
    DSRHold,
    RLSHold,
    XOffHold,
    XOnSend,
};
inline constexpr int LedCount = 13;

// The pictures of LedImageList; the value is the image index.
enum class LedPicture : quint8 {
    Rest = 0,  // grey ring, no lens: a modem line that has not been read
    RedDark = 1,
    RedLit = 2,  // a line that is on, a hold flag that is set
    GreenDark = 3,  // TxD and RxD at rest
    GreenLit = 4,  // a line that is off, a hold flag that is clear, TxD and RxD busy
    YellowDark = 5,
    YellowLit = 6,
};
inline constexpr int LedPictureCount = 7;

// Where the lamps are shown.
class ModemLampsView
{
public:
    virtual ~ModemLampsView() = default;
    // Draws the lamp's current picture on the screen now, not at some later
    // paint: a flash that is over before the next event would otherwise
    // never be seen.
    virtual void RepaintLed(Led led) = 0;
    // Whether the blink tick (Timer1Timer, every 250 ms) is needed: only
    // while RxD blinks, so that an idle window does not wake for nothing.
    virtual void RunBlinkTick(bool run) { Q_UNUSED(run); }
};

// The pictures of the lamps and the blink state of the RxD lamp, driven by
// one port's events. Setting a picture does not show it; only the lamps
// that a step names are repainted at once. So a hold flag changed by the
// port's status event shows at the next repaint of its lamp, at the latest
// at the next line event.
class ModemLamps : public QObject
{
    Q_OBJECT

public:
    explicit ModemLamps(ModemLampsView &view, QObject *parent = nullptr);

    // Binds the lamps to the port's line, status, transmit-queue-empty and
    // character-received events, instead of the port bound before. The port
    // may go first; its events then simply stop.
    void Attach(platform::TSerialPortNG &port);

    // A showing starts: the RxD blink at rest, the modem-line lamps grey,
    // TxD and RxD dark green, the hold lamps lit green; all repainted.
    void InitLeds();
    // Sets CTS, DSR, RI and DCD from the port's readings and RxD back to
    // rest, and repaints all. Without a port, nothing.
    void UpdateModemLeds();
    void RepaintLeds();
    // A write has been handed to the port: TxD lit until the transmit queue
    // runs empty. Nothing when the port did not take the write. TxD and RxD
    // are repainted by their own events only when their picture changes.
    void TxStarted();
    // The blink tick: the second tick after the last received batch puts
    // RxD to rest, so it goes dark 250 to 500 ms after that batch; then the
    // tick stops until the next batch.
    void Timer1Timer();

    LedPicture Image(Led led) const { return m_images[std::size_t(led)]; }
    bool RxActivity() const { return m_rxActivity; }
    bool RxLedArmed() const { return m_rxLedArmed; }

private:
    void CommEvent();
    void CommStat();
    void TxQueueEmptyEvent();
    void RxCharEvent();
    void set(Led led, LedPicture picture) { m_images[std::size_t(led)] = picture; }
    void repaint(Led led);

    ModemLampsView &m_view;
    QPointer<platform::TSerialPortNG> m_port;
    std::array<LedPicture, LedCount> m_images{};
    // What the view shows; none until the first repaint.
    std::array<std::optional<LedPicture>, LedCount> m_painted{};
    bool m_rxActivity = false;
    bool m_rxLedArmed = false;
};

} // namespace norvane::station
