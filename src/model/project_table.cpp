/*
 * Holds a table as a list of TableRow values plus a shared blank row, with a header in row 0 and
 * at least one data row below it. When a recorder is set, each editing method reports the change
 * to it before m_rows is touched. recordReplaced handles whole-row overwrites and skips rows that
 * would not change. The bulk edits assignRows, removeRows and insertRows take ascending row
 * numbers and move rows in a single pass. deleteRow and deleteRowsWhere clear a row instead of
 * removing it when removal would leave no data row.
 */
#include "project_table.h"

#include "change_log.h"

#include <QtGlobal>

ProjectTable::ProjectTable(int columnCount)
    : m_columns(columnCount)
    , m_blank(TableRow::blank(columnCount))
{
    // A new table has a header row and one data row, both sharing m_blank's block, so it starts
    // empty in isEmpty()'s sense.
    m_rows = {m_blank, m_blank};
}

ProjectTable::ProjectTable(const ProjectTable &other)
    : m_columns(other.m_columns)
    , m_blank(other.m_blank)
    , m_rows(other.m_rows)
{ }

ProjectTable::ProjectTable(ProjectTable &&other) noexcept
    : m_columns(other.m_columns)
    , m_blank(other.m_blank)
    , m_rows(std::move(other.m_rows))
{ }

ProjectTable &ProjectTable::operator=(const ProjectTable &other)
{
    if (this != &other) {
        m_columns = other.m_columns;
        m_blank = other.m_blank;
        // The copy of other's list goes through assignRows so that a recorder on this table sees
        // the change; m_recorder and m_tableId are left as they were.
        assignRows(QList<TableRow>(other.m_rows));
    }
    return *this;
}

ProjectTable &ProjectTable::operator=(ProjectTable &&other) noexcept
{
    if (this != &other) {
        m_columns = other.m_columns;
        m_blank = other.m_blank;
        assignRows(std::move(other.m_rows));
    }
    return *this;
}

void ProjectTable::assignRows(QList<TableRow> &&rows)
{
    // Removal of every current row is reported first, with their contents, while m_rows still
    // holds them; insertion of rows 0..n-1 follows, and only then is the list taken over.
    if (m_recorder) {
        QList<int> numbers;
        for (int r = 0; r < rowCount(); ++r)
            numbers.append(r);
        m_recorder->rowsRemoved(m_tableId, numbers, m_rows);
        numbers.clear();
        for (int r = 0; r < rows.size(); ++r)
            numbers.append(r);
        m_recorder->rowsInserted(m_tableId, numbers);
    }
    m_rows = std::move(rows);
}

void ProjectTable::setRecorder(ChangeRecorder *recorder, int tableId)
{
    m_recorder = recorder;
    m_tableId = tableId;
}

void ProjectTable::recordReplaced(int row, const TableRow &newRow)
{
    // Reported only when the row really differs, and before the caller overwrites it, so the old
    // row is still in place to hand over.
    if (m_recorder && m_rows.at(row) != newRow)
        m_recorder->rowReplaced(m_tableId, row, m_rows.at(row), newRow);
}

void ProjectTable::setRowCount(int n)
{
    Q_ASSERT(n >= 2);
    // Where the assertion is compiled out, a smaller n is raised to 2 instead.
    n = qMax(n, 2);
    if (n < rowCount()) {
        if (m_recorder) {
            QList<int> rows;
            for (int r = n; r < rowCount(); ++r)
                rows.append(r);
            // The cut rows' contents go to the recorder before resize drops them; e.g. 5 rows cut
            // to 3 reports rows 3 and 4.
            m_recorder->rowsRemoved(m_tableId, rows, m_rows.mid(n));
        }
        m_rows.resize(n);
    }
    // Growth is reported with the new row numbers before the blank rows are appended.
    if (rowCount() < n && m_recorder) {
        QList<int> rows;
        for (int r = rowCount(); r < n; ++r)
            rows.append(r);
        m_recorder->rowsInserted(m_tableId, rows);
    }
    m_rows.reserve(n);
    // Appended rows are copies of m_blank and share its block until one is written.
    while (rowCount() < n)
        m_rows.append(m_blank);
}

QString ProjectTable::cell(int col, int row) const
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= m_columns)
        return QString();
    return m_rows.at(row).cell(col);
}

QStringView ProjectTable::cellView(int col, int row) const
{
    // Only row is checked here; a col out of range gets an empty view from TableRow::at.
    if (row < 0 || row >= rowCount())
        return {};
    return m_rows.at(row).at(col);
}

void ProjectTable::setCell(int col, int row, const QString &text)
{
    Q_ASSERT(row >= 0 && row < rowCount() && col >= 0 && col < m_columns);
    // The view points into the row's block, which set() may rewrite, so the old text is made a
    // string for the recorder before the cell changes.
    const QStringView old = m_rows.at(row).at(col);
    if (old == text)
        return;
    if (m_recorder)
        m_recorder->cellChanged(m_tableId, col, row, old.toString(), text);
    m_rows[row].set(col, text);
}

void ProjectTable::setRow(int row, const QStringList &cells)
{
    setRow(row, TableRow::fromCells(cells));
}

void ProjectTable::setRow(int row, const TableRow &cells)
{
    Q_ASSERT(cells.size() == m_columns);
    recordReplaced(row, cells);
    m_rows[row] = cells;
}

bool ProjectTable::isBlankRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return true;
    return m_rows.at(row).isBlank();
}

int ProjectTable::rowForNewEntry()
{
    // An empty table reuses its blank row 1 rather than appending, so the first entry does not
    // leave a blank row above it.
    return isEmpty() ? 1 : appendRow();
}

