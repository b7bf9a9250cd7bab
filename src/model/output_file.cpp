#include "output_file.h"

#include "errors.h"
#include "native_file.h"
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

// Why no file can be made beside path: its folder is missing or lets no file be created. Returns
// when neither is the case.
void refuseFolderOf(const QString &shownPath, const QString &path, bool permissionDenied)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        throw FileError(Error {.message = ErrorMessage::WriteFolderMissing,
                               .file = shown(shownPath),
                               .folder = shown(folder.absoluteFilePath())});
    if (permissionDenied)
        throw FileError(Error {.message = ErrorMessage::WriteFolderReadOnly,
                               .file = shown(shownPath),
                               .folder = shown(folder.absoluteFilePath())});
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

// Copies what fd holds from its start to out; false with errno set when a read or write fails.
bool copyContents(int fd, int out)
{
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, piece.data(), size_t(piece.size()), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(out, QByteArray::fromRawData(piece.constData(), n)))
            return false;
        at += n;
    }
}
#endif
} // namespace
bool isStandardOutput(const QByteArray &nativePath)
{
    const std::optional<NativeFile::FileId> out = NativeFile::standardOutputId();
    return out && NativeFile::fileId(nativePath) == out;
}

QString protectedFileAt(const QByteArray &nativePath, const QStringList &protectedFiles)
{
    const QString place = placeOf(NativeFile::decodeName(nativePath));
    const std::optional<NativeFile::FileId> out = NativeFile::fileId(nativePath);
    for (const QString &file : protectedFiles) {
        if (out && NativeFile::fileId(file) == out)
            return file;
        if (place.compare(placeOf(file), NativeFile::nameCase()) == 0)
            return file;
    }
    return QString();
}

void write(const QString &path, const QByteArray &bytes, const QStringList &protectedFiles)
{
    write(NativeFile::encodeName(path), path, bytes, protectedFiles);
}

void write(const QByteArray &nativePath, const QString &shownPath, const QByteArray &bytes,
           const QStringList &protectedFiles)
{
    Stream out(nativePath, shownPath, protectedFiles);
    out.write(bytes);
    out.commit();
}

namespace {
constexpr qsizetype kStreamPiece = 64 * 1024;

enum class Target {
    InPlace,  // standard output, a device or a FIFO: written where it is
    Unnamed,  // a file without a name in the target's folder, named at commit
    Named,    // a temporary file beside the target, renamed over it at commit
    SaveFile, // QSaveFile (systems without the calls above)
};
} // namespace

struct Stream::Private
{
    QByteArray nativePath;
    QString shownPath;
    Target target = Target::InPlace;
    QByteArray buffer;
    bool committed = false;
    bool failed = false;
#ifdef Q_OS_UNIX
    int fd = -1;
    bool ownFd = false;
    mode_t mode = 0644;
    QByteArray temporary;

    void writeOut(QByteArrayView bytes)
    {
        if (!writeAll(fd, QByteArray::fromRawData(bytes.constData(), bytes.size()))) {
            failed = true;
            cannotWrite(shownPath, systemReason());
        }
    }
#else
    std::unique_ptr<QFile> inPlace;  // Target::InPlace
    std::unique_ptr<QSaveFile> file; // Target::SaveFile

    QFileDevice &device() const
    {
        return inPlace ? static_cast<QFileDevice &>(*inPlace) : *file;
    }

    void writeOut(QByteArrayView bytes)
    {
        if (!writeWhole(device(), bytes)) {
            failed = true;
            cannotWrite(shownPath, device().errorString());
        }
    }
#endif

    void flushBuffer()
    {
        if (buffer.isEmpty())
            return;
        writeOut(buffer);
        buffer.resize(0);
    }
};

Stream::Stream(const QString &path, const QStringList &protectedFiles)
    : Stream(NativeFile::encodeName(path), path, protectedFiles)
{ }

Stream::Stream(const QByteArray &nativePath, const QString &shownPath, const QStringList &protectedFiles)
    : m_state(std::make_unique<Private>())
{
    Private &s = *m_state;
    s.nativePath = nativePath;
    s.shownPath = shownPath;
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
        s.fd = STDOUT_FILENO;
        return;
    }
    if (exists && S_ISDIR(st.st_mode))
        throw FileError(Error {.message = ErrorMessage::WriteTargetIsFolder, .file = shown(shownPath)});
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        // A device, a FIFO or a socket: written where it is.
        s.fd = ::open(nativePath.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (s.fd < 0)
            throw FileError(Error {
                .message = ErrorMessage::CannotOpenForWriting, .file = shown(shownPath), .detail = systemReason()});
        s.ownFd = true;
        return;
    }
    // A regular file, a link or a new name: replaced whole by rename. The permissions a new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    s.mode = 0666 & ~mask;
    if (exists && S_ISREG(st.st_mode))
        s.mode = st.st_mode & 07777;
    s.ownFd = true;
#ifdef O_TMPFILE
    // A file without a name in the target's folder, named only once it is whole (and on the disk),
    // so that a kill at any moment leaves no part of a file behind. Readable as well, should it have
    // to be copied to a named temporary file at commit.
    const qsizetype slash = nativePath.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : nativePath.left(slash);
    s.fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (s.fd >= 0) {
        s.target = Target::Unnamed;
        return;
    }
