#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class ChoiceMenu;
class GridView;
class Project;

// In-place editing of the Project list in its grid `projectGrid`: a double click puts one row into
// edit mode ("E"), where "Slave#", "Address" and "Description" take typed text and "MB Format",
// "Type Reg", "Mul" and "Div" take a choice from the pop-up menu; moving to another row or pressing
// below the cells ends it. Outside edit mode a right click on "Address" with several rows selected
// opens Auto Enumeration.
class ProjectListEditing : public QObject
{
    Q_OBJECT
public:
    ProjectListEditing(Project &project, GridView *grid, QObject *parent = nullptr);

    // Opens Auto Enumeration for the selected rows top..bottom (set by the main window).
    std::function<void(int top, int bottom)> openAutoEnumeration;

    int editRow() const { return m_editRow; }
    ChoiceMenu *popupMenu() const { return m_popup; }

    // The grid's events.
    void gridDoubleClicked(int col, int row);
    void selectCell(int col, int row);
    void cellPressed(Qt::MouseButton button, int col, int row);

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

    Project &m_project;
    GridView *m_grid;
    ChoiceMenu *m_popup;
    int m_editRow = -1;
    QPoint m_popupTarget {-1, -1};
};
