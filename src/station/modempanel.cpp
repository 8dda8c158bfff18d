/*
 * Draws the seven lamp pictures and builds the serial-line panel that shows them. Each LedImage
 * widget paints the pixmap that LedImageList returns for the picture its ModemLamps model holds at
 * that moment, so a repaint always shows the picture last set. ModemPanel owns the model and
 * serves as its ModemLampsView. RepaintLed redraws one lamp widget at once, and RunBlinkTick
 * starts or stops the 250 ms Timer1, whose timeouts drive Timer1Timer. Lamps and captions are
 * placed by fixed pixel offsets from two tables.
 */
#include "modempanel.h"

#include "platform/windowkit.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace norvane::station {

namespace {

const QColor RimGrey(0x80, 0x80, 0x80);
const QColor RingGrey(0xC0, 0xC0, 0xC0);

struct Lens
{
    QColor colour;
    bool lit = false;
};

// Rest gives an unlit Lens with no colour, but Draw never asks for it, because Rest is drawn by
// drawRest instead.
Lens lensOf(LedPicture picture)
{
    switch (picture) {
    case LedPicture::RedDark:
        return {QColor(0x7B, 0x00, 0x00), false};
    case LedPicture::RedLit:
        return {QColor(0xFF, 0x00, 0x00), true};
    case LedPicture::GreenDark:
        return {QColor(0x00, 0x7B, 0x00), false};
    case LedPicture::GreenLit:
        return {QColor(0x00, 0xFF, 0x00), true};
    case LedPicture::YellowDark:
        return {QColor(0x7B, 0x7B, 0x00), false};
    case LedPicture::YellowLit:
        return {QColor(0xFF, 0xFF, 0x00), true};
    case LedPicture::Rest:
        break;
    }
    return {};
}

// This is the middle of the 16-pixel picture, and every circle is drawn around it in logical
// pixels. Draw sets the pixmap's device pixel ratio, so these coordinates scale with the screen.
constexpr QPointF Centre(8, 8);

// An empty socket: the panel shows through the middle.
void drawRest(QPainter &p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(RimGrey, 1));
    p.drawEllipse(Centre, 7, 7);
    p.setPen(QPen(Qt::white, 1));
    p.drawEllipse(Centre, 6, 6);
}

// Rims, black bezel and lens; a lit lens glows onto a white ring. The
// highlight stays off the middle, so the middle shows the lens colour as it
// is.
void drawLens(QPainter &p, const Lens &lens)
{
    p.setPen(Qt::NoPen);
    p.setBrush(RimGrey);
    p.drawEllipse(Centre, 8, 8);
    p.setBrush(lens.lit ? QColor(Qt::white) : RingGrey);
    p.drawEllipse(Centre, 7, 7);
    p.setBrush(Qt::black);
    p.drawEllipse(Centre, 6, 6);
    if (lens.lit) {
        p.setBrush(lens.colour);
        // Twelve dots, 30 degrees (pi/6) apart at radius 6.5, sit on the white ring between the
        // black bezel at radius 6 and the ring's edge at 7; they make the glow of a lit lamp.
        for (int n = 0; n < 12; ++n) {
            const double angle = n * std::numbers::pi / 6;
            p.drawEllipse(Centre + QPointF(6.5 * std::cos(angle), 6.5 * std::sin(angle)), 0.6, 0.6);
        }
    }
    p.setBrush(lens.colour);
    p.drawEllipse(Centre, 4.75, 4.75);
    // The highlight sits up and to the left of the centre (8, 8), so the middle keeps the plain
    // lens colour; an unlit lens gets a fainter, half-transparent highlight.
    p.setBrush(lens.lit ? QColor(Qt::white) : QColor(255, 255, 255, 170));
    p.drawEllipse(QPointF(6.3, 6.3), 1.3, 1.1);
}

