// TForm1: the three grids - marks, selection, moving rows, the view rules and the counters.
#include "form1.h"

#include "form3.h"
#include "model/errors.h"
#include "views/fault.h"
#include "views/grid_view.h"
#include "model/marking.h"
#include "views/project_list_editing.h"
#include "views/table_model.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

void TForm1::connectGrids()
{
    // A marker click is passed on as column 0, the only column StringGridFixedCellClick acts on.
    for (TGridView *grid : {StringGrid2, StringGrid3})
        connect(grid, &TGridView::markerClicked, this,
                [this, grid](int row) { runCommand([=, this] { StringGridFixedCellClick(grid, 0, row); }); });
    connect(StringGrid1, &TGridView::cellDoubleClicked, this,
            [this](int col, int row) { runCommand([=, this] { StringGridDblClick(StringGrid1, col, row); }); });
    connect(StringGrid1, &TGridView::cellPressed, this, [this](Qt::MouseButton button, int, int row) {
        // Only a left press on row 1 or below enables Discover.
        if (button == Qt::LeftButton && row >= 1)
            StringGrid1Click();
    });
    // currentChanged fires for keyboard moves as well as clicks, so Commission and Discover follow
    // any change of the current cell.
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                StringGrid1SelectCell(current.column(), TTableModel::tableRow(current));
                StringGrid1Click();
            });
    // A choice or an edit mark: "Registers" and the counters follow at once.
    connect(m_editing, &TProjectListEditing::cellsChanged, this,
            [this] { RunGuarded([this] { refreshTables(true); }); });
    // Showing a tab shows its rows as the rules want them.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { RunGuarded([this] { refreshTables(true); }); });
}

void TForm1::refreshTables(bool reportFaults)
{
    // ApplyRulesToAll returns the first cell it cannot read as a fault text, or empty when every
    // cell reads.
    QString fault = m_project.ApplyRulesToAll();
    m_deviceModel->sync();
    m_nvModel->sync();
    // All three models are synced before counting, so the grids show the new rows even when
    // counting throws.
    m_projectModel->sync();
    try {
        UpdateCounters();
    } catch (const EConvertError &e) {
        // Only one fault is reported: the rules' fault wins over a counting error.
        if (fault.isEmpty())
            fault = e.message();
    }
    if (reportFaults && !fault.isEmpty())
        ShowFault(fault);
}

void TForm1::UpdateCounters()
{
    labLonVar->setText(QString::number(m_project.LonVariableCount()));
    labMbReg->setText(QString::number(m_project.ModbusRegisterCount()));
}

void TForm1::showProject()
{
    loadSettingsPanel();
    UpdateSettingsPanel();
    // Unlike openProjectFile, a fault found here is shown.
    RunGuarded([this] { refreshTables(true); });
}

void TForm1::StringGrid1Click()
{
    if (StringGrid1->currentTableRow() >= 1)
        btnDiscover->setEnabled(true);
}

void TForm1::StringGrid1SelectCell(int, int row)
{
    // Commission is enabled only for a row CanCommission accepts; any other row disables it.
    btnComission->setEnabled(CanCommission(m_project, row));
}

void TForm1::StringGridFixedCellClick(TGridView *grid, int col, int row)
{
    if (col != 0)
        return;
    // NV list markers set Mark::Chosen with TUnmarkAll::OwnMark; Project list markers set
    // Mark::Remove with TUnmarkAll::WholeColumn.
    if (grid == StringGrid2)
        MarkerClick(m_project.NvList, row, Mark::Chosen, TUnmarkAll::OwnMark);
    else if (grid == StringGrid3)
        MarkerClick(m_project.ProjectList, row, Mark::Remove, TUnmarkAll::WholeColumn);
}

void TForm1::StringGridDblClick(TGridView *grid, int col, int row)
{
    if (grid == StringGrid3) {
        m_editing->StringGridDblClick(col, row);
        return;
    }
    // On the Device list, a double click on a data row opens Form3 filled with that row's name,
    // Neuron ID, subnet, node and description.
    if (grid != StringGrid1 || row < 1 || col < 0)
        return;
    const TProjectTable &devices = m_project.DeviceList;
    m_form3->showSave({devices.Cell(DevCol::DeviceName, row), devices.Cell(DevCol::NeuronId, row),
                       devices.Cell(DevCol::Subnet, row), devices.Cell(DevCol::Node, row),
                       devices.Cell(DevCol::Description, row)});
}

void TForm1::btnUpClick()
{
    if (!StringGrid3->isRowSelection())
        return;
    const auto [top, bottom] = StringGrid3->selectedBlock();
    // top must be at least 1; when MoveBlockUp reports no move, the selection stays. Moving rows 3
    // to 5 up selects rows 2 to 4.
    if (top >= 1 && m_project.ProjectList.MoveBlockUp(top, bottom)) {
        m_projectModel->sync();
        StringGrid3->selectBlock(top - 1, bottom - 1);
    }
}

void TForm1::btnDownClick()
{
    if (!StringGrid3->isRowSelection())
        return;
    const auto [top, bottom] = StringGrid3->selectedBlock();
    // The selection follows the block down by one: rows 3 to 5 become 4 to 6.
    if (top >= 1 && m_project.ProjectList.MoveBlockDown(top, bottom)) {
        m_projectModel->sync();
        StringGrid3->selectBlock(top + 1, bottom + 1);
    }
}

void TForm1::returnGridsToRowSelection()
{
    m_editing->returnToRowSelection();
}
