#include "point_list_report.h"

#include "export/point_list.h"
#include "export/register_map.h"
#include "model/byte_sink.h"
#include "model/errors.h"
#include "model/output_file.h"
#include "model/progress.h"
#include "model/project.h"
#include "model/utf8_buffer.h"
#include "register_map_painter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>

namespace {
// Text set on one line, however long, in font on device: its glyph runs, width and height.
struct OneLine
{
    QList<QGlyphRun> runs;
    qreal y = 0;
    qreal width = 0;
    qreal height = 0;
};

OneLine oneLine(const QString &text, const QFont &font, QPaintDevice &device)
{
    QTextLayout layout(text, font, &device);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    layout.endLayout();
    return {line.glyphRuns(), line.y(), line.naturalTextWidth(), line.height()};
}

const QString kMapResource = QStringLiteral("korvex-register-map.png");
// Width of the map on the report's first page, in the report's pixels (96 per inch).
constexpr int kMapWidth = 1000;

QString escaped(const QString &text)
{
    return printableText(text).toHtmlEscaped();
}

// The counts under the map: points, registers, overlaps, rows without a block.
QString countsParagraph(const Project &project, const RegisterMap &map, const PointOrder &points)
{
    qint64 registers = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        int value = 0;
        if (tryToInt(project.projectList.cellView(PrjCol::Registers, points.row(i)), value))
            registers += value;
    }
    int overlapping = 0;
    for (const MapBlock &b : map.blocks)
        overlapping += b.overlap ? 1 : 0;
    QString text = QStringLiteral("%1 points, %2 registers").arg(points.size()).arg(registers);
    if (overlapping > 0)
        text += QStringLiteral("; <b>%1 points overlap</b> another point's registers").arg(overlapping);
    if (!map.unmappedRows.isEmpty())
        text += QStringLiteral("; %1 points have no readable address or register count").arg(map.unmappedRows.size());
    return QStringLiteral("<p>") + text + QStringLiteral(".</p>\n");
}

// Shares of the page width taken by the point list's columns, so that names and descriptions get the
// room and numbers little; and which of them hold numbers (right-aligned).
constexpr int kColumnCount = PointFields::kCount;
constexpr int kColumnWidths[kColumnCount] = {5, 7, 6, 6, 6, 6, 9, 5, 9, 11, 5, 11, 14};
constexpr bool kNumericColumns[kColumnCount] = {true,  false, true,  true, true,  false, false,
                                                false, false, false, true, false, false};

enum class ReportPart {
    Whole,   // the settings, the map and the table of points
    Summary, // the settings and the map alone
};

// What escaped() makes of a character other than a surrogate that is not written as it is; nothing
// for one that is.
QByteArrayView htmlReplacement(char16_t c)
{
    switch (c) {
    case u'&':
        return "&amp;";
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    case u'"':
        return "&quot;";
    default:
        return isUnprintable(c) ? QByteArrayView("\xEF\xBF\xBD") : QByteArrayView();
    }
}

// The characters below 128 that escaped() leaves as they are.
constexpr std::array<bool, 128> kPlainAscii = [] {
    std::array<bool, 128> plain {};
    for (char16_t c = 0; c < 128; ++c)
        plain[c] = !isUnprintable(c) && c != u'&' && c != u'<' && c != u'>' && c != u'"';
    return plain;
}();

// escaped(text) written to out: the runs of characters that stay as they are converted whole, the
// others replaced on the way.
void appendEscaped(Utf8Buffer &out, QStringView text)
{
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u < 128 ? kPlainAscii[u] : !c.isSurrogate() && !isUnprintable(u))
            continue;
        QByteArrayView replacement;
        if (c.isSurrogate()) {
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            replacement = "\xEF\xBF\xBD";
        } else {
            replacement = htmlReplacement(u);
        }
        out.appendText(text.sliced(run, i - run));
        out.append(replacement);
        run = i + 1;
    }
    out.appendText(text.sliced(run));
}

