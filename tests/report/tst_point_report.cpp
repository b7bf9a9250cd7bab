// The printable point list and the register map picture: HTML with every row, a PDF that a PDF
// reader accepts with the pages the layout made, PNG and SVG pictures that read back.
#include "build/build_fixture.h"
#include "export/register_map.h"
#include "export/point_list.h"
#include "model/progress.h"
#include "project/project_file.h"
#include "support/example_project.h"
#include "support/hostile_cells.h"
#include "support/read_file.h"
#include "report/point_list_report.h"
#include "report/register_map_painter.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <functional>

using namespace BuildFixture;

namespace {
// A Project list of n rows, two per device, spread over INPUT and HOLDING with a gap after each.
Project generatedProject(int rows)
{
    Project p;
    addDevice(p);
    for (int i = 0; i < rows; ++i)
        addRow(p, QStringLiteral("nvoPoint%1").arg(i), QString::number(i), i % 2 ? "HOLDING" : "INPUT");
    return p;
}

// The page count pdfinfo reads from a PDF file; -1 when it refuses the file.
int pdfinfoPages(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    const auto match = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
                           .match(QString::fromUtf8(process.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The text pdftotext reads from a PDF file, pages separated by form feeds; empty when it refuses it.
QString readPdfText(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Stops the work once it has reported `at` steps done.
class StopAt : public IProgress
{
public:
    explicit StopAt(qint64 at)
        : m_at(at)
    { }
    bool advance(qint64 done, qint64) override { return done < m_at; }

private:
    qint64 m_at;
};

struct PdfWord
{
    QString text;
    double xMin;
    double xMax;
};

// The words of the report's second page (the table's first) with where they stand, as pdftotext
// reads them from the PDF written to a file; empty when it could not be read.
QList<PdfWord> tableWords(const Project &project, const QTemporaryDir &dir)
{
    const QString path = dir.filePath("points.pdf");
    const QByteArray pdf = pointListPdf(project, "plant.prj");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    file.close();
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                   QStringLiteral("2"), path, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QList<PdfWord> words;
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    for (const QRegularExpressionMatch &m : word.globalMatch(QString::fromUtf8(process.readAllStandardOutput())))
        words.append({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
    return words;
}
} // namespace

class TstPointReport : public QObject
{
    Q_OBJECT

private slots:
    void htmlHoldsEveryRow();
    void htmlHostileCellsKeepTheirBytes_data();
    void htmlHostileCellsKeepTheirBytes();
    void exampleHtmlMatchesGolden();
    void pdfPages_data();
    void pdfPages();
    void pdfText_data();
    void pdfText();
    void pdfHeaderKeepsWordsWhole();
    void pdfCellStaysInItsColumn_data();
    void pdfNameEndingInANumber_data();
    void pdfNameEndingInANumber();
    void pdfCellStaysInItsColumn();
    void cancelledExportWritesNothing_data();
    void cancelledExportWritesNothing();
    void mapPictures();
    void emptyProjectStillMakesAReport();
    void hostileTextsStayText();
};

void TstPointReport::htmlHoldsEveryRow()
{
    Project project = exampleProject();
    // Markup in a cell stays text.
    project.projectList.setCell(PrjCol::Description, 3, "<b>hot & cold</b>");
    const QString html = QString::fromUtf8(pointListHtml(project, "example.prj"));
    QVERIFY(html.contains("<svg"));
    QVERIFY(html.contains("Slave address"));
    QVERIFY(html.contains("&lt;b&gt;hot &amp; cold&lt;/b&gt;"));
    QVERIFY(!html.contains("<b>hot"));

    const qsizetype body = html.indexOf("<tbody>");
    QVERIFY(body > 0);
    const QStringList rows = html.mid(body).split("<tr>").mid(1);
    const ProjectTable &list = project.projectList;
    QCOMPARE(rows.size(), list.rowCount() - 1);
    // Every Project list row is one table row: its device, NV name and index in the same row.
    for (int r = 1; r < list.rowCount(); ++r) {
        const QString nv = "<td>" + list.cell(PrjCol::NvName, r).toHtmlEscaped() + "</td>";
        const QString device = "<td>" + list.cell(PrjCol::DeviceName, r).toHtmlEscaped() + "</td>";
        const QString idx = ">" + list.cell(PrjCol::Idx, r) + "</td>";
        const auto hit = std::find_if(rows.begin(), rows.end(), [&](const QString &row) {
            return row.contains(nv) && row.contains(device) && row.contains(idx);
        });
        QVERIFY2(hit != rows.end(), qPrintable(list.cell(PrjCol::NvName, r)));
    }
}

void TstPointReport::htmlHostileCellsKeepTheirBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("html");
    for (const HostileCell &cell : hostileCells())
        QTest::newRow(cell.name) << cell.text << cell.html;
}

// A text in every column that takes one, and as the title, comes out as the same bytes as before.
void TstPointReport::htmlHostileCellsKeepTheirBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, html);
    Project p;
    p.modbusSettings.isMaster = true;
    addDevice(p);
    const int r = addRow(p, text, text);
    p.projectList.setCell(PrjCol::SlaveNo, r, text);
    p.projectList.setCell(PrjCol::DeviceName, r, text);
    p.projectList.setCell(PrjCol::Description, r, text);
    const QByteArray page = pointListHtml(p, text);
    const QByteArray number = "<td class=\"n\" align=\"right\">";
    const QByteArray row = "<tr>" + number + html + "</td><td>INPUT</td>" + number + html + "</td>" + number + "</td>"
        + number + "1</td><td>S16</td><td>value = raw / 10</td><td>W</td><td>" + html + "</td><td>" + html + "</td>"
        + number + "3</td><td>SNVT_temp</td><td>" + html + "</td></tr>\n";
    const QByteArray body = "</tr></thead>\n<tbody>\n" + row + "</tbody>\n</table>\n</body>\n</html>\n";
    QCOMPARE(page.right(body.size()), body);
    const QByteArray head =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Point list: " + html + "</title>\n<style>\n";
    QCOMPARE(page.left(head.size()), head);
    const QByteArray heading = "</style>\n</head>\n<body>\n<h1>Point list: " + html + "</h1>\n<h2>";
    QCOMPARE(page.mid(page.indexOf("</style>"), heading.size()), heading);
}

// The example project's report is the golden file byte for byte, the register map's picture left out
// (its drawing is the SVG generator's, and fonts differ between machines).
void TstPointReport::exampleHtmlMatchesGolden()
{
    QByteArray html = pointListHtml(exampleProject(), "example.prj");
    const qsizetype svg = html.indexOf("<svg");
    QVERIFY(svg > 0);
    const qsizetype svgEnd = html.indexOf("</svg>", svg);
    QVERIFY(svgEnd > svg);
    html.remove(svg, svgEnd + 6 - svg);
    const QString goldenPath = qEnvironmentVariable("KORVEX_SOURCE_DIR") + "/tests/report/golden/example-points.html";
    const QByteArray golden = readFile(goldenPath);
    QVERIFY(!golden.isEmpty());
    QCOMPARE(html, golden);
}

void TstPointReport::pdfPages_data()
{
    QTest::addColumn<std::function<Project()>>("make");
    QTest::addColumn<int>("minimumPages");
    QTest::addColumn<int>("maximumPages");
    // The first page holds the settings and the map, the points start on the second.
    QTest::newRow("three rows") << std::function<Project()>([] { return generatedProject(3); }) << 2 << 2;
    QTest::newRow("example project") << std::function<Project()>(exampleProject) << 2 << 30;
    // At least 20 and at most 60 rows on a landscape page.
    QTest::newRow("1200 rows") << std::function<Project()>([] { return generatedProject(1200); }) << 21 << 61;
}

void TstPointReport::pdfPages()
{
    QFETCH(std::function<Project()>, make);
    QFETCH(int, minimumPages);
    QFETCH(int, maximumPages);
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed");
    int pages = 0;
    const QByteArray pdf = pointListPdf(make(), "plant.prj", &pages);
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY2(pages >= minimumPages && pages <= maximumPages, qPrintable(QString::number(pages)));
    QTemporaryDir dir;
    const QString path = dir.filePath("points.pdf");
    writePointList(make(), path, PointListFormat::Pdf, ',', "plant.prj");
    QCOMPARE(pdfinfoPages(path), pages);
}

void TstPointReport::pdfText_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("description");
    QTest::newRow("1200 rows") << 1200 << QString();
    // A description longer than a page holds: its row goes on over the next pages, every word kept.
    QStringList words;
    for (int i = 0; i < 1500; ++i)
        words << QStringLiteral("word%1").arg(i);
    QTest::newRow("a row taller than a page") << 3 << words.join(' ');
    // Markup and control characters are text; one long word breaks anywhere.
    QTest::newRow("markup, control, long word")
        << 3 << QStringLiteral("<b>hot & cold</b>\x01 ") + QString(400, QChar('W')) + QStringLiteral(" tail");
}

// What a reader gets out of the PDF: every point's NV name, the table's header on every page of
// points, the first page's settings, each description whole.
void TstPointReport::pdfText()
{
    QFETCH(int, rows);
    QFETCH(QString, description);
    if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdfinfo").isEmpty())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    Project project = generatedProject(rows);
    if (!description.isEmpty())
        project.projectList.setCell(PrjCol::Description, 2, description);
    QTemporaryDir dir;
    const QString path = dir.filePath("points.pdf");
    int pages = 0;
    const QByteArray pdf = pointListPdf(project, "plant.prj", &pages);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
    file.close();
    QCOMPARE(pdfinfoPages(path), pages);
    const QString text = readPdfText(path);
    const QStringList pageTexts = text.split(QChar('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pageTexts.size(), pages);
    QVERIFY(pageTexts.first().contains("Point list: plant.prj"));
    QVERIFY(pageTexts.first().contains("Slave address"));
    QVERIFY(pageTexts.at(1).contains("Points"));
    // Narrow header cells wrap within their column, so the header is known by a wide one.
    for (int p = 1; p < pages; ++p)
        QVERIFY2(pageTexts.at(p).contains("SNVT type"), qPrintable(QString::number(p)));
    QString words = text;
    words.replace(QRegularExpression("\\s+"), " ");
    for (int i = 0; i < rows; ++i) {
        const QString nv = QStringLiteral("nvoPoint%1 ").arg(i);
        QVERIFY2(words.contains(nv), qPrintable(nv));
    }
    // Each point's numbers stand in its own line: the address and the 1-based register (INPUT from
    // 30001, HOLDING from 40001).
    QSet<int> seen;
    static const QRegularExpression name(QStringLiteral("\\bnvoPoint(\\d+)\\b"));
    for (const QString &line : text.split(QChar('\n'))) {
        const QRegularExpressionMatch m = name.match(line);
        if (!m.hasMatch())
            continue;
        const int i = m.captured(1).toInt();
        const QStringList cells = line.simplified().split(' ');
        QVERIFY2(cells.contains(QString::number(i)) && cells.contains(QString::number((i % 2 ? 40001 : 30001) + i)),
                 qPrintable(line));
        seen.insert(i);
    }
    if (description.isEmpty())
        QCOMPARE(seen.size(), rows);
    if (description.startsWith("word")) {
        QVERIFY(pages >= 3);
        QVERIFY(words.contains("word0 "));
        QVERIFY(words.contains("word777 "));
        QVERIFY(words.contains("word1499"));
    } else if (!description.isEmpty()) {
        QVERIFY(words.contains("<b>hot & cold</b>"));
        QVERIFY(words.contains("tail"));
        QString joined = text;
        joined.remove(QRegularExpression("\\s+"));
        QVERIFY(joined.contains(QString(400, QChar('W')) + "tail"));
    }
}

// The header of the table breaks its captions at spaces and after hyphens only: pdftotext finds
// each word of each caption whole on the page ("Registers", not "Registe" and "rs").
void TstPointReport::pdfHeaderKeepsWordsWhole()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath("points.pdf");
    const QByteArray pdf = pointListPdf(generatedProject(3), "plant.prj");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
    file.close();
    // The words of the table's first page, each as pdftotext placed it.
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                   QStringLiteral("2"), path, QStringLiteral("-")});
    QVERIFY(process.waitForFinished(60000) && process.exitCode() == 0);
    QStringList words;
    static const QRegularExpression word(QStringLiteral("<word [^>]*>([^<]*)</word>"));
    for (const QRegularExpressionMatch &m : word.globalMatch(QString::fromUtf8(process.readAllStandardOutput())))
        words << m.captured(1);
    QVERIFY(!words.isEmpty());
    for (const QString &caption : pointListColumns()) {
        for (const QString &captionWord : caption.split(' ')) {
            // After a hyphen a caption may go on in the next line.
            const QStringList pieces = captionWord.split(QRegularExpression(QStringLiteral("(?<=-)")));
            bool whole = words.contains(captionWord);
            if (!whole && pieces.size() > 1) {
                whole = true;
                for (const QString &piece : pieces)
                    whole = whole && words.contains(piece);
            }
            QVERIFY2(whole, qPrintable(captionWord + QStringLiteral(" in ") + words.mid(0, 40).join('|')));
        }
    }
}

void TstPointReport::pdfCellStaysInItsColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("nextCaption"); // the first word of the next column's caption
    // A number is placed from the digits' table only where it fits on one line.
    QTest::newRow("number wider than its column") << int(PrjCol::Address) << QString(40, QChar('7')) << "Register";
    QTest::newRow("number that fits") << int(PrjCol::Address) << "1234567"
                                      << "Register";
    // Characters the body font lacks come from another font, in the same line.
    QTest::newRow("characters of a fallback font")
        << int(PrjCol::NvName) << QStringLiteral("nvo\u6E29\u5EA6\u03A9mega") << "NV";
}

