#pragma once

// Reading an input file whole (XIF, SNVT.csv, the project's files, a configuration data file) with
// two guards: it must be a regular file, since a FIFO or a device would block the read or never end
// (/dev/zero), and it must not be larger than a bound far above any real file of its kind, checked
// before anything is read.

#include "errors.h"
#include "native_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace InputFile {

// Bounds by kind, some hundred times the largest real file.
constexpr qint64 kXifMaxBytes = 64LL << 20;
constexpr qint64 kSnvtMaxBytes = 64LL << 20;
constexpr qint64 kSettingsMaxBytes = 64LL << 20;
constexpr qint64 kTableMaxBytes = 512LL << 20;
constexpr qint64 kDataFileMaxBytes = 64LL << 20; // a data file of 65535 records is 1.3 MB

// Why path cannot be read as an input file of at most maxBytes bytes, or an empty text when it can.
// A symbolic link counts as the file it names.
inline QString refusal(const QString &path, qint64 maxBytes)
{
    if (path.isEmpty())
        return QStringLiteral("no file name given");
    if (NativeFile::namesDevice(path))
        return NativeFile::deviceNameReason();
    const QFileInfo info(path);
    if (!info.exists())
        return info.isSymLink() ? QStringLiteral("it is a link to \"%1\", which does not exist")
                                      .arg(QDir::toNativeSeparators(info.symLinkTarget()))
                                : QStringLiteral("No such file");
    if (info.isDir())
        return QStringLiteral("it is a folder");
    if (!info.isFile())
        return QStringLiteral("it is not a regular file (a device, a FIFO or a socket), so it cannot be read as one");
    if (info.size() > maxBytes)
        return QStringLiteral("it is %1 bytes long, more than the %2 bytes such a file can be")
            .arg(info.size())
            .arg(maxBytes);
    return QString();
}

// The whole file. Throws FileError "Cannot open file "<path>": <why>" (or "Cannot read file ...").
inline QByteArray read(const QString &path, qint64 maxBytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (const QString why = refusal(path, maxBytes); !why.isEmpty())
        throw FileError(QStringLiteral("Cannot open file \"%1\": %2").arg(shown, why));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file \"%1\": %2").arg(shown, file.errorString()));
    // Read in pieces: a file that grows while it is read stops at the bound all the same.
    QByteArray bytes;
    bytes.reserve(qsizetype(qMin(file.size(), maxBytes)));
    while (bytes.size() <= maxBytes) {
        const QByteArray piece = file.read(qMin<qint64>(1 << 20, maxBytes + 1 - bytes.size()));
        if (file.error() != QFileDevice::NoError)
            throw FileError(QStringLiteral("Cannot read file \"%1\": %2").arg(shown, file.errorString()));
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (bytes.size() > maxBytes)
        throw FileError(QStringLiteral("Cannot read file \"%1\": it grew past the %2 bytes such a file can be")
                            .arg(shown)
                            .arg(maxBytes));
    return bytes;
}

} // namespace InputFile
