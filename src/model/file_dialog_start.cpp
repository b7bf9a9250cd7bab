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
    if (last.suffix().compare(QLatin1String("prj"), Qt::CaseInsensitive) == 0)
        return {last.absolutePath(), last.fileName()};
    return {projects, QString()};
}
