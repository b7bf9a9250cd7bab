/*
 * Chooses a file dialog's starting folder and name in a fixed order: first the project's compiled
 * data file, then for saves the project itself, then what the last chosen file suggests. The
 * "Projects" folder under the current directory is the fallback.
 */
#include "model/file_dialog_start.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The data file Compile writes for a project: its path with "dat" for the last three characters.
QFileInfo dataFileOf(const QString &projectFile)
{
    // The last three characters are swapped whatever they are: "/p/plant.prj" gives
    // "/p/plant.dat".
    return QFileInfo(projectFile.chopped(3) + QLatin1String("dat"));
}
} // namespace

FileDialogStart fileDialogStart(DialogFile kind, const QString &lastChosen, const QString &currentDir,
                                const QString &projectFile)
{
    if (kind == DialogFile::DataFile && !projectFile.isEmpty() && dataFileOf(projectFile).isFile()) {
        const QFileInfo data = dataFileOf(projectFile);
        return {data.absolutePath(), data.fileName()};
    }
    if (kind == DialogFile::ProjectSave) {
        if (!projectFile.isEmpty()) {
            const QFileInfo project(projectFile);
            return {project.absolutePath(), project.fileName()};
        }
        // With no project in the window, a save starts exactly like an open.
        kind = DialogFile::Project;
    }
    const QString projects = QDir(currentDir).filePath(QStringLiteral("Projects"));
    if (lastChosen.isEmpty())
        return {projects, QString()};
    const QFileInfo last(lastChosen);
    if (kind == DialogFile::Xif)
        return {last.absolutePath(), QString()};
    const bool project = last.suffix().compare(QLatin1String("prj"), Qt::CaseInsensitive) == 0;
    if (kind == DialogFile::DataFile) {
        if (last.suffix().compare(QLatin1String("dat"), Qt::CaseInsensitive) == 0)
            return {last.absolutePath(), last.fileName()};
        if (!project)
            return {projects, QString()};
        const QFileInfo data = dataFileOf(lastChosen);
        // A project with no compiled data file beside it still gives its folder, with no name
        // filled in.
        return {last.absolutePath(), data.isFile() ? data.fileName() : QString()};
    }
    if (project)
        return {last.absolutePath(), last.fileName()};
    return {projects, QString()};
}
