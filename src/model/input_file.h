#pragma once

// Reading an input file whole (XIF, SNVT.csv, the project's files, a configuration data file) with
// two guards: it must be a regular file, since a FIFO or a device would block the read or never end
// (/dev/zero), and it must not be larger than a bound far above any real file of its kind, checked
// before anything is read.

#include "errors.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <optional>

namespace InputFile {

// Bounds by kind, some hundred times the largest real file.
constexpr qint64 kXifMaxBytes = 64LL << 20;
constexpr qint64 kSnvtMaxBytes = 64LL << 20;
constexpr qint64 kSettingsMaxBytes = 64LL << 20;
constexpr qint64 kTableMaxBytes = 512LL << 20;
constexpr qint64 kDataFileMaxBytes = 64LL << 20; // a data file of 65535 records is 1.3 MB

// Why path cannot be read as an input file of at most maxBytes bytes, or nullopt when it can. A
// symbolic link counts as the file it names.
inline std::optional<Error> refusal(const QString &path, qint64 maxBytes)
{
    if (path.isEmpty())
        return Error {.message = ErrorMessage::NoFileName};
    const QFileInfo info(path);
    if (!info.exists()) {
        if (info.isSymLink())
            return Error {.message = ErrorMessage::DanglingLink,
                          .otherFile = QDir::toNativeSeparators(info.symLinkTarget())};
        return Error {.message = ErrorMessage::NoSuchFile};
    }
    if (info.isDir())
        return Error {.message = ErrorMessage::IsFolder};
    if (!info.isFile())
        return Error {.message = ErrorMessage::NotRegularInput};
    if (info.size() > maxBytes)
        return Error {.message = ErrorMessage::FileTooLarge, .value = QString::number(info.size()), .count = maxBytes};
    return std::nullopt;
}

// The whole file. Throws FileError "Cannot open file "<path>": <why>" (or "Cannot read file ...").
inline QByteArray read(const QString &path, qint64 maxBytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (std::optional<Error> why = refusal(path, maxBytes))
        throw FileError(Error {.message = ErrorMessage::CannotOpenFile, .file = shown}.because(std::move(*why)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(Error {.message = ErrorMessage::CannotOpenFile, .file = shown, .detail = file.errorString()});
    // Read in pieces: a file that grows while it is read stops at the bound all the same.
    QByteArray bytes;
    bytes.reserve(qsizetype(qMin(file.size(), maxBytes)));
    while (bytes.size() <= maxBytes) {
        const QByteArray piece = file.read(qMin<qint64>(1 << 20, maxBytes + 1 - bytes.size()));
        if (file.error() != QFileDevice::NoError)
            throw FileError(
                Error {.message = ErrorMessage::CannotReadFile, .file = shown, .detail = file.errorString()});
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (bytes.size() > maxBytes)
        throw FileError(Error {.message = ErrorMessage::FileGrewTooLarge, .file = shown, .count = maxBytes});
    return bytes;
}

} // namespace InputFile
