#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes bytes to path under the rule for files written outside the project's set (OutputFile): the
// project's own files (protectedFiles) refused, a device or FIFO written in place, a file replaced
// whole or left as it was. Throws FileError naming the file and saying why.
void writeExportFile(const QString &path, const QByteArray &bytes, const QStringList &protectedFiles = {});
