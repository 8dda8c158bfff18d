/*
 * Draws the history window's button pictures in code. Each public function hands a painting lambda
 * to platform::drawnIcon at 16 pixels. The shared sheet helper paints one outlined white page,
 * which the stack and program pictures reuse.
 */
#include "historypictures.h"

#include "platform/windowkit.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace norvane::history::pictures {

namespace {

QIcon draw(const std::function<void(QPainter &)> &paint)
{
    return platform::drawnIcon(16, paint);
}

void sheet(QPainter &p, const QRectF &rect)
{
    p.setPen(QPen(QColor(70, 70, 90), 1));
    p.setBrush(Qt::white);
    p.drawRect(rect);
}

} // namespace

QIcon open()
{
    return draw([](QPainter &p) {
        // Coordinates on half pixels put the 1 pixel outlines on pixel centres, so they stay sharp
        // instead of smearing over two pixel rows.
        p.setPen(QPen(QColor(120, 90, 20), 1));
        p.setBrush(QColor(230, 190, 80));
        p.drawRect(QRectF(1.5, 3.5, 11, 10));           // back of the folder
        QPainterPath front;
        front.moveTo(1.5, 13.5); front.lineTo(4.5, 7.5); front.lineTo(15.5, 7.5); front.lineTo(12.5, 13.5);
        front.closeSubpath();
        p.setBrush(QColor(250, 220, 120));
        p.drawPath(front);
    });
}

QIcon all()
{
    return draw([](QPainter &p) {
        // Drawn back to front: each later sheet covers the one before it, so the front sheet is
        // the lowest and leftmost.
        sheet(p, QRectF(5.5, 1.5, 9, 11));
        sheet(p, QRectF(3.5, 2.5, 9, 11));
        sheet(p, QRectF(1.5, 3.5, 9, 11));
    });
}

QIcon nc()
{
    return draw([](QPainter &p) {
        sheet(p, QRectF(2.5, 1.5, 11, 13));
        p.setPen(QPen(QColor(40, 90, 170), 1));
        // Lines at y 4.5, 6.5 and 8.5 reach x 11.5, and those at 10.5 and 12.5 stop at 9.5, like
        // the short last lines of a program.
        for (qreal y = 4.5; y < 13; y += 2)
            p.drawLine(QPointF(4.5, y), QPointF(y < 9 ? 11.5 : 9.5, y));
    });
}

QIcon geo()
{
    return draw([](QPainter &p) {
        QPainterPath contour;
        contour.moveTo(2, 13.5);
        contour.lineTo(2, 6);
        // From the circle's left end at (2, 6), a quarter turn clockwise up to its top at (7, 1),
        // then straight on to the right edge.
        contour.arcTo(QRectF(2, 1, 10, 10), 180, -90);
        contour.lineTo(14, 1);
        contour.lineTo(14, 13.5);
        contour.closeSubpath();
        p.setPen(QPen(QColor(30, 110, 50), 1.5));
        p.setBrush(QColor(180, 225, 180));
        p.drawPath(contour);
    });
}

QIcon remove()
{
    return draw([](QPainter &p) {
        p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    });
}

QIcon purge()
{
    return draw([](QPainter &p) {
        p.setPen(QPen(QColor(120, 80, 40), 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(13.5, 1.5), QPointF(7.5, 9));  // handle
        QPainterPath bristles;
        bristles.moveTo(5, 7.5); bristles.lineTo(10, 11); bristles.lineTo(6, 15); bristles.lineTo(1, 12.5);
        bristles.closeSubpath();
        p.setPen(QPen(QColor(140, 110, 20), 1));
        p.setBrush(QColor(235, 200, 70));
        p.drawPath(bristles);
    });
}

} // namespace norvane::history::pictures