#endif
    // A file system without unnamed files: a temporary file beside the target (a kill midway leaves
    // it behind, under a name that says it is not the target).
    s.target = Target::Named;
    s.temporary = nativePath + ".XXXXXX";
    s.fd = ::mkstemp(s.temporary.data());
    if (s.fd < 0) {
        const int failure = errno;
        const QString reason = systemReason();
        refuseFolderOf(shownPath, NativeFile::decodeName(nativePath), failure == EACCES || failure == EROFS);
        cannotCreate(shownPath, reason);
    }
#else
    const QString path = NativeFile::decodeName(nativePath);
    if (NativeFile::namesDevice(path)) {
        // A name Windows keeps for a device (NUL, COM1), in whatever folder, is that device.
        s.inPlace = std::make_unique<QFile>(NativeFile::devicePath(path));
        if (!s.inPlace->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw FileError(Error {.message = ErrorMessage::CannotOpenForWriting,
                                   .file = shown(shownPath),
                                   .detail = s.inPlace->errorString()});
        return;
    }
    if (isStandardOutput(nativePath)) {
        // The file the shell redirected standard output to: replacing it would pull it away from the shell.
        s.inPlace = std::make_unique<QFile>();
        NativeFile::setBinary(stdout);
        if (!s.inPlace->open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
            cannotWrite(shownPath, s.inPlace->errorString());
        return;
    }
    const QFileInfo target(path);
    if (target.isDir())
        throw FileError(Error {.message = ErrorMessage::WriteTargetIsFolder, .file = shown(shownPath)});
    s.target = Target::SaveFile;
    s.file = std::make_unique<QSaveFile>(path);
    // Unbuffered, so that write() reports what reached the disk (a buffered short write would be
    // counted as whole and then committed truncated).
    if (!s.file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        refuseFolderOf(shownPath, path, s.file->error() == QFileDevice::PermissionsError);
        cannotCreate(shownPath, s.file->errorString());
    }
#endif
}

Stream::~Stream()
{
    Private &s = *m_state;
#ifdef Q_OS_UNIX
    if (s.ownFd && s.fd >= 0)
        ::close(s.fd);
    if (!s.committed && s.target == Target::Named && !s.temporary.isEmpty())
        ::unlink(s.temporary.constData());
#else
    if (!s.committed && s.file)
        s.file->cancelWriting();
#endif
}

void Stream::write(QByteArrayView bytes)
{
    Private &s = *m_state;
    if (s.failed || s.committed)
        return;
    if (s.buffer.size() + bytes.size() < kStreamPiece) {
        s.buffer.append(bytes);
        return;
    }
    s.flushBuffer();
    if (bytes.size() >= kStreamPiece)
        s.writeOut(bytes);
    else
        s.buffer.append(bytes);
}

void Stream::commit()
{
    Private &s = *m_state;
    if (s.committed)
        return;
    if (s.failed)
        cannotWrite(s.shownPath, QStringLiteral("an earlier write failed"));
    s.flushBuffer();
#ifdef Q_OS_UNIX
    if (s.target == Target::InPlace) {
        s.committed = true;
        return;
    }
    if (::fchmod(s.fd, s.mode) != 0 || ::fsync(s.fd) != 0) {
        s.failed = true;
        cannotWrite(s.shownPath, systemReason());
    }
    if (s.target == Target::Unnamed) {
        // A name of its own beside the target first (a link cannot replace a file), then the rename
        // over the target.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(s.fd);
        for (int attempt = 0; attempt < 64 && s.temporary.isEmpty(); ++attempt) {
            const QByteArray name = s.nativePath + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                s.temporary = name;
            else if (errno != EEXIST)
                break;
        }
        if (s.temporary.isEmpty()) {
            // The file cannot be named (no /proc): its bytes go to a named temporary file instead.
            QByteArray temporary = s.nativePath + ".XXXXXX";
            const int out = ::mkstemp(temporary.data());
            if (out < 0) {
                s.failed = true;
                cannotCreate(s.shownPath, systemReason());
            }
            const bool copied = copyContents(s.fd, out) && ::fchmod(out, s.mode) == 0 && ::fsync(out) == 0;
            const QString reason = systemReason();
            ::close(out);
            if (!copied) {
                ::unlink(temporary.constData());
                s.failed = true;
                cannotWrite(s.shownPath, reason);
            }
            s.temporary = temporary;
        }
    }
    ::close(s.fd);
    s.fd = -1;
    if (::rename(s.temporary.constData(), s.nativePath.constData()) != 0) {
        const QString reason = systemReason();
        ::unlink(s.temporary.constData());
        s.failed = true;
        cannotWrite(s.shownPath, reason);
    }
    s.committed = true;
#else
    if (s.inPlace) {
        if (!s.inPlace->flush()) {
            s.failed = true;
            cannotWrite(s.shownPath, s.inPlace->errorString());
        }
    } else if (!s.file->commit()) {
        s.failed = true;
        cannotWrite(s.shownPath, s.file->errorString());
    }
    s.committed = true;
#endif
}

} // namespace OutputFile