// A cell's text on the table's first page: whole, and inside its column (left of the next column's
// caption).
void TstPointReport::pdfCellStaysInItsColumn()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, nextCaption);
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    Project project = generatedProject(3);
    project.projectList.setCell(column, 2, text);
    QTemporaryDir dir;
    const QList<PdfWord> words = tableWords(project, dir);
    QVERIFY(!words.isEmpty());
    // The caption of the cell's own column starts the header; the next one is the first word after it
    // with the given text.
    const QString caption = pointListColumns().at(column == int(PrjCol::Address) ? 2 : 9).split(' ').first();
    const auto own = std::find_if(words.begin(), words.end(), [&](const PdfWord &w) { return w.text == caption; });
    QVERIFY(own != words.end());
    const auto next = std::find_if(words.begin(), words.end(),
                                   [&](const PdfWord &w) { return w.text == nextCaption && w.xMin > own->xMax; });
    QVERIFY(next != words.end());
    // The words the cell's text was broken into, in reading order, make the text again.
    QString joined;
    for (const PdfWord &w : words) {
        if (!text.contains(w.text) || w.text.size() < 2)
            continue;
        joined += w.text;
        QVERIFY2(w.xMin >= own->xMin - 1 && w.xMax <= next->xMin, qPrintable(w.text));
    }
    QCOMPARE(joined, text);
}

