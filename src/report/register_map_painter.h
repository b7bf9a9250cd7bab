#pragma once

#include "export/register_map.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>

class QPainter;

// Draws the register map: an address axis along the top, one strip per slave and register type
// below it, each Project list row a block over its registers, named where the name fits. Only
// what falls inside the area is drawn, and blocks narrower than a few pixels are merged into runs
// of pixels, so a frame costs about the same for 20 rows as for 65535.
//
// Content coordinates: x = kGutter + (address - map.lowest) * scale, y = kAxisHeight + strip *
// kStripPitch. The axis and the gutter of strip names stay in place while the content scrolls.
// What surrounds the blocks: paper colours for the exported pictures and the report, the palette's
// in the window (a dark palette gets a dark map). The blocks keep their own colours everywhere.
struct RegisterMapColours
{
    QColor background {255, 255, 255};
    QColor text {0, 0, 0};
    QColor weakText {128, 128, 128};
    QColor axisBand {248, 248, 250};
    QColor axisLine {180, 180, 188};
    QColor tick {120, 120, 130};
    QColor gap {232, 234, 238};

    static RegisterMapColours of(const QPalette &palette);
};

class RegisterMapPainter
{
public:
    static constexpr int kGutter = 130;
    static constexpr int kAxisHeight = 24;
    static constexpr int kStripHeight = 28;
    static constexpr int kStripPitch = 36;
    static constexpr int kMargin = 12;
    static constexpr int kLegendHeight = 26;

    static QColor blockColour() { return QColor(70, 130, 195); }
    static QColor overlapColour() { return QColor(225, 95, 30); }
    static QColor gapColour() { return QColor(232, 234, 238); }

    explicit RegisterMapPainter(const RegisterMap &map, const RegisterMapColours &colours = {})
        : m_map(map)
        , m_colours(colours)
    { }

    // Labels drawn through printableText, for a picture that must stay valid XML (only the blocks
    // wide enough for a label take the time).
    void setPrintableLabels(bool printable) { m_printableLabels = printable; }

    // Size of the content at a scale (pixels per register), legend not included.
    int contentHeight() const;
    qint64 contentWidth(double scale) const;
    // The scale at which the whole address range fits a width.
    double fitScale(int width) const;

    // Draws the part of the content that shows in area when the content is scrolled by (scrollX,
    // scrollY) pixels. selectedRow is outlined.
    void paint(QPainter &painter, const QRect &area, double scrollX, int scrollY, double scale,
               int selectedRow = 0) const;
    // The legend (block, overlap, gap) in a band kLegendHeight high.
    void paintLegend(QPainter &painter, const QRect &band) const;

    // The block under a point of the area drawn with the same scroll and scale; -1 when none.
    int blockAt(const QPoint &pos, double scrollX, int scrollY, double scale) const;
    // The strip under a y of the area; -1 when none.
    int stripAt(int y, int scrollY) const;
    // The content rectangle of a block at a scale (for scrolling it into view).
    QRectF blockRect(int block, double scale) const;

private:
    void paintAxis(QPainter &painter, const QRect &area, double scrollX, double scale) const;
    void paintStrip(QPainter &painter, const QRect &area, int strip, int top, double scrollX, double scale,
                    int selectedRow) const;
    int stripOf(int block) const;

    const RegisterMap &m_map;
    RegisterMapColours m_colours;
    bool m_printableLabels = false;
};

// The whole map, fitted to a width, with its legend; for the exports and the printed report.
QImage renderRegisterMap(const RegisterMap &map, int width, qreal devicePixelRatio = 1.0);
// The same picture as PNG or SVG bytes.
QByteArray registerMapPng(const RegisterMap &map, int width);
// The SVG picture, valid XML whatever the texts hold (title and names escaped, characters XML cannot
// carry replaced).
QByteArray registerMapSvg(const RegisterMap &map, int width, const QString &title);

// text with every character that XML cannot carry, and every other control character (a tab, a line
// break), replaced by U+FFFD: a name from a device's interface file may hold any of them.
QString printableText(const QString &text);
// A character other than a surrogate that printableText replaces.
constexpr bool isUnprintable(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFE || c == 0xFFFF;
}