// The markup before each field of a row of points: the end of the cell before it (or the start of
// the row) and the start of its own.
const std::array<QByteArray, kColumnCount> &pointCellStarts()
{
    static const std::array<QByteArray, kColumnCount> starts = [] {
        std::array<QByteArray, kColumnCount> markup;
        for (int i = 0; i < kColumnCount; ++i)
            markup[i] = QByteArray(i == 0 ? "<tr>" : "</td>")
                + (kNumericColumns[i] ? "<td class=\"n\" align=\"right\">" : "<td>");
        return markup;
    }();
    return starts;
}

// The report's markup; mapMarkup is the picture (inline SVG or an image reference).
// The page is handed to out as it is made, a row of points at a time.
void writeReportMarkup(Utf8Buffer &out, const Project &project, const QString &title, const RegisterMap &map,
                       const QString &mapMarkup, const PointOrder &points, ReportPart part,
                       IProgress *progress = nullptr)
{
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Point list: ")
        + escaped(title)
        + QStringLiteral("</title>\n<style>\n"
                         "body { font-family: sans-serif; font-size: 9pt; }\n"
                         "h1 { font-size: 16pt; } h2 { font-size: 12pt; }\n"
                         "table { border-collapse: collapse; }\n"
                         ".points { font-size: 8pt; }\n"
                         "th, td { border: 1px solid #999; padding: 2px 4px; text-align: left; vertical-align: top; }\n"
                         "th { background-color: #e8eaee; }\n"
                         ".points td.n { text-align: right; }\n"
                         "thead { display: table-header-group; }\n"
                         ".break { page-break-before: always; }\n"
                         "</style>\n</head>\n<body>\n");
    html += QStringLiteral("<h1>Point list: ") + escaped(title) + QStringLiteral("</h1>\n");
    html += QStringLiteral("<h2>KORVEX gateway</h2>\n<table class=\"settings\" border=\"1\" cellspacing=\"0\" "
                           "cellpadding=\"3\">\n");
    for (const auto &[label, value] : gatewaySummary(project))
        html += QStringLiteral("<tr><th>") + escaped(label) + QStringLiteral("</th><td>") + escaped(value)
            + QStringLiteral("</td></tr>\n");
    html += QStringLiteral("</table>\n");
    html += countsParagraph(project, map, points);
    html += QStringLiteral("<h2>Register map</h2>\n<div class=\"map\">") + mapMarkup + QStringLiteral("</div>\n");
    html += QStringLiteral("<p>Addresses are 0-based as on the wire; the 1-based register is 40001 + address for "
                           "HOLDING and 30001 + address for INPUT registers. Scaling: raw is the NV's value, value "
                           "is what the registers hold. Access R: the gateway reads the NV from the device; W, "
                           "WR: it writes the NV.</p>\n");
    if (part == ReportPart::Summary) {
        out.appendText(html);
        out.append("</body>\n</html>\n");
        return;
    }

    html += QStringLiteral("<h2 class=\"break\" style=\"page-break-before: always\">Points</h2>\n"
                           "<table class=\"points\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">\n"
                           "<thead><tr>");
    const QStringList &columns = pointListColumns();
    for (qsizetype i = 0; i < columns.size(); ++i)
        html += QStringLiteral("<th width=\"%1%\">").arg(kColumnWidths[i]) + escaped(columns.at(i))
            + QStringLiteral("</th>");
    html += QStringLiteral("</tr></thead>\n<tbody>\n");
    out.appendText(html);
    ProgressSteps steps(progress, points.size());
    PointFields fields;
    const std::array<QByteArray, kColumnCount> &cellStarts = pointCellStarts();
    for (qsizetype r = 0; r < points.size(); ++r) {
        points.fill(r, fields);
        for (int i = 0; i < kColumnCount; ++i) {
            out.append(cellStarts[i]);
            appendEscaped(out, fields.at(i));
        }
        out.append("</td></tr>\n");
        steps.reach(r + 1);
    }
    out.append("</tbody>\n</table>\n</body>\n</html>\n");
}

// The markup of the first page alone, for the PDF's text document.
QString summaryMarkup(const Project &project, const QString &title, const RegisterMap &map, const QString &mapMarkup,
                      const PointOrder &points)
{
    ByteArraySink bytes;
    Utf8Buffer out(bytes);
    writeReportMarkup(out, project, title, map, mapMarkup, points, ReportPart::Summary);
    out.flush();
    return QString::fromUtf8(bytes.bytes());
}

