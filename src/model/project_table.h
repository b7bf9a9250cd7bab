#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TChangeRecorder;

// A rectangle of text cells with a fixed column count. Row 0 is the header row, column 0 the
// marker column. There is always at least one data row; an empty table is one whose row 1 is blank.
class TProjectTable
{
public:
    explicit TProjectTable(int columnCount);
    // A copy has no recorder; assigning to a table keeps the table's recorder, which records the
    // assignment as all rows replaced.
    TProjectTable(const TProjectTable &other);
    TProjectTable(TProjectTable &&other) noexcept;
    TProjectTable &operator=(const TProjectTable &other);
    TProjectTable &operator=(TProjectTable &&other) noexcept;

    // Every change of the table is reported to recorder (none when null) as table number tableId.
    void SetRecorder(TChangeRecorder *recorder, int tableId);
    TChangeRecorder *Recorder() const { return m_recorder; }

    int ColCount() const { return m_columns; }
    int RowCount() const { return int(m_rows.size()); }
    // n >= 2: cuts rows off the end or appends empty ones.
    void SetRowCount(int n);

    // Out-of-range cells read as empty; writing one out of range is a programming error.
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString &text);
    const QStringList &Row(int row) const { return m_rows.at(row); }
    void SetRow(int row, const QStringList &cells);

    // Every cell empty or made only of characters U+0020 and below.
    bool IsBlankRow(int row) const;
    bool IsEmpty() const { return IsBlankRow(1); }

    // Row 1 when the table is empty, else a newly appended row.
    int RowForNewEntry();
    int AppendRow();
    void ClearRow(int row);
    // Header cell included.
    void ClearColumn(int col);
    // With one data row the row is cleared and stays; otherwise it is removed.
    void DeleteRow(int row);
    // Removes the rows at the given row numbers (ascending, data rows) in one pass. The caller
    // keeps at least one data row.
    void RemoveRows(const QList<int> &rows);
    // Inserts rows so that they stand at the given row numbers afterwards (ascending); contents[i]
    // is the i-th row's cells, an empty list a blank row.
    void InsertRows(const QList<int> &rows, const QList<QStringList> &contents);
    // Move data rows top..bottom one place; false (and no change) when the block is at the edge.
    bool MoveBlockUp(int top, int bottom);
    bool MoveBlockDown(int top, int bottom);
    // Data rows, ascending, whose cell in col equals text exactly.
    QList<int> FindRows(int col, const QString &text) const;
    // The delete pattern: removes every data row whose cell in col equals text; a table left with
    // one data row keeps it cleared. Returns the number of rows cleared or removed.
    int DeleteRowsWhere(int col, const QString &text);

    // Writes the captions into row 0.
    void SetHeader(const QStringList &captions);

private:
    QStringList emptyRow() const;
    void recordReplaced(int row, const QStringList &newRow);
    void assignRows(QList<QStringList> &&rows);

    int m_columns;
    QList<QStringList> m_rows;
    TChangeRecorder *m_recorder = nullptr;
    int m_tableId = 0;
};
