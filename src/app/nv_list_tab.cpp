/*
 * Shows the project's nvList in a GridView through a TableModel, with a marker column and an
 * Accept NV button. Marker clicks and the button both run through ICommandRunner, each naming its
 * undo step. A click toggles the Chosen mark through markerClick, and acceptNvs hands the Chosen
 * rows to the project, then counts how many it took.
 */
#include "nv_list_tab.h"

#include "command_runner.h"
#include "model/marking.h"
#include "model/project.h"
#include "views/grid_view.h"
#include "views/table_model.h"
#include "widget_helpers.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

NvListTab::NvListTab(Project &project, ICommandRunner &commands, QWidget *parent)
    : QWidget(parent)
    , m_project(project)
    , m_commands(commands)
    , m_model(new TableModel(project.nvList))
{
    setObjectName(QStringLiteral("nvTab"));
    m_grid = named(new GridView(GridKind::NvList, this), "nvGrid");
    m_grid->setTableModel(m_model);
    // Chosen and Accepted marks get their own tooltips; any other mark gets none.
    m_model->setMarkToolTip([](const QString &mark, int) {
        if (mark == Mark::Chosen)
            return QStringLiteral("Marked for Accept NV");
        if (mark == Mark::Accepted)
            return QStringLiteral("In the Project list");
        return QString();
    });
    m_acceptNvButton =
        commandButton(commands, QStringLiteral("Accept NV"), "acceptNvButton",
                      QStringLiteral("Copy the NVs marked blue into the Project list"), [this] { acceptNvs(); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_acceptNvButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    // The click runs as a command, so the change of mark becomes one named step.
    connect(m_grid, &GridView::markerClicked, this,
            [this](int row) { m_commands.runCommand([=, this] { markerClicked(row); }); });
}

NvListTab::~NvListTab()
{
    // The grid reads the project while it is torn down: it goes before its model.
    delete m_grid;
    delete m_model;
}

void NvListTab::sync()
{
    m_model->sync();
}

void NvListTab::layOutColumns(double scale)
{
    QList<int> widths;
    for (const ColumnInfo &c : nvListColumns())
        widths.append(c.width);
    m_grid->setWidthScale(scale);
    m_grid->setColumnWidths(widths);
    // Column 0 is set after the others and is not scaled, so the marker column keeps 18 pixels.
    m_grid->setColumnWidth(0, 18);
}

void NvListTab::markerClicked(int row)
{
    // Row 0 is the corner cell: the whole list is shown first, then every row is marked or
    // unmarked.
    if (row == 0) {
        emit wholeListWanted();
        m_commands.nameStep(QStringLiteral("Mark or unmark all rows of the NV list"));
    } else {
        m_commands.nameStep(QStringLiteral("Mark or unmark row %1 of the NV list").arg(row));
    }
    markerClick(m_project.nvList, row, Mark::Chosen, UnmarkAll::OwnMark);
}

void NvListTab::acceptNvs()
{
    // Chosen rows are counted before and after the accept, and the difference is the number
    // accepted. For example, 5 marked with 1 still marked afterwards gives "Accept 4 NVs".
    const qsizetype chosen = m_project.nvList.findRows(NvCol::Mark, Mark::Chosen).size();
    m_project.acceptMarkedNvs();
    m_commands.nameStep(
        QStringLiteral("Accept %1 NVs").arg(chosen - m_project.nvList.findRows(NvCol::Mark, Mark::Chosen).size()));
}
