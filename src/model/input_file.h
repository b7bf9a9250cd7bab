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

#include <cerrno>
#include <cstring>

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

// Why path cannot be read as an input file of at most maxBytes bytes, or an empty text when it can.
inline QString refusal(const QString &path, qint64 maxBytes, Links links = Links::Followed)
{
    if (path.isEmpty())
        return QStringLiteral("no file name given");
    const QFileInfo info(path);
    if (info.isSymLink() && links == Links::Refused)
        return QStringLiteral("it is a link to \"%1\", not a file").arg(QDir::toNativeSeparators(info.symLinkTarget()));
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
    if (const QString why = refusal(path, maxBytes, links); !why.isEmpty())
        throw FileError(QStringLiteral("Cannot open file \"%1\": %2").arg(shown, why));
    QFile file;
    if (QString why; !openWithoutWaiting(file, path, why))
        throw FileError(QStringLiteral("Cannot open file \"%1\": %2").arg(shown, why));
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
