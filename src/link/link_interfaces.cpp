#include "link/link_interfaces.h"

#include <QDir>
#include <QFileInfo>

QString DataFileDialogFilter()
{
    return QStringLiteral("Data file (*dat)");
}
