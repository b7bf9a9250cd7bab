#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class TChoiceMenu;
class TGridView;
class TProject;

// In-place editing of the Project list in its grid `StringGrid3`: a double click puts one row into
// edit mode ("E"), where "Slave#", "Address" and "Description" take typed text and "MB Format",
// "Type Reg", "Mul" and "Div" take a choice from the pop-up menu; moving to another row or pressing
// below the cells ends it. Outside edit mode a right click on "Address" with several rows selected
// opens Auto Enumeration.
class TProjectListEditing : public QObject
{
    Q_OBJECT
public:
    TProjectListEditing(TProject &project, TGridView *grid, QObject *parent = nullptr);

    // Opens Auto Enumeration for the selected rows top..bottom (set by the main window).
    std::function<void(int top, int bottom)> openAutoEnumeration;

    int editRow() const { return m_editRow; }
    TChoiceMenu *popupMenu() const { return m_popup; }

    // The grid's events.
    void StringGridDblClick(int col, int row);
    void StringGrid3SelectCell(int col, int row);
    void StringGrid3MouseDown(Qt::MouseButton button, int col, int row);

    // Back to whole-row selection with the current cell in column 0, closing any cell editor.
    // Edit mode itself is left to the next move to another row (Build, Save).
    void returnToRowSelection();
    // Ends edit mode at once: whole rows again, the edit row's mark cleared, no edit row.
    void endEditMode();

    // The cell that the pop-up menu writes into, as (column, row).
    QPoint popupTarget() const { return m_popupTarget; }

signals:
    // A cell of the Project list was changed by the editing (mark, typed text, a choice).
    void cellsChanged();

private:
    void choose(const QString &caption);
    bool isTypedCell(int col, int row) const;
    // Moves the current cell; false when it was there already.
    bool setCurrentCellColumnFirst(int col, int row);

    TProject &m_project;
    TGridView *m_grid;
    TChoiceMenu *m_popup;
    int m_editRow = -1;
    QPoint m_popupTarget {-1, -1};
};
