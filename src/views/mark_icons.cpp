/*
 * Paints the three row-mark pictures with QPainter onto transparent canvases. Each function builds
 * its pixmap once, in a lambda that initialises a function-local static on the first call, and
 * later calls return that stored pixmap. canvas makes every picture twice kSize in pixels with a
 * device pixel ratio of 2, so all coordinates below are in 18-by-18 logical units.
 */
#include "mark_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {
QPixmap canvas()
{
    // Painted at twice the size so that the icons stay crisp on a high-density screen.
    QPixmap pixmap(2 * MarkIcons::kSize, 2 * MarkIcons::kSize);
    pixmap.fill(Qt::transparent);
    // With ratio 2 the painter works in logical units, and each unit covers two pixels.
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}
} // namespace

namespace MarkIcons {

QPixmap power()
{
    static const QPixmap icon = [] {
        QPixmap p = canvas();
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(0, 120, 60), 2.0, Qt::SolidLine, Qt::RoundCap));
        // An open ring with a bar through its gap: the usual power-button sign.
        g.drawArc(QRectF(3.5, 4, 11, 11), 120 * 16, -300 * 16);
        // x 9 is the ring's centre column (3.5 + 11 / 2).
        g.drawLine(QPointF(9, 2.5), QPointF(9, 9));
        return p;
    }();
    return icon;
}

QPixmap edit()
{
    static const QPixmap icon = [] {
        QPixmap p = canvas();
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(70, 70, 70), 1.0));
        g.setBrush(Qt::white);
        // Half-unit coordinates centre the 1-unit pen, so its edges fall on whole units.
        g.drawRect(QRectF(2.5, 5.5, 10, 10));
        // The pencil, drawn diagonally from the upper right into the box.
        QPainterPath body;
        body.moveTo(15.5, 1.5);
        body.lineTo(17, 3);
        body.lineTo(9, 11);
        body.lineTo(7.5, 9.5);
        body.closeSubpath();
        g.setBrush(QColor(240, 180, 40));
        g.setPen(QPen(QColor(120, 80, 10), 0.8));
        g.drawPath(body);
        QPainterPath tip;
        // The tip starts on the body's lower edge, from (7.5, 9.5) to (9, 11), so the two shapes
        // meet without a gap.
        tip.moveTo(7.5, 9.5);
        tip.lineTo(9, 11);
        tip.lineTo(6, 12.5);
        tip.closeSubpath();
        g.setBrush(QColor(60, 60, 60));
        g.drawPath(tip);
        return p;
    }();
    return icon;
}

QPixmap warning()
{
    static const QPixmap icon = [] {
        QPixmap p = canvas();
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        QPainterPath triangle;
        triangle.moveTo(9, 1.5);
        triangle.lineTo(17, 16);
        triangle.lineTo(1, 16);
        triangle.closeSubpath();
        g.setPen(QPen(QColor(150, 0, 0), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        g.setBrush(QColor(220, 20, 20));
        g.drawPath(triangle);
        g.setPen(Qt::NoPen);
        g.setBrush(Qt::white);
        // The bar and dot are centred on x 9, the triangle's apex column.
        g.drawRoundedRect(QRectF(8, 5.5, 2, 6), 0.8, 0.8);
        g.drawEllipse(QRectF(8, 12.5, 2, 2));
        return p;
    }();
    return icon;
}

} // namespace MarkIcons
