/*
 * Builds the Project list tab: a GridView over a TableModel of the project's list, a
 * ProjectListEditing helper for in-place edits, and a footer with two counters and three buttons
 * made with the command runner. Each command follows one order: it names its step with nameStep,
 * changes the project, resyncs the model and then restores the current cell or the selected block.
 * Cell edits are turned into steps through commitStep and closeStep as the editor writes data and
 * closes. The model's change signals all feed listChanged. Actions that work on rows the find box
 * may hide emit wholeListWanted before they touch the grid.
 */
#include "project_list_tab.h"

#include "command_runner.h"
#include "dialogs/auto_enumeration_dialog.h"
#include "error_mark_notes.h"
#include "model/marking.h"
#include "model/project.h"
#include "views/grid_view.h"
#include "views/project_list_editing.h"
#include "views/table_model.h"
#include "widget_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ProjectListTab::ProjectListTab(Project &project, IMessageOutlets &outlets, const ErrorMarkNotes &notes,
                               ICommandRunner &commands, QWidget *parent)
    : QWidget(parent)
    , m_project(project)
    , m_commands(commands)
    , m_model(new TableModel(project.projectList))
{
    setObjectName(QStringLiteral("projectTab"));
    m_grid = named(new GridView(GridKind::ProjectList, this), "projectGrid");
    m_grid->setTableModel(m_model);
    // Only the error mark asks notes for its text; the Remove and Editing marks get fixed texts
    // and any other mark gets an empty string. notes is captured by reference, so it must outlive
    // the model.
    m_model->setMarkToolTip([&notes](const QString &mark, int row) {
        if (mark == Mark::Remove)
            return QStringLiteral("Marked for Remove NV");
        if (mark == Mark::Editing)
            return QStringLiteral("Row being edited");
        if (mark != Mark::Error)
            return QString();
        return notes.toolTip(row);
    });
    m_editing = new ProjectListEditing(m_project, m_grid, this);
    m_removeNvButton =
        commandButton(commands, QStringLiteral("Remove NV"), "removeNvButton",
                      QStringLiteral("Remove the rows marked red from the Project list"), [this] { removeNvs(); });
    m_upButton = commandButton(commands, QStringLiteral("Up"), "upButton", QStringLiteral("Move the selected rows up"),
                               [this] { moveRowsUp(); });
    m_downButton = commandButton(commands, QStringLiteral("Down"), "downButton",
                                 QStringLiteral("Move the selected rows down"), [this] { moveRowsDown(); });
    m_lonVariableCount = named(new QLabel(QStringLiteral("0")), "lonVariableCount");
    m_modbusRegisterCount = named(new QLabel(QStringLiteral("0")), "modbusRegisterCount");
    // Reserving the width of six digits keeps the footer from shifting as a count grows, up to
    // 999999.
    for (QLabel *counter : {m_lonVariableCount, m_modbusRegisterCount})
        counter->setMinimumWidth(counter->fontMetrics().horizontalAdvance(QStringLiteral("000000")));

    auto *footer = new QHBoxLayout;
    footer->addWidget(new QLabel(QStringLiteral("LON-variables:")));
    footer->addWidget(m_lonVariableCount);
    footer->addWidget(new QLabel(QStringLiteral("Modbus-registers:")));
    footer->addWidget(m_modbusRegisterCount);
    footer->addStretch();
    footer->addWidget(m_removeNvButton);
    footer->addWidget(m_upButton);
    footer->addWidget(m_downButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_grid, 1);
    layout->addLayout(footer);

    // The click is run through runCommand like the buttons' commands; markerClicked names the step
    // itself.
    connect(m_grid, &GridView::markerClicked, this,
            [this](int row) { m_commands.runCommand([=, this] { markerClicked(row); }); });
    // A choice or an edit mark: "Registers" and the counters follow at once; the change is a step.
    connect(m_editing, &ProjectListEditing::cellsChanged, this, [this] {
        emit cellsEdited();
        m_commands.commitStep();
    });
    // The keystrokes of one opening of a cell's editor are one step, complete when the editor closes.
    connect(m_grid->itemDelegate(), &QAbstractItemDelegate::commitData, this, [this] { m_commands.commitStep(); });
    // Committing before closeStep puts the editor's last write into the step being typed; closing
    // afterwards makes the next edit, even of the same cell, a step of its own.
    connect(m_grid, &GridView::editorClosed, this, [this] {
        m_commands.commitStep();
        m_commands.closeStep();
    });
    // Each of these model signals means the grid shows other rows or cells; they are all funnelled
    // into the one listChanged signal.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ProjectListTab::listChanged);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &ProjectListTab::listChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ProjectListTab::listChanged);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ProjectListTab::listChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ProjectListTab::listChanged);
    // The grid's model index is turned into a table row by TableModel::tableRow before it leaves
    // the tab.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { emit currentRowChanged(TableModel::tableRow(current)); });

    // Created once, after the main window, and kept: the start address and "Insert Gap" keep their values.
    m_dialog = std::make_unique<AutoEnumerationDialog>(outlets, this);
    connect(m_dialog.get(), &AutoEnumerationDialog::projectListChanged, this, &ProjectListTab::tablesChanged);
    // The step is named before it is committed, so it carries this name rather than one made from
    // the changes: a block of rows 3..10 gives "Auto Enumeration of 8 rows".
    m_editing->openAutoEnumeration = [this](int top, int bottom) {
        // It numbers every row of the block, the hidden ones too: they are shown first.
        emit wholeListWanted();
        m_dialog->execFor(m_project, top, bottom);
        m_commands.nameStep(QStringLiteral("Auto Enumeration of %1 rows").arg(bottom - top + 1));
        m_commands.commitStep();
    };
}

