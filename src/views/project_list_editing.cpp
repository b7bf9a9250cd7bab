/*
 * Runs the Project list's edit mode. A double-click on a non-blank row makes it the edit row,
 * marks it Mark::Editing and switches the grid from row selection to cell selection. Typing is
 * allowed only in the slave number, address and description cells of that row, and a right click
 * offers a choice menu for the clicked cell. Making a cell of another row current, or a left press
 * with negative column and row, ends the mode, clears the mark and restores row selection. Mark
 * writes bypass undo, and cellsChanged follows each change.
 */
#include "project_list_editing.h"

#include "choice_menu.h"
#include "grid_view.h"
#include "model/change_log.h"
#include "model/marking.h"
#include "model/project.h"
#include "table_model.h"

#include <QCursor>

namespace {
bool isTypedColumn(int col)
{
    return col == PrjCol::SlaveNo || col == PrjCol::Address || col == PrjCol::Description;
}
} // namespace

ProjectListEditing::ProjectListEditing(Project &project, GridView *grid, QObject *parent)
    : QObject(parent)
    , m_project(project)
    , m_grid(grid)
    , m_popup(new ChoiceMenu(grid))
{
    // The model asks this rule for each cell, to decide which cells can be typed into.
    m_grid->tableModel()->setEditableCells([this](int col, int row) { return isTypedCell(col, row); });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // Any new current cell goes through selectCell, which opens an editor or ends edit mode.
        if (current.isValid())
            selectCell(current.column(), TableModel::tableRow(current));
    });
    connect(m_grid, &GridView::cellDoubleClicked, this, &ProjectListEditing::gridDoubleClicked);
    connect(m_grid, &GridView::cellPressed, this, &ProjectListEditing::cellPressed);
    connect(m_popup, &ChoiceMenu::choiceClicked, this, [this](const QString &caption) { choose(caption); });
}

bool ProjectListEditing::isTypedCell(int col, int row) const
{
    // Cell selection is also required: in row selection nothing can be typed, even on the edit
    // row.
    return m_editRow > 0 && row == m_editRow && !m_grid->isRowSelection() && isTypedColumn(col);
}

bool ProjectListEditing::setCurrentCellColumnFirst(int col, int row)
{
    // Column first, then row: the select-cell rule sees the new column in the old row first.
    const int oldRow = m_grid->currentTableRow();
    const int oldCol = m_grid->currentTableColumn();
    // Example: current (2, 5), target (3, 8) goes first to (3, 5), then to (3, 8). It returns true
    // if either coordinate moved.
    if (oldRow >= 1 && col != oldCol)
        m_grid->setCurrentCell(col, oldRow);
    if (row != m_grid->currentTableRow())
        m_grid->setCurrentCell(col, row);
    return row != oldRow || col != oldCol;
}

void ProjectListEditing::gridDoubleClicked(int col, int row)
{
    ProjectTable &list = m_project.projectList;
    // Ignores rows below 1, columns below 1, rows past the end and blank rows.
    if (row < 1 || col < 1 || row >= list.rowCount() || list.isBlankRow(row))
        return;
    m_editRow = row;
    {
        // The edit mark is no change of the project's data: undo does not record it.
        ChangeRecorder::SilentScope silent(list);
        list.setCell(PrjCol::Mark, row, Mark::Editing);
    }
    // The mark was written quietly, so the view is told about it here.
    m_grid->tableModel()->cellChanged(PrjCol::Mark, row);
    m_grid->setRowSelection(false, false);
    // The first click has already made the cell current; the rule still has to open its editor.
    if (!setCurrentCellColumnFirst(col, row))
        selectCell(col, row);
    emit cellsChanged();
}

void ProjectListEditing::selectCell(int col, int row)
{
    if (m_editRow <= 0)
        return;
    if (row == m_editRow) {
        // A non-typed column on the edit row keeps edit mode but opens no editor.
        if (isTypedColumn(col) && !m_grid->isRowSelection())
            m_grid->edit(m_grid->tableModel()->cellIndex(col, row));
        return;
    }
    const int ended = m_editRow;
    // The edit row is cleared before row selection returns, so a selectCell reached on the way
    // returns at once.
    m_editRow = -1;
    m_grid->setRowSelection(true, true);
    // The ended row may no longer exist, so its mark is cleared only when it is still inside the
    // list.
    if (ended < m_project.projectList.rowCount()) {
        ChangeRecorder::SilentScope silent(m_project.projectList);
        m_project.projectList.setCell(PrjCol::Mark, ended, QString());
        m_grid->tableModel()->cellChanged(PrjCol::Mark, ended);
    }
    emit cellsChanged();
}

void ProjectListEditing::cellPressed(Qt::MouseButton button, int col, int row)
{
    if (button == Qt::RightButton) {
        // Presses on column 0 or row 0 open nothing.
        if (col <= 0 || row <= 0)
            return;
        if (m_editRow > 0) {
            setCurrentCellColumnFirst(col, row);
            const QStringList &choices = choiceItems(col);
            if (choices.isEmpty())
                return;
            m_popupTarget = QPoint(col, row);
            // The target cell is remembered for choose; choiceEnabled decides which captions can
            // be picked there.
            m_popup->rebuild(choices, choiceEnabled(m_project, col, row));
            m_popup->popup(QCursor::pos());
            return;
        }
        if (col == PrjCol::Address) {
            const auto [top, bottom] = m_grid->selectedBlock();
            // Auto enumeration needs a block of more than one row and a handler that is set.
            if (top != bottom && openAutoEnumeration)
                openAutoEnumeration(top, bottom);
        }
        return;
    }
    if (button == Qt::LeftButton && col < 0 && row < 0 && m_editRow > 0)
        endEditMode();
}

void ProjectListEditing::returnToRowSelection()
{
    const int row = m_grid->currentTableRow();
    m_grid->setRowSelection(true, true);
    // The current cell moves to column 0 of the same row, to fit row selection.
    if (row >= 1)
        m_grid->setCurrentCell(0, row);
}

void ProjectListEditing::endEditMode()
{
    if (m_editRow <= 0) {
        if (!m_grid->isRowSelection())
            returnToRowSelection();
        return;
    }
    const int ended = m_editRow;
    m_grid->setRowSelection(true, true);
    // The select-cell rule sees the edit row itself and so turns typing off without ending anything.
    if (ended < m_project.projectList.rowCount())
        m_grid->setCurrentCell(0, ended);
    m_editRow = -1;
    if (ended < m_project.projectList.rowCount()) {
        ChangeRecorder::SilentScope silent(m_project.projectList);
        m_project.projectList.setCell(PrjCol::Mark, ended, QString());
        m_grid->tableModel()->cellChanged(PrjCol::Mark, ended);
    }
    emit cellsChanged();
}

void ProjectListEditing::choose(const QString &caption)
{
    const auto [col, row] = std::pair(m_popupTarget.x(), m_popupTarget.y());
    // Checked again, because the list may have shrunk between the popup and the choice.
    if (col < 1 || row < 1 || row >= m_project.projectList.rowCount())
        return;
    // Unlike the mark, this write is outside any SilentScope.
    m_project.projectList.setCell(col, row, caption);
    m_grid->tableModel()->cellChanged(col, row);
    emit cellsChanged();
}