// The SVG document without its XML prolog, to stand inside HTML.
QString inlineSvg(const RegisterMap &map, const QString &title)
{
    const QString svg = QString::fromUtf8(registerMapSvg(map, kMapWidth, title));
    const qsizetype start = svg.indexOf(QLatin1String("<svg"));
    if (start < 0)
        return QString();
    // The picture takes the page's width (up to its own), whatever size in millimetres the generator gave it.
    QString element = svg.mid(start);
    static const QRegularExpression size(QStringLiteral("^<svg width=\"[^\"]*\" height=\"[^\"]*\""));
    element.replace(size, QStringLiteral("<svg width=\"100%\" style=\"max-width: %1px\"").arg(kMapWidth));
    return element;
}

// The glyphs of the ten digits in the body font, each with its advance, where the font sets every
// pair of digits side by side (no kerning, no ligature).
struct DigitTable
{
    bool usable = false;
    QRawFont font;
    std::array<quint32, 10> glyphs {};
    std::array<qreal, 10> advances {};
    qreal height = 0;
    qreal ascent = 0;
};

// How the body font sets a character followed by each digit: the distance from the one to the other.
struct Junction
{
    bool usable = false;
    quint32 glyph = 0;
    std::array<qreal, 10> distances {};
};

// The table of points painted onto the pages of a PDF, a row at a time: the caption "Points" over
// the first page's table, the header row on every page, a row that does not fit the rest of a page
// moved whole to the next one (a row taller than a page continued over the next ones), lines of
// #999 between the cells. Lengths are device pixels; scale is device pixels per 96-dpi pixel,
// the unit of the report's style (padding 2 x 4, lines of 1).
//
// The PDF writer's cost goes with what it is handed: each text it draws opens a text object of its
// own, each glyph a move of its own, and every page's stream is compressed. So a page's glyphs are
// gathered and handed over when the page closes, as one run per font, each glyph on a whole device
// pixel (a move is then a short integer; 1/300 inch is below what the eye or a printer resolves),
// and its lines as one path.
class PointTablePainter
{
public:
    PointTablePainter(QPainter &painter, QPagedPaintDevice &device, double scale)
        : m_painter(painter)
        , m_device(device)
        , m_scale(scale)
        , m_width(device.width())
        , m_height(device.height())
        , m_bodyFont(QStringLiteral("sans-serif"))
    {
        m_bodyFont.setStyleHint(QFont::SansSerif);
        m_bodyFont.setPointSizeF(8);
        m_headerFont = m_bodyFont;
        m_headerFont.setBold(true);
        m_captionFont = m_bodyFont;
        m_captionFont.setBold(true);
        m_captionFont.setPointSizeF(12);
        m_padX = 4 * scale;
        m_padY = 2 * scale;
        m_line = scale;
        qreal x = 0;
        m_edges[0] = 0;
        for (int c = 0; c < kColumnCount; ++c) {
            x += m_width * kColumnWidths[c] / 100.0;
            m_edges[c + 1] = x;
        }
    }

    void addRow(const QStringList &fields)
    {
        Cells cells;
        for (int c = 0; c < kColumnCount; ++c)
            cells[c] = bodyCell(c < fields.size() ? fields.at(c) : QString(), c);
        paintRow(cells, false);
    }

    // Closes the last page (the one the table ends on); with no rows, a page with the header alone.
    void finish()
    {
        if (!m_pageOpen)
            openPage();
        closePage();
    }

    int pages() const { return m_pages; }

private:
    // Glyphs of one font in a line of a cell, placed from the line's left end and top. A line has
    // more than one piece where a fallback font draws some of its characters.
    struct GlyphPiece
    {
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };

    struct TextLine
    {
        qreal height = 0;
        qreal width = 0;
        QList<GlyphPiece> pieces;
    };

    // A cell's text laid out in its column: lines broken at word boundaries, inside a word longer
    // than the column. An empty text still has its (empty) line, as tall as the font's.
    struct CellText
    {
        bool empty = true;
        QList<TextLine> lines;
    };

    using Cell = std::shared_ptr<const CellText>;
    using Cells = std::array<Cell, kColumnCount>;

    // The glyphs of a page in one font, in the order they were placed.
    struct PageRun
    {
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };

