#include "table_file.h"

#include "model/project_table.h"
#include "text_codec.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <type_traits>

namespace {
const QLatin1String kCrLf("\r\n");

QString exportCell(const QString &cell)
{
    const QString text = ProjectText::oneLine(cell);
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
        for (const QString &cell : table.row(r))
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
        for (const QString &cell : table.row(r))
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
        for (const QString &cell : table.row(r)) {
            text += ProjectText::oneLine(cell);
            text += kCrLf;
        }
    }
    return text;
}

QString CellPool::get(QStringView text)
{
    if (text.isEmpty())
        return QString();
    if (isShortNumber(text))
        return number(text);
    return lookUp(text);
}

QString CellPool::lookUp(QStringView text)
{
    const auto found = m_texts.find(text);
    if (found != m_texts.end())
        return *found;
    return *m_texts.insert(text.toString()).first;
}

QString CellPool::number(QStringView text)
{
    Q_ASSERT(isShortNumber(text));
    int value = 0;
    for (QChar c : text)
        value = value * 10 + (c.unicode() - '0');
    if (value >= kNumbers)
        return lookUp(text);
    if (m_numbers.isEmpty())
        m_numbers.resize(kNumbers);
    QString &slot = m_numbers[value];
    if (slot.isNull())
        slot = text.toString();
    return slot;
}

void read(const QString &text, ProjectTable &table)
{
    CellPool pool;
    read(text, table, pool);
}

namespace {
// Fills table from the lines of chars (QChar or 8-bit Latin-1 bytes) as ProjectText::splitLines finds
// them, taken one at a time: the text is walked twice (to count the lines, then to fill the cells)
// rather than copied into a list of lines.
template<typename Char> void readLines(const Char *chars, qsizetype n, ProjectTable &table, TableText::CellPool &pool)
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

    // Cells repeat: a device name, a format or a mark runs down a column, a few texts (an access, a
    // type) alternate in it, numbers (an index, an address) come back in other rows and lists. Each
    // is shared, with as little searching as it takes: the column's last few texts are compared
    // first, a short number is looked up by its value, and only the rest goes through the pool.
    constexpr int kRecent = 8;
    QList<std::array<QString, kRecent>> recent(columns);
    QList<int> recentNext(columns, 0);
    const auto share = [&](qsizetype col, QStringView text) {
        if (text.isEmpty())
            return QString();
        std::array<QString, kRecent> &last = recent[col];
        for (const QString &candidate : last)
            if (candidate.size() == text.size() && candidate == text)
                return candidate;
        QString shared = isShortNumber(text) ? pool.number(text) : pool.get(text);
        last[recentNext[col]] = shared;
        recentNext[col] = (recentNext.at(col) + 1) % kRecent;
        return shared;
    };
    QList<QStringList> made;
    made.reserve(qMax<qsizetype>(rows, 2));
    QStringList cells;
    cells.reserve(columns);
    QString latin1; // one line of 8-bit text as characters, its room kept from line to line
    forEachLine([&](const Char *line, qsizetype length) {
        if (made.size() >= rows)
            return false;
        const qsizetype col = cells.size();
        if constexpr (std::is_same_v<Char, QChar>) {
            const QStringView text(line, length);
            cells.append(share(col, text));
        } else {
            latin1.resize(length);
            QChar *out = latin1.data();
            for (qsizetype i = 0; i < length; ++i)
                out[i] = QChar(uchar(line[i]));
            cells.append(share(col, latin1));
        }
        if (cells.size() == columns) {
            made.append(std::move(cells));
            cells = QStringList();
            cells.reserve(columns);
        }
        return true;
    });
    if (made.isEmpty()) {
        // No whole row: the table keeps its first row and gets one blank data row.
        table.setRowCount(2);
        table.clearRow(1);
        return;
    }
    while (made.size() < 2) {
        QStringList blank;
        blank.reserve(columns);
        for (int c = 0; c < columns; ++c)
            blank.append(QString());
        made.append(std::move(blank));
    }
    table.assignRows(std::move(made));
}
} // namespace

void read(const QString &text, ProjectTable &table, CellPool &pool)
{
    readLines(text.constData(), text.size(), table, pool);
}

void readLatin1(QByteArrayView bytes, ProjectTable &table, CellPool &pool)
{
    readLines(bytes.constData(), bytes.size(), table, pool);
}

QString writeExport(const ProjectTable &table)
{
    QString text;
    text.reserve(textSize(table, 1) + 2 * table.rowCount()); // quoted cells may still need more
    for (int r = 0; r < table.rowCount(); ++r) {
        const QStringList &row = table.row(r);
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                text += QLatin1Char(';');
            text += exportCell(row.at(c));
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
        line(bytes, table.row(r));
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
    chunked(table, sink, [](QByteArray &bytes, const QStringList &row) {
        for (const QString &cell : row) {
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
    chunked(table, sink, [](QByteArray &bytes, const QStringList &row) {
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                bytes += ';';
            const QString &cell = row.at(c);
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