// One lamp: it shows its current picture whenever it is painted.
class LedImage : public QWidget
{
public:
    LedImage(const ModemLamps &lamps, Led led, LedImageList &images, QWidget *parent)
        : QWidget(parent)
        , m_lamps(lamps)
        , m_led(led)
        , m_imageList(images)
    {
        setFixedSize(LedImageList::Size, LedImageList::Size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The lamp asks the model for its current picture on every paint and keeps no copy, so any
        // repaint shows the latest picture set.
        p.drawPixmap(0, 0, m_imageList.Image(m_lamps.Image(m_led), devicePixelRatioF()));
    }

private:
    const ModemLamps &m_lamps;
    const Led m_led;
    LedImageList &m_imageList;
};

struct LampPlace
{
    Led led;
    const char *image;
    int left;
    const char *label;
    const char *caption;
};

// Each of the thirteen Led values appears exactly once, so SetUpDesign fills every slot of
// m_images and RepaintLed never meets a null widget.
constexpr LampPlace LampPlaces[] = {
    {Led::DCD, "DCDImage", 12, "Label1", "DCD"},
    {Led::RxD, "RxDImage", 44, "Label2", "RXD"},
    {Led::TxD, "TxDImage", 76, "Label10", "TXD"},
    {Led::DTR, "DTRImage", 108, "Label11", "DTR"},
    {Led::DSR, "DSRImage", 140, "Label12", "DSR"},
    {Led::RTS, "RTSImage", 172, "Label13", "RTS"},
    {Led::CTS, "CTSImage", 204, "Label14", "CTS"},
    {Led::RI, "RIImage", 236, "Label15", "RI"},
    {Led::CTSHold, "CTSHoldImage", 300, "Label3", "CTS"},
    {Led::DSRHold, "DSRHoldImage", 332, "Label4", "DSR"},
    {Led::RLSHold, "RLSHoldImage", 364, "Label5", "DCD"},
    {Led::XOffHold, "XOffHoldImage", 412, "Label8", "RXD"},
    {Led::XOnSend, "XOnSendImage", 444, "Label9", "TXD"},
};

struct GroupPlace
{
    const char *label;
    int left;
    const char *caption;
};

constexpr GroupPlace GroupPlaces[] = {
    {"Label16", 8, "Verbindung"},
    {"Label17", 296, "Fluss"},
    {"Label6", 408, "XOffOn Status "},
};

constexpr int GroupTop = 8;
constexpr int LampTop = 32;
// CaptionTop is LampTop plus the 16-pixel lamp size, so each caption starts right under its lamp.
constexpr int CaptionTop = 48;

QLabel *label(QWidget *parent, const char *name, const char *caption, int left, int top)
{
    auto *text = new QLabel(QString::fromUtf8(caption), parent);
    text->setObjectName(QLatin1String(name));
    text->adjustSize();
    text->move(left, top);
    return text;
}

} // namespace

QPixmap LedImageList::Draw(LedPicture picture, qreal dpr)
{
    QPixmap pixmap(QSize(Size, Size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (picture == LedPicture::Rest)
        drawRest(p);
    else
        drawLens(p, lensOf(picture));
    return pixmap;
}

const QPixmap &LedImageList::Image(LedPicture picture, qreal dpr)
{
    // m_dpr starts at 0, so the first call draws all seven pictures; later calls redraw them only
    // for a new ratio. At a ratio of 2, each pixmap is 32 by 32 device pixels and is shown as 16
    // by 16.
    if (dpr != m_dpr) {
        for (int n = 0; n < LedPictureCount; ++n)
            m_images[std::size_t(n)] = Draw(LedPicture(n), dpr);
        m_dpr = dpr;
    }
    return m_images[std::size_t(picture)];
}

ModemPanel::ModemPanel(QWidget *parent)
    : QFrame(parent)
    , Timer1(new QTimer(this))
    , m_lamps(*this)
{
    SetUpDesign();
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, &ModemPanel::Timer1Timer);
}

void ModemPanel::RunBlinkTick(bool run)
{
    // Started once for a run of batches, so that the tick keeps its pace.
    if (!run)
        Timer1->stop();
    else if (!Timer1->isActive())
        Timer1->start();
}

void ModemPanel::SetUpDesign()
{
    setObjectName(QStringLiteral("Modempanel"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setFixedHeight(Height);
    // The captions are placed by the pixel, beside 16-pixel lamps.
    platform::useFormFont(this);

    for (const GroupPlace &group : GroupPlaces)
        label(this, group.label, group.caption, group.left, GroupTop);
    for (const LampPlace &lamp : LampPlaces) {
        auto *image = new LedImage(m_lamps, lamp.led, m_imageList, this);
        image->setObjectName(QLatin1String(lamp.image));
        image->move(lamp.left, LampTop);
        m_images[std::size_t(lamp.led)] = image;
        // The short "RI" stands under its lamp rather than left of it.
        const int captionLeft = lamp.led == Led::RI ? lamp.left + 4 : lamp.left - 4;
        // For example, DCD's lamp is at 12 and its caption starts at 8; RI's lamp is at 236 and
        // its caption starts at 240.
        label(this, lamp.label, lamp.caption, captionLeft, CaptionTop);
    }
    hide();
}

void ModemPanel::RepaintLed(Led led)
{
    // repaint draws at once instead of queuing a later paint the way update would.
    m_images[std::size_t(led)]->repaint();
}

} // namespace norvane::station
