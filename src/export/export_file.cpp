/*
 * Hands the export bytes to OutputFile::write unchanged.
 */
#include "export_file.h"

#include "model/output_file.h"

void writeExportFile(const QString &path, const QByteArray &bytes, const QStringList &protectedFiles)
{
    OutputFile::write(path, bytes, protectedFiles);
}
