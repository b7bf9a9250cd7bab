/*
 * Builds the Device list tab over the project's device table and turns its buttons, double clicks
 * and dropped XIF files into project changes. The grid shows the table through a TableModel the
 * tab creates and deletes itself. Add opens the Device Properties dialog, whose applyDevice
 * callback changes the project, names the undo step and emits tablesChanged. A double click runs
 * editDevice inside a command of the runner. Delete and the XIF imports name their step before
 * they change the project, so those changes fall under that name. deleteDevice syncs the model
 * itself; other changes reach the views through the runner or whoever follows tablesChanged.
 */
#include "device_list_tab.h"

#include "command_runner.h"
#include "dialogs/device_properties_dialog.h"
#include "file_places.h"
#include "import/xif_importer.h"
#include "model/project.h"
#include "views/grid_view.h"
#include "views/table_model.h"
#include "widget_helpers.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// The model is created in the initializer list with no QObject parent, so only the destructor
// frees it.
DeviceListTab::DeviceListTab(Project &project, IMessageOutlets &outlets, FilePlaces &files, ICommandRunner &commands,
                             QWidget *parent)
    : QWidget(parent)
    , m_project(project)
    , m_outlets(outlets)
    , m_files(files)
    , m_commands(commands)
    , m_model(new TableModel(project.deviceList))
{
    setObjectName(QStringLiteral("deviceTab"));
    m_grid = named(new GridView(GridKind::DeviceList, this), "deviceGrid");
    m_grid->setTableModel(m_model);
    // Only the Uncommissioned mark gets a tool tip; every other mark gets an empty text.
    m_model->setMarkToolTip([](const QString &mark, int) {
        return mark == Mark::Uncommissioned ? QStringLiteral("Not yet commissioned: press Commission") : QString();
    });
    m_addButton = commandButton(commands, QStringLiteral("Add"), "addButton", QStringLiteral("Add a device"),
                                [this] { addDevice(); });
    m_deleteButton =
        commandButton(commands, QStringLiteral("Delete"), "deleteButton",
                      QStringLiteral("Delete the selected device with its NVs"), [this] { deleteDevice(); });
    m_importXifButton =
        commandButton(commands, QStringLiteral("Import XIF"), "importXifButton",
                      QStringLiteral("Read the selected device's XIF file into the NV list"), [this] { importXif(); });
    m_buttons = new QHBoxLayout;
    for (QPushButton *b : {m_addButton, m_deleteButton, m_importXifButton})
        m_buttons->addWidget(b);
    m_buttons->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(m_grid, 1);
    right->addLayout(m_buttons);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->addLayout(right, 1);

    // The double click runs as a command, so the runner shows its fault and turns the edit into a
    // step. Row 0 and negative columns never open the dialog: only data rows, counted from 1, are
    // edited.
    connect(m_grid, &GridView::cellDoubleClicked, this, [this](int col, int row) {
        m_commands.runCommand([=, this] {
            if (row >= 1 && col >= 0)
                editDevice(row);
        });
    });
    // The row emitted is read back from the grid after the press, not taken from the pressed cell;
    // a press with another button, or on row 0, emits nothing.
    connect(m_grid, &GridView::cellPressed, this, [this](Qt::MouseButton button, int, int row) {
        if (button == Qt::LeftButton && row >= 1)
            emit devicePressed(currentRow());
    });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { emit currentDeviceChanged(TableModel::tableRow(current)); });

    // Created once, after the main window, and kept: the fields keep their values between openings.
    m_dialog = std::make_unique<DevicePropertiesDialog>(this);
    // Runs when the dialog applies: the project applies the fields to the current row, the mode
    // choosing add or edit. A successful Add enables Import XIF. tablesChanged is emitted whether
    // or not the apply went through; the step is named only on success, e.g. an edit of device
    // Boiler names it "Edit device Boiler". The result tells the dialog whether it was done.
    m_dialog->applyDevice = [this](DeviceDialogMode mode, const DeviceFields &fields) {
        const bool done = m_project.applyDevice(mode, fields, currentRow(), m_outlets);
        if (done && mode == DeviceDialogMode::Add) {
            m_importXifButton->setEnabled(true);
            emit deviceAdded();
        }
        emit tablesChanged();
        if (done)
            m_commands.nameStep(
                (mode == DeviceDialogMode::Add ? QStringLiteral("Add device %1") : QStringLiteral("Edit device %1"))
                    .arg(fields.name));
        return done;
    };
}

