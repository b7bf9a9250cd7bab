#include "link/link_interfaces.h"

#include <QDir>
#include <QFileInfo>

TFileDialogStart DataFileDialogStart(const QString &lastPickedPath, const QString &currentDir)
{
    const QFileInfo last(lastPickedPath);
    if (!lastPickedPath.isEmpty() && last.suffix().toLower() == QLatin1String("prj"))
        return {last.absolutePath(), last.fileName()};
    return {QDir(currentDir).filePath(QStringLiteral("Projects")), QString()};
}

QString DataFileDialogFilter()
{
    return QStringLiteral("Data file (*dat)");
}
