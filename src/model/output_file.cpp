#include "output_file.h"

#include "errors.h"
#include "write_whole.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(shown(path), reason));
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
        throw FileError(QStringLiteral("Cannot write the file: no file name given"));
    if (const QString own = protectedFileAt(nativePath, protectedFiles); !own.isEmpty())
        throw FileError(QStringLiteral("Refused: \"%1\" is the project's own file \"%2\"; writing it there would "
                                       "damage the project. Nothing was written.")
                            .arg(shown(shownPath), shown(own)));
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
        cannotWrite(shownPath, QStringLiteral("It is a folder."));
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        // A device, a FIFO or a socket: written where it is.
        const int fd = ::open(nativePath.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            throw FileError(QStringLiteral("Cannot open \"%1\" for writing. %2").arg(shown(shownPath), systemReason()));
        const bool written = writeAll(fd, bytes);
        const QString reason = systemReason();
        ::close(fd);
        if (!written)
            cannotWrite(shownPath, reason);
        return;
    }
    // A regular file, a link or a new name: replaced whole by rename.
    QByteArray temporary = nativePath + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const QString reason = systemReason();
        const QFileInfo folder(QFileInfo(QFile::decodeName(nativePath)).absolutePath());
        if (!folder.isDir())
            cannotWrite(shownPath,
                        QStringLiteral("The folder \"%1\" does not exist.").arg(shown(folder.absoluteFilePath())));
        if (errno == EACCES || errno == EROFS)
            cannotWrite(shownPath,
                        QStringLiteral("No file can be created in the folder \"%1\" (permission to write "
                                       "in the folder is missing).")
                            .arg(shown(folder.absoluteFilePath())));
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2").arg(shown(shownPath), reason));
    }
    // The permissions a new file gets (mkstemp makes it private to the user).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = 0666 & ~mask;
    if (exists && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;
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
        cannotWrite(shownPath, QStringLiteral("It is a folder."));
    QSaveFile file(shownPath);
    // Unbuffered, so that write() reports what reached the disk (a buffered short write would be
    // counted as whole and then committed truncated).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2").arg(shown(shownPath), file.errorString()));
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