    // Most columns repeat a few texts (types, formats, devices), and each is laid out once while it
    // repeats; the texts seen once (names, addresses) would fill the store, so it starts over now
    // and then.
    Cell bodyCell(const QString &field, int column)
    {
        QHash<QString, Cell> &known = m_bodyCells[column];
        if (const auto hit = known.constFind(field); hit != known.cend())
            return *hit;
        if (m_bodyCellCount >= 4096) {
            for (QHash<QString, Cell> &cells : m_bodyCells)
                cells.clear();
            m_bodyCellCount = 0;
        }
        Cell cell = layOut(field, column, false);
        known.insert(field, cell);
        ++m_bodyCellCount;
        return cell;
    }

    const Cells &headerCells()
    {
        if (!m_headerCells[0]) {
            const QStringList &columns = pointListColumns();
            for (int c = 0; c < kColumnCount; ++c)
                m_headerCells[c] = layOut(columns.value(c), c, true);
        }
        return m_headerCells;
    }

    Cell layOut(const QString &field, int column, bool header)
    {
        // As HTML shows it: control characters replaced, runs of white space one space.
        const QString text = printableText(field).simplified();
        const qreal room = m_edges[column + 1] - m_edges[column] - 2 * m_padX;
        // A header keeps its words whole (lines break at spaces and after hyphens): where its
        // longest word is wider than the column, that header's font is made smaller to fit it.
        const QFont font = header ? fittingHeaderFont(text, room) : m_bodyFont;
        if (!header) {
            if (Cell cell = digitCell(text, room))
                return cell;
            if (Cell cell = numberedNameCell(text, room))
                return cell;
        }
        return shapedCell(text, font, room, header);
    }

    // The text laid out by the text layout: shaped, its lines broken to the room.
    Cell shapedCell(const QString &text, const QFont &font, qreal room, bool header)
    {
        QTextLayout layout(text, font, &m_device);
        QTextOption option;
        option.setWrapMode(header ? QTextOption::WordWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        auto cell = std::make_shared<CellText>();
        cell->empty = text.isEmpty();
        cell->lines.reserve(layout.lineCount());
        for (int k = 0; k < layout.lineCount(); ++k) {
            const QTextLine line = layout.lineAt(k);
            TextLine &out = cell->lines.emplace_back();
            out.height = line.height();
            out.width = line.naturalTextWidth();
            for (const QGlyphRun &run : line.glyphRuns()) {
                GlyphPiece &piece = out.pieces.emplace_back();
                piece.font = run.rawFont();
                piece.glyphs = run.glyphIndexes();
                piece.positions = run.positions();
                // The run's positions are the layout's; the line's own start from its top.
                for (QPointF &p : piece.positions)
                    p.ry() -= line.y();
            }
        }
        return cell;
    }

    // A cell of one line in the digits' font, width wide; none where the line would break (or
    // nearly): the text layout decides there.
    std::shared_ptr<CellText> digitCell(QList<quint32> glyphs, QList<QPointF> positions, qreal width, qreal room) const
    {
        if (width >= room - 1)
            return nullptr;
        auto cell = std::make_shared<CellText>();
        cell->empty = false;
        TextLine &line = cell->lines.emplace_back();
        line.height = m_digits->height;
        line.width = width;
        line.pieces.append(GlyphPiece {m_digits->font, std::move(glyphs), std::move(positions)});
        return cell;
    }

    // Numbers (addresses, registers, indexes) are most of the texts seen once. Where the body font
    // sets digits side by side without kerning or ligatures (checked on every pair of digits), a
    // number that fits its column on one line is placed from a table of the digits' glyphs instead
    // of being shaped: the same glyphs at the same places, at a fraction of the cost.
    DigitTable makeDigitTable() const
    {
        DigitTable table;
        QString pairs;
        for (char a = '0'; a <= '9'; ++a) {
            for (char b = '0'; b <= '9'; ++b) {
                pairs += QLatin1Char(a);
                pairs += QLatin1Char(b);
            }
        }
        const OneLine line = oneLine(pairs, m_bodyFont, m_device);
        const QList<QGlyphRun> &runs = line.runs;
        if (runs.size() != 1 || runs.first().glyphIndexes().size() != pairs.size())
            return table;
        const QList<quint32> glyphs = runs.first().glyphIndexes();
        const QList<QPointF> positions = runs.first().positions();
        std::array<bool, 10> known {};
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            const int d = pairs.at(i).unicode() - u'0';
            const qreal next = i + 1 < pairs.size() ? positions.at(i + 1).x() : line.width;
            const qreal advance = next - positions.at(i).x();
            if (!known[d]) {
                known[d] = true;
                table.glyphs[d] = glyphs.at(i);
                table.advances[d] = advance;
            } else if (table.glyphs[d] != glyphs.at(i) || qAbs(table.advances[d] - advance) > 1e-6) {
                return table;
            }
            if (positions.at(i).y() != positions.first().y())
                return table;
        }
        table.font = runs.first().rawFont();
        table.height = line.height;
        table.ascent = positions.first().y() - line.y;
        table.usable = true;
        return table;
    }

