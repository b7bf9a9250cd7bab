/*
 * Paths for the harnesses' files, all inside one temporary folder made on first use.
 */
#include "harness.h"

#include <QDir>
#include <QTemporaryDir>

namespace Fuzz {

QString scratchPath(const QString &name)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/korvex-fuzz-XXXXXX"));
    return dir.filePath(name);
}

} // namespace Fuzz
