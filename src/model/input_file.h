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

#include <cerrno>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace InputFile {

// Bounds by kind, some hundred times the largest real file.
constexpr qint64 kXifMaxBytes = 64LL << 20;
constexpr qint64 kSnvtMaxBytes = 64LL << 20;
constexpr qint64 kSettingsMaxBytes = 64LL << 20;
constexpr qint64 kTableMaxBytes = 512LL << 20;
constexpr qint64 kDataFileMaxBytes = 64LL << 20; // a data file of 65535 records is 1.3 MB

// Whether a symbolic link counts as the file it names (the usual inputs) or is refused (the files a
// program keeps beside the project for itself, which it never makes as links).
enum class Links { Followed, Refused };

// Why path cannot be read as an input file of at most maxBytes bytes, or nullopt when it can.
inline std::optional<Error> refusal(const QString &path, qint64 maxBytes, Links links = Links::Followed)
{
    if (path.isEmpty())
        return Error {.message = ErrorMessage::NoFileName};
    if (NativeFile::namesDevice(path))
        return Error {.message = ErrorMessage::DeviceName};
    const QFileInfo info(path);
    if (info.isSymLink() && links == Links::Refused)
        return Error {.message = ErrorMessage::LinkNotFile,
                      .otherFile = QDir::toNativeSeparators(info.symLinkTarget())};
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

// Opens path for reading without ever waiting: a FIFO put in the file's place after it was checked
// opens at once (and is then refused), where a plain open would wait for a writer for ever.
inline bool openWithoutWaiting(QFile &file, const QString &path, QString &why)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info
    { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = QStringLiteral("it is not a regular file (a device, a FIFO or a socket), so it cannot be read as one");
        return false;
    }
    // Reads from a regular file never wait: the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        why = file.errorString();
        return false;
    }
    return true;
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return false;
    }
    return true;
#endif
}

// The whole file. Throws FileError "Cannot open file "<path>": <why>" (or "Cannot read file ...").
inline QByteArray read(const QString &path, qint64 maxBytes, Links links = Links::Followed)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (std::optional<Error> why = refusal(path, maxBytes, links))
        throw FileError(Error {.message = ErrorMessage::CannotOpenFile, .file = shown}.because(std::move(*why)));
    QFile file;
    if (QString why; !openWithoutWaiting(file, path, why))
        throw FileError(Error {.message = ErrorMessage::CannotOpenFile, .file = shown, .detail = why});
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
