/*
 * Draws a register map with one horizontal strip per slave and register type and its blocks placed
 * along an address axis, both for a scrolling, zoomable view and for whole-map exports as image,
 * PNG and SVG. paint clears the area, draws each visible strip through paintStrip clipped to the
 * body right of the name gutter, writes the strip's name in the gutter and then draws the axis
 * band over the top. paintStrip splits blocks by drawn width: narrow ones go into a per-pixel
 * array painted as runs, and wide ones become labelled rectangles with overlapping ones drawn
 * after normal ones. The exports size the picture from contentHeight plus the legend height and
 * fit the whole address range into the given width.
 */
#include "register_map_painter.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Half the spare height between strip pitch and block height, which centres the block band inside
// each strip's pitch.
constexpr int kBlockInset = (RegisterMapPainter::kStripPitch - RegisterMapPainter::kStripHeight) / 2;

// An axis step of 1, 2 or 5 times a power of ten, at least minimum registers.
qint64 niceStep(double minimum)
{
    qint64 power = 1;
    while (true) {
        for (int factor : {1, 2, 5}) {
            if (double(power * factor) >= minimum)
                return power * factor;
        }
        power *= 10;
    }
}

// Starts from the painter's current font, so its family carries over and only size and weight
// change.
QFont mapFont(const QPainter &painter, int pixelSize, bool bold = false)
{
    QFont font = painter.font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// A run of thin blocks: 1 normal, 2 overlap (overlap wins where both fall into one pixel).
void fillRuns(QPainter &painter, const std::vector<quint8> &columns, int left, int top, int height)
{
    const QColor colours[] = {QColor(), RegisterMapPainter::blockColour(), RegisterMapPainter::overlapColour()};
    size_t x = 0;
    while (x < columns.size()) {
        const quint8 kind = columns[x];
        size_t end = x + 1;
        while (end < columns.size() && columns[end] == kind)
            ++end;
        if (kind != 0)
            painter.fillRect(QRect(left + int(x), top, int(end - x), height), colours[kind]);
        x = end;
    }
}
} // namespace

int RegisterMapPainter::contentHeight() const
{
    // Axis band, one pitch per strip, then half a margin below the last strip.
    return kAxisHeight + int(m_map.strips.size()) * kStripPitch + kMargin / 2;
}

qint64 RegisterMapPainter::contentWidth(double scale) const
{
    // Computed in qint64 because a large zoom times a wide address span can exceed int.
    return kGutter + qint64(std::ceil(double(m_map.highest - m_map.lowest) * scale)) + kMargin;
}

double RegisterMapPainter::fitScale(int width) const
{
    // Pixels per register that spread the address span over the width left after gutter and
    // margin: 800 pixels left over a span of 400 gives 2. Both qMax calls keep a narrow widget or
    // a one-address map from giving zero or a negative scale.
    return double(qMax(1, width - kGutter - kMargin)) / double(qMax(1, m_map.highest - m_map.lowest));
}

int RegisterMapPainter::stripAt(int y, int scrollY) const
{
    // y is a view coordinate; the axis height is taken off and the vertical scroll added to reach
    // content space, and -1 comes back for the axis band or anything below the last strip.
    const int contentY = y - kAxisHeight + scrollY;
    if (y < kAxisHeight || contentY < 0)
        return -1;
    const int strip = contentY / kStripPitch;
    return strip < m_map.strips.size() ? strip : -1;
}

int RegisterMapPainter::stripOf(int block) const
{
    // Linear search matching slave and type; -1 when no strip matches.
    const MapBlock &b = m_map.blocks.at(block);
    for (qsizetype s = 0; s < m_map.strips.size(); ++s) {
        if (m_map.strips.at(s).slave == b.slave && m_map.strips.at(s).type == b.type)
            return int(s);
    }
    return -1;
}

QRectF RegisterMapPainter::blockRect(int block, double scale) const
{
    const MapBlock &b = m_map.blocks.at(block);
    // A negative count gives a zero-width rectangle, not a flipped one.
    const double x = kGutter + double(b.first - m_map.lowest) * scale;
    return QRectF(x, kAxisHeight + stripOf(block) * kStripPitch + kBlockInset, qMax(0, b.count) * scale, kStripHeight);
}

