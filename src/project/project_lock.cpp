#include "project_lock.h"

#include "model/native_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSysInfo>
#include <QThread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <map>
#include <memory>

namespace {
constexpr int kRetryMs = 20;

struct HeldLock
{
    std::unique_ptr<QLockFile> file;
    int count = 0;
};

QMutex &registryMutex()
{
    static QMutex mutex;
    return mutex;
}

std::map<QString, HeldLock> &registry()
{
    static std::map<QString, HeldLock> held;
    return held;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}
} // namespace

QString ProjectLock::lockFileName(const QString &prjPath)
{
    return prjPath.left(qMax<qsizetype>(0, prjPath.size() - 3)) + QLatin1String("lock");
}

ProjectLock::ProjectLock(const QString &prjPath, std::chrono::milliseconds wait)
{
    acquire(prjPath, wait, false);
}

ProjectLock ProjectLock::forReading(const QString &prjPath, std::chrono::milliseconds wait)
{
    ProjectLock lock;
    lock.acquire(prjPath, wait, true);
    return lock;
}

ProjectLock::ProjectLock(ProjectLock &&other) noexcept
    : m_key(std::exchange(other.m_key, QString()))
    , m_note(std::exchange(other.m_note, QString()))
{ }

namespace {
// A lock file holds a process id, a program and a host name: anything much larger is not one.
constexpr qint64 kLockMaxBytes = 4096;
// How long a lock file may stay without readable holder information before it counts as damaged
// (a program that takes the lock writes it at once).
constexpr qint64 kUnreadableMs = 1000;

QString clearHint(const QString &key)
{
    return QStringLiteral(" If no program is using the project, remove the lock file \"%1\" and try again.")
        .arg(shown(key));
}

// What the lock file at key is when it cannot be one of a lock (a FIFO, a folder, a link, a device,
// a file far too large), or an empty text.
QString notALockFile(const QString &key)
{
    const QFileInfo info(key);
    if (info.isSymLink())
        return QStringLiteral("a link to \"%1\"").arg(shown(info.symLinkTarget()));
    if (!info.exists())
        return QString();
    if (info.isDir())
        return QStringLiteral("a folder");
    if (!info.isFile())
        return QStringLiteral("not a regular file (a FIFO, a device or a socket)");
    if (info.size() > kLockMaxBytes)
        return QStringLiteral("%1 bytes long, far larger than a lock file").arg(info.size());
    return QString();
}

bool folderWritable(const QString &folder)
{
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
#else
    return QFileInfo(folder).isWritable();
#endif
}
} // namespace

void ProjectLock::acquire(const QString &prjPath, std::chrono::milliseconds wait, bool readOnlyFolderAllowed)
{
    const QString key = QFileInfo(lockFileName(prjPath)).absoluteFilePath();
    const QString folder = QFileInfo(key).absolutePath();
    const QString project = shown(QFileInfo(prjPath).fileName());
    // The files of a set share their name: when one names a Windows device, every one does.
    if (NativeFile::namesDevice(key))
        throw FileError(Error {.message = ErrorMessage::ProjectNotUsable, .name = project}.because(
            Error {.message = ErrorMessage::DeviceName}));
    if (!QFileInfo(folder).isDir()) {
        if (readOnlyFolderAllowed)
            return; // the read names the missing file
        throw FileError(Error {.message = ErrorMessage::ProjectFolderMissing,
                               .folder = shown(folder),
                               .name = shown(QFileInfo(prjPath).fileName())});
    }
    if (readOnlyFolderAllowed && !folderWritable(folder)) {
        // No one can write the set here either; a lock left behind by someone else is no matter.
        m_note = QStringLiteral("The project %1 is read without its lock: no file can be made in the folder "
                                "\"%2\". Nothing is written there.")
                     .arg(project, shown(folder));
        return;
    }
    QMutexLocker guard(&registryMutex());
    HeldLock &held = registry()[key];
    if (held.count > 0) {
        ++held.count;
        m_key = key;
        return;
    }
    // QLockFile reads a lock file it finds there, and a FIFO would keep it waiting for ever.
    if (const QString what = notALockFile(key); !what.isEmpty()) {
        registry().erase(key);
        throw LockError(QStringLiteral("Cannot use the project %1: its lock file \"%2\" is %3, not a lock file. No "
                                       "program makes it so; remove it and try again.")
                            .arg(project, shown(key), what));
    }
    held.file = std::make_unique<QLockFile>(key);
    // A holder that still runs keeps its lock however long it takes; only one that is gone loses it.
    held.file->setStaleLockTime(0);
    // Tried often rather than with QLockFile's growing pauses, so that a program that saves again and
    // again still lets a waiting one in.
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer unreadable;
    qint64 pid = 0;
    QString host, program;
    while (!held.file->tryLock(0) && held.file->error() == QLockFile::LockFailedError
           && clock.elapsed() < wait.count()) {
        if (held.file->getLockInfo(&pid, &host, &program))
            unreadable.invalidate();
        else if (!unreadable.isValid())
            unreadable.start();
        else if (unreadable.elapsed() >= kUnreadableMs)
            break;
        QThread::msleep(kRetryMs);
    }
    if (held.file->isLocked()) {
        held.count = 1;
        m_key = key;
        return;
    }
    const QLockFile::LockError error = held.file->error();
    const bool known = held.file->getLockInfo(&pid, &host, &program);
    registry().erase(key);
    if (error == QLockFile::LockFailedError) {
        if (const QString what = notALockFile(key); !what.isEmpty())
            throw LockError(QStringLiteral("Cannot use the project %1: its lock file \"%2\" is %3, not a lock file. "
                                           "No program makes it so; remove it and try again.")
                                .arg(project, shown(key), what));
        if (!known)
            throw LockError(QStringLiteral("Cannot use the project %1: its lock file \"%2\" names no program (it is "
                                           "empty or damaged, left by a program that ended abnormally).")
                                .arg(project, shown(key))
                            + clearHint(key));
        const bool otherHost = host != QSysInfo::machineHostName();
        const QString holder = QStringLiteral("%1 (process %2 on host %3)").arg(program).arg(pid).arg(host);
        if (otherHost)
            throw LockError(QStringLiteral("The project %1 is in use by %2, another computer: whether that program "
                                           "still runs cannot be seen from here.")
                                .arg(project, holder)
                            + clearHint(key));
        throw LockError(Error {.message = ErrorMessage::ProjectInUse,
                               .otherFile = shown(key),
                               .name = project,
                               .count = qint64(wait.count()),
                               .detail = holder});
    }
    if (readOnlyFolderAllowed) {
        // A folder where no lock file can be made (no permission, a full disk): nothing is written.
        m_note = QStringLiteral("The project %1 is read without its lock: its lock file \"%2\" cannot be made (%3). "
                                "Nothing is written.")
                     .arg(project, shown(key),
                          error == QLockFile::PermissionError ? QStringLiteral("no permission to write in the folder")
                                                              : QStringLiteral("the disk may be full"));
        return;
    }
    throw FileError(Error {.message = error == QLockFile::PermissionError ? ErrorMessage::LockFolderReadOnly
                                                                          : ErrorMessage::LockFileNotMade,
                           .otherFile = shown(key),
                           .folder = shown(folder),
                           .name = project});
}

ProjectLock::~ProjectLock()
{
    if (m_key.isEmpty())
        return;
    QMutexLocker guard(&registryMutex());
    auto it = registry().find(m_key);
    if (it == registry().end())
        return;
    if (--it->second.count == 0) {
        it->second.file->unlock();
        registry().erase(it);
    }
}
