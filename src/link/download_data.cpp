#include "link/download_data.h"

#include "build/data_file.h"
#include "model/input_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

DownloadData readDownloadData(const QString &path)
{
    DownloadData data;
    const QString shown = QDir::toNativeSeparators(path);
    // A FIFO or a device would block the open or never end; such a path is refused unopened.
    if (std::optional<Error> refusal = InputFile::refusal(path, InputFile::kDataFileMaxBytes)) {
        data.error = Error {.message = ErrorMessage::DataFileUnreadable, .file = shown}.because(std::move(*refusal));
        return data;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        data.error = Error {.message = ErrorMessage::DataFileUnreadable, .file = shown, .detail = file.errorString()};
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
        data.error = file.error() != QFileDevice::NoError
            ? Error {.message = ErrorMessage::CannotReadFile, .file = shown, .detail = file.errorString()}
            : Error {.message = ErrorMessage::FileGrewTooLarge, .file = shown, .count = InputFile::kDataFileMaxBytes};
        return data;
    }
    const QString name = QFileInfo(path).fileName();
    const DataFileContents contents = parseDataFile(bytes);
    if (contents.error) {
        // The reason of the file's fault ("line 3: bad check byte") follows the link's own text.
        const Error &fault = contents.error->message == ErrorMessage::DataFileBad && contents.error->cause
            ? *contents.error->cause
            : *contents.error;
        data.error = Error {.message = ErrorMessage::DataFileCorrupted, .file = name}.because(fault);
        return data;
    }
    const int records = int(contents.records.size());
    if (records > kDownloadMaxRecords) {
        data.error = Error {.message = ErrorMessage::DataFileTooManyRecords,
                            .file = name,
                            .value = QString::number(kDownloadMaxRecords),
                            .count = records};
        return data;
    }
    data.lines = bytes;
    data.lineCount = records + 1;
    return data;
}