int RegisterMapPainter::blockAt(const QPoint &pos, double scrollX, int scrollY, double scale) const
{
    const int strip = stripAt(pos.y(), scrollY);
    if (strip < 0 || pos.x() < kGutter)
        return -1;
    // Offset inside the strip's pitch, so that a point in the inset above or below the block band
    // hits nothing.
    const int inStrip = (pos.y() - kAxisHeight + scrollY) % kStripPitch;
    if (inStrip < kBlockInset || inStrip >= kBlockInset + kStripHeight)
        return -1;
    // A pixel may cover several registers when the map is zoomed out: any of them will do.
    const double from = m_map.lowest + (pos.x() - kGutter + scrollX) / scale;
    const qint64 first = qint64(std::floor(from));
    // When zoomed far out one pixel spans many registers; checking at most 65 of them bounds the
    // loop, so at scale 0.01 only 65 of the pixel's 100 registers are tried.
    const qint64 last = qMin(first + 64, qint64(std::floor(from + 1.0 / scale)));
    for (qint64 address = first; address <= last; ++address) {
        // blockAt takes an int address, so the search stops at addresses outside int's range.
        if (address < INT_MIN || address > INT_MAX)
            break;
        const int block = m_map.blockAt(m_map.strips.at(strip), int(address));
        if (block >= 0)
            return block;
    }
    return -1;
}

RegisterMapColours RegisterMapColours::of(const QPalette &palette)
{
    // Colours follow the palette so the map suits light and dark themes; with white base and black
    // text, a share of 0.1 gives a grey of 0.9 in each channel.
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    auto mix = [&](double share) { // share of the text colour in the base colour
        return QColor::fromRgbF(float(base.redF() + (text.redF() - base.redF()) * share),
                                float(base.greenF() + (text.greenF() - base.greenF()) * share),
                                float(base.blueF() + (text.blueF() - base.blueF()) * share));
    };
    RegisterMapColours colours;
    colours.background = base;
    colours.text = text;
    colours.weakText = mix(0.5);
    colours.axisBand = mix(0.03);
    colours.axisLine = mix(0.3);
    colours.tick = mix(0.5);
    colours.gap = mix(0.1);
    return colours;
}

void RegisterMapPainter::paint(QPainter &painter, const QRect &area, double scrollX, int scrollY, double scale,
                               int selectedRow) const
{
    // save and restore bracket every clip, pen and font change, and the early return for an empty
    // map restores too.
    painter.save();
    painter.setClipRect(area);
    painter.fillRect(area, m_colours.background);
    if (m_map.isEmpty()) {
        painter.setPen(m_colours.weakText);
        painter.setFont(mapFont(painter, 13));
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("No Project list row has a register address yet"));
        painter.restore();
        return;
    }
    const int stripCount = int(m_map.strips.size());
    // Strips visible for the scroll and for the height below the axis band, clamped to the last
    // strip; with a pitch of 20 and scrollY 50 the first is strip 2.
    const int firstStrip = qMax(0, scrollY / kStripPitch);
    const int lastStrip = qMin(stripCount - 1, (scrollY + qMax(0, area.height() - kAxisHeight)) / kStripPitch);
    const QRect body(area.left() + kGutter, area.top() + kAxisHeight, qMax(0, area.width() - kGutter),
                     qMax(0, area.height() - kAxisHeight));
    painter.setFont(mapFont(painter, 11));
    for (int s = firstStrip; s <= lastStrip; ++s) {
        const int top = area.top() + kAxisHeight + s * kStripPitch - scrollY + kBlockInset;
        // Clipped to the body so blocks never spill into the gutter or the axis band, then widened
        // again for the name.
        painter.setClipRect(body);
        paintStrip(painter, body, s, top, scrollX, scale, selectedRow);
        painter.setClipRect(area);
        // The strip's name in the gutter, beside it.
        const MapStrip &strip = m_map.strips.at(s);
        const QRect name(area.left() + 6, top, kGutter - 12, kStripHeight);
        painter.setPen(m_colours.text);
        painter.setFont(mapFont(painter, 11, true));
        painter.drawText(name, Qt::AlignVCenter | Qt::AlignLeft, mapStripName(strip.slave, strip.type));
        // Back to normal weight, since paintStrip measures labels with the painter's current font.
        painter.setFont(mapFont(painter, 11));
    }
    // Painted last so it covers strips scrolled up under it.
    paintAxis(painter, area, scrollX, scale);
    painter.restore();
}