int ProjectTable::appendRow()
{
    // The number reported is the new row's, which is rowCount() before the append.
    if (m_recorder)
        m_recorder->rowsInserted(m_tableId, {rowCount()});
    m_rows.append(m_blank);
    return rowCount() - 1;
}

void ProjectTable::clearRow(int row)
{
    recordReplaced(row, m_blank);
    m_rows[row] = m_blank;
}

void ProjectTable::clearColumn(int col)
{
    // Row 0 is included; setCell skips cells that are already empty, so only cells that change
    // reach the recorder, each as its own cellChanged.
    for (int r = 0; r < rowCount(); ++r)
        setCell(col, r, QString());
}

void ProjectTable::deleteRow(int row)
{
    Q_ASSERT(row >= 1 && row < rowCount());
    // Two rows means a header and a single data row, which is cleared rather than removed so that
    // a data row remains.
    if (rowCount() <= 2)
        clearRow(row);
    else
        removeRows({row});
}

void ProjectTable::removeRows(const QList<int> &rows)
{
    if (rows.isEmpty())
        return;
    if (m_recorder) {
        QList<TableRow> contents;
        contents.reserve(rows.size());
        for (int r : rows)
            contents.append(m_rows.at(r));
        m_recorder->rowsRemoved(m_tableId, rows, contents);
    }
    if (rows.size() == 1) {
        m_rows.removeAt(rows.first());
        return;
    }
    // One pass: every kept row moves down over the removed ones.
    qsizetype write = rows.first();
    qsizetype next = 0;
    // Rows before the first removed one never move. E.g. rows A..E, removing {1,3}: read 2 writes
    // C to slot 1, read 4 writes E to slot 2, and the list is cut to 3 rows: A, C, E.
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

void ProjectTable::insertRows(const QList<int> &rows, const QList<TableRow> &contents)
{
    Q_ASSERT(rows.size() == contents.size());
    if (rows.isEmpty())
        return;
    if (m_recorder)
        m_recorder->rowsInserted(m_tableId, rows);
    // A row of no cells stands for a blank row and becomes m_blank, so each inserted row has
    // columnCount() cells.
    auto content = [&](qsizetype i) { return contents.at(i).size() == 0 ? m_blank : contents.at(i); };
    if (rows.size() == 1) {
        m_rows.insert(rows.first(), content(0));
        return;
    }
    // One pass from the end: every old row moves up past the rows inserted before it.
    const qsizetype oldSize = m_rows.size();
    m_rows.resize(oldSize + rows.size());
    qsizetype read = oldSize - 1;
    qsizetype next = rows.size() - 1;
    // Fills the grown list from the end: a slot whose number is the next inserted row gets that
    // row, any other slot gets the last old row not yet placed. The loop stops once every inserted
    // row is placed, because the rows below stay put. E.g. A, B, C with X, Y at {1,3}: slots 4..1
    // get C, Y, B, X, giving A, X, B, Y, C.
    for (qsizetype write = m_rows.size() - 1; write >= 0 && next >= 0; --write) {
        if (rows.at(next) == write)
            m_rows[write] = content(next--);
        else
            m_rows[write] = std::move(m_rows[read--]);
    }
}

bool ProjectTable::moveBlockUp(int top, int bottom)
{
    // top must be 2 or more, because the row above the block has to be a data row, not the header.
    if (top <= 1 || bottom < top || bottom >= rowCount())
        return false;
    if (m_recorder)
        m_recorder->blockMoved(m_tableId, top, bottom, true);
    // The row above is held, the block shifts up one, and the held row lands at bottom; e.g. top
    // 3, bottom 5 puts rows 3..5 at 2..4 and old row 2 at 5.
    const TableRow kept = m_rows.at(top - 1);
    for (int r = top; r <= bottom; ++r)
        m_rows[r - 1] = m_rows.at(r);
    m_rows[bottom] = kept;
    return true;
}

bool ProjectTable::moveBlockDown(int top, int bottom)
{
    // bottom needs a row below it, and top may not be the header.
    if (bottom >= rowCount() - 1 || top < 1 || bottom < top)
        return false;
    if (m_recorder)
        m_recorder->blockMoved(m_tableId, top, bottom, false);
    // Mirror of moveBlockUp: the row below the block is held and ends up at top.
    const TableRow kept = m_rows.at(bottom + 1);
    for (int r = bottom; r >= top; --r)
        m_rows[r + 1] = m_rows.at(r);
    m_rows[top] = kept;
    return true;
}

QList<int> ProjectTable::findRows(int col, const QString &text) const
{
    QList<int> found;
    // Starts at row 1, so the header never matches.
    for (int r = 1; r < rowCount(); ++r)
        if (m_rows.at(r).at(col) == text)
            found.append(r);
    return found;
}

int ProjectTable::deleteRowsWhere(int col, const QString &text)
{
    // Row by row, every match is cleared and, unless it is the table's last data row, removed:
    // all matches go, and a table whose rows all match keeps its first row, cleared.
    QList<int> found = findRows(col, text);
    if (found.isEmpty())
        return 0;
    const int removed = int(found.size());
    // When every data row matches, the first match (row 1) is kept and cleared while the rest go;
    // e.g. a header plus three matching rows: rows 2 and 3 are removed, row 1 is cleared, and 3 is
    // returned.
    if (removed == rowCount() - 1) {
        found.removeFirst();
        removeRows(found);
        clearRow(1);
    } else {
        removeRows(found);
    }
    return removed;
}

void ProjectTable::setHeader(const QStringList &captions)
{
    // Stops at whichever of the columns and the captions runs out first: extra captions are
    // ignored, and header cells past the list keep their text. Each change goes through setCell
    // and so reaches the recorder.
    for (int c = 0; c < m_columns && c < captions.size(); ++c)
        setCell(c, 0, captions.at(c));
}
