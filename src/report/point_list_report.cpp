#include "point_list_report.h"

#include "export/export_file.h"
#include "export/point_list.h"
#include "export/register_map.h"
#include "model/errors.h"
#include "model/project.h"
#include "register_map_painter.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

namespace {
const QString kMapResource = QStringLiteral("korvex-register-map.png");
// Width of the map on the report's first page, in the report's pixels (96 per inch).
constexpr int kMapWidth = 1000;

QString escaped(const QString &text)
{
    return printableText(text).toHtmlEscaped();
}

// The counts under the map: points, registers, overlaps, rows without a block.
QString countsParagraph(const RegisterMap &map, const QList<PointRow> &points)
{
    qint64 registers = 0;
    for (const PointRow &p : points) {
        int value = 0;
        if (tryToInt(p.registers, value))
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

// The report's markup; mapMarkup is the picture (inline SVG or an image reference).
QString reportMarkup(const Project &project, const QString &title, const RegisterMap &map, const QString &mapMarkup)
{
    const QList<PointRow> points = pointListRows(project);
    QString html;
    html.reserve(400 * (points.size() + 10));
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
    html += countsParagraph(map, points);
    html += QStringLiteral("<h2>Register map</h2>\n<div class=\"map\">") + mapMarkup + QStringLiteral("</div>\n");
    html += QStringLiteral("<p>Addresses are 0-based as on the wire; the 1-based register is 40001 + address for "
                           "HOLDING and 30001 + address for INPUT registers. Scaling: raw is the NV's value, value "
                           "is what the registers hold. Access R: the gateway reads the NV from the device; W, "
                           "WR: it writes the NV.</p>\n");

    html += QStringLiteral("<h2 class=\"break\" style=\"page-break-before: always\">Points</h2>\n"
                           "<table class=\"points\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">\n"
                           "<thead><tr>");
    // Shares of the page width, so that names and descriptions get the room and numbers little.
    static const int widths[] = {5, 7, 6, 6, 6, 6, 9, 5, 9, 11, 5, 11, 14};
    const QStringList &columns = pointListColumns();
    for (qsizetype i = 0; i < columns.size(); ++i)
        html += QStringLiteral("<th width=\"%1%\">").arg(widths[i]) + escaped(columns.at(i)) + QStringLiteral("</th>");
    html += QStringLiteral("</tr></thead>\n<tbody>\n");
    // Columns holding numbers are right-aligned.
    static const bool numeric[] = {true,  false, true,  true, true,  false, false,
                                   false, false, false, true, false, false};
    for (const PointRow &p : points) {
        html += QStringLiteral("<tr>");
        const QStringList fields = p.fields();
        for (qsizetype i = 0; i < fields.size(); ++i)
            html += (numeric[i] ? QStringLiteral("<td class=\"n\" align=\"right\">") : QStringLiteral("<td>"))
                + escaped(fields.at(i)) + QStringLiteral("</td>");
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return html;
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
} // namespace

QByteArray pointListHtml(const Project &project, const QString &title)
{
    const RegisterMap map = buildRegisterMap(project);
    return reportMarkup(project, title, map, inlineSvg(map, title)).toUtf8();
}

QByteArray pointListPdf(const Project &project, const QString &title, int *pageCount)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("Point list: ") + title);
    writer.setCreator(QStringLiteral("korvex-tool"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                     QPageLayout::Millimeter));
    writer.setResolution(300);

    // The document is laid out in 96-dpi pixels on a page of the writer's printable size; print()
    // scales it onto the writer's pages.
    const QSize page = writer.pageLayout().paintRectPixels(96).size();
    const RegisterMap map = buildRegisterMap(project);
    const QImage picture = renderRegisterMap(map, kMapWidth, 2.0);
    // A map taller than what the first page leaves is shrunk to fit it.
    const QSizeF natural(kMapWidth, picture.height() / picture.devicePixelRatio());
    const double shrink = qMin(1.0, double(page.height()) * 0.6 / natural.height());
    const QString mapMarkup = QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\">")
                                  .arg(kMapResource)
                                  .arg(int(natural.width() * shrink))
                                  .arg(int(natural.height() * shrink));

    QTextDocument document;
    document.addResource(QTextDocument::ImageResource, QUrl(kMapResource), picture);
    document.setHtml(reportMarkup(project, title, map, mapMarkup));
    document.setPageSize(page);
    if (pageCount)
        *pageCount = document.pageCount();
    document.print(&writer);
    buffer.close();
    return bytes;
}

QByteArray pointListBytes(const Project &project, PointListFormat format, QChar separator, const QString &title)
{
    switch (format) {
    case PointListFormat::Csv:
        return pointListCsv(project, separator);
    case PointListFormat::Html:
        return pointListHtml(project, title);
    case PointListFormat::Pdf:
        return pointListPdf(project, title);
    }
    return {};
}

void writePointList(const Project &project, const QString &path, PointListFormat format, QChar separator,
                    const QString &title, const QStringList &protectedFiles)
{
    writeExportFile(path, pointListBytes(project, format, separator, title), protectedFiles);
}
