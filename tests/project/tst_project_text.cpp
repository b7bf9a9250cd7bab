/*
 * Checks the byte and text layer of the project files. ProjectText decodes bytes by their
 * byte-order mark (UTF-8, or UTF-16 in either order), or as windows-1252 without one, and splits
 * lines on CR LF, LF or a lone CR. It encodes to windows-1252 when every character fits, and
 * otherwise to UTF-8 with a mark. TableText writes a ProjectTable one cell per line, row by row,
 * reads it back, and writes a semicolon-separated export. Its byte writers, chunked writers and
 * Latin-1 reader are each checked against ProjectText applied to the plain string path.
 * Windows1252 is compared with the system's own converter.
 */
#include "model/project.h"
#include "project/table_file.h"
#include "project/text_codec.h"
#include "model/windows_1252.h"

#include <QStringDecoder>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <algorithm>

namespace {
QByteArray utf16(const QString &text, bool littleEndian)
{
    // The two-byte mark comes first, then each UTF-16 code unit in the chosen order. 'Ж' (U+0416),
    // for example, becomes bytes 0x16 0x04 when little-endian.
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        // Works per QChar, so a character beyond the basic plane would go out as its two surrogate
        // units.
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes.append(littleEndian ? lo : hi);
        bytes.append(littleEndian ? hi : lo);
    }
    return bytes;
}

// A Project list with its captions and one data row.
ProjectTable projectListWithRow(const QStringList &cells)
{
    Project p;
    QStringList row = cells;
    // Pads with empty cells up to PrjCol::Count so setRow receives a full row. Row 0 keeps the
    // captions of a new Project.
    while (row.size() < PrjCol::Count)
        row.append(QString());
    p.projectList.setRow(1, row);
    return p.projectList;
}
} // namespace