    // A number laid out from the digit table; none where the table cannot do it.
    Cell digitCell(const QString &text, qreal room)
    {
        if (!m_digits)
            m_digits = makeDigitTable();
        if (!m_digits->usable || text.isEmpty())
            return nullptr;
        QList<quint32> glyphs(text.size());
        QList<QPointF> positions(text.size());
        qreal x = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return nullptr;
            glyphs[i] = m_digits->glyphs[c - u'0'];
            positions[i] = QPointF(x, m_digits->ascent);
            x += m_digits->advances[c - u'0'];
        }
        return digitCell(std::move(glyphs), std::move(positions), x, room);
    }

    // Names that end in a number (nvoTemp_12, nviSetpoint3) are the other texts seen once. Such a name
    // that fits its column on one line is put together from its prefix's glyphs (shaped once while
    // it repeats), the distance from the prefix's last character to each digit as the font sets
    // that pair, and the number's glyphs from the digit table: what shaping the whole name gives,
    // where the prefix is plain ASCII (no other script, no right-to-left) in the body font alone.
    Cell numberedNameCell(const QString &text, qreal room)
    {
        qsizetype split = text.size();
        while (split > 0 && text.at(split - 1) >= u'0' && text.at(split - 1) <= u'9')
            --split;
        if (split == 0 || split == text.size() || !m_digits || !m_digits->usable)
            return nullptr;
        const QString prefix = text.left(split);
        for (const QChar c : prefix) {
            if (c.unicode() < 0x21 && c != u' ')
                return nullptr;
            if (c.unicode() > 0x7e)
                return nullptr;
        }
        const char16_t last = prefix.back().unicode();
        if (last == u' ')
            return nullptr;
        Cell head = m_prefixes.value(prefix);
        if (!head) {
            if (m_prefixes.size() >= 4096)
                m_prefixes.clear();
            head = shapedCell(prefix, m_bodyFont, room, false);
            m_prefixes.insert(prefix, head);
        }
        if (head->lines.size() != 1 || head->lines.first().pieces.size() != 1
            || head->lines.first().height != m_digits->height)
            return nullptr;
        const GlyphPiece &piece = head->lines.first().pieces.first();
        if (!(piece.font == m_digits->font) || piece.glyphs.isEmpty() || piece.positions.last().y() != m_digits->ascent)
            return nullptr;
        const Junction &junction = junctionAfter(last);
        if (!junction.usable || junction.glyph != piece.glyphs.last())
            return nullptr;
        QList<quint32> glyphs = piece.glyphs;
        QList<QPointF> positions = piece.positions;
        qreal x = positions.last().x() + junction.distances[text.at(split).unicode() - u'0'];
        for (qsizetype i = split; i < text.size(); ++i) {
            const int d = text.at(i).unicode() - u'0';
            glyphs.append(m_digits->glyphs[d]);
            positions.append(QPointF(x, m_digits->ascent));
            x += m_digits->advances[d];
        }
        return digitCell(std::move(glyphs), std::move(positions), x, room);
    }

    // How the body font sets a character followed by each digit: shaped once per character.
    const Junction &junctionAfter(char16_t c)
    {
        std::optional<Junction> &known = m_junctions[c & 0x7f];
        if (known)
            return *known;
        known.emplace();
        QString pairs;
        for (char16_t d = u'0'; d <= u'9'; ++d) {
            pairs += QChar(c);
            pairs += QChar(d);
        }
        const OneLine line = oneLine(pairs, m_bodyFont, m_device);
        const QList<QGlyphRun> &runs = line.runs;
        if (runs.size() != 1 || !(runs.first().rawFont() == m_digits->font)
            || runs.first().glyphIndexes().size() != pairs.size())
            return *known;
        const QList<quint32> glyphs = runs.first().glyphIndexes();
        const QList<QPointF> positions = runs.first().positions();
        for (int d = 0; d < 10; ++d) {
            if (glyphs.at(2 * d) != glyphs.first() || glyphs.at(2 * d + 1) != m_digits->glyphs[d]
                || positions.at(2 * d + 1).y() != positions.first().y())
                return *known;
            known->distances[d] = positions.at(2 * d + 1).x() - positions.at(2 * d).x();
        }
        known->glyph = glyphs.first();
        known->usable = true;
        return *known;
    }

    QFont fittingHeaderFont(const QString &text, qreal room) const
    {
        static const QRegularExpression breaks(QStringLiteral("(?<=-)|\\s+"));
        const QFontMetricsF metrics(m_headerFont, &m_device);
        qreal widest = 0;
        for (const QString &word : text.split(breaks, Qt::SkipEmptyParts))
            widest = qMax(widest, metrics.horizontalAdvance(word));
        if (widest <= room || widest <= 0)
            return m_headerFont;
        QFont font = m_headerFont;
        // A little under the exact ratio: glyph widths do not scale exactly with the size.
        font.setPointSizeF(qMax(4.0, m_headerFont.pointSizeF() * room / widest * 0.97));
        return font;
    }

    void paintRow(const Cells &cells, bool header)
    {
        std::array<int, kColumnCount> from {};
        while (true) {
            if (!m_pageOpen)
                openPage();
            const qreal room = m_height - m_y - 2 * m_padY - m_line;
            std::array<int, kColumnCount> to {};
            qreal tallest = 0;
            bool whole = true;
            for (int c = 0; c < kColumnCount; ++c) {
                const QList<TextLine> &lines = cells[c]->lines;
                qreal h = 0;
                qsizetype k = from[c];
                while (k < lines.size() && h + lines.at(k).height <= room)
                    h += lines.at(k++).height;
                // A page holds at least one line of each cell, whatever its height.
                if (k == from[c] && k < lines.size() && m_rowsOnPage == 0)
                    h += lines.at(k++).height;
                to[c] = int(k);
                whole = whole && k == lines.size();
                tallest = qMax(tallest, h);
            }
            if (!whole && m_rowsOnPage > 0 && !header) {
                // Whole rows only, unless a row is taller than a page.
                closePage();
                continue;
            }
            placeCells(cells, from, to, tallest, header);
            if (whole || header)
                return;
            from = to;
            closePage();
        }
    }

    void placeCells(const Cells &cells, const std::array<int, kColumnCount> &from,
                    const std::array<int, kColumnCount> &to, qreal tallest, bool header)
    {
        const qreal height = tallest + 2 * m_padY;
        if (header)
            m_painter.fillRect(QRectF(0, m_y, m_width, height), QColor(0xe8, 0xea, 0xee));
        for (int c = 0; c < kColumnCount; ++c) {
            const CellText &cell = *cells[c];
            if (cell.empty)
                continue;
            const qreal left = m_edges[c] + m_padX;
            const qreal right = m_edges[c + 1] - m_padX;
            const bool alignRight = kNumericColumns[c] && !header;
            qreal top = m_y + m_padY;
            for (int k = from[c]; k < to[c]; ++k) {
                const TextLine &line = cell.lines.at(k);
                const qreal x = alignRight ? right - line.width : left;
                for (const GlyphPiece &piece : line.pieces)
                    place(piece, x, top);
                top += line.height;
            }
        }
        m_y += height;
        m_lines.append(QLineF(0, m_y, m_width, m_y));
        if (!header)
            ++m_rowsOnPage;
    }

    void place(const GlyphPiece &piece, qreal x, qreal y)
    {
        PageRun *run = nullptr;
        for (PageRun &r : m_runs) {
            if (r.font == piece.font) {
                run = &r;
                break;
            }
        }
        if (!run) {
            run = &m_runs.emplace_back();
            run->font = piece.font;
        }
        run->glyphs.append(piece.glyphs);
        for (const QPointF &p : piece.positions)
            run->positions.append(QPointF(std::round(x + p.x()), std::round(y + p.y())));
    }

    void openPage()
    {
        m_device.newPage();
        ++m_pages;
        m_pageOpen = true;
        m_rowsOnPage = 0;
        m_y = 0;
        if (m_pages == 1) {
            // The caption, with the margins of a second-level heading.
            const QFontMetricsF caption(m_captionFont, &m_device);
            m_y = 16 * m_scale;
            m_painter.setFont(m_captionFont);
            m_painter.setPen(Qt::black);
            m_painter.drawText(QPointF(0, m_y + caption.ascent()), QStringLiteral("Points"));
            m_y += caption.height() + 12 * m_scale;
        }
        m_tableTop = m_y;
        m_lines.append(QLineF(0, m_y, m_width, m_y));
        paintRow(headerCells(), true);
    }

    // Hands the page's lines and glyphs to the writer.
    void closePage()
    {
        for (qreal x : m_edges)
            m_lines.append(QLineF(x, m_tableTop, x, m_y));
        m_painter.setPen(QPen(QColor(0x99, 0x99, 0x99), m_line));
        m_painter.drawLines(m_lines);
        m_lines.clear();
        m_painter.setPen(Qt::black);
        for (PageRun &run : m_runs) {
            {
                QGlyphRun glyphs;
                glyphs.setRawFont(run.font);
                glyphs.setGlyphIndexes(run.glyphs);
                glyphs.setPositions(run.positions);
                m_painter.drawGlyphRun(QPointF(0, 0), glyphs);
            }
            // Not shared any more: the lists keep their room for the next page.
            run.glyphs.clear();
            run.positions.clear();
        }
        m_pageOpen = false;
    }

    QPainter &m_painter;
    QPagedPaintDevice &m_device;
    const double m_scale;
    const qreal m_width;
    const qreal m_height;
    QFont m_bodyFont;
    QFont m_headerFont;
    QFont m_captionFont;
    qreal m_padX = 0;
    qreal m_padY = 0;
    qreal m_line = 0;
    std::array<qreal, kColumnCount + 1> m_edges {};
    std::array<QHash<QString, Cell>, kColumnCount> m_bodyCells;
    int m_bodyCellCount = 0;
    Cells m_headerCells;
    std::optional<DigitTable> m_digits;
    QHash<QString, Cell> m_prefixes;
    std::array<std::optional<Junction>, 128> m_junctions;
    QList<PageRun> m_runs;
    QList<QLineF> m_lines;
    int m_pages = 0;
    bool m_pageOpen = false;
    int m_rowsOnPage = 0;
    qreal m_y = 0;
    qreal m_tableTop = 0;
};
} // namespace

