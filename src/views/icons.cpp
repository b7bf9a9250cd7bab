/*
 * Paints the program's pictures with QPainter on transparent pixmaps at twice their logical size,
 * so they stay sharp on high-density screens. Each tool icon uses a 32 x 32 canvas: tool picks a
 * painter function by index, and the canvas stays blank for an index it has no case for. LoadCfg
 * and ResetGateway first draw the shared gateway box and then add an arrow above it. logo and
 * servicePin size their text by stepping the pixel size down until the word fits its rectangle.
 * Redo is undo's arrow mirrored, and application paints the badge at seven sizes.
 */
#include "views/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kToolSize = 32;
const QColor kNavy(24, 52, 96);
const QColor kTeal(0, 140, 150);

// A transparent canvas of the given logical size at two device pixels per pixel.
QPixmap canvas(int width, int height)
{
    // With a device pixel ratio of 2, the pixmap's logical size is width x height, and painters
    // draw in those logical units.
    QPixmap p(2 * width, 2 * height);
    p.fill(Qt::transparent);
    p.setDevicePixelRatio(2.0);
    return p;
}

void paintOpen(QPainter &g)
{
    // The darker back of the folder is drawn first, so the lighter front flap painted after it
    // overlaps it.
    g.setPen(QPen(QColor(150, 110, 20), 1.2));
    g.setBrush(QColor(240, 196, 80));
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(12, 8);
    back.lineTo(14.5, 11);
    back.lineTo(27, 11);
    back.lineTo(27, 26);
    back.lineTo(3, 26);
    back.closeSubpath();
    g.drawPath(back);
    g.setBrush(QColor(252, 220, 120));
    QPainterPath flap;
    flap.moveTo(3, 26);
    flap.lineTo(8, 15);
    flap.lineTo(30, 15);
    flap.lineTo(26, 26);
    flap.closeSubpath();
    g.drawPath(flap);
}

void paintSave(QPainter &g)
{
    // A disk with its top right corner cut off between (24, 4) and (28, 8), a shutter at the top
    // and a white label with two ruled lines at the bottom.
    g.setPen(QPen(kNavy.darker(130), 1.2));
    g.setBrush(QColor(60, 100, 170));
    QPainterPath disk;
    disk.moveTo(4, 4);
    disk.lineTo(24, 4);
    disk.lineTo(28, 8);
    disk.lineTo(28, 28);
    disk.lineTo(4, 28);
    disk.closeSubpath();
    g.drawPath(disk);
    g.setBrush(QColor(225, 230, 240));
    g.drawRect(QRectF(9, 4, 13, 8));
    g.setBrush(QColor(60, 100, 170));
    g.drawRect(QRectF(17, 5.5, 3, 5));
    g.setBrush(Qt::white);
    g.drawRect(QRectF(8, 17, 16, 11));
    g.setPen(QPen(QColor(160, 170, 190), 1.0));
    g.drawLine(QPointF(10.5, 20.5), QPointF(21.5, 20.5));
    g.drawLine(QPointF(10.5, 24), QPointF(21.5, 24));
}

void paintCompile(QPainter &g)
{
    // A page of settings turned into a checked data file.
    g.setPen(QPen(QColor(90, 90, 90), 1.2));
    g.setBrush(Qt::white);
    QPainterPath page;
    page.moveTo(5, 3);
    page.lineTo(19, 3);
    page.lineTo(25, 9);
    page.lineTo(25, 29);
    page.lineTo(5, 29);
    page.closeSubpath();
    g.drawPath(page);
    g.setPen(QPen(QColor(150, 160, 175), 1.6));
    // Three ruled lines, at y = 11, 15 and 19.
    for (int y = 11; y <= 19; y += 4)
        g.drawLine(QPointF(9, y), QPointF(21, y));
    g.setPen(QPen(Qt::white, 1.5));
    g.setBrush(QColor(30, 150, 60));
    // The green circle overlaps the page's bottom right corner; the white pen gives it an outline
    // that separates it from the page.
    g.drawEllipse(QPointF(22.5, 23.5), 7.5, 7.5);
    g.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(18.8, 23.8);
    tick.lineTo(21.6, 26.6);
    tick.lineTo(26.4, 20.6);
    // The brush is cleared so the open tick path is stroked, not filled.
    g.setBrush(Qt::NoBrush);
    g.drawPath(tick);
}

void paintGatewayBox(QPainter &g)
{
    g.setPen(QPen(kNavy, 1.2));
    g.setBrush(QColor(210, 220, 235));
    g.drawRoundedRect(QRectF(3, 17, 26, 12), 2, 2);
    g.setBrush(kTeal);
    g.setPen(Qt::NoPen);
    // Two LEDs, at x = 7 and x = 13.
    for (int x = 7; x <= 13; x += 6)
        g.drawEllipse(QPointF(x, 23), 1.8, 1.8);
    g.setBrush(QColor(230, 120, 30));
    g.drawRect(QRectF(18, 21.5, 8, 3));
}

