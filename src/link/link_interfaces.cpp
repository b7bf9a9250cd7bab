/*
 * Supplies the text filter for the data-file dialog, declared in link_interfaces.h.
 */
#include "link/link_interfaces.h"

#include <QDir>
#include <QFileInfo>

QString dataFileDialogFilter()
{
    return QStringLiteral("Data file (*dat)");
}
