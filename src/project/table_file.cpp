#include "table_file.h"

#include "model/project_table.h"
#include "text_codec.h"

#include <QStringList>

#include <algorithm>
#include <type_traits>

namespace {
const QLatin1String kCrLf("\r\n");

// Appends text with each line break a blank (as ProjectText::oneLine).
void appendOneLine(QString &out, QStringView text)
{
    const qsizetype at = out.size();
    out.append(text);
    for (QChar *c = out.data() + at, *end = out.data() + out.size(); c < end; ++c)
        if (*c == QLatin1Char('\r') || *c == QLatin1Char('\n'))
            *c = QLatin1Char(' ');
}

QString exportCell(QStringView cell)
{
    QString text;
    appendOneLine(text, cell);
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Characters of the table's cells plus room per cell: the text is made once at its full size
// instead of growing (and being copied) a few dozen times on its way to many megabytes.
qsizetype textSize(const ProjectTable &table, qsizetype perCell)
{
    qsizetype size = 0;
    for (int r = 0; r < table.rowCount(); ++r)
        for (const QStringView cell : table.tableRow(r))
            size += cell.size() + perCell;
    return size;
}
// A character that windows-1252 and Latin-1 both write as the byte of its code.
bool oneByte(QChar c)
{
    return c.unicode() < 0x80 || (c.unicode() >= 0xA0 && c.unicode() <= 0xFF);
}

bool allOneByte(const ProjectTable &table)
{
    for (int r = 0; r < table.rowCount(); ++r)
        for (const QStringView cell : table.tableRow(r))
            if (!std::all_of(cell.cbegin(), cell.cend(), oneByte))
                return false;
    return true;
}

// Appends text as bytes, each line break a blank (as ProjectText::oneLine); every character one byte.
void appendOneLine(QByteArray &bytes, QStringView text)
{
    const qsizetype at = bytes.size();
    bytes.resize(at + text.size());
    char *out = bytes.data() + at;
    for (const QChar c : text)
        *out++ = c == QLatin1Char('\r') || c == QLatin1Char('\n') ? ' ' : char(c.unicode());
}
} // namespace

namespace TableText {

QString write(const ProjectTable &table)
{
    QString text;
    text.reserve(textSize(table, 2));
    for (int r = 0; r < table.rowCount(); ++r) {
        for (const QStringView cell : table.tableRow(r)) {
            appendOneLine(text, cell);
            text += kCrLf;
        }
    }
    return text;
}

namespace {
// Fills table from the lines of chars (QChar or 8-bit Latin-1 bytes) as ProjectText::splitLines finds
// them, taken one at a time: the text is walked twice (to count the lines, then to fill the cells)
// rather than copied into a list of lines.
template<typename Char> void readLines(const Char *chars, qsizetype n, ProjectTable &table)
{
    const auto forEachLine = [chars, n](auto &&take) {
        qsizetype start = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const Char c = chars[i];
            if (c != Char('\r') && c != Char('\n'))
                continue;
            if (!take(chars + start, i - start))
                return;
            if (c == Char('\r') && i + 1 < n && chars[i + 1] == Char('\n'))
                ++i;
            start = i + 1;
        }
        if (start < n)
            take(chars + start, n - start);
    };
    qsizetype lineCount = 0;
    forEachLine([&lineCount](const Char *, qsizetype) {
        ++lineCount;
        return true;
    });
    const int columns = table.columnCount();
    const qsizetype rows = lineCount / columns;

    // Each row is made in its final form, its cells' texts in one block.
    QList<TableRow> made;
    made.reserve(qMax<qsizetype>(rows, 2));
    TableRow::Builder row(columns);
    forEachLine([&](const Char *line, qsizetype length) {
        if (made.size() >= rows)
            return false;
        if constexpr (std::is_same_v<Char, QChar>)
            row.append(QStringView(line, length));
        else
            row.appendLatin1(line, length);
        if (row.size() == columns)
            made.append(row.take());
        return true;
    });
    if (made.isEmpty()) {
        // No whole row: the table keeps its first row and gets one blank data row.
        table.setRowCount(2);
        table.clearRow(1);
        return;
    }
    while (made.size() < 2)
        made.append(TableRow::blank(columns));
    table.assignRows(std::move(made));
}
} // namespace

void read(const QString &text, ProjectTable &table)
{
    readLines(text.constData(), text.size(), table);
}

void readLatin1(QByteArrayView bytes, ProjectTable &table)
{
    readLines(bytes.constData(), bytes.size(), table);
}

QString writeExport(const ProjectTable &table)
{
    QString text;
    text.reserve(textSize(table, 1) + 2 * table.rowCount()); // quoted cells may still need more
    for (int r = 0; r < table.rowCount(); ++r) {
        bool first = true;
        for (const QStringView cell : table.tableRow(r)) {
            if (!first)
                text += QLatin1Char(';');
            first = false;
            text += exportCell(cell);
        }
        text += kCrLf;
    }
    return text;
}

namespace {
// Bytes gathered up to about this size go to the sink at once: a large table never stands whole in memory.
constexpr qsizetype kChunkBytes = 256 * 1024;

// Calls line(bytes, row) for every row, handing the gathered bytes to sink every kChunkBytes or so.
template<typename Line> void chunked(const ProjectTable &table, const ChunkSink &sink, Line &&line)
{
    QByteArray bytes;
    bytes.reserve(kChunkBytes + 4096);
    for (int r = 0; r < table.rowCount(); ++r) {
        line(bytes, table.tableRow(r));
        if (bytes.size() >= kChunkBytes) {
            sink(bytes);
            bytes.resize(0); // keeps the capacity
        }
    }
    if (!bytes.isEmpty())
        sink(bytes);
}

QByteArray gathered(const ProjectTable &table, qsizetype perCell,
                    void (*write)(const ProjectTable &, const ChunkSink &))
{
    QByteArray bytes;
    bytes.reserve(textSize(table, perCell) + 2 * table.rowCount());
    write(table, [&bytes](QByteArrayView chunk) { bytes.append(chunk); });
    return bytes;
}
} // namespace

void writeChunks(const ProjectTable &table, const ChunkSink &sink)
{
    if (!allOneByte(table)) {
        sink(ProjectText::encode(write(table)));
        return;
    }
    chunked(table, sink, [](QByteArray &bytes, const TableRow &row) {
        for (const QStringView cell : row) {
            appendOneLine(bytes, cell);
            bytes += "\r\n";
        }
    });
}

void writeExportChunks(const ProjectTable &table, const ChunkSink &sink)
{
    if (!allOneByte(table)) {
        sink(ProjectText::encode(writeExport(table)));
        return;
    }
    chunked(table, sink, [](QByteArray &bytes, const TableRow &row) {
        bool first = true;
        for (const QStringView cell : row) {
            if (!first)
                bytes += ';';
            first = false;
            if (cell.contains(QLatin1Char(';')) || cell.contains(QLatin1Char('"')))
                appendOneLine(bytes, exportCell(cell));
            else
                appendOneLine(bytes, cell); // as exportCell: line breaks become blanks, nothing to quote
        }
        bytes += "\r\n";
    });
}

QByteArray writeBytes(const ProjectTable &table)
{
    return gathered(table, 2, writeChunks);
}

QByteArray writeExportBytes(const ProjectTable &table)
{
    return gathered(table, 1, writeExportChunks);
}

} // namespace TableText