void paintLoadCfg(QPainter &g)
{
    // The box fills the lower half; the download arrow's tip at y = 16 stops just above the box's
    // top edge at y = 17.
    paintGatewayBox(g);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(30, 150, 60));
    QPainterPath arrow;
    arrow.moveTo(13, 2);
    arrow.lineTo(19, 2);
    arrow.lineTo(19, 9);
    arrow.lineTo(23.5, 9);
    arrow.lineTo(16, 16);
    arrow.lineTo(8.5, 9);
    arrow.lineTo(13, 9);
    arrow.closeSubpath();
    g.drawPath(arrow);
}

void paintReset(QPainter &g)
{
    paintGatewayBox(g);
    g.setPen(QPen(QColor(200, 40, 30), 2.4, Qt::SolidLine, Qt::RoundCap));
    g.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: the arc starts at 60 degrees and runs 290 degrees
    // anticlockwise, leaving a 70 degree gap on the right. The head drawn next sits at the start
    // of the arc, near (19.5, 2.4).
    g.drawArc(QRectF(9, 1.5, 14, 13), 60 * 16, 290 * 16);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(200, 40, 30));
    QPainterPath head;
    head.moveTo(19.5, 0.5);
    head.lineTo(24.5, 4.5);
    head.lineTo(18.5, 6.5);
    head.closeSubpath();
    g.drawPath(head);
}

void paintTraffic(QPainter &g)
{
    // Frames going both ways on a line: one arrow out, one arrow back.
    g.setPen(QPen(QColor(90, 90, 90), 1.2));
    g.setBrush(Qt::white);
    g.drawRoundedRect(QRectF(3, 4, 26, 24), 2, 2);
    // Draws a horizontal shaft and two head strokes set 4 px back from its end. For example, a
    // rightward arrow at y = 11 runs from x = 8 to 24, with head lines to (20, 7.5) and (20,
    // 14.5).
    auto arrow = [&g](qreal y, bool right, const QColor &colour) {
        g.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const qreal from = right ? 8 : 24;
        const qreal to = right ? 24 : 8;
        const qreal head = right ? -4 : 4;
        g.drawLine(QPointF(from, y), QPointF(to, y));
        g.drawLine(QPointF(to, y), QPointF(to + head, y - 3.5));
        g.drawLine(QPointF(to, y), QPointF(to + head, y + 3.5));
    };
    arrow(11, true, QColor(30, 110, 190));
    arrow(21, false, QColor(30, 150, 60));
}

