#include "table_file.h"

#include "model/project_table.h"
#include "text_codec.h"

#include <QStringList>

namespace {
const QLatin1String kCrLf("\r\n");

QString exportCell(const QString &cell)
{
    const QString text = ProjectText::OneLine(cell);
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Characters of the table's cells plus room per cell: the text is made once at its full size
// instead of growing (and being copied) a few dozen times on its way to many megabytes.
qsizetype textSize(const TProjectTable &table, qsizetype perCell)
{
    qsizetype size = 0;
    for (int r = 0; r < table.RowCount(); ++r)
        for (const QString &cell : table.Row(r))
            size += cell.size() + perCell;
    return size;
}
} // namespace

namespace TableText {

QString Write(const TProjectTable &table)
{
    QString text;
    text.reserve(textSize(table, 2));
    for (int r = 0; r < table.RowCount(); ++r) {
        for (const QString &cell : table.Row(r)) {
            text += ProjectText::OneLine(cell);
            text += kCrLf;
        }
    }
    return text;
}

QString TCellPool::Get(QStringView text)
{
    if (text.isEmpty())
        return QString();
    const auto found = m_texts.find(text);
    if (found != m_texts.end())
        return *found;
    return *m_texts.insert(text.toString()).first;
}

void Read(const QString &text, TProjectTable &table)
{
    TCellPool pool;
    Read(text, table, pool);
}

void Read(const QString &text, TProjectTable &table, TCellPool &pool)
{
    // The lines as ProjectText::SplitLines finds them, taken one at a time: the text is walked twice
    // (to count the lines, then to fill the cells) rather than copied into a list of lines.
    const auto forEachLine = [&text](auto &&take) {
        const qsizetype n = text.size();
        const QChar *chars = text.constData();
        qsizetype start = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = chars[i];
            if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
                continue;
            if (!take(QStringView(chars + start, i - start)))
                return;
            if (c == QLatin1Char('\r') && i + 1 < n && chars[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        if (start < n)
            take(QStringView(chars + start, n - start));
    };
    qsizetype lineCount = 0;
    forEachLine([&lineCount](QStringView) {
        ++lineCount;
        return true;
    });
    const int columns = table.ColCount();
    const qsizetype rows = lineCount / columns;

    table.SetRowCount(int(qMax<qsizetype>(rows, 2)));
    QStringList cells;
    cells.reserve(columns);
    qsizetype row = 0;
    forEachLine([&](QStringView line) {
        if (row >= rows)
            return false;
        cells.append(pool.Get(line));
        if (cells.size() == columns) {
            table.SetRow(int(row++), cells);
            cells.clear(); // the table shares the list: clearing detaches, the table keeps its copy
            cells.reserve(columns);
        }
        return true;
    });
    for (int r = int(qMax<qsizetype>(rows, 1)); r < table.RowCount(); ++r)
        table.ClearRow(r);
}

QString WriteExport(const TProjectTable &table)
{
    QString text;
    text.reserve(textSize(table, 1) + 2 * table.RowCount()); // quoted cells may still need more
    for (int r = 0; r < table.RowCount(); ++r) {
        const QStringList &row = table.Row(r);
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                text += QLatin1Char(';');
            text += exportCell(row.at(c));
        }
        text += kCrLf;
    }
    return text;
}

} // namespace TableText
