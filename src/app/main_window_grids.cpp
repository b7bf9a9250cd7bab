// MainWindow: the three grids - marks, selection, moving rows, the view rules and the counters.
#include "main_window.h"

#include "dialogs/device_properties_dialog.h"
#include "model/change_log.h"
#include "model/errors.h"
#include "views/fault.h"
#include "views/find_bar.h"
#include "views/grid_view.h"
#include "model/marking.h"
#include "views/project_list_editing.h"
#include "views/table_model.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

void MainWindow::connectGrids()
{
    for (GridView *grid : {m_nvGrid, m_projectGrid})
        connect(grid, &GridView::markerClicked, this,
                [this, grid](int row) { runCommand([=, this] { fixedCellClicked(grid, 0, row); }); });
    connect(m_deviceGrid, &GridView::cellDoubleClicked, this,
            [this](int col, int row) { runCommand([=, this] { gridDoubleClicked(m_deviceGrid, col, row); }); });
    connect(m_deviceGrid, &GridView::cellPressed, this, [this](Qt::MouseButton button, int, int row) {
        if (button == Qt::LeftButton && row >= 1)
            deviceGridClicked();
    });
    connect(m_deviceGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                deviceGridCellSelected(current.column(), TableModel::tableRow(current));
                deviceGridClicked();
            });
    // A choice or an edit mark: "Registers" and the counters follow at once.
    connect(m_editing, &ProjectListEditing::cellsChanged, this,
            [this] { runGuarded([this] { refreshTables(true); }); });
    // Showing a tab shows its rows as the rules want them.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { runGuarded([this] { refreshTables(true); }); });
}

void MainWindow::refreshTables(bool reportFaults)
{
    std::optional<Error> fault;
    {
        // "Access" and "Registers" follow the rest of the project: undo works them out again.
        ChangeRecorder::SilentScope derived(m_project.projectList);
        fault = m_project.applyRulesToAll();
    }
    m_deviceModel->sync();
    m_nvModel->sync();
    m_projectModel->sync();
    try {
        updateCounters();
    } catch (const ConversionError &e) {
        if (!fault)
            fault = e.error();
    }
    if (reportFaults && fault)
        showFault(*fault);
}

void MainWindow::updateCounters()
{
    m_lonVariableCount->setText(QString::number(m_project.lonVariableCount()));
    m_modbusRegisterCount->setText(QString::number(m_project.modbusRegisterCount()));
}

void MainWindow::showProject()
{
    loadSettingsPanel();
    updateSettingsPanel();
    runGuarded([this] { refreshTables(true); });
    projectReplaced({});
}

void MainWindow::deviceGridClicked()
{
    if (m_deviceGrid->currentTableRow() >= 1)
        m_discoverButton->setEnabled(true);
}

void MainWindow::deviceGridCellSelected(int, int row)
{
    m_commissionButton->setEnabled(canCommission(m_project, row));
}

void MainWindow::fixedCellClicked(GridView *grid, int col, int row)
{
    if (col != 0)
        return;
    if (row == 0)
        m_findBar->clearAndClose(); // the corner marks the whole list: every row is shown first
    nameMarkStep(grid, row);
    if (grid == m_nvGrid)
        markerClick(m_project.nvList, row, Mark::Chosen, UnmarkAll::OwnMark);
    else if (grid == m_projectGrid)
        markerClick(m_project.projectList, row, Mark::Remove, UnmarkAll::WholeColumn);
}

void MainWindow::gridDoubleClicked(GridView *grid, int col, int row)
{
    if (grid == m_projectGrid) {
        m_editing->gridDoubleClicked(col, row);
        return;
    }
    if (grid != m_deviceGrid || row < 1 || col < 0)
        return;
    // Save Record writes the current row: the row shown must be it, also when the double click
    // landed on the marker column, whose press selects nothing.
    if (m_deviceGrid->currentTableRow() != row)
        m_deviceGrid->setCurrentCell(qMax(m_deviceGrid->currentTableColumn(), 1), row);
    const ProjectTable &devices = m_project.deviceList;
    m_devicePropertiesDialog->showSave({devices.cell(DevCol::DeviceName, row), devices.cell(DevCol::NeuronId, row),
                                        devices.cell(DevCol::Subnet, row), devices.cell(DevCol::Node, row),
                                        devices.cell(DevCol::Description, row)});
}

void MainWindow::moveRowsUp()
{
    if (!m_projectGrid->isRowSelection())
        return;
    m_findBar->clearAndClose(); // the block moves past its neighbours in the whole list
    const auto [top, bottom] = m_projectGrid->selectedBlock();
    nameStep(QStringLiteral("Move %1 rows up").arg(bottom - top + 1));
    if (top >= 1 && m_project.projectList.moveBlockUp(top, bottom)) {
        m_projectModel->sync();
        m_projectGrid->selectBlock(top - 1, bottom - 1);
    }
}

void MainWindow::moveRowsDown()
{
    if (!m_projectGrid->isRowSelection())
        return;
    m_findBar->clearAndClose();
    const auto [top, bottom] = m_projectGrid->selectedBlock();
    nameStep(QStringLiteral("Move %1 rows down").arg(bottom - top + 1));
    if (top >= 1 && m_project.projectList.moveBlockDown(top, bottom)) {
        m_projectModel->sync();
        m_projectGrid->selectBlock(top + 1, bottom + 1);
    }
}

void MainWindow::returnGridsToRowSelection()
{
    m_editing->returnToRowSelection();
}
