// TForm1: the commands - project file, Build, devices, NV selection (the serial link: form1_link.cpp).
#include "form1.h"

#include "form1_outlets.h"
#include "form3.h"
#include "gui_outlets.h"
#include "import/xif_importer.h"
#include "model/errors.h"
#include "project/project_file.h"
#include "views/fault.h"
#include "views/grid_view.h"
#include "views/project_list_editing.h"
#include "views/table_model.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>

namespace {
// Both the lower-case and the upper-case extension are listed, so either spelling shows in the
// Import XIF dialog.
const QString kXifFilter = QStringLiteral("External Interface file (*.xif *.XIF)");
} // namespace

void TForm1::btnOpenPrjClick()
{
    // Open and Save both start from the last file chosen in the open dialog, with the current
    // directory as the other input.
    const TDialogPreset preset = ProjectDialogPreset(m_openDialogFile, QDir::currentPath());
    const QString path = m_dialogs.openFileName(
        {QStringLiteral("Open Project"), preset.folder, preset.fileName, kProjectDialogFilter, {}});
    // An empty path means the dialog was cancelled: the remembered file and the project stay as
    // they were.
    if (path.isEmpty())
        return;
    m_openDialogFile = path;
    openProjectFile(path);
}

void TForm1::openProjectFile(const QString &path)
{
    // The opened tables replace the rows under the edit mark: edit mode ends before they come in.
    m_editing->endEditMode();
    const QString port = TProjectFile::Open(m_project, path);
    fillPortList();
    // The port list is rebuilt before the saved port is looked up; a port not in the list gives
    // index -1, which leaves the box with no choice.
    ComboBox4->setCurrentIndex(ComboBox4->findText(port, Qt::MatchExactly));
    loadSettingsPanel();
    UpdateSettingsPanel();
    // Faults are not reported here (false), so the caller decides whether to show them.
    refreshTables(false);
}

void TForm1::btnSavePrjClick()
{
    saveProject();
}

QString TForm1::saveProject()
{
    const TDialogPreset preset = ProjectDialogPreset(m_openDialogFile, QDir::currentPath());
    const QString path = m_dialogs.saveFileName(
        {QStringLiteral("Save Project"), preset.folder, preset.fileName, kProjectDialogFilter, kProjectDefaultSuffix});
    if (path.isEmpty())
        return {};
    m_saveDialogFile = path;
    // The grids leave cell editing before the tables are written.
    returnGridsToRowSelection();
    bool saved = false;
    // saved is set only when Save returns without throwing, so a failed save gives the caller an
    // empty path, like a cancel.
    RunGuarded([&] {
        TProjectFile::Save(m_project, path, ComboBox4->currentText(), *m_outlets);
        saved = true;
    });
    return saved ? path : QString();
}

void TForm1::btnBuildClick()
{
    // The window outlets give Build the message boxes and the status bar, and also the window's
    // own Save and end of Project list editing.
    TProjectBuilder::Build(m_project, *m_outlets);
}

void TForm1::btnAddClick()
{
    m_form3->showAdd();
}

void TForm1::btnDeleteClick()
{
    // Rows of the Project list may go: edit mode ends before the edit mark could land on another row.
    m_editing->endEditMode();
    // DeleteDevice returns the row to select next; the column is kept but raised to at least 1, so
    // the cursor never lands in column 0.
    const int row = m_project.DeleteDevice(StringGrid1->currentTableRow());
    m_deviceModel->sync();
    StringGrid1->setCurrentCell(qMax(StringGrid1->currentTableColumn(), 1), row);
}

void TForm1::btnImportXifClick()
{
    const int row = StringGrid1->currentTableRow();
    TXifImporter importer(m_project, *m_outlets);
    // The row is checked before any dialog opens, so nothing is asked when this row cannot take an
    // import.
    if (!importer.CanImport(row))
        return;
    // With no file chosen yet, the dialog starts in Projects under the current directory;
    // otherwise it starts in the folder of the last chosen file.
    const QString folder = m_openDialogFile.isEmpty() ? QDir::current().filePath(QStringLiteral("Projects"))
                                                      : QFileInfo(m_openDialogFile).absolutePath();
    const QString path = m_dialogs.openFileName({QStringLiteral("Import XIF"), folder, {}, kXifFilter, {}});
    if (path.isEmpty())
        return;
    m_openDialogFile = path;
    importer.ImportFile(path, row);
}

void TForm1::btnNvToPrjClick()
{
    m_project.NvToPrj();
}

void TForm1::btnNvFromPrjClick()
{
    m_editing->endEditMode();
    int row = StringGrid3->currentTableRow();
    m_project.NvFromPrj(row);
    m_projectModel->sync();
    // As with Delete, edit mode has ended, and the cursor returns to row in a column of at least
    // 1.
    StringGrid3->setCurrentCell(qMax(StringGrid3->currentTableColumn(), 1), row);
}
