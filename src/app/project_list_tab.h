#pragma once

#include <QWidget>

#include <memory>

class AutoEnumerationDialog;
class ErrorMarkNotes;
class GridView;
class ICommandRunner;
class IMessageOutlets;
class Project;
class ProjectListEditing;
class QLabel;
class QPushButton;
class TableModel;

// The "Project list" tab: the grid of the NVs the gateway carries with their Modbus mapping, edited
// in place (ProjectListEditing) and numbered by the "Auto Enumeration" dialog; the marker column
// marks rows "R" for "Remove NV"; "Up" and "Down" move the selected block; the counters
// "LON-variables:" and "Modbus-registers:".
class ProjectListTab : public QWidget
{
    Q_OBJECT
public:
    // outlets show Auto Enumeration's messages; notes tell a "!" mark's tool tip.
    ProjectListTab(Project &project, IMessageOutlets &outlets, const ErrorMarkNotes &notes, ICommandRunner &commands,
                   QWidget *parent = nullptr);
    ~ProjectListTab() override;

    GridView *grid() const { return m_grid; }
    TableModel *model() const { return m_model; }
    ProjectListEditing *editing() const { return m_editing; }
    AutoEnumerationDialog *autoEnumerationDialog() const { return m_dialog.get(); }
    void sync();
    // The counters from the list as it is; a "Registers" cell that is no number throws.
    void updateCounters();
    // Column widths from the layout (data columns widened by scale); the marker column a row
    // high, "Slave#" hidden.
    void layOutColumns(double scale);
    void showSlaveColumn(bool shown);
    // Makes row current, the find box cleared first when it hides the row; the grid takes the focus
    // when focus is set.
    void showRow(int row, bool focus);
    // Selects the rows top..bottom (a block undo or redo moved), every row shown when the find box
    // hides one of them.
    void showBlock(int top, int bottom);
    // Edit mode ends at once; or only the cell editor closes, edit mode ending at the next move to
    // another row (ProjectListEditing).
    void endEditMode();
    void returnToRowSelection();

    // The commands.
    void markerClicked(int row);
    void removeNvs();
    void moveRowsUp();
    void moveRowsDown();

signals:
    // The corner cell, Up, Down and Auto Enumeration work on the whole list: every row is shown first.
    void wholeListWanted();
    // The editing changed cells (a typed cell, a choice, the edit mark): the views follow at once.
    void cellsEdited();
    // Auto Enumeration wrote addresses and marks.
    void tablesChanged();
    // Rows or cells of the list changed as the grid shows them.
    void listChanged();
    void currentRowChanged(int row);

private:
    Project &m_project;
    ICommandRunner &m_commands;
    TableModel *m_model;
    GridView *m_grid;
    ProjectListEditing *m_editing;
    QPushButton *m_removeNvButton;
    QPushButton *m_upButton;
    QPushButton *m_downButton;
    QLabel *m_lonVariableCount;
    QLabel *m_modbusRegisterCount;
    std::unique_ptr<AutoEnumerationDialog> m_dialog;
};