void paintBadge(QPainter &g, const QRectF &r)
{
    // The application's sign: two lines (LON above, Modbus below) meeting in the gateway.
    const qreal s = r.width();
    g.setPen(Qt::NoPen);
    g.setBrush(kNavy);
    g.drawRoundedRect(r, s * 0.18, s * 0.18);
    g.setPen(QPen(kTeal.lighter(130), s * 0.07, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(QPointF(r.left() + s * 0.14, r.top() + s * 0.3), QPointF(r.left() + s * 0.86, r.top() + s * 0.3));
    g.setPen(QPen(QColor(240, 150, 50), s * 0.07, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(QPointF(r.left() + s * 0.14, r.top() + s * 0.7), QPointF(r.left() + s * 0.86, r.top() + s * 0.7));
    g.setPen(QPen(Qt::white, s * 0.05));
    g.setBrush(QColor(50, 90, 150));
    g.drawRoundedRect(QRectF(r.left() + s * 0.34, r.top() + s * 0.18, s * 0.32, s * 0.64), s * 0.06, s * 0.06);
}
} // namespace

namespace Icons {

QIcon tool(int index)
{
    QPixmap p = canvas(kToolSize, kToolSize);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case OpenProject:
        paintOpen(g);
        break;
    case SaveProject:
        paintSave(g);
        break;
    case CompileProject:
        paintCompile(g);
        break;
    case LoadCfg:
        paintLoadCfg(g);
        break;
    case ResetGateway:
        paintReset(g);
        break;
    case SerialTraffic:
        paintTraffic(g);
        break;
    // Any other index, including ToolIconCount, gives a fully transparent icon.
    default:
        break;
    }
    // The painter is ended before the pixmap is handed to QIcon.
    g.end();
    return QIcon(p);
}

QPixmap logo(const QColor &background)
{
    const int w = 88;
    const int h = 30;
    QPixmap p = canvas(w, h);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    paintBadge(g, QRectF(1, 1, 28, 28));
    QFont font = g.font();
    font.setBold(true);
    // The largest size at which the name fits beside the sign.
    const QRectF room(31, 0, w - 32, h);
    for (int px = 16; px > 6; --px) {
        font.setPixelSize(px);
        if (QFontMetricsF(font).horizontalAdvance(QStringLiteral("KORVEX")) <= room.width())
            break;
    }
    g.setFont(font);
    // Light text below a lightness of 0.5, navy text otherwise.
    g.setPen(background.lightnessF() < 0.5 ? QColor(235, 240, 248) : kNavy);
    g.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KORVEX"));
    g.end();
    return p;
}

QPixmap servicePin()
{
    // A LON device with its service pin button, and a finger about to press it.
    const int w = 108;
    const int h = 95;
    QPixmap p = canvas(w, h);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(kNavy, 1.5));
    g.setBrush(QColor(210, 220, 235));
    g.drawRoundedRect(QRectF(6, 30, 96, 58), 6, 6);
    g.setPen(QPen(kNavy.lighter(150), 1.0));
    g.setBrush(QColor(190, 202, 222));
    // Three connector slots, at x = 14, 24 and 34.
    for (int x = 14; x <= 34; x += 10)
        g.drawRect(QRectF(x, 78, 6, 10));
    // The service LED, lit while the pin is held.
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(250, 190, 40));
    g.drawEllipse(QPointF(24, 50), 5, 5);
    g.setBrush(QColor(255, 240, 180));
    g.drawEllipse(QPointF(22.5, 48.5), 1.8, 1.8);
    // The pin button.
    g.setPen(QPen(QColor(120, 30, 20), 1.2));
    g.setBrush(QColor(210, 50, 40));
    g.drawEllipse(QPointF(70, 56), 10, 10);
    g.setPen(kNavy);
    QFont font = g.font();
    font.setBold(true);
    // The largest size at which the word fits the panel below the button.
    const QRectF caption(46, 68, 50, 14);
    // Tries 10 px down to 6 px; if nothing fits, the last size set, 6 px, is kept.
    for (int px = 10; px > 5; --px) {
        font.setPixelSize(px);
        if (QFontMetricsF(font).horizontalAdvance(QStringLiteral("SERVICE")) <= caption.width())
            break;
    }
    g.setFont(font);
    g.drawText(caption, Qt::AlignCenter, QStringLiteral("SERVICE"));
    // The finger, coming from above.
    g.setPen(QPen(QColor(150, 100, 70), 1.2));
    g.setBrush(QColor(240, 200, 170));
    QPainterPath finger;
    finger.moveTo(64, 2);
    finger.lineTo(64, 38);
    // Starting at the left point (64, 38), the half circle runs through the bottom of the 12 x 12
    // rectangle to (76, 38), rounding the fingertip.
    finger.arcTo(QRectF(64, 32, 12, 12), 180, 180);
    finger.lineTo(76, 2);
    finger.closeSubpath();
    g.drawPath(finger);
    g.setPen(QPen(QColor(150, 100, 70), 1.0));
    g.setBrush(QColor(250, 225, 205));
    // The nail, drawn over the fingertip.
    g.drawRoundedRect(QRectF(66, 31, 8, 9), 2, 2);
    // Motion marks beside the finger.
    g.setPen(QPen(kTeal, 1.8, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(QPointF(84, 20), QPointF(84, 32));
    g.drawLine(QPointF(90, 16), QPointF(90, 28));
    g.end();
    return p;
}

namespace {
QIcon curvedArrow(bool mirrored)
{
    QPixmap pixmap = canvas(kToolSize, kToolSize);
    QPainter g(&pixmap);
    g.setRenderHint(QPainter::Antialiasing);
    // Translating by the width and scaling x by -1 maps each x to 32 - x, so the same path draws
    // the mirrored arrow.
    if (mirrored) {
        g.translate(kToolSize, 0);
        g.scale(-1, 1);
    }
    // A half turn from the right, over the top, ending in a head that points left and down.
    QPainterPath arc;
    arc.moveTo(24, 25);
    arc.cubicTo(29, 16, 24, 8, 16, 8);
    arc.cubicTo(12, 8, 9.5, 9.5, 8, 12);
    g.setPen(QPen(kNavy, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(Qt::NoBrush);
    g.drawPath(arc);
    QPainterPath head;
    head.moveTo(3, 9);
    head.lineTo(13, 16);
    head.lineTo(4, 19.5);
    head.closeSubpath();
    g.setPen(QPen(kNavy, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(kNavy);
    g.drawPath(head);
    g.end();
    return QIcon(pixmap);
}
} // namespace

QIcon undo()
{
    return curvedArrow(false);
}

QIcon redo()
{
    return curvedArrow(true);
}

QIcon application()
{
    QIcon icon;
    // These pixmaps use a device pixel ratio of 1, unlike canvas; QIcon picks the size closest to
    // what is asked for.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap p(size, size);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        paintBadge(g, QRectF(0, 0, size, size));
        g.end();
        icon.addPixmap(p);
    }
    return icon;
}

} // namespace Icons
