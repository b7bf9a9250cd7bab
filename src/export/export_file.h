#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to path in one piece: the file is either wholly written or left as it was. Throws
// FileError naming the file and saying why.
void writeExportFile(const QString &path, const QByteArray &bytes);
