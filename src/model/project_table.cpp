#include "project_table.h"

#include <QtGlobal>

TProjectTable::TProjectTable(int columnCount)
    : m_columns(columnCount)
{
    m_rows = {emptyRow(), emptyRow()};
}

QStringList TProjectTable::emptyRow() const
{
    QStringList row;
    row.reserve(m_columns);
    for (int c = 0; c < m_columns; ++c)
        row.append(QString());
    return row;
}

void TProjectTable::SetRowCount(int n)
{
    Q_ASSERT(n >= 2);
    n = qMax(n, 2);
    if (n < RowCount())
        m_rows.resize(n);
    while (RowCount() < n)
        m_rows.append(emptyRow());
}

QString TProjectTable::Cell(int col, int row) const
{
    if (row < 0 || row >= RowCount() || col < 0 || col >= m_columns)
        return QString();
    return m_rows.at(row).at(col);
}

void TProjectTable::SetCell(int col, int row, const QString &text)
{
    Q_ASSERT(row >= 0 && row < RowCount() && col >= 0 && col < m_columns);
    m_rows[row][col] = text;
}

void TProjectTable::SetRow(int row, const QStringList &cells)
{
    Q_ASSERT(cells.size() == m_columns);
    m_rows[row] = cells;
}

bool TProjectTable::IsBlankRow(int row) const
{
    if (row < 0 || row >= RowCount())
        return true;
    for (const QString &cell : m_rows.at(row))
        for (const QChar c : cell)
            if (c.unicode() > 0x20)
                return false;
    return true;
}

int TProjectTable::RowForNewEntry()
{
    return IsEmpty() ? 1 : AppendRow();
}

int TProjectTable::AppendRow()
{
    m_rows.append(emptyRow());
    return RowCount() - 1;
}

void TProjectTable::ClearRow(int row)
{
    m_rows[row] = emptyRow();
}

void TProjectTable::ClearColumn(int col)
{
    for (QStringList &row : m_rows)
        row[col].clear();
}

void TProjectTable::DeleteRow(int row)
{
    Q_ASSERT(row >= 1 && row < RowCount());
    if (RowCount() <= 2)
        ClearRow(row);
    else
        m_rows.removeAt(row);
}

bool TProjectTable::MoveBlockUp(int top, int bottom)
{
    if (top <= 1 || bottom < top || bottom >= RowCount())
        return false;
    const QStringList kept = m_rows.at(top - 1);
    for (int r = top; r <= bottom; ++r)
        m_rows[r - 1] = m_rows.at(r);
    m_rows[bottom] = kept;
    return true;
}

bool TProjectTable::MoveBlockDown(int top, int bottom)
{
    if (bottom >= RowCount() - 1 || top < 1 || bottom < top)
        return false;
    const QStringList kept = m_rows.at(bottom + 1);
    for (int r = bottom; r >= top; --r)
        m_rows[r + 1] = m_rows.at(r);
    m_rows[top] = kept;
    return true;
}

QList<int> TProjectTable::FindRows(int col, const QString &text) const
{
    QList<int> found;
    for (int r = 1; r < RowCount(); ++r)
        if (m_rows.at(r).at(col) == text)
            found.append(r);
    return found;
}

int TProjectTable::DeleteRowsWhere(int col, const QString &text)
{
    int removed = 0;
    int r = 1;
    while (r < RowCount()) {
        if (m_rows.at(r).at(col) != text) {
            ++r;
            continue;
        }
        ClearRow(r);
        ++removed;
        if (RowCount() == 2)
            break;
        m_rows.removeAt(r);
    }
    return removed;
}

void TProjectTable::SetHeader(const QStringList &captions)
{
    for (int c = 0; c < m_columns && c < captions.size(); ++c)
        m_rows[0][c] = captions.at(c);
}