void TstPointReport::pdfNameEndingInANumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("letters, then digits") << "nvoPoint12";
    QTest::newRow("underscore before the number") << "nviSetpoint_307";
    QTest::newRow("capital before the number") << "AVAV7";
    QTest::newRow("a longer number") << "T1234567";
    QTest::newRow("not ASCII") << QStringLiteral("Temp\u00E9rature_3");
}

// An NV name that ends in a number is set as the whole name would be: the same word, as wide as
// where it stands in the description followed by another word.
void TstPointReport::pdfNameEndingInANumber()
{
    QFETCH(QString, name);
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    Project project = generatedProject(3);
    project.projectList.setCell(PrjCol::NvName, 2, name);
    project.projectList.setCell(PrjCol::Description, 2, name + " x");
    QTemporaryDir dir;
    const QList<PdfWord> words = tableWords(project, dir);
    QVERIFY(!words.isEmpty());
    QList<double> widths;
    for (const PdfWord &w : words) {
        if (w.text == name)
            widths << w.xMax - w.xMin;
    }
    QCOMPARE(widths.size(), 2);
    // Glyphs stand on whole device pixels (1/300 inch, 0.24 pt): the two may differ by that at each end.
    QVERIFY2(qAbs(widths.at(0) - widths.at(1)) <= 0.5,
             qPrintable(QStringLiteral("%1 %2").arg(widths.at(0)).arg(widths.at(1))));
}

