#include "export_file.h"

#include "model/errors.h"
#include "model/native_file.h"

#include <QSaveFile>

void writeExportFile(const QString &path, const QByteArray &bytes)
{
    if (NativeFile::namesDevice(path))
        throw FileError(QStringLiteral("Cannot create file \"%1\": %2").arg(path, NativeFile::deviceNameReason()));
    QSaveFile file(path);
    // Unbuffered, so that write() reports what reached the disk (a buffered short write would be
    // counted as whole and then committed truncated).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    qsizetype done = 0;
    for (qint64 n = 0; done < bytes.size(); done += n)
        if ((n = file.write(bytes.constData() + done, bytes.size() - done)) <= 0)
            break;
    if (done != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
    }
    if (!file.commit())
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}
