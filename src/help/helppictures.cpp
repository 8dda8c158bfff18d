/*
 * Draws the three button pictures with QPainter, each as a lambda that draw passes with the size
 * 16 to platform::drawnIcon.
 */
#include "helppictures.h"

#include "platform/windowkit.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace norvane::help::pictures {

namespace {

QIcon draw(const std::function<void(QPainter &)> &paint)
{
    return platform::drawnIcon(16, paint);
}

} // namespace

QIcon close()
{
    return draw([](QPainter &p) {
        p.setPen(QPen(QColor(90, 60, 30), 1));
        p.setBrush(QColor(170, 120, 60));
        // Half-pixel coordinates put the one-pixel outlines on the centres of pixel cells; the
        // door spans x 2.5 to 9.5.
        p.drawRect(QRectF(2.5, 1.5, 7, 13));          // door
        p.setBrush(QColor(240, 210, 80));
        p.drawEllipse(QPointF(8, 8.5), 0.8, 0.8);      // handle
        QPainterPath arrow;
        // The shaft runs from x 9 to 12 between y 7 and 10. The head widens from y 4.5 to 12.5 at
        // x 12 and meets at the tip (15.5, 8.5), so the arrow starts at the door's right side.
        arrow.moveTo(9, 7); arrow.lineTo(12, 7); arrow.lineTo(12, 4.5); arrow.lineTo(15.5, 8.5);
        arrow.lineTo(12, 12.5); arrow.lineTo(12, 10); arrow.lineTo(9, 10);
        arrow.closeSubpath();
        p.setPen(QPen(QColor(20, 90, 20), 1));
        p.setBrush(QColor(60, 170, 60));
        p.drawPath(arrow);
    });
}

QIcon web()
{
    return draw([](QPainter &p) {
        const QRectF globe(1.5, 1.5, 13, 13);
        p.setPen(QPen(QColor(20, 70, 140), 1));
        p.setBrush(QColor(120, 180, 235));
        p.drawEllipse(globe);
        p.setBrush(Qt::NoBrush);
        // The 6-wide ellipse is centred at x 8 like the globe (5 + 6 / 2), so it and the vertical
        // line share the globe's axis.
        p.drawEllipse(QRectF(5, 1.5, 6, 13));          // meridian
        p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8)); // equator
        // These lines sit 3.5 above and below the equator at y 8. At that height the circle of
        // radius 6.5 spans about x 2.5 to 13.5, so lines from x 3 to 13 stay inside it.
        p.drawLine(QPointF(3, 4.5), QPointF(13, 4.5));
        p.drawLine(QPointF(3, 11.5), QPointF(13, 11.5));
    });
}

QIcon mail()
{
    return draw([](QPainter &p) {
        p.setPen(QPen(QColor(110, 90, 40), 1));
        p.setBrush(QColor(250, 235, 180));
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        QPainterPath flap;
        flap.moveTo(1.5, 3.5); flap.lineTo(8, 9); flap.lineTo(14.5, 3.5);
        // Without NoBrush, drawPath would fill the open flap path as a closed triangle.
        p.setBrush(Qt::NoBrush);
        p.drawPath(flap);
    });
}

} // namespace norvane::help::pictures
