/*
 * Wraps the window's file dialogs and remembers where they start. Each open dialog that returns a
 * path stores it in m_openDialogFile, which fileDialogStart combines with the current directory
 * and, for save and data files, the project file to choose the next start folder and name.
 * setProjectFile and projectClosed keep m_projectFile, and with it projectFolder, in step with the
 * project the window holds.
 */
#include "file_places.h"

#include "gui_outlets.h"
#include "link/link_interfaces.h"
#include "model/file_dialog_start.h"
#include "project/project_file.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kXifFilter = QStringLiteral("External Interface file (*.xif *.XIF)");
} // namespace

FilePlaces::FilePlaces(FileDialogs &dialogs)
    : m_dialogs(dialogs)
{ }

QString FilePlaces::projectFolder() const
{
    // Empty when no project file is set, so export and point list dialogs then get no start
    // folder.
    return m_projectFile.isEmpty() ? QString() : QFileInfo(m_projectFile).path();
}

QString FilePlaces::chooseProjectToOpen()
{
    const FileDialogStart start = fileDialogStart(DialogFile::Project, m_openDialogFile, QDir::currentPath());
    const QString path = m_dialogs.openFileName(
        {QStringLiteral("Open Project"), start.folder, start.fileName, kProjectDialogFilter, {}});
    if (!path.isEmpty())
        m_openDialogFile = path;
    return path;
}

QString FilePlaces::chooseProjectToSave(const std::function<bool(const QString &path)> &mayUse)
{
    FileDialogStart start =
        fileDialogStart(DialogFile::ProjectSave, m_openDialogFile, QDir::currentPath(), m_projectFile);
    // Repeats until the user cancels or mayUse accepts; a refused path becomes the next dialog's
    // folder and file name, so the user returns to the choice made. An empty mayUse accepts any
    // path. Only an accepted path is kept, in m_saveDialogFile rather than m_openDialogFile.
    for (;;) {
        const QString path = m_dialogs.saveFileName({QStringLiteral("Save Project"), start.folder, start.fileName,
                                                     kProjectDialogFilter, kProjectDefaultSuffix});
        if (path.isEmpty())
            return {};
        if (!mayUse || mayUse(path)) {
            m_saveDialogFile = path;
            return path;
        }
        const QFileInfo chosen(path);
        start = {chosen.absolutePath(), chosen.fileName()};
    }
}

QString FilePlaces::chooseXif()
{
    const FileDialogStart start = fileDialogStart(DialogFile::Xif, m_openDialogFile, QDir::currentPath());
    // Only the start folder is given here: the dialog opens with no file name filled in.
    const QString path = m_dialogs.openFileName({QStringLiteral("Import XIF"), start.folder, {}, kXifFilter, {}});
    if (!path.isEmpty())
        m_openDialogFile = path;
    return path;
}

QString FilePlaces::chooseDataFile()
{
    const FileDialogStart start =
        fileDialogStart(DialogFile::DataFile, m_openDialogFile, QDir::currentPath(), m_projectFile);
    const QString path =
        m_dialogs.openFileName({QStringLiteral("Load CFG"), start.folder, start.fileName, dataFileDialogFilter(), {}});
    if (!path.isEmpty())
        m_openDialogFile = path;
    return path;
}

QString FilePlaces::choosePointListToImport()
{
    const QString path = m_dialogs.openFileName({QStringLiteral("Import point list"),
                                                 projectFolder(),
                                                 {},
                                                 QStringLiteral("Point list (*.csv *.CSV *.txt);;All files (*)"),
                                                 {}});
    if (!path.isEmpty())
        m_openDialogFile = path;
    return path;
}

QString FilePlaces::chooseExportFile(const QString &title, const QString &fileName, const QString &filter,
                                     const QString &suffix)
{
    return m_dialogs.saveFileName({title, projectFolder(), fileName, filter, suffix});
}

void FilePlaces::setProjectFile(const QString &path)
{
    // Stored absolute, so projectFolder returns an absolute folder whatever path was passed.
    m_projectFile = QFileInfo(path).absoluteFilePath();
}

void FilePlaces::projectClosed()
{
    m_projectFile.clear();
    m_saveDialogFile.clear();
    // Keeps only the folder, with a trailing slash, so the next dialog starts there without the
    // closed project's file name.
    if (!m_openDialogFile.isEmpty())
        m_openDialogFile = QFileInfo(m_openDialogFile).absolutePath() + QLatin1Char('/');
}
