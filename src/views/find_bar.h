#pragma once

#include <QWidget>

class GridView;
class QLabel;
class QLineEdit;

// Shows only the rows of grid that have a cell (the marker column aside) containing text, without
// regard to case; an empty text shows every row. Returns the number of rows shown.
int filterGridRows(GridView *grid, const QString &text);

// The find box over the current grid (Ctrl+F): rows are filtered as the text is typed and the
// count reads "N of M rows"; Escape clears the box and closes it. Filtering only hides rows: row
// numbers, marks and the rows themselves stay as they are.
class FindBar : public QWidget
{
    Q_OBJECT
public:
    explicit FindBar(QWidget *parent = nullptr);

    // The grid searched; the rows of the grid searched before are all shown again.
    void setGrid(GridView *grid);
    GridView *grid() const { return m_grid; }
    QString text() const;
    void setText(const QString &text);
    // Shows the box with its text selected and the focus in it.
    void activate();
    // Empties the box and closes it; every row is shown again.
    void clearAndClose();
    // Filters again, after rows were added, removed or changed.
    void refilter();
    QString countText() const;
    QLineEdit *edit() const { return m_edit; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    GridView *m_grid = nullptr;
    QLineEdit *m_edit;
    QLabel *m_count;
};
