#pragma once

#include "cell_delegate.h"

#include <QPoint>
#include <QTableView>

class TableModel;

// A text-cell grid over one table of the project, in table coordinates: row 0 is the header row,
// column 0 the marker column. Like a grid with one fixed row and one fixed column, a click on the
// marker column or the corner cell is reported as such and moves no selection, the other header
// cells do nothing (no sorting), and a right click never selects. Keys move the current cell or
// type into a cell that takes typing, nothing else: no type-ahead search. Tab leaves the grid.
class GridView : public QTableView
{
    Q_OBJECT
public:
    explicit GridView(GridKind kind, QWidget *parent = nullptr);

    void setTableModel(TableModel *model);
    TableModel *tableModel() const { return m_model; }
    GridKind kind() const { return m_kind; }

    // Widths of the table's columns in the layout's pixels; -1 hides a column. A shown data column
    // is widened by the width scale (for fonts wider than the layout's) and so that its caption fits.
    void setColumnWidths(const QList<int> &widths);
    void setColumnShown(int col, int width);
    void setWidthScale(double scale) { m_widthScale = scale; }

    // The cell under a point of the viewport, as (column, table row); (-1, -1) outside the cells.
    QPoint cellAt(const QPoint &viewportPos) const;
    // The centre of a cell in viewport coordinates (for tests and pop-ups).
    QPoint cellCentre(int col, int row) const;

    int currentTableRow() const;
    int currentTableColumn() const;
    // Moves the current cell as the grid does: in whole-row selection the row becomes the selection.
    void setCurrentCell(int col, int row);

    // Whole-row selection (with or without ranges of adjacent rows) or single cells.
    void setRowSelection(bool wholeRows, bool ranges);
    bool isRowSelection() const { return selectionBehavior() == SelectRows; }
    // Whether a cell's in-place editor is open.
    bool isEditing() const { return state() == EditingState; }
    // The selected block of data rows, top..bottom; the current row when nothing is selected.
    QPair<int, int> selectedBlock() const;
    void selectBlock(int top, int bottom);
    // What Ctrl+C copies, for a spreadsheet: in whole-row selection a line of captions and a line per
    // selected row, the shown columns after the marker column separated by tabs; in single-cell
    // selection the current cell's text.
    QString selectionText() const;

signals:
    // Every mouse press on the cells' area, after the grid has moved its current cell.
    void cellPressed(Qt::MouseButton button, int col, int row);
    void cellDoubleClicked(int col, int row);
    // A click on the marker column; row 0 is the corner cell.
    void markerClicked(int row);
    // A cell's editor closed (Enter, Escape, Tab, another cell made current, ...).
    void editorClosed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A typed letter would move the current cell to a row starting with it (and end an edit).
    void keyboardSearch(const QString &) override { }
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;

private:
    GridKind m_kind;
    TableModel *m_model = nullptr;
    int m_markerPressRow = -1; // the marker cell under the last left press, -1 when none
    double m_widthScale = 1.0;
};
