#include "project_table.h"

#include "change_log.h"

#include <QtGlobal>

TProjectTable::TProjectTable(int columnCount)
    : m_columns(columnCount)
{
    m_rows = {emptyRow(), emptyRow()};
}

TProjectTable::TProjectTable(const TProjectTable &other)
    : m_columns(other.m_columns)
    , m_rows(other.m_rows)
{ }

TProjectTable::TProjectTable(TProjectTable &&other) noexcept
    : m_columns(other.m_columns)
    , m_rows(std::move(other.m_rows))
{ }

TProjectTable &TProjectTable::operator=(const TProjectTable &other)
{
    if (this != &other) {
        m_columns = other.m_columns;
        assignRows(QList<QStringList>(other.m_rows));
    }
    return *this;
}

TProjectTable &TProjectTable::operator=(TProjectTable &&other) noexcept
{
    if (this != &other) {
        m_columns = other.m_columns;
        assignRows(std::move(other.m_rows));
    }
    return *this;
}

void TProjectTable::assignRows(QList<QStringList> &&rows)
{
    if (m_recorder) {
        QList<int> numbers;
        for (int r = 0; r < RowCount(); ++r)
            numbers.append(r);
        m_recorder->RowsRemoved(m_tableId, numbers, m_rows);
        numbers.clear();
        for (int r = 0; r < rows.size(); ++r)
            numbers.append(r);
        m_recorder->RowsInserted(m_tableId, numbers, rows);
    }
    m_rows = std::move(rows);
}

void TProjectTable::SetRecorder(TChangeRecorder *recorder, int tableId)
{
    m_recorder = recorder;
    m_tableId = tableId;
}

void TProjectTable::recordReplaced(int row, const QStringList &newRow)
{
    if (m_recorder && m_rows.at(row) != newRow)
        m_recorder->RowReplaced(m_tableId, row, m_rows.at(row), newRow);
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
    if (n < RowCount()) {
        if (m_recorder) {
            QList<int> rows;
            for (int r = n; r < RowCount(); ++r)
                rows.append(r);
            m_recorder->RowsRemoved(m_tableId, rows, m_rows.mid(n));
        }
        m_rows.resize(n);
    }
    if (RowCount() < n && m_recorder) {
        QList<int> rows;
        for (int r = RowCount(); r < n; ++r)
            rows.append(r);
        m_recorder->RowsInserted(m_tableId, rows, QList<QStringList>(rows.size()));
    }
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
    QString &cell = m_rows[row][col];
    if (m_recorder) {
        if (cell == text)
            return;
        m_recorder->CellChanged(m_tableId, col, row, cell, text);
    }
    cell = text;
}

void TProjectTable::SetRow(int row, const QStringList &cells)
{
    Q_ASSERT(cells.size() == m_columns);
    recordReplaced(row, cells);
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
    if (m_recorder)
        m_recorder->RowsInserted(m_tableId, {RowCount()}, {QStringList()});
    m_rows.append(emptyRow());
    return RowCount() - 1;
}

void TProjectTable::ClearRow(int row)
{
    const QStringList empty = emptyRow();
    recordReplaced(row, empty);
    m_rows[row] = empty;
}

void TProjectTable::ClearColumn(int col)
{
    for (int r = 0; r < RowCount(); ++r)
        SetCell(col, r, QString());
}

void TProjectTable::DeleteRow(int row)
{
    Q_ASSERT(row >= 1 && row < RowCount());
    if (RowCount() <= 2)
        ClearRow(row);
    else
        RemoveRows({row});
}

void TProjectTable::RemoveRows(const QList<int> &rows)
{
    if (rows.isEmpty())
        return;
    if (m_recorder) {
        QList<QStringList> contents;
        contents.reserve(rows.size());
        for (int r : rows)
            contents.append(m_rows.at(r));
        m_recorder->RowsRemoved(m_tableId, rows, contents);
    }
    if (rows.size() == 1) {
        m_rows.removeAt(rows.first());
        return;
    }
    // One pass: every kept row moves down over the removed ones.
    qsizetype write = rows.first();
    qsizetype next = 0;
    for (qsizetype read = rows.first(); read < m_rows.size(); ++read) {
        if (next < rows.size() && rows.at(next) == read) {
            ++next;
            continue;
        }
        if (write != read)
            m_rows[write] = std::move(m_rows[read]);
        ++write;
    }
    m_rows.resize(write);
}

void TProjectTable::InsertRows(const QList<int> &rows, const QList<QStringList> &contents)
{
    Q_ASSERT(rows.size() == contents.size());
    if (rows.isEmpty())
        return;
    if (m_recorder)
        m_recorder->RowsInserted(m_tableId, rows, contents);
    const QStringList blank = emptyRow();
    auto content = [&](qsizetype i) { return contents.at(i).isEmpty() ? blank : contents.at(i); };
    if (rows.size() == 1) {
        m_rows.insert(rows.first(), content(0));
        return;
    }
    // One pass from the end: every old row moves up past the rows inserted before it.
    const qsizetype oldSize = m_rows.size();
    m_rows.resize(oldSize + rows.size());
    qsizetype read = oldSize - 1;
    qsizetype next = rows.size() - 1;
    for (qsizetype write = m_rows.size() - 1; write >= 0 && next >= 0; --write) {
        if (rows.at(next) == write)
            m_rows[write] = content(next--);
        else
            m_rows[write] = std::move(m_rows[read--]);
    }
}

bool TProjectTable::MoveBlockUp(int top, int bottom)
{
    if (top <= 1 || bottom < top || bottom >= RowCount())
        return false;
    if (m_recorder)
        m_recorder->BlockMoved(m_tableId, top, bottom, true);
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
    if (m_recorder)
        m_recorder->BlockMoved(m_tableId, top, bottom, false);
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
    // Row by row, every match is cleared and, unless it is the table's last data row, removed:
    // all matches go, and a table whose rows all match keeps its first row, cleared.
    QList<int> found = FindRows(col, text);
    if (found.isEmpty())
        return 0;
    const int removed = int(found.size());
    if (removed == RowCount() - 1) {
        found.removeFirst();
        RemoveRows(found);
        ClearRow(1);
    } else {
        RemoveRows(found);
    }
    return removed;
}

void TProjectTable::SetHeader(const QStringList &captions)
{
    for (int c = 0; c < m_columns && c < captions.size(); ++c)
        SetCell(c, 0, captions.at(c));
}
