#include "link/download_data.h"

#include "build/data_file.h"
#include "model/input_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
Error fileError(const QString &file, const QString &text)
{
    return Error {.code = ErrorCode::FileDamaged,
                  .kind = ErrorKind::File,
                  .message = ErrorMessage::Text,
                  .file = file,
                  .detail = text};
}
} // namespace

DownloadData readDownloadData(const QString &path)
{
    DownloadData data;
    const QString shown = QDir::toNativeSeparators(path);
    // A FIFO or a device would block the open or never end; such a path is refused unopened.
    if (const QString refusal = InputFile::refusal(path, InputFile::kDataFileMaxBytes); !refusal.isEmpty()) {
        data.error = fileError(path, QStringLiteral("Data file '%1' cannot be opened: %2").arg(shown, refusal));
        return data;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        data.error =
            fileError(path, QStringLiteral("Data file '%1' cannot be opened: %2").arg(shown, file.errorString()));
        return data;
    }
    // Read in pieces up to one byte past the bound: a file that grows meanwhile is refused, not cut.
    QByteArray bytes;
    while (bytes.size() <= InputFile::kDataFileMaxBytes) {
        const QByteArray piece = file.read(qMin<qint64>(1 << 20, InputFile::kDataFileMaxBytes + 1 - bytes.size()));
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (file.error() != QFileDevice::NoError || bytes.size() > InputFile::kDataFileMaxBytes) {
        const QString why = file.error() != QFileDevice::NoError
            ? file.errorString()
            : QStringLiteral("it grew past the %1 bytes such a file can be").arg(InputFile::kDataFileMaxBytes);
        data.error = fileError(path, QStringLiteral("Data file '%1' cannot be read: %2").arg(shown, why));
        return data;
    }
    const QString name = QFileInfo(path).fileName();
    const DataFileContents contents = parseDataFile(bytes);
    if (!contents.error.isEmpty()) {
        data.error = fileError(path, QStringLiteral("Data file '%1' is corrupted at %2").arg(name, contents.error));
        return data;
    }
    const int records = int(contents.records.size());
    if (records > kDownloadMaxRecords) {
        data.error = Error {.code = ErrorCode::TooMany,
                            .kind = ErrorKind::Data,
                            .message = ErrorMessage::Text,
                            .file = path,
                            .count = records,
                            .detail = QStringLiteral("Data file '%1' holds %2 records: a download sends at most %3 "
                                                     "(it counts the records + 1 lines in 16 bits)")
                                          .arg(name)
                                          .arg(records)
                                          .arg(kDownloadMaxRecords)};
        return data;
    }
    data.lines = bytes;
    data.lineCount = records + 1;
    return data;
}
