#include "export_file.h"

#include "model/errors.h"

#include <QSaveFile>

void writeExportFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Unbuffered, so that write() reports what reached the disk (a buffered short write would be
    // counted as whole and then committed truncated).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(Error {.message = ErrorMessage::CannotCreateFile, .file = path, .detail = file.errorString()});
    qsizetype done = 0;
    for (qint64 n = 0; done < bytes.size(); done += n)
        if ((n = file.write(bytes.constData() + done, bytes.size() - done)) <= 0)
            break;
    if (done != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError(Error {.message = ErrorMessage::CannotWriteFile, .file = path, .detail = reason});
    }
    if (!file.commit())
        throw FileError(Error {.message = ErrorMessage::CannotWriteFile, .file = path, .detail = file.errorString()});
}
