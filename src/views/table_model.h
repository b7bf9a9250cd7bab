#pragma once

#include <QAbstractTableModel>

#include <functional>

class ProjectTable;

// A view's window onto one table of the project, without a copy of it: table row 0 (the captions)
// is the horizontal header, table row r >= 1 is model row r - 1, and columns are the same. Column 0,
// the marker column, is shown but never selected or edited, like a fixed grid column.
class TableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TableModel(ProjectTable &table, QObject *parent = nullptr);

    ProjectTable &table() const { return m_table; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Typed text: a line break never reaches a cell (the table files hold one cell per line).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Table coordinates of a model index and back.
    static int tableRow(const QModelIndex &index) { return index.isValid() ? index.row() + 1 : -1; }
    QModelIndex cellIndex(int col, int tableRow) const { return index(tableRow - 1, col); }

    // Which cells take typed text; none unless set.
    void setEditableCells(std::function<bool(int col, int tableRow)> editable);
    // The tool tip of a row's mark in the marker column (empty: none); none unless set.
    void setMarkToolTip(std::function<QString(const QString &mark, int tableRow)> tip);

    // Tells the views that the logic has changed the table behind their back: rows appended or
    // removed at the end, any cell, the captions. Rows keep their numbers, as in a grid of cells.
    void sync();
    // Tells the views that one cell changed.
    void cellChanged(int col, int tableRow);

private:
    ProjectTable &m_table;
    int m_rows; // the row count the views know; differs from the table's only inside sync()
    std::function<bool(int, int)> m_editable;
    std::function<QString(const QString &, int)> m_markTip;
};