void writePointListHtml(IByteSink &sink, const Project &project, const QString &title, IProgress *progress)
{
    const PointOrder points(project);
    const RegisterMap map = buildRegisterMap(project);
    Utf8Buffer out(sink);
    writeReportMarkup(out, project, title, map, inlineSvg(map, title), points, ReportPart::Whole, progress);
    out.flush();
}

QByteArray pointListHtml(const Project &project, const QString &title, IProgress *progress)
{
    ByteArraySink bytes;
    writePointListHtml(bytes, project, title, progress);
    return bytes.bytes();
}

namespace {
// The PDF writer's output device over a sink: the file is written as the writer makes it instead of
// being held whole. The writer never seeks (the device says it cannot). A sink's error cannot pass
// through the writer's code: it is kept, every later write fails, and rethrow() throws it once the
// writer is done.
class SinkDevice : public QIODevice
{
public:
    explicit SinkDevice(IByteSink &sink)
        : m_sink(sink)
    {
        open(QIODevice::WriteOnly);
    }
    bool isSequential() const override { return true; }
    void rethrow() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_error)
            return -1;
        try {
            m_sink.write(QByteArrayView(data, size));
        } catch (...) {
            m_error = std::current_exception();
            return -1;
        }
        return size;
    }

private:
    IByteSink &m_sink;
    std::exception_ptr m_error;
};
} // namespace

