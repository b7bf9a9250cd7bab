#include "output_file.h"

#include "errors.h"
#include "write_whole.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace OutputFile {
namespace {
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void cannotWrite(const QString &path, const QString &reason)
{
    throw FileError(Error {.message = ErrorMessage::CannotWriteFile, .file = shown(path), .detail = reason});
}

[[noreturn]] void cannotCreate(const QString &path, const QString &reason)
{
    throw FileError(Error {.message = ErrorMessage::CannotCreateFile, .file = shown(path), .detail = reason});
}

// The absolute name of path with its folder's links resolved, so that two names of one place compare
// equal whether or not the file exists.
QString placeOf(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

#ifdef Q_OS_UNIX
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

enum class Unnamed { Done, Failed, Unsupported };

// Writes bytes to a file without a name in the target's folder and names it only once it is whole
// (and on the disk), so that a kill at any moment leaves no part of a file behind. Unsupported: the
// folder's file system makes no such files, or the folder cannot be used (the named temporary file
// then says why); Failed: reason says why the write failed.
Unnamed writeUnnamed(const QByteArray &nativePath, const QByteArray &bytes, mode_t mode, QString &reason)
{
#ifdef O_TMPFILE
    const qsizetype slash = nativePath.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : nativePath.left(slash);
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return Unnamed::Unsupported;
    if (!writeAll(fd, bytes) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        reason = systemReason();
        ::close(fd);
        return Unnamed::Failed;
    }
    // A name of its own beside the target first (a link cannot replace a file), then the rename over
    // the target.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray temporary;
    for (int attempt = 0; attempt < 64 && temporary.isEmpty(); ++attempt) {
        const QByteArray name = nativePath + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            temporary = name;
        else if (errno != EEXIST)
            break;
    }
    ::close(fd);
    if (temporary.isEmpty())
        return Unnamed::Unsupported;
    if (::rename(temporary.constData(), nativePath.constData()) != 0) {
        reason = systemReason();
        ::unlink(temporary.constData());
        return Unnamed::Failed;
    }
    return Unnamed::Done;
#else
    Q_UNUSED(nativePath);
    Q_UNUSED(bytes);
    Q_UNUSED(mode);
    Q_UNUSED(reason);
    return Unnamed::Unsupported;
#endif
}
#endif
} // namespace

bool isStandardOutput(const QByteArray &nativePath)
{
#ifdef Q_OS_UNIX
    struct stat out = {};
    struct stat st = {};
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(nativePath.constData(), &st) == 0 && st.st_dev == out.st_dev
        && st.st_ino == out.st_ino;
#else
    Q_UNUSED(nativePath);
    return false;
#endif
}

QString protectedFileAt(const QByteArray &nativePath, const QStringList &protectedFiles)
{
    const QString place = placeOf(QFile::decodeName(nativePath));
#ifdef Q_OS_UNIX
    struct stat out = {};
    const bool outExists = ::stat(nativePath.constData(), &out) == 0;
#endif
    for (const QString &file : protectedFiles) {
#ifdef Q_OS_UNIX
        struct stat st = {};
        if (outExists && ::stat(QFile::encodeName(file).constData(), &st) == 0 && st.st_dev == out.st_dev
            && st.st_ino == out.st_ino)
            return file;
#endif
        if (place == placeOf(file))
            return file;
    }
    return QString();
}

void write(const QString &path, const QByteArray &bytes, const QStringList &protectedFiles)
{
    write(QFile::encodeName(path), path, bytes, protectedFiles);
}

void write(const QByteArray &nativePath, const QString &shownPath, const QByteArray &bytes,
           const QStringList &protectedFiles)
{
    if (nativePath.isEmpty())
        throw FileError(Error {.message = ErrorMessage::NoOutputFileName});
    if (const QString own = protectedFileAt(nativePath, protectedFiles); !own.isEmpty())
        throw FileError(
            Error {.message = ErrorMessage::OutputIsProjectFile, .file = shown(shownPath), .otherFile = shown(own)});
#ifdef Q_OS_UNIX
    struct stat st = {};
    const bool exists = ::lstat(nativePath.constData(), &st) == 0;
    if (isStandardOutput(nativePath)) {
        // Replacing it would pull it away from under the shell: the bytes go where it points.
        if (!writeAll(STDOUT_FILENO, bytes))
            cannotWrite(shownPath, systemReason());
        return;
    }
    if (exists && S_ISDIR(st.st_mode))
        throw FileError(Error {.message = ErrorMessage::WriteTargetIsFolder, .file = shown(shownPath)});
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        // A device, a FIFO or a socket: written where it is.
        const int fd = ::open(nativePath.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            throw FileError(Error {
                .message = ErrorMessage::CannotOpenForWriting, .file = shown(shownPath), .detail = systemReason()});
        const bool written = writeAll(fd, bytes);
        const QString reason = systemReason();
        ::close(fd);
        if (!written)
            cannotWrite(shownPath, reason);
        return;
    }
    // A regular file, a link or a new name: replaced whole by rename. The permissions a new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = 0666 & ~mask;
    if (exists && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;
    QString unnamedReason;
    switch (writeUnnamed(nativePath, bytes, mode, unnamedReason)) {
    case Unnamed::Done:
        return;
    case Unnamed::Failed:
        cannotWrite(shownPath, unnamedReason);
    case Unnamed::Unsupported:
        break;
    }
    // A file system without unnamed files: a temporary file beside the target (a kill midway leaves
    // it behind, under a name that says it is not the target).
    QByteArray temporary = nativePath + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int failure = errno;
        const QString reason = systemReason();
        const QFileInfo folder(QFileInfo(QFile::decodeName(nativePath)).absolutePath());
        const QString folderShown = shown(folder.absoluteFilePath());
        if (!folder.isDir())
            throw FileError(
                Error {.message = ErrorMessage::WriteFolderMissing, .file = shown(shownPath), .folder = folderShown});
        if (failure == EACCES || failure == EROFS)
            throw FileError(
                Error {.message = ErrorMessage::WriteFolderReadOnly, .file = shown(shownPath), .folder = folderShown});
        cannotCreate(shownPath, reason);
    }
    bool written = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    QString reason = systemReason();
    ::close(fd);
    if (written && ::rename(temporary.constData(), nativePath.constData()) != 0) {
        written = false;
        reason = systemReason();
    }
    if (!written) {
        ::unlink(temporary.constData());
        cannotWrite(shownPath, reason);
    }
#else
    const QFileInfo target(shownPath);
    if (target.isDir())
        throw FileError(Error {.message = ErrorMessage::WriteTargetIsFolder, .file = shown(shownPath)});
    QSaveFile file(shownPath);
    // Unbuffered, so that write() reports what reached the disk (a buffered short write would be
    // counted as whole and then committed truncated).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        cannotCreate(shownPath, file.errorString());
    if (!writeWhole(file, bytes)) {
        const QString why = file.errorString();
        file.cancelWriting();
        cannotWrite(shownPath, why);
    }
    if (!file.commit())
        cannotWrite(shownPath, file.errorString());
#endif
}

} // namespace OutputFile