DeviceListTab::~DeviceListTab()
{
    // The grid reads the project while it is torn down: it goes before its model.
    delete m_grid;
    // The grid, a child of the tab, is deleted first by hand so it is gone before the model it
    // reads; the model has no parent and is freed only here.
    delete m_model;
}

// The panel goes in at index 0, left of the grid column. Each extra button is inserted just before
// the last item of the button row, the stretch, so they follow Import XIF in the order given and
// stay packed to the left.
void DeviceListTab::placeBeside(QWidget *settingsPanel, const QList<QPushButton *> &buttons)
{
    m_layout->insertWidget(0, settingsPanel);
    for (QPushButton *b : buttons)
        m_buttons->insertWidget(m_buttons->count() - 1, b);
}

int DeviceListTab::currentRow() const
{
    return m_grid->currentTableRow();
}

void DeviceListTab::sync()
{
    m_model->sync();
}

void DeviceListTab::layOutColumns(double scale)
{
    QList<int> widths;
    for (const ColumnInfo &c : deviceListColumns())
        widths.append(c.width);
    m_grid->setWidthScale(scale);
    m_grid->setColumnWidths(widths);
}

void DeviceListTab::showDomainIdColumn(bool shown)
{
    // Hidden differs from shown exactly when the column is already as asked (hidden and not shown,
    // or shown and not hidden).
    if (m_grid->isColumnHidden(DevCol::DomainId) != shown)
        return; // as it is, with the width the user may have given it
    // Only a real change gets here: -1 is passed to hide, kDomainIdShownWidth to show, so a width
    // the user gave is kept while nothing changes.
    m_grid->setColumnShown(DevCol::DomainId, shown ? kDomainIdShownWidth : -1);
}

void DeviceListTab::addDevice()
{
    m_dialog->showAdd();
}

void DeviceListTab::editDevice(int row)
{
    // Save Record writes the current row: the row shown must be it, also when the double click
    // landed on the marker column, whose press selects nothing.
    if (m_grid->currentTableRow() != row)
        m_grid->setCurrentCell(qMax(m_grid->currentTableColumn(), 1), row);
    const ProjectTable &devices = m_project.deviceList;
    // The dialog gets the row's cells from the project table, read after the current row has been
    // set.
    m_dialog->showSave({devices.cell(DevCol::DeviceName, row), devices.cell(DevCol::NeuronId, row),
                        devices.cell(DevCol::Subnet, row), devices.cell(DevCol::Node, row),
                        devices.cell(DevCol::Description, row)});
}

void DeviceListTab::deleteDevice()
{
    // Rows of the Project list may go: edit mode ends before the edit mark could land on another row.
    emit removingRows();
    // Named before the delete, while currentRow still is the device's row.
    m_commands.nameStep(
        QStringLiteral("Delete device %1").arg(m_project.deviceList.cell(DevCol::DeviceName, currentRow())));
    // Project::deleteDevice returns the row to make current next; the model is synced first so
    // that row exists in the view when it is selected, in column 1 or later.
    const int row = m_project.deleteDevice(currentRow());
    m_model->sync();
    m_grid->setCurrentCell(qMax(m_grid->currentTableColumn(), 1), row);
}

void DeviceListTab::importXif()
{
    const int row = currentRow();
    XifImporter importer(m_project, m_outlets);
    // canImport is asked before the file dialog opens, so a refused row asks for no file; a
    // cancelled dialog returns an empty path and nothing is changed or named.
    if (!importer.canImport(row))
        return;
    const QString path = m_files.chooseXif();
    if (path.isEmpty())
        return;
    m_commands.nameStep(QStringLiteral("Import XIF for %1").arg(m_project.deviceList.cell(DevCol::DeviceName, row)));
    // SnvtLocation is given the project's folder, which is empty for a project never opened or
    // saved.
    importer.importFile(path, row, SnvtLocation::standard(m_files.projectFolder()));
}

void DeviceListTab::importDroppedXif(const QString &path, int row)
{
    // The row comes from a drop and is checked here: row 0 and rows past the table's end are
    // ignored.
    if (row < 1 || row >= m_project.deviceList.rowCount())
        return;
    // The dropped-on row becomes current before canImport, matching importXif, which checks the
    // current row.
    m_grid->setCurrentCell(qMax(m_grid->currentTableColumn(), 1), row);
    XifImporter importer(m_project, m_outlets);
    if (!importer.canImport(row))
        return;
    // No dialog chose the file, so fileChosen records it as where the next open dialog starts.
    m_files.fileChosen(path);
    m_commands.nameStep(QStringLiteral("Import XIF for %1").arg(m_project.deviceList.cell(DevCol::DeviceName, row)));
    importer.importFile(path, row);
}
