#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to path in one piece: the file is either wholly written or left as it was. Throws
// EFileError naming the file and saying why.
void WriteExportFile(const QString &path, const QByteArray &bytes);