class TstProjectText : public QObject
{
    Q_OBJECT
private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain ASCII") << QByteArray("Boiler\r\n") << QString("Boiler\r\n");
        QTest::newRow("windows-1252 without a mark") << QByteArray("K\xFChl \x80 \x84\x93") << QString("Kühl € „“");
        QTest::newRow("windows-1252 unassigned byte kept") << QByteArray("a\x81"
                                                                         "b")
                                                           << QString("a\u0081b");
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF"
                                                  "K\xC3\xBChl \xD0\x96 \xE6\xBC\xA2")
                                    << QString("Kühl Ж 漢");
        QTest::newRow("UTF-8 mark only") << QByteArray("\xEF\xBB\xBF") << QString();
        QTest::newRow("UTF-16 LE mark") << utf16("Ж;€\r\n漢", true) << QString("Ж;€\r\n漢");
        QTest::newRow("UTF-16 BE mark") << utf16("Ж;€\r\n漢", false) << QString("Ж;€\r\n漢");
        // Only one leading mark is dropped; a second one stays in the text as U+FEFF.
        QTest::newRow("second mark is text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                           "a")
                                             << QString(QChar(0xFEFF)) + "a";
        QTest::newRow("empty file") << QByteArray() << QString();
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QString decoded;
        // An empty optional means success, with the decoded text in the out parameter.
        const std::optional<Error> error = ProjectText::decode(bytes, decoded);
        QVERIFY2(!error, error ? qPrintable(error->text()) : "");
        QCOMPARE(decoded, text);
    }

    void decodeRejectsMalformedText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("bad UTF-8 on line 3") << QByteArray("\xEF\xBB\xBF"
                                                           "a\r\nb\r\nc\xFF\r\nd")
                                             << QString("line 3: not valid UTF-8 text");
        QTest::newRow("UTF-8 cut inside a character") << QByteArray("\xEF\xBB\xBF"
                                                                    "a\xD0")
                                                      << QString("line 1: not valid UTF-8 text");
        QTest::newRow("UTF-16 with an odd byte") << QByteArray("\xFF\xFE"
                                                               "a\0b",
                                                               5)
                                                 << QString("UTF-16 text ends in the middle of a character");
    }
    void decodeRejectsMalformedText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QString decoded;
        const std::optional<Error> fault = ProjectText::decode(bytes, decoded);
        QVERIFY(fault);
        QCOMPARE(fault->text(), error);
    }

    void encode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ASCII") << QString("a;b\r\n") << QByteArray("a;b\r\n");
        QTest::newRow("fits windows-1252") << QString("Ü€ „x“") << QByteArray("\xDC\x80 \x84x\x93");
        QTest::newRow("unassigned position round-trips") << QString("\u0081") << QByteArray("\x81");
        // Once any character does not fit, the whole text goes out as UTF-8, so the Ü that fits
        // alone becomes two bytes.
        QTest::newRow("Cyrillic needs UTF-8") << QString("Ü Ж") << QByteArray("\xEF\xBB\xBF\xC3\x9C \xD0\x96");
        QTest::newRow("CJK needs UTF-8") << QString("漢") << QByteArray("\xEF\xBB\xBF\xE6\xBC\xA2");
        // Characters without an exact byte are never replaced by a similar-looking one that fits.
        QTest::newRow("no best-fit letter") << QString("Ā") << QByteArray("\xEF\xBB\xBF\xC4\x80");
        QTest::newRow("no best-fit full-width letter") << QString("Ａ") << QByteArray("\xEF\xBB\xBF\xEF\xBC\xA1");
        // U+0080 is no character of windows-1252: its byte 0x80 is the euro sign.
        QTest::newRow("C1 control without a byte") << QString("\u0080") << QByteArray("\xEF\xBB\xBF\xC2\x80");
    }
    void encode()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(ProjectText::encode(text), bytes);
        QString back;
        // Each expected byte sequence must also decode back to the original text, so encode and
        // decode stay inverse.
        QVERIFY(!ProjectText::decode(bytes, back));
        QCOMPARE(back, text);
    }

    // Every byte, as the published code page and the system's own converter read it (Windows' or ICU's,
    // where there is one); every byte read back to itself.
    void everyByteOfWindows1252()
    {
        // From the code page's published table: 0x80..0x9F; the undefined five as Windows reads them.
        const char16_t published[32] = {
            0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
        };
        // All 256 byte values in order, so decoded[b] is the character for byte b. Outside
        // 0x80..0x9F, each byte must map to the code point of the same number.
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString decoded = Windows1252::decode(all);
        QCOMPARE(decoded.size(), 256);
        for (int b = 0; b < 256; ++b) {
            const char16_t expected = b >= 0x80 && b < 0xA0 ? published[b - 0x80] : char16_t(b);
            QVERIFY2(decoded[b].unicode() == expected,
                     qPrintable(QStringLiteral("byte %1 read as U+%2").arg(b, 2, 16).arg(decoded[b].unicode(), 4, 16)));
            QCOMPARE(Windows1252::character(uchar(b)), expected);
        }
        // Encoding all 256 characters must give back every byte, so every decoded character, the
        // unassigned ones included, has a byte.
        QCOMPARE(Windows1252::encode(decoded), std::optional<QByteArray>(all));
        QString text;
        QVERIFY(!ProjectText::decode(all, text));
        QCOMPARE(text, decoded);
        // Every character fits the code page, so ProjectText writes the bytes unchanged with no
        // UTF-8 mark.
        QCOMPARE(ProjectText::encode(decoded), all);

        QString system;
#ifdef Q_OS_WIN
        std::wstring wide(256, L'\0');
        // Conversion flags of 0 do not fail on unassigned bytes. The return value counts the wide
        // characters written, so 256 means one per byte.
        QCOMPARE(MultiByteToWideChar(1252, 0, all.constData(), 256, wide.data(), 256), 256);
        system = QString::fromStdWString(wide);
#else
        QStringDecoder icu("windows-1252");
        // Without a windows-1252 codec in this Qt, the comparison is skipped instead of failed.
        if (!icu.isValid())
            QSKIP("This Qt has no windows-1252 of its own to compare with");
        system = icu.decode(all);
#endif
        QCOMPARE(decoded, system);
    }

    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << QString("a\r\nb\r\n") << QStringList {"a", "b"};
        QTest::newRow("LF and lone CR") << QString("a\nb\rc") << QStringList {"a", "b", "c"};
        // A break ends the line before it, so a final break adds no empty line. Blank lines
        // between and at the start are kept, giving four lines here.
        QTest::newRow("empty lines kept") << QString("\r\n\r\nx\r\n\r\n") << QStringList {"", "", "x", ""};
        QTest::newRow("last line without break") << QString("a\r\nb") << QStringList {"a", "b"};
        QTest::newRow("nothing") << QString() << QStringList {};
    }
    void splitLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(ProjectText::splitLines(text), lines);
    }

    void newProjectLineCounts()
    {
        Project p;
        const QString dev = TableText::write(p.deviceList);
        const QString nv = TableText::write(p.nvList);
        const QString prj = TableText::write(p.projectList);
        // Each new table holds its caption row and one empty row, one cell per line: 2×8 device
        // columns, 2×13 NV columns and 2×20 project columns.
        QCOMPARE(dev.count("\r\n"), 16);
        QCOMPARE(nv.count("\r\n"), 26);
        QCOMPARE(prj.count("\r\n"), 40);
        for (const QString &t : {dev, nv, prj}) {
            QVERIFY(t.endsWith("\r\n"));
            // Every LF and every CR must belong to a CR LF pair.
            QCOMPARE(t.count('\n'), t.count("\r\n"));
            QCOMPARE(t.count('\r'), t.count("\r\n"));
        }
        // The first caption of the device list is empty, so the text starts with a bare line end.
        QVERIFY(dev.startsWith("\r\nDevice Name\r\nProgram ID\r\n"));

        const QStringList exportLines = TableText::writeExport(p.projectList).split("\r\n");
        QCOMPARE(exportLines.size(), 3); // header, the empty row, and nothing after the last CR LF
        // The export is one line per row with cells joined by ';', so the empty row of 20 cells
        // gives 19 separators.
        QCOMPARE(exportLines.at(1), QString(19, ';'));
        QCOMPARE(exportLines.at(2), QString());
        QVERIFY(exportLines.at(0).startsWith(";Device Name;NV Name;Idx;"));
    }

    void cellOrderIsRowByRow()
    {
        // Three columns; the cells go row 0 first, then row 1, one per line, and an empty cell is
        // an empty line.
        ProjectTable t(3);
        t.setRow(0, {"h0", "h1", "h2"});
        t.setRow(1, {"a", "", "c"});
        QCOMPARE(TableText::write(t), QString("h0\r\nh1\r\nh2\r\na\r\n\r\nc\r\n"));
    }

    void lineBreakInCellBecomesBlank()
    {
        ProjectTable t(3);
        t.setRow(1, {"x", "two\r\nlines", "y\n"});
        const QString text = TableText::write(t);
        // Each CR and LF becomes one blank, so "two\r\nlines" gets two blanks and "y\n" one. The
        // unset caption row gives three empty lines.
        QCOMPARE(text, QString("\r\n\r\n\r\nx\r\ntwo  lines\r\ny \r\n"));

        ProjectTable back(3);
        TableText::read(text, back);
        // Six lines give two full rows of three: the empty caption row and the data row.
        QCOMPARE(back.rowCount(), 2);
        QCOMPARE(back.row(1), (QStringList {"x", "two  lines", "y "}));
    }

    // Read takes the lines apart itself: every line break splitLines knows, empty cells, a last line
    // without a break.
    void readSplitsLinesAsSplitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF") << QString("h0\r\nh1\r\nh2\r\nRAW\r\n\r\nRAW\r\nx\r\nRAW\r\n\r\n");
        // splitLines gives ten lines here (h0, h1, h2, RAW, "", RAW, x, RAW, "", surplus). That
        // makes three full rows, and "surplus" is dropped.
        QTest::newRow("LF, lone CR, no break at the end") << QString("h0\nh1\rh2\nRAW\r\rRAW\r\nx\nRAW\n\nsurplus");
        QTest::newRow("blank lines at the start") << QString("\r\n\n\rRAW\rRAW\nRAW\r\nRAW");
    }
    void readSplitsLinesAsSplitLines()
    {
        QFETCH(QString, text);
        const QStringList lines = ProjectText::splitLines(text);
        ProjectTable t(3);
        TableText::read(text, t);
        // Lines are grouped into full rows and leftovers dropped, but the table never has fewer
        // than two rows.
        QCOMPARE(t.rowCount(), int(qMax<qsizetype>(2, lines.size() / 3)));
        for (qsizetype i = 0; i < lines.size() / 3 * 3; ++i)
            QCOMPARE(t.cell(int(i % 3), int(i / 3)), lines.at(i));
    }

    // The bytes made directly are the bytes of the text encoded: 8-bit where windows-1252 and
    // Latin-1 agree, the code page's own bytes for 0x80..0x9F, UTF-8 with a mark beyond it.
    void bytesAreTheEncodedText_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::newRow("ASCII") << QString("nvoTemp");
        QTest::newRow("accented letters") << QString("Störmeldung Außenluft ×½");
        QTest::newRow("line breaks and separators") << QString("two\r\nlines;\"quoted\"\rend\n");
        QTest::newRow("euro sign (0x80 in windows-1252)") << QString("Preis 5 €");
        QTest::newRow("beyond windows-1252") << QString("Ω Ventil");
        QTest::newRow("empty") << QString();
    }
    void bytesAreTheEncodedText()
    {
        QFETCH(QString, cell);
        Project p;
        // Four rows: the captions and three data rows, with "x;y" forcing quoting in the export.
        p.projectList.setRowCount(4);
        p.projectList.setCell(PrjCol::DeviceName, 1, "Dev");
        p.projectList.setCell(PrjCol::Description, 2, cell);
        p.projectList.setCell(PrjCol::NvName, 3, "x;y");
        // For each cell, including those that push the text to UTF-8, the byte writers must equal
        // encoding the string writers' output.
        QCOMPARE(TableText::writeBytes(p.projectList), ProjectText::encode(TableText::write(p.projectList)));
        QCOMPARE(TableText::writeExportBytes(p.projectList),
                 ProjectText::encode(TableText::writeExport(p.projectList)));
    }

    // A large table goes out in pieces of whole rows that make exactly the encoded text; a table with
    // a character beyond the one-byte range goes whole, since its encoding depends on every character.
    void piecesMakeTheEncodedText_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("onePiece");
        QTest::newRow("ASCII") << QString("nvoTemp") << false;
        QTest::newRow("line breaks and separators") << QString("two\r\nlines;\"quoted\"\rend\n") << false;
        QTest::newRow("euro sign (0x80 in windows-1252)") << QString("Preis 5 €") << true;
        QTest::newRow("beyond windows-1252") << QString("Ω Ventil") << true;
    }
    void piecesMakeTheEncodedText()
    {
        QFETCH(QString, cell);
        QFETCH(bool, onePiece);
        Project p;
        // The description is set halfway down and in the last row. The character thus first
        // appears after many rows that alone would fit in one byte each.
        const int rows = 20000; // a few megabytes: several pieces
        p.projectList.setRowCount(rows);
        for (int r = 1; r < rows; ++r) {
            p.projectList.setCell(PrjCol::DeviceName, r, QString("Dev%1").arg(r % 7));
            p.projectList.setCell(PrjCol::NvName, r, QString("nvo%1").arg(r));
        }
        p.projectList.setCell(PrjCol::Description, rows / 2, cell);
        p.projectList.setCell(PrjCol::Description, rows - 1, cell);

        // Runs one chunked writer and collects its pieces. Each view is copied because a view does
        // not own its bytes.
        const auto pieces = [&](void (*write)(const ProjectTable &, const TableText::ChunkSink &)) {
            QList<QByteArray> out;
            write(p.projectList, [&out](QByteArrayView piece) { out << piece.toByteArray(); });
            return out;
        };
        const QList<QByteArray> table = pieces(TableText::writeChunks);
        const QList<QByteArray> exported = pieces(TableText::writeExportChunks);
        // Joined in order, the pieces must equal the encoded text of the string writer.
        QCOMPARE(table.join(), ProjectText::encode(TableText::write(p.projectList)));
        QCOMPARE(exported.join(), ProjectText::encode(TableText::writeExport(p.projectList)));
        // The euro sign fits windows-1252 but lies above U+00FF, so it also forces a single piece.
        if (onePiece) {
            QCOMPARE(table.size(), 1);
            QCOMPARE(exported.size(), 1);
        } else {
            QVERIFY(table.size() > 1);
            QVERIFY(exported.size() > 1);
            for (const QByteArray &piece : table + exported)
                QVERIFY(piece.endsWith("\r\n"));
        }
    }

    // Reading 8-bit bytes directly gives the table that reading their decoded text gives: every kind
    // of line break, accented letters, a last line without a break, lines left over.
    void latin1BytesReadAsTheirText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray crlf;
        for (int i = 0; i < 2 * 13; ++i)
            crlf += "c" + QByteArray::number(i % 5) + (i % 7 == 3 ? " St\xF6rung \xD7\xBD" : "") + "\r\n";
        QTest::newRow("CR LF, accented letters") << crlf;
        QByteArray mixed = crlf;
        // The accented lines end differently, so only the plain "c1" and "c2" lines change their
        // breaks.
        mixed.replace("c1\r\n", "c1\n").replace("c2\r\n", "c2\r");
        QTest::newRow("LF and lone CR") << mixed;
        // Two extra lines beyond full rows must be dropped the same way by both readers.
        QTest::newRow("last line without a break, lines left over") << (crlf + crlf + "x\r\ny");
        // Sixty empty lines make four rows of 13, with eight lines left over.
        QTest::newRow("empty lines only") << QByteArray(60, '\n');
        QTest::newRow("header only") << crlf.left(crlf.indexOf("c2\r\n"));
        QTest::newRow("empty") << QByteArray();
    }
    void latin1BytesReadAsTheirText()
    {
        QFETCH(QByteArray, bytes);
        QString text;
        QVERIFY(!ProjectText::decode(bytes, text));
        Project fromText, fromBytes;
        TableText::read(text, fromText.nvList);
        TableText::readLatin1(bytes, fromBytes.nvList);
        // Compares the row count and every row, so both readers must group and drop lines
        // identically.
        QCOMPARE(fromBytes.nvList.rowCount(), fromText.nvList.rowCount());
        for (int r = 0; r < fromText.nvList.rowCount(); ++r)
            QCOMPARE(fromBytes.nvList.row(r), fromText.nvList.row(r));
    }

    // Every text read stays as it was written, across both lists read one after the other: numbers
    // with a leading zero, a sign or more digits than five, repeated texts in and across columns.
    void cellsKeepTheirTexts()
    {
        const QStringList texts {"0",  "7",   "007", "65535", "65536", "99999", "123456", "-1",    "1.5",    "Pump",
                                 "+3", "12a", "7",   "Pump",  "0",     "65536", "Fan",    "Valve", "Heater", "Pump"};
        QByteArray bytes;
        const int columns = Project().nvList.columnCount();
        for (int c = 0; c < columns; ++c) // the header
            bytes += "h" + QByteArray::number(c) + "\r\n";
        for (int i = 0; i < 40 * columns; ++i)
            bytes += texts.at((i * 7 + i / columns) % texts.size()).toLatin1() + "\r\n";
        Project first, second;
        TableText::readLatin1(bytes, first.nvList);
        TableText::readLatin1(bytes, second.nvList);
        for (const Project *project : {&first, &second}) {
            // The caption row plus 40 data rows.
            QCOMPARE(project->nvList.rowCount(), 41);
            for (int r = 1; r < project->nvList.rowCount(); ++r) {
                for (int c = 0; c < columns; ++c) {
                    const int i = (r - 1) * columns + c;
                    // Number-like texts such as "007", "+3" or "65536" must come back exactly as
                    // written, not as numbers.
                    QCOMPARE(project->nvList.cell(c, r), texts.at((i * 7 + i / columns) % texts.size()));
                }
            }
        }
    }

    void readRowCountFromLines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("headerFromFile");
        QTest::newRow("40 lines") << 40 << 2 << true;
        QTest::newRow("41 lines, the last ignored") << 41 << 2 << true;
        QTest::newRow("99 lines") << 99 << 4 << true;
        // The project list has 20 columns, so 100 lines make five full rows and 99 lines make
        // four, the last 19 lines dropped.
        QTest::newRow("100 lines") << 100 << 5 << true;
        QTest::newRow("header only") << 20 << 2 << true;
        QTest::newRow("header and part of a row") << 39 << 2 << true;
        // Fewer than 20 lines cannot fill the caption row, so the built-in captions stay.
        QTest::newRow("part of the header") << 19 << 2 << false;
        QTest::newRow("empty file") << 0 << 2 << false;
    }
    void readRowCountFromLines()
    {
        QFETCH(int, lines);
        QFETCH(int, rows);
        QFETCH(bool, headerFromFile);
        QString text;
        for (int i = 0; i < lines; ++i)
            text += QString("L%1\r\n").arg(i);

        Project p;
        // Starting from seven rows with old cells shows that read replaces the table instead of
        // merging into it.
        p.projectList.setRowCount(7);
        p.projectList.setCell(1, 1, "old");
        p.projectList.setCell(1, 6, "old");
        TableText::read(text, p.projectList);

        QCOMPARE(p.projectList.rowCount(), rows);
        // The device name is column 1 of the caption row, so a file caption row reads it from line
        // L1.
        QCOMPARE(p.projectList.cell(PrjCol::DeviceName, 0), headerFromFile ? QString("L1") : QString("Device Name"));
        if (lines >= 2 * PrjCol::Count) {
            QCOMPARE(p.projectList.cell(0, 1), QString("L20"));
            // The last cell of the last full row is line rows*20-1; with 99 lines that is L79.
            QCOMPARE(p.projectList.cell(19, rows - 1), QString("L%1").arg(rows * 20 - 1));
        } else {
            // With fewer than two full rows, the data rows come out empty and the old cells are
            // gone.
            QVERIFY(p.projectList.isEmpty());
        }
    }

    void exportQuoting_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("exported");
        QTest::newRow("plain") << QString("Temp 1") << QString("Temp 1");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks only") << QString("   ") << QString("   ");
        // A cell holding ';' or '"' is wrapped in double quotes, with each inner quote doubled.
        // Commas and blanks are left alone.
        QTest::newRow("semicolon") << QString("a;b") << QString("\"a;b\"");
        QTest::newRow("double quote") << QString("say \"hi\"") << QString("\"say \"\"hi\"\"\"");
        QTest::newRow("both") << QString("\";\"") << QString("\"\"\";\"\"\"");
        QTest::newRow("comma is not special") << QString("1,5") << QString("1,5");
        // Line breaks become blanks, one per character, before any quoting is decided.
        QTest::newRow("line break becomes blank") << QString("a\r\nb") << QString("a  b");
    }
    void exportQuoting()
    {
        QFETCH(QString, cell);
        QFETCH(QString, exported);
        const ProjectTable t = projectListWithRow({"!", "Dev", "nvo"});
        ProjectTable withCell = t;
        // The cell goes into both the first and the last export column. Quoting is thus checked
        // with a separator only after it and only before it.
        withCell.setCell(PrjCol::Description, 1, cell);
        withCell.setCell(PrjCol::Mark, 1, cell);
        const QStringList lines = TableText::writeExport(withCell).split("\r\n");
        QCOMPARE(lines.size(), 3);
        // Twenty fields: the cell, Dev, nvo, 16 empty cells and the cell again, hence 17
        // separators after "nvo".
        QCOMPARE(lines.at(1), exported + ";Dev;nvo" + QString(17, ';') + exported);
    }
};

QTEST_GUILESS_MAIN(TstProjectText)
#include "tst_project_text.moc"