void RegisterMapPainter::paintAxis(QPainter &painter, const QRect &area, double scrollX, double scale) const
{
    const QRect band(area.left(), area.top(), area.width(), kAxisHeight);
    painter.setClipRect(band);
    painter.fillRect(band, m_colours.axisBand);
    painter.setPen(m_colours.axisLine);
    painter.drawLine(band.left(), band.bottom(), band.right(), band.bottom());
    painter.setPen(m_colours.text);
    painter.setFont(mapFont(painter, 10));
    painter.drawText(QRect(band.left() + 6, band.top(), kGutter - 12, band.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Address"));
    painter.setClipRect(QRect(band.left() + kGutter, band.top(), qMax(0, band.width() - kGutter), band.height()));
    // Ticks at least 80 pixels apart: at scale 2 that is 40 registers, rounded up to a step of 50,
    // which puts ticks 100 pixels apart.
    const qint64 step = niceStep(80.0 / scale);
    const double from = m_map.lowest + scrollX / scale;
    const double to = from + (area.width() - kGutter) / scale;
    // First multiple of step at or after the left edge: from 123 with step 50 gives 150.
    const qint64 firstTick = qint64(std::ceil(from / double(step))) * step;
    const QFontMetrics metrics(painter.font());
    for (qint64 tick = firstTick; double(tick) <= to; tick += step) {
        const double x = area.left() + kGutter + (double(tick) - m_map.lowest) * scale - scrollX;
        painter.setPen(m_colours.tick);
        painter.drawLine(QPointF(x, band.bottom() - 5), QPointF(x, band.bottom()));
        painter.setPen(m_colours.text);
        painter.drawText(QPointF(x + 3, band.top() + metrics.ascent() + 3), QString::number(tick));
    }
}

void RegisterMapPainter::paintStrip(QPainter &painter, const QRect &body, int stripIndex, int top, double scrollX,
                                    double scale, int selectedRow) const
{
    const MapStrip &strip = m_map.strips.at(stripIndex);
    auto xOf = [&](double address) { return body.left() + (address - m_map.lowest) * scale - scrollX; };

    // The address range in use, so that gaps between blocks show.
    const double spanLeft = qMax(double(body.left()), xOf(m_map.lowest));
    const double spanRight = qMin(double(body.right() + 1), xOf(m_map.highest));
    if (spanRight > spanLeft)
        painter.fillRect(QRectF(spanLeft, top, spanRight - spanLeft, kStripHeight), m_colours.gap);

    // Widened by one register on the left and two on the right so blocks cut by either edge are
    // still drawn.
    const double visibleFrom = m_map.lowest + scrollX / scale - 1;
    const double visibleTo = visibleFrom + body.width() / scale + 2;
    // lower_bound needs strip.blocks ordered by first address; a block can start up to maxCount
    // registers before the visible range and still reach into it, so the search begins that far
    // back.
    const double reachBack = visibleFrom - strip.maxCount;
    auto it = std::lower_bound(strip.blocks.begin(), strip.blocks.end(), reachBack,
                               [this](int index, double address) { return m_map.blocks.at(index).first < address; });

    // One entry per body pixel plus one, filled with the kinds of blocks too narrow to draw as
    // rectangles.
    std::vector<quint8> thin(size_t(body.width()) + 1, 0);
    bool anyThin = false;
    std::vector<int> wideNormal;
    std::vector<std::pair<int, int>> wideOverlap; // block, lane
    int selected = -1;
    for (; it != strip.blocks.end() && m_map.blocks.at(*it).first <= visibleTo; ++it) {
        const MapBlock &b = m_map.blocks.at(*it);
        if (b.end() < visibleFrom)
            continue;
        if (b.row == selectedRow)
            selected = *it;
        const double width = qMax(0, b.count) * scale;
        // Blocks at least 3 pixels wide are drawn as outlined, labelled rectangles after the thin
        // pass.
        if (width >= 3.0) {
            if (b.overlap)
                wideOverlap.push_back({*it, int((it - strip.blocks.begin()) % 2)});
            else
                wideNormal.push_back(*it);
            continue;
        }
        // Pixel columns the block covers, clamped to the array: x0 10.4 and width 1.2 give columns
        // 10 and 11. Column c0 is always marked so a sub-pixel block still shows, and qMax lets
        // overlap (2) win over normal (1).
        const double x0 = xOf(b.first) - body.left();
        const int c0 = qBound(0, int(std::floor(x0)), int(thin.size()) - 1);
        const int c1 = qBound(0, int(std::ceil(x0 + width)) - 1, int(thin.size()) - 1);
        for (int c = c0; c <= qMax(c0, c1); ++c)
            thin[size_t(c)] = qMax(thin[size_t(c)], quint8(b.overlap ? 2 : 1));
        anyThin = true;
    }
    if (anyThin)
        fillRuns(painter, thin, body.left(), top, kStripHeight);

    const QFontMetrics metrics(painter.font());
    // lane -1 is the whole strip's height; overlapping blocks take turns at its upper (0) and lower (1)
    // half, so that a block lying over another leaves it in sight.
    auto drawWide = [&](int index, const QColor &fill, int lane) {
        const MapBlock &b = m_map.blocks.at(index);
        const double height = lane < 0 ? kStripHeight : kStripHeight / 2.0;
        // Lane 1 moves the rectangle down by half the strip height; lanes -1 and 0 start at the
        // top.
        const QRectF rect(xOf(b.first), top + qMax(0, lane) * height, b.count * scale, height);
        painter.fillRect(rect, fill);
        painter.setPen(fill.darker(150));
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        // The label where it fits, kept inside the visible part of a long block.
        const QRectF shown = rect.intersected(QRectF(body)).adjusted(3, 0, -3, 0);
        const QString label = m_printableLabels ? printableText(b.name) : b.name;
        // The whole label is centred when it fits, an elided label is used from 36 pixels up, and
        // narrower blocks get no label.
        if (shown.width() >= metrics.horizontalAdvance(label)) {
            painter.setPen(Qt::white);
            painter.drawText(shown, Qt::AlignCenter, label);
        } else if (shown.width() >= 36) {
            painter.setPen(Qt::white);
            painter.drawText(shown, Qt::AlignVCenter | Qt::AlignLeft,
                             metrics.elidedText(label, Qt::ElideRight, int(shown.width())));
        }
    };
    // Normal blocks first, so overlapping blocks are painted over them.
    for (int index : wideNormal)
        drawWide(index, blockColour(), -1);
    for (const auto &[index, lane] : wideOverlap)
        drawWide(index, overlapColour(), lane);

    if (selected >= 0) {
        const MapBlock &b = m_map.blocks.at(selected);
        const double x = xOf(b.first);
        // Reaches 2 pixels above and below the strip and is at least 2 pixels wide, so a selected
        // block narrower than a pixel is still marked.
        const QRectF rect(x, top - 2, qMax(2.0, b.count * scale), kStripHeight + 4);
        painter.setPen(QPen(m_colours.text, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
    }
}

void RegisterMapPainter::paintLegend(QPainter &painter, const QRect &band) const
{
    painter.save();
    painter.setFont(mapFont(painter, 11));
    const QFontMetrics metrics(painter.font());
    // Starts at the gutter edge to line up with the strips; each item is an 18 by 12 swatch, its
    // text 24 pixels from the swatch's left and the next item 24 pixels after the text.
    int x = band.left() + kGutter;
    const int y = band.top() + (band.height() - 12) / 2;
    const struct
    {
        QColor colour;
        const char *text;
    } items[] = {{blockColour(), "Project list row"},
                 {overlapColour(), "overlapping registers (#E05)"},
                 {gapColour(), "unused registers"}};
    for (const auto &item : items) {
        painter.fillRect(QRect(x, y, 18, 12), item.colour);
        painter.setPen(Qt::black);
        const QString text = QString::fromLatin1(item.text);
        painter.drawText(QPoint(x + 24, y + metrics.ascent() - 1), text);
        x += 24 + metrics.horizontalAdvance(text) + 24;
    }
    painter.restore();
}

namespace {
QSize wholeMapSize(const RegisterMap &map, int width)
{
    // A temporary painter serves only to compute the strips' height; the width is taken as given.
    return QSize(width, RegisterMapPainter(map).contentHeight() + RegisterMapPainter::kLegendHeight);
}

void paintWholeMap(QPainter &painter, const RegisterMap &map, int width, bool printableLabels = false)
{
    RegisterMapPainter mapPainter(map);
    mapPainter.setPrintableLabels(printableLabels);
    const QSize size = wholeMapSize(map, width);
    const int height = mapPainter.contentHeight();
    // White over the whole size, legend band included, then the map at zero scroll and fitScale so
    // the full address range fits the width.
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    mapPainter.paint(painter, QRect(0, 0, width, height), 0, 0, mapPainter.fitScale(width));
    mapPainter.paintLegend(painter, QRect(0, height, width, RegisterMapPainter::kLegendHeight));
}
} // namespace

QImage renderRegisterMap(const RegisterMap &map, int width, qreal devicePixelRatio)
{
    const QSize size = wholeMapSize(map, width);
    // Sized in device pixels while the painter works in logical ones: width 800 at ratio 2 gives
    // an image 1600 pixels wide.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintWholeMap(painter, map, width);
    return image;
}

QByteArray registerMapPng(const RegisterMap &map, int width)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The QBuffer writes the encoded PNG straight into bytes.
    renderRegisterMap(map, width).save(&buffer, "PNG");
    return bytes;
}

QString printableText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // A valid surrogate pair is copied as is; a lone surrogate or a unit isUnprintable flags
    // becomes U+FFFD, so the UTF-16 length never changes.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        out += c.isSurrogate() || isUnprintable(c.unicode()) ? QChar(QChar::ReplacementCharacter) : c;
    }
    return out;
}

QByteArray registerMapSvg(const RegisterMap &map, int width, const QString &title)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QSize size = wholeMapSize(map, width);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // Size and view box match, so one SVG unit equals one pixel of the layout.
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    // The generator writes the title as it is given: it is escaped here.
    generator.setTitle(printableText(title).toHtmlEscaped());
    generator.setDescription(QStringLiteral("Register map"));
    QPainter painter(&generator);
    paintWholeMap(painter, map, width, true);
    // Ending the painter finishes the generator's output into the buffer before bytes is returned.
    painter.end();
    return bytes;
}
