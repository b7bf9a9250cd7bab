#include "model/file_dialog_start.h"

#include <QDir>
#include <QFileInfo>

TFileDialogStart FileDialogStart(TDialogFile kind, const QString &lastChosen, const QString &currentDir)
{
    const QString projects = QDir(currentDir).filePath(QStringLiteral("Projects"));
    if (lastChosen.isEmpty())
        return {projects, QString()};
    const QFileInfo last(lastChosen);
    if (kind == TDialogFile::Xif)
        return {last.absolutePath(), QString()};
    const bool project = last.suffix().compare(QLatin1String("prj"), Qt::CaseInsensitive) == 0;
    if (kind == TDialogFile::DataFile) {
        if (last.suffix().compare(QLatin1String("dat"), Qt::CaseInsensitive) == 0)
            return {last.absolutePath(), last.fileName()};
        if (!project)
            return {projects, QString()};
        // The data file of a project is its path with "dat" for the last three characters.
        const QFileInfo data(lastChosen.chopped(3) + QLatin1String("dat"));
        return {last.absolutePath(), data.isFile() ? data.fileName() : QString()};
    }
    if (project)
        return {last.absolutePath(), last.fileName()};
    return {projects, QString()};
}
