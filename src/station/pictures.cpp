/*
 * Draws the program's icons and banner with QPainter at run time on pixmaps from platform::canvas.
 * Each public function builds its pictures anew on every call and caches nothing. The arrows of
 * the receive and send buttons share one drawing, flipped vertically, and both come with a grey
 * picture for the disabled state.
 */
#include "pictures.h"

#include "platform/windowkit.h"

#include <QPainter>
#include <QPainterPath>

namespace norvane::station::pictures {

namespace {

constexpr int kGlyph = 24;

using platform::canvas;

// A machine tool seen from the front: bed, table with a part, column and
// spindle head.
void drawMachine(QPainter &p, qreal s)
{
    // The machine is drawn in a 30-unit space and scaled to the requested size; at 16 pixels the
    // scale is 16/30, about 0.53.
    p.scale(s / 30.0, s / 30.0);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(90, 110, 140));
    p.drawRect(QRectF(2, 24, 26, 4));        // bed
    p.setBrush(QColor(160, 170, 185));
    p.drawRect(QRectF(4, 19, 16, 5));        // table
    p.setBrush(QColor(230, 150, 40));
    p.drawRect(QRectF(8, 15, 7, 4));         // part
    p.setBrush(QColor(90, 110, 140));
    p.drawRect(QRectF(21, 3, 6, 21));        // column
    p.drawRect(QRectF(9, 3, 12, 6));         // head
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(11, 9, 3, 4));         // spindle
}

QPixmap arrowGlyph(bool down, const QColor &fill)
{
    QPixmap pixmap = canvas(kGlyph, kGlyph);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    if (down) {
        // The down arrow's shaft runs from y 2 to 10 and its head ends at y 19. The up arrow
        // mirrors this, with its tip at y 2.
        arrow.moveTo(8, 2); arrow.lineTo(16, 2); arrow.lineTo(16, 10); arrow.lineTo(21, 10);
        arrow.lineTo(12, 19); arrow.lineTo(3, 10); arrow.lineTo(8, 10);
    } else {
        arrow.moveTo(8, 19); arrow.lineTo(16, 19); arrow.lineTo(16, 11); arrow.lineTo(21, 11);
        arrow.lineTo(12, 2); arrow.lineTo(3, 11); arrow.lineTo(8, 11);
    }
    arrow.closeSubpath();
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    p.drawPath(arrow);
    p.setBrush(fill.darker(130));
    // A bar at y 20.5 to 23 lies under both arrows as their base line.
    p.drawRect(QRectF(3, 20.5, 18, 2.5));
    return pixmap;
}

QIcon arrowIcon(bool down, const QColor &fill)
{
    QIcon icon;
    icon.addPixmap(arrowGlyph(down, fill), QIcon::Normal);
    // The grey pixmap is given explicitly for the disabled mode, so a disabled button shows this
    // grey glyph instead of one Qt derives.
    icon.addPixmap(arrowGlyph(down, QColor(175, 175, 175)), QIcon::Disabled);
    return icon;
}

} // namespace

QIcon machine()
{
    QIcon icon;
    // Both sizes go into one icon, so Qt picks the nearer size for each place it is shown.
    for (const int size : {16, 30}) {
        QPixmap pixmap = canvas(size, size);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        drawMachine(p, size);
        // The painter is ended before the pixmap is handed to the icon, so all painting is
        // finished at that point.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon receive()
{
    return arrowIcon(true, QColor(60, 150, 60));
}

QIcon send()
{
    return arrowIcon(false, QColor(50, 100, 190));
}

QIcon quit()
{
    QPixmap pixmap = canvas(kGlyph, kGlyph);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 30, 30), 1));
    p.setBrush(QColor(200, 50, 50));
    p.drawEllipse(QRectF(2, 2, 20, 20));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(16, 16));
    p.drawLine(QPointF(16, 8), QPointF(8, 16));
    p.end();
    return QIcon(pixmap);
}

QPixmap banner()
{
    QPixmap pixmap = canvas(115, 23);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs horizontally across the full 115-pixel width, from the darker blue on the
    // left to the lighter one on the right.
    QLinearGradient gradient(0, 0, 115, 0);
    gradient.setColorAt(0, QColor(40, 70, 120));
    gradient.setColorAt(1, QColor(90, 130, 190));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(0, 0, 115, 23), 4, 4);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 115, 23), Qt::AlignCenter, QStringLiteral("NORVANE DNC"));
    return pixmap;
}

} // namespace norvane::station::pictures