void TstPointReport::cancelledExportWritesNothing_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("stopAt");
    for (const auto &[name, format] :
         {std::pair {"pdf", PointListFormat::Pdf}, std::pair {"html", PointListFormat::Html},
          std::pair {"csv", PointListFormat::Csv}}) {
        QTest::addRow("%s, new file", name) << int(format) << false << 400 << 200;
        QTest::addRow("%s, over a file", name) << int(format) << true << 400 << 200;
    }
    // Every format goes to the file as it is made: stopped late, many pieces are already out.
    for (const auto &[name, format] :
         {std::pair {"pdf", PointListFormat::Pdf}, std::pair {"html", PointListFormat::Html},
          std::pair {"csv", PointListFormat::Csv}})
        QTest::addRow("%s, over a file, stopped after many pieces", name) << int(format) << true << 8000 << 7000;
}

// Cancel midway: the work stops, the old file (if any) stays as it was, nothing else is in the folder.
void TstPointReport::cancelledExportWritesNothing()
{
    QFETCH(int, format);
    QFETCH(bool, oldFile);
    QFETCH(int, rows);
    QFETCH(int, stopAt);
    QTemporaryDir dir;
    const QString path = dir.filePath("points.out");
    if (oldFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
    }
    StopAt stop(stopAt);
    QVERIFY_THROWS_EXCEPTION(
        Cancelled, writePointList(generatedProject(rows), path, PointListFormat(format), ',', "plant.prj", {}, &stop));
    const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(left, oldFile ? QStringList {"points.out"} : QStringList());
    if (oldFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old"));
    }
}