QByteArray pointListPdf(const Project &project, const QString &title, int *pageCount, IProgress *progress)
{
    ByteArraySink bytes;
    writePointListPdf(bytes, project, title, pageCount, progress);
    return bytes.bytes();
}

void writePointListPdf(IByteSink &sink, const Project &project, const QString &title, int *pageCount,
                       IProgress *progress)
{
    SinkDevice device(sink);
    QPdfWriter writer(&device);
    writer.setTitle(QStringLiteral("Point list: ") + title);
    writer.setCreator(QStringLiteral("korvex-tool"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                     QPageLayout::Millimeter));
    writer.setResolution(300);

    const PointOrder points(project);
    const RegisterMap map = buildRegisterMap(project);
    // The first page (the settings, the counts and the map) is laid out by QTextDocument in 96-dpi
    // pixels on a page of the writer's printable size and scaled onto the writer's page.
    const QSize page = writer.pageLayout().paintRectPixels(96).size();
    const QImage picture = renderRegisterMap(map, kMapWidth, 2.0);
    // A map taller than what the first page leaves is shrunk to fit it.
    const QSizeF natural(kMapWidth, picture.height() / picture.devicePixelRatio());
    const double shrink = qMin(1.0, double(page.height()) * 0.6 / natural.height());
    const QString mapMarkup = QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\">")
                                  .arg(kMapResource)
                                  .arg(int(natural.width() * shrink))
                                  .arg(int(natural.height() * shrink));
    QTextDocument summary;
    summary.addResource(QTextDocument::ImageResource, QUrl(kMapResource), picture);
    summary.setHtml(summaryMarkup(project, title, map, mapMarkup, points));
    summary.setPageSize(page);

    QPainter painter(&writer);
    const double scale = double(writer.width()) / page.width();
    for (int i = 0; i < summary.pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        painter.save();
        painter.scale(scale, scale);
        const QRectF view(0, i * page.height(), page.width(), page.height());
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        summary.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    // The table of points, painted a page at a time: its cost grows with the rows alone.
    PointTablePainter table(painter, writer, scale);
    ProgressSteps steps(progress, points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        table.addRow(points.at(i).fields());
        steps.reach(i + 1);
    }
    table.finish();
    painter.end();
    if (pageCount)
        *pageCount = summary.pageCount() + table.pages();
    device.rethrow();
}