ProjectListTab::~ProjectListTab()
{
    // The grid reads the project while it is torn down: it goes before its model.
    delete m_grid;
    delete m_model;
}

void ProjectListTab::sync()
{
    m_model->sync();
}

void ProjectListTab::updateCounters()
{
    m_lonVariableCount->setText(QString::number(m_project.lonVariableCount()));
    m_modbusRegisterCount->setText(QString::number(m_project.modbusRegisterCount()));
}

// The scale is set before the widths go in, and column 0 and Slave# are set last, so the layout's
// widths for those two are overridden; a width of -1 hides Slave#.
void ProjectListTab::layOutColumns(double scale)
{
    QList<int> widths;
    for (const ColumnInfo &c : projectListColumns())
        widths.append(c.width);
    m_grid->setWidthScale(scale);
    m_grid->setColumnWidths(widths);
    m_grid->setColumnWidth(0, 18);
    m_grid->setColumnShown(PrjCol::SlaveNo, -1);
}

void ProjectListTab::showSlaveColumn(bool shown)
{
    // Hidden differing from shown means the column already is as asked: shown true on a visible
    // column gives false != true, so it returns untouched.
    if (m_grid->isColumnHidden(PrjCol::SlaveNo) != shown)
        return; // as it is, with the width the user may have given it
    m_grid->setColumnShown(PrjCol::SlaveNo, shown ? kSlaveNoShownWidth : -1);
}

void ProjectListTab::showRow(int row, bool focus)
{
    // row is a table row counted from 1, the grid's row index is row - 1; the whole list is asked
    // for only when the row exists and is hidden.
    if (row >= 1 && row <= m_model->rowCount() && m_grid->isRowHidden(row - 1))
        emit wholeListWanted();
    // The current column is kept but never below 1, so the marker column 0 does not become
    // current.
    m_grid->setCurrentCell(qMax(1, m_grid->currentTableColumn()), row);
    if (focus)
        m_grid->setFocus();
}

void ProjectListTab::showBlock(int top, int bottom)
{
    // Blocks outside 1..rowCount or upside down are ignored; one hidden row is enough to ask for
    // the whole list, once.
    if (top < 1 || bottom < top || bottom > m_model->rowCount())
        return;
    for (int row = top; row <= bottom; ++row)
        if (m_grid->isRowHidden(row - 1)) {
            emit wholeListWanted();
            break;
        }
    m_grid->selectBlock(top, bottom);
}

void ProjectListTab::endEditMode()
{
    m_editing->endEditMode();
}

void ProjectListTab::returnToRowSelection()
{
    m_editing->returnToRowSelection();
}

void ProjectListTab::markerClicked(int row)
{
    // Row 0 is the corner cell, which works on every row, so the whole list is shown first.
    if (row == 0) {
        emit wholeListWanted();
        m_commands.nameStep(QStringLiteral("Mark or unmark all rows of the Project list"));
    } else {
        m_commands.nameStep(QStringLiteral("Mark or unmark row %1 of the Project list").arg(row));
    }
    // The Remove mark is set or cleared through markerClick after the step has its name, so the
    // change is recorded under that name.
    markerClick(m_project.projectList, row, Mark::Remove, UnmarkAll::WholeColumn);
}

void ProjectListTab::removeNvs()
{
    // Edit mode ends before any row is removed.
    m_editing->endEditMode();
    int row = m_grid->currentTableRow(); // the row current after the removal
    // The count is taken before the removal: three rows marked Remove give "Remove 3 NVs".
    m_commands.nameStep(
        QStringLiteral("Remove %1 NVs").arg(m_project.projectList.findRows(PrjCol::Mark, Mark::Remove).size()));
    m_project.removeMarkedRows(row);
    m_model->sync();
    // After the model has caught up, the current cell is put back on row, in the current column
    // but never the marker column.
    m_grid->setCurrentCell(qMax(m_grid->currentTableColumn(), 1), row);
}

void ProjectListTab::moveRowsUp()
{
    // Moving works only on a selection of whole rows; otherwise nothing is named or changed.
    if (!m_grid->isRowSelection())
        return;
    emit wholeListWanted(); // the block moves past its neighbours in the whole list
    const auto [top, bottom] = m_grid->selectedBlock();
    m_commands.nameStep(QStringLiteral("Move %1 rows up").arg(bottom - top + 1));
    // The model and the selection follow only when moveBlockUp reports a move; a block 5..7 is
    // then selected as 4..6.
    if (top >= 1 && m_project.projectList.moveBlockUp(top, bottom)) {
        m_model->sync();
        m_grid->selectBlock(top - 1, bottom - 1);
    }
}

void ProjectListTab::moveRowsDown()
{
    if (!m_grid->isRowSelection())
        return;
    emit wholeListWanted();
    const auto [top, bottom] = m_grid->selectedBlock();
    m_commands.nameStep(QStringLiteral("Move %1 rows down").arg(bottom - top + 1));
    // As for Up, the selection follows the move: a block 5..7 becomes 6..8.
    if (top >= 1 && m_project.projectList.moveBlockDown(top, bottom)) {
        m_model->sync();
        m_grid->selectBlock(top + 1, bottom + 1);
    }
}
