#pragma once

#include "platform/serialport.h"
#include "station/modemlamps.h"

#include <QFrame>
#include <QPixmap>

#include <array>

class QTimer;

namespace norvane::station {

// The seven lamp pictures, 16 x 16 with transparency, drawn by the program
// at the device pixel ratio they are shown at, so they stay sharp on any
// screen scale.
class LedImageList
{
public:
    static constexpr int Size = 16;
    static QPixmap Draw(LedPicture picture, qreal dpr);

    // Redrawn only when the ratio changes, when the window moves to a screen
    // of another scale.
    const QPixmap &Image(LedPicture picture, qreal dpr);

private:
    qreal m_dpr = 0;
    std::array<QPixmap, LedPictureCount> m_images;
};

// The serial-line panel of a transfer window: thirteen lamps for the input
// lines of the modem interface, the port's hold flags and the traffic, with
// their captions. It is hidden until the window's "&Status" shows it; its
// 250 ms blink tick runs only while the RxD lamp blinks.
//
// The window binds it to its port once with Attach, calls InitLeds when it
// is shown, UpdateModemLeds once the port has opened, and TxStarted for
// every write it hands to the port.
class ModemPanel : public QFrame, private ModemLampsView
{
    Q_OBJECT

public:
    static constexpr int Height = 74;

    explicit ModemPanel(QWidget *parent = nullptr);

    void Attach(platform::TSerialPortNG &port) { m_lamps.Attach(port); }
    void InitLeds() { m_lamps.InitLeds(); }
    void UpdateModemLeds() { m_lamps.UpdateModemLeds(); }
    void RepaintLeds() { m_lamps.RepaintLeds(); }
    void TxStarted() { m_lamps.TxStarted(); }
    void Timer1Timer() { m_lamps.Timer1Timer(); }

    const ModemLamps &Lamps() const { return m_lamps; }
    QWidget *LampImage(Led led) const { return m_images[std::size_t(led)]; }

    QTimer *const Timer1;

private:
    void SetUpDesign();
    void RepaintLed(Led led) override;
    void RunBlinkTick(bool run) override;

    ModemLamps m_lamps;
    LedImageList m_imageList;
    std::array<QWidget *, LedCount> m_images{};
};

} // namespace norvane::station