std::optional<PointListFormat> pointListFormatOfName(const QString &fileName)
{
    const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
    if (dot < 0 || fileName.indexOf(QLatin1Char('/'), dot) >= 0)
        return std::nullopt;
    const QString extension = fileName.mid(dot + 1).toLower();
    if (extension == QLatin1String("csv"))
        return PointListFormat::Csv;
    if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
        return PointListFormat::Html;
    if (extension == QLatin1String("pdf"))
        return PointListFormat::Pdf;
    return std::nullopt;
}

QByteArray pointListBytes(const Project &project, PointListFormat format, QChar separator, const QString &title,
                          IProgress *progress)
{
    switch (format) {
    case PointListFormat::Csv:
        return pointListCsv(project, separator, progress);
    case PointListFormat::Html:
        return pointListHtml(project, title, progress);
    case PointListFormat::Pdf:
        return pointListPdf(project, title, nullptr, progress);
    }
    return {};
}

void writePointList(IByteSink &sink, const Project &project, PointListFormat format, QChar separator,
                    const QString &title, IProgress *progress)
{
    switch (format) {
    case PointListFormat::Csv:
        writePointListCsv(sink, project, separator, progress);
        return;
    case PointListFormat::Html:
        writePointListHtml(sink, project, title, progress);
        return;
    case PointListFormat::Pdf:
        writePointListPdf(sink, project, title, nullptr, progress);
        return;
    }
}

void writePointList(const Project &project, const QString &path, PointListFormat format, QChar separator,
                    const QString &title, const QStringList &protectedFiles, IProgress *progress)
{
    // The points are checked before the file is touched: a project that cannot be listed leaves it
    // as it was (and a FIFO without bytes).
    checkPointListRows(project);
    OutputFile::Stream out(path, protectedFiles);
    writePointList(out, project, format, separator, title, progress);
    out.commit();
}