void TstPointReport::mapPictures()
{
    Project project = generatedProject(40);
    addRow(project, "clash", "7", "HOLDING", "3");
    const RegisterMap map = buildRegisterMap(project);

    QImage png;
    QVERIFY(png.loadFromData(registerMapPng(map, 900), "PNG"));
    QCOMPARE(png.width(), 900);
    QCOMPARE(png.height(), RegisterMapPainter(map).contentHeight() + RegisterMapPainter::kLegendHeight);
    // The overlap shows in its warning colour somewhere on the HOLDING strip.
    bool warning = false;
    for (int x = 0; x < png.width() && !warning; ++x)
        warning = png.pixelColor(x, RegisterMapPainter::kAxisHeight + RegisterMapPainter::kStripPitch + 10)
            == RegisterMapPainter::overlapColour();
    QVERIFY(warning);

    QSvgRenderer svg(registerMapSvg(map, 900, "plant.prj"));
    QVERIFY(svg.isValid());
    QCOMPARE(svg.viewBoxF().width(), 900.0);
}

void TstPointReport::emptyProjectStillMakesAReport()
{
    const Project project;
    int pages = 0;
    QVERIFY(pointListPdf(project, "new.prj", &pages).startsWith("%PDF-"));
    QCOMPARE(pages, 2);
    QVERIFY(pointListHtml(project, "new.prj").contains("<thead>"));
}

void TstPointReport::hostileTextsStayText()
{
    // Names from a vendor's interface file and a project's file name can hold markup and control
    // characters: the SVG stays valid XML, and the HTML runs nothing.
    Project project = generatedProject(3);
    project.projectList.setCell(PrjCol::NvName, 1, QStringLiteral("nvo\x01\x1b[31m\x7f<b>&"));
    project.projectList.setCell(PrjCol::NvName, 2, QStringLiteral("</text><script>alert(1)</script>"));
    project.projectList.setCell(PrjCol::Description, 3, QStringLiteral("tab\there\u0085"));
    const QString title = QStringLiteral("plant<img src=x onerror=alert(1)>\x02.prj");
    const QByteArray svg = registerMapSvg(buildRegisterMap(project), 900, title);

    // xmllint is the build machine's; on Windows the reader below is the check of the XML.
#ifndef Q_OS_WIN
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {"--noout", "-"});
    xmllint.write(svg);
    xmllint.closeWriteChannel();
    QVERIFY(xmllint.waitForFinished(60000));
    QVERIFY2(xmllint.exitCode() == 0, xmllint.readAllStandardError().constData());
#endif

    // The title reads back as given, its control character shown as U+FFFD.
    QXmlStreamReader reader(svg);
    QString readTitle;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("title"))
            readTitle = reader.readElementText();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(readTitle, QStringLiteral("plant<img src=x onerror=alert(1)>\uFFFD.prj"));

    const QString html = QString::fromUtf8(pointListHtml(project, title));
    QVERIFY(!html.contains("<img"));
    QVERIFY(!html.contains("<script"));
    QVERIFY(html.contains("&lt;/text&gt;&lt;script&gt;"));
    for (const QChar c : html)
        QVERIFY2(c.unicode() >= 0x20 || c == QLatin1Char('\n'), qPrintable(QString::number(c.unicode(), 16)));
    QVERIFY(!html.contains(QChar(0x85)));
}

QTEST_MAIN(TstPointReport)
#include "tst_point_report.moc"
