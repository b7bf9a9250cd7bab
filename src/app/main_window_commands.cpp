// MainWindow: the commands - project file, Build, devices, NV selection (the serial link: form1_link.cpp).
#include "main_window.h"

#include "main_window_outlets.h"
#include "dialogs/device_properties_dialog.h"
#include "gui_outlets.h"
#include "import/xif_importer.h"
#include "model/change_log.h"
#include "model/errors.h"
#include "project/project_file.h"
#include "project/project_lock.h"
#include "views/fault.h"
#include "views/grid_view.h"
#include "views/project_list_editing.h"
#include "views/table_model.h"

#include "model/file_dialog_start.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include <optional>

namespace {
const QString kXifFilter = QStringLiteral("External Interface file (*.xif *.XIF)");
} // namespace

void MainWindow::openProject()
{
    if (!askToSaveChanges())
        return;
    const FileDialogStart preset = fileDialogStart(DialogFile::Project, m_openDialogFile, QDir::currentPath());
    const QString path = m_dialogs.openFileName(
        {QStringLiteral("Open Project"), preset.folder, preset.fileName, kProjectDialogFilter, {}});
    if (path.isEmpty())
        return;
    m_openDialogFile = path;
    openProjectFile(path);
}

void MainWindow::openProjectFile(const QString &path)
{
    // A project opened from the command line starts the dialogs where one chosen in Open does.
    m_openDialogFile = QFileInfo(path).absoluteFilePath();
    // The opened tables replace the rows under the edit mark: edit mode ends before they come in.
    m_editing->endEditMode();
    QString port;
    {
        // Read and fingerprinted under one lock, so the fingerprint is of what was read.
        const ProjectLock lock = ProjectLock::forReading(path);
        port = ProjectFile::open(m_project, path);
        m_projectStamp = ProjectFile::stamp(path);
    }
    m_projectFile = QFileInfo(path).absoluteFilePath();
    fillPortList();
    m_portCombo->setCurrentIndex(portIndex(port));
    loadSettingsPanel();
    updateSettingsPanel();
    refreshTables(false);
    projectReplaced(path);
}

QString MainWindow::saveProject()
{
    const FileDialogStart preset = fileDialogStart(DialogFile::Project, m_openDialogFile, QDir::currentPath());
    const QString path = m_dialogs.saveFileName(
        {QStringLiteral("Save Project"), preset.folder, preset.fileName, kProjectDialogFilter, kProjectDefaultSuffix});
    if (path.isEmpty())
        return {};
    m_saveDialogFile = path;
    returnGridsToRowSelection();
    // What the command changed before the save (Build's marks) is its step; the saved state follows.
    commitStep();
    bool saved = false;
    runGuarded([&] {
        // The files on disk as the user agreed to save over them.
        QByteArray agreed;
        // Held from the look at the files on disk to the end of the save, but never while a question
        // waits for the user: other programs read and write the project meanwhile, and what they
        // changed after the question is asked about again.
        std::optional<ProjectLock> lock;
        for (;;) {
            lock.emplace(path);
            const QByteArray onDisk = ProjectFile::stamp(path);
            if (!changedElsewhere(path, onDisk) || onDisk == agreed)
                break;
            lock.reset();
            if (!mayOverwrite(path))
                return;
            agreed = onDisk;
        }
        ChangeRecorder::SilentScope editMarks(m_project.projectList); // Save clears the edit mark
        ProjectFile::save(m_project, path, m_portCombo->currentText(), *m_outlets);
        m_projectFile = QFileInfo(path).absoluteFilePath();
        m_projectStamp = ProjectFile::stamp(path);
        saved = true;
    });
    if (saved)
        projectSaved(path);
    return saved ? path : QString();
}

void MainWindow::compileProject()
{
    nameStep(QStringLiteral("Compile Project")); // the marks of the rows it finds wrong
    ProjectBuilder::build(m_project, *m_outlets);
    // The panel lists every problem, not only the first one the box showed.
    showProblems(findProblems(m_project));
}

void MainWindow::addDevice()
{
    m_devicePropertiesDialog->showAdd();
}

void MainWindow::deleteDevice()
{
    // Rows of the Project list may go: edit mode ends before the edit mark could land on another row.
    m_editing->endEditMode();
    nameStep(QStringLiteral("Delete device %1")
                 .arg(m_project.deviceList.cell(DevCol::DeviceName, m_deviceGrid->currentTableRow())));
    const int row = m_project.deleteDevice(m_deviceGrid->currentTableRow());
    m_deviceModel->sync();
    m_deviceGrid->setCurrentCell(qMax(m_deviceGrid->currentTableColumn(), 1), row);
}

void MainWindow::importXif()
{
    const int row = m_deviceGrid->currentTableRow();
    XifImporter importer(m_project, *m_outlets);
    if (!importer.canImport(row))
        return;
    const FileDialogStart start = fileDialogStart(DialogFile::Xif, m_openDialogFile, QDir::currentPath());
    const QString path = m_dialogs.openFileName({QStringLiteral("Import XIF"), start.folder, {}, kXifFilter, {}});
    if (path.isEmpty())
        return;
    m_openDialogFile = path;
    nameStep(QStringLiteral("Import XIF for %1").arg(m_project.deviceList.cell(DevCol::DeviceName, row)));
    importer.importFile(path, row,
                        SnvtLocation::standard(m_projectFile.isEmpty() ? QString() : QFileInfo(m_projectFile).path()));
}

void MainWindow::acceptNvs()
{
    const qsizetype chosen = m_project.nvList.findRows(NvCol::Mark, Mark::Chosen).size();
    m_project.acceptMarkedNvs();
    nameStep(QStringLiteral("Accept %1 NVs").arg(chosen - m_project.nvList.findRows(NvCol::Mark, Mark::Chosen).size()));
}

void MainWindow::removeNvs()
{
    m_editing->endEditMode();
    int row = m_projectGrid->currentTableRow();
    nameStep(QStringLiteral("Remove %1 NVs").arg(m_project.projectList.findRows(PrjCol::Mark, Mark::Remove).size()));
    m_project.removeMarkedRows(row);
    m_projectModel->sync();
    m_projectGrid->setCurrentCell(qMax(m_projectGrid->currentTableColumn(), 1), row);
}
