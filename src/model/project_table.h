#pragma once

#include "table_row.h"

#include <QList>
#include <QString>
#include <QStringList>

class ChangeRecorder;

// A rectangle of text cells with a fixed column count. Row 0 is the header row, column 0 the
// marker column. There is always at least one data row; an empty table is one whose row 1 is blank.
class ProjectTable
{
public:
    explicit ProjectTable(int columnCount);
    // A copy has no recorder; assigning to a table keeps the table's recorder, which records the
    // assignment as all rows replaced.
    ProjectTable(const ProjectTable &other);
    ProjectTable(ProjectTable &&other) noexcept;
    ProjectTable &operator=(const ProjectTable &other);
    ProjectTable &operator=(ProjectTable &&other) noexcept;

    // Every change of the table is reported to recorder (none when null) as table number tableId.
    void setRecorder(ChangeRecorder *recorder, int tableId);
    ChangeRecorder *recorder() const { return m_recorder; }

    int columnCount() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()); }
    // n >= 2: cuts rows off the end or appends empty ones.
    void setRowCount(int n);

    // Out-of-range cells read as empty; writing one out of range is a programming error.
    QString cell(int col, int row) const;
    // The same without a string of its own: valid until the row changes.
    QStringView cellView(int col, int row) const;
    void setCell(int col, int row, const QString &text);
    // The row's cells, made for the caller; tableRow() is the row as the table holds it.
    QStringList row(int row) const { return m_rows.at(row).cells(); }
    const TableRow &tableRow(int row) const { return m_rows.at(row); }
    void setRow(int row, const QStringList &cells);
    void setRow(int row, const TableRow &cells);
    // Every row at once (at least two, each of columnCount() cells), taken over without a copy; a
    // recorder sees every old row removed and the new ones inserted.
    void assignRows(QList<TableRow> &&rows);

    // Every cell empty or made only of characters U+0020 and below.
    bool isBlankRow(int row) const;
    bool isEmpty() const { return isBlankRow(1); }

    // Row 1 when the table is empty, else a newly appended row.
    int rowForNewEntry();
    int appendRow();
    void clearRow(int row);
    // Header cell included.
    void clearColumn(int col);
    // With one data row the row is cleared and stays; otherwise it is removed.
    void deleteRow(int row);
    // Removes the rows at the given row numbers (ascending, data rows) in one pass. The caller
    // keeps at least one data row.
    void removeRows(const QList<int> &rows);
    // Inserts rows so that they stand at the given row numbers afterwards (ascending); contents[i]
    // is the i-th row's cells, a row of no cells a blank row.
    void insertRows(const QList<int> &rows, const QList<TableRow> &contents);
    // Move data rows top..bottom one place; false (and no change) when the block is at the edge.
    bool moveBlockUp(int top, int bottom);
    bool moveBlockDown(int top, int bottom);
    // Data rows, ascending, whose cell in col equals text exactly.
    QList<int> findRows(int col, const QString &text) const;
    // The delete pattern: removes every data row whose cell in col equals text; a table left with
    // one data row keeps it cleared. Returns the number of rows cleared or removed.
    int deleteRowsWhere(int col, const QString &text);

    // Writes the captions into row 0.
    void setHeader(const QStringList &captions);

private:
    void recordReplaced(int row, const TableRow &newRow);

    int m_columns;
    TableRow m_blank; // every blank row shares its block
    QList<TableRow> m_rows;
    ChangeRecorder *m_recorder = nullptr;
    int m_tableId = 0;
};
